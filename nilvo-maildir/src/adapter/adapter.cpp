/*
 * Reads a whole mailbox once and afterwards answers node queries from memory. MaildirAdapter::open
 * picks the folder or the mbox route, decodes and parses message by message, and hands the results
 * to append, which keeps three vectors in step. When the last message is in, build_indexes fills
 * the two maps that tie replies to their originals. Node 0 is the root and node k is the message
 * at index k - 1, so the methods convert by one in both directions. Forward links go through
 * message_id_index_, backward ones through reply_index_.
 */
#include "nilvo-maildir/src/adapter/adapter.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace nilvo {

namespace {

// Written in lower case because parse_message lowers field names and first_header compares them
// exactly.
constexpr std::string_view in_reply_to = "in-reply-to";
constexpr std::array<std::string_view, 1> root_attributes = {"n-messages"};
// These must match the names that metadata answers for a message. A name listed here can still
// answer none, as "date" does when the Date field is absent or does not parse.
constexpr std::array<std::string_view, 6> message_attributes = {"new",      "date",     "epoch",
                                                                "encoding", "replaced", "n-headers"};

// stat follows links, so a link to a directory counts as one. A path that cannot be examined gives
// false, which sends open down the mbox route, where reading the file reports the failure.
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string system_text(int code) { return IoError::from_errno(code).text(); }

// An entry not followed: a link out of the folder is passed over as a
// dangling one is, and said.
void note_skipped(const std::string& path, WalkEntry kind, int failure) {
  // A failure code of 0 carries no reason, so ENOENT stands in for it and the notice does not
  // describe a success.
  const std::string why = kind == WalkEntry::outside ? std::string("a link out of the folder")
                                                     : system_text(failure != 0 ? failure : ENOENT);
  note_notice("maildir: " + decode_utf8_replacing(path) + ": " + why + "; skipped");
}

// The names of one subfolder's regular files, in byte order. Links are
// weighed by where they lead (`root` is the folder's canonical path): one that
// leads out of the folder or nowhere is skipped with a notice.
std::expected<std::vector<std::string>, MaildirError> list_messages(const std::string& folder,
                                                                   const std::string& root) {
  // The count covers all entries, not just messages, and going over the bound fails the open
  // instead of cutting the list short. Exactly the bound is still accepted.
  auto entries = read_directory_entries(folder);
  if (!entries) return std::unexpected(MaildirError::io(IoError::from_errno(entries.error())));
  if (entries->size() > contained_walk_entry_bound)
    return std::unexpected(MaildirError::io(IoError(
        0, decode_utf8_replacing(folder) + ": more than " + std::to_string(contained_walk_entry_bound) + " entries")));
  std::vector<std::string> names;
  for (DirectoryEntry& entry : *entries) {
    const std::string path = folder + "/" + entry.name;
    struct stat info {};
    // Cleared first, so that a code passed to note_skipped comes from classifying this entry and
    // not from an earlier call.
    errno = 0;
    const WalkEntry kind = classify_walk_entry(root, path, info);
    if (kind == WalkEntry::missing || kind == WalkEntry::outside) {
      // A dangling link or an entry gone meanwhile, or one leading elsewhere.
      note_skipped(path, kind, errno);
      continue;
    }
    // Other kinds, such as a subdirectory, are left out without a notice. The name may be moved
    // from here because path already holds its own copy.
    if (kind == WalkEntry::file) names.push_back(std::move(entry.name));
  }
  return names;
}

// The Maildir info part (":2,FLAGS") is not part of a message's name.
std::string maildir_label(std::string_view file_name) {
  // Without a colon find gives npos and the whole name stays. "17.a:2,S" and "17.a" both become
  // "17.a", so labels need not be unique.
  return decode_utf8_replacing(file_name.substr(0, file_name.find(':')));
}

// The message text of one mbox range: the envelope line and the separating
// line feed before the next "From " dropped.
std::string_view mbox_message_bytes(std::string_view range) {
  // Stepping over "From " leaves the rest of the envelope line, which ends at the first line feed.
  // "From a\nSubject: x\n\nhi\n" becomes "Subject: x\n\nhi". A range that holds nothing beyond its
  // envelope line gives empty text, and open still counts it as a message.
  range.remove_prefix(std::min<std::size_t>(5, range.size()));
  const std::size_t line_end = range.find('\n');
  if (line_end == std::string_view::npos || line_end + 1 == range.size()) return {};
  range.remove_prefix(line_end + 1);
  if (range.ends_with('\n')) range.remove_suffix(1);
  return range;
}

}  // namespace

// The three vectors share one index, and metadata reads them all at node - 1, so messages are
// added through here and not to one vector alone.
void MaildirAdapter::append(MailMessage message, MessageDecoding decoding, bool from_new) {
  messages_.push_back(std::move(message));
  decodings_.push_back(std::move(decoding));
  from_new_.push_back(from_new);
}

// Runs once, after the last append, because the maps store indexes into messages_.
void MaildirAdapter::build_indexes() {
  for (std::size_t at = 0; at < messages_.size(); ++at) {
    const MailMessage& message = messages_[at];
    // When several messages carry the same Message-ID the last one read wins: with copies at
    // indexes 0 and 3, the id leads to node 4.
    if (const std::string* id = first_header(message, "message-id"))
      message_id_index_.insert_or_assign(std::string(strip_angle_brackets(*id)), at);
    for (const auto& [field, value] : message.headers) {
      if (field != in_reply_to) continue;
      for (const std::string_view word : message_id_words(value)) {
        std::vector<std::size_t>& holders = reply_index_[std::string(word)];
        // Messages are visited in rising order, so comparing with the last holder is enough to
        // enter a message once even if it repeats the id.
        if (holders.empty() || holders.back() != at) holders.push_back(at);
      }
    }
  }
}

std::expected<std::shared_ptr<const MaildirAdapter>, MaildirError> MaildirAdapter::open(
    std::string_view path, const DecodeOptions& decoding) {
  // The constructor is private and out of reach of std::make_shared, hence the plain new. The
  // object stays mutable until it is returned as const.
  std::shared_ptr<MaildirAdapter> source(new MaildirAdapter());
  const std::string root(path);
  // Shared by both routes. The context names the message, a file path or "mbox:3", so a decoding
  // error tells which one stopped the open.
  auto decode = [&](std::string_view bytes, const std::string& context) -> std::expected<DecodedText, MaildirError> {
    auto text = decode_text_bytes(decoding, context, bytes);
    if (!text) return std::unexpected(MaildirError::source(context, std::move(text.error())));
    return std::move(*text);
  };
  if (is_directory(root)) {
    // Only what lies inside the folder is read: cur/ and new/ too are weighed
    // by where they lead.
    const std::optional<std::string> inside = contained_walk_root(root);
    if (!inside) return std::unexpected(MaildirError::io(IoError::from_errno(errno != 0 ? errno : ENOENT)));
    const std::string cur = root + "/cur";
    const std::string fresh = root + "/new";
    // A missing subfolder is passed over quietly, while one that leads outside gets a notice. Both
    // count as absent, as does a plain file named cur or new.
    auto subfolder = [&](const std::string& path) {
      struct stat info {};
      errno = 0;
      const WalkEntry kind = classify_walk_entry(*inside, path, info);
      if (kind == WalkEntry::outside) note_skipped(path, kind, 0);
      return kind == WalkEntry::directory;
    };
    const bool has_cur = subfolder(cur);
    const bool has_new = subfolder(fresh);
    // One of the two subfolders is enough, and it may be empty: the result is then a mailbox
    // without messages.
    if (!has_cur && !has_new) return std::unexpected(MaildirError::format(decode_utf8_replacing(root)));
    // This order fixes the node ids. With three messages in cur and two in new, the new ones are
    // nodes 4 and 5.
    for (const auto& [folder, present, from_new] :
         {std::tuple{&cur, has_cur, false}, std::tuple{&fresh, has_new, true}}) {
      if (!present) continue;
      auto names = list_messages(*folder, *inside);
      if (!names) return std::unexpected(std::move(names.error()));
      for (const std::string& name : *names) {
        const std::string file = *folder + "/" + name;
        const std::string context = decode_utf8_replacing(file);
        auto bytes = read_file_bytes(file);
        // A message that cannot be read fails the open: read as empty it would be data.
        if (!bytes) return std::unexpected(MaildirError::io(IoError(bytes.error().code(), context + ": " + bytes.error().text())));
        auto text = decode(*bytes, context);
        if (!text) return std::unexpected(std::move(text.error()));
        bytes->clear();
        MessageDecoding how{std::move(text->encoding), text->replacements};
        source->append(parse_message(text->text, maildir_label(name), file), std::move(how), from_new);
      }
    }
  } else {
    auto bytes = read_file_bytes(root);
    if (!bytes) return std::unexpected(MaildirError::io(std::move(bytes.error())));
    const std::string_view file = *bytes;
    // An empty file fails here too, since it has no envelope line to begin with.
    if (!file.starts_with("From ")) return std::unexpected(MaildirError::format(decode_utf8_replacing(root)));
    const std::string shown = decode_utf8_replacing(root);
    std::size_t start = 0;
    for (std::uint64_t n = 1; start < file.size(); ++n) {
      // The pattern starts with a line feed, so it cannot match the envelope at start itself. The
      // added 1 keeps that line feed in the current range and puts start on the next "F". In "From
      // a\n\nx\nFrom b\n" the match is at 9, so the first range is bytes 0 to 9 and the second
      // begins at 10. Since next is past start on each pass, the loop ends.
      std::size_t next = file.find("\nFrom ", start);
      next = next == std::string_view::npos ? file.size() : next + 1;
      const std::string context = shown + ":" + std::to_string(n);
      auto text = decode(mbox_message_bytes(file.substr(start, next - start)), context);
      if (!text) return std::unexpected(std::move(text.error()));
      MessageDecoding how{std::move(text->encoding), text->replacements};
      // An mbox message has no file of its own, so its label is its position counted from 1, its
      // path is empty and it is not marked new.
      source->append(parse_message(text->text, std::to_string(n), std::nullopt), std::move(how), false);
      start = next;
    }
  }
  // Has to come after both routes have finished appending, or later messages would be missing from
  // the reply lookups.
  source->build_indexes();
  return std::shared_ptr<const MaildirAdapter>(std::move(source));
}

// The tree is one level deep: messages and unknown ids have no children. Ids follow reading order,
// index 0 becoming node 1.
std::vector<NodeId> MaildirAdapter::children(NodeId node) const {
  if (node != 0) return {};
  std::vector<NodeId> ids(messages_.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<NodeId>(i + 1);
  return ids;
}

std::optional<std::string> MaildirAdapter::name(NodeId node) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return std::nullopt;
  return at->label;
}

// The root answers none here, as does an id past the last message, because message gives null for
// both.
std::optional<NodeId> MaildirAdapter::parent(NodeId node) const {
  if (message(node) == nullptr) return std::nullopt;
  return NodeId{0};
}

std::vector<std::string> MaildirAdapter::traits(NodeId node) const {
  if (message(node) == nullptr) return {};
  return {"message"};
}

// A repeated field answers with its first occurrence. The name has to be in lower case already:
// "Subject" finds nothing where "subject" does.
std::optional<Value> MaildirAdapter::property(NodeId node, std::string_view name) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return std::nullopt;
  const std::string* value = first_header(*at, name);
  if (value == nullptr) return std::nullopt;
  return Value::text(*value);
}

// A message without a body answers empty text, not none, which is kept for the root and unknown
// ids.
std::optional<Value> MaildirAdapter::default_value(NodeId node) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return std::nullopt;
  return Value::text(at->body);
}

std::optional<Value> MaildirAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == 0) {
    if (name == "n-messages") return Value::integer(static_cast<std::int64_t>(messages_.size()));
    return std::nullopt;
  }
  const MailMessage* at = message(node);
  if (at == nullptr) return std::nullopt;
  // The message lookup above has ruled out 0 and ids past the end, so the subtraction cannot wrap
  // and the index fits all three vectors.
  const std::size_t index = node - 1;
  if (name == "new") return Value::boolean(from_new_[index]);
  if (name == "date" || name == "epoch") {
    const std::string* field = first_header(*at, "date");
    if (field == nullptr) return std::nullopt;
    // Parsed again on each request. A Date field that does not parse answers none for both names,
    // while property still gives its text.
    const std::optional<MailDate> date = parse_mail_date(*field);
    if (!date) return std::nullopt;
    if (name == "epoch") return Value::integer(date->seconds);
    return Value::instant(Instant{date->seconds, 0, date->offset_minutes});
  }
  if (name == "encoding") return Value::text(decodings_[index].encoding);
  if (name == "replaced") return Value::integer(static_cast<std::int64_t>(decodings_[index].replaced));
  // Counts stored fields, so a header that occurs three times adds three.
  if (name == "n-headers") return Value::integer(static_cast<std::int64_t>(at->headers.size()));
  return std::nullopt;
}

// The spans refer to constants with static storage, so they stay valid after the adapter is gone.
std::span<const std::string_view> MaildirAdapter::metadata_names(NodeId node) const {
  if (node == 0) return root_attributes;
  if (message(node) == nullptr) return {};
  return message_attributes;
}

bool MaildirAdapter::walks_for_references() const { return true; }
bool MaildirAdapter::defines_references() const { return true; }
bool MaildirAdapter::is_tree() const { return true; }

// Looks at the presence of the field alone. The id in it may belong to no message in this mailbox,
// in which case resolve finds nothing.
std::optional<std::string> MaildirAdapter::reference_property(NodeId node) const {
  const MailMessage* at = message(node);
  if (at == nullptr || first_header(*at, in_reply_to) == nullptr) return std::nullopt;
  return std::string(in_reply_to);
}

// Answers true for whatever target is asked about, without resolving the field. Callers that need
// the actual target use resolve or links.
std::optional<bool> MaildirAdapter::may_link(NodeId from, NodeId) const {
  if (!reference_property(from)) return std::nullopt;
  return true;
}

std::vector<std::string> MaildirAdapter::link_properties(NodeId from, NodeId) const {
  std::optional<std::string> property = reference_property(from);
  if (!property) return {};
  return {std::move(*property)};
}

// Works for the ids in any header field, not just In-Reply-To, and ignores the last argument. The
// first word that names a known message wins: for "<x@a> <y@b>" with only y@b present, at index 2,
// the answer is node 3.
std::optional<NodeId> MaildirAdapter::resolve(NodeId node, std::string_view property,
                                              std::optional<std::string_view>) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return std::nullopt;
  const std::string* value = first_header(*at, property);
  if (value == nullptr || message_id_index_.empty()) return std::nullopt;
  for (const std::string_view word : message_id_words(*value)) {
    const auto found = message_id_index_.find(std::string(word));
    if (found != message_id_index_.end()) return static_cast<NodeId>(found->second + 1);
  }
  return std::nullopt;
}

// Gives at most one link, because resolve stops at the first known id.
std::vector<Link> MaildirAdapter::links(NodeId node) const {
  const std::optional<NodeId> target = resolve(node, in_reply_to, std::nullopt);
  if (!target) return {};
  return {Link{std::string(in_reply_to), *target}};
}

// The id is stripped of its angle brackets just as build_indexes strips the reply words, otherwise
// the keys would not meet. The ids come out in reading order.
std::vector<NodeId> MaildirAdapter::replies_to(const MailMessage& message) const {
  const std::string* id = first_header(message, "message-id");
  if (id == nullptr) return {};
  const auto found = reply_index_.find(std::string(strip_angle_brackets(*id)));
  if (found == reply_index_.end()) return {};
  std::vector<NodeId> ids;
  ids.reserve(found->second.size());
  for (const std::size_t at : found->second) ids.push_back(static_cast<NodeId>(at + 1));
  return ids;
}

std::vector<Link> MaildirAdapter::backlinks(NodeId node) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return {};
  std::vector<Link> links;
  for (const NodeId reply : replies_to(*at)) links.push_back(Link{std::string(in_reply_to), reply});
  return links;
}

// None means that the question has no answer here: no such message, another property, or no
// Message-ID. A message that has an id but no replies gives an empty list instead. Leaving the
// property out counts as asking for In-Reply-To.
std::optional<std::vector<NodeId>> MaildirAdapter::referrers_of(NodeId node, std::optional<std::string_view> property,
                                                                std::optional<std::string_view>) const {
  const MailMessage* at = message(node);
  if (at == nullptr || (property && *property != in_reply_to) || first_header(*at, "message-id") == nullptr)
    return std::nullopt;
  return replies_to(*at);
}

// Labels can repeat, for instance between cur and new, so a path does not always identify one
// message.
std::string MaildirAdapter::node_path(NodeId node) const {
  const MailMessage* at = message(node);
  if (at == nullptr) return "/";
  return "/" + at->label;
}

std::string maildir_node_path(const MaildirAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo

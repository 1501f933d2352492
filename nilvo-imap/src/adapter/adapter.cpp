/*
 * Answers tree queries about a mail account from one arena, nodes_, in which a NodeId is simply an
 * index. The three-argument open appends the root and its folders and returns its errors to the
 * caller; after that, children appends a folder's messages on first demand, and failures are
 * recorded as source errors instead. Property, text and epoch queries reach the server through
 * fetch_headers or fetch_body, which sit over fetch_section and keep what they got by folder and
 * UID. The query methods are const, so the arena and both caches are mutable. Nodes are appended
 * and never removed, which keeps handed-out ids valid, but an append can move the arena and leave
 * node pointers dangling.
 */
#include "nilvo-imap/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-imap/src/curl/curl.hpp"
#include "nilvo-imap/src/list/list.hpp"
#include "nilvo-maildir/src/message/message.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

namespace nilvo {

namespace {

// metadata_names hands out spans over these two arrays, so they need static storage. The names
// must match the strings metadata compares against.
constexpr std::array<std::string_view, 1> folder_attributes = {"n-messages"};
constexpr std::array<std::string_view, 2> message_attributes = {"uid", "epoch"};

// A read that failed fails the run: an empty body or folder would read as data.
void record_failed_request(std::string_view url, std::string_view message) {
  record_source_error("imap: " + std::string(url) + ": " + std::string(message));
}

// Drops a CR only when an LF directly follows it: "a\r\nb" becomes "a\nb", while a lone CR or one
// at the very end stays. "\r\r\n" loses one CR and becomes "\r\n".
std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

ImapAdapter::ImapAdapter(std::string base_url, CurlCredentials credentials, DecodeOptions decoding)
    : base_url_(std::move(base_url)), credentials_(std::move(credentials)), decoding_(std::move(decoding)) {}

std::expected<std::shared_ptr<const ImapAdapter>, ImapError> ImapAdapter::open(std::string_view target,
                                                                              DecodeOptions decoding) {
  return open(target, std::move(decoding), curl_credentials_from_environment());
}

std::expected<std::shared_ptr<const ImapAdapter>, ImapError> ImapAdapter::open(std::string_view target,
                                                                              DecodeOptions decoding,
                                                                              CurlCredentials credentials) {
  // The target is parsed before curl runs, so a malformed one fails without a request.
  auto parsed = parse_imap_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // The constructor is private, which rules out make_shared. The pointer is non-const here because
  // the nodes are still to be filled in; callers get it as const.
  std::shared_ptr<ImapAdapter> source(new ImapAdapter(parsed->base_url, std::move(credentials), std::move(decoding)));
  const std::string list_url = source->base_url_ + "/";
  auto listed = run_curl(list_url, source->credentials_, source->decoding_, R"(LIST "" "*")");
  if (!listed) return std::unexpected(ImapError::curl(std::move(listed.error())));
  std::vector<std::string> names = parse_folder_list(*listed);
  // A folder is shown by its name decoded (as the mail files decode names);
  // the server's own form goes into URLs and commands.
  if (parsed->folder) {
    // The target may give either form of the name: "Entw&APw-rfe" and "Entwürfe" find the same
    // folder. The first match in the server's order wins, and the server's form is what is kept.
    std::optional<std::string> found;
    for (const std::string& name : names)
      if (!found && (name == *parsed->folder || decode_modified_utf7(name) == *parsed->folder)) found = name;
    if (!found) return std::unexpected(ImapError::curl("no such folder: " + *parsed->folder));
    names = {std::move(*found)};
  }
  // The root must take index 0, since the folders below name 0 as their parent. It has no label,
  // and node_path relies on that to stop.
  source->nodes_.push_back(ImapNode{});
  std::vector<NodeId> folders;
  for (std::string& name : names) {
    // The size before the append is the index the new node gets. In the next statement the braces
    // evaluate left to right, so the label is decoded before the name is moved away.
    folders.push_back(source->nodes_.size());
    source->nodes_.push_back(ImapNode{0, decode_modified_utf7(name), ImapNodeKind::Folder, std::move(name), 0, std::nullopt});
  }
  // Set even when there are no folders: without a list, children would treat the root as a folder
  // not yet listed and ask for its STATUS.
  source->nodes_[0].child_ids = std::move(folders);
  return source;
}

std::string ImapAdapter::folder_url(std::string_view folder) const {
  return base_url_ + "/" + percent_encode_path(folder);
}

// The first call for a folder lists it and later calls copy the stored ids. An unknown id or a
// message has no children. A failed listing returns empty but is not stored, so the next call asks
// again.
std::vector<NodeId> ImapAdapter::children(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind == ImapNodeKind::Message) return {};
  if (at->child_ids) return *at->child_ids;
  // Copied out: the arena may grow, and no reference is held across curl.
  const std::string folder = at->folder;
  // From here the folder counts as listed and empty. Each failing return below must reset this, or
  // the folder would stay empty for the source's life.
  nodes_[id].child_ids = std::vector<NodeId>{};
  const std::string url = folder_url(folder);
  // The server's count first, then the UIDs a range of messages at a time:
  // curl cuts a long answer line (and refuses a long answer), so no range
  // lists more UIDs than one short line holds. The ranges must add up to the count.
  auto status = run_curl(base_url_ + "/", credentials_, decoding_, "STATUS " + imap_quoted(folder) + " (MESSAGES)");
  if (!status) {
    nodes_[id].child_ids.reset();
    record_failed_request(url, status.error());
    return {};
  }
  const std::optional<std::uint64_t> count = status_messages(*status);
  if (!count) {
    nodes_[id].child_ids.reset();
    record_failed_request(url, "the server's STATUS gave no message count");
    return {};
  }
  struct Listed {
    std::uint64_t uid;
    bool seen;
  };
  std::vector<Listed> listed;
  // Message sequence numbers start at 1, and the last range is clipped to the count: 2500 messages
  // give 1:1000, 1001:2000 and 2001:2500. A count of 0 runs no search and the folder is stored as
  // empty.
  for (std::uint64_t first = 1; first <= *count; first += imap_uid_range) {
    const std::string range = std::to_string(first) + ":" + std::to_string(std::min(*count, first + imap_uid_range - 1));
    auto all = run_curl(url, credentials_, decoding_, "UID SEARCH " + range);
    // When the first search fails, its error is carried into `seen`, so the one check below covers
    // both runs.
    auto seen = all ? run_curl(url, credentials_, decoding_, "UID SEARCH " + range + " SEEN") : all;
    if (!seen) {
      nodes_[id].child_ids.reset();
      record_failed_request(url, seen.error());
      return {};
    }
    const std::vector<std::uint64_t> seen_uids = search_uids(*seen);
    const std::unordered_set<std::uint64_t> seen_set(seen_uids.begin(), seen_uids.end());
    // The full search decides which messages exist and their order; the SEEN answer only sets the
    // flag, so a UID found there alone is not listed.
    for (const std::uint64_t uid : search_uids(*all)) listed.push_back({uid, seen_set.contains(uid)});
    // Once there are too many the count can no longer match, so further searches would be wasted.
    if (listed.size() > *count) break;
  }
  // A partial list is refused outright: 2499 UIDs against a count of 2500 fails the listing. No
  // node has been appended yet, so the arena is unchanged by the failure.
  if (listed.size() != *count) {
    nodes_[id].child_ids.reset();
    record_failed_request(url, "listed " + std::to_string(listed.size()) + " messages where the server's STATUS says " +
                                   std::to_string(*count));
    return {};
  }
  std::vector<NodeId> messages;
  messages.reserve(listed.size());
  for (const Listed& message : listed) {
    messages.push_back(nodes_.size());
    nodes_.push_back(ImapNode{id, std::to_string(message.uid), ImapNodeKind::Message, folder, message.uid, std::nullopt,
                              message.seen});
  }
  // Indexed afresh, because the appends above may have moved the arena and `at` with it.
  nodes_[id].child_ids = messages;
  return messages;
}

std::optional<std::string> ImapAdapter::name(NodeId id) const {
  const ImapNode* at = node(id);
  return at == nullptr ? std::nullopt : at->label;
}

std::optional<NodeId> ImapAdapter::parent(NodeId id) const {
  const ImapNode* at = node(id);
  return at == nullptr ? std::nullopt : at->parent;
}

std::vector<std::string> ImapAdapter::traits(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind == ImapNodeKind::Root) return {};
  return {at->kind == ImapNodeKind::Folder ? "folder" : "message"};
}

std::optional<std::string> ImapAdapter::fetch_section(const std::string& folder, std::uint64_t uid, bool seen,
                                                      std::string_view section) const {
  // The section's URL gives its literal on curl's output, whole and byte for
  // byte; curl fetches it as BODY[…], which marks the message \Seen, so a
  // message listed unseen is made unseen again. None when the read failed
  // (recorded, so the run fails; the next read asks again).
  const std::string url = folder_url(folder);
  auto bytes = run_curl_bytes(url + ";UID=" + std::to_string(uid) + ";SECTION=" + std::string(section), credentials_,
                              std::nullopt);
  // Runs before the fetch is checked, since a fetch that failed may still have set the flag. If
  // the restore itself fails, that is recorded but the text already read is still returned.
  if (!seen) {
    auto restored = run_curl_bytes(url, credentials_, "UID STORE " + std::to_string(uid) + " -FLAGS.SILENT (\\Seen)");
    if (!restored) record_failed_request(url, restored.error());
  }
  // The bytes were fetched undecoded so that a transfer failure and a decoding failure can be
  // reported apart.
  if (!bytes) {
    record_failed_request(url, bytes.error());
    return std::nullopt;
  }
  // A message that does not decode is named by its folder and UID: the
  // section's URL says nothing a reader needs.
  auto text = decode_text_bytes(decoding_, url, *bytes);
  if (!text) {
    record_source_error("imap: " + decode_modified_utf7(folder) + ", message " + std::to_string(uid) + ": " +
                        text.error().message());
    return std::nullopt;
  }
  return std::move(text->text);
}

HeaderList ImapAdapter::fetch_headers(const std::string& folder, std::uint64_t uid, bool seen) const {
  auto key = std::pair{folder, uid};
  if (auto found = header_cache_.find(key); found != header_cache_.end()) return found->second;
  const std::optional<std::string> block = fetch_section(folder, uid, seen, "HEADER");
  // The empty list looks the same as a message without headers; only the recorded error tells them
  // apart. Returning before the emplace keeps the failure out of the cache.
  if (!block) return {};
  HeaderList headers = parse_header_block(*block);
  // Encoded words read as the mail files read them.
  for (auto& [field, value] : headers)
    if (value.find("=?") != std::string::npos) value = decode_encoded_words(value);
  header_cache_.emplace(std::move(key), headers);
  return headers;
}

// None means the read failed; an empty body is a value and is cached like any other. The cache
// holds the text with its line ends already converted.
std::optional<std::string> ImapAdapter::fetch_body(const std::string& folder, std::uint64_t uid, bool seen) const {
  auto key = std::pair{folder, uid};
  if (auto found = text_cache_.find(key); found != text_cache_.end()) return found->second;
  const std::optional<std::string> section = fetch_section(folder, uid, seen, "TEXT");
  if (!section) return std::nullopt;
  std::string body = crlf_to_lf(*section);
  text_cache_.emplace(std::move(key), body);
  return body;
}

// Any name costs a header fetch the first time, even one the message lacks. A missing field and a
// failed read both give none.
std::optional<Value> ImapAdapter::property(NodeId id, std::string_view name) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::string folder = at->folder;
  const std::uint64_t uid = at->uid;
  const HeaderList headers = fetch_headers(folder, uid, at->seen);
  const std::string* value = header_value(headers, name);
  if (value == nullptr) return std::nullopt;
  return Value::text(*value);
}

std::optional<Value> ImapAdapter::default_value(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::string folder = at->folder;
  const std::uint64_t uid = at->uid;
  auto body = fetch_body(folder, uid, at->seen);
  if (!body) return std::nullopt;
  return Value::text(std::move(*body));
}

std::optional<Value> ImapAdapter::metadata(NodeId id, std::string_view name) const {
  const ImapNode* at = node(id);
  if (at == nullptr) return std::nullopt;
  if (at->kind == ImapNodeKind::Folder) {
    if (name != "n-messages") return std::nullopt;
    // Counting lists the folder if that has not happened yet. A failed listing gives 0 here, with
    // the error recorded.
    return Value::integer(static_cast<std::int64_t>(children(id).size()));
  }
  if (at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::uint64_t uid = at->uid;
  if (name == "uid") {
    // IMAP UIDs are 32-bit; a larger number read from the search has no Integer.
    if (uid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(uid));
  }
  // Only "epoch" gets past this line, so "uid" and unknown names cause no header fetch. A missing
  // or unparsable date gives none.
  if (name != "epoch") return std::nullopt;
  const std::string folder = at->folder;
  const HeaderList headers = fetch_headers(folder, uid, at->seen);
  const std::string* date = header_value(headers, "date");
  if (date == nullptr) return std::nullopt;
  const std::optional<std::int64_t> seconds = date_to_epoch(*date);
  if (!seconds) return std::nullopt;
  return Value::integer(*seconds);
}

std::span<const std::string_view> ImapAdapter::metadata_names(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind == ImapNodeKind::Root) return {};
  if (at->kind == ImapNodeKind::Folder) return folder_attributes;
  return message_attributes;
}

bool ImapAdapter::walks_for_references() const { return false; }
bool ImapAdapter::defines_references() const { return false; }
bool ImapAdapter::is_tree() const { return true; }

// Climbs from the node to the unlabelled root, then joins the labels in reverse: "42" and "INBOX"
// become "/INBOX/42". The root and an unknown id both give "/". Labels are not escaped, so a
// folder named "a/b" reads as two steps. The label pointers hold because nothing here appends to
// the arena.
std::string ImapAdapter::node_path(NodeId id) const {
  std::vector<const std::string*> labels;
  for (const ImapNode* at = node(id); at != nullptr && at->label; at = at->parent ? node(*at->parent) : nullptr)
    labels.push_back(&*at->label);
  if (labels.empty()) return "/";
  std::string path;
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
    path.push_back('/');
    path += **label;
  }
  return path;
}

std::string imap_node_path(const ImapAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo

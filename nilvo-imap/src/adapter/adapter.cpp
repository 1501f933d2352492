#include "nilvo-imap/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-imap/src/curl/curl.hpp"
#include "nilvo-imap/src/list/list.hpp"

#include <array>
#include <limits>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 1> folder_attributes = {"n-messages"};
constexpr std::array<std::string_view, 2> message_attributes = {"uid", "epoch"};

// A read that failed fails the run: an empty body or folder would read as data.
void record_failed_request(std::string_view url, std::string_view message) {
  record_source_error("imap: " + std::string(url) + ": " + std::string(message));
}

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
  auto parsed = parse_imap_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  std::shared_ptr<ImapAdapter> source(new ImapAdapter(parsed->base_url, std::move(credentials), std::move(decoding)));
  const std::string list_url = source->base_url_ + "/";
  auto listed = run_curl(list_url, source->credentials_, source->decoding_, R"(LIST "" "*")");
  if (!listed) return std::unexpected(ImapError::curl(std::move(listed.error())));
  std::vector<std::string> names = parse_folder_list(*listed);
  if (parsed->folder) {
    bool found = false;
    for (const std::string& name : names) found = found || name == *parsed->folder;
    if (!found) return std::unexpected(ImapError::curl("no such folder: " + *parsed->folder));
    names = {*parsed->folder};
  }
  source->nodes_.push_back(ImapNode{});
  std::vector<NodeId> folders;
  for (std::string& name : names) {
    folders.push_back(source->nodes_.size());
    source->nodes_.push_back(ImapNode{0, name, ImapNodeKind::Folder, std::move(name), 0, std::nullopt});
  }
  source->nodes_[0].child_ids = std::move(folders);
  return source;
}

std::string ImapAdapter::folder_url(std::string_view folder) const {
  return base_url_ + "/" + percent_encode_path(folder);
}

std::vector<NodeId> ImapAdapter::children(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind == ImapNodeKind::Message) return {};
  if (at->child_ids) return *at->child_ids;
  // Copied out: the arena may grow, and no reference is held across curl.
  const std::string folder = at->folder;
  const std::string url = folder_url(folder);
  auto found = run_curl(url, credentials_, decoding_, "UID SEARCH ALL");
  std::vector<std::uint64_t> uids;
  if (!found) {
    record_failed_request(url, found.error());
    return {};
  }
  uids = search_uids(*found);
  std::vector<NodeId> messages;
  messages.reserve(uids.size());
  for (const std::uint64_t uid : uids) {
    messages.push_back(nodes_.size());
    nodes_.push_back(ImapNode{id, std::to_string(uid), ImapNodeKind::Message, folder, uid, std::nullopt});
  }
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

std::optional<std::string> ImapAdapter::fetch_section(const std::string& folder, std::uint64_t uid,
                                                      std::string_view section) const {
  // The folder travels in the URL only; PEEK leaves \Seen as it was.
  const std::string url = folder_url(folder);
  const std::string command = "UID FETCH " + std::to_string(uid) + " BODY.PEEK[" + std::string(section) + "]";
  auto bytes = run_curl_bytes(url, credentials_, command, CurlTrace::on);
  if (!bytes) {
    record_failed_request(url, bytes.error());
    return std::nullopt;
  }
  const std::optional<std::string> literal = fetch_literal(*bytes);
  if (!literal) return std::string();
  auto text = decode_curl_output(url, decoding_, *literal);
  if (!text) {
    record_failed_request(url, text.error());
    return std::nullopt;
  }
  return std::move(*text);
}

HeaderList ImapAdapter::fetch_headers(const std::string& folder, std::uint64_t uid) const {
  auto key = std::pair{folder, uid};
  if (auto found = header_cache_.find(key); found != header_cache_.end()) return found->second;
  const std::optional<std::string> block = fetch_section(folder, uid, "HEADER");
  if (!block) return {};
  HeaderList headers = parse_header_block(*block);
  header_cache_.emplace(std::move(key), headers);
  return headers;
}

std::optional<std::string> ImapAdapter::fetch_body(const std::string& folder, std::uint64_t uid) const {
  auto key = std::pair{folder, uid};
  if (auto found = text_cache_.find(key); found != text_cache_.end()) return found->second;
  const std::optional<std::string> section = fetch_section(folder, uid, "TEXT");
  if (!section) return std::nullopt;
  std::string body = crlf_to_lf(*section);
  text_cache_.emplace(std::move(key), body);
  return body;
}

std::optional<Value> ImapAdapter::property(NodeId id, std::string_view name) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::string folder = at->folder;
  const std::uint64_t uid = at->uid;
  const HeaderList headers = fetch_headers(folder, uid);
  const std::string* value = header_value(headers, name);
  if (value == nullptr) return std::nullopt;
  return Value::text(*value);
}

std::optional<Value> ImapAdapter::default_value(NodeId id) const {
  const ImapNode* at = node(id);
  if (at == nullptr || at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::string folder = at->folder;
  const std::uint64_t uid = at->uid;
  auto body = fetch_body(folder, uid);
  if (!body) return std::nullopt;
  return Value::text(std::move(*body));
}

std::optional<Value> ImapAdapter::metadata(NodeId id, std::string_view name) const {
  const ImapNode* at = node(id);
  if (at == nullptr) return std::nullopt;
  if (at->kind == ImapNodeKind::Folder) {
    if (name != "n-messages") return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(children(id).size()));
  }
  if (at->kind != ImapNodeKind::Message) return std::nullopt;
  const std::uint64_t uid = at->uid;
  if (name == "uid") {
    // IMAP UIDs are 32-bit; a larger number read from the search has no Integer.
    if (uid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(uid));
  }
  if (name != "epoch") return std::nullopt;
  const std::string folder = at->folder;
  const HeaderList headers = fetch_headers(folder, uid);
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

#pragma once

// The IMAP source: a mail account mounted through the curl program as the
// root, its folders (listed at open, shown by their names decoded from
// modified UTF-7; one folder when the target names it) and under each folder
// its messages by UID. A folder is listed (`imap_uid_range` messages a search,
// the count checked against the server's STATUS), and a message's header block or
// body fetched, the first time it is asked for; each answer stands for the
// source's life, and a failed run fails the run that asked (its answer then
// empty). A section is fetched by its URL, whose literal curl writes whole
// and byte for byte; a message listed unseen is made unseen again after it, so
// reading leaves \Seen as it was. A message answers its header fields by
// lower-case name as properties (encoded words decoded as the mail files
// decode them), its body (CRLF as LF) as its text, "uid" and "epoch"; a folder
// answers "n-messages".

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-imap/src/error/error.hpp"
#include "nilvo-imap/src/headers/headers.hpp"
#include "nilvo-imap/src/target/target.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

enum class ImapNodeKind : std::uint8_t { Root, Folder, Message };

// The messages one UID SEARCH lists: its answer line stays far below what curl
// keeps of a line (ten digits and a space a UID).
inline constexpr std::uint64_t imap_uid_range = 1000;

struct ImapNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  ImapNodeKind kind = ImapNodeKind::Root;
  std::string folder;     // the folder's name, for a folder and a message
  std::uint64_t uid = 0;  // a message's
  std::optional<std::vector<NodeId>> child_ids;
  bool seen = false;  // a message's \Seen when its folder was listed
};

class ImapAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_imap::ImapAdapter";

  // Credentials from the environment; one curl run (the folder list).
  static std::expected<std::shared_ptr<const ImapAdapter>, ImapError> open(std::string_view target,
                                                                          DecodeOptions decoding);
  // The same with the credentials given.
  static std::expected<std::shared_ptr<const ImapAdapter>, ImapError> open(std::string_view target,
                                                                          DecodeOptions decoding,
                                                                          CurlCredentials credentials);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  bool is_tree() const override;

  // "/" and the labels below the root: /INBOX/42.
  std::string node_path(NodeId node) const;

  // The header list and body of a message, fetched once; `seen` as listed.
  // A failed read is recorded and not kept, so the next read asks again.
  HeaderList fetch_headers(const std::string& folder, std::uint64_t uid, bool seen) const;
  std::optional<std::string> fetch_body(const std::string& folder, std::uint64_t uid, bool seen) const;

  const std::string& base_url() const noexcept { return base_url_; }
  const CurlCredentials& credentials() const noexcept { return credentials_; }
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  ImapAdapter(std::string base_url, CurlCredentials credentials, DecodeOptions decoding);
  std::string folder_url(std::string_view folder) const;
  // The literal of `section`, decoded, the message left as seen or unseen as
  // it was listed; none when the fetch fails (recorded, so the run fails).
  std::optional<std::string> fetch_section(const std::string& folder, std::uint64_t uid, bool seen,
                                           std::string_view section) const;
  const ImapNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }

  std::string base_url_;
  CurlCredentials credentials_;
  DecodeOptions decoding_;
  mutable std::vector<ImapNode> nodes_;
  mutable std::map<std::pair<std::string, std::uint64_t>, HeaderList> header_cache_;
  mutable std::map<std::pair<std::string, std::uint64_t>, std::string> text_cache_;
};

std::string imap_node_path(const ImapAdapter& source, NodeId node);

}  // namespace nilvo

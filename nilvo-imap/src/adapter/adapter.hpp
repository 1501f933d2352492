#pragma once

// The IMAP source: a mail account mounted through the curl program as the
// root, its folders (listed at open; one folder when the target names it)
// and under each folder its messages by UID. A folder is searched, and a
// message's header block or body fetched, the first time it is asked for;
// each answer (an empty one after a failed run, which is noted) stands for
// the source's life. Header blocks and bodies are fetched with BODY.PEEK so
// reading never sets a message's \Seen flag. A message answers its header
// fields by lower-case name as properties, its body (CRLF as LF) as its text,
// "uid" and "epoch"; a folder answers "n-messages".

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

struct ImapNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  ImapNodeKind kind = ImapNodeKind::Root;
  std::string folder;     // the folder's name, for a folder and a message
  std::uint64_t uid = 0;  // a message's
  std::optional<std::vector<NodeId>> child_ids;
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

  // The header list and body of a message, fetched once.
  HeaderList fetch_headers(const std::string& folder, std::uint64_t uid) const;
  std::optional<std::string> fetch_body(const std::string& folder, std::uint64_t uid) const;

  const std::string& base_url() const noexcept { return base_url_; }
  const CurlCredentials& credentials() const noexcept { return credentials_; }
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  ImapAdapter(std::string base_url, CurlCredentials credentials, DecodeOptions decoding);
  std::string folder_url(std::string_view folder) const;
  // The literal of a PEEK fetch of `section`, decoded; empty (and noted) when the run fails.
  // None when the read failed (recorded, so the run fails; the next read asks again).
  std::optional<std::string> fetch_section(const std::string& folder, std::uint64_t uid, std::string_view section) const;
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

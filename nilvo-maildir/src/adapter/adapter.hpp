#pragma once

// The mailbox source: a Maildir folder (cur/ then new/, each in file-name
// order; only what lies inside the folder is read: a link leading out of it,
// or nowhere, is skipped with a notice, and at most
// `contained_walk_entry_bound` entries a subfolder) or an mbox file (cut at every line beginning "From "), read whole at
// open and decoded message by message, mounted flat: the root, and under it
// messages 1 to n. A message answers its header fields by lower-case name as
// properties, its body as its text, the attributes "new", "date", "epoch",
// "encoding", "replaced" and "n-headers" (the root "n-messages"), and its
// reply link: In-Reply-To followed to the message with that Message-ID, the
// replies listed back through an index built at open. Nothing is read after
// open and nothing fails then; ids never issued answer empty.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-maildir/src/error/error.hpp"
#include "nilvo-maildir/src/message/message.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// How one message's bytes became text.
struct MessageDecoding {
  std::string encoding;
  std::uint64_t replaced = 0;
};

class MaildirAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_maildir::MaildirAdapter";

  // The whole mailbox at `path` read and decoded under `decoding`.
  static std::expected<std::shared_ptr<const MaildirAdapter>, MaildirError> open(std::string_view path,
                                                                                const DecodeOptions& decoding);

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
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> link_properties(NodeId from, NodeId to) const override;
  bool links_depend_on_target() const override { return true; }
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override;
  bool is_tree() const override;

  // "/" for the root, "/LABEL" for a message.
  std::string node_path(NodeId node) const;

  std::span<const MailMessage> messages() const noexcept { return messages_; }
  std::span<const MessageDecoding> decodings() const noexcept { return decodings_; }
  const std::unordered_map<std::string, std::size_t>& message_id_index() const noexcept { return message_id_index_; }

 private:
  MaildirAdapter() = default;
  const MailMessage* message(NodeId node) const noexcept {
    return node >= 1 && node <= messages_.size() ? &messages_[node - 1] : nullptr;
  }
  void append(MailMessage message, MessageDecoding decoding, bool from_new);
  void build_indexes();
  std::vector<NodeId> replies_to(const MailMessage& message) const;

  std::vector<MailMessage> messages_;
  std::vector<MessageDecoding> decodings_;
  std::vector<bool> from_new_;
  std::unordered_map<std::string, std::size_t> message_id_index_;
  // Each in-reply-to word to the messages holding it, in reading order, once each.
  std::unordered_map<std::string, std::vector<std::size_t>> reply_index_;
};

std::string maildir_node_path(const MaildirAdapter& source, NodeId node);

}  // namespace nilvo

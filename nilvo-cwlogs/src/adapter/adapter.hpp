#pragma once

// The CloudWatch Logs source. With a group, its events are read at open and
// are the root's entries; without one, the root lists every group of the
// region by short name, and a group reads its events the first time it is
// entered (a failed read is recorded as a source error, shows nothing and is
// tried again next time; a read that succeeded is kept). An entry's children
// are the members of its JSON message; its text is the message, or the JSON
// message's "message" or "logMessage"; its properties are timestamp,
// logStream and the JSON members; "id", "group", "stream" and "received" are
// its attributes.

#include "nilvo-cwlogs/src/calls/calls.hpp"
#include "nilvo-cwlogs/src/error/error.hpp"
#include "nilvo-cwlogs/src/events/events.hpp"
#include "nilvo-cwlogs/src/target/target.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-logs/src/fields/fields.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class CwlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_cwlogs::CwlAdapter";

  // `body_limit` caps each answer as it arrives, `page_limit` the pages of a
  // listing (a test lowers them).
  static std::expected<std::shared_ptr<const CwlAdapter>, CwlogsError> open(
      std::string_view target, std::uint64_t body_limit = response_text_limit,
      std::uint64_t page_limit = log_listing_page_limit);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;

  NodeId push_node(LogNode node) const { return arena_.push(std::move(node)); }
  std::string node_path(NodeId node) const { return arena_.path(node); }
  const CwlConnection& connection() const noexcept { return connection_; }

 private:
  CwlAdapter(CwlWindow window, CwlConnection connection)
      : window_(std::move(window)), connection_(std::move(connection)) {}
  const CwlEvent* event_of(NodeId node) const noexcept;
  const GroupRecord* record_of(NodeId node) const noexcept;
  // Appends the record and its entries under `parent`.
  void keep_group(NodeId parent, GroupRecord record) const;

  CwlWindow window_;
  CwlConnection connection_;
  std::vector<std::string> group_names_;   // the listing, in node order
  mutable std::deque<GroupRecord> groups_;  // records read so far
  mutable LogFieldArena arena_;
};

inline std::string cwlogs_node_path(const CwlAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo

#pragma once

// The Datadog Logs source: the whole window paged from the logs search API
// at open (`open`), then a tree of one root over the entries, ordered once by
// time and event id (`build_entry_tree`). An entry's children are its
// attribute members and "tags" (an object of the tags, keys repeating),
// made on first request; its text is its message; its properties are
// timestamp, status, service, host and trace, then attribute scalars, then
// tags; "id", "index" and "severity" are its attributes.

#include "nilvo-ddlogs/src/events/events.hpp"
#include "nilvo-ddlogs/src/error/error.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-logs/src/fields/fields.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class DdlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_ddlogs::DdlAdapter";

  // `body_limit` caps each answer as it arrives (a test lowers it).
  static std::expected<std::shared_ptr<const DdlAdapter>, DdlogsError> open(
      std::string_view target, std::uint64_t body_limit = response_text_limit);
  static std::shared_ptr<const DdlAdapter> build_entry_tree(std::vector<DdlEntry> entries);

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
  const std::vector<DdlEntry>& entries() const noexcept { return entries_; }

 private:
  explicit DdlAdapter(std::vector<DdlEntry> entries) : entries_(std::move(entries)) {}
  const DdlEntry* entry_of(NodeId node) const noexcept;

  std::vector<DdlEntry> entries_;
  mutable LogFieldArena arena_;
};

inline std::string ddlogs_node_path(const DdlAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo

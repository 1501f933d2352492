#pragma once

// The Cloud Logging source: one gcloud run at open (`open`), its entries
// converted and ordered once (`build_tree`: by time, then insert id, stable;
// order=desc reverses), then a tree of one root over the entries. An entry's
// children are its payload's members, then "resource", "labels" and
// "httpRequest", made on first request; its text is the text payload, the
// payload's message, or "METHOD RESOURCE [STATUS]"; its properties are its
// own fields, then payload members, labels, resource labels and request
// members; "log", "project", "severity" (the rank) and "received" are its
// attributes.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-gcplogs/src/entries/entries.hpp"
#include "nilvo-gcplogs/src/error/error.hpp"
#include "nilvo-logs/src/fields/fields.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class GclAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_gcplogs::GclAdapter";

  static std::expected<std::shared_ptr<const GclAdapter>, GcplogsError> open(std::string_view target);
  static std::shared_ptr<const GclAdapter> build_tree(std::string project, std::vector<GclEntry> entries,
                                                      bool descending);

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
  const std::vector<GclEntry>& entries() const noexcept { return entries_; }

 private:
  GclAdapter(std::string project, std::vector<GclEntry> entries);
  const GclEntry* entry_of(NodeId node) const noexcept;
  void entry_children(const GclEntry& entry, NodeId node, std::vector<NodeId>& into) const;

  std::string project_;
  std::vector<GclEntry> entries_;
  mutable LogFieldArena arena_;
};

inline std::string gcplogs_node_path(const GclAdapter& source, NodeId node) { return source.node_path(node); }

// The entry's text by the rules above; none when no rule gives one.
std::optional<Value> gcl_entry_text(const GclEntry& entry);

}  // namespace nilvo

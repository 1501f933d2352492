#pragma once

// The adapter base the relational sources share: it owns one model and answers
// the adapter interface through it. Each source states the few answers that are
// its own (whether the whole arbor opens to walks, whether cells give their
// values as the node's value, whether the table form of the step fast path and
// the row count are offered, and where its data lives for pricing) and keeps the
// rest. Single-threaded: the model grows lazily behind const operations.

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct RelationalAnswers {
  bool walks_for_references = false;
  bool cell_values = true;       // `default_value` of a cell is its value
  bool table_fast_path = true;   // the fast path filters a table by a column; else only named children
  bool counts_rows = true;       // `child_count` answers for loaded tables
  CostClass cost = CostClass::local;
};

class RelationalAdapter : public Adapter {
 public:
  RelationalAdapter(RelationalModel model, RelationalAnswers answers);
  ~RelationalAdapter() override;

  RelationalModel& model() const noexcept { return *model_; }
  const RelationalAnswers& answers() const noexcept { return answers_; }
  std::string node_path(NodeId node) const;

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> link_properties(NodeId from, NodeId to) const override;
  bool links_depend_on_target() const override { return true; }
  bool needs_reference_label(NodeId node, std::string_view property) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::vector<std::string> field_names(NodeId node) const override;
  std::optional<std::vector<NodeId>> match_by_value(std::string_view scope_path, std::string_view property,
                                                    std::optional<std::string_view> label,
                                                    NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  bool has_trait(NodeId node, std::string_view word) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override;
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override;
  std::optional<std::vector<bool>> pushable_predicates(std::span<const std::string> path,
                                                       const ChildStep& step) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  std::optional<std::uint64_t> child_count(NodeId node, const ChildStep& step) const override;
  void prefetch(std::span<const NodeId> nodes, LinkDirection direction) const override;

 private:
  std::unique_ptr<RelationalModel> model_;
  RelationalAnswers answers_;
};

}  // namespace nilvo

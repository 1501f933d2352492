#include "nilvo-relational/src/adapter/relational_adapter.hpp"

#include "nilvo-relational/src/navigation/navigation.hpp"
#include "nilvo-relational/src/pushdown/pushdown.hpp"
#include "nilvo-relational/src/references/references.hpp"

#include <utility>

namespace nilvo {

RelationalAdapter::RelationalAdapter(RelationalModel model, RelationalAnswers answers)
    : model_(std::make_unique<RelationalModel>(std::move(model))), answers_(answers) {}

RelationalAdapter::~RelationalAdapter() = default;

std::string RelationalAdapter::node_path(NodeId node) const { return relational_node_path(*model_, node); }

std::vector<NodeId> RelationalAdapter::children(NodeId node) const { return relational_children(*model_, node); }

std::optional<std::string> RelationalAdapter::name(NodeId node) const { return relational_name(*model_, node); }

std::optional<NodeId> RelationalAdapter::parent(NodeId node) const { return relational_parent(*model_, node); }

std::optional<Value> RelationalAdapter::property(NodeId node, std::string_view name) const {
  return relational_property(*model_, node, name);
}

bool RelationalAdapter::walks_for_references() const { return answers_.walks_for_references; }

std::optional<bool> RelationalAdapter::may_link(NodeId from, NodeId to) const {
  return relational_may_reference(*model_, from, to);
}

std::vector<std::string> RelationalAdapter::link_properties(NodeId from, NodeId to) const {
  return relational_reference_columns(*model_, from, to);
}

bool RelationalAdapter::needs_reference_label(NodeId node, std::string_view property) const {
  return relational_column_flag(*model_, node, property);
}

std::optional<std::string> RelationalAdapter::reference_label(NodeId node) const {
  return relational_table_name(*model_, node);
}

std::vector<std::string> RelationalAdapter::field_names(NodeId node) const { return relational_records(*model_, node); }

std::optional<std::vector<NodeId>> RelationalAdapter::match_by_value(std::string_view scope_path,
                                                                     std::string_view property,
                                                                     std::optional<std::string_view> label,
                                                                     NodeId node) const {
  return relational_rows_by_value(*model_, scope_path, property, label, node);
}

std::vector<NodeId> RelationalAdapter::children_named(NodeId node, std::string_view name) const {
  return relational_children_matching(*model_, node, name);
}

void RelationalAdapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  relational_children_matching_into(*model_, node, name, out);
}

bool RelationalAdapter::name_is(NodeId node, std::string_view text) const {
  return relational_name_is(*model_, node, text);
}

// No node of a relational source carries a kind word.
bool RelationalAdapter::has_trait(NodeId, std::string_view) const { return false; }

std::optional<Value> RelationalAdapter::default_value(NodeId node) const {
  if (!answers_.cell_values) return std::nullopt;
  return relational_node_text(*model_, node);
}

std::optional<Value> RelationalAdapter::metadata(NodeId node, std::string_view name) const {
  return relational_meta_property(*model_, node, name);
}

std::span<const std::string_view> RelationalAdapter::metadata_names(NodeId node) const {
  return relational_meta_names(*model_, node);
}

std::vector<Link> RelationalAdapter::links(NodeId node) const { return relational_references(*model_, node); }

std::vector<Link> RelationalAdapter::backlinks(NodeId node) const { return relational_referrers(*model_, node); }

std::optional<NodeId> RelationalAdapter::resolve(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const {
  return relational_deref(*model_, node, property, label);
}

std::optional<std::vector<NodeId>> RelationalAdapter::referrers_of(NodeId node,
                                                                   std::optional<std::string_view> property,
                                                                   std::optional<std::string_view> label) const {
  return relational_reverse_resolve(*model_, node, property, label);
}

std::optional<StepAnswer> RelationalAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!answers_.table_fast_path) return relational_named_step(*model_, node, step);
  return relational_step_fast_path(*model_, node, step);
}

std::optional<std::vector<bool>> RelationalAdapter::pushable_predicates(std::span<const std::string> path,
                                                                        const ChildStep& step) const {
  if (!answers_.table_fast_path) return std::nullopt;
  return relational_named_child(*model_, path, step);
}

std::optional<StepEstimate> RelationalAdapter::estimate_step(std::span<const std::string> path,
                                                             const ChildStep& step) const {
  return relational_estimate_step(*model_, path, step, answers_.cost);
}

std::optional<std::uint64_t> RelationalAdapter::child_count(NodeId node, const ChildStep& step) const {
  if (!answers_.counts_rows) return std::nullopt;
  return relational_row_count(*model_, node, step);
}

void RelationalAdapter::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  relational_prefetch(*model_, nodes, direction);
}

}  // namespace nilvo

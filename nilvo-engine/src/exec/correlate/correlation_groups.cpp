/*
 * Narrows the nodes of a joined expression to those that can match one item. An equality between a
 * property and an outer expression is picked from the conditions, the nodes are grouped by the
 * property's key texts, and the item's own key texts select the groups. The groups are kept in the
 * join state and reused for later items. Whenever no key can be used, the full node list is
 * returned, so narrowing never decides a match by itself.
 */
#include "nilvo-engine/src/exec/correlate/correlation_groups.hpp"

#include "nilvo-engine/src/exec/eval/evaluator.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

bool is_outer_expression(const Expr& expr) { return std::holds_alternative<ExprOuter>(expr.node); }

}  // namespace

// One side of an "&&" is enough, since a node failing it fails the whole condition; under "||" a
// node could still match through the other side. The returned key points into the condition, which
// must outlive it.
std::optional<JoinKey> find_join_key(const Predicate& condition) {
  if (const auto* both = std::get_if<PredicateAnd>(&condition.node)) {
    if (both->left)
      if (std::optional<JoinKey> key = find_join_key(*both->left)) return key;
    return both->right ? find_join_key(*both->right) : std::nullopt;
  }
  const auto* compare = std::get_if<PredicateCompare>(&condition.node);
  if (compare == nullptr || compare->op != CompareOp::Eq) return std::nullopt;
  if (const std::string* name = bare_property_name(compare->left); name != nullptr && is_outer_expression(compare->right))
    return JoinKey{*name, &compare->left, &compare->right};
  if (const std::string* name = bare_property_name(compare->right); name != nullptr && is_outer_expression(compare->left))
    return JoinKey{*name, &compare->right, &compare->left};
  return std::nullopt;
}

// Without the separator, position 1 with name "2x" and position 12 with name "x" would both give
// "12x".
std::string correlation_groups_key(std::size_t position, std::string_view name) {
  // The position's digits end at the first separator, so no two pairs share a key.
  std::string key = std::to_string(position);
  key.push_back('\0');
  key.append(name);
  return key;
}

CorrelationGroups group_joined_nodes(const Adapter& source, std::span<const std::uint64_t> nodes,
                                     const Expr& name_side, JoinState& state) {
  CorrelationGroups groups;
  const OperandScope empty;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::vector<Value> values = eval_operand(source, nodes[i], name_side, EvalEnv{&state, {}, &empty});
    const std::optional<std::vector<std::string>> keys = collect_join_key_texts(values);
    if (!keys) {
      // One value without a key text makes the whole node unkeyed, and it is then a candidate for
      // any probe that has keys.
      groups.unkeyed.push_back(i);
      continue;
    }
    for (const std::string& key : *keys) {
      std::vector<std::uint64_t>& positions = groups.by_key[key];
      // A node may yield the same key twice. As i only grows, comparing with the last entry is
      // enough to keep the list ascending and distinct.
      if (positions.empty() || positions.back() != i) positions.push_back(i);
    }
  }
  return groups;
}

JoinedNodes build_correlation_groups(const Adapter& source, const OperandScope& scope,
                                     std::span<const Predicate> conditions, JoinState& state, std::size_t position,
                                     std::span<const BoundNode> bindings) {
  if (position >= state.joined_results.size())
    throw std::logic_error("correlation groups asked for joined expression " + std::to_string(position) + " of " +
                           std::to_string(state.joined_results.size()));
  // A handle of our own: nothing below borrows from the state across an evaluation.
  const JoinedNodes all = state.joined_results[position];
  std::optional<JoinKey> key;
  for (const Predicate& condition : conditions)
    if ((key = find_join_key(condition))) break;
  // The first usable key wins and further ones are ignored; the later test of all conditions makes
  // up for that.
  if (!key || all.empty()) return all;

  const OperandScope probe_scope = driver_condition_scope(scope);
  // An item without a capsa has no node of its own, so its side is evaluated at the root.
  const NodeId probe_at = scope.is_capsa_scope ? scope.node : source.root();
  const std::vector<Value> probe =
      eval_operand(source, probe_at, *key->outer_side, EvalEnv{&state, bindings, &probe_scope});
  const std::optional<std::vector<std::string>> probe_keys = collect_join_key_texts(probe);
  // A probe value without a key text cannot be looked up, so nothing is ruled out. An empty key
  // list is another case: it leaves just the unkeyed nodes.
  if (!probe_keys) return all;

  // The groups can be shared between items because they are built with an empty scope and no
  // bindings, so they do not depend on the item.
  const std::string cache_key = correlation_groups_key(position, key->name);
  std::shared_ptr<const CorrelationGroups> groups;
  if (auto hit = state.groups_cache.find(cache_key); hit != state.groups_cache.end()) groups = hit->second;
  if (!groups) {
    groups = std::make_shared<const CorrelationGroups>(group_joined_nodes(source, all.nodes(), *key->name_side, state));
    // Inserted after the build: the build's own evaluations never see a half-made entry.
    state.groups_cache.insert_or_assign(cache_key, groups);
  }

  // Each run is ascending; one run is taken as it is, several are merged.
  std::vector<const std::vector<std::uint64_t>*> runs;
  // Unkeyed nodes go in for each probe, as the groups cannot tell whether they match.
  if (!groups->unkeyed.empty()) runs.push_back(&groups->unkeyed);
  if (!groups->by_key.empty()) {
    for (const std::string& text : *probe_keys) {
      auto found = groups->by_key.find(text);
      if (found != groups->by_key.end()) runs.push_back(&found->second);
    }
  }
  std::vector<std::uint64_t> positions;
  if (runs.size() == 1) {
    positions = *runs.front();
  } else {
    for (const std::vector<std::uint64_t>* run : runs) {
      const std::size_t middle = positions.size();
      positions.insert(positions.end(), run->begin(), run->end());
      std::inplace_merge(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(middle), positions.end());
    }
    // A node with two matching keys sits in two runs: {1, 4} and {0, 4} merge to 0, 1, 4, 4 and
    // shrink to 0, 1, 4.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  }
  const std::vector<std::uint64_t>& ids = all.nodes();
  std::vector<std::uint64_t> candidates;
  candidates.reserve(positions.size());
  // Ascending positions give the candidates in the expression's own order, which matters because
  // the first witness is the one that gets bound.
  for (const std::uint64_t at : positions) {
    if (at >= ids.size()) throw std::logic_error("a correlation group holds a position past its node list");
    candidates.push_back(ids[at]);
  }
  return JoinedNodes(std::move(candidates));
}

}  // namespace nilvo

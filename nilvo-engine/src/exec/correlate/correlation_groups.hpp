#pragma once

// The candidates of a joined expression for one item of the correlation: on
// the first "=" between a bare property and a "_" expression, the nodes whose
// property shares a key with the item's side, looked up in hash groups built
// once per evaluation, joined expression and key name; else every node. The
// groups only narrow: the search still tests every condition, so they may
// admit too many nodes but never leave out one whose key matches.

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

// Positions in the joined expression's node list, ascending and distinct.
struct CorrelationGroups {
  std::vector<std::uint64_t> unkeyed;  // nodes whose property yields a value without a key text
  std::unordered_map<std::string, std::vector<std::uint64_t>, KeyedTextHash, std::equal_to<>> by_key;
};

// A join key: the property name, the "::name" side and the "_" side.
struct JoinKey {
  std::string name;
  const Expr* name_side = nullptr;
  const Expr* outer_side = nullptr;
};

// The key of one condition: an "=" (not "==") between a bare "::name" and a
// "_" expression, either way round; in an "&&" the left side first. None under
// "||" or "!", and for any other shape.
std::optional<JoinKey> find_join_key(const Predicate& condition);

// The key under which `build_correlation_groups` caches the groups of a
// joined expression and key name in the join state.
std::string correlation_groups_key(std::size_t position, std::string_view name);

// The groups of the nodes of one joined expression by the key texts
// (`index_key_text`) of the name side, evaluated once at each node with an
// empty scope.
CorrelationGroups group_joined_nodes(const Adapter& source, std::span<const std::uint64_t> nodes,
                                     const Expr& name_side, JoinState& state);

}  // namespace nilvo

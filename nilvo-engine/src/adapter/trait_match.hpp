#pragma once

// Testing a node against a trait filter in conjunctive normal form: every clause must
// hold; a clause holds when one of its literals does. Literals: a word (the node has
// that trait), "!word" (it lacks it), "*" (it has some trait), "!*" (it has none), and
// the empty text, which asks `has_trait` with the empty word.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <span>
#include <string>
#include <vector>

namespace nilvo {

// `has_any_trait`: whether `traits` of the node is non-empty, asked once by the caller
// for the whole filter.
bool trait_clause_holds(const Adapter& source, NodeId node, bool has_any_trait,
                        std::span<const std::string> clause);

// The whole filter (a step's `TraitFilter`); clauses in order, the first that fails
// ends the test. `traits` is asked at most once, and only when a clause uses "*" or "!*".
bool node_traits_match(const Adapter& source, NodeId node, std::span<const std::vector<std::string>> filter);

}  // namespace nilvo

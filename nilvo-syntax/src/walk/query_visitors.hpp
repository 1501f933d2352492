#pragma once

// Read-only questions about a parsed query, each answered on the common walk
// (tree_walk.hpp). They never change the tree and never fail.

#include "nilvo-syntax/src/walk/bound_node.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// Whether the tree reads the evaluation context around it: a register
// recall, the topic, the captures, the ordinal, a capture reference, the
// served node (an "outer" expression), or a path that starts at a mark.
// A bound node ("$$N") alone is not such a read.
bool refers_to_context(const Step& step);
bool refers_to_context(const Predicate& condition);
bool refers_to_context(const StepFilter& predicate);
bool refers_to_context(const Expr& expr);

// The largest N of a "$$N" reference in the tree; 0 when there is none.
std::uint64_t max_join_reference(const Step& step);
std::uint64_t max_join_reference(const Predicate& condition);
std::uint64_t max_join_reference(const StepFilter& predicate);
std::uint64_t max_join_reference(const Push& stage);
std::uint64_t max_join_reference(const Expr& expr);

// Whether the filter moves out of its step as a join condition: a
// non-positional filter that reads the context or a bound node ("$$N").
bool is_join_condition(const StepFilter& filter);

// Whether the condition reads a joined node that the tuple lacks: a "$$N"
// whose entry N-1 (0 read as 1) lies inside the tuple and is empty. A chain
// of piped expressions is judged by its innermost input alone, and the
// nested queries of sub-query steps are not looked into.
bool refers_to_absent_join(const Predicate& condition, std::span<const BoundNode> tuple);

// The keys of the bare property reads ("::name") of the stage, distinct byte
// for byte, in first-seen order. Sub-query stages, wherever they stand, are
// left out: they read other nodes.
std::vector<std::string> topic_property_names(const Push& stage);

// Whether the stage reads other capsae: "@*" or a peer register (":name"
// after a node path). Sub-query stages and sub-query steps are left out.
bool uses_peer_registers(const Push& stage);

}  // namespace nilvo

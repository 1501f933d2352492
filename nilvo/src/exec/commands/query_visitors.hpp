#pragma once

// Read-only questions about a parsed query, each answered on the common walk
// (tree_walk.hpp). They never change the tree and never fail.

#include "nilvo/src/parser/ast.hpp"

#include <cstdint>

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

}  // namespace nilvo

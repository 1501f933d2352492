#pragma once

// Small candidate lists gathered before a step tests or returns them: marks of
// one name, the one node a parent or sibling step reaches, a step's predicate
// parts, and the references whose label passes the step's name test.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nilvo {

// The nodes of the marks named exactly `name`, oldest first; unnamed marks never match.
std::vector<std::uint64_t> marks_named(std::span<const Mark> marks, std::string_view name);

// The node a parent, next-sibling or previous-sibling step reaches, when there
// is one and it passes the step's node test; the step's parts are the caller's.
std::vector<NodeId> single_step_candidate(const Adapter& source, std::optional<NodeId> node, const PlainStep& step);

// The predicates of the step's parts in written order; positions are left out,
// as they mean nothing when one node is tested against a whole step.
std::vector<const Predicate*> step_predicate_parts(std::span<const StepFilter> parts);

// Copies of the references whose label passes the step's name test, in order.
std::vector<Link> references_matching_name(std::span<const Link> references, const PlainStep& step);

}  // namespace nilvo

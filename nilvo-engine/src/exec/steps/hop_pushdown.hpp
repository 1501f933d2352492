#pragma once

// What a child or descendant hop asks a source to answer itself: the literal
// name, whether the whole subtree is meant, and the hop's first predicate when
// it is the one form a source can apply, `::name = "text"`.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <string>

namespace nilvo {

// The name of a literal name test; null for a glob, a regular expression or a wildcard.
const std::string* literal_step_name(const PlainStep& hop);

// The hop's first predicate as a source sees it: a comparison by "=" of a
// property of the candidate itself (no anchor, no hops, a named property) with
// a text literal, the literal borrowed from the hop. None for any other first
// predicate: another operator, a literal of another kind, a negated or combined
// condition, operands the other way round, a position.
std::optional<StepPredicate> pushdown_condition(const PlainStep& hop);

// The request for `step_fast_path`, carrying at most that one condition.
ChildStep fast_path_request(const PlainStep& hop, bool descendant);

// Whether the source applied the request's condition itself, so that the hop's
// first predicate is not evaluated again. A request without a condition, or an
// answer without a flag for it, leaves every predicate to the engine.
bool first_condition_applied(const ChildStep& request, const StepAnswer& answer);

}  // namespace nilvo

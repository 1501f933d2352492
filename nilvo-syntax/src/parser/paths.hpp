#pragma once

// The path grammar: branches and their steps, step tails, projections, scope
// paths, name tests, marks and mark anchors, quantifiers and groups, edge
// label selections, bracket predicates and predicate paths, and the small
// shared checks these rules and the expression rules use.
//
// Every rule reads from the parser's position and leaves it after what it
// read; errors are parse errors without a position (the parser's door adds
// it). Recursion goes through the nesting guard (parser_guards.hpp).
//
// Owned elsewhere: bracket conditions and the node-id anchor's expression
// (expressions.hpp: parse_condition, parse_expression), the navigation-group
// attempt of a value operand (expressions.hpp, over parse_path_group), and
// the label levels of name expressions (traits.hpp: parse_label_expression).

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stages.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- token classes

// ".o.", ".or.", ".ou.", ".ή.", ".η.", ".vel.", ".или." as an unquoted word (path_checks.cpp).
bool is_union_word(const Token& token) noexcept;
// Whether the parser stands at "||" or a union word.
bool at_union_operator(const QueryParser& parser);

// The tokens that start a step of a scope path: "/", "//", "\", "\\", the four
// sibling hops, "(", "->", "<-", "--".
bool is_step_starter(const Token* token) noexcept;

// "::", a name, then "-->", "=>" or "<--": a property-bound step, not a projection.
bool peek_property_operator(const QueryParser& parser) noexcept;

// ---------------------------------------------------------------- branches (branches.cpp)

// The steps of one branch after its anchor, then its projection. `steps` and
// `projection` may already hold what a fragment at the branch head gave; with
// a projection already set, no more steps are read.
std::expected<Branch, QueryError> parse_branch_path(QueryParser& parser, Anchor anchor,
                                                    std::vector<Step> steps = {},
                                                    std::optional<Projection> projection = std::nullopt);

// Completes a plain step whose test and axis are read: trait selectors,
// bracket predicates and the "$" leaf marker.
std::expected<Step, QueryError> parse_step_tail(QueryParser& parser, NameTest test, Axis axis);

// "::key", "::", ":::key", "::::key"; none at any other token.
std::expected<std::optional<Projection>, QueryError> parse_projection(QueryParser& parser);

// The scope path at the start of an arrow's argument is stages.hpp's
// parse_scope_path_steps: none at "::".

// "/" and "//" steps and a projection, as an "outer" over a "path" with the
// empty anchor (after "_" and "$$0").
std::expected<Expr, QueryError> parse_outer_path(QueryParser& parser);

// ---------------------------------------------------------------- steps (steps.cpp)

// One path element at the position: a plain step, a mark or a group; a
// quantifier after it makes it a group. Not guarded: callers hold a
// NestingGuard (parser_guards.hpp) around it, or call expressions.hpp's
// parse_guarded_step.
std::expected<Step, QueryError> parse_path_element(QueryParser& parser);

// "::a-->label", with the position on "-->".
std::expected<Step, QueryError> parse_property_resolution(QueryParser& parser, std::string property);

// "[…]" conditions after a quantifier or a group; positions are refused.
std::expected<std::vector<StepFilter>, QueryError> parse_group_predicates(QueryParser& parser);

// The name test after a navigation operator (step_name_tests.cpp).
std::expected<NameTest, QueryError> parse_step_name_test(QueryParser& parser, AxisKind axis);

// A regex literal's pattern as a name test: "bad regex '~(…)': …" when the
// engine refuses it.
std::expected<NameTest, QueryError> regex_name_test(std::string_view pattern);

// ---------------------------------------------------------------- groups (groups.cpp)

// "( alternatives )" with its quantifier, traits, predicates and reach. With
// `hop`, the operator before "(" distributes over name alternatives.
std::expected<Step, QueryError> parse_path_group(QueryParser& parser, const Axis* hop);

// "?" (unspaced: a spaced one is the conditional's) or "!" at the position,
// consumed; none otherwise.
Reach parse_reach_suffix(QueryParser& parser) noexcept;

// ---------------------------------------------------------------- labels (labels.cpp)

// At "(" after "->", "<-" or "--": whether a label selection follows.
bool peek_label_selection(const QueryParser& parser) noexcept;

// "( label expression )" in normal form.
std::expected<std::vector<std::vector<LabelTest>>, QueryError> parse_label_selection(QueryParser& parser);

// ---------------------------------------------------------------- marks and anchors (anchors.cpp)

struct MarkAnchorPeek {
  Anchor anchor;           // mark, mark-index, mark-top, marks-all or marks-name
  std::size_t tokens = 0;  // counting the opening token: 3 or 4
};

// At "((" (or "(" where the caller asks): the mark anchor the tokens spell.
// Reads only; never fails.
std::optional<MarkAnchorPeek> peek_mark_anchor(const QueryParser& parser);
// The same over a token list directly, from `at`.
std::optional<MarkAnchorPeek> peek_mark_anchor(std::span<const Token> tokens, std::size_t at);

// "((!" or a "((" that reads as a mark anchor.
bool peek_anchor_start(const QueryParser& parser);

// The anchor at the head of a branch or operand: a node-id anchor "((!expr))"
// or a mark anchor; none (nothing consumed) at any other token.
std::expected<std::optional<Anchor>, QueryError> parse_anchor(QueryParser& parser);

// ---------------------------------------------------------------- shared checks (path_checks.cpp)

struct Quantifier {
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;
};

// "{n}", "{m;n}", "{m;}", or a glued "*" / "+"; none otherwise.
std::expected<std::optional<Quantifier>, QueryError> parse_quantifier_suffix(QueryParser& parser);

// A quantifier bound in a group's signed fields: above 2^63−1 it saturates.
std::int64_t group_bound(std::uint64_t bound) noexcept;

// The spaced ":" of conditionals and value matches; "expected {what}" otherwise.
std::expected<void, QueryError> expect_spaced_colon(QueryParser& parser, std::string_view what);

// The "." after a register sigil ("@", "%", "%%"); "expected '.' after '{after}'".
std::expected<void, QueryError> expect_dot(QueryParser& parser, std::string_view after);

// A "<--" or "=>" step without a scope path, here or inside a group.
bool walks_unscoped_reverse_resolution(const Step& step);

// A bare "and", "or" or "not" at the position is refused with its replacement.
std::expected<void, QueryError> refuse_bare_word_operator(const QueryParser& parser);

// An optional "+", then ASCII digits, within unsigned 64 bits. (Signed
// texts: expressions.hpp's read_signed_integer_text.)
std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept;

// ---------------------------------------------------------------- predicates (predicates.cpp)

// "[…]" at the position: an index, a range, or a condition. The caller sets
// the step-group depth to 0 and raises the predicate depth around it
// (doors.hpp's parse_predicate_nested does both; stages.hpp's
// parse_predicate is this rule).
std::expected<StepFilter, QueryError> parse_bracket_predicate(QueryParser& parser);

// A relative path inside a predicate, continuing `steps`, then its projection.
std::expected<Expr, QueryError> parse_predicate_path(QueryParser& parser, std::vector<Step> steps = {});

}  // namespace nilvo

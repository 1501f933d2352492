#pragma once

// The query level of the grammar: unions and flat correlation chains, union
// members (branches, expression heads, fragments at the branch head), the
// splice of a fragment's branches into a walk, fragment references with
// their argument binding and parameter substitution, and the `def` and
// `macro` statements. The whole-query rule (`parse_query_text`) and the two
// statement rules are declared in stages.hpp, which the doors call.
//
// Every rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position (the door adds it).

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/definitions.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stages.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- unions and chains

// One query expression: union members joined by "||" or a union word, then
// the pipeline. Macro bodies, sub-query bodies and pattern pushes read this.
std::expected<Query, QueryError> parse_union(QueryParser& parser);

// A driver and its "<=>" joined expressions, flat; the last joined
// expression's pipeline moves to the driver. Whole queries and `def` bodies.
std::expected<Query, QueryError> parse_correlation_chain(QueryParser& parser);

// One member, appended to `expression` (its branches, pipeline, correlations
// and splice mark).
std::expected<void, QueryError> parse_union_member(QueryParser& parser, Query& expression);

// At the token after the "(" of ".name(" or of a pattern push: a query
// expression read with the sub-query depth raised, closed by ")" (consumed).
// None, with the parser rewound (captures and expansion texts cut back), when
// the tokens are not one; the caller then reads a value expression. Failed
// attempts are remembered by where they started, so a body that fails late
// is read as a query once per position, not once per enclosing attempt.
std::optional<Query> try_subcontext_body(QueryParser& parser);

// ---------------------------------------------------------------- fragment references

struct FragmentRef {
  std::string name;  // as resolved, without a repetition mark
  std::vector<Expr> arguments;
  bool bang = false;
  // Present when a repetition mark came off the name: true "+", false "*".
  std::optional<bool> repetition;
};

// At "&": the reference with its repetition, "!" and arguments.
std::expected<FragmentRef, QueryError> parse_fragment_reference(QueryParser& parser);

// Deep copies of the entries before the first one named `name` (all of them
// when none is); what a macro's expansion may see.
DefinitionTable definitions_before(const DefinitionTable& table, std::string_view name);

// ---------------------------------------------------------------- binding and substitution

// Parameter name to argument, by position. The arguments are borrowed: the
// binding lives no longer than the reference it came from.
using FragmentBinding = std::map<std::string, const Expr*, std::less<>>;

// "fragment '&{}' takes {} argument(s), got {}" when the counts differ.
std::expected<FragmentBinding, QueryError> bind_fragment_arguments(std::string_view name,
                                                                   const std::vector<std::string>& parameters,
                                                                   const std::vector<Expr>& arguments);

// Outside interpolation holes `outside` is in force; inside a hole (and
// everywhere below it) `in_holes`.
struct SubstitutionContext {
  FragmentBinding outside;
  FragmentBinding in_holes;
};

// The context that puts one binding in force everywhere.
SubstitutionContext substitution_for(FragmentBinding binding);

// Replaces every "param" expression whose name is bound by a deep copy of its
// argument; the copies are not walked again. Without recursion, so any tree
// the parser builds can be walked. Cannot fail.
void substitute_parameters(Query& tree, const SubstitutionContext& context);
void substitute_parameters(Push& stage, const SubstitutionContext& context);
void substitute_parameters(StepFilter& predicate, const SubstitutionContext& context);
void substitute_parameters(Expr& expr, const SubstitutionContext& context);

// ---------------------------------------------------------------- splices

// Syntax nodes one parse may copy in through fragment splices.
inline constexpr std::uint64_t max_spliced_nodes = 1'000'000;

// Counts the nodes a splice of `body` adds; "fragment '&{}' splices more than
// {} syntax nodes into the query" past the budget.
std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name, const Query& body);

struct SplicedSteps {
  std::vector<Step> steps;
  std::optional<Projection> projection;
};

// A fragment's branches as steps of the walk being built, with the
// reference's repetition, or a quantifier, brackets and reach written after
// it. `in_group_alternative` when the walk is an alternative of a group.
std::expected<SplicedSteps, QueryError> splice_fragment_branches(QueryParser& parser, std::string_view name,
                                                                 std::vector<Branch> branches,
                                                                 std::optional<bool> repetition,
                                                                 bool in_group_alternative);

// ---------------------------------------------------------------- statements

// `parse_def_statement` and `parse_macro_statement` (stages.hpp) read one
// statement; the macro statement is also known as the macro definition.
inline std::expected<void, QueryError> parse_macro_definition(QueryParser& parser) {
  return parse_macro_statement(parser);
}

// ---------------------------------------------------------------- whole-query checks

// The macro register-capture check over the parser's capture records.
std::expected<void, QueryError> check_macro_captures(const QueryParser& parser, const Query& query);

}  // namespace nilvo

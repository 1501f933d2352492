#pragma once

// The grammar rules the parser's files share, internal to this folder (its tests use them as
// seams): the guards over the parser state, trait filters and the name expressions they
// share with labels, single-word decisions, value expressions and conditions, paths and
// steps, literals, commands, pipelines, and the checks of stages and their arguments. Every
// rule reads at the parser's position and leaves it after what it read; errors are parse
// errors without a position (the door adds it).

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// ================================================================ guards
// Scoped guards over the parser state: the one nesting depth raised for the
// length of a recursion, depth counters set or raised for a rule's length,
// and the checkpoint a rewinding attempt returns to. All restore on every
// path out, errors included.

// Holds one level of the nesting depth; lowers it when it goes.
class NestingGuard {
 public:
  // "query nested more than 64 levels deep" at the limit (nothing raised).
  static std::expected<NestingGuard, QueryError> enter(QueryParser& parser);
  // The same without the error, for a rule on the way down that keeps its
  // frame small (the caller answers `nesting_error()`).
  static std::optional<NestingGuard> try_enter(QueryParser& parser);

  NestingGuard(NestingGuard&& other) noexcept;
  NestingGuard& operator=(NestingGuard&&) = delete;
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  ~NestingGuard();

 private:
  explicit NestingGuard(QueryParser& parser) noexcept : parser_(&parser) {}
  QueryParser* parser_;
};

// The failure of `from` as another rule's result. Outlined: a rule on the
// way down then keeps no room for a moved error in its frame, which nesting
// multiplies by the depth.
template <class T, class U>
[[gnu::noinline]] std::expected<T, QueryError> failure_of(std::expected<U, QueryError>& from) {
  return std::unexpected(std::move(from.error()));
}

// "query nested more than 64 levels deep" as a rule's result, outlined too.
template <class T>
[[gnu::noinline]] std::expected<T, QueryError> nesting_failure() {
  return std::unexpected(nesting_error());
}

// Sets a depth counter for the guard's lifetime and restores the old value.
class DepthSetting {
 public:
  DepthSetting(std::uint64_t& depth, std::uint64_t value) noexcept : depth_(depth), saved_(depth) {
    depth_ = value;
  }
  DepthSetting(const DepthSetting&) = delete;
  DepthSetting& operator=(const DepthSetting&) = delete;
  ~DepthSetting() { depth_ = saved_; }

 private:
  std::uint64_t& depth_;
  std::uint64_t saved_;
};

// Raises a depth counter by one for the guard's lifetime.
class DepthRaise {
 public:
  explicit DepthRaise(std::uint64_t& depth) noexcept : depth_(depth) { ++depth_; }
  DepthRaise(const DepthRaise&) = delete;
  DepthRaise& operator=(const DepthRaise&) = delete;
  ~DepthRaise() { --depth_; }

 private:
  std::uint64_t& depth_;
};

// Where an attempt started: the position, every depth, bare-text mode, and the
// lengths of the capture-record and expansion-text lists.
struct ParserCheckpoint {
  std::size_t position = 0;
  std::uint64_t open_parens = 0;
  std::uint64_t predicate_depth = 0;
  std::uint64_t subcontext_depth = 0;
  std::uint64_t operand_depth = 0;
  std::uint64_t nesting_depth = 0;
  bool bare_text = false;
  std::size_t captures = 0;
  std::size_t expansion_texts = 0;
};

ParserCheckpoint save_checkpoint(const QueryParser& parser) noexcept;

// Back to the checkpoint: the position and depths restored, the lists cut
// back to their lengths then, so nothing the attempt did stays.
void rewind_to(QueryParser& parser, const ParserCheckpoint& checkpoint);

// ================================================================ traits and name expressions
// Trait filters ("/entry<error>", "//*(: dir && !hidden )") and the boolean
// name expressions they share with label selections: the grammar, with
// operators as symbols or dotted words, and the one conjunctive normal form
// routine, bounded at 512 clauses.

inline constexpr std::size_t max_normal_form_clauses = 512;

enum class TraitExprKind : std::uint8_t { Name = 0, Not = 1, And = 2, Or = 3 };

// A boolean expression over names. Children are owned; long "&&" and "||"
// chains are taken apart without recursion.
struct TraitExpr {
  TraitExprKind kind = TraitExprKind::Name;
  std::string name;                 // Name
  std::unique_ptr<TraitExpr> left;  // Not: the operand; And, Or: the left side
  std::unique_ptr<TraitExpr> right;

  TraitExpr() = default;
  TraitExpr(TraitExpr&&) noexcept = default;
  TraitExpr& operator=(TraitExpr&& other) noexcept;
  ~TraitExpr();

  static TraitExpr named(std::string name);
  static TraitExpr negation(TraitExpr operand);
  static TraitExpr conjunction(TraitExpr left, TraitExpr right);
  static TraitExpr disjunction(TraitExpr left, TraitExpr right);
};

// A grammar level's answer: an expression, no match (the position is back
// where it was), or an error (only the nesting bound).
using TraitParse = std::expected<std::optional<TraitExpr>, QueryError>;

// The dotted operator words, exactly as written (".AND." is a name).
bool is_or_word(std::string_view text) noexcept;
bool is_and_word(std::string_view text) noexcept;
bool is_not_word(std::string_view text) noexcept;
bool is_dotted_word_operator(std::string_view text) noexcept;

// At an unspaced "<": the filter through its ">", in normal form. None when
// no well-formed filter stands there (the position is unchanged).
std::expected<std::optional<TraitFilter>, QueryError> parse_trait_filter(QueryParser& parser);

// Operands joined by "||" or an or-word, leaning left.
TraitParse parse_trait_disjunction(QueryParser& parser);
// Operands joined by "&&" or an and-word, leaning left.
TraitParse parse_trait_conjunction(QueryParser& parser);
// "!", a not-word, "(…)", or a name (with ":name" parts glued on: xml:lang).
TraitParse parse_trait_unary(QueryParser& parser);

// The name expression of a label selection ("a|b&&!c"): the same levels,
// with "|" as well as "||" and the or-words between alternatives.
TraitParse parse_label_expression(QueryParser& parser);

// One literal of a normal form.
struct NormalLiteral {
  std::string name;
  bool negated = false;
  friend bool operator==(const NormalLiteral&, const NormalLiteral&) = default;
};
using NormalForm = std::vector<std::vector<NormalLiteral>>;

// Negations pushed onto the names (De Morgan), "and" concatenating clause
// lists, "or" combining every clause of the left with every clause of the
// right, in order; nothing sorted or merged. A result above 512 clauses is
// refused before it is built: "trait filter too complex: its normal form
// exceeds 512 clauses".
std::expected<NormalForm, QueryError> name_expression_normal_form(const TraitExpr& expr);

// The same, with a negated literal written as "!" and its name.
std::expected<TraitFilter, QueryError> trait_conjunctive_normal_form(const TraitExpr& expr);

// ================================================================ words
// Small decisions on single words that many grammar stages share: a step
// name's test, a literal word's value, the step after the universal search,
// and plain identifiers.

// Quoted: the literal name. "*": any name. Holding "*": a glob, compiled now
// ("bad glob '…': …" when it does not compile). Otherwise the literal name,
// so "?" and "[" alone never make a glob.
std::expected<NameTest, QueryError> name_test_from_word(std::string_view text, bool quoted);

// A word standing as an operand: quoted is text; "true", "false", "null";
// numbers with a decimal comma or point and "_" between digits; plain
// integers and finite floats; every other word is text. Never fails.
Value literal_word_value(std::string_view text, bool quoted);

// The step after "*//": a plain step naming a name, a pattern or "*", or a
// group of such single steps, each without a reach. The checked steps get the
// whole-arbor axis, in order, up to the first that fails.
std::expected<void, QueryError> check_universal_search(Step& target);

// An ASCII letter, "_" or an alphabetic character at or above U+00AA, then
// word characters of the query language ("row-to-header" is one); no "/".
bool is_identifier(std::string_view text);

// ================================================================ expressions and conditions
// Value expressions and conditions: the expression entry and its guarded
// wrappers, token expectations, comparisons with glob patterns, the boolean
// connectives, operands with their postfix selectors, ranges, the
// multiplicative, additive and coalescing levels, conditionals and value
// matches. Every rule reads at the parser's position and leaves it after what
// it read; errors are parse errors without a position (the door adds it).

// ---------------------------------------------------------------- entry and expectations

// Consumes the current token when it equals `expected` (kind and, for kinds
// that carry data, the data); otherwise "expected {description}".
std::expected<void, QueryError> expect_token(QueryParser& parser, const Token& expected,
                                             std::string_view description);

// One value expression: a guarded primary, its multiplicative chain, then the
// additive chain. No comparison, connective, conditional or "??".
std::expected<Expr, QueryError> parse_expression(QueryParser& parser);

// The step rule and the primary operand under the nesting guard.
std::expected<Step, QueryError> parse_guarded_step(QueryParser& parser);
std::expected<Expr, QueryError> parse_guarded_unary(QueryParser& parser);

// One side of a "${value:-default}" or "${value:?message}" hole: a text of
// its own holding exactly one value expression. `full_text` is the whole
// hole text between "${" and "}", for messages.
std::expected<Expr, QueryError> parse_hole_side(QueryParser& parser, std::string_view side_text,
                                                std::string_view full_text, bool bare_text_mode);

// ---------------------------------------------------------------- conditions

// The or level of a condition (predicate bodies, value expressions, filters).
std::expected<Predicate, QueryError> parse_condition(QueryParser& parser);

// One comparison: a "compare" predicate, or the bare left operand as a
// "truth" predicate when no comparison operator follows.
std::expected<Predicate, QueryError> parse_comparison(QueryParser& parser);

// A pattern written into the query ("== (/…/)", a regex arm of a value
// match) must compile: "bad regex '<pattern>': <why>" otherwise. Operands
// that are not literal texts are checked when the query runs.
std::expected<void, QueryError> check_pattern_literal(const Expr& pattern);

// The comparison operator a dotted word stands for (".ge.", ".менее.", …),
// compared byte for byte; none for any other text.
std::optional<CompareOp> comparison_word_operator(std::string_view text) noexcept;

// ---------------------------------------------------------------- operands

// A head (range word, group, unary "-", leading ":name", operand) with its
// glued capsa register, index and field selectors and provenance keys.
std::expected<Expr, QueryError> parse_primary(QueryParser& parser);

// One operand by its first token: paths, literals, calls, sigils, literals of
// lists, records and tables, interpolated strings.
std::expected<Expr, QueryError> parse_operand(QueryParser& parser);

// One selector inside value index brackets; the caller reads the brackets.
using ValueIndex = std::variant<std::int64_t, IndexSlice, std::string>;
std::expected<ValueIndex, QueryError> parse_value_index(QueryParser& parser);

// The bounds of a range whose start is built and whose word is stepped over;
// `pieces` are the texts after the word's first "..", split at every "..".
std::expected<Expr, QueryError> parse_range_bounds(QueryParser& parser, Expr start,
                                                   std::span<const std::string_view> pieces);


// ---------------------------------------------------------------- arithmetic levels

// "*", "x", "div", "idiv", "mod" after `left`, leaning left.
std::expected<Expr, QueryError> parse_multiplicative_chain(QueryParser& parser, Expr left);

// "+" and "-" after `left` (a multiplicative chain), leaning left, with the
// operator spacing checks.
std::expected<Expr, QueryError> parse_additive(QueryParser& parser, Expr left);

// "??" after a condition-level operand, leaning right; the operand comes back
// unchanged when none follows.
std::expected<Predicate, QueryError> parse_coalesce(QueryParser& parser, Predicate operand);

// The current token continues an arithmetic expression ("div", "idiv", "mod",
// "*", "+", "-", "?" or a capsa token). Consumes nothing.
bool continues_arithmetic(const QueryParser& parser) noexcept;

// A guarded primary and its multiplicative chain (no additive chain).
std::expected<Expr, QueryError> parse_guarded_term(QueryParser& parser);

// The key glued after "::", ":::" or "::::"; none (nothing consumed) when no
// glued name follows or it is a dotted connective word.
std::optional<std::string> read_glued_key(QueryParser& parser);

// The next token is "$" and the one after it an unquoted signed 64-bit integer.
bool peek_dollar_integer(const QueryParser& parser) noexcept;

// ---------------------------------------------------------------- full value expressions

// A condition with its "??" chain, then a conditional ("? then : else"), a
// value match ("?= k ? r : … : else"), or the condition itself (a lone
// operand as the expression, anything else as "parens").
std::expected<Expr, QueryError> parse_value_expression(QueryParser& parser);

// The name expression of a label selection ("a|b&&!c"): "|" or "||" and the
// or-words separate alternatives. Declared with the trait levels, above:
// `parse_label_expression`.

// ================================================================ paths
// The path grammar: branches and their steps, step tails, projections, scope
// paths, name tests, marks and mark anchors, quantifiers and groups, edge
// label selections, bracket predicates and predicate paths, and the small
// shared checks these rules and the expression rules use.
//
// Every rule reads from the parser's position and leaves it after what it
// read; errors are parse errors without a position (the parser's door adds
// it). Recursion goes through the nesting guard (the guards above).
//
// Owned elsewhere: bracket conditions and the node-id anchor's expression
// (expressions and conditions above: parse_condition, parse_expression), the
// navigation-group attempt of a value operand (the operands, over
// parse_path_group), and the label levels of name expressions (traits and name
// expressions above: parse_label_expression).

// ---------------------------------------------------------------- token classes

// ".o.", ".or.", ".ou.", ".ή.", ".η.", ".vel.", ".или." as an unquoted word (paths.cpp).
bool is_union_word(const Token& token) noexcept;
// Whether the parser stands at "||" or a union word.
bool at_union_operator(const QueryParser& parser);

// The tokens that start a step of a scope path: "/", "//", "\", "\\", the four
// sibling hops, "(", "->", "<-", "--".
bool is_step_starter(const Token* token) noexcept;

// "::", a name, then "-->", "=>" or "<--": a property-bound step, not a projection.
bool peek_property_operator(const QueryParser& parser) noexcept;

// ---------------------------------------------------------------- branches (paths.cpp)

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

// The scope path at the start of an arrow's argument is parser.hpp's
// parse_scope_path_steps: none at "::".

// "/" and "//" steps and a projection, as an "outer" over a "path" with the
// empty anchor (after "_" and "$$0").
std::expected<Expr, QueryError> parse_outer_path(QueryParser& parser);

// ---------------------------------------------------------------- steps (steps.cpp)

// One path element at the position: a plain step, a mark or a group; a
// quantifier after it makes it a group. Not guarded: callers hold a
// NestingGuard (the guards above) around it, or call parse_guarded_step
// (expressions above).
std::expected<Step, QueryError> parse_path_element(QueryParser& parser);

// "::a-->label", with the position on "-->".
std::expected<Step, QueryError> parse_property_resolution(QueryParser& parser, std::string property);

// "[…]" conditions after a quantifier or a group; positions are refused.
std::expected<std::vector<StepFilter>, QueryError> parse_group_predicates(QueryParser& parser);

// The name test after a navigation operator (words.cpp).
std::expected<NameTest, QueryError> parse_step_name_test(QueryParser& parser, AxisKind axis);

// A regex literal's pattern as a name test: "bad regex '~(…)': …" when the
// engine refuses it.
std::expected<NameTest, QueryError> regex_name_test(std::string_view pattern);

// ---------------------------------------------------------------- groups (steps.cpp)

// "( alternatives )" with its quantifier, traits, predicates and reach. With
// `hop`, the operator before "(" distributes over name alternatives.
std::expected<Step, QueryError> parse_path_group(QueryParser& parser, const Axis* hop);

// "?" (unspaced: a spaced one is the conditional's) or "!" at the position,
// consumed; none otherwise.
Reach parse_reach_suffix(QueryParser& parser) noexcept;

// ---------------------------------------------------------------- labels (traits.cpp)

// At "(" after "->", "<-" or "--": whether a label selection follows.
bool peek_label_selection(const QueryParser& parser) noexcept;

// "( label expression )" in normal form.
std::expected<std::vector<std::vector<LabelTest>>, QueryError> parse_label_selection(QueryParser& parser);

// ---------------------------------------------------------------- marks and anchors (paths.cpp)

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

// ---------------------------------------------------------------- shared checks (paths.cpp)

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

// ---------------------------------------------------------------- predicates (paths.cpp)

// "[…]" at the position: an index, a range, or a condition. The caller sets
// the step-group depth to 0 and raises the predicate depth around it
// (parser.hpp's parse_predicate_nested does both; its
// parse_predicate is this rule).
std::expected<StepFilter, QueryError> parse_bracket_predicate(QueryParser& parser);

// A relative path inside a predicate, continuing `steps`, then its projection.
std::expected<Expr, QueryError> parse_predicate_path(QueryParser& parser, std::vector<Step> steps = {});

// ================================================================ literal forms
// Small token tests the literal and command readers share.

// Digits with an optional sign, fraction and exponent, or "inf", "infinity",
// "nan" in any case, each with an optional sign.
bool reads_as_float_text(std::string_view text) noexcept;

// The lexer delivers a parenthesised count glued to a sigil ("%(3)", "@(3)",
// "#(3)") as "$" and the digits: true when those two tokens stand `ahead`
// places after the position.
bool at_short_paren_count(const QueryParser& parser, std::size_t ahead) noexcept;

// Steps over the "$" and the digits and gives the number as a literal.
Expr take_short_paren_count(QueryParser& parser);

// At an unquoted name: steps over it and gives its text, joined with a glued
// ":" and a glued unquoted name into "prefix:rest" when the name is
// identifier-like. None (nothing consumed) at any other token.
std::optional<std::string> take_qualified_name(QueryParser& parser);

// ================================================================ literals
// Literal values written inline in a query: records "%(…)", lists "@(…)",
// tables "#(…)", record arrays "@%(…)" and the table sigil after a pipe, with
// the item readers they share, and the holes of interpolated strings. Every
// rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position.

// ---------------------------------------------------------------- records, lists, rows

// At the "(" after "%": the record's fields as the call "rec" (unchecked;
// the construct that takes it runs the record check).
std::expected<Call, QueryError> parse_record_literal(QueryParser& parser);

// `parse_record_literal` and then the record check (no field unnamed or named
// twice): what "%(…)" becomes as an operand or a stage.
std::expected<Call, QueryError> parse_checked_record(QueryParser& parser);

// One field at its first token, its arguments appended to `fields`. Record
// mode (the record literal) admits the pairwise forms and refuses a lone
// string; the "group" operand list reads its keys with it clear.
std::expected<void, QueryError> parse_record_field(QueryParser& parser, std::vector<CommandArg>& fields,
                                                   bool record_mode);

struct ListItems {
  std::vector<Expr> items;
  // The list is not empty and every item was read as a bare word.
  bool all_bare_words = false;
};

// After "@(": items through the closing ")". With `bare_words`, an unquoted
// word that is no number becomes a text item; with `bare_constants` as well,
// the unquoted words true, false and null become their values, as numbers do
// (a list operand reads back what the value writer writes; names keep them
// as texts).
std::expected<ListItems, QueryError> parse_list_items(QueryParser& parser, bool bare_words,
                                                      bool bare_constants = false);

// The cells of one table row ("name = expr" or "expr") through its ")".
std::expected<std::vector<NamedExpr>, QueryError> parse_table_row_items(QueryParser& parser);

// ---------------------------------------------------------------- tables

// Just after "#": "(", an optional header list, record rows, ")". A "table" Expr.
std::expected<Expr, QueryError> parse_table_literal(QueryParser& parser);

// At the "(" of "@%(": a table literal that must open with its header; the
// record-list Expr.
std::expected<Expr, QueryError> parse_record_array(QueryParser& parser);

// At "#" in a stage: the "#" command with a column count or a header list,
// or an Expr (a table value, or the command used as an arithmetic operand).
using TableSigil = std::variant<Push, Expr>;
// "#" followed by "(", or by "$" and a signed integer word (how "#(3)" lexes):
// what `parse_table_sigil` reads. Consumes nothing.
bool at_table_sigil_argument(const QueryParser& parser) noexcept;
std::expected<TableSigil, QueryError> parse_table_sigil(QueryParser& parser);

// ---------------------------------------------------------------- interpolation

// One hole's text (between "${" and "}") as one part: an expression (piped
// when a pipe tail follows), a strict part ":?" or a default part ":-".
std::expected<InterpSegment, QueryError> parse_interpolation_hole(QueryParser& parser, std::string_view text);

// The pieces of an interpolated or shell literal, each hole read by
// `parse_interpolation_hole`. Consumes nothing.
std::expected<ExprInterp, QueryError> parse_interpolated_parts(QueryParser& parser,
                                                               std::span<const InterpPart> pieces);

// ================================================================ commands
// Commands: their names (sigils, plain and library-qualified), their
// parenthesised operand lists with the option segment, checked against the
// built-in table, the count-or-range argument, call operands "name(…)" and
// bare command words in bodies. Errors are parse errors without a position.

// "prefix:command": a colon that is neither the first nor the last character.
// Such names are environment commands and never looked up in the table.
bool is_library_qualified(std::string_view name) noexcept;

// At the command's first token (after the pipe, or the name of a call
// operand): the call, its operand list read and checked. The table sigil's
// count or header list makes the call "#" with one literal argument.
std::expected<Call, QueryError> parse_command(QueryParser& parser);

// At the "(" after the name: the operands through ")", with the option
// segment, the csv delimiter shorthand and the checks of particular names.
std::expected<std::vector<CommandArg>, QueryError> parse_command_operands(QueryParser& parser,
                                                                          std::string_view name);

// One argument: a range word "a..b" as a span, else a value expression (a
// literal, or a list of literals, as a literal argument).
std::expected<CommandArg, QueryError> parse_count_or_range_argument(QueryParser& parser);

// At an unquoted name followed by "(" that reads as a call name: "f(x; a)"
// as the piped "(x | f(a))", "now()" as the invocation instant.
std::expected<Expr, QueryError> parse_call_operand(QueryParser& parser);

// At an unquoted identifier-like word whose literal is text, outside any
// command operand list: the word (joined with a glued ":rest" into
// "prefix:rest") names a command run on the seed value.
std::expected<Expr, QueryError> parse_command_word_operand(QueryParser& parser);

// The word already stepped over: the command stage on "seed" and the value
// pipes after it, as a "piped" Expr; a word naming no command is refused.
std::expected<Expr, QueryError> parse_bare_command(QueryParser& parser, std::string word);

// ================================================================ pipeline parts
// Pieces the pipeline rules share: the token classes that open a navigation,
// the stage kinds that push, the refusals several pipes give alike, and the
// bracket stages.

// "/", "//", "\", "\\", ">", ";-", "-;", ">>", "<", "<<".
bool is_hop_token(TokenKind kind) noexcept;

// A navigation starts at the position: a hop, "^", "((!", an arrow, "(" before
// a hop or an arrow, or "((" that reads as a mark anchor.
bool starts_navigation(const QueryParser& parser);

// A push name's first character: an ASCII letter, or an alphabetic one at or
// above U+00AA.
bool starts_with_push_letter(std::string_view name);

// The name of a push whose dot token is current: a glued quoted name after a
// lone ".", or the text after the dot. Consumes what it reads. `unletter` gets
// the text when an unquoted name does not start with a letter (the callers
// word that refusal for their own pipe).
struct PushName {
  std::optional<std::string> name;
  std::optional<std::string> unletter;
};
PushName read_push_name(QueryParser& parser);

// An unquoted name token that is exactly ".".
bool is_dot_word(const Token* token) noexcept;

// push, subcontext, expr-push, record-push, fields-push: the stages that file
// a value on a capsa.
bool is_pushing_stage(PushKind kind) noexcept;

// "a pipe inside an expression transforms a value; pushes belong to real
// capsae (use a command)"
QueryError expression_push_error();

// "a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)"
QueryError whole_context_condition_error();

// ================================================================ invocations
// The pieces the invocation sites share (invocations.cpp, macros.cpp).

struct FragmentRef;

// The definition a reference names; "unknown fragment '&{}'" when none.
std::expected<const Definition*, QueryError> find_referenced_definition(const QueryParser& parser,
                                                                        const FragmentRef& ref);
// "!" on exactly the data-aware macros.
std::expected<void, QueryError> check_data_aware_mark(const FragmentRef& ref, const Definition& definition);

// "|" or "@|" when a pipe and "&" stand at the position (the pipe not read).
std::optional<std::string_view> fragment_after_pipe(const QueryParser& parser) noexcept;

// At "&" after a pipe inside an expression: as `invoke_fragment_in_pipeline`,
// refusing stages that push or navigate.
std::expected<void, QueryError> invoke_fragment_in_expression_pipe(QueryParser& parser, std::string_view pipe_text,
                                                                   std::vector<Push>& stages);

// A macro's expansion text read where the call stood: a whole query at branch
// head, one value expression in operand position, pipeline stages after a
// pipe. Each in a nested parser that sees the definitions before the macro.
std::expected<Query, QueryError> parse_branch_macro_expansion(QueryParser& parser, std::string_view name,
                                                              std::string_view text);
std::expected<Expr, QueryError> parse_operand_macro_expansion(QueryParser& parser, std::string_view name,
                                                              std::string_view text);
std::expected<std::vector<Push>, QueryError> parse_pipeline_macro_expansion(QueryParser& parser,
                                                                            std::string_view name,
                                                                            std::string_view text,
                                                                            std::string_view pipe_text);

// "[n]" or "[a..b]" after "@|" as a "select"; a condition is refused.
std::expected<Push, QueryError> parse_select_stage(QueryParser& parser);

// ================================================================ pipelines
// Pipelines: the stages after "|", "@|", "$|" and "+|", quantified stages and
// the scalar mode carried from stage to stage; the one-stage rule every pipe
// calls; the aggregation heads after "@|"; the map-pipe stage; and the pipes
// inside an expression (parser.hpp declares `parse_expression_pipes`, which
// lives with these rules).
//
// Every rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position (the door adds it).

// Scalar mode after `stage`, given the mode before it: whether the topic is a
// live value that a navigation would drop. The union rule runs it over the
// stages a spliced fragment brought before its pipeline starts.
bool scalar_mode_after(const Push& stage, bool before) noexcept;

// Stages at the position, appended to `pipeline`, until a token starts none.
// `scalar` is the scalar mode on entry.
std::expected<void, QueryError> parse_pipeline(QueryParser& parser, std::vector<Push>& pipeline, bool scalar);

// One stage, the position on its first token (after the pipe).
std::expected<Push, QueryError> parse_pipeline_stage(QueryParser& parser, bool scalar_mode);

// An optional start ("^", "*//", a mark or node-id anchor) and the path after
// it, as a branch (the union member's ordinary branch reads it too).
std::expected<Branch, QueryError> parse_navigation_path(QueryParser& parser);

// The heads after "@|" that have a grammar of their own; none (position
// unchanged) when the token starts none and the caller reads a command.
std::expected<std::optional<Push>, QueryError> parse_aggregate_stage(QueryParser& parser);

// One stage after "@|" inside an expression pipe or a hole's tail, the
// position on the token after "@|".
std::expected<Push, QueryError> parse_expression_aggregate_stage(QueryParser& parser);

// The stage after "$|" (the position on the token after it), without the
// "map" wrapper.
std::expected<Push, QueryError> parse_map_stage(QueryParser& parser);

// ================================================================ stage checks
// Command calls checked against the built-in table as they become pipeline
// stages, and the argument shapes of the built-ins that have one. Every
// refusal comes without a position: the parser's entry adds it.

// The call after "@|" as an "agg" stage. Environment commands ("env:tool")
// pass unchecked; a name that is no stage is not yet supported.
std::expected<Push, QueryError> build_aggregate_stage(Call call);

// The call after "|" as a "cmd" stage. Environment commands pass unchecked;
// retired names and context commands without the per-capsa flag are refused.
std::expected<Push, QueryError> build_command_stage(Call call);

// The retirement message of "chars", "record" and "rec"; none for any other name.
std::optional<std::string> retired_command_message(std::string_view name);

// A keyed built-in on the plain pipe needs an earlier "@| group" or "@| window"
// in the same pipeline. Joined queries are checked too, each from a clear start.
std::expected<void, QueryError> check_keyed_after_group(const Query& query);

// Count-or-range built-ins on the aggregation pipe.
std::expected<void, QueryError> check_counted_arguments(const Call& call);
// Key-list built-ins: sort, the keyed aggregates and group.
std::expected<void, QueryError> check_key_list_arguments(const Call& call);
// Every other call on the plain pipe and in expressions: decode and the record.
std::expected<void, QueryError> check_call_arguments(const Call& call);

// The fields of a record or the keys of a group: each needs a name, and no
// name twice. `word` ("group" or "record") is shown in the messages.
std::expected<void, QueryError> check_field_name_pairs(std::span<const CommandArg> args, std::string_view word);

// ================================================================ field names
// The duplicate-name registry of the record and group field checks.

// Appends `name` to `names`, or refuses a name already there. `construct` is
// the call word shown in the message ("record" or "group").
std::expected<void, QueryError> add_field_name(std::string_view construct, std::vector<std::string>& names,
                                               std::string_view name);

// ================================================================ fixed checks
// Small parser checks with fixed messages that need no parser state.

// The locale argument of `sort`: the value's display text, split at "-", must
// be a first subtag of 2 to 8 ASCII letters and further subtags of 1 to 8
// ASCII letters or digits. The refusal is a parse error without a position.
std::expected<void, QueryError> check_sort_locale(const Value& value);
bool is_locale_identifier(std::string_view text) noexcept;

// "_" followed by one or more ASCII digits: the marks the stage heads keep.
bool is_reserved_mark_name(std::string_view text) noexcept;

// A positional bracket written after a plain pipe.
QueryError positional_selection_error();

}  // namespace nilvo

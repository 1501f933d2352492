#pragma once

// The parser: query tokens into the one syntax tree (ast.hpp). A recursive descent over the
// lexer's tokens with one `QueryParser` state per parse. The doors (the whole query, a scope
// path, a definitions file, nested parsers for fragment bodies, interpolation holes and
// macro expansions) open a parse and position its errors; the query level (unions and
// correlation chains, union members, fragment references with their argument binding and
// parameter substitution, splices, the `def` and `macro` statements) runs on it; the grammar
// below it (paths and steps, expressions and conditions, literals, commands and pipelines,
// traits, the stage checks against the built-in catalogue) is internal to this folder, in
// grammar.hpp. Beside them: the small readings the engine shares with the parser (cell
// values, default field names, regex name tests, prefixed command names).
// Invariants: every rule reads at the parser's position and leaves it after what it read;
// rule errors are parse errors without a position, which only the doors add; all recursion
// goes through the one nesting depth, bounded at 64 levels, and the rules on the way down keep
// no node or error of their own in their frames (what they build, outlined helpers build), so
// the whole depth fits in 256 KiB of stack; a failed attempt rewinds to its checkpoint and
// leaves nothing behind.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ================================================================ definitions
// The parser's definition table: `def` fragments and `macro`s in definition
// order, their names unique across both kinds, found by name through a hash
// index so that a table of any size answers a reference in constant time.

enum class FragmentBodyKind : std::uint8_t { Query = 0, Pipeline = 1, Predicates = 2 };

// A `def` statement's body: a query, a run of pipeline stages or a run of
// predicates, by `body_kind`; only the field of that kind is filled.
struct Fragment {
  std::string name;                     // without the "&"
  std::vector<std::string> parameters;  // without the "$", in written order
  FragmentBodyKind body_kind = FragmentBodyKind::Query;
  Query query;
  std::vector<Push> stages;
  std::vector<StepFilter> predicates;
};

struct Macro {
  std::string name;
  std::vector<std::string> parameters;
  std::optional<std::string> rest;  // the trailing "@rest" parameter
  Query body;
  bool data_aware = false;  // "!" after the name
};

struct Definition {
  std::variant<Fragment, Macro> entry;
  const std::string& name() const noexcept;
  bool is_macro() const noexcept { return entry.index() == 1; }
};

// An entry never changes once added, so copies of a table share the entries
// and the index (a copy costs a reference count); a table that adds an entry
// while shared takes a copy of its own first.
class DefinitionTable {
 public:
  class const_iterator {
   public:
    using value_type = Definition;
    using difference_type = std::ptrdiff_t;
    using reference = const Definition&;
    using pointer = const Definition*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    explicit const_iterator(const std::shared_ptr<const Definition>* at) noexcept : at_(at) {}
    reference operator*() const noexcept { return **at_; }
    pointer operator->() const noexcept { return at_->get(); }
    const_iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const std::shared_ptr<const Definition>* at_ = nullptr;
  };

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  const Definition& front() const noexcept { return *begin(); }
  const Definition& operator[](std::size_t i) const noexcept;

  // Appends at the end; the parser checks first that the name is new.
  void push_back(Definition definition);
  // The first entry of that exact name, or null.
  const Definition* find(std::string_view name) const noexcept;
  // The entries before the first one named `name` (all of them when none is),
  // shared with this table: what a macro's expansion may see.
  DefinitionTable entries_before(std::string_view name) const;

 private:
  struct Entries;
  std::shared_ptr<Entries> entries_;
};

// The table for a parse of its own (the driver's, per query): a copy, which
// shares the entries.
DefinitionTable copy_definitions(const DefinitionTable& table);

// One uninvited register that a macro expansion pushes.
struct CaptureRecord {
  std::string macro;
  std::string register_name;
  std::uint64_t pushes = 0;
  std::uint64_t recalls_inside = 0;
};

// ================================================================ macro expansion
// A macro's body is a query that runs while the query is parsed, over the
// arbor of its call's arguments (a data-aware one with the run's input under
// "/data"); the texts it yields are parsed in place of the call. Running a
// body and reflecting a tree are the engine's, which sits above the parser:
// the driver hands the parser a `MacroHost` for them.

class Adapter;

// One parameter's arguments, borrowed from the call: one for a plain
// parameter, every remaining one for the rest parameter.
struct MacroArgument {
  std::string parameter;
  std::vector<const Expr*> values;
  bool rest = false;
};

// What a body ended on: values, or nodes (which are no query text).
struct MacroBodyResult {
  bool nodes = false;
  std::vector<Value> values;
};

// The registers a tree pushes and recalls ("$.name"), by name in byte order.
struct RegisterSummary {
  std::map<std::string, std::uint64_t, std::less<>> pushed;
  std::map<std::string, std::uint64_t, std::less<>> recalled;
};

using NameSet = std::set<std::string, std::less<>>;

class MacroHost {
 public:
  virtual ~MacroHost() = default;
  // Checks the (substituted) body against what the run may do, then runs it
  // over the arguments' arbor, with `data` mounted as "/data" when given.
  // A failure of the run is its error; nothing is left on the frame stack.
  virtual std::expected<MacroBodyResult, QueryError> run_macro_body(const Query& body,
                                                                   std::span<const MacroArgument> arguments,
                                                                   const Adapter* data) const = 0;
  virtual RegisterSummary register_summary(const Query& tree) const = 0;
  virtual RegisterSummary register_summary(const Expr& tree) const = 0;
  // Push names, step matchers, recalled register names and literal texts.
  virtual NameSet expression_words(const Expr& expr) const = 0;
};

// ================================================================ the parser's state
// The state of one parse, read and moved by every grammar stage. Nested
// parsers (fragment bodies, interpolation holes, macro expansions) are new
// states one nesting level deeper; the nesting depth is the one guard of all
// parser recursion.

// The nesting limit, `max_nesting_depth`, is the lexer's (lexer.hpp).

struct QueryParser {
  // Owned by the caller; they outlive the parser.
  std::span<const Token> tokens;
  std::size_t position = 0;
  // Fragments and macros in scope; `def` and `macro` statements append.
  DefinitionTable definitions;
  // Parameter names of the definition body being read; empty outside one.
  std::vector<std::string> parameters;
  std::uint64_t open_parens = 0;       // parenthesised step groups around the position
  std::uint64_t predicate_depth = 0;   // bracket predicates around the position
  std::uint64_t subcontext_depth = 0;  // parenthesised sub-queries of pipeline stages
  std::uint64_t operand_depth = 0;     // command operand lists
  std::uint64_t nesting_depth = 0;     // 0 at the top; a nested parser has its parent's plus one
  bool bare_text = false;
  // The run's input document, when there is one; data-aware macros expand against it.
  const Adapter* source = nullptr;
  // Runs macro bodies; without one (a parse outside the engine) a macro cannot expand.
  const MacroHost* macros = nullptr;
  std::vector<CaptureRecord> captures;
  std::vector<std::string> expansion_texts;
  // Times the nesting guard refused to go deeper; an attempt that saw none
  // failed for a reason that recurs at any depth.
  std::uint64_t nesting_refusals = 0;
  // Navigation-group attempts that failed, by (position, step-group,
  // predicate and subcontext depth): the least nesting depth from which the
  // attempt fails (0 when it failed short of the nesting limit).
  std::map<std::array<std::uint64_t, 4>, std::uint64_t> failed_navigation_attempts;
  // The same memo for sub-query bodies read at "(" (".name(…)" and pattern
  // pushes), by (position, step-group, predicate and operand depth, inside a
  // sub-query or not, bare-text mode).
  std::map<std::array<std::uint64_t, 6>, std::uint64_t> failed_subcontext_attempts;
  // Syntax nodes that fragment splices have copied into this parse, rewound
  // attempts included: the budget bounds the copying done, not the tree kept.
  std::uint64_t spliced_nodes = 0;

  bool at_end() const noexcept { return position >= tokens.size(); }
  // The token `ahead` places after the position, or null past the end.
  const Token* peek(std::size_t ahead = 0) const noexcept {
    return position + ahead < tokens.size() ? &tokens[position + ahead] : nullptr;
  }
  bool next_is(TokenKind kind, std::size_t ahead = 0) const noexcept {
    const Token* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
  void advance() noexcept { ++position; }
};

QueryParser make_query_parser(std::span<const Token> tokens, DefinitionTable definitions,
                              const Adapter* source);

// A name token written without quotes.
bool is_unquoted_name(const Token* t) noexcept;

// A parse error with `message`, ready to return from a rule.
std::unexpected<QueryError> parse_refusal(std::string message);

// "query nested more than 64 levels deep" (a parse error without position).
QueryError nesting_error();
// Whether a failure is (or carries) the nesting error: such a failure is final,
// never a reason to try another reading.
bool is_nesting_failure(const QueryError& error);

// ";" or ",": the separators of record fields, table rows and command operands.
bool is_separator(const Token* t) noexcept;

// A recursing rule raises the depth before it recurses and lowers it when the
// recursion returns; raising past 64 fails and leaves the depth unchanged.
std::expected<void, QueryError> enter_nesting(QueryParser& parser);
void leave_nesting(QueryParser& parser) noexcept;

// ================================================================ the rules the doors call
// The grammar stages the parser's doors call. Each moves the parser's
// position; parse errors they build carry no position (the door adds it).

using ScopePath = std::vector<Step>;

// The whole query from the position, checked as a whole at the end.
std::expected<Query, QueryError> parse_query_text(QueryParser& parser);

// At the "def" or "macro" head word: reads one statement through its ";" and
// appends the definition.
std::expected<void, QueryError> parse_def_statement(QueryParser& parser);
std::expected<void, QueryError> parse_macro_statement(QueryParser& parser);

// None when the tokens at the position do not begin a path.
std::expected<std::optional<ScopePath>, QueryError> parse_scope_path_steps(QueryParser& parser);

// The steps that follow one another from the position, none when no step
// starts there; the loop both path doors share, nesting guard included.
std::expected<ScopePath, QueryError> parse_path_steps(QueryParser& parser);

// One bracketed predicate of a step.
std::expected<StepFilter, QueryError> parse_predicate(QueryParser& parser);

// The pipes that follow an expression inside a body or an operand ("$|", "|",
// "@|"); empty when no pipe starts at the position.
std::expected<std::vector<Push>, QueryError> parse_expression_pipes(QueryParser& parser);

// ================================================================ doors
// The parser's doors: the whole query, a scope path, a definitions file and
// nested parsers, with the error positioning and wrapping they share.

class Adapter;

// Parses a lexed query. `spans` may be empty (a macro expansion has none);
// with spans, a parse error without a position gets the start of the token
// where parsing stopped (the last token when it ran off the end).
std::expected<Query, QueryError> parse_query(std::span<const Token> tokens, std::span<const TokenSpan> spans,
                                             DefinitionTable definitions, const Adapter* source,
                                             const MacroHost* macros = nullptr);

// The positioning rule of `parse_query`: only a parse error without a
// position changes, and only when there are spans.
QueryError position_parse_error(QueryError error, std::size_t stopped_at, std::span<const TokenSpan> spans);

// The whole text must be one scope path.
std::expected<ScopePath, QueryError> parse_scope_path(std::string_view text);

// A path into a document taken from data (after "!" in a reference target):
// the whole text must be steps, the leading "/" included, with none of the
// arrow argument's forms ("^", "::").
std::expected<ScopePath, QueryError> parse_locator_path(std::string_view text);

// The statements of a definitions file, in order.
std::expected<DefinitionTable, QueryError> parse_definitions(std::span<const Token> tokens);

// A definitions file's text: comment lines blanked, lexed, then read as
// statements. Lex errors pass unchanged.
std::expected<DefinitionTable, QueryError> parse_definitions_text(std::string_view text);

// Lines ("\n", with a "\r" before it dropped) whose first character that is
// not white space is "#" become empty; lines keep their places, and the text
// ends without a line end.
std::string blank_comment_lines(std::string_view text);

// A fresh parser over other tokens, one nesting level below `parent`, with
// the parent's source, macro host and splice count and the given definitions.
std::expected<QueryParser, QueryError> open_nested_parser(const QueryParser& parent, std::span<const Token> tokens,
                                                          DefinitionTable definitions);

// The predicate stage one predicate level deeper, with the count of open
// parentheses starting from zero inside it; both are restored afterwards.
std::expected<StepFilter, QueryError> parse_predicate_nested(QueryParser& parser);

// "in '${hole}': " and the inner error's display, as a parse error.
QueryError wrap_interpolation_error(std::string_view hole_text, const QueryError& inner);

// An expansion error "in expansion of '&name' ('text')" with the inner error as cause.
QueryError wrap_expansion_error(std::string_view name, std::string_view text, QueryError inner);

// ================================================================ the query level
// The query level of the grammar: unions and flat correlation chains, union
// members (branches, expression heads, fragments at the branch head), the
// splice of a fragment's branches into a walk, fragment references with
// their argument binding and parameter substitution, and the `def` and
// `macro` statements. The whole-query rule (`parse_query_text`) and the two
// statement rules are declared with the rules the doors call, above.
//
// Every rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position (the door adds it).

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
std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name,
                                              std::span<const Push> stages);
std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name,
                                              std::span<const StepFilter> predicates);

// A query fragment's body as `ref` invokes it: the arguments bound, the splice
// charged, the copy's parameters substituted.
std::expected<Query, QueryError> bound_query_body(QueryParser& parser, const FragmentRef& ref,
                                                  const Fragment& fragment);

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

// ---------------------------------------------------------------- invocations
// A definition invoked inside a walk, as an operand or after a pipe.

// At "&" inside a walk: splices the definition into `steps` (a predicate
// fragment refines the last of them) and returns the projection a spliced
// query fragment ends in. `in_group_alternative` as for the splice above.
std::expected<std::optional<Projection>, QueryError> splice_walk_reference(QueryParser& parser,
                                                                          std::vector<Step>& steps,
                                                                          bool in_group_alternative);

// A macro's expansion text at path position, read as a whole query one level
// deeper, under the invoking parser's group and predicate depths.
std::expected<Query, QueryError> parse_walk_macro_expansion(QueryParser& parser, std::string_view name,
                                                            std::string_view text);

// At "&" in operand position: the definition as one operand expression.
std::expected<Expr, QueryError> parse_operand_reference(QueryParser& parser);

// A query fragment's (substituted) body as an operand.
std::expected<Expr, QueryError> fragment_to_operand(const QueryParser& parser, std::string_view name, Query body);

// At "&" right after `pipe_text` ("|" or "@|"): appends the definition's
// stages; nothing on failure.
std::expected<void, QueryError> invoke_fragment_in_pipeline(QueryParser& parser, std::string_view pipe_text,
                                                            std::vector<Push>& stages);

// Appends the predicates, the binding substituted, to `steps[step_index - 1]`;
// nothing on failure.
std::expected<void, QueryError> apply_predicate_fragment(std::string_view name,
                                                         const std::vector<StepFilter>& predicates,
                                                         const FragmentBinding& binding, std::vector<Step>& steps,
                                                         std::size_t step_index);

// ---------------------------------------------------------------- macros

// The texts the body yields for this call: arguments counted and bound, the
// body run over their arbor.
std::expected<std::vector<std::string>, QueryError> expand_macro(QueryParser& parser, std::string_view name,
                                                                 const Macro& macro,
                                                                 const std::vector<Expr>& arguments);
// The texts joined by one space, refused when blank; kept in the parser's
// expansion texts. For a pipe position.
std::expected<std::string, QueryError> expand_macro_text(QueryParser& parser, std::string_view name,
                                                         const Macro& macro, const std::vector<Expr>& arguments);
// As `expand_macro_text`, refusing several texts that each begin a branch.
std::expected<std::string, QueryError> expand_macro_branch_text(QueryParser& parser, std::string_view name,
                                                                const Macro& macro,
                                                                const std::vector<Expr>& arguments);

// The words of a call's arguments: the registers its expansion may push
// without a capture record.
NameSet collect_referenced_names(const QueryParser& parser, const std::vector<Expr>& arguments);
inline NameSet collect_invited_names(const QueryParser& parser, const std::vector<Expr>& arguments) {
  return collect_referenced_names(parser, arguments);
}

// One capture record per register the expansion pushes that is not invited.
void record_macro_pushes(QueryParser& parser, std::string_view macro, const NameSet& invited,
                         const RegisterSummary& expansion);

// ---------------------------------------------------------------- statements

// `parse_def_statement` and `parse_macro_statement` (the rules the doors call) read one
// statement; the macro statement is also known as the macro definition.
inline std::expected<void, QueryError> parse_macro_definition(QueryParser& parser) {
  return parse_macro_statement(parser);
}

// ---------------------------------------------------------------- whole-query checks

// The macro register-capture check over the parser's capture records,
// weighed against the host's count of the query's recalls (`register_summary`).
std::expected<void, QueryError> check_macro_captures(const QueryParser& parser, const Query& query);

// ================================================================ cell values
// The typed value of a table cell's text, for the table readers.

// Trimmed of White_Space: Null when nothing is left, an Integer or Float when
// the rest reads as a number ("inf", "-inf" and "nan" too), else the trimmed Text.
Value read_cell_value(std::string_view text);

// ================================================================ default field names
// The default field name of an operand: the name a record field or a group
// key gets when the query gives none.

// Borrowed from the operand (or one of the fixed words "ordinal", "edge",
// "edges"); none when the operand has no natural name.
std::optional<std::string_view> expression_field_name(const Expr& expr) noexcept;

// ================================================================ regex patterns
// Patterns compile with RE2, so matching is linear in the text; what RE2 lacks
// (look-around, back-references, the "x" flag, atomic groups, possessive
// quantifiers, conditionals, recursion) does not compile, and the message
// names the feature. A pattern the query spells out is refused when the query
// is parsed; one that arrives while the query runs is the run's source error.

// Why RE2 refuses the pattern, naming the feature when it is one RE2 lacks
// ("look-ahead ('(?=') is not supported"), else RE2's own text; none when it
// compiles.
std::optional<std::string> regex_fault(std::string_view pattern);

// "bad regex '<pattern>': <fault>", the refusal of a comparison's pattern.
std::string regex_refusal(std::string_view pattern, std::string_view fault);

// The compiled form of a regex name test, shared by every copy of the name
// test; or the fault.
std::expected<std::shared_ptr<const CompiledRegex>, std::string> compile_name_regex(std::string_view pattern);

// Whether the pattern matches somewhere in the name (anchors in the pattern
// pin it to the ends).
bool name_regex_matches(const CompiledRegex& regex, std::string_view name);

// ================================================================ prefixed names
// A command name of the form prefix, colon, rest: an environment's command.

struct PrefixedName {
  std::string_view prefix;  // before the first ":"
  std::string_view rest;    // after it; may hold further colons
};

// Splits at the first ":" only. No split when there is none, or when it is the
// first or the last character: a later colon is never tried instead.
std::optional<PrefixedName> split_prefixed_name(std::string_view name) noexcept;

// The name is one of the names, byte for byte.
bool is_one_of(std::string_view name, std::span<const std::string_view> names) noexcept;
bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) noexcept;

// ================================================================ built-in steps
// Two steps of the built-in library: the `mi` collocation score and the text
// fallback of `duration`.

// With `selector` 1: log2(N * f(xy) / (f(x) * f(y))) as a Float, Null for counts
// that are not positive, a joint count above either count, or a non-finite score.
// Any other selector gives `fallback` unchanged.
Value mutual_information_score(std::int64_t selector, Value fallback, double fxy, double fx, double fy, double n);

// The first reading when it gave one; else a Text argument read as a number and
// a time unit through `duration_unit_reader(units)`, `units` being the run's unit
// reader; else none.
std::optional<Duration> duration_fallback(const std::optional<Duration>& first, const Value& argument,
                                          const UnitResolver& units);

}  // namespace nilvo

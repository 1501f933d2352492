#pragma once

// The jq bridge: a jq filter written as query text, with notes on where the
// query behaves differently from jq. The whole filter is lexed first (so a
// refused construct anywhere wins over a parse error before it), then read
// once by a recursive descent that appends to one output buffer. Invariants:
// offsets count characters (code points), not bytes; nothing partial is
// returned; every failure is a `JqError` value; what has no translation is
// refused by name, never approximated; nesting is bounded (`jq_max_depth`).
// jq's semantics of types are written out, not borrowed from the engine's: a
// condition tests types in jq's order (null, false, true, numbers, strings,
// arrays, objects) before values, strings compare by their bytes and never as
// numbers, and only null and false are false; the built-ins that order values
// sort nodes by the same ranks. Every construct written has a contract (one table in
// jq.cpp) stating where its answer differs from jq's; a translation's notes are the
// contracts' it composed, and what a contract cannot cover is guarded in the text
// (a count after a select is read per value, an index marked "?" tests its parent's
// type) or refused.

#include "nilvo-base/src/translation/translation.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- errors

struct JqError {
  enum class Kind : std::uint8_t { Syntax, Unsupported };

  Kind kind = Kind::Syntax;
  // The message of a syntax error, or the construct that has no translation.
  std::string message;
  // A syntax error's character offset in the filter; 0 for an unsupported construct.
  std::size_t offset = 0;

  static JqError syntax(std::string message, std::size_t offset);
  static JqError unsupported(std::string construct);

  // "jq syntax error at offset {offset}: {message}" or "unsupported jq construct: {construct}".
  std::string display() const;

  friend bool operator==(const JqError&, const JqError&) = default;
};

template <class T>
using JqResult = std::expected<T, JqError>;

// ---------------------------------------------------------------- tokens

enum class JqTokenKind : std::uint8_t {
  Dot,
  DotDot,
  Pipe,
  LBracket,
  RBracket,
  LParen,
  RParen,
  Colon,
  Comma,
  Question,
  Minus,
  Compare,   // text: the operator as written
  And,
  Or,
  Not,
  Number,    // text: as written
  String,    // text: the content, escapes resolved
  Ident,     // text: the name; `call` when "(" follows at once
  Variable,  // text: the name without "$"
};

struct JqToken {
  JqTokenKind kind = JqTokenKind::Dot;
  std::string text;
  bool call = false;
  std::size_t offset = 0;  // of the first character

  friend bool operator==(const JqToken&, const JqToken&) = default;
};

// How a message names the token.
std::string display_jq_token(const JqToken& token);

// The filter cut into tokens; empty or blank text gives none.
JqResult<std::vector<JqToken>> lex_jq(std::string_view source);

// ---------------------------------------------------------------- quoting

// A field name as a query step's name: bare when it is letters, digits, "-",
// "." and "_" and reads back as one word, otherwise single-quoted. A name
// holding "'" has no query form and is refused.
JqResult<std::string> jq_quote_name(std::string_view name);

// A string literal as query text: double-quoted with the query lexer's escapes
// when it holds no double quote, else single-quoted when it holds no single
// quote; with both it is refused.
JqResult<std::string> jq_quote_literal(std::string_view value);

// The query command of a jq built-in without a stage of its own ("add" is
// "sum"), or none.
std::optional<std::string_view> jq_builtin_name(std::string_view name);

// ---------------------------------------------------------------- parser

// What the output is after a stage, which decides what may follow.
enum class StageOutcome : std::uint8_t {
  Path,     // a navigable path, possibly empty
  Sliced,   // a path ending in a slice, streaming its elements
  Mapped,   // a path whose values map streams
  Command,  // text ending in a command or a metadata read
};

// Parentheses, brackets and calls nest at most this deep: what the query parser reads.
inline constexpr std::size_t jq_max_depth = max_nesting_depth;

// A condition operand. A path's text is its steps ("" for "."), a number's its
// digits, a string's its content unquoted, a condition's its predicate text
// (a group or has(...)). jq compares by type first, so what is written for a
// comparison depends on both operands' kinds.
struct JqOperand {
  enum class Kind : std::uint8_t { Path, Number, String, Condition };
  Kind kind = Kind::Path;
  std::string text;
  // A path's test that the parent of each step marked "?" is of the kind the step reads (or
  // null): where it is not, jq gives the condition nothing to test. Empty when none.
  std::string guard;
};

// The constructs a translation composes. Each has a contract (in jq.cpp): what its
// translation yields, against jq, for an empty input stream, a container, a missing
// key or index and the other JSON types. A translation's notes are those of the
// contracts it composed, in the order it composed them.
enum class JqConstruct : std::uint8_t {
  Key,             // a key or index read of the input value
  KeyOfStreamed,   // a key or index read of each streamed value
  Optional,        // "?" after a step
  Slice,
  SliceOfAny,      // a slice of what may be a string or null
  TwoPaths,        // a comparison of two paths
  Map,
  Keys,
  Length,          // jq's length of one value
  ArrayCollect,
  Projection,      // the values of the nodes a query ends on
  AddOfValue, AddOfStream,
  MinOfValue, MinOfStream, MaxOfValue, MaxOfStream,
  FirstOfValue, FirstOfStream, LastOfValue, LastOfStream,
  SortOfValue, SortOfStream, ReverseOfValue, ReverseOfStream, UniqueOfValue, UniqueOfStream,
  Count,           // length of a stream
  Join,
};

// A condition as jq reads it: where it gives no value at all (an optional step over the
// wrong type), `defined` is false there and select keeps nothing; `value` is its truth
// where it is defined. `defined` is empty where it always is.
struct JqCondition {
  std::string defined;
  std::string value;
  // The test select keeps a value by: defined and true.
  std::string kept() const;
};

// The cursor over the tokens the translation reads, with the notes gathered so far.
class JqParser {
 public:
  explicit JqParser(std::vector<JqToken> tokens);

  // Moves past the current token when it equals the one given (kind, text and
  // `call`), else fails with "expected {description}" at the token found, or 0
  // at the end; the position then stays.
  JqResult<void> expect(JqTokenKind kind, std::string_view description, std::string_view text = {},
                        bool call = false);
  // A copy of the current token, or none at the end; the position moves on in both cases.
  std::optional<JqToken> next();

  // At a `Dot`: the path's steps appended to `out`; true when it ends in a slice.
  JqResult<bool> parse_path(std::string& out);
  // An optionally negative integer, or none (nothing consumed) when no number is there.
  JqResult<std::optional<std::int64_t>> parse_index();
  // The or level, the and level, one comparison, one operand.
  JqResult<std::string> parse_condition();
  JqResult<JqCondition> parse_disjunction();
  JqResult<JqCondition> parse_conjunction();
  JqResult<JqCondition> parse_comparison();
  JqResult<JqOperand> parse_operand();
  // The text of `left` alone (its truth) or compared by `op` with `right`, as jq compares.
  JqResult<std::string> write_comparison(JqOperand left, std::string op, std::optional<JqOperand> right);
  // One stage at the current token, appended to `out`.
  JqResult<StageOutcome> parse_stage(std::string& out, StageOutcome previous);

  // The whole filter: a pipeline, or an array collect with array functions after it.
  JqResult<std::string> parse_filter();

  const std::vector<std::string>& notes() const noexcept { return notes_; }
  // The token the translation stands at, `back` tokens before it; none outside the filter.
  const JqToken* token_before(std::size_t back) const noexcept {
    return position_ >= back && position_ - back < tokens_.size() ? &tokens_[position_ - back] : nullptr;
  }
  std::vector<std::string> take_notes() noexcept { return std::move(notes_); }

 private:
  const JqToken* peek(std::size_t ahead = 0) const noexcept;
  bool at(JqTokenKind kind, std::size_t ahead = 0) const noexcept;
  // The notes of the construct's contract.
  void use(JqConstruct construct);
  // From `input_from_` on, `out` is written again as an expression read of each node there:
  // what counts or joins then gives nothing where a select let nothing through. With
  // `of_nothing` it is written unfiltered too, and gives `of_null` where the stream is empty.
  // False when it cannot be written (one is open already).
  bool aggregate_per_input(std::string& out, std::string_view of_null, bool of_nothing = false);
  // The current jq input value's text ends at `at`: what aggregates it starts there.
  void input_starts(std::size_t at);
  // Closes what `aggregate_per_input` opened.
  void close_per_input(std::string& out);
  // Raises the nesting depth at the token that opens a level; past the bound it fails there.
  JqResult<void> enter(const JqToken& opener);
  void leave() noexcept { --depth_; }
  // A stream of values (an iteration, a slice, a select) begins at `at` in the output: the
  // steps after it read each value's members.
  void stream_starts(std::size_t at, bool selected = false);
  // Whether the values of the current stream are read by keys (a missing one is jq's null).
  bool read_by_key(const std::string& out) const;
  // `expression` read of the value the keys since the stream began reach, or `of_null` where
  // one is missing (jq reads null there); nothing where a step marked "?" does not apply.
  void read_of_value(std::string& out, const std::string& expression, std::string_view of_null);
  // The tests of `path_guards_`, joined.
  std::string path_guard() const;
  // After a filter over the root, the text written from `from` on goes after a pipe.
  void begin_path_text(std::string& out, std::size_t from);

  JqResult<void> open_call(std::string_view description);
  JqResult<JqCondition> parse_joined(JqTokenKind op, JqResult<JqCondition> (JqParser::*level)());
  JqResult<bool> parse_bracket_segment(std::string& out);
  JqResult<std::string> parse_literal_argument(std::string_view name);
  JqResult<void> parse_array_collect(std::string& out);
  JqResult<StageOutcome> parse_map(std::string& out, StageOutcome previous);
  JqResult<StageOutcome> parse_select(std::string& out, StageOutcome previous);
  JqResult<StageOutcome> parse_builtin(std::string& out, StageOutcome previous, std::string_view command);
  // Refuses a pipe or a comma where `inside` (select, map, a group) closes: valid jq with no translation.
  JqResult<void> refuse_inner_pipeline(std::string_view inside) const;
  // The notes that speak of the whole filter, once it is read.
  void note_whole_filter();
  // Refuses the function `name` once values stream from an iteration.
  JqResult<void> refuse_after_iteration(std::string_view name) const;
  // Refuses the function `name` after a command that gives one value of any type
  // (jq applies it to that value); true when `name` may be left out (a length's length).
  JqResult<bool> after_one_value(std::string_view name) const;

  std::vector<JqToken> tokens_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
  bool pipe_before_path_ = false;
  // A "[]" has streamed values that jq would take one at a time: a function after it would
  // take them all at once.
  bool iterated_ = false;
  // Values stream from an iteration or a map: a key missing from one drops it, where jq
  // gives null.
  bool streaming_ = false;
  // Inside a condition a missing key is null, which the condition's text tests for: no note.
  std::size_t in_condition_ = 0;
  // Inside a condition: the tests of the parents of the steps marked "?" (see `JqOperand::guard`).
  std::vector<std::string> optional_guards_;
  // A key or index was read outside a condition and an iteration: where it is
  // missing jq yields null, the query nothing.
  bool stepped_ = false;
  // A slice was taken: jq slices a string's characters too.
  bool sliced_any_ = false;
  // Where the text that reads the current jq input value ends in the output, a select
  // has been written since the input was a value (so it may be no value at all), and an
  // aggregate is written per input node from there.
  std::size_t input_from_ = 0;
  // Where the keys that read the input value begin (the stream's start then), and the
  // tests of its steps marked "?"; what closes the per-input expression.
  std::size_t input_steps_from_ = 0;
  std::vector<std::string> input_guards_;
  std::string per_input_close_;
  // Where the steps that read one value of the current stream begin in the output, and the
  // tests that the parent of each step there marked "?" is of the kind it reads, or null.
  std::size_t navigation_from_ = 0;
  std::vector<std::string> path_guards_;
  // The commands so far take a stream whose values were read by keys.
  bool keyed_ = false;
  // A select since the stream began tested a value read by key: jq tests a missing key's
  // null there and may keep it, where the query has no node.
  bool null_selected_ = false;
  // The first of first, last, min, max or add that gave its value; a command has computed
  // the values (their types are no longer read).
  std::string passed_by_;
  bool computed_ = false;
  // The last reverse took a value read by key (jq reverses a missing key's null to []).
  bool reversed_by_key_ = false;
  bool filtered_ = false;
  bool per_input_open_ = false;
  // The array collect is closed: the functions after it take the collected array.
  bool collected_ = false;
  // A unique has folded the arrays and objects of the stream into one of each kind.
  bool folded_ = false;
  // The jq name of the command that wrote the last `Command` stage.
  std::string last_command_;
  std::vector<std::string> notes_;
};

// ---------------------------------------------------------------- grammar

// jq's whole grammar, recognised only: none for valid jq, else jq's own
// complaint as a syntax error at its offset.
std::optional<JqError> check_jq_grammar(std::string_view source);

// ---------------------------------------------------------------- entry

// The filter as query text with its notes (each note equal to the one just
// before it dropped), or the first error. Valid jq the translation does not
// read is refused as unsupported, never as a syntax error; text jq rejects is
// a syntax error.
JqResult<Translation> translate_jq(std::string_view source);

}  // namespace nilvo

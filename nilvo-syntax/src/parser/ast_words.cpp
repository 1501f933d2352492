// The kind words of the syntax tree and the shared glob payload.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <array>

namespace nilvo {

// Moves the glob into a shared constant object, so it can't be altered through this handle
// afterwards.
SharedGlob::SharedGlob(Glob glob) : compiled_(std::make_shared<const Glob>(std::move(glob))) {}

// With no glob held, it returns one empty Glob that is created on first use and lives until the
// program ends, so the reference stays valid and callers need no null check.
const Glob& SharedGlob::get() const noexcept {
  static const Glob empty;
  return compiled_ ? *compiled_ : empty;
}

namespace {

// Uses the enumerator's number as the index, so each table must list its words in enumerator
// order. A number past the end gives an empty view: with 15 axis texts, index 15 yields "". The
// views point at string literals and stay valid after the call.
template <std::size_t N, class Kind>
std::string_view word_of(const std::array<std::string_view, N>& words, Kind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < N ? words[i] : std::string_view();
}

constexpr std::array<std::string_view, 3> projection_words = {"property", "core", "adapter"};
constexpr std::array<std::string_view, 5> name_test_words = {"name", "glob", "regex", "any", "dot"};
// The word "list" stands at two positions, so a word can't be turned back into one kind.
constexpr std::array<std::string_view, 32> expr_words = {
    "pattern", "path",    "literal", "arith", "neg",   "parens", "recall",   "topic",  "field",   "value-meta", "peer-reg",
    "captures", "list",   "table",   "list",  "range", "index",  "ordinal",  "param",  "capture", "outer",      "edge",
    "capsae",  "seed",    "piped",   "now",   "cond",  "coalesce", "edges",  "interp", "match",   "context"};
constexpr std::array<std::string_view, 5> predicate_words = {"or", "and", "not", "compare", "truth"};
constexpr std::array<std::string_view, 3> step_filter_words = {"expr", "index", "range"};
// The last word covers both forms of an expression push; the kind_word overload for a whole step
// tells them apart.
constexpr std::array<std::string_view, 4> step_words = {"mark", "step", "group", "expr-push"};
// "append" is listed twice on purpose of position: dropping one would shift the words after it
// onto the wrong kinds.
constexpr std::array<std::string_view, 21> push_words = {
    "cmd",         "push",        "subcontext", "expr",   "expr-push", "agg",    "agg-push",
    "agg-record",  "agg-recall",  "select",     "filter", "recall",    "record-with", "record-push",
    "spread",      "fields-push", "nav",        "append", "append",    "map",    "repeat"};
constexpr std::array<std::string_view, 6> command_arg_words = {"literal", "expr", "span", "option", "option", "pairs"};
constexpr std::array<std::string_view, 4> interp_words = {"literal", "expr", "strict", "default"};
// The first word is empty, so code that prints an anchor has to supply its own text for it.
constexpr std::array<std::string_view, 8> anchor_words = {"",           "anchored",  "mark",       "mark-index",
                                                          "mark-top",   "marks-all", "marks-name", "node-id"};
// Backslashes are escaped here: the fourth text is a single backslash and the fifth is two.
constexpr std::array<std::string_view, 15> axis_texts = {"/",  "//", "*//", "\\", "\\\\", ">",   "<",  ">>",
                                                         "<<", "->", "<-",  "--", "-->",  "<--", "=>"};
constexpr std::array<std::string_view, 9> compare_texts = {"=", "!=", "<", "<=", ">", ">=", "==", "!==", "*="};
constexpr std::array<std::string_view, 7> arith_texts = {"+", "-", "*", "div", "idiv", "mod", "x"};
constexpr std::array<std::string_view, 13> value_type_words = {"null",    "bool",     "int",    "float",   "text",
                                                               "list",    "record",   "table",  "instant", "duration",
                                                               "period",  "quantity", "library"};

}  // namespace

std::string_view kind_word(ProjectionKind kind) noexcept { return word_of(projection_words, kind); }
std::string_view kind_word(NameTestKind kind) noexcept { return word_of(name_test_words, kind); }
// Labels take precedence: a step that has them reports "labels" whatever its name test is.
std::string_view matcher_kind_word(const PlainStep& step) noexcept {
  return step.labels.empty() ? kind_word(step.test.kind()) : "labels";
}

std::string_view kind_word(ExprKind kind) noexcept { return word_of(expr_words, kind); }
std::string_view kind_word(PredicateKind kind) noexcept { return word_of(predicate_words, kind); }
std::string_view kind_word(StepFilterKind kind) noexcept { return word_of(step_filter_words, kind); }
std::string_view kind_word(StepKind kind) noexcept { return word_of(step_words, kind); }

std::string_view kind_word(const Step& step) noexcept {
  // The kind alone can't tell an expression body from a query body. The check goes by position in
  // the variant, so reordering the alternatives of body would change the word.
  if (const auto* push = std::get_if<ExprPushStep>(&step.node)) {
    return push->body.index() == 1 ? "subcontext" : "expr-push";
  }
  return kind_word(step.kind());
}

std::string_view kind_word(PushKind kind) noexcept { return word_of(push_words, kind); }
std::string_view kind_word(CommandArgKind kind) noexcept { return word_of(command_arg_words, kind); }
std::string_view kind_word(InterpSegmentKind kind) noexcept { return word_of(interp_words, kind); }
std::string_view kind_word(AnchorKind kind) noexcept { return word_of(anchor_words, kind); }

std::string_view axis_text(AxisKind kind) noexcept { return word_of(axis_texts, kind); }

// The reach follows the axis text without a space, so // with a question reach reads //?. Other
// reach values add nothing.
std::string axis_display(const Axis& axis) {
  std::string out(axis_text(axis.kind));
  if (axis.reach == Reach::Question) out += '?';
  if (axis.reach == Reach::Bang) out += '!';
  return out;
}

std::string_view compare_op_text(CompareOp op) noexcept { return word_of(compare_texts, op); }
std::string_view arith_op_text(ArithOp op) noexcept { return word_of(arith_texts, op); }

// Position 2 gives $.2 and the name x gives $.x, with the name unquoted. Kinds without data are
// their sign alone.
std::string recall_ref_text(const RecallRef& ref) {
  switch (ref.kind) {
    case RecallKind::Topic: return "$.";
    case RecallKind::Position: return "$." + std::to_string(ref.position);
    case RecallKind::Name: return "$." + ref.name;
    case RecallKind::At: return "@.";
    case RecallKind::Percent: return "%.";
    case RecallKind::PercentPercent: return "%%.";
  }
  // Reached only if kind holds a value outside the cases above; the function must still return a
  // text.
  return "$.";
}

// Indexed by the value's tag, so a new tag needs a word at the matching position or it shows as
// empty text.
std::string_view literal_type_word(const Value& value) noexcept { return word_of(value_type_words, value.tag()); }

}  // namespace nilvo

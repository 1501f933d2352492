/*
 * Gives the syntax tree its construction, moves and destruction, and maps node kinds and operators
 * to their words. Expr and Predicate are torn down with a worklist on the heap: detach_children
 * moves a node's direct children out, and the destructor loops until none are left, so a long
 * operator chain does not turn into equally deep recursion. A new node type that owns children of
 * the same type needs a branch there. The word lookups go through word_of, which indexes a table
 * by the enumerator's value, so the tables and the enums must keep the same order.
 */
#include "nilvo-syntax/src/parser/ast.hpp"

#include <array>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- nodes

Axis::Axis() = default;
Axis::Axis(AxisKind k, Reach r) : kind(k), reach(r) {}
// The noexcept matters to containers: a growing std::vector can then move its elements without
// giving up its exception guarantee.
Axis::Axis(Axis&&) noexcept = default;
Axis& Axis::operator=(Axis&&) noexcept = default;
Axis::~Axis() = default;

Anchor::Anchor() = default;
// The payload is filled in afterwards according to kind: the anchor readers set name for Mark and
// MarksName, index for MarkIndex and expr for NodeId. MarksAll and MarkTop carry none.
Anchor::Anchor(AnchorKind k) : kind(k) {}
Anchor::Anchor(Anchor&&) noexcept = default;
Anchor& Anchor::operator=(Anchor&&) noexcept = default;
Anchor::~Anchor() = default;

Branch::Branch() = default;
Branch::Branch(Branch&&) noexcept = default;
Branch& Branch::operator=(Branch&&) noexcept = default;
Branch::~Branch() = default;

namespace {

void take(std::unique_ptr<Expr>& child, std::vector<Expr>& pending) {
  // The pointer is null when an optional child is absent or has already been taken, and there is
  // then nothing to queue.
  if (child) {
    pending.push_back(std::move(*child));
    child.reset();  // the emptied shell has no children left
  }
}

// Moves the expressions directly under `e` to `pending`, so destroying `e`
// no longer descends into them.
void detach_children(Expr& e, std::vector<Expr>& pending) {
  // The node keeps its variant alternative and loses only the children, so a second pass over it
  // finds null pointers and empty lists. Alternatives without a branch here are left to their own
  // destructors.
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ExprArith> || std::is_same_v<T, ExprCoalesce>) {
          take(n.left, pending);
          take(n.right, pending);
        } else if constexpr (std::is_same_v<T, ExprNeg> || std::is_same_v<T, ExprOuter>) {
          take(n.operand, pending);
        } else if constexpr (std::is_same_v<T, ExprField> || std::is_same_v<T, ExprValueMeta> ||
                             std::is_same_v<T, ExprPeerReg>) {
          take(n.base, pending);
        } else if constexpr (std::is_same_v<T, ExprList>) {
          // List items are held by value, so they are moved out one by one, and the emptied shells
          // are then dropped with clear().
          for (Expr& item : n.items) pending.push_back(std::move(item));
          n.items.clear();
        } else if constexpr (std::is_same_v<T, ExprRange>) {
          take(n.start, pending);
          take(n.end, pending);
          take(n.step, pending);
        } else if constexpr (std::is_same_v<T, ExprIndex>) {
          take(n.target, pending);
        } else if constexpr (std::is_same_v<T, ExprPiped>) {
          take(n.input, pending);
        } else if constexpr (std::is_same_v<T, ExprCond>) {
          take(n.then_expr, pending);
          take(n.else_expr, pending);
        } else if constexpr (std::is_same_v<T, ExprMatch>) {
          take(n.subject, pending);
          take(n.fallback, pending);
        }
      },
      e.node);
}

void take(std::unique_ptr<Predicate>& child, std::vector<Predicate>& pending) {
  if (child) {
    pending.push_back(std::move(*child));
    child.reset();
  }
}

// Covers the three connectives, whose operands are predicates themselves. Other alternatives are
// left as they are.
void detach_children(Predicate& p, std::vector<Predicate>& pending) {
  if (auto* o = std::get_if<PredicateOr>(&p.node)) {
    take(o->left, pending);
    take(o->right, pending);
  } else if (auto* a = std::get_if<PredicateAnd>(&p.node)) {
    take(a->left, pending);
    take(a->right, pending);
  } else if (auto* n = std::get_if<PredicateNot>(&p.node)) {
    take(n->operand, pending);
  }
}

}  // namespace

Expr::Expr() = default;
Expr::Expr(ExprNode n) noexcept : node(std::move(n)) {}
Expr::Expr(Expr&&) noexcept = default;

Expr& Expr::operator=(Expr&& other) noexcept {
  // Without this test a self-move would first move the node into the temporary and then assign the
  // emptied node to itself, losing the tree.
  if (this != &other) {
    // `other` may live inside this tree: keep the old tree until the move is done.
    Expr old(std::move(node));
    // In a case such as e = std::move(*child), with child below e, the source is still alive
    // because old now owns the tree around it. What remains of that tree is released when old goes
    // out of scope.
    node = std::move(other.node);
  }
  return *this;
}

// By the time a node's own destructor runs its children have been moved to pending, so the nested
// call finds little to do. A chain of a thousand additions is thus unwound by this loop and not by
// a thousand nested calls.
Expr::~Expr() {
  std::vector<Expr> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    // Moved out before the pop because detach_children pushes onto the same vector, which may
    // reallocate and would invalidate a reference to its last element.
    Expr next = std::move(pending.back());
    pending.pop_back();
    detach_children(next, pending);
  }
}

// Two overloads: this one wraps a bare node alternative, the next moves an already built
// expression to the heap.
std::unique_ptr<Expr> make_expr(ExprNode node) { return std::make_unique<Expr>(std::move(node)); }
std::unique_ptr<Expr> make_expr(Expr expr) { return std::make_unique<Expr>(std::move(expr)); }

// A default predicate is a truth test over a default expression, not an empty state.
Predicate::Predicate() : node(PredicateTruth{}) {}
Predicate::Predicate(PredicateNode n) noexcept : node(std::move(n)) {}
Predicate::Predicate(Predicate&&) noexcept = default;

Predicate& Predicate::operator=(Predicate&& other) noexcept {
  if (this != &other) {
    // Serves the same purpose as in Expr's assignment: the source may be a descendant, so the old
    // tree must outlive the move.
    Predicate old(std::move(node));
    node = std::move(other.node);
  }
  return *this;
}

// Flattens only the links between predicates. Expressions held inside them are released through
// Expr's own destructor.
Predicate::~Predicate() {
  std::vector<Predicate> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    Predicate next = std::move(pending.back());
    pending.pop_back();
    detach_children(next, pending);
  }
}

std::unique_ptr<Predicate> make_predicate(PredicateNode node) {
  return std::make_unique<Predicate>(std::move(node));
}
std::unique_ptr<Predicate> make_predicate(Predicate predicate) {
  return std::make_unique<Predicate>(std::move(predicate));
}

// A command stage and an aggregate stage are both calls, so callers can treat them alike; other
// stages give null. The pointer leads into this push and must not be used once its node has been
// replaced or destroyed.
const Call* Push::call() const noexcept {
  if (auto* c = std::get_if<CmdStage>(&node)) return c;
  if (auto* a = std::get_if<AggStage>(&node)) return a;
  return nullptr;
}

// Mutable twin of the overload above; a further call-like stage has to be added to both.
Call* Push::call() noexcept {
  if (auto* c = std::get_if<CmdStage>(&node)) return c;
  if (auto* a = std::get_if<AggStage>(&node)) return a;
  return nullptr;
}

// Tests the kind of the arguments themselves and does not look inside options or pairs. An empty
// argument list gives false.
bool Call::has_expression_argument() const noexcept {
  for (const CommandArg& argument : args)
    if (argument.kind() == CommandArgKind::Expression) return true;
  return false;
}

// The result points into arg, so it lives no longer than the argument does.
const Value* literal_of(const CommandArg& arg) noexcept {
  const auto* literal = std::get_if<LiteralArg>(&arg.node);
  return literal ? &literal->value : nullptr;
}

// Null covers two cases: the argument is not a literal, or it is a literal of another type, such
// as a number.
const std::string* literal_text_of(const CommandArg& arg) noexcept {
  const Value* value = literal_of(arg);
  return value != nullptr && value->is(ValueTag::Text) ? &value->as_text() : nullptr;
}

// ---------------------------------------------------------------- kind words
// The kind words of the syntax tree and the shared glob payload.

SharedGlob::SharedGlob(Glob glob) : compiled_(std::make_shared<const Glob>(std::move(glob))) {}

// When no glob is held, the reference goes to one static empty glob, so callers never have to test
// for null.
const Glob& SharedGlob::get() const noexcept {
  static const Glob empty;
  return compiled_ ? *compiled_ : empty;
}

namespace {

// An index beyond the table gives an empty view, so an enumerator added without a word shows up as
// missing text and not as an out-of-bounds read.
template <std::size_t N, class Kind>
std::string_view word_of(const std::array<std::string_view, N>& words, Kind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < N ? words[i] : std::string_view();
}

// In these tables a word's position is its meaning. Nothing here compares them with the enums, so
// insert a new enumerator at the same place in both.
constexpr std::array<std::string_view, 3> projection_words = {"property", "core", "adapter"};
constexpr std::array<std::string_view, 5> name_test_words = {"name", "glob", "regex", "any", "dot"};
// Two kinds share the word "list", at indexes 12 and 14, so a word cannot be mapped back to a
// single kind.
constexpr std::array<std::string_view, 32> expr_words = {
    "pattern", "path",    "literal", "arith", "neg",   "parens", "recall",   "topic",  "field",   "value-meta", "peer-reg",
    "captures", "list",   "table",   "list",  "range", "index",  "ordinal",  "param",  "capture", "outer",      "edge",
    "capsae",  "seed",    "piped",   "now",   "cond",  "coalesce", "edges",  "interp", "match",   "context"};
constexpr std::array<std::string_view, 5> predicate_words = {"or", "and", "not", "compare", "truth"};
constexpr std::array<std::string_view, 3> step_filter_words = {"expr", "index", "range"};
constexpr std::array<std::string_view, 4> step_words = {"mark", "step", "group", "expr-push"};
// Here "append" stands twice, for two neighbouring kinds; the repetition holds the later words at
// their indexes.
constexpr std::array<std::string_view, 21> push_words = {
    "cmd",         "push",        "subcontext", "expr",   "expr-push", "agg",    "agg-push",
    "agg-record",  "agg-recall",  "select",     "filter", "recall",    "record-with", "record-push",
    "spread",      "fields-push", "nav",        "append", "append",    "map",    "repeat"};
constexpr std::array<std::string_view, 6> command_arg_words = {"literal", "expr", "span", "option", "option", "pairs"};
constexpr std::array<std::string_view, 4> interp_words = {"literal", "expr", "strict", "default"};
constexpr std::array<std::string_view, 8> anchor_words = {"",           "anchored",  "mark",       "mark-index",
                                                          "mark-top",   "marks-all", "marks-name", "node-id"};
// Backslashes are escaped in the source: the fourth entry is one backslash and the fifth is two.
constexpr std::array<std::string_view, 15> axis_texts = {"/",  "//", "*//", "\\", "\\\\", ">",   "<",  ">>",
                                                         "<<", "->", "<-",  "--", "-->",  "<--", "=>"};
constexpr std::array<std::string_view, 9> compare_texts = {"=", "!=", "<", "<=", ">", ">=", "==", "!==", "*="};
// The same spellings that multiplicative_operator and parse_additive accept, so a changed operator
// word has to change in both places.
constexpr std::array<std::string_view, 7> arith_texts = {"+", "-", "*", "div", "idiv", "mod", "x"};
constexpr std::array<std::string_view, 13> value_type_words = {"null",    "bool",     "int",    "float",   "text",
                                                               "list",    "record",   "table",  "instant", "duration",
                                                               "period",  "quantity", "library"};

}  // namespace

std::string_view kind_word(ProjectionKind kind) noexcept { return word_of(projection_words, kind); }
std::string_view kind_word(NameTestKind kind) noexcept { return word_of(name_test_words, kind); }
// Labels win over the name test: as soon as a step has any, the kind of its test is not reported.
std::string_view matcher_kind_word(const PlainStep& step) noexcept {
  return step.labels.empty() ? kind_word(step.test.kind()) : "labels";
}

std::string_view kind_word(ExprKind kind) noexcept { return word_of(expr_words, kind); }
std::string_view kind_word(PredicateKind kind) noexcept { return word_of(predicate_words, kind); }
std::string_view kind_word(StepFilterKind kind) noexcept { return word_of(step_filter_words, kind); }
std::string_view kind_word(StepKind kind) noexcept { return word_of(step_words, kind); }

std::string_view kind_word(const Step& step) noexcept {
  if (const auto* push = std::get_if<ExprPushStep>(&step.node)) {
    // The second alternative of the body is the subcontext form, so reordering that variant would
    // silently swap the two words.
    return push->body.index() == 1 ? "subcontext" : "expr-push";
  }
  return kind_word(step.kind());
}

std::string_view kind_word(PushKind kind) noexcept { return word_of(push_words, kind); }
std::string_view kind_word(CommandArgKind kind) noexcept { return word_of(command_arg_words, kind); }
std::string_view kind_word(InterpSegmentKind kind) noexcept { return word_of(interp_words, kind); }
std::string_view kind_word(AnchorKind kind) noexcept { return word_of(anchor_words, kind); }

std::string_view axis_text(AxisKind kind) noexcept { return word_of(axis_texts, kind); }

// Only Question and Bang add a suffix; another reach prints the bare axis, so ">>" with Question
// reads ">>?".
std::string axis_display(const Axis& axis) {
  std::string out(axis_text(axis.kind));
  if (axis.reach == Reach::Question) out += '?';
  if (axis.reach == Reach::Bang) out += '!';
  return out;
}

std::string_view compare_op_text(CompareOp op) noexcept { return word_of(compare_texts, op); }
std::string_view arith_op_text(ArithOp op) noexcept { return word_of(arith_texts, op); }

// Writes a recall as it is spelled in a query: position 2 gives "$.2" and the name total gives
// "$.total". The name is appended as it is, without quoting.
std::string recall_ref_text(const RecallRef& ref) {
  switch (ref.kind) {
    case RecallKind::Topic: return "$.";
    case RecallKind::Position: return "$." + std::to_string(ref.position);
    case RecallKind::Name: return "$." + ref.name;
    case RecallKind::At: return "@.";
    case RecallKind::Percent: return "%.";
    case RecallKind::PercentPercent: return "%%.";
  }
  // Reached only by a value outside the enumerators. Leaving the switch without a default lets
  // compilers warn when a new kind has no case.
  return "$.";
}

// Uses the numeric value of the tag, so value_type_words must follow the order of ValueTag.
std::string_view literal_type_word(const Value& value) noexcept { return word_of(value_type_words, value.tag()); }

}  // namespace nilvo

#pragma once

// Operands and conditions: an expression evaluated at a node gives a list of
// values, a condition whether it holds there. Every evaluation below a capsa
// runs under an `EvalEnv` (the join state of the whole evaluation, the bound
// nodes in force, the scope of the capsa it is evaluated for) and dispatches on
// the operand's kind; paths walk through the step routines, nested queries run
// through the evaluator, and record field lists and a stage's call arguments
// are read here too. Invariants: nothing throws and nothing is sorted or
// de-duplicated unless a kind says so; a failing kind records its message in
// the run frame (the first recorded error wins) and yields one Null; the nodes
// an evaluation reaches are noted in the innermost scratch collector, and the
// frame's topic and collector stacks are as they were once an evaluation
// leaves, whichever way; nesting is bounded (`operand_depth_limit`) and the
// connectives of a condition are walked without recursion.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- the environment

// What an operand can see of the capsa it is evaluated for. Callers point the
// spans at a capsa's lists; a nested evaluation gets its own shallow copy.
struct OperandScope {
  std::optional<std::int64_t> ordinal;  // "$ord"; absent unless the caller numbers its capsae
  bool is_capsa_scope = false;          // made for a capsa of the context: `node` is its node
  NodeId node = 0;
  std::span<const Register> registers;
  std::span<const std::string> numbered_captures;
  std::span<const std::pair<std::string, std::string>> named_captures;
  std::span<const Mark> marks;
  std::span<const BoundNode> bound_nodes;
  const MemberList* stage_members = nullptr;  // a group's members, read as the stage's capsae
  std::span<const PathEdge> edges;       // the arrived edges ("@-")
  const Value* topic = nullptr;
  const NodeSample* topic_sample = nullptr;
  const PartList* topic_parts = nullptr;  // the parts beside `topic_sample`; null reads as none
  const PathEdge* edge_label = nullptr;  // the edge under evaluation ("$-")
  const ContextSnapshot* peers = nullptr;
  const OperandScope* outer = nullptr;
};

struct EvalEnv {
  JoinState* join = nullptr;
  std::span<const BoundNode> bound;
  const OperandScope* scope = nullptr;  // null only for a walk begun outside any capsa
};

// Scoped holds on the run frame's stacks for the operand code: whatever way an
// evaluation leaves, the topic it pushed and the collector it opened are gone
// again, so the stacks are as they were before it.

// Pushes a copy of the topic onto the frame's topic stack when there is one;
// pops exactly that one at the end. Without a topic the stack is not touched.
class FrameTopicHold {
 public:
  explicit FrameTopicHold(const Value* topic) : pushed_(topic != nullptr) {
    if (pushed_) push_topic(*topic);
  }
  ~FrameTopicHold() {
    if (pushed_) pop_topic();
  }
  FrameTopicHold(const FrameTopicHold&) = delete;
  FrameTopicHold& operator=(const FrameTopicHold&) = delete;

 private:
  bool pushed_;
};

// A fresh scratch collector for the length of a scope; what it gathered is
// taken with `take`, or dropped at the end.
class ScratchHold {
 public:
  ScratchHold() { begin_node_sample(); }
  ~ScratchHold() {
    if (open_) end_node_sample();
  }
  ScratchHold(const ScratchHold&) = delete;
  ScratchHold& operator=(const ScratchHold&) = delete;

  NodeSample take() {
    open_ = false;
    return end_node_sample().value_or(NodeSample{});
  }

 private:
  bool open_ = true;
};

// ---------------------------------------------------------------- operands

// The operand's values in the order its kind produces them; nothing sorts them
// or drops repeats. A pattern yields none (the pattern comparison reads
// it); a literal its value; a path, per distinct node reached, true or the
// node's projected value; parentheses one Boolean; "$_" (and the seed) the
// scope's topic, else the topic of the innermost path walk under way, else
// Null; "_" its inner operand at the outer scope's node (one Null without an
// outer scope); "$$N" and "$*" as `context_operand_nodes` reads them, an unset
// entry giving one Null; "$ord" the scope's ordinal as an Integer, else Null;
// "@*" one List over the scope's peers (a node capsa's projected value or
// name, a value capsa's topic), Null without peers; "@-" one List over the
// scope's edges; the named captures one Record; "@(…)" one List of every
// item's values; a range its integers; a table or record-list literal one
// Table or List; arithmetic, negation, a field, ":::shape", an index, a
// conditional, "??", "?=" and an interpolated text their one value (or the
// chosen branch's values); "$1" and "$-" what the scope holds, else Null; a
// parameter Null. Every node a path or reader reaches is noted in the
// innermost scratch collector. A kind that fails, one not built yet ("not yet
// supported: the '<kind>' operand") or a nesting past `operand_depth_limit`
// records the message as the run's source error and yields one Null.
std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// Operands inside operands (a path's conditions, an anchor's expression,
// parentheses) nest at most this deep on one thread, well above what the
// parser's own nesting guard lets through.
inline constexpr std::size_t operand_depth_limit = 256;

// The one rule by which an operand's values become one value: Null for none,
// the value itself (moved) for one, a new List of them in order for several;
// a List among several stays one element, never spliced.
Value fold_operand_values(std::vector<Value> values);

// One value for the operand: `eval_operand` folded by `fold_operand_values`.
Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// The operand evaluated without bound nodes: inside a stage that gathers
// capsae (the scope's stage capsae) all its values folded as above, elsewhere
// (no scope, or none gathered) only its first, Null when it has none.
Value eval_operand_value_in_context(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// An operand that reads the node it stands at with no walk ("::city"), when
// fast paths are on and no stage's capsae are its starts (a capsa's own
// scope): its branch, whose one value is `bare_path_value` with only that node
// noted. Null for any other operand.
const Branch* bare_node_branch(const Expr& operand);
Value bare_path_value(const Adapter& source, NodeId current, const Branch& branch);

// The operand's first value, Null when it yields none; the others are dropped.
Value eval_operand_first(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// A new list, the same length and order: an expression argument becomes a
// literal argument holding the expression's first value (Null when it yields
// none), evaluated without bound nodes; every other argument is copied.
std::vector<CommandArg> evaluate_operand_arguments(std::span<const CommandArg> arguments, const Adapter& source,
                                                   NodeId current, EvalEnv env);

// The expression arguments, in written order; the other kinds are skipped.
std::vector<const Expr*> operand_arguments(std::span<const CommandArg> arguments);

// The texts of the Text literal arguments, in written order; literals of other
// types and the other kinds are skipped. As copies, as views into the
// arguments, or, for a call that needs at least one, none instead of an empty list.
std::vector<std::string> literal_text_arguments(std::span<const CommandArg> arguments);
std::vector<std::string_view> literal_text_argument_views(std::span<const CommandArg> arguments);
std::optional<std::vector<std::string>> literal_text_arguments_if_any(std::span<const CommandArg> arguments);

// ---------------------------------------------------------------- conditions

// "or" and "and" decide from their left side when they can and only then
// evaluate the right; "not" inverts. A truth test holds when some value of its
// operand is truthy. A comparison holds when some left value and some right
// value satisfy the operator, tried left by left, each against every right
// value, up to the first pair that does (an operand without values makes it
// false). A name pattern on the right is matched against the left values'
// display texts, never evaluated: "!=" holds when some left value does not
// match, any other operator when some value does. Chains of connectives of any
// length are evaluated without recursion. The nodes the condition reads are
// gathered in a scratch collector of its own and dropped.
bool eval_predicate(const Adapter& source, NodeId node, const Predicate& predicate, EvalEnv env);

// The capture groups a condition's pattern comparison gives, which a filter
// keeps in its capsa for "$1", "$2", … and the named readers.

struct RegexCaptures {
  std::vector<std::string> numbered;                         // groups 1, 2, … ("" for a group that took no part)
  std::vector<std::pair<std::string, std::string>> named;  // the named groups, in group order

  friend bool operator==(const RegexCaptures&, const RegexCaptures&) = default;
};

// "not" is looked through. Of "or" and "and" both sides are asked, whatever
// decided the condition, and the right side's captures win when it has any.
// A "==" comparison compiles the display text of its right operand's first
// value (Null when it has none); a pattern that compiles, with at least one
// group, gives the groups of its first match in the first left value whose
// display text holds one. Everything else gives none, and nothing is recorded
// here. Operands are evaluated with no bound nodes, whatever `env.bound` holds;
// the nodes they read are dropped.
std::optional<RegexCaptures> predicate_captures(const Adapter& source, NodeId node, const Predicate& predicate,
                                                EvalEnv env);

// ---------------------------------------------------------------- sampled values

// A nested query folded into one value that keeps track of the nodes it came
// from, and a record's written field list evaluated in one capsa's scope: one
// field per keyed entry or expression, one per name of a pairwise field.

// A value with its provenance: the node sample and the parts list.
struct SampledValue {
  Value value;
  NodeSet nodes;
};

// Collecting evaluations: the operand evaluated inside a node collector of its
// own, so the nodes it touches are handed back with the result instead of
// joining the enclosing collector's (the caller adds them there if it wants).

// The operand's value (Null for no value, the List of several) with the
// touched nodes as its sample and no parts.
SampledValue eval_value_collecting(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// The operand's values, in order, with the touched nodes (empty when none).
struct CollectedValues {
  std::vector<Value> values;
  NodeSample nodes;
};
CollectedValues evaluate_operand_collecting(const Adapter& source, NodeId current, const Expr& operand,
                                            EvalEnv env);

// Runs the nested query from `node` in the scope of `env` (sharing its join
// state, or a fresh one when it has none) and folds its result.
SampledValue eval_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env);

// One evaluated field: its name (may be empty) and its value with the nodes
// that produced it (the parts list is always empty here).
struct RecordField {
  std::string name;
  SampledValue value;
};

// The fields in the order they were made, or the first failure of a pairwise
// field. Only a pairwise field refuses a repeated name; the other entries are
// appended whatever their names. Options and spans are skipped. Operands are
// evaluated without bound nodes; their own errors are recorded by the operand
// evaluator and do not fail the list.
std::expected<std::vector<RecordField>, std::string> eval_record_fields(std::span<const CommandArg> entries,
                                                                       const Adapter& source, NodeId current,
                                                                       EvalEnv env);

// ---------------------------------------------------------------- reference kernels

// The scope path of "=>" and "<--" as query text: each of its hops written
// back by the unparser, joined with nothing; empty for no hops. The memo key of
// the scope and the text a source's own scoped lookup is asked with.
std::string scope_text(std::span<const Step> scope);

// The first of `names`, in order, through which `candidate` refers to `target`
// (`resolve` with `label` lands on it). With a `fallback_label`, each name is
// tried with it too, right after its own try failed. Nothing when none does.
std::optional<std::string> find_referring_property(const Adapter& source, NodeId candidate,
                                                   std::vector<std::string> names,
                                                   std::optional<std::string_view> label, NodeId target,
                                                   std::optional<std::string_view> fallback_label = std::nullopt);

}  // namespace nilvo

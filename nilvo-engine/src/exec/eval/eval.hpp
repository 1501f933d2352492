#pragma once

// The evaluator: a parsed query evaluated against a source from a start node,
// giving the capsae of its result and whether to read them as values.
//
// `evaluate_query_in_scope` runs in a fixed order: each joined expression once,
// split from its join conditions and evaluated on its own (its nodes become the
// candidates of its position); the branches, each from its anchor through the
// step walk, one capsa per path, duplicates folded; the stages before the
// splice mark; the correlation, which keeps the capsae that have a witness for
// every joined expression (or none for an outer one) and binds them; then the
// remaining stages. A nested evaluation (a sub-query in a capsa) reads the
// capsa's scope as its outer scope and works on a join state of its own that
// starts with the enclosing positions, so nothing it records leaks out. The
// result flag is read from the query as written, never from the data.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// Declared ahead as well: a header that includes this one may itself be
// reached from the capsa's header before it has defined them.
struct Capsa;
struct Register;
struct NodeSet;
struct OperandScope;  // the scope of the capsa a nested evaluation runs in
struct CorrelationGroups;  // the hash groups of one joined expression (exec/correlate)

// The state one evaluation carries through its recursion. A run makes a fresh
// one, so no run sees another's joins or reuses its hash keys.

// The result nodes of one joined expression, never changed once made. Every
// evaluation nested in the one that made them copies the handle, not the list.
class JoinedNodes {
 public:
  JoinedNodes() = default;
  JoinedNodes(std::vector<std::uint64_t> nodes);  // NOLINT: implicit, so a node list is a result
  JoinedNodes(std::initializer_list<std::uint64_t> nodes);

  const std::vector<std::uint64_t>& nodes() const noexcept;
  operator const std::vector<std::uint64_t>&() const noexcept { return nodes(); }  // NOLINT: reads as the list
  std::size_t size() const noexcept { return nodes().size(); }
  bool empty() const noexcept { return nodes().empty(); }
  std::uint64_t operator[](std::size_t i) const noexcept { return nodes()[i]; }

 private:
  std::shared_ptr<const std::vector<std::uint64_t>> nodes_;  // null reads as the empty list
};

struct JoinState {
  std::vector<std::uint8_t> outer_flags;
  std::vector<JoinedNodes> joined_results;
  // Default-made hashers draw their own keys, so each map is keyed apart.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>, KeyedWordHash> first_bindings;
  // (position, key name) -> the groups of that joined expression (`correlation_groups_key`).
  std::unordered_map<std::string, std::shared_ptr<const CorrelationGroups>, KeyedTextHash, std::equal_to<>>
      groups_cache;
};

// The state of an evaluation nested in one under `incoming`: its flags and
// result handles, with both maps empty and keyed afresh.
JoinState inherited_join_state(const JoinState& incoming);

struct EvalResult {
  std::vector<Capsa> capsae;
  bool value_result_flag = false;  // read the result as values
};

// A top-level evaluation: `evaluate_query_in_scope` without an outer scope.
// `state` is only read; the last argument is not read.
EvalResult evaluate_query(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                          const std::vector<Capsa>* outer);

using Evaluation =
    std::function<EvalResult(const Query&, const Adapter&, NodeId, JoinState&, const std::vector<Capsa>*)>;

// The evaluation of a query nested in a capsa: the capsa's scope is the outer
// scope (null at top level), whose marks the anchors and the walk start from.
// In order: each joined expression once, split from its join conditions and
// evaluated from `start` with nothing of this evaluation (its nodes become the
// next position's candidates; values give none); the branches' capsae, merged;
// the stages before the splice mark; the correlation, when there is a joined
// expression; the remaining stages. `incoming` is only read: this evaluation
// works on a state of its own that starts with the incoming positions, and
// its stages and nested evaluations see that one. The result flag is read
// from the query alone.
EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start,
                                   const JoinState& incoming, const OperandScope* outer);

// What a run hands back: the nodes it reached, or the values it computed.
struct NodeRows {
  std::vector<NodeId> nodes;
  friend bool operator==(const NodeRows&, const NodeRows&) = default;
};
struct ValueRows {
  std::vector<Value> values;
};

using ResultRows = std::variant<NodeRows, ValueRows>;

// Nodes when the flag is clear and no capsa holds a value (so an empty result
// is nodes unless the flag says values); else each capsa's value, Null for
// one that holds none.
ResultRows rows_from_results(std::vector<Capsa> capsae, bool value_result_flag);

// The rows of a query that asks for the nodes its paths reach, or their
// projected values, and nothing more: no joined expression, no stage and no
// push in a path, so no capsa would carry a register and the fold would key
// them by node alone. They are the rows of the whole evaluation, made without
// a capsa: branch by branch, start by start, each walk's ends, every node once
// at its first arrival (with its first branch's projection, Null for a branch
// without one, as a capsa without a value gives). None for any other query,
// and when the run turns its shortcuts off; the counting shortcut answers none
// of these queries.
std::optional<ResultRows> evaluate_walk_rows(const Query& query, const Adapter& source, NodeId start);

// Building capsae from walked paths: the first context of an evaluation and
// the nav stage make them alike, then fold those that coincide.

struct StepPath;  // one answer of the step walk (steps.hpp)

// The capsa one walked path makes: at the path's node, its registers, marks
// and edges moved in, copies of the given captures, named captures and bound
// nodes, no piped members. With a projection the topic is its value at the
// node (Null when the node lacks it) and the sample the one reference (node,
// the running stage's ordinal); without, no topic and an empty sample. The
// part list is empty either way.
Capsa capsa_of_step_path(StepPath path, const Projection* projection, const Adapter& source,
                         std::span<const std::string> captures,
                         std::span<const std::pair<std::string, std::string>> named_captures,
                         std::span<const BoundNode> bound);

// Folding the capsae of a freshly built context that stand for the same node
// with the same registers. The key of a capsa is its anchor and, per register
// in order, its name (or none) and the display key text of its value (a long
// list's count and hash, so equal key texts of two long lists are checked
// item by item before they fold). A later capsa with the key of an earlier
// one folds into it and is dropped: its sample and, position by position, its
// registers' samples join the kept one's; the kept capsa keeps its place,
// topic, registers, marks, edges and bindings. One hash lookup per capsa.
Context merge_duplicate_capsae(Context context);

// What an item derived from capsae inherits from them.

// The nodes a derived item remembers: for a node capsa the one reference
// (anchor, the running stage's ordinal) with no parts; for a value capsa a
// copy of its own sample, its part list shared.
NodeSet context_entry_of_capsa(const Capsa& capsa);

// Copies of the registers of the first `count` capsae (all of them when
// fewer), capsa by capsa, each capsa's registers in order.
std::vector<Register> collect_captures(std::span<const Capsa> capsae, std::size_t count);

// The registers a whole context agrees on: the first capsa's registers that
// every other capsa also holds under the same name (or none) with an equal
// value, in the first capsa's order, copied. Empty for an empty context.
std::vector<Register> shared_registers(const std::vector<Capsa>& context);

}  // namespace nilvo

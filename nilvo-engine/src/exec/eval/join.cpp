/*
 * Binds each capsa of an evaluation to nodes of its joined expressions and drops the capsae for
 * which no complete binding exists. `split_joined_expression` first separates the conditions from
 * the query that can run on its own. `correlate_step` then goes through the context, builds a
 * driver scope from each capsa, and hands it to `correlate_branches`, a backtracking search that
 * asks `build_correlation_groups` for the candidates of one position at a time. The `JoinState`
 * passed through these calls supplies the outer flags and must be the same object for the whole
 * context.
 */
#include "nilvo-engine/src/exec/eval/evaluator.hpp"

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// Static, so the reference `nodes()` returns for a null list stays valid after the call.
const std::vector<std::uint64_t>& no_nodes() noexcept {
  static const std::vector<std::uint64_t> empty;
  return empty;
}

}  // namespace

JoinedNodes::JoinedNodes(std::vector<std::uint64_t> nodes)
    : nodes_(std::make_shared<const std::vector<std::uint64_t>>(std::move(nodes))) {}

JoinedNodes::JoinedNodes(std::initializer_list<std::uint64_t> nodes)
    : nodes_(std::make_shared<const std::vector<std::uint64_t>>(nodes)) {}

const std::vector<std::uint64_t>& JoinedNodes::nodes() const noexcept { return nodes_ ? *nodes_ : no_nodes(); }

// Only these two members carry over; everything else, such as the groups kept per evaluation,
// starts empty.
JoinState inherited_join_state(const JoinState& incoming) {
  JoinState state;
  state.outer_flags = incoming.outer_flags;
  state.joined_results = incoming.joined_results;
  return state;
}

SplitJoin split_joined_expression(const Query& joined) {
  // Works on a clone because the loop moves predicates out; `joined` stays intact.
  SplitJoin split{joined.clone(), {}};
  for (Branch& branch : split.query.branches) {
    if (branch.steps.empty()) continue;
    auto* last = std::get_if<PlainStep>(&branch.steps.back().node);
    if (last == nullptr) continue;
    std::vector<StepFilter> kept;
    kept.reserve(last->predicates.size());
    for (StepFilter& filter : last->predicates) {
      // With filters f1, f2, f3 of which f1 and f3 are join conditions, the step keeps f2 and
      // `conditions` gains f1, then f3.
      if (is_join_condition(filter)) {
        split.conditions.push_back(std::move(std::get<StepFilterExpr>(filter.node).predicate));
      } else {
        kept.push_back(std::move(filter));
      }
    }
    last->predicates = std::move(kept);
  }
  return split;
}

namespace {

// The capsa as the item being joined: what "_", the registers, the captures
// and the marks of a condition read.
OperandScope driver_scope(const Capsa& capsa, const OperandScope* outer) {
  StageEnv env;
  env.outer = outer;
  OperandScope scope = capsa_scope(capsa, 0, env);
  scope.ordinal.reset();  // the item has no position among the stage's capsae
  scope.bound_nodes = {};
  scope.stage_members = &capsa.piped;
  return scope;
}

}  // namespace

OperandScope driver_condition_scope(const OperandScope& driver) {
  OperandScope scope;
  scope.registers = driver.registers;
  scope.numbered_captures = driver.numbered_captures;
  scope.named_captures = driver.named_captures;
  scope.marks = driver.marks;
  scope.topic = driver.topic;
  // A pointer, not a copy: `driver` has to outlive the returned scope.
  scope.outer = &driver;
  return scope;
}

namespace {

// Stops at the first condition that fails; an empty list accepts the candidate.
bool conditions_hold(const Adapter& source, NodeId candidate, std::span<const Predicate> conditions,
                     JoinState& state, std::span<const BoundNode> bindings, const OperandScope& scope) {
  const EvalEnv env{&state, bindings, &scope};
  for (const Predicate& condition : conditions)
    if (!eval_predicate(source, candidate, condition, env)) return false;
  return true;
}

// One open position of the search.
struct Level {
  JoinedNodes candidates;
  std::size_t next = 0;
  bool took_none = false;
};

}  // namespace

namespace {

// Per thread, so lowering it in one thread leaves searches on others alone.
thread_local std::uint64_t binding_bound = join_binding_limit;

std::string runaway_message(std::uint64_t bound, std::size_t position) {
  return "join search: more than " + std::to_string(bound) + " candidate bindings tried for one item at joined expression " +
         std::to_string(position + 1) + "; narrow the join with an equality, '[::k = _::k]'";
}

}  // namespace

std::uint64_t join_binding_bound() { return binding_bound; }

void set_join_binding_bound(std::uint64_t bound) { binding_bound = bound; }

bool correlate_branches(const Adapter& source, const OperandScope& driver,
                        std::span<const std::vector<Predicate>> conditions, JoinState& state, std::size_t inherited,
                        std::vector<BoundNode>& bindings, bool* runaway) {
  const std::size_t complete = inherited + conditions.size();
  const std::uint64_t bound = binding_bound;
  std::uint64_t tried = 0;
  if (bindings.size() >= complete) return true;
  const std::size_t entry = bindings.size();
  // Without this check `entry - inherited` would wrap around and index far outside `conditions`.
  if (entry < inherited) throw std::invalid_argument("a binding list shorter than the inherited positions");
  const OperandScope scope = driver_condition_scope(driver);

  // Depth first without recursion: an explicit stack of open positions.
  std::vector<Level> levels;
  levels.push_back(
      Level{build_correlation_groups(source, driver, conditions[entry - inherited], state, entry, bindings)});
  for (;;) {
    // On each pass `levels` holds one entry more than the bindings added since `entry`. Positions
    // are absolute while `conditions` starts after the inherited ones: with `inherited` 2,
    // position 2 reads `conditions[0]` but `outer_flags[2]`.
    const std::size_t position = bindings.size();
    const std::span<const Predicate> tests = conditions[position - inherited];
    // Fetched anew on each pass, since `push_back` on `levels` may move the entries.
    Level& level = levels.back();
    bool advanced = false;
    while (!advanced && level.next < level.candidates.size()) {
      const NodeId candidate = level.candidates[level.next++];
      // Counts candidates over all positions, failed ones included: with a bound of 3, the fourth
      // stops the search.
      if (++tried > bound) {
        // Recorded, so the run fails with it: the item is not dropped silently.
        record_source_error(runaway_message(bound, position));
        if (runaway != nullptr) *runaway = true;
        bindings.resize(entry);
        return false;
      }
      // Added before the test so that the conditions see the candidate among the bindings.
      bindings.push_back(BoundNode{true, candidate});
      advanced = conditions_hold(source, candidate, tests, state, bindings, scope);
      if (!advanced) bindings.pop_back();
    }
    if (!advanced && !level.took_none) {
      // Set even where none is not allowed, so a return to this level cannot offer it twice.
      level.took_none = true;
      if (position < state.outer_flags.size() && state.outer_flags[position] == 1) {
        bindings.push_back(BoundNode{false, 0});
        advanced = true;
      }
    }
    if (advanced) {
      if (bindings.size() == complete) return true;
      const std::size_t next = bindings.size();
      levels.push_back(
          Level{build_correlation_groups(source, driver, conditions[next - inherited], state, next, bindings)});
      continue;
    }
    // This position has nothing left: the one before it tries its next choice.
    levels.pop_back();
    if (levels.empty()) return false;
    // Removes the choice of the previous position, which led nowhere. If x was bound first and the
    // second position is exhausted, x goes and the next pass resumes at the candidate after x.
    bindings.pop_back();
  }
}

Context correlate_step(Context context, std::size_t inherited, const Adapter& source,
                       std::span<const std::vector<Predicate>> conditions, JoinState& state,
                       const OperandScope* outer) {
  std::size_t kept = 0;
  for (std::size_t taken = 0; taken < context.size(); ++taken) {
    Capsa& capsa = context[taken];
    // Fills the inherited positions with default entries, so the search starts at index
    // `inherited`.
    std::vector<BoundNode> bindings(inherited, BoundNode{});
    bool witnessed = false;
    bool runaway = false;
    {
      // The scope borrows the capsa's lists; it ends before the capsa moves.
      const OperandScope driver = driver_scope(capsa, outer);
      witnessed = correlate_branches(source, driver, conditions, state, inherited, bindings, &runaway);
    }
    // The run fails with the recorded bound; searching the rest would only repeat it.
    if (runaway) break;
    if (!witnessed) continue;
    capsa.bound = std::move(bindings);
    // Survivors close the gaps in place: of a, b, c with b dropped, c moves to index 1 and the
    // erase starts at 2. The test avoids moving a capsa onto itself.
    if (kept != taken) context[kept] = std::move(capsa);
    ++kept;
  }
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(kept), context.end());
  return context;
}

}  // namespace nilvo

/*
 * Turns a whole context into the next one for the shift, window and zscore stages. Each stage
 * splits the context with partition_context, computes one result per capsa while the incoming
 * capsae are intact, and hands the results to a finishing step that writes them back by context
 * position. That order matters because a capsa's result can depend on a neighbour that is itself
 * rewritten. Placements lead from a context position to a place in a partition, and the
 * partition's list leads back. Window also weighs its copies first and answers an empty context,
 * with the error recorded, when they pass the limit.
 */
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The parser admits only checked shapes; anything else is a broken invariant.
[[noreturn]] void malformed_context_call(const Call& call) {
  throw std::logic_error("the parser passed a malformed '" + call.name + "' stage");
}

// The key of "shift" and "window": the second argument, when it is an expression.
const Expr* second_argument_key(const Call& call) {
  if (call.args.size() < 2) return nullptr;
  const auto* expression = std::get_if<ExpressionArg>(&call.args[1].node);
  // Null also when the second argument is not an expression; partition_context then puts the whole
  // context in one partition. The pointer looks into the call, so the call must outlive it.
  return expression != nullptr ? &expression->expr : nullptr;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An addition overflows only when both operands have the same sign, so the sign of b alone tells
  // which limit was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // A subtraction overflows only when the signs differ: taking away a negative b runs past the
  // maximum, a positive one past the minimum.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t as_signed(std::size_t n) {
  // Clamped before the cast, so that a huge size cannot turn into a negative index.
  return n > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                 : static_cast<std::int64_t>(n);
}

WindowSpan window_span_of(const Call& call) {
  if (call.args.empty()) malformed_context_call(call);
  if (const auto* span = std::get_if<SpanArg>(&call.args[0].node)) return WindowSpan{span->from, span->to};
  const auto* literal = std::get_if<LiteralArg>(&call.args[0].node);
  // Zero and negative counts are refused here, so the subtraction below starts from N >= 1.
  if (literal == nullptr || !literal->value.is(ValueTag::Integer) || literal->value.as_int() < 1)
    malformed_context_call(call);
  // N capsae: the capsa and the N - 1 before it.
  return WindowSpan{saturating_sub(1, literal->value.as_int()), 0};
}

}  // namespace

// ---------------------------------------------------------------- results

void check_result_count(std::size_t capsae, std::size_t results, std::string_view command) {
  // The finishing steps call this before they index the results by context position, so a short
  // list throws instead of being read past its end.
  if (capsae != results)
    throw std::logic_error(std::string(command) + ": " + std::to_string(results) + " results for " +
                           std::to_string(capsae) + " capsae");
}

void write_context_result(Capsa& capsa, Value value) {
  // Must run before the topic is set: once a value is written, nothing tells that the capsa stood
  // for its node, and its nodes would not be filled in.
  if (!capsa.topic) capsa.nodes = context_entry_of_capsa(capsa);
  capsa.topic = std::move(value);
  capsa.piped.clear();
}

// ---------------------------------------------------------------- shift

std::vector<ShiftedValue> shifted_values(const ContextPartitions& partitions, std::int64_t distance,
                                         const Context& context, const Adapter& source) {
  std::vector<ShiftedValue> values;
  values.reserve(partitions.placements.size());
  // Placements are in context order, so the n-th value pushed belongs to capsa n even when
  // partitions interleave.
  for (const auto& [partition, index] : partitions.placements) {
    const std::vector<std::size_t>& members = partitions.partitions[partition];
    // With shift(1), index 3 reads index 2 and index 0 gives -1, so no donor. With shift(-2),
    // index 1 reads index 3. The smallest 64-bit distance saturates to the maximum, which the
    // range test below also treats as no donor.
    const std::int64_t from = saturating_sub(as_signed(index), distance);
    if (from < 0 || from >= as_signed(members.size())) {
      values.push_back(ShiftedValue{Value(), NodeSet{}});
      continue;
    }
    // The donor index counts within the partition; members translates it into a context position.
    auto [value, nodes] = capsa_value_and_nodes(context[members[static_cast<std::size_t>(from)]], source);
    values.push_back(ShiftedValue{std::move(value), std::move(nodes)});
  }
  return values;
}

Context finish_shift(Context context, std::vector<ShiftedValue> values) {
  // Checked before the loop, which moves out of values[i] for every capsa.
  check_result_count(context.size(), values.size(), "shift");
  for (std::size_t i = 0; i < context.size(); ++i) {
    // The donor's nodes replace the capsa's own: no settling.
    context[i].topic = std::move(values[i].value);
    // Unlike write_context_result, this assigns the nodes whether or not the capsa had a topic; a
    // capsa without a donor ends with none.
    context[i].nodes = std::move(values[i].nodes);
    context[i].piped.clear();
  }
  return context;
}

Context shift_command(const Call& call, Context context, const StageEnv& env) {
  const auto* literal = call.args.empty() ? nullptr : std::get_if<LiteralArg>(&call.args[0].node);
  // Any integer is accepted, unlike in window: a negative one reads forward, and 0 gives each
  // capsa its own value and nodes while still dropping its members.
  if (literal == nullptr || !literal->value.is(ValueTag::Integer)) malformed_context_call(call);
  const ContextPartitions parts = partition_context(context, second_argument_key(call), env);
  // Every value is read from the incoming context before any capsa changes.
  std::vector<ShiftedValue> values = shifted_values(parts, literal->value.as_int(), context, *env.source);
  return finish_shift(std::move(context), std::move(values));
}

// ---------------------------------------------------------------- window

namespace {

// Capsa i's window as a slice of its partition: indices lo..hi, empty when hi < lo.
struct WindowRange {
  std::size_t partition = 0;
  std::int64_t lo = 0;
  std::int64_t hi = -1;
  // The empty case is tested first because hi - lo would be negative and wrap to a huge unsigned
  // count.
  std::uint64_t size() const { return hi < lo ? 0 : static_cast<std::uint64_t>(hi - lo) + 1; }
};

WindowRange window_range(const ContextPartitions& partitions, WindowSpan span, std::size_t capsa) {
  const auto [partition, index] = partitions.placements[capsa];
  const std::int64_t i = as_signed(index);
  const std::int64_t last = as_signed(partitions.partitions[partition].size()) - 1;
  // Offsets -1..1 in a partition of five give 0..1 at index 0 and 3..4 at index 4. Offsets 2..3 at
  // index 4 give lo 6 and hi 4, an empty window. Only lo is raised to 0 and only hi is cut to
  // last, so a window wholly outside stays empty instead of sliding onto an edge capsa.
  const std::int64_t lo = span.start ? std::max<std::int64_t>(0, saturating_add(i, *span.start)) : 0;
  const std::int64_t hi = span.end ? std::min(last, saturating_add(i, *span.end)) : last;
  return WindowRange{partition, lo, hi};
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// How many capsae copying this one makes: itself and its members, at every
// level. Walked without recursion: groups nest as deep as they were built.
std::uint64_t copy_weight(const Capsa& capsa) {
  // A capsa with two capsa members, one of which holds three plain nodes, weighs 1 + 1 + (1 + 3) =
  // 6.
  std::uint64_t weight = 0;
  std::vector<const Capsa*> todo{&capsa};
  while (!todo.empty()) {
    const Capsa* next = todo.back();
    todo.pop_back();
    weight = saturating_sum(weight, 1);
    // Members not made capsae yet hold none of their own.
    const std::span<const NodeId> plain = next->piped.nodes();
    // Plain nodes are counted in bulk, and the member capsae are visited only when there are no
    // plain nodes, so no member is counted twice.
    weight = saturating_sum(weight, plain.size());
    if (plain.empty())
      for (const Capsa& member : next->piped.capsae()) todo.push_back(&member);
  }
  return weight;
}

}  // namespace

std::vector<std::vector<std::size_t>> window_bounds(const ContextPartitions& partitions, WindowSpan span) {
  std::vector<std::vector<std::size_t>> windows;
  windows.reserve(partitions.placements.size());
  for (std::size_t i = 0; i < partitions.placements.size(); ++i) {
    const WindowRange range = window_range(partitions, span, i);
    const std::vector<std::size_t>& members = partitions.partitions[range.partition];
    std::vector<std::size_t>& window = windows.emplace_back();
    // The size test keeps lo and hi out of the iterator arithmetic when the window is empty, since
    // lo may then lie past the partition's end. The extra 1 turns the inclusive hi into an
    // exclusive end.
    if (range.size() != 0) window.assign(members.begin() + range.lo, members.begin() + range.hi + 1);
  }
  return windows;
}

Context window_command(const Call& call, Context context, const StageEnv& env) {
  const WindowSpan span = window_span_of(call);
  const ContextPartitions parts = partition_context(context, second_argument_key(call), env);

  // Each member is a whole capsa copy, its own members included: count them
  // all before copying any, without listing the windows either.
  std::vector<std::uint64_t> weights;
  weights.reserve(context.size());
  for (const Capsa& capsa : context) weights.push_back(copy_weight(capsa));
  // Per partition, the running weight in partition order.
  std::vector<std::vector<std::uint64_t>> running(parts.partitions.size());
  for (std::size_t p = 0; p < parts.partitions.size(); ++p) {
    std::vector<std::uint64_t>& sums = running[p];
    sums.reserve(parts.partitions[p].size() + 1);
    // The leading 0 lets a window that starts at index 0 subtract like any other. Weights 1, 4, 2
    // give sums 0, 1, 5, 7, and the window 1..2 weighs 7 - 1 = 6.
    sums.push_back(0);
    for (const std::size_t position : parts.partitions[p])
      sums.push_back(saturating_sum(sums.back(), weights[position]));
  }
  std::uint64_t members = 0;
  for (std::size_t i = 0; i < context.size(); ++i) {
    const WindowRange range = window_range(parts, span, i);
    // An empty window has to be skipped before the sums are indexed, as its bounds may lie outside
    // them.
    if (range.size() == 0) continue;
    const std::vector<std::uint64_t>& sums = running[range.partition];
    const std::uint64_t through = sums[static_cast<std::size_t>(range.hi) + 1];
    const std::uint64_t before = sums[static_cast<std::size_t>(range.lo)];
    // A saturated sum no longer gives a true difference, so it makes the total the maximum, and
    // later additions keep it there. Otherwise the sums never decrease and the subtraction is
    // exact.
    members = through == std::numeric_limits<std::uint64_t>::max() ? through
                                                                     : saturating_sum(members, through - before);
  }
  // The limit itself is allowed: 1024 memberless capsae that each see all 1024 make 1,048,576
  // copies and pass, while 1025 make 1,050,625 and are refused.
  if (members > window_member_limit) {
    record_source_error("window: the windows would hold " + std::to_string(members) +
                        " member capsae; at most " + std::to_string(window_member_limit) + " can be built");
    return {};
  }

  std::vector<std::vector<Capsa>> windows;
  windows.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    const WindowRange range = window_range(parts, span, i);
    const std::vector<std::size_t>& partition = parts.partitions[range.partition];
    std::vector<Capsa>& window = windows.emplace_back();
    window.reserve(range.size());
    // These are copies, not moves, because one capsa can belong to several windows and the context
    // itself is still needed.
    for (std::int64_t k = range.lo; k <= range.hi; ++k) window.push_back(context[partition[static_cast<std::size_t>(k)]]);
  }
  return finish_window(std::move(context), std::move(windows), *env.source);
}

std::vector<Value> window_member_values(std::span<const Capsa> members, const Adapter& source) {
  std::vector<Value> values;
  values.reserve(members.size());
  for (const Capsa& member : members) values.push_back(capsa_value(member, source));
  return values;
}

Context finish_window(Context context, std::vector<std::vector<Capsa>> windows, const Adapter& source) {
  check_result_count(context.size(), windows.size(), "window");
  for (std::size_t i = 0; i < context.size(); ++i) {
    std::vector<Capsa>& window = windows[i];
    std::vector<NodeSet> sets;
    sets.reserve(window.size());
    for (const Capsa& member : window) sets.push_back(context_entry_of_capsa(member));
    // Member k becomes part "k"; the window's own sample is not settled.
    context[i].topic = list_value(window_member_values(window, source));
    context[i].nodes = node_set_of_positions(std::move(sets));
    // Moved last, since the topic and the node sets above are both read from the window.
    context[i].piped = std::move(window);
  }
  return context;
}

// ---------------------------------------------------------------- zscore

Context zscore_command(const Call& call, Context context, const StageEnv& env) {
  const bool sample = has_sample_word(call);
  const std::vector<const Expr*> keys = operand_arguments(call.args);
  // Only the first expression serves as the key; without one the whole context is standardised
  // together.
  const ContextPartitions parts = partition_context(context, keys.empty() ? nullptr : keys.front(), env);
  const std::vector<std::optional<double>> numbers = capsa_numbers(context, *env.source);

  std::vector<Value> scores(context.size());
  std::vector<std::optional<double>> partition_numbers;
  for (const std::vector<std::size_t>& partition : parts.partitions) {
    partition_numbers.clear();
    // Missing numbers are passed on as empty entries, so that score k still belongs to the
    // partition's k-th capsa.
    for (const std::size_t position : partition) partition_numbers.push_back(numbers[position]);
    std::vector<Value> standard = standard_scores(partition_numbers, sample);
    // Scatters the scores back to context order: for a partition holding positions 0 and 2, its
    // second score lands in scores[2].
    for (std::size_t k = 0; k < partition.size(); ++k) scores[partition[k]] = std::move(standard[k]);
  }
  return finish_zscore(std::move(context), std::move(scores));
}

Context finish_zscore(Context context, std::vector<Value> scores) {
  check_result_count(context.size(), scores.size(), "zscore");
  for (std::size_t i = 0; i < context.size(); ++i) write_context_result(context[i], std::move(scores[i]));
  return context;
}

}  // namespace nilvo

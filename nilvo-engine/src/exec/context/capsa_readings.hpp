#pragma once

// The context as a whole: a capsa of the context read as a value, a number or
// a line; the partitions of the context by a key; and the context stages that
// rewrite every capsa from the others ("shift", "window", "zscore", "number",
// "outline", "timeline") or reduce the context to one measure ("corr",
// "kappa", ...), with the paired measure's evaluation they share with the
// per-capsa measure.
//
// A capsa reads as its topic when it holds one (a present Null stays Null),
// else as the label of the node it stands at. A number is what that value
// reads as: an Integer, a Float, a Quantity's magnitude, a Text that reads as
// a number; anything else reads as none. A paired measure evaluates both its
// expressions at the capsa's node in the capsa's own scope (its lists, its
// members, "$ord" = its position + 1), each on a fresh copy of that scope, and
// stops at the first Null. The lists answered hold one entry per capsa, in
// order.
// Invariants: a context stage keeps the context's order and length (a measure
// gives exactly one capsa); it never fails as a call: its one refusal is
// recorded in the run frame and the context is then empty; partitions come in
// the order of their first capsa, whatever the hash map holds.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct OutlineNumber;

// A capsa as a value, a number or a line.

// A copy of the topic (a present Null stays Null); without one the anchor's
// label as Text, Null when the node has none.
Value capsa_value(const Capsa& capsa, const Adapter& source);
// The value of a node capsa standing at the node: its label, or Null.
Value node_label_value(const Adapter& source, NodeId node);

// The context as the values an operand reads, one per capsa in order: its
// topic moved out, true for a capsa that stands for its node.
std::vector<Value> capsa_values(Context context);

// One value per capsa, in order, for a command outside the engine: a copy of
// the topic, else the anchor's node record (`node_as_record`).
std::vector<Value> library_input_values(std::span<const Capsa> capsae, const Adapter& source);

// One entry per capsa, in order: the number the capsa value reads as (numbers,
// numeric texts, a quantity's magnitude), none for everything else.
std::vector<std::optional<double>> capsa_numbers(std::span<const Capsa> capsae, const Adapter& source);

// One line per capsa, in order, as `value_line_text` writes the capsa value.
std::vector<std::string> capsa_lines(std::span<const Capsa> capsae, const Adapter& source);

// The arguments of a paired measure.

// Both expressions' first values at the capsa's node, in the capsa's scope
// (its lists, its members, "$ord" = position + 1). None when the first is
// Null, without evaluating the second, or when the second is Null.
std::optional<std::pair<Value, Value>> argument_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa);

// The same pair read as numbers: an Integer, a Float, a Quantity's magnitude,
// a Text that reads as a number. Any other value gives none.
std::optional<std::pair<double, double>> number_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa);

// The expression's first value (Null for none) in the capsa's scope, its
// ordinal `position + 1`.
Value capsa_expression_value(const Capsa& capsa, std::size_t position, const Expr& expr, const StageEnv& env);

// A capsa's value with the nodes it carries as `context_entry_of_capsa` gives
// them (a node capsa: its own node at the running stage).
std::pair<Value, NodeSet> capsa_value_and_nodes(const Capsa& capsa, const Adapter& source);

// The first field of that name (byte for byte) of the capsa value when it is a
// record; Null otherwise.
Value capsa_record_field(const Capsa& capsa, const Adapter& source, std::string_view name);

// A new capsa holding copies of the model's six binding lists (registers,
// captures, named captures, marks, bound nodes, edges), the given anchor,
// topic and nodes, and no members.
Capsa derive_capsa(const Capsa& model, NodeId anchor, std::optional<Value> topic, NodeSet nodes);

// ---------------------------------------------------------------- partitions

// Positions of the context split by a key. Partitions are numbered in order of
// their first capsa and hold ascending positions; `placements[i]` is capsa i's
// (partition, index within it).
struct ContextPartitions {
  std::vector<std::vector<std::size_t>> partitions;
  std::vector<std::pair<std::size_t, std::size_t>> placements;
};

// Without a key, one partition of every position (one empty partition for an
// empty context); no expression is evaluated. With one, each capsa's first key
// value (its ordinal its 1-based position) is keyed by its sort key: keys
// equal under the engine's order (1, 1.0, "1") share a partition, and a Null
// key (or none) makes a partition of its own.
ContextPartitions partition_context(const Context& context, const Expr* key, const StageEnv& env);

// ---------------------------------------------------------------- the context stages

// Each consumes the context and gives the next one; the call is the stage as
// the parser checked it, so its argument shapes are trusted.

// Each driver computes one result per capsa from the whole context, then
// writes the results into the capsae in place. The writers take exactly one
// result per capsa: any other count is a broken invariant and throws.

// The result rule: a capsa without a topic first takes the one-node sample of
// its anchor at the running stage; then the value is its topic and its
// members are dropped.
void write_context_result(Capsa& capsa, Value value);

// Throws std::logic_error, naming the command, when the counts differ.
void check_result_count(std::size_t capsae, std::size_t results, std::string_view command);

// "shift(N; key)": each capsa takes the value and nodes of the capsa N places
// before it in its partition (after it for a negative N), Null with no nodes
// where there is none; members are dropped.
Context shift_command(const Call& call, Context context, const StageEnv& env);

// What a shifted capsa receives: the donor's value and settled nodes.
struct ShiftedValue {
  Value value;
  NodeSet nodes;
};

// One per placement, in order: the donor at index - distance (saturating) in
// the same partition, or Null with an empty node set when there is none.
std::vector<ShiftedValue> shifted_values(const ContextPartitions& partitions, std::int64_t distance,
                                         const Context& context, const Adapter& source);

// Each capsa's topic and nodes replaced by its shifted value's, members dropped.
Context finish_shift(Context context, std::vector<ShiftedValue> values);

// The offsets of a window: both inclusive, counted from the capsa's index in
// its partition; an absent side runs to the partition's edge.
struct WindowSpan {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
};

// For each capsa in context order, the context positions of its window.
std::vector<std::vector<std::size_t>> window_bounds(const ContextPartitions& partitions, WindowSpan span);

// Copies of the window's capsae beyond this many refuse the stage.
inline constexpr std::uint64_t window_member_limit = 1'048'576;

// "window(N; key)", "window(a..b; key)": each capsa's value becomes the List of
// its window's values, its members the window's capsae and its nodes their
// nodes as parts "0", "1", ... Past `window_member_limit` member copies in all,
// the stage is refused before anything is copied.
Context window_command(const Call& call, Context context, const StageEnv& env);

// The members' values, in order (`capsa_value`).
std::vector<Value> window_member_values(std::span<const Capsa> members, const Adapter& source);

// Each capsa's topic becomes the List of its window's member values, its nodes
// the members' settled nodes as parts "0", "1", ..., its members the window.
Context finish_window(Context context, std::vector<std::vector<Capsa>> windows, const Adapter& source);

// "zscore", "zscore(sample; key)": each capsa's number standardised within its
// partition, Null where there is none; a node capsa now carries its node.
Context zscore_command(const Call& call, Context context, const StageEnv& env);

// Each capsa given its score by the result rule.
Context finish_zscore(Context context, std::vector<Value> scores);

// A measure's value over the capsae, from exactly two expression arguments
// (Null with any other number): pairs of first values, a capsa without a
// usable pair skipped but counted in the ordinals.
Value evaluate_pair_measure(const Call& call, std::span<const Capsa> capsae, const StageEnv& env);
// The same over a group's members, read where they are held.
Value evaluate_members_pair_measure(const Call& call, const MemberList& members, const StageEnv& env);

// The pairs of a label and of a numeric measure, one per capsa that gives one
// (`argument_pair_of_capsa`, `number_pair_of_capsa`), capsa k evaluated at
// ordinal k + 1 whether or not an earlier one was dropped.
std::vector<std::pair<Value, Value>> label_pairs(std::span<const Capsa> capsae, const Expr& first, const Expr& second,
                                                 const StageEnv& env);
std::vector<std::pair<double, double>> number_pairs(std::span<const Capsa> capsae, const Expr& first,
                                                    const Expr& second, const StageEnv& env);

// "@| corr(::x; ::y)" and the other measures: one capsa holding the measure,
// at the first capsa's anchor (the source's root for an empty context), its
// nodes those of the whole context.
Context context_measure_command(const Call& call, Context context, const StageEnv& env);

// The deepest outline level below the shallowest.
inline constexpr std::int64_t outline_depth_limit = 64;

// "number(level)" and "outline(level; text; "1.")": each capsa's value becomes
// its dotted number, or its outline line (two spaces per depth, the number
// when a numbering style is given, the text). Levels more than 64 apart refuse
// the stage.
Context number_outline_command(const Call& call, Context context, const StageEnv& env);

// A capsa's place in the outline: its level (none when the level value reads
// as no number; a float truncated toward zero, saturating) and its title's
// display text ("" for Null).
struct OutlineEntry {
  std::optional<std::int64_t> level;
  std::string title;
};

// One per capsa, in order. The level is the first expression's value, else
// (outline) the field "depth", else (number) the capsa value; the title the
// second expression's, else (outline) the field "title". The expressions see
// ordinals 1 to n; the level is read before the title.
std::vector<OutlineEntry> outline_entries(const Context& context, std::span<const Expr* const> expressions,
                                          bool is_outline, const StageEnv& env);

// Each capsa given, by the result rule, its number ("number"), or its outline
// line: two spaces per depth, the number and a space when numbered, the title.
Context finish_outline(Context context, std::vector<OutlineEntry> entries, std::vector<OutlineNumber> numbers,
                       bool is_outline, bool numbered);

// "timeline(time; anchor; forward)": each capsa's value becomes a record of its
// time value's fields (or "value"), less any "when"/"from", then "when" (the
// period it resolves to, or Null) and "from" (the position of the capsa that
// set the reference it was resolved against, 0 for the anchor, or Null).
Context timeline_command(const Call& call, Context context, const StageEnv& env);

// A capsa's time value and, with two counted arguments, its anchor value
// (present even when Null).
struct TimelineEntry {
  Value time;
  std::optional<Value> anchor;
};

// One per capsa, in order, from the arguments left after a trailing "forward":
// none gives the capsa value as the time, a literal its copy, an expression its
// first value at ordinal k + 1 (Null for none); the anchor after the time.
std::vector<TimelineEntry> timeline_entries(const Context& context, std::span<const CommandArg> arguments,
                                            const StageEnv& env);

// Where a capsa's time lands: its period (none when the text reads as no
// time), and the position of the reference it was resolved against.
struct ResolvedTime {
  std::optional<Period> period;
  std::optional<std::uint64_t> from;  // 0: the anchor; k: the k-th capsa
};

// The entries' times in order against a running reference: the anchor's
// period (reset when the anchor value changes), then each newly read time,
// which with `forward` never moves it back.
std::vector<ResolvedTime> resolve_timeline(std::span<const TimelineEntry> entries, bool forward);

// Each capsa given, by the result rule, its time's fields (or "value"), less
// any "when"/"from", then "when" and "from".
Context finish_timeline(Context context, std::vector<TimelineEntry> entries, std::vector<ResolvedTime> times);

// ---------------------------------------------------------------- timeline records

// Drops every field named exactly "when" or "from" (byte for byte), keeping the
// others in order, so the ones a timeline stage appends are never doubled.
void remove_timeline_fields(Fields& fields);

}  // namespace nilvo

#pragma once

// Inside the commands folder: the stage table's interface, the stage bodies
// its rows hand stages to, grouped as their sources are, and the child runner
// the shell stage starts programs with. Other folders reach stages only
// through `dispatch_command` and `run_pipeline` (commands.hpp).

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- the stage table

// The one table of pipeline stages. A row per route names the stages it takes
// (by push kind and, for "cmd" and "agg" stages, by command name or a test on
// the name) and the handler it hands them to; routing, a route's name and word
// and the handler lookup all read the rows. A new stage is a row and its handler.

struct ContextShape {
  bool has_node_capsa = false;  // some capsa has no topic
};

// A route: one row of the table.
struct StageRoute {
  std::uint8_t row = 0;
  friend constexpr bool operator==(StageRoute, StageRoute) noexcept = default;
};

// What a handler gets besides the context.
struct StageRequest {
  const Push& stage;           // as written
  const Call* call = nullptr;  // the call to run: the stage's own, or the one its row prepared
  bool fused_count = false;    // a bare "| count" follows this "@| group(…)"
  bool keeps_members = false;  // with fused_count: the count is pushed, the members stay
};

using StageHandler = Context (*)(const StageRequest& request, Context context, const StageEnv& env);

// Pure: the route of a stage over a context of that shape.
StageRoute route_stage(const Push& stage, ContextShape shape) noexcept;
// A call by its name alone: "@|" for an "agg" stage, any other kind as "|".
StageRoute route_command(PushKind kind, std::string_view name, ContextShape shape) noexcept;

// The route's own name, one per row ("table-reading").
std::string_view route_name(StageRoute route) noexcept;
// The word of a route, for messages: "the '…' stage".
std::string_view route_word(StageRoute route) noexcept;

// Runs the route's row on the request: the call its row prepares, if any, then
// its handler. A route without a handler records "not yet supported: …" and
// answers an empty context.
Context run_route(StageRoute route, const StageRequest& request, Context context, const StageEnv& env);

// "@| group(…)" directly followed by a bare "| count": the pair is one keyed
// call that counts the members.
bool fuses_with_next(const Push& stage, const Push& next) noexcept;
// "@| group(…)" directly followed by "| .name(count)", a push of the bare
// count alone: the group counts its members as it forms and keeps them, and
// the push files the count (`push_group_counts`) without listing them.
bool counts_into_next(const Push& stage, const Push& next) noexcept;

// The shape of a context as routing reads it.
ContextShape context_shape(const std::vector<Capsa>& context) noexcept;

// One call of the run: a stage dispatched alone, or an "@| group(…)" and the
// bare "| count" after it, fused into one keyed call with the count flag.
struct PlannedStage {
  std::size_t index = 0;  // of the stage (the group stage when fused)
  bool fused_count = false;
  bool counted_push = false;  // fused with the "| .name(count)" after it
};

// Pure: the calls a slice of stages makes, in order; a group and the count
// push after it fuse only with `fast` (the fast paths on).
std::vector<PlannedStage> plan_pipeline(std::span<const Push> stages, bool fast = false);

// ---------------------------------------------------------------- topic stages

// The per-capsa stages that work on a capsa's topic: the filter, the expression
// push, the subcontext and the append of a written item list. Each consumes the
// context and writes its result into the same storage, in input order, at most
// one output capsa per input capsa; none fails as a call (failures are recorded
// in the run frame). Each runs over the dispatcher's per-capsa frame.

// Keeps the capsae whose condition holds. A capsa with bound nodes is tested
// with them; one without goes through the step filter at its anchor (which
// tries pending join positions). A kept capsa whose condition made a grouped
// match carries exactly that match's groups; otherwise its captures stay.
Context filter_stage(Context context, const FilterStage& stage, const StageEnv& env);

// `.name(expr)`: the expression's value (Null for none, a List for several)
// becomes the topic and a register; the capsa's nodes become only the nodes
// the expression touched.
Context expression_push_stage(Context context, const ExprPushStage& stage, const StageEnv& env);

// `.name(query)`: the nested query runs from the capsa's anchor with the capsa
// as its enclosing scope; its folded value and nodes become the topic, the
// nodes and a register.
Context subcontext_stage(Context context, const SubcontextStage& stage, const StageEnv& env);

// `+| %(…)` and `+|! %(…)`: the evaluated items are appended to the topic (Null
// for a node capsa). A refusal is recorded as "+|: " and the message, and that
// capsa goes on with the topic Null.
Context list_append_stage(Context context, const AppendFieldsStage& stage, const StageEnv& env);

// `+| stage` and `+|! stage`: the inner stage runs once per capsa, over that
// capsa alone (without its members, its topic the left side, Null for a node
// capsa); the topics it gives (Null for a capsa without one) are appended to
// the topic by `append_shape_rules`. A refusal is recorded as "+|: " and the
// message, and that capsa goes on with the topic Null.
Context append_stage(Context context, const AppendStage& stage, const StageEnv& env);

// The expression stage and "@| ungroup": per-capsa streams that may turn one
// capsa into several. Both consume the context and build the next one in input
// order; neither fails as a call (evaluation failures are recorded in the run
// frame).

// Evaluates the expression once per capsa; `$ord` is the capsa's 1-based
// input position. A group keeps one capsa whose topic is Null, the one value or
// the List of all values. Any other capsa gets one output per value (copies
// for several), and one with a Null topic when there is none. Every output's
// nodes are what the evaluation touched, with no parts.
Context expr_stage_stream(Context context, const Expr& expr, const StageEnv& env);

// Each group is replaced by its members in order, each member's registers
// followed by copies of the group's; other capsae pass unchanged. One level
// only: a member that is a group stays a group.
Context ungroup_stream(Context context);

// `| ...` and `| ...?`: each list topic is opened one level, one capsa per
// element in order, element i taking the part named i of the list's nodes (the
// list's sample with no parts when it has none). Any other topic passes as one
// capsa sharing the nodes whole; a Null or absent topic gives none, or with
// `outer` one capsa whose topic is Null. Outputs lose their piped members and
// keep everything else of their input.
Context spread_stage(Context context, const SpreadStage& stage, const StageEnv& env);

// One capsa per line of an external command's output: split at each line feed,
// no empty last line after a final one, no lines for an empty text, the
// carriage returns that end a line dropped (inner ones stay). Each takes the line as a Text topic, a copy of the
// given registers and the given sample with no parts, at `anchor`; its other
// lists are empty.
Context output_lines_to_capsae(std::string_view output, const NodeSet& nodes, const std::vector<Register>& registers,
                               NodeId anchor);

// The output step of the stages that turn one capsa into several: one capsa
// per value appended to `out`, in order, the value moved in as its topic, with
// the input's anchor, registers, captures, marks, bound nodes and edges and no
// piped members. The input is left empty whatever the values.
// Here every output carries the input's sample and one new part list, shared
// by all outputs of this input.
void spawn_capsae_from_values(Capsa& input, std::vector<Value> values, Context& out);
// The spread's form: value i takes `heads[i]` as its nodes. The lists have
// one entry per value; unequal lengths are a broken invariant
// (std::logic_error), never capsae dropped.
void spawn_capsae_from_values(Capsa& input, std::vector<Value> values, std::vector<NodeSet> heads, Context& out);

// ---------------------------------------------------------------- the nav stage

// `| /a/b`, `| $$.m/c`, `| ^//x::name`: a path continued from every capsa.
// Each capsa's start nodes (its anchor, the root, its marks, or the ids an
// expression names, as `resolve_anchor` finds them, evaluated in the capsa's
// scope without a position) are walked with the capsa's registers, marks and
// bound nodes; every path reached makes one capsa at its node (with the
// projection, its value there as topic). The new capsae carry the path's
// registers, marks and edges and copies of the input's captures and bound
// nodes; those that coincide are folded by `merge_duplicate_capsae`, the
// first keeping its place. No failure of its own.
Context nav_stage(Context context, const NavStage& stage, const StageEnv& env);

// ---------------------------------------------------------------- built-in stages

// "| name(…)" over each capsa on its own: the capsa's topic goes into the
// built-in, and every value that comes back becomes one capsa of the next
// context.

// Calls the built-in once per capsa, in context order, with the topic (Null for
// a node capsa). Expression arguments are evaluated for each capsa (first
// value, Null for none, no ordinal); a call without them is handed over as it
// is. No value drops the capsa; each value gives a capsa with the input's
// anchor, registers, captures, marks, bound nodes and edges, no piped members,
// and the input's sampled nodes with one new empty part list shared by all the
// capsae made from that input. Refusals are the built-in's to record.
Context apply_builtin_per_capsa(const Call& call, Context context, const StageEnv& env);

// "@| name(…)" for every built-in no other route takes: the whole context's
// values go into the built-in at once (a node gives its name; under "#" its
// subtree; under csv, table and pretty a record of its properties named by the
// text arguments), and every value it answers becomes one capsa at the first
// capsa's anchor (the root for an empty context), carrying the registers all
// capsae share and the context's node sample; a "min" or "max" result carries
// the sample of the first capsa that held it. Refused with an empty context:
// "encoding", and "pairs", "triples", "combinations" over two or more nodes
// with fewer than two distinct names.
Context apply_aggregate_command(const Call& call, Context context, const StageEnv& env);

// The same over a walk's ends (`run_stages_over_ends`): the values and
// samples each end's capsa would give, with no capsa made. Not for the table
// commands (`aggregate_reads_ends`).
bool aggregate_reads_ends(const Call& call);
Context aggregate_over_ends(const Call& call, WalkEnds ends, const Adapter& source);
// The same over ends whose values are unread; none where it does not fold.
std::optional<Context> measure_over_end_values(const Call& call, const WalkEnds& ends, const Adapter& source);

// "| #" over a context that has a node capsa: a node capsa gets the table
// written in the document at its node, a capsa with a topic the built-in's
// table reading of that topic.

// Every capsa stays, in order, with its node, members and registers; its topic
// becomes the table (Null when none can be read) and its node set its node
// alone. A table that cannot be read is recorded as "#: " and the message.
Context table_reading_stage(const Call& call, Context context, const StageEnv& env);

// The document renderers after "|": "html", "gemsu", "conllu" and "markdown"
// write each capsa, its node or its value, as one text.

// One capsa out per capsa in: the topic becomes the rendered text; the nodes
// keep where it came from (a node capsa: its node alone at the running stage;
// a value capsa: its own sample and parts, shared).
Context document_render_stage(const Call& call, Context context, const StageEnv& env);

// The notation renderers after "|", by the same rule: "json" and "jsonl" (one
// JSON text each), "tulm" (a one-result document; a value the writer refuses
// renders as its "emitting tulm: …" refusal, nothing recorded) and "xml" (a
// value as escaped markup under "item"; a node as its element, a nameless
// node as its children's). A node goes through the node serialisers.
Context json_stage(const Call& call, Context context, const StageEnv& env);
Context tulm_stage(const Call& call, Context context, const StageEnv& env);
Context xml_stage(const Call& call, Context context, const StageEnv& env);

// "| link": each capsa's topic becomes its node's "link" property (Null
// without one), whatever the topic was, and its nodes that node alone.
Context link_stage(const Call& call, Context context, const StageEnv& env);

// ---------------------------------------------------------------- ordering commands

// "@| sort", "first", "last", "unique" and "reverse", each over the whole context.
// Every capsa leaves as a value capsa: a node capsa first takes its node's
// label (Null without one) as topic and that node alone as its nodes.

// The input pass of the five, in place.
void ordering_key_stage(Context& context, const Adapter& source);

// "first"/"last" keep the stretch their count or range names (else the first
// or last capsa), "reverse" reverses, "unique" keeps the first capsa of each
// value (node capsae by node; later ones merge their nodes into it), "sort"
// sorts stably: by value (texts by the run's collator when there is one), or
// by display text under the comparator its arguments chose, each topic keyed
// or written out once (`sort_positions` of stdlib.hpp, the built-in's too).
// Only a locale argument or a run locale is ever recorded.
Context sort_commands(const Call& call, Context context, const StageEnv& env);
// The same over a walk's ends, the capsae made only for the ends that stay
// (`window`: the positional "@| [i]" after a "sort", placed by selection).
Context ordered_over_ends(const Call& call, const StepFilter* window, WalkEnds ends, const StageEnv& env);

// The keys of a keyed command ("group", "sort_by", "top" and the like): every
// capsa paired with the first value of each expression argument, evaluated
// for that capsa.

struct KeyRow {
  Capsa capsa;
  std::vector<Value> keys;  // one per expression argument, in argument order
};

// One row per capsa, in context order, the capsae moved in. Each capsa's keys
// are evaluated in its own scope (topic its value, else its node; "$ord" its
// 1-based position); an expression yielding nothing gives Null. Arguments of
// other kinds give no key.
std::vector<KeyRow> capsa_key_values(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                                     Context context);
// How many keys the arguments give (their expressions), and the keys of one
// capsa at 0-based `position`, as `capsa_key_values` evaluates them.
std::size_t key_argument_count(std::span<const CommandArg> args);
std::vector<Value> capsa_keys(const Adapter& source, std::span<const CommandArg> args, const StageEnv& env,
                              const Capsa& capsa, std::size_t position, std::size_t key_count);

// The row filters of the keyed commands; both keep the order of the rows that
// stay and close them up in place.

// "unique_by": the first row of each distinct key list. Lists are the same when
// they have the same length and their sort keys are pairwise equal, so 1, 1.0
// and "1" are one key, and -0.0 and 0 another.
void dedup_keyed_rows(std::vector<KeyRow>& rows, const UnitResolver& units);

// "min_by", "max_by": the rows whose keys equal `best` pair by pair over their
// common length (the caller has dropped rows with a Null key).
void keep_tied_rows(std::vector<KeyRow>& rows, const UnitResolver& units, std::span<const Value> best);

// The keyed commands over the whole context: "sort_by", "unique_by",
// "min_by", "max_by", "top", "bottom" and "group". Keys are evaluated once
// per capsa; the capsae that stay are moved out unaltered.

// Two key lists pairwise by the value order over their common length.
std::strong_ordering compare_key_lists(std::span<const Value> a, std::span<const Value> b, const UnitResolver& units);

// The least (`wanted` less) or greatest key list of `holder` and the rows'
// lists; an equal list never replaces the holder.
std::vector<Value> extreme_key(std::span<const KeyRow> rest, std::vector<Value> holder, std::strong_ordering wanted,
                               const UnitResolver& units);

// "sort_by" sorts stably, rows with a Null key last; "unique_by" keeps the
// first row of each key list; "min_by"/"max_by" keep every row tied at the
// extreme; "top"/"bottom" sort descending/ascending and keep the stretch the
// first argument (an Integer or a range) names, nothing without one. The
// last three drop rows holding a Null key. "group" goes to `group_command`.
Context keyed_commands(const Call& call, Context context, const StageEnv& env, bool fused_count,
                       bool keeps_members = false);

// "@| sort_by(…)" over a walk's ends, then perhaps a positional "@| [i]"
// (`window`; null for every end): each end's keys evaluated once in the scope
// its capsa would have (keyed once, not per comparison), and only the window's
// ends placed, in the order the stable sort gives them; they become capsae as
// the walk would have made them.
Context sorted_window_over_ends(const Call& call, const StepFilter* window, WalkEnds ends, const StageEnv& env);

// A further member of a group adds the sample of each of its key fields to
// the register of that key, in order. A key's fields and the group's
// registers pair one to one; unequal counts are a broken invariant
// (std::logic_error).
void add_key_samples(std::vector<RegisterEntry>& registers, const std::vector<RecordField>& fields);

// A group in counting mode: what its capsa is built from.
struct GroupCount {
  std::vector<RegisterEntry> registers;
  NodeSample sample;
  std::uint64_t count = 0;
  NodeId anchor = 0;
};

// One capsa per group, at its first member's anchor: its member count as
// topic, its key registers, the members' sample with fresh parts, no members.
std::vector<Capsa> group_count_capsae(std::vector<GroupCount> groups);

// "group": the capsae partitioned by their record fields, in first-seen
// order, one capsa per group (`capsa_of_group`), or with `fused_count` the
// counting capsae. Keys are equal as sort keys (1, 1.0 and "1" alike); a
// capsa whose fields fail records the message and joins no group, one with a
// Null key joins none silently.
// With `keeps_members` too, each counting capsa keeps its group's members,
// as the group's own capsa would hand them on.
Context group_command(std::span<const CommandArg> args, Context context, const StageEnv& env, bool fused_count,
                      bool keeps_members = false);
// "@| group(…) | count" over a walk's ends: each end's fields evaluated in the
// scope its capsa would have, counted as the fused pair counts, no capsa kept.
Context group_count_over_ends(const Call& call, WalkEnds ends, const StageEnv& env);
// The same, each counting capsa keeping its members as "group_over_ends" makes them.
Context group_counted_members_over_ends(const Call& call, WalkEnds ends, const StageEnv& env);
// "| .name(count)" over the counting capsae of a group that kept its members:
// the count, already the topic, filed as the push's register with the
// members' sample, as the push of the count over the group's own capsa files it.
void push_group_counts(Context& context, const Push& push);
// "@| group(…)" over a walk's ends: the groups the general road forms, each
// member made as the walk would have made its capsa, but without arrivals.
Context group_over_ends(const Call& call, WalkEnds ends, const StageEnv& env);

// The per-capsa forms after "|": each capsa's own items or members.

// Each item replaced by the value its field path reaches (a record's field, a
// list's elements each read, a table's column, else Null).
void project_field_path(std::vector<Value>& items, std::span<const std::string> path);

// "| count" and the other aggregates per capsa: the topic's items (a List's
// elements, a node capsa's name, any other value itself), projected by a
// first argument that is a field path (":price", then handed without it), go
// to the built-in; one answer becomes the topic, none or several a List. The
// sample stays, parts and members go.
Context apply_aggregate_to_topic(const Call& call, Context context, const StageEnv& env);

// A keyed command over each capsa's members: the members it leaves, their
// values as a List topic and their nodes as parts "0", "1", ... A capsa
// without members passes unchanged.
Context keyed_stage(const Call& call, Context context, const StageEnv& env);
// A keyed command other than "group" over members held as nodes: the members
// it leaves, still held, in its order; keys read as over the capsae they
// stand for.
MemberList keyed_members(const Call& call, const MemberList& members, const StageEnv& env);

// A paired measure over each capsa's members as topic (Null without members,
// nothing evaluated); members and parts go, the sample stays.
Context measure_stage(const Call& call, Context context, const StageEnv& env);

// "$|": the inner stage run once per capsa over its items (a List's
// elements with the parts "0", "1", ... as their nodes, any other value as
// one item); the results' values become the topic, a List unless one item
// gave one result. Null or no topic gives Null, the stage not run. Registers
// filed inside do not survive it.
Context map_stage(Context context, const MapStage& stage, const StageEnv& env);
// The inner context of "$|" for one capsa: item k with `item_nodes[k]` as its
// nodes and copies of the outer capsa's registers, captures, marks, bound
// nodes, edges and anchor; never members. Both lists have one entry per item;
// unequal lengths are a broken invariant (std::logic_error).
Context map_item_capsae(std::vector<Value> items, std::vector<NodeSet> item_nodes, const Capsa& outer);

// A member of a keyed command's group, stamped with the word the command
// passes for the whole group and the stage ordinal it was built in.
struct StampedMember {
  KeyRow entry;
  std::string word;
  std::uint32_t stage_ordinal = 0;
};

// Each entry, in order, moved into a stamped member; the run frame's stage
// ordinal is read once per member.
std::vector<StampedMember> stamp_stage_ordinal(std::vector<KeyRow> members, std::string_view word);

// The arguments of "@| jaccard(…)": every expression argument evaluated once,
// in the frame of the context's first capsa, so each capsa is compared with
// one fixed set.

// A copy of the call with each expression argument replaced by a literal: the
// single value it gave, else a List of all of them (empty when none). An empty
// context, or a call without expression arguments, gives an unchanged copy.
Call jaccard_operands(const Call& call, const std::vector<Capsa>& context, const StageEnv& env);

// ---------------------------------------------------------------- register and record stages

// The stages that file registers and read them back: the push, the fields push,
// the aggregate push and the recall. Each maps the context in place and leaves
// the capsa's other lists as they were; only the fields push can fail, and it
// records its message and passes the capsa on unchanged.

// `| .name`, `| .`: a value capsa files its topic, a node capsa gets a mark.
Context push_stage(Context context, const PushStage& stage);

// `| .%`: every field of a record topic becomes a register of its own name.
Context fields_push_stage(Context context);

// A recall reference after `|`: the recalled value and nodes become the topic
// and the nodes; the registers stay filed.
Context recall_stage(Context context, const RecallStage& stage);

// `@| .name(body)`: the body evaluated once over the gathered context, inside
// its own collector, and filed on every capsa at the capsa's own anchor. An
// empty context is returned as it is, the body not evaluated.
Context agg_push_stage(Context context, const AggPushStage& stage, const StageEnv& env);

// `@| $.name`, `@| $.N`: one capsa, the gathered context (also of an empty
// one), holding the recalled register of the registers all capsae share;
// Null when they do not share it.
Context aggregate_recall_stage(Context context, const AggRecallStage& stage, const StageEnv& env);

// The per-capsa record stages: `| %(…)` makes each topic a record of its items;
// `| .%(…)`, `| .name%(…)` and their `%%` forms also file it as a register, the
// `%%` forms starting from the capsa's named registers. A capsa whose items fail
// records the message and goes on with the topic Null, its nodes and registers
// as they were. Both map the context in place.

Context record_push_stage(Context context, const RecordPushStage& stage, const StageEnv& env);

// The command "rec": its arguments are the record's items.
Context record_command_stage(Context context, std::span<const CommandArg> items, const StageEnv& env);

// `| %%(…)`: each topic becomes the register view (one field per register
// name, at its first filing, holding the value filed last) with the items
// merged in, an item taking the place of a field of its name. Nothing is
// filed, so a later `| %.` sees the registers alone.
Context record_with_stage(Context context, const RecordWithStage& stage, const StageEnv& env);

// `@| %(…)` and `@| %%(…)`: one capsa, the gathered context (also of an empty
// one), its topic the record of the items evaluated over it; the `%%` form
// starts from the registers the whole context shares. Failing items leave the
// gathered capsa with the topic Null.
Context aggregate_record_stage(Context context, const AggRecordStage& stage, const StageEnv& env);

// A record made from named results: its fields in input order and one node set
// whose parts are the results' node sets, by name.

struct RecordAssembly {
  Fields fields;
  NodeSet nodes;
};

// Never fails; repeated names stay separate fields, in input order.
RecordAssembly command_value_stage(std::vector<RecordField> items);

// The whole context seen as one capsa: its topic the List of every capsa's
// item value, its nodes one part per capsa, its registers those all capsae
// share. The context is only read.

// An empty context gathers into a capsa at the source's root with an empty List.
Capsa gather_context(const Context& context, const Adapter& source);
// The topic and nodes alone of `gather_context`: the registers are not read.
TopicAndNodes context_as_list(std::span<const Capsa> context, const Adapter& source);
// The same of a group's members, read without making capsae of those not made yet.
TopicAndNodes members_as_list(const MemberList& members, const Adapter& source);

// ---------------------------------------------------------------- environment commands

// "@| prefix:command(…)": the command runs once over the whole context. A
// library of the prefix's name is asked first: its command gets the argument
// values (evaluated once over the gathered context, without a position), the
// options under their declared names, and as input one List, Table or
// library value alone as it is, else a List of every capsa's value (a node as
// its record), none when an argument is "$_"; a List answer gives a capsa per
// element, any other one capsa. Otherwise a mounted environment's program
// runs with the argument texts and one line per capsa on its input; each
// output line gives a capsa. Outputs stand at the gathered context's anchor
// (the root for an empty context) with the registers all capsae share and
// the sample of what the arguments read and the capsae held. A failure is
// recorded (a library's as "prefix:command: message") and gives no capsae.
Context aggregate_environment_command(const Call& call, Context context, const StageEnv& env);

// "| prefix:command(…)": the command runs once per capsa, in context order,
// with the arguments evaluated at that capsa (its position counted from 1).
// A library's command gets the argument values, the options under their
// declared names and the capsa's value (a node as its record) as input, none
// when an argument is "$_"; a fatal error records its message and gives no
// capsae, any other gives Null and one standard-error line per stage call. A
// program gets the argument texts and the capsa's text (a node's name) on its
// input; its output with one final line end trimmed is the value, a failed
// run Null, a missing command records and gives no capsae. Each capsa keeps
// its place, anchor and registers; its sample gains what the arguments read
// and its parts start empty. The prefix is resolved first, also for an empty
// context.
Context environment_command(const Call& call, Context context, const StageEnv& env);

// ---------------------------------------------------------------- the shell and the child runner

// The "sh" and "default" stages: each rewrites every capsa in place, one capsa
// out for each capsa in, changing only its topic and its node set (whose parts
// start empty again). Anchor, registers and marks stay.

// The first argument gives a command text per capsa; it runs through the
// system shell with the topic on its standard input, and its output becomes
// the topic (Null when it fails, or for no or an empty text, which starts
// nothing). Whether the run allows shell use is the caller's check.
Context shell_stage(const Call& call, Context context, const StageEnv& env);

// A capsa without a topic or with Null takes the first argument's value, and
// only the nodes that argument read; every other capsa keeps its topic and
// its nodes. The argument is evaluated only for the former.
Context default_stage(const Call& call, Context context, const StageEnv& env);

// `sh -c command` with the input's display text (given a final line feed when
// it lacks one) on standard input, or none. On success the decoded output less
// one final line feed; none when the command could not run or did not exit
// with success status. A command holding NUL does not start.
std::optional<Value> run_sh_builtin(std::string_view command, const Value* input);

}  // namespace nilvo

#pragma once

// The pipeline: a query's stages run in order over the context, each sent by
// the one stage table (a row per route, `stage_registry.cpp`) to its handler,
// which consumes the context and hands back the next one. Stage bodies share
// one per-capsa frame: a capsa's scope is built where the capsa stands, the
// body evaluates, and only then does the capsa move, so no scope outlives the
// lists it borrows. Library and environment commands are checked against their
// declarations before the run, and their calls' values are evaluated here; a
// host may take the closing "@| table" off a query and render the rows itself.
// Invariants: a stage never fails as a call: a failing stage records its
// message in the run frame and yields the context its rule names (an empty one
// for a refused stage); routing is a pure function of the stage and the
// context's shape; a stage sees its own snapshot of the context, never one an
// enclosing stage took. The library interface itself is `library.hpp`, kept
// apart because the run settings carry libraries below the capsa.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/operand/services.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct PreparedQuery;  // the run driver's parsed query

// ---------------------------------------------------------------- the stage frame

// The dispatcher's pass-through state, handed unchanged to every body and to
// every nested dispatch. Everything is borrowed for the length of the call.
struct StageEnv {
  const Adapter* source = nullptr;
  JoinState* join = nullptr;                  // the query state; null gives each evaluation none
  const ContextSnapshot* snapshot = nullptr;  // the context before the stage; null when not taken
  const OperandScope* outer = nullptr;        // the enclosing scope, inside an expression
};

// The scope of a capsa, borrowing its lists: valid while the capsa is neither
// moved nor has those lists changed. `ordinal` is its 1-based position.
OperandScope capsa_scope(const Capsa& capsa, std::int64_t ordinal, const StageEnv& env);

// The evaluation environment of an operand evaluated in that scope.
EvalEnv capsa_eval_env(const Capsa& capsa, const OperandScope& scope, const StageEnv& env);

// One capsa's turn: evaluate with `eval` (whose scope borrows `capsa`), then
// change `capsa`. Answers false to drop the capsa from the context.
using CapsaBody = std::function<bool(Capsa& capsa, const EvalEnv& eval)>;

// Runs the body on every capsa in order, compacting the kept ones in place; the
// context keeps its storage. An empty context runs nothing.
void map_capsae_in_place(std::vector<Capsa>& context, const StageEnv& env, const CapsaBody& body);

// ---------------------------------------------------------------- the pipeline

// One stage of a pipeline applied to the context: `dispatch_command` runs the
// per-stage analyses once and hands the context to the route's row. It
// never fails as a call: a failing stage records its message and yields the
// context its rule names (an empty one for a refused stage).
std::vector<Capsa> dispatch_command(const Push& stage, std::vector<Capsa> context, const StageEnv& env);

// `base` counts the query's stages before this slice. Only a top-level
// pipeline numbers its stages; a fused count takes no number of its own.
std::vector<Capsa> run_pipeline(std::span<const Push> stages, std::uint64_t base, bool top_level,
                                std::vector<Capsa> context, const StageEnv& env);

// ---------------------------------------------------------------- stages over a walk's ends

// A shortcut for the stages that read no more of the first context than each
// capsa's node and topic: one walk's distinct ends, without registers, marks
// or captures, as the first context would hold them, but with no capsa each.
struct WalkEnds {
  std::vector<NodeId> nodes;
  std::vector<Value> topics;  // a projecting branch: each end's value, else empty
  bool projected = false;
  std::uint32_t ordinal = 0;  // the stage ordinal the walk ran under, which a projected value is sampled at
  // Projected ends whose values are not read yet: `run_stages_over_ends`
  // reads them into `topics`, unless a measure folds them as they are read.
  const Projection* unread = nullptr;
};

// Reads unread ends' values into `topics`; nothing for ends read already.
void read_end_topics(WalkEnds& ends, const Adapter& source);

// A measure of numbers ("sum", "mean", "avg", "min", "max": `NumberFold`)
// over a walk's projected ends, each value read where the source keeps it and
// folded as it comes, the ends given in walk order a run at a time: the capsa
// `aggregate_over_ends` would give. `add` is false at a value that is no
// number the fold takes; `result` none for no end.
class EndMeasure {
 public:
  EndMeasure(const Call& call, const Projection& projection, std::uint32_t ordinal);
  bool takes() const noexcept { return fold_.takes(); }
  std::size_t count() const noexcept { return fold_.count(); }
  bool add(std::span<const NodeId> ends, const Adapter& source);
  std::optional<Context> result() const;

 private:
  NumberFold fold_;
  const Projection& projection_;
  std::uint32_t ordinal_;
  bool extreme_;
  NodeId anchor_ = 0;
  NodeId extreme_node_ = 0;
  NodeSample sample_;
};

// How many of the leading stages can run over such ends: 1 for "@| name" of
// the aggregate route (not the table commands, which read named properties),
// for "@| sort_by(…)" whose keys read no other capsae and after which no stage
// reads the arrivals 2 when a positional "@| [i]" or range follows (not split
// by the splice), else 1, and 2 for "@| group(…) |
// count" where the pair fuses (`splice`, the query's splice mark clamped to
// the stages, is not 1) and the keys do not read the arrivals, 1 for any other
// "@| group(…)" whose keys read no other capsae and after which no stage reads
// the arrivals; for the ordering commands ("@| sort", "first", "last",
// "unique", "reverse") when no stage reads the arrivals, 2 for "@| sort" then a
// positional "@| [i]" (not split by the splice), else 1; 0 for anything else.
std::size_t stages_over_ends(std::span<const Push> stages, std::size_t splice);

// Those `count` stages over the ends, as `run_pipeline` would run them over the
// ends' capsae: the same ordinals, the same source hints, the same results.
// Only the result capsae's arrivals are left empty, which nothing after the
// last of these stages reads at the top of an evaluation.
Context run_stages_over_ends(std::span<const Push> stages, std::size_t count, bool top_level, WalkEnds ends,
                             const StageEnv& env);

// ---------------------------------------------------------------- the pipeline's end

// Lifting a closing "@| table" / "@| pretty" off a parsed query, so that a
// host renders the rows itself instead of the command. When the query's own
// pipeline ends in such a stage, the stage is removed
// and the request carries its text-literal arguments (others are skipped),
// the first and third flags off and the second as it was (off for a request
// made here). Otherwise nothing changes, the request included.
void strip_closing_table(PreparedQuery& prepared);

// The text lines of a value result: each value's text form, in order; the
// values are released as they convert. Each line counts against the run's
// output tally; past its cap, "the result's lines: the run's output would
// exceed N bytes".
std::expected<std::vector<std::string>, std::string> lines_of_values(std::vector<Value> values, OutputTally& output);
// The same lines appended to one buffer, no text of their own: line i is `text`
// from `ends[i - 1]` (0 for the first) to `ends[i]`.
std::expected<void, std::string> write_lines_of_values(std::vector<Value> values, OutputTally& output,
                                                       std::string& text, std::vector<std::size_t>& ends);

// ---------------------------------------------------------------- library commands

// A library command call checked against the command's declaration before
// the run: the pipe it rides, how many operands it takes, which options it
// knows and whether they take values. Every refusal quotes the synopsis.

// The pipe a call was written after.
enum class CallPipe : std::uint8_t { plain = 0, aggregation = 1 };

// None when the call fits; else the refusal, or the library's own message
// when it does not know the command.
std::optional<std::string> check_command_call(const Library& library, std::string_view command,
                                              std::span<const CommandArg> arguments, CallPipe pipe);

// "@| L:c(x; [y]; --all ; -n/--limit=…) → text".
std::string command_synopsis(std::string_view library_name, const CommandSynopsis& synopsis);

// "--limit", "-n/--limit=…"; the any-option "*" as "--…".
std::string option_synopsis_word(const OptionDecl& option);

// The call's option words put in the form the command's body reads: a word
// that names a declared option (as `check_command_call` matches it: "--name",
// or the alias as written) becomes that option's long name, any other word
// loses every leading dash. The list
// comes back in the same storage.
std::vector<GivenOption> map_fields_with_context(std::vector<GivenOption> options, const CommandSynopsis& synopsis);

// Whether an argument writes the piped value "$_" itself (an operand, or an
// option's value).
bool find_quoted_option(std::span<const CommandArg> arguments);

// The values a command call hands an environment's command for one input:
// the values of its arguments and the entries of its option segment, both
// evaluated in that input's context.

// The input a call is evaluated for: its node and its evaluation environment,
// handed to every operand unchanged.
struct CallContext {
  const Adapter& source;
  NodeId current = 0;
  EvalEnv env;
};

struct CallValues {
  std::vector<Value> arguments;     // in call order, without gaps
  std::vector<GivenOption> options;  // in call order
  NodeSample sample;                 // the nodes the evaluations noted
};

// A literal's copy; an expression's value (Null for none, the value for one,
// a List for several); a range as the List [start, end], Null for a bound left
// out. None for the other forms, which are no argument values.
std::optional<Value> command_argument_value(const CommandArg& argument, const CallContext& context);

// Only an option of the option segment: its word as written and its value,
// none when it has none, a literal's copy unevaluated, else the operand's value
// as above. Named options and inline operands give none.
std::optional<GivenOption> command_option_entry(const CommandArg& argument, const CallContext& context);

// All argument values first, then all option entries, each pass in call order,
// with a scratch collector around both. No failure of its own: evaluations
// record theirs in the run frame.
CallValues collect_call_values(const Call& call, const CallContext& context);

// The same arguments as texts for a program's command line.

struct CallTexts {
  std::vector<std::string> arguments;   // in call order, without gaps
  std::vector<CommandOption> options;   // in call order, words as written
  NodeSample sample;                    // the nodes the evaluations noted
};

// A literal's display text; an expression's first value's (empty for none);
// a range as "start..end", an open bound written as nothing. None for the
// other forms.
std::optional<std::string> command_argument_text(const CommandArg& argument, const CallContext& context);

// Only an option of the option segment: its word as written and its value's
// text as above, none for a bare switch.
std::optional<CommandOption> command_option_text(const CommandArg& argument, const CallContext& context);

// All argument texts first, then all option texts, each pass in call order,
// with a scratch collector around both.
CallTexts environment_arguments(const Call& call, const CallContext& context);

// ---------------------------------------------------------------- environment commands

// The two questions the run driver asks of a query before it runs it: does
// any stage call the shell, and which stages name an environment or library
// command. Both go over the whole tree on the common walk (nested queries,
// piped expressions, holes, the inner stages of append, map and repeat), with
// no depth beyond which a stage would go unseen.

// A stage whose command is written "prefix:command", both sides non-empty.
struct EnvironmentCommandRef {
  std::string name;                  // the whole command text
  std::vector<CommandArg> arguments;  // a copy of the stage's arguments
  bool aggregation = false;          // written after "@|"
};

// In walk order: an outer stage before the stages nested in its arguments.
std::vector<EnvironmentCommandRef> environment_commands(const Query& query);

// Whether any "cmd" or "agg" stage is named "sh" (shell literals parse to one).
bool uses_shell(const Query& query);

}  // namespace nilvo

#pragma once

// The run frame: what one run of a query carries on the thread that runs it.
// Each thread has a stack of run frames and a base frame; the base is current
// while the stack is empty and afterwards holds what the last run recorded.
// A frame holds the run's settings (copied in when it is pushed) and the run's
// working state: the bound values, the node collectors, the stage ordinal, the
// caches the step code keeps per run, the first source error and the notices.
// Steps, operands, commands, built-ins and sources reach all of it through the
// accessors below instead of being handed a frame.
//
// Invariants: every accessor works on the current frame (the top of the stack,
// else the base) and never calls evaluation code while it holds it, so the
// frame is never entered twice at once (debug builds check that); a popped
// frame stays readable in the base until the next pop, so the driver can take
// its error and notices. The hash maps kept here are keyed with SipHash-1-3
// under keys of their own. The entry that runs a query is in driver.hpp.
//
// Older notes use former names: `RunContext`/`run_context()` in context.hpp
// (now `RunFrameStack`/`run_frame_stack()`), frame_origin_get (`origin_times`),
// frame_list_find (`find_library`), frame_flag_get (`shell_allowed`),
// lookup_frame_name (`find_run_name`), push_/pop_frame_value and
// frame_topic_get (`push_topic`, `pop_topic`, `current_topic`),
// give_/take_scratch_frame (`begin_node_sample`, `end_node_sample`),
// frame_map_get/put (`stored_children`, `store_children`), ref_index_get/put
// and cached_reference_index (`cached_scope_memo`, `cache_scope_memo`),
// memo_cache_get/put (`cached_edges`, `cache_edges`), MemoSlot::a/b and
// memo_slot_a/b (`MemoSlot::links`/`backlinks`, `links_memo`/`backlinks_memo`).

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/library.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- settings

// The sentence splitter a run may carry for the `sentences` built-in; without
// one the built-in splits by its own rule.
class SentenceSplitter {
 public:
  virtual ~SentenceSplitter();
  virtual std::vector<std::string> split(std::string_view text) const = 0;
};

using SentenceSplitterHandle = std::shared_ptr<const SentenceSplitter>;

// An environment mounted for the run: "name=exec:DIR" or "name=shell:".
struct EnvironmentEntry {
  std::string name;
  std::string definition;  // what the name was mounted to
  bool shell = false;      // permits the sh command

  friend bool operator==(const EnvironmentEntry&, const EnvironmentEntry&) = default;
};

using RunNameMap = std::unordered_map<std::string, std::uint64_t, KeyedTextHash, std::equal_to<>>;

// The most bytes the text built-ins and the renderers may produce in one run,
// all their texts together. Each text keeps its own, smaller limit besides:
// many modest texts must not add up to what no single one may be.
inline constexpr std::uint64_t run_output_limit = 1073741824;  // 1 GiB

// The options of one run, copied into every frame pushed for it. A copy
// duplicates texts, lists and the name table (with its hash keys) and shares
// the libraries and the sentence splitter.
struct RunSettings {
  std::optional<SecondsNanos> now;                // the run's fixed current time
  std::optional<std::uint64_t> quantifier_bound;  // unset: each consumer takes the source's hint
  std::optional<Budget> budget;
  std::vector<EnvironmentEntry> environments;
  std::vector<RunLibraryHandle> libraries;
  std::optional<std::string> locale;  // collation locale of the sort commands
  RunNameMap names;                   // fresh keys for every new table
  SentenceSplitterHandle sentence_splitter;  // null: the built-in's own splitter
  bool allow_shell = false;
  bool clear_origin_times = false;
  bool price_without_budget = false;
  // Off: no source is asked for its own answer to a step (the step answer,
  // the pushed-down predicate, its indexes) and no query is answered by
  // counting; the general walk answers everything. Both ways give one answer.
  bool fast_paths = true;
  // The run's output cap; only tests set another.
  std::uint64_t output_limit = run_output_limit;
};

// The same questions of given settings, for the check made before a run
// pushes its frame; the readers below ask them of the current frame.
// May the sh command run: allow_shell, or any environment with its shell flag.
bool shell_allowed(const RunSettings& settings);
// The first library of that name, byte for byte; null when there is none.
RunLibraryHandle find_library(const RunSettings& settings, std::string_view name);
// The first environment of that name; null when there is none.
const EnvironmentEntry* find_environment(const RunSettings& settings, std::string_view name);

// ---------------------------------------------------------------- node samples

// A node as a stage took it up: the node and the ordinal of the running stage.
struct NodeRef {
  NodeId node = 0;
  std::uint32_t ordinal = 0;

  friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

// The nodes one evaluation touched: at most 8 distinct references, kept inline
// in arrival order, and a saturating count of the notes that found it full.
class NodeSample {
 public:
  static constexpr std::size_t capacity = 8;

  // A reference already held changes nothing; a new one joins while there is
  // room, else only the count grows.
  void note(NodeRef ref) noexcept;
  // Each of the other's references by `note`, then its count added.
  void merge(const NodeSample& other) noexcept;
  void add_further(std::uint32_t count) noexcept;  // saturates at 4,294,967,295

  std::span<const NodeRef> refs() const noexcept { return {refs_.data(), size_}; }
  std::uint32_t further() const noexcept { return further_; }
  bool empty() const noexcept { return size_ == 0 && further_ == 0; }

  friend bool operator==(const NodeSample& a, const NodeSample& b) noexcept;

 private:
  std::array<NodeRef, capacity> refs_{};
  std::uint8_t size_ = 0;
  std::uint32_t further_ = 0;
};

// ---------------------------------------------------------------- frame tables

// The tables the frame keeps for the step code. A scope memo (the nodes of a
// scope of "=>" and "<--" with the indexes built over them) belongs to the memo
// layer and is opaque here; it is keyed by the source's serial and the scope text.
class ScopeMemo;
using ScopeMemoHandle = std::shared_ptr<const ScopeMemo>;
// A node's cached children with their lazy position index (exec/memo/memo.hpp).
class ChildList;
using ChildListHandle = std::shared_ptr<const ChildList>;
using EdgeListHandle = std::shared_ptr<const std::vector<Link>>;

struct ScopeMemoKey {
  std::uint64_t identity = 0;
  std::string name;
};
struct ScopeMemoKeyView {
  std::uint64_t identity = 0;
  std::string_view name;
};
struct ScopeMemoKeyHash {
  using is_transparent = void;
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const ScopeMemoKey& key) const noexcept;
  std::size_t operator()(const ScopeMemoKeyView& key) const noexcept;
};
struct ScopeMemoKeyEqual {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    return a.identity == b.identity && std::string_view(a.name) == std::string_view(b.name);
  }
};

using ScopeMemoMap =
    std::unordered_map<ScopeMemoKey, ScopeMemoHandle, ScopeMemoKeyHash, ScopeMemoKeyEqual>;
// A child list belongs to a node of one source object (`Adapter::source_serial`):
// a frame that walks a second source (a library value's) must not see the first's.
struct ChildCacheKey {
  std::uint64_t source = 0;
  NodeId node = 0;
  friend bool operator==(const ChildCacheKey&, const ChildCacheKey&) = default;
};
struct ChildCacheKeyHash {
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const ChildCacheKey& key) const noexcept;
};
using ChildCache = std::unordered_map<ChildCacheKey, ChildListHandle, ChildCacheKeyHash>;

// A single-entry memo: two key words, compared as plain numbers, and a table.
struct MemoSlotEntry {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  EdgeListHandle table;
};

// Which single-entry memo: a node's outgoing references or its incoming ones.
enum class MemoSlot : std::uint8_t { links = 0, backlinks = 1 };

// The child cache is emptied when an insertion finds this many entries.
inline constexpr std::size_t child_cache_limit = 65536;

// ---------------------------------------------------------------- output tally

// The bytes one run's text built-ins and renderers produced, against its cap.
// A frame pushed with settings (a run) makes its own; a frame that inherits
// the enclosing settings (a nested evaluation) shares the enclosing one, so a
// run and its sub-queries count against one cap.
class OutputTally {
 public:
  explicit OutputTally(std::uint64_t limit) noexcept : limit_(limit) {}
  // Adds the bytes when the total stays within the limit; otherwise adds
  // nothing and answers false, and the total never passes the limit.
  bool claim(std::uint64_t bytes) noexcept;
  std::uint64_t used() const noexcept { return used_; }
  std::uint64_t limit() const noexcept { return limit_; }
  std::uint64_t room() const noexcept { return limit_ - used_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

using OutputTallyHandle = std::shared_ptr<OutputTally>;

// "{what}: the run's output would exceed {limit} bytes"; `what` names the
// call or the writer the way its other refusals do ("repeat(100000)").
std::string output_limit_message(std::string_view what, std::uint64_t limit);

// ---------------------------------------------------------------- frames

struct RunFrame {
  RunSettings settings;
  std::vector<Value> bound_values;    // the last is the innermost
  std::vector<NodeSample> collectors;  // the last is the innermost
  std::optional<std::string> source_error;  // the first failure a source reported in this run
  ScopeMemoMap scope_memos;
  ChildCache child_cache;
  std::set<std::string, std::less<>> notices;  // byte-wise order (unsigned bytes)
  std::optional<MemoSlotEntry> links_memo;
  std::optional<MemoSlotEntry> backlinks_memo;
  std::uint32_t stage_ordinal = 0;  // 1-based stage running; 0 before the first
  OutputTallyHandle output;         // never null; shared with the frames nested in it

  RunFrame();
  explicit RunFrame(RunSettings settings);
  // Shares `output` instead of making a tally of its own.
  RunFrame(RunSettings settings, OutputTallyHandle output);
};

struct RunFrameStack {
  std::vector<RunFrame> stack;  // the last frame is the top
  RunFrame base;
  bool held = false;  // set while an accessor works on a frame (checked in debug builds)
};

// The calling thread's frames, created on first use.
RunFrameStack& run_frame_stack();
// The top of the stack, or the base frame when the stack is empty.
RunFrame& current_frame();

// ---------------------------------------------------------------- frame life

// Pushes a frame built from the settings, with an output tally of its own;
// without them, from a copy of the top frame's settings sharing its tally, or
// from the defaults on an empty stack (never the base's).
void push_run_frame(std::optional<RunSettings> settings = std::nullopt);
// Moves the top frame into the base, dropping what the base held; nothing
// when the stack is empty.
void pop_run_frame();

// Pops the frame pushed before it when it goes out of scope, also when a
// fault unwinds.
struct RunFrameGuard {
  RunFrameGuard() = default;
  RunFrameGuard(const RunFrameGuard&) = delete;
  RunFrameGuard& operator=(const RunFrameGuard&) = delete;
  ~RunFrameGuard() { pop_run_frame(); }
};
RunSettings current_run_settings();

// The frame of a nested evaluation (`/source`, a sub-query evaluated while the
// query is parsed). It inherits the enclosing settings and is popped on every
// way out. What went wrong inside must not vanish with it: after the pop its
// source error and notices are recorded into the enclosing frame, where the
// first error recorded there still wins.
class NestedRunFrame {
 public:
  NestedRunFrame();
  ~NestedRunFrame();
  NestedRunFrame(const NestedRunFrame&) = delete;
  NestedRunFrame& operator=(const NestedRunFrame&) = delete;
};

// ---------------------------------------------------------------- settings readers

struct OriginTimes {
  bool clear_origin_times = false;
  std::optional<SecondsNanos> now;
};

std::optional<SecondsNanos> read_run_now();
// What "now()" reads: the current frame's invocation instant as an Instant at
// UTC (offset 0), Null when the run carries none.
Value invocation_instant_value();
// Whether origins drop their times, with the instant they would be stamped with.
OriginTimes origin_times();
std::optional<std::uint64_t> read_quantifier_bound();
// Whether the run may take the sources' shortcuts (`RunSettings::fast_paths`).
bool read_fast_paths();
std::optional<EnvironmentEntry> find_environment(std::string_view name);
// The first library of that name, byte for byte.
RunLibraryHandle find_library(std::string_view name);
// May the sh command run: allow_shell, or any environment with its shell flag.
bool shell_allowed();
std::optional<std::string> read_locale();
// The number the run's name table holds for the name.
std::optional<std::uint64_t> find_run_name(std::string_view name);
SentenceSplitterHandle read_sentence_splitter();

// ---------------------------------------------------------------- frame state

// The topic a nested operand sees: values bound by the enclosing evaluation.
void push_topic(const Value& value);
void pop_topic();
std::optional<Value> current_topic();

// Opens a node collector; the matching end closes it and gives what it noted.
void begin_node_sample();
std::optional<NodeSample> end_node_sample();
// Into the innermost collector, with the current stage ordinal.
void note_sample_node(NodeId node);
// Into the innermost collector, each reference with its own ordinal.
void merge_node_sample(const NodeSample& sample);

std::uint32_t current_stage_ordinal();
// base + index + 1, kept to its low 32 bits.
void set_stage_ordinal(std::uint64_t base, std::uint64_t index);

// A node's child list as the run cached it, keyed by the source's serial and the node.
ChildListHandle stored_children(std::uint64_t source, NodeId node);
void store_children(std::uint64_t source, NodeId node, ChildListHandle children);

// The scope memo stored under (source serial, scope text); a store replaces
// what the key held.
ScopeMemoHandle cached_scope_memo(std::uint64_t identity, std::string_view name);
void cache_scope_memo(std::uint64_t identity, std::string name, ScopeMemoHandle memo);

// Which scope texts of "=>" and "<--" the run's scope memos may serve: plain
// paths only. A text that depends on the context (registers, captures, pushed
// names) or that spells a call, an index or a lone placeholder is walked per
// context node. False when the text holds "$", "%", "&" or "@",
// holds "((", holds "(" digits ")", or holds a "_" with no word character
// (letter, digit, "-", "_") on either side; true otherwise.
bool memo_key_text(std::string_view text);

// The slot's table when both key words equal the stored ones.
EdgeListHandle cached_edges(MemoSlot slot, std::uint64_t first, std::uint64_t second);
void cache_edges(MemoSlot slot, std::uint64_t first, std::uint64_t second, EdgeListHandle table);

// A number that tells sources apart for the memo slots' keys. Unlike an
// address it is never handed out twice in a process, so a source made where
// a dropped one stood never matches the dropped one's entries.
std::uint64_t new_source_serial() noexcept;

// ---------------------------------------------------------------- run output

// Claims the bytes against the current run's output cap (`OutputTally::claim`).
bool claim_run_output(std::uint64_t bytes);
// The bytes the current run may still produce.
std::uint64_t run_output_room();
// `output_limit_message` under the current run's cap.
std::string run_output_refusal(std::string_view what);
// The base frame's tally: the last run's, for the writers that render its
// result after its frame is popped, so they count against the same cap.
OutputTallyHandle last_run_output();

// ---------------------------------------------------------------- errors and notices

// Keeps the message as the current frame's source error unless one is already kept:
// the first failure explains a run best; later ones are often its consequences.
void record_source_error(std::string message);
// Moves the base frame's source error out, leaving none there.
std::optional<std::string> take_source_error();
// Adds the text to the current frame's notices; a text already there is kept once.
void note_notice(std::string text);
// Moves the base frame's notices out, in ascending byte order.
std::vector<std::string> take_notices();

// ---------------------------------------------------------------- environment references

// Command names of the form "prefix:rest" run a command inside an environment
// mounted for the run.

// The refusal for a prefix that names no mounted environment; the run check
// and the reference below say it the same way.
std::string environment_not_mounted_message(std::string_view name);

// None when the name has no ":" or starts or ends with it; else the
// environment named before the first ":" (exactly) with the text after it.
// A prefix that names no environment of the current run frame is recorded as
// the run's source error and yields none.
std::optional<std::pair<EnvironmentEntry, std::string>> resolve_environment_reference(std::string_view name);

// The text without one trailing "\n" or "\r\n". Takes and gives an owned
// text, so a command's output is trimmed in place.
std::string trim_line_ending(std::string text);

// ---------------------------------------------------------------- token nodes

// The nodes labelled "token" below a start node of any source, in document
// order, appended to `out`; the children of a token are not searched, and a
// start labelled "token" gives itself. The walk keeps its own stack and a
// visited set, so any depth is reached and a cycle ends.
void collect_token_nodes(const Adapter& source, NodeId start, std::vector<NodeId>& out);

}  // namespace nilvo

#pragma once

// The per-thread run context: a stack of run frames and the base frame, which is
// current while the stack is empty and afterwards holds what the last run recorded.
// Steps, operands, commands, built-ins and sources reach the run's options and
// working state through these accessors instead of being handed a frame.
//
// Every accessor works on the current frame (the top of the stack, else the base)
// and never calls evaluation code while it holds it, so the context is never
// entered twice at once; debug builds check that. A popped frame stays readable in
// the base frame until the next pop, so the driver can take its error and notices.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/keyed_hash.hpp"
#include "nilvo-engine/src/exec/run/settings.hpp"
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
#include <vector>

namespace nilvo {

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

// The tables the frame keeps for the step code. The reference index belongs to
// the memo layer and is opaque here.
class ReferenceIndex;
using ReferenceIndexHandle = std::shared_ptr<const ReferenceIndex>;
// A node's cached children with their lazy position index (exec/context/children.hpp).
class ChildList;
using ChildListHandle = std::shared_ptr<const ChildList>;
using EdgeListHandle = std::shared_ptr<const std::vector<Link>>;

struct ReferenceIndexKey {
  std::uint64_t identity = 0;
  std::string name;
};
struct ReferenceIndexKeyView {
  std::uint64_t identity = 0;
  std::string_view name;
};
struct ReferenceIndexKeyHash {
  using is_transparent = void;
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const ReferenceIndexKey& key) const noexcept;
  std::size_t operator()(const ReferenceIndexKeyView& key) const noexcept;
};
struct ReferenceIndexKeyEqual {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    return a.identity == b.identity && std::string_view(a.name) == std::string_view(b.name);
  }
};

using ReferenceIndexMap =
    std::unordered_map<ReferenceIndexKey, ReferenceIndexHandle, ReferenceIndexKeyHash, ReferenceIndexKeyEqual>;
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

enum class MemoSlot : std::uint8_t { a = 0, b = 1 };

// The child cache is emptied when an insertion finds this many entries.
inline constexpr std::size_t child_cache_limit = 65536;

struct RunFrame {
  RunSettings settings;
  std::vector<Value> bound_values;    // the last is the innermost
  std::vector<NodeSample> collectors;  // the last is the innermost
  std::optional<std::string> source_error;  // the first failure a source reported in this run
  ReferenceIndexMap reference_indexes;
  ChildCache child_cache;
  std::set<std::string, std::less<>> notices;  // byte-wise order (unsigned bytes)
  std::optional<MemoSlotEntry> memo_slot_a;
  std::optional<MemoSlotEntry> memo_slot_b;
  std::uint32_t stage_ordinal = 0;  // 1-based stage running; 0 before the first

  RunFrame() = default;
  explicit RunFrame(RunSettings settings);
};

struct RunContext {
  std::vector<RunFrame> stack;  // the last frame is the top
  RunFrame base;
  bool held = false;  // set while an accessor works on a frame (checked in debug builds)
};

// The calling thread's context, created on first use.
RunContext& run_context();
// The top of the stack, or the base frame when the stack is empty.
RunFrame& current_frame();

// ---------------------------------------------------------------- frame life

// Pushes a frame built from the settings; without them, from a copy of the top
// frame's settings, or from the defaults on an empty stack (never the base's).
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

// ---------------------------------------------------------------- settings readers

struct OriginTimes {
  bool clear_origin_times = false;
  std::optional<SecondsNanos> now;
};

std::optional<SecondsNanos> read_run_now();
OriginTimes frame_origin_get();
std::optional<std::uint64_t> read_quantifier_bound();
// Whether the run may take the sources' shortcuts (`RunSettings::fast_paths`).
bool read_fast_paths();
std::optional<EnvironmentEntry> find_environment(std::string_view name);
// The first library of that name, byte for byte.
RunLibraryHandle frame_list_find(std::string_view name);
// May the sh command run: allow_shell, or any environment with its shell flag.
bool frame_flag_get();
std::optional<std::string> read_locale();
std::optional<std::uint64_t> lookup_frame_name(std::string_view name);
SentenceSplitterHandle read_sentence_splitter();

// ---------------------------------------------------------------- frame state

void push_frame_value(const Value& value);
void pop_frame_value();
std::optional<Value> frame_topic_get();

void give_scratch_frame();
std::optional<NodeSample> take_scratch_frame();
// Into the innermost collector, with the current stage ordinal.
void note_sample_node(NodeId node);
// Into the innermost collector, each reference with its own ordinal.
void merge_node_sample(const NodeSample& sample);

std::uint32_t current_stage_ordinal();
// base + index + 1, kept to its low 32 bits.
void set_stage_ordinal(std::uint64_t base, std::uint64_t index);

// Keyed by the source's serial and the node.
ChildListHandle frame_map_get(std::uint64_t source, NodeId node);
void frame_map_put(std::uint64_t source, NodeId node, ChildListHandle children);

ReferenceIndexHandle ref_index_get(std::uint64_t identity, std::string_view name);
void ref_index_put(std::uint64_t identity, std::string name, ReferenceIndexHandle index);

// The slot's table when both key words equal the stored ones.
EdgeListHandle memo_cache_get(MemoSlot slot, std::uint64_t first, std::uint64_t second);
void memo_cache_put(MemoSlot slot, std::uint64_t first, std::uint64_t second, EdgeListHandle table);

// A number that tells sources apart for the memo slots' keys. Unlike an
// address it is never handed out twice in a process, so a source made where
// a dropped one stood never matches the dropped one's entries.
std::uint64_t new_source_serial() noexcept;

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

}  // namespace nilvo

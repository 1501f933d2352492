/*
 * Keeps one run context per thread and lets the engine work on its current frame through short
 * accessors. Each accessor opens a FrameAccess, which marks the context as held and resolves to
 * the top frame or the base. Entries that an accessor removes or replaces are generally moved into
 * locals declared before the access, so that they are destroyed after it closes. Errors and
 * notices are recorded in the running frame, reach the base when that frame is popped, and are
 * taken from the base afterwards.
 */
#include "nilvo-engine/src/exec/run/context.hpp"

#include <atomic>
#include <cassert>
#include <limits>
#include <utility>

namespace nilvo {

namespace {

// Clamps instead of cutting off high bits: 4,294,967,296 becomes 4,294,967,295, where a plain cast
// would give 0.
constexpr std::uint32_t saturate_u32(std::uint64_t n) noexcept {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(n);
}

// Exclusive use of the current frame for the length of one accessor. Only a
// flag: the engine never re-enters the context from inside an accessor, and
// debug builds catch a library name operation that would.
class FrameAccess {
 public:
  // Accesses must not nest. With assertions off, a nested one would go unnoticed, and its
  // destructor would clear the flag while the outer one is still working.
  FrameAccess() : context_(run_context()) {
    assert(!context_.held && "the run context was entered from inside an accessor");
    context_.held = true;
  }
  ~FrameAccess() { context_.held = false; }
  FrameAccess(const FrameAccess&) = delete;
  FrameAccess& operator=(const FrameAccess&) = delete;

  // The reference holds until the stack is pushed or popped, since the frames live in a vector
  // that may move them.
  RunFrame& frame() noexcept { return context_.stack.empty() ? context_.base : context_.stack.back(); }
  RunContext& context() noexcept { return context_; }

 private:
  RunContext& context_;
};

}  // namespace

// ---------------------------------------------------------------- NodeSample

void NodeSample::note(NodeRef ref) noexcept {
  for (std::uint8_t i = 0; i < size_; ++i) {
    if (refs_[i] == ref) return;
  }
  if (size_ < capacity) {
    refs_[size_++] = ref;
  } else {
    // This counts notes, not distinct nodes: a ninth node noted twice on a full sample adds 2.
    add_further(1);
  }
}

void NodeSample::merge(const NodeSample& other) noexcept {
  if (&other == this) {  // every reference is held already; only the count doubles
    add_further(further_);
    return;
  }
  // Holding 6 references and merging 4 new ones with a further count of 5, the sample takes in 2,
  // counts the other 2 and then adds 5, ending at 8 references and 7 further.
  for (const NodeRef& ref : other.refs()) note(ref);
  add_further(other.further_);
}

void NodeSample::add_further(std::uint32_t count) noexcept {
  // The sum is formed in 64 bits, so two 32-bit counts cannot wrap before they are clamped.
  further_ = saturate_u32(static_cast<std::uint64_t>(further_) + count);
}

bool operator==(const NodeSample& a, const NodeSample& b) noexcept {
  if (a.size_ != b.size_ || a.further_ != b.further_) return false;
  // References are compared in arrival order, so two samples with the same nodes met in a
  // different order are unequal. Slots past the size are ignored.
  for (std::uint8_t i = 0; i < a.size_; ++i) {
    if (!(a.refs_[i] == b.refs_[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- keys

std::size_t ChildCacheKeyHash::operator()(const ChildCacheKey& key) const noexcept {
  SipHash13 h(keys);
  h.write_u64(key.source);
  h.write_u64(key.node);
  return static_cast<std::size_t>(h.finish());
}

std::size_t ReferenceIndexKeyHash::operator()(const ReferenceIndexKey& key) const noexcept {
  // Forwarding to the view overload makes an owned key and a borrowed one hash alike, which the
  // lookups by view depend on.
  return (*this)(ReferenceIndexKeyView{key.identity, key.name});
}

std::size_t ReferenceIndexKeyHash::operator()(const ReferenceIndexKeyView& key) const noexcept {
  SipHash13 h(keys);
  // The identity has a fixed width and the name comes last, so no separator is needed between
  // them.
  h.write_u64(key.identity);
  h.write(key.name);
  return static_cast<std::size_t>(h.finish());
}

RunFrame::RunFrame(RunSettings s) : settings(std::move(s)) {}

RunContext& run_context() {
  // Each thread has its own stack and base, so no locking is needed, but work moved to another
  // thread does not see this run's frames.
  thread_local RunContext context;
  return context;
}

// Takes no FrameAccess, so the held flag does not guard what the caller does with the reference,
// and a later push or pop may leave it pointing elsewhere or nowhere.
RunFrame& current_frame() {
  RunContext& context = run_context();
  return context.stack.empty() ? context.base : context.stack.back();
}

// ---------------------------------------------------------------- frame life

void push_run_frame(std::optional<RunSettings> settings) {
  FrameAccess access;
  RunContext& context = access.context();
  if (!settings) {
    // The top frame's settings are copied out before the push, because growing the stack may move
    // the frame they are read from.
    settings = context.stack.empty() ? RunSettings{} : context.stack.back().settings;
  }
  context.stack.emplace_back(std::move(*settings));
}

void pop_run_frame() {
  std::optional<RunFrame> dropped;
  {
    FrameAccess access;
    RunContext& context = access.context();
    if (context.stack.empty()) return;
    // The base is moved out first, so the assignment below does not destroy its old contents while
    // the context is held. With nested runs the inner run's record stays in the base until the
    // outer frame is popped over it.
    dropped.emplace(std::move(context.base));
    context.base = std::move(context.stack.back());
    context.stack.pop_back();
  }
  // `dropped` goes here, outside the access: its values may hold objects
  // whose teardown is foreign code.
}

RunSettings current_run_settings() {
  FrameAccess access;
  return access.frame().settings;
}

// ---------------------------------------------------------------- settings readers

std::optional<SecondsNanos> read_run_now() {
  FrameAccess access;
  return access.frame().settings.now;
}

OriginTimes frame_origin_get() {
  FrameAccess access;
  const RunSettings& s = access.frame().settings;
  return OriginTimes{s.clear_origin_times, s.now};
}

std::optional<std::uint64_t> read_quantifier_bound() {
  FrameAccess access;
  return access.frame().settings.quantifier_bound;
}

bool read_fast_paths() {
  FrameAccess access;
  return access.frame().settings.fast_paths;
}

std::optional<EnvironmentEntry> find_environment(std::string_view name) {
  FrameAccess access;
  // The first entry of a name wins, and the caller gets a copy that stays valid after the frame is
  // gone.
  for (const EnvironmentEntry& entry : access.frame().settings.environments) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

RunLibraryHandle frame_list_find(std::string_view name) {
  FrameAccess access;
  for (const RunLibraryHandle& library : access.frame().settings.libraries) {
    // Empty handles in the list are passed over rather than dereferenced.
    if (library && library->name() == name) return library;
  }
  return nullptr;
}

bool frame_flag_get() {
  FrameAccess access;
  const RunSettings& s = access.frame().settings;
  if (s.allow_shell) return true;
  for (const EnvironmentEntry& entry : s.environments) {
    if (entry.shell) return true;
  }
  return false;
}

std::optional<std::string> read_locale() {
  FrameAccess access;
  return access.frame().settings.locale;
}

std::optional<std::uint64_t> lookup_frame_name(std::string_view name) {
  FrameAccess access;
  const RunNameMap& names = access.frame().settings.names;
  auto it = names.find(name);
  // An absent value tells an unknown name apart from one that maps to 0.
  if (it == names.end()) return std::nullopt;
  return it->second;
}

SentenceSplitterHandle read_sentence_splitter() {
  FrameAccess access;
  return access.frame().settings.sentence_splitter;
}

// ---------------------------------------------------------------- frame state

void push_frame_value(const Value& value) {
  FrameAccess access;
  access.frame().bound_values.push_back(value);
}

void pop_frame_value() {
  // Declared outside the access so that the value's teardown runs once the context is released.
  // Popping with nothing bound does nothing.
  Value dropped;
  {
    FrameAccess access;
    std::vector<Value>& values = access.frame().bound_values;
    if (values.empty()) return;
    dropped = std::move(values.back());
    values.pop_back();
  }
}

std::optional<Value> frame_topic_get() {
  FrameAccess access;
  const std::vector<Value>& values = access.frame().bound_values;
  if (values.empty()) return std::nullopt;
  return values.back();
}

void give_scratch_frame() {
  FrameAccess access;
  access.frame().collectors.emplace_back();
}

// Closes the innermost collector without folding it into the one around it; a caller that wants
// the outer collector to see these nodes passes the sample to merge_node_sample. No value means
// that no collector was open, which differs from an open one that stayed empty.
std::optional<NodeSample> take_scratch_frame() {
  FrameAccess access;
  std::vector<NodeSample>& collectors = access.frame().collectors;
  if (collectors.empty()) return std::nullopt;
  NodeSample sample = collectors.back();
  collectors.pop_back();
  return sample;
}

void note_sample_node(NodeId node) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  // Without an open collector the note is dropped, so callers need not know whether anyone is
  // listening.
  if (frame.collectors.empty()) return;
  frame.collectors.back().note(NodeRef{node, frame.stage_ordinal});
}

void merge_node_sample(const NodeSample& sample) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  if (frame.collectors.empty()) return;
  frame.collectors.back().merge(sample);
}

std::uint32_t current_stage_ordinal() {
  FrameAccess access;
  return access.frame().stage_ordinal;
}

// Stages count from 1: base 2 with index 0 gives ordinal 3.
void set_stage_ordinal(std::uint64_t base, std::uint64_t index) {
  FrameAccess access;
  // Unsigned arithmetic wraps; the ordinal keeps the low 32 bits of the sum.
  access.frame().stage_ordinal = static_cast<std::uint32_t>(base + index + 1);
}

ChildListHandle frame_map_get(std::uint64_t source, NodeId node) {
  FrameAccess access;
  const ChildCache& cache = access.frame().child_cache;
  auto it = cache.find(ChildCacheKey{source, node});
  return it == cache.end() ? nullptr : it->second;
}

void frame_map_put(std::uint64_t source, NodeId node, ChildListHandle children) {
  const ChildCacheKey key{source, node};
  std::optional<ChildCache> dropped;
  ChildListHandle replaced;
  {
    FrameAccess access;
    ChildCache& cache = access.frame().child_cache;
    // Bounded by emptying, not eviction: a walk that outgrows the cache starts
    // over rather than paying for bookkeeping on every hit.
    if (cache.size() >= child_cache_limit) {
      // The size is checked before the key is looked up, so even replacing an entry empties a
      // cache that holds 65,536. The swap hands the old entries to a local, and they are freed
      // after the access ends.
      dropped.emplace();
      dropped->swap(cache);
    }
    auto it = cache.find(key);
    if (it != cache.end()) {
      // The old list leaves through a local, so releasing its last handle does not happen inside
      // the access.
      replaced = std::exchange(it->second, std::move(children));
    } else {
      cache.emplace(key, std::move(children));
    }
  }
}

ReferenceIndexHandle ref_index_get(std::uint64_t identity, std::string_view name) {
  FrameAccess access;
  const ReferenceIndexMap& indexes = access.frame().reference_indexes;
  auto it = indexes.find(ReferenceIndexKeyView{identity, name});
  return it == indexes.end() ? nullptr : it->second;
}

void ref_index_put(std::uint64_t identity, std::string name, ReferenceIndexHandle index) {
  ReferenceIndexHandle replaced;
  {
    FrameAccess access;
    ReferenceIndexMap& indexes = access.frame().reference_indexes;
    // The lookup borrows the name, which is moved into the map only when no entry exists. This map
    // has no size limit and grows until its frame is dropped.
    auto it = indexes.find(ReferenceIndexKeyView{identity, name});
    if (it != indexes.end()) {
      replaced = std::exchange(it->second, std::move(index));
    } else {
      indexes.emplace(ReferenceIndexKey{identity, std::move(name)}, std::move(index));
    }
  }
}

EdgeListHandle memo_cache_get(MemoSlot slot, std::uint64_t first, std::uint64_t second) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  const std::optional<MemoSlotEntry>& entry = slot == MemoSlot::a ? frame.memo_slot_a : frame.memo_slot_b;
  // Each slot remembers one pair of words, so two pairs taking turns in the same slot miss every
  // time.
  if (entry && entry->first == first && entry->second == second) return entry->table;
  return nullptr;
}

void memo_cache_put(MemoSlot slot, std::uint64_t first, std::uint64_t second, EdgeListHandle table) {
  std::optional<MemoSlotEntry> replaced;
  {
    FrameAccess access;
    RunFrame& frame = access.frame();
    std::optional<MemoSlotEntry>& entry = slot == MemoSlot::a ? frame.memo_slot_a : frame.memo_slot_b;
    // Overwrites whatever the slot held, even under the same words; the old table is released
    // after the access.
    replaced = std::exchange(entry, MemoSlotEntry{first, second, std::move(table)});
  }
}

std::uint64_t new_source_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough because only the uniqueness of the number matters, not the order of
  // other memory. Counting starts at 1, which leaves 0 free for no source.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- errors and notices

void record_source_error(std::string message) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  if (!frame.source_error) frame.source_error = std::move(message);
}

std::optional<std::string> take_source_error() {
  FrameAccess access;
  // Reads the base, not the current frame, so a run's error shows up here only after its frame is
  // popped. The exchange is needed because an optional that was merely moved from would still
  // count as holding a message.
  return std::exchange(access.context().base.source_error, std::nullopt);
}

void note_notice(std::string text) {
  FrameAccess access;
  access.frame().notices.insert(std::move(text));
}

std::vector<std::string> take_notices() {
  std::set<std::string, std::less<>> notices;
  {
    FrameAccess access;
    // Swapping keeps the access short; the vector is built after the context is released.
    notices.swap(access.context().base.notices);
  }
  std::vector<std::string> out;
  // Set elements are constant in place, so the loop extracts each node to move its string out
  // instead of copying it.
  out.reserve(notices.size());
  while (!notices.empty()) out.push_back(std::move(notices.extract(notices.begin()).value()));
  return out;
}

}  // namespace nilvo

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <atomic>
#include <cassert>
#include <limits>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

constexpr std::uint32_t saturate_u32(std::uint64_t n) noexcept {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(n);
}

// Exclusive use of the current frame for the length of one accessor. Only a
// flag: the engine never re-enters the frames from inside an accessor, and
// debug builds catch a library name operation that would.
class FrameAccess {
 public:
  FrameAccess() : frames_(run_frame_stack()) {
    assert(!frames_.held && "the run frames were entered from inside an accessor");
    frames_.held = true;
  }
  ~FrameAccess() { frames_.held = false; }
  FrameAccess(const FrameAccess&) = delete;
  FrameAccess& operator=(const FrameAccess&) = delete;

  RunFrame& frame() noexcept { return frames_.stack.empty() ? frames_.base : frames_.stack.back(); }
  RunFrameStack& frames() noexcept { return frames_; }

 private:
  RunFrameStack& frames_;
};

// The rule of the reference index's keys (memo_key_text).

bool is_word_character(char32_t c) {
  if (c == '-' || c == '_') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto code = static_cast<UChar32>(c);
  return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool holds_parenthesised_digits(std::string_view text) {
  for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
    std::size_t at = open + 1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at > open + 1 && at < text.size() && text[at] == ')') return true;
  }
  return false;
}

bool holds_lone_underscore(std::string_view text) {
  std::optional<char32_t> before;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = next_code_point(text, at);
    if (c == '_') {
      std::size_t peek = at;
      const std::optional<char32_t> after =
          peek < text.size() ? std::optional<char32_t>(next_code_point(text, peek)) : std::nullopt;
      const bool word_before = before && is_word_character(*before);
      const bool word_after = after && is_word_character(*after);
      if (!word_before && !word_after) return true;
    }
    before = c;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- settings

SentenceSplitter::~SentenceSplitter() = default;

bool shell_allowed(const RunSettings& settings) {
  if (settings.allow_shell) return true;
  for (const EnvironmentEntry& entry : settings.environments) {
    if (entry.shell) return true;
  }
  return false;
}

RunLibraryHandle find_library(const RunSettings& settings, std::string_view name) {
  for (const RunLibraryHandle& library : settings.libraries) {
    if (library && library->name() == name) return library;
  }
  return nullptr;
}

const EnvironmentEntry* find_environment(const RunSettings& settings, std::string_view name) {
  for (const EnvironmentEntry& entry : settings.environments) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// ---------------------------------------------------------------- NodeSample

void NodeSample::note(NodeRef ref) noexcept {
  for (std::uint8_t i = 0; i < size_; ++i) {
    if (refs_[i] == ref) return;
  }
  if (size_ < capacity) {
    refs_[size_++] = ref;
  } else {
    add_further(1);
  }
}

void NodeSample::merge(const NodeSample& other) noexcept {
  if (&other == this) {  // every reference is held already; only the count doubles
    add_further(further_);
    return;
  }
  for (const NodeRef& ref : other.refs()) note(ref);
  add_further(other.further_);
}

void NodeSample::add_further(std::uint32_t count) noexcept {
  further_ = saturate_u32(static_cast<std::uint64_t>(further_) + count);
}

bool operator==(const NodeSample& a, const NodeSample& b) noexcept {
  if (a.size_ != b.size_ || a.further_ != b.further_) return false;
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

std::size_t ScopeMemoKeyHash::operator()(const ScopeMemoKey& key) const noexcept {
  return (*this)(ScopeMemoKeyView{key.identity, key.name});
}

std::size_t ScopeMemoKeyHash::operator()(const ScopeMemoKeyView& key) const noexcept {
  SipHash13 h(keys);
  h.write_u64(key.identity);
  h.write(key.name);
  return static_cast<std::size_t>(h.finish());
}

bool OutputTally::claim(std::uint64_t bytes) noexcept {
  if (bytes > room()) return false;
  used_ += bytes;
  return true;
}

std::string output_limit_message(std::string_view what, std::uint64_t limit) {
  std::string out(what);
  out += ": the run's output would exceed ";
  out += std::to_string(limit);
  out += " bytes";
  return out;
}

RunFrame::RunFrame() : RunFrame(RunSettings{}) {}

RunFrame::RunFrame(RunSettings s)
    : settings(std::move(s)), output(std::make_shared<OutputTally>(settings.output_limit)) {}

RunFrame::RunFrame(RunSettings s, OutputTallyHandle shared) : settings(std::move(s)), output(std::move(shared)) {}

RunFrameStack& run_frame_stack() {
  thread_local RunFrameStack frames;
  return frames;
}

RunFrame& current_frame() {
  RunFrameStack& frames = run_frame_stack();
  return frames.stack.empty() ? frames.base : frames.stack.back();
}

// ---------------------------------------------------------------- frame life

void push_run_frame(std::optional<RunSettings> settings) {
  FrameAccess access;
  RunFrameStack& frames = access.frames();
  if (settings) {
    frames.stack.emplace_back(std::move(*settings));
  } else if (frames.stack.empty()) {
    frames.stack.emplace_back(RunSettings{});
  } else {
    RunFrame& top = frames.stack.back();
    // Copied first: the emplace may move the top.
    RunSettings inherited = top.settings;
    OutputTallyHandle shared = top.output;
    frames.stack.emplace_back(std::move(inherited), std::move(shared));
  }
}

void pop_run_frame() {
  std::optional<RunFrame> dropped;
  {
    FrameAccess access;
    RunFrameStack& frames = access.frames();
    if (frames.stack.empty()) return;
    dropped.emplace(std::move(frames.base));
    frames.base = std::move(frames.stack.back());
    frames.stack.pop_back();
  }
  // `dropped` goes here, outside the access: its values may hold objects
  // whose teardown is foreign code.
}

RunSettings current_run_settings() {
  FrameAccess access;
  return access.frame().settings;
}

NestedRunFrame::NestedRunFrame() { push_run_frame(); }

NestedRunFrame::~NestedRunFrame() {
  pop_run_frame();
  // The base now holds the nested frame; the current frame is the enclosing one.
  std::optional<std::string> error = take_source_error();
  std::vector<std::string> notices = take_notices();
  if (error) record_source_error(std::move(*error));
  for (std::string& notice : notices) note_notice(std::move(notice));
}

// ---------------------------------------------------------------- settings readers

std::optional<SecondsNanos> read_run_now() {
  FrameAccess access;
  return access.frame().settings.now;
}

Value invocation_instant_value() {
  const std::optional<SecondsNanos> now = read_run_now();
  if (!now) return Value();
  return Value::instant(Instant{now->seconds, now->nanos, std::int16_t{0}});
}

OriginTimes origin_times() {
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
  const EnvironmentEntry* entry = find_environment(access.frame().settings, name);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

RunLibraryHandle find_library(std::string_view name) {
  FrameAccess access;
  return find_library(access.frame().settings, name);
}

bool shell_allowed() {
  FrameAccess access;
  return shell_allowed(access.frame().settings);
}

std::optional<std::string> read_locale() {
  FrameAccess access;
  return access.frame().settings.locale;
}

std::optional<std::uint64_t> find_run_name(std::string_view name) {
  FrameAccess access;
  const RunNameMap& names = access.frame().settings.names;
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

SentenceSplitterHandle read_sentence_splitter() {
  FrameAccess access;
  return access.frame().settings.sentence_splitter;
}

// ---------------------------------------------------------------- frame state

void push_topic(const Value& value) {
  FrameAccess access;
  access.frame().bound_values.push_back(value);
}

void pop_topic() {
  Value dropped;
  {
    FrameAccess access;
    std::vector<Value>& values = access.frame().bound_values;
    if (values.empty()) return;
    dropped = std::move(values.back());
    values.pop_back();
  }
}

std::optional<Value> current_topic() {
  FrameAccess access;
  const std::vector<Value>& values = access.frame().bound_values;
  if (values.empty()) return std::nullopt;
  return values.back();
}

void begin_node_sample() {
  FrameAccess access;
  access.frame().collectors.emplace_back();
}

std::optional<NodeSample> end_node_sample() {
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

void set_stage_ordinal(std::uint64_t base, std::uint64_t index) {
  FrameAccess access;
  // Unsigned arithmetic wraps; the ordinal keeps the low 32 bits of the sum.
  access.frame().stage_ordinal = static_cast<std::uint32_t>(base + index + 1);
}

ChildListHandle stored_children(std::uint64_t source, NodeId node) {
  FrameAccess access;
  const ChildCache& cache = access.frame().child_cache;
  auto it = cache.find(ChildCacheKey{source, node});
  return it == cache.end() ? nullptr : it->second;
}

void store_children(std::uint64_t source, NodeId node, ChildListHandle children) {
  const ChildCacheKey key{source, node};
  std::optional<ChildCache> dropped;
  ChildListHandle replaced;
  {
    FrameAccess access;
    ChildCache& cache = access.frame().child_cache;
    // Bounded by emptying, not eviction: a walk that outgrows the cache starts
    // over rather than paying for bookkeeping on every hit.
    if (cache.size() >= child_cache_limit) {
      dropped.emplace();
      dropped->swap(cache);
    }
    auto it = cache.find(key);
    if (it != cache.end()) {
      replaced = std::exchange(it->second, std::move(children));
    } else {
      cache.emplace(key, std::move(children));
    }
  }
}

ScopeMemoHandle cached_scope_memo(std::uint64_t identity, std::string_view name) {
  FrameAccess access;
  const ScopeMemoMap& indexes = access.frame().scope_memos;
  auto it = indexes.find(ScopeMemoKeyView{identity, name});
  return it == indexes.end() ? nullptr : it->second;
}

void cache_scope_memo(std::uint64_t identity, std::string name, ScopeMemoHandle index) {
  ScopeMemoHandle replaced;
  {
    FrameAccess access;
    ScopeMemoMap& indexes = access.frame().scope_memos;
    auto it = indexes.find(ScopeMemoKeyView{identity, name});
    if (it != indexes.end()) {
      replaced = std::exchange(it->second, std::move(index));
    } else {
      indexes.emplace(ScopeMemoKey{identity, std::move(name)}, std::move(index));
    }
  }
}

bool memo_key_text(std::string_view text) {
  if (text.find_first_of("$%&@") != std::string_view::npos) return false;
  if (text.find("((") != std::string_view::npos) return false;
  if (holds_parenthesised_digits(text)) return false;
  return !holds_lone_underscore(text);
}

EdgeListHandle cached_edges(MemoSlot slot, std::uint64_t first, std::uint64_t second) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  const std::optional<MemoSlotEntry>& entry = slot == MemoSlot::links ? frame.links_memo : frame.backlinks_memo;
  if (entry && entry->first == first && entry->second == second) return entry->table;
  return nullptr;
}

void cache_edges(MemoSlot slot, std::uint64_t first, std::uint64_t second, EdgeListHandle table) {
  std::optional<MemoSlotEntry> replaced;
  {
    FrameAccess access;
    RunFrame& frame = access.frame();
    std::optional<MemoSlotEntry>& entry = slot == MemoSlot::links ? frame.links_memo : frame.backlinks_memo;
    replaced = std::exchange(entry, MemoSlotEntry{first, second, std::move(table)});
  }
}

std::uint64_t new_source_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- run output

bool claim_run_output(std::uint64_t bytes) {
  FrameAccess access;
  return access.frame().output->claim(bytes);
}

std::uint64_t run_output_room() {
  FrameAccess access;
  return access.frame().output->room();
}

std::string run_output_refusal(std::string_view what) {
  std::uint64_t limit = 0;
  {
    FrameAccess access;
    limit = access.frame().output->limit();
  }
  return output_limit_message(what, limit);
}

OutputTallyHandle last_run_output() {
  FrameAccess access;
  return access.frames().base.output;
}

// ---------------------------------------------------------------- errors and notices

void record_source_error(std::string message) {
  FrameAccess access;
  RunFrame& frame = access.frame();
  if (!frame.source_error) frame.source_error = std::move(message);
}

std::optional<std::string> take_source_error() {
  FrameAccess access;
  return std::exchange(access.frames().base.source_error, std::nullopt);
}

void note_notice(std::string text) {
  FrameAccess access;
  access.frame().notices.insert(std::move(text));
}

std::vector<std::string> take_notices() {
  std::set<std::string, std::less<>> notices;
  {
    FrameAccess access;
    notices.swap(access.frames().base.notices);
  }
  std::vector<std::string> out;
  out.reserve(notices.size());
  while (!notices.empty()) out.push_back(std::move(notices.extract(notices.begin()).value()));
  return out;
}

// ---------------------------------------------------------------- environment references

std::string environment_not_mounted_message(std::string_view name) {
  std::string out = "environment '";
  out += name;
  out += "' is not mounted; mount it from the command line ('";
  out += name;
  out += "=exec:DIR', '";
  out += name;
  out += "=shell:')";
  return out;
}

std::optional<std::pair<EnvironmentEntry, std::string>> resolve_environment_reference(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
  const std::string_view prefix = name.substr(0, colon);
  std::optional<EnvironmentEntry> entry = find_environment(prefix);
  if (!entry) {
    record_source_error(environment_not_mounted_message(prefix));
    return std::nullopt;
  }
  return std::pair{std::move(*entry), std::string(name.substr(colon + 1))};
}

std::string trim_line_ending(std::string text) {
  if (!text.ends_with('\n')) return text;
  text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

// ---------------------------------------------------------------- token nodes

void collect_token_nodes(const Adapter& source, NodeId start, std::vector<NodeId>& out) {
  std::unordered_set<NodeId, KeyedWordHash> visited;
  std::vector<NodeId> stack{start};
  while (!stack.empty()) {
    const NodeId node = stack.back();
    stack.pop_back();
    if (!visited.insert(node).second) continue;
    std::optional<std::string> label = source.name(node);
    if (label && *label == "token") {
      out.push_back(node);
      continue;
    }
    std::vector<NodeId> children = source.children(node);
    // Reversed, so the first child is taken first: document order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace nilvo

#include "nilvo-engine/src/exec/capsa/capsa.hpp"

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- the capsa

namespace {

// Whatever a destructor hands here is freed by the outermost destructor of the
// thread, one level at a time, so nesting depth never becomes stack depth.
struct TeardownQueue {
  std::vector<PartList> parts;
  std::vector<MemberList> members;
  bool draining = false;
};

TeardownQueue& teardown_queue() {
  thread_local TeardownQueue queue;
  return queue;
}

void drain(TeardownQueue& queue) {
  if (queue.draining) return;
  queue.draining = true;
  while (!queue.parts.empty() || !queue.members.empty()) {
    if (!queue.parts.empty()) {
      PartList list = std::move(queue.parts.back());
      queue.parts.pop_back();
      list.reset();  // the last owner frees the parts; theirs join the queue
    } else {
      MemberList members = std::move(queue.members.back());
      queue.members.pop_back();
      members.clear();
    }
  }
  queue.draining = false;
}

}  // namespace

NodePart::NodePart(std::string part_name, NodeSet part_nodes)
    : name(std::move(part_name)), nodes(std::move(part_nodes)) {}

NodePart::~NodePart() {
  if (!nodes.parts) return;
  if (nodes.parts.use_count() > 1) return;  // another holder frees it later
  TeardownQueue& queue = teardown_queue();
  queue.parts.push_back(std::move(nodes.parts));
  drain(queue);
}

Capsa::~Capsa() {
  if (piped.empty()) return;
  TeardownQueue& queue = teardown_queue();
  queue.members.push_back(std::move(piped));
  drain(queue);
}

// ---------------------------------------------------------------- part lists

struct PartList::ByNodes {
  std::vector<NodePart> parts;  // made on the first dereference
  std::vector<NodeId> nodes;
  std::uint32_t command = 0;
  std::once_flag made;
};

PartList::PartList(std::shared_ptr<const std::vector<NodePart>> parts) noexcept : parts_(std::move(parts)) {}

PartList::PartList(PartList&& other) noexcept
    : parts_(std::move(other.parts_)), by_nodes_(std::exchange(other.by_nodes_, nullptr)) {}

PartList& PartList::operator=(PartList&& other) noexcept {
  if (this != &other) {
    parts_ = std::move(other.parts_);
    by_nodes_ = std::exchange(other.by_nodes_, nullptr);
  }
  return *this;
}

PartList PartList::of_nodes(std::vector<NodeId> nodes, std::uint32_t command) {
  auto holder = std::make_shared<ByNodes>();
  holder->nodes = std::move(nodes);
  holder->command = command;
  PartList list;
  list.by_nodes_ = holder.get();
  list.parts_ = std::shared_ptr<const std::vector<NodePart>>(holder, &holder->parts);
  return list;
}

const std::vector<NodePart>& PartList::operator*() const {
  if (by_nodes_ != nullptr) {
    ByNodes& held = *by_nodes_;
    std::call_once(held.made, [&held] {
      held.parts.reserve(held.nodes.size());
      for (std::size_t i = 0; i < held.nodes.size(); ++i)
        held.parts.emplace_back(std::to_string(i), node_set_of_node(held.nodes[i], held.command));
    });
  }
  return *parts_;
}

void PartList::reset() noexcept {
  parts_.reset();
  by_nodes_ = nullptr;
}

std::span<const NodeId> PartList::nodes() const noexcept {
  return by_nodes_ != nullptr ? std::span<const NodeId>(by_nodes_->nodes) : std::span<const NodeId>();
}

std::uint32_t PartList::command() const noexcept { return by_nodes_ != nullptr ? by_nodes_->command : 0; }

// ---------------------------------------------------------------- members

struct MemberList::Store {
  std::vector<Capsa> capsae;  // the members made
  std::vector<NodeId> nodes;  // or those not made yet
  std::vector<Value> topics;
  std::uint32_t command = 0;
};

MemberList::MemberList() noexcept = default;
MemberList::MemberList(MemberList&&) noexcept = default;
MemberList& MemberList::operator=(MemberList&&) noexcept = default;
MemberList::~MemberList() = default;

MemberList::MemberList(std::vector<Capsa> capsae) {
  if (capsae.empty()) return;
  store_ = std::make_unique<Store>();
  store_->capsae = std::move(capsae);
}

MemberList::MemberList(const MemberList& other) {
  if (!other.empty()) store_ = std::make_unique<Store>(*other.store_);
}

MemberList& MemberList::operator=(const MemberList& other) {
  if (this != &other) *this = MemberList(other);
  return *this;
}

MemberList MemberList::of_nodes(std::vector<NodeId> nodes, std::vector<Value> topics, std::uint32_t command) {
  if (!topics.empty() && topics.size() != nodes.size())
    throw std::logic_error("a member list paired " + std::to_string(nodes.size()) + " nodes with " +
                           std::to_string(topics.size()) + " values");
  MemberList list;
  if (nodes.empty()) return list;
  list.store_ = std::make_unique<Store>();
  list.store_->nodes = std::move(nodes);
  list.store_->topics = std::move(topics);
  list.store_->command = command;
  return list;
}

bool MemberList::empty() const noexcept { return size() == 0; }

std::size_t MemberList::size() const noexcept {
  return store_ ? store_->capsae.size() + store_->nodes.size() : 0;
}

std::span<const Capsa> MemberList::capsae() const {
  if (!store_) return {};
  Store& store = *store_;
  if (!store.nodes.empty()) {
    store.capsae.reserve(store.nodes.size());
    const bool valued = !store.topics.empty();
    for (std::size_t i = 0; i < store.nodes.size(); ++i) {
      std::optional<Value> topic;
      if (valued) topic = std::move(store.topics[i]);
      store.capsae.push_back(end_capsa(store.nodes[i], std::move(topic), store.command));
    }
    std::vector<NodeId>().swap(store.nodes);
    std::vector<Value>().swap(store.topics);
  }
  return store.capsae;
}

std::vector<Capsa> MemberList::take() {
  if (!store_) return {};
  capsae();
  std::vector<Capsa> made = std::move(store_->capsae);
  store_.reset();
  return made;
}

void MemberList::drain(const std::function<void(Capsa)>& each) {
  if (!store_) return;
  const std::unique_ptr<Store> store = std::move(store_);
  if (store->nodes.empty()) {
    for (Capsa& member : store->capsae) each(std::move(member));
    return;
  }
  const bool valued = !store->topics.empty();
  for (std::size_t i = 0; i < store->nodes.size(); ++i) {
    std::optional<Value> topic;
    if (valued) topic = std::move(store->topics[i]);
    each(end_capsa(store->nodes[i], std::move(topic), store->command));
  }
}

void MemberList::push_back(Capsa member) {
  if (!store_) store_ = std::make_unique<Store>();
  capsae();
  store_->capsae.push_back(std::move(member));
}

void MemberList::clear() noexcept { store_.reset(); }

std::span<const NodeId> MemberList::nodes() const noexcept {
  return store_ ? std::span<const NodeId>(store_->nodes) : std::span<const NodeId>();
}

std::span<const Value> MemberList::topics() const noexcept {
  return store_ ? std::span<const Value>(store_->topics) : std::span<const Value>();
}

std::uint32_t MemberList::command() const noexcept { return store_ ? store_->command : 0; }

std::vector<NodeId> MemberList::anchors() const {
  if (!store_) return {};
  if (!store_->nodes.empty()) return store_->nodes;
  std::vector<NodeId> out;
  out.reserve(store_->capsae.size());
  for (const Capsa& member : store_->capsae) out.push_back(member.anchor);
  return out;
}

Capsa new_capsa(NodeId anchor, std::optional<Value> topic) {
  Capsa capsa;
  capsa.anchor = anchor;
  capsa.topic = std::move(topic);
  return capsa;
}

Capsa end_capsa(NodeId node, std::optional<Value> topic, std::uint32_t command) {
  const bool valued = topic.has_value();
  Capsa capsa = new_capsa(node, std::move(topic));
  if (valued) capsa.nodes = node_set_of_node(node, command);
  return capsa;
}

std::vector<Value> result_topics(Context context) {
  std::vector<Value> values;
  values.reserve(context.size());
  for (Capsa& capsa : context) {
    values.push_back(capsa.topic ? std::move(*capsa.topic) : Value());
    capsa = Capsa();  // released as it is read, not when the whole context goes
  }
  return values;
}

NodeSample merge_context_sample(NodeSample sample, const Context& context) {
  const std::uint32_t ordinal = current_stage_ordinal();
  for (const Capsa& capsa : context) {
    if (capsa.topic) {
      sample.merge(capsa.nodes.sample);
    } else {
      sample.note(NodeRef{capsa.anchor, ordinal});
    }
  }
  return sample;
}

// ---------------------------------------------------------------- node sets

NodeSample node_sample_of_node(NodeId node, std::uint32_t command) {
  NodeSample sample;
  sample.note(NodeRef{node, command});
  return sample;
}

NodeSet node_set_of_node(NodeId node, std::uint32_t command) {
  return NodeSet{node_sample_of_node(node, command), nullptr};
}

NodeSet node_set_of_sample(NodeSample sample) { return NodeSet{sample, nullptr}; }

NodeSet copy_node_list(const NodeSet& set) { return NodeSet{set.sample, nullptr}; }

NodeSet node_set_from_parts(std::vector<NodePart> parts) {
  NodeSample sample;
  for (const NodePart& part : parts) sample.merge(part.nodes.sample);
  return NodeSet{sample, std::make_shared<const std::vector<NodePart>>(std::move(parts))};
}

std::vector<NodePart> parts_by_position(std::vector<NodeSet> sets, std::uint64_t first) {
  std::vector<NodePart> parts;
  parts.reserve(sets.size());
  // Unsigned arithmetic: a first position near the top wraps, it never overflows.
  for (std::size_t i = 0; i < sets.size(); ++i)
    parts.emplace_back(std::to_string(first + static_cast<std::uint64_t>(i)), std::move(sets[i]));
  return parts;
}

NodeSet node_set_of_positions(std::vector<NodeSet> sets) {
  return node_set_from_parts(parts_by_position(std::move(sets), 0));
}

NodeSet node_set_of_node_positions(std::vector<NodeId> nodes, std::uint32_t command) {
  NodeSample sample;
  for (const NodeId node : nodes) sample.note(NodeRef{node, command});
  return NodeSet{sample, PartList::of_nodes(std::move(nodes), command)};
}

namespace {

// The number a part name writes in decimal as `std::to_string` does (no sign,
// no leading zero), when it writes one that fits in 64 bits.
std::optional<std::uint64_t> decimal_position(std::string_view name) {
  if (name.empty() || name.size() > 20 || (name.size() > 1 && name.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace

NodeSet part_named(const NodeSet& set, std::string_view name) {
  if (const std::span<const NodeId> nodes = set.parts.nodes(); !nodes.empty()) {
    // Parts held as nodes are named by their positions alone.
    const std::optional<std::uint64_t> position = decimal_position(name);
    if (position && *position < nodes.size()) return node_set_of_node(nodes[*position], set.parts.command());
    return copy_node_list(set);
  }
  if (set.parts) {
    for (const NodePart& part : *set.parts) {
      if (part.name == name) return NodeSet{part.nodes.sample, part.nodes.parts};
    }
  }
  return copy_node_list(set);
}

NodeSet part_at_position(const NodeSet& set, std::uint64_t position) {
  return part_named(set, std::to_string(position));
}

std::vector<NodeSet> parts_at_positions(const NodeSet& set, std::uint64_t first, std::size_t count) {
  // Each position takes the first part of its name; the rest the set's own references.
  if (const std::span<const NodeId> nodes = set.parts.nodes(); !nodes.empty()) {
    std::vector<NodeSet> sets;
    sets.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t at = first + k;  // wraps in 64 bits as the names do
      sets.push_back(at < nodes.size() ? node_set_of_node(nodes[at], set.parts.command()) : copy_node_list(set));
    }
    return sets;
  }
  std::vector<const NodePart*> found(count, nullptr);
  if (set.parts) {
    for (const NodePart& part : *set.parts) {
      const std::optional<std::uint64_t> n = decimal_position(part.name);
      if (!n) continue;
      const std::uint64_t at = *n - first;  // positions wrap in 64 bits as their names do
      if (at < count && found[at] == nullptr) found[at] = &part;
    }
  }
  std::vector<NodeSet> sets;
  sets.reserve(count);
  for (const NodePart* part : found) {
    sets.push_back(part != nullptr ? NodeSet{part->nodes.sample, part->nodes.parts} : copy_node_list(set));
  }
  return sets;
}

std::vector<NodeId> resolution_candidates(const std::vector<std::pair<NodeId, std::uint64_t>>& candidates,
                                          std::uint8_t mode) {
  std::vector<NodeId> kept;
  if (candidates.empty()) return kept;
  if (mode == 0) {
    kept.reserve(candidates.size());
    for (const auto& candidate : candidates) kept.push_back(candidate.first);
    return kept;
  }
  std::uint64_t wanted = candidates.front().second;
  for (const auto& candidate : candidates) {
    wanted = mode == 1 ? std::min(wanted, candidate.second) : std::max(wanted, candidate.second);
  }
  for (const auto& candidate : candidates) {
    if (candidate.second == wanted) kept.push_back(candidate.first);
  }
  return kept;
}

std::optional<std::uint64_t> sibling_count(const Adapter& source, NodeId node) {
  const std::optional<NodeId> parent = source.parent(node);
  if (!parent) return std::nullopt;
  // The run's cached list, which "is-last-child" reads as well.
  const std::size_t children = cached_children(source, *parent)->size();
  return children == 0 ? 0 : static_cast<std::uint64_t>(children - 1);
}

bool glob_matches(std::string_view name, std::string_view pattern) {
  const auto glob = compile_glob(pattern);
  return glob.has_value() && glob_matches(*glob, name);
}

// ---------------------------------------------------------------- the snapshot

struct SnapshotIndex {
  std::unordered_map<NodeId, std::vector<std::size_t>, KeyedWordHash> positions;
};

ContextSnapshot::ContextSnapshot() = default;
ContextSnapshot::ContextSnapshot(Context copied) : capsae(std::move(copied)) {}
ContextSnapshot::ContextSnapshot(ContextSnapshot&&) noexcept = default;
ContextSnapshot& ContextSnapshot::operator=(ContextSnapshot&&) noexcept = default;
ContextSnapshot::~ContextSnapshot() = default;

ContextSnapshot take_context_snapshot(const Context& context) { return ContextSnapshot(Context(context)); }

std::span<const std::size_t> capsae_at_node(const ContextSnapshot& snapshot, NodeId node) {
  if (!snapshot.index) {
    // The build reads anchors only and calls nothing that could look up again.
    if (snapshot.building) {
      std::fputs("nilvo: internal error: the context snapshot's node index was built re-entrantly\n", stderr);
      std::abort();
    }
    snapshot.building = true;
    auto built = std::make_unique<SnapshotIndex>();
    for (std::size_t i = 0; i < snapshot.capsae.size(); ++i) built->positions[snapshot.capsae[i].anchor].push_back(i);
    snapshot.index = std::move(built);
    snapshot.building = false;
  }
  const auto found = snapshot.index->positions.find(node);
  if (found == snapshot.index->positions.end()) return {};
  return found->second;
}

// ---------------------------------------------------------------- the signature

ContextSignature context_signature(const Context& context) {
  ContextSignature signature;
  signature.reserve(context.size());
  for (const Capsa& capsa : context)
    signature.push_back(SignatureEntry{capsa.topic, capsa.anchor, named_register_fields(capsa.registers)});
  return signature;
}

namespace {

bool entries_equal(const SignatureEntry& a, const SignatureEntry& b) {
  if (a.node != b.node || a.topic.has_value() != b.topic.has_value()) return false;
  if (a.topic && !values_equal(*a.topic, *b.topic)) return false;
  if (a.named_registers.size() != b.named_registers.size()) return false;
  for (std::size_t i = 0; i < a.named_registers.size(); ++i) {
    const Field& x = a.named_registers[i];
    const Field& y = b.named_registers[i];
    if (x.name != y.name || !values_equal(x.value, y.value)) return false;
  }
  return true;
}

}  // namespace

bool signatures_equal(const ContextSignature& a, const ContextSignature& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!entries_equal(a[i], b[i])) return false;
  return true;
}

// ---------------------------------------------------------------- values and nodes

namespace {

// A Record stands for the value of its first "id" field, which may be a Record
// again; the chain is followed in a loop. Null when the chain ends in a record
// without one.
const Value* through_records(const Value* value) {
  while (value != nullptr && value->is(ValueTag::Record)) {
    const Value* next = nullptr;
    for (const Field& field : value->as_record()) {
      if (field.name == "id") {
        next = &field.value;
        break;
      }
    }
    value = next;
  }
  return value;
}

// Where the instant came from, as the source record spells it.
Value instant_from_word(std::uint8_t from) {
  switch (from) {
    case 0:
      return Value::text("node");
    case 1:
      return Value::text("source");
    case 2:
      return Value::text("access");
    default:
      return Value::null();
  }
}

}  // namespace

void node_ids_of_value(const Value& value, std::vector<NodeId>& out) {
  // One frame per open List: the list and the next element to look at, so a
  // wide list costs one frame and a deep one a frame per level, on the heap.
  struct Open {
    const List* items;
    std::size_t next;
  };
  std::vector<Open> open;
  const Value* current = &value;
  for (;;) {
    current = through_records(current);
    if (current != nullptr) {
      if (current->is(ValueTag::Integer)) {
        out.push_back(std::bit_cast<NodeId>(current->as_int()));
      } else if (current->is(ValueTag::List) && current->list_handle() != nullptr) {
        open.push_back(Open{&current->as_list(), 0});
      }
    }
    current = nullptr;
    while (!open.empty() && current == nullptr) {
      Open& top = open.back();
      if (top.next < top.items->size()) {
        current = &(*top.items)[top.next++];
      } else {
        open.pop_back();
      }
    }
    if (current == nullptr) return;
  }
}

std::vector<NodeId> distinct_nodes(std::vector<NodeId> ids) {
  // Short lists are compared pairwise: no set to allocate.
  constexpr std::size_t scan_limit = 16;
  std::size_t write = 0;
  if (ids.size() <= scan_limit) {
    for (std::size_t read = 0; read < ids.size(); ++read) {
      bool seen = false;
      for (std::size_t i = 0; i < write; ++i) {
        if (ids[i] == ids[read]) {
          seen = true;
          break;
        }
      }
      if (!seen) ids[write++] = ids[read];
    }
  } else {
    std::unordered_set<NodeId, KeyedWordHash> seen;
    for (std::size_t read = 0; read < ids.size(); ++read) {
      if (seen.insert(ids[read]).second) ids[write++] = ids[read];
    }
  }
  ids.resize(write);
  return ids;
}

Value make_source_record(const OriginRecord& record) {
  Fields fields;
  fields.reserve(5);
  record_push_field(fields, "source", optional_text(record.source));
  record_push_field(fields, "path", optional_text(record.path));
  record_push_field(fields, "instant", record.instant ? Value::instant(*record.instant) : Value::null());
  record_push_field(fields, "instant-from", instant_from_word(record.instant_from));
  record_push_field(fields, "dpid", optional_text(record.dpid));
  return Value::record(std::move(fields));
}

Value make_step_record(NodeId node, std::uint32_t command) {
  Fields fields;
  fields.reserve(2);
  record_push_field(fields, "id", Value::integer(std::bit_cast<std::int64_t>(node)));
  record_push_field(fields, "command", Value::integer(command));
  return Value::record(std::move(fields));
}

Value collect_source_records(std::span<const OriginRecord> records) {
  List items;
  items.reserve(records.size());
  for (const OriginRecord& record : records) items.push_back(make_source_record(record));
  return list_value(std::move(items));
}

}  // namespace nilvo

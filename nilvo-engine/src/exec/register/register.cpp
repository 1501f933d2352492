/*
 * Resolves a recall reference against a span of registers and answers it as a value, a node set or
 * a bare sample. The list and view kinds gather over the whole span, while topic, position and
 * name go through select_register, which points into the caller's registers. Values, nodes and
 * samples of the named and full views come from the same register_view, so they agree on which
 * registers are shown and in what order. The second half hashes a list's contents and keeps the
 * last result per thread, so repeated questions about one list skip the walk.
 */
#include "nilvo-engine/src/exec/register/register.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// Reading registers back.

namespace {

// The pointer leads into the caller's span and lives no longer than it. Null means either that
// nothing matched or that the kind is a view, which the callers then handle themselves.
const Register* select_register(std::span<const Register> registers, const RecallRef& ref) {
  switch (ref.kind) {
    case RecallKind::Topic:
      return registers.empty() ? nullptr : &registers.back();
    case RecallKind::Position: {
      // Compared in 64 bits: a huge position never wraps onto a real index.
      const std::uint64_t index = ref.position == 0 ? 0 : ref.position - 1;
      return index < static_cast<std::uint64_t>(registers.size()) ? &registers[static_cast<std::size_t>(index)]
                                                                 : nullptr;
    }
    case RecallKind::Name:
      // Walking from the newest makes the latest register of a name win, in agreement with the
      // view. The counter stays one above the index so that the unsigned loop can end at 0.
      for (std::size_t i = registers.size(); i > 0; --i) {
        const Register& candidate = registers[i - 1];
        if (candidate.name && *candidate.name == ref.name) return &candidate;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// The name is a copy, but the source is borrowed from the span, so entries must not outlive the
// registers.
struct ViewEntry {
  std::string name;
  const Register* source = nullptr;
};

// One walk from the oldest register; `full` also shows unnamed ones as ".p".
std::vector<ViewEntry> register_view(std::span<const Register> registers, bool full) {
  std::vector<ViewEntry> entries;
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const Register& reg = registers[i];
    if (!reg.name) {
      // The number is the place among all registers, named ones included. For registers a,
      // unnamed, a, unnamed the full view reads "a" (from the third), ".2", ".4".
      if (full) entries.push_back(ViewEntry{"." + std::to_string(i + 1), &reg});
      continue;
    }
    bool replaced = false;
    for (ViewEntry& entry : entries) {
      if (entry.name == *reg.name) {
        entry.source = &reg;
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.push_back(ViewEntry{*reg.name, &reg});
  }
  return entries;
}

Fields view_fields(const std::vector<ViewEntry>& entries) {
  Fields fields;
  fields.reserve(entries.size());
  for (const ViewEntry& entry : entries) fields.push_back(Field{entry.name, entry.source->value});
  return fields;
}

std::vector<NodePart> view_parts(const std::vector<ViewEntry>& entries) {
  std::vector<NodePart> parts;
  parts.reserve(entries.size());
  for (const ViewEntry& entry : entries) parts.emplace_back(entry.name, entry.source->nodes);
  return parts;
}

}  // namespace

Value recall_register_value(std::span<const Register> registers, const RecallRef& ref) {
  switch (ref.kind) {
    case RecallKind::At: {
      List items;
      items.reserve(registers.size());
      for (const Register& reg : registers) items.push_back(reg.value);
      return list_value(std::move(items));
    }
    case RecallKind::Percent: return Value::record(view_fields(register_view(registers, false)));
    case RecallKind::PercentPercent: return Value::record(view_fields(register_view(registers, true)));
    default: break;
  }
  const Register* selected = select_register(registers, ref);
  return selected ? selected->value : Value();
}

NodeSet recall_register_nodes(std::span<const Register> registers, const RecallRef& ref) {
  switch (ref.kind) {
    case RecallKind::At: {
      std::vector<NodePart> parts;
      parts.reserve(registers.size());
      // Parts of the plain list are named from 0, so three registers give "0", "1" and "2", unlike
      // the full view, whose dotted names count from 1.
      for (std::size_t i = 0; i < registers.size(); ++i) parts.emplace_back(std::to_string(i), registers[i].nodes);
      return node_set_from_parts(std::move(parts));
    }
    case RecallKind::Percent: return node_set_from_parts(view_parts(register_view(registers, false)));
    case RecallKind::PercentPercent: return node_set_from_parts(view_parts(register_view(registers, true)));
    default: break;
  }
  const Register* selected = select_register(registers, ref);
  return selected ? selected->nodes : NodeSet{};
}

NodeSample recall_register_sample(std::span<const Register> registers, const RecallRef& ref) {
  NodeSample sample;
  switch (ref.kind) {
    case RecallKind::At:
      // A sample keeps the first eight distinct references it meets, so the merge order decides
      // which ones stay and has to remain the order of the registers.
      for (const Register& reg : registers) sample.merge(reg.nodes.sample);
      return sample;
    case RecallKind::Percent:
    case RecallKind::PercentPercent:
      for (const ViewEntry& entry : register_view(registers, ref.kind == RecallKind::PercentPercent))
        sample.merge(entry.source->nodes.sample);
      return sample;
    default: break;
  }
  const Register* selected = select_register(registers, ref);
  return selected ? selected->nodes.sample : sample;
}

NodeSet recall_register_part(std::span<const Register> registers, const RecallRef& ref, std::string_view name) {
  // A null here covers the views and also a selection that found nothing; the latter reaches
  // part_named below as an empty node set.
  if (const Register* selected = select_register(registers, ref)) return part_named(selected->nodes, name);
  return part_named(recall_register_nodes(registers, ref), name);
}

Fields named_register_fields(std::span<const Register> registers) {
  return view_fields(register_view(registers, false));
}

std::vector<NodePart> named_register_nodes(std::span<const Register> registers) {
  return view_parts(register_view(registers, false));
}

// The content hash of long lists.

namespace {

// Holds the list weakly, like the text-set cache.
struct ContentHashCache {
  std::weak_ptr<List> list;
  // Serves for comparison alone and is never dereferenced, since the list may be gone.
  const List* address = nullptr;
  std::uint64_t hash = 0;
  std::uint64_t computed = 0;
};

ContentHashCache& content_hash_cache() {
  thread_local ContentHashCache cache;
  return cache;
}

std::uint64_t hash_contents(const List& items) {
  SipHash13 h(HashKeys{0, 0});
  std::string text;
  for (const Value& item : items) {
    text.clear();
    display_value(item, text);
    h.write(text);
    // The closing byte keeps element borders apart: without it "ab", "c" and "a", "bc" would feed
    // the same bytes.
    h.write_byte(0xFF);
  }
  return h.finish();
}

}  // namespace

std::uint64_t list_content_hash(const ListHandle& list) {
  // A null handle hashes like an empty list and touches neither the cache nor the count.
  if (!list) return hash_contents(List{});
  ContentHashCache& cache = content_hash_cache();
  // An equal address is not enough, because a new list may stand where a freed one stood. Neither
  // handle ordering before the other means that both share one owner. The contents are not looked
  // at again, so a list must not change in place once it has been hashed.
  if (cache.address == list.get() && !cache.list.expired() && !cache.list.owner_before(list) &&
      !list.owner_before(cache.list)) {
    return cache.hash;
  }
  const std::uint64_t hash = hash_contents(*list);
  cache.list = list;
  cache.address = list.get();
  cache.hash = hash;
  ++cache.computed;
  return hash;
}

std::uint64_t content_hash_compute_count() noexcept { return content_hash_cache().computed; }

}  // namespace nilvo

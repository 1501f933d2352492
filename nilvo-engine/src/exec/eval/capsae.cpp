/*
 * Folds capsae that share a node and registers, and derives from capsae what later items inherit:
 * node references, captures, common registers and final rows. The fold builds a MergeKey per capsa
 * and looks it up in a hash map from key to position in the kept list. Hashing uses the key texts
 * alone, while equality also walks long lists item by item, since a text made of length and hash
 * cannot prove them equal.
 */
#include "nilvo-engine/src/exec/eval/evaluator.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Lists this long stand in key texts as their length and a content hash, which
// two different lists can share.
constexpr std::size_t hashed_list_length = 16;
// Nested long lists are compared to this depth; deeper ones count as different.
constexpr int max_list_depth = 64;

// The handle is tested before as_list, which guards against a List tag with no list behind it. A
// list of 15 items gives false, one of 16 true.
bool is_hashed_list(const Value& value) {
  return value.is(ValueTag::List) && value.list_handle() && value.as_list().size() >= hashed_list_length;
}

// Both values must be lists. Items that are not long lists compare by key text, a long list
// against anything else differs at once, and two long ones recurse.
bool same_items(const Value& a, const Value& b, RegisterKeyText key_text, int depth) {
  const List& left = a.as_list();
  const List& right = b.as_list();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const bool left_hashed = is_hashed_list(left[i]);
    const bool right_hashed = is_hashed_list(right[i]);
    if (left_hashed != right_hashed) return false;
    if (left_hashed) {
      // The outermost call has depth 1, so lists at depth 64 are still compared, but a long list
      // inside them makes the answer false, which merely leaves two capsae unfolded.
      if (depth >= max_list_depth || !same_items(left[i], right[i], key_text, depth + 1)) return false;
    } else if (key_text(left[i]) != key_text(right[i])) {
      return false;
    }
  }
  return true;
}

struct KeyEntry {
  std::optional<std::string> name;
  std::string text;
  std::optional<Value> hashed_list;  // kept so a matching key text can be checked item by item
};

// Carries key_text because the equality functor has no state of its own and needs it to render
// nested items; all keys of one map share the same function.
struct MergeKey {
  NodeId anchor = 0;
  std::vector<KeyEntry> entries;
  RegisterKeyText key_text = nullptr;
};

struct MergeKeyHash {
  HashKeys keys = fresh_hash_keys();

  // Leaves hashed_list out of the hash. Equal keys still hash alike, as equality demands equal
  // texts too, and long lists that merely share a text are told apart by MergeKeyEqual.
  std::size_t operator()(const MergeKey& key) const noexcept {
    SipHash13 h(keys);
    h.write_u64(key.anchor);
    h.write_u64(key.entries.size());
    // Lengths before the texts keep (a, bc) and (ab, c) apart.
    for (const KeyEntry& entry : key.entries) {
      // The presence byte separates an unnamed register from one whose name is empty.
      h.write_byte(entry.name ? 1 : 0);
      if (entry.name) {
        h.write_u64(entry.name->size());
        h.write(*entry.name);
      }
      h.write_u64(entry.text.size());
      h.write(entry.text);
    }
    return static_cast<std::size_t>(h.finish());
  }
};

struct MergeKeyEqual {
  bool operator()(const MergeKey& a, const MergeKey& b) const {
    if (a.anchor != b.anchor || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const KeyEntry& x = a.entries[i];
      const KeyEntry& y = b.entries[i];
      if (x.name != y.name || x.text != y.text) return false;
      if (x.hashed_list.has_value() != y.hashed_list.has_value()) return false;
      if (x.hashed_list && !same_items(*x.hashed_list, *y.hashed_list, a.key_text, 1)) return false;
    }
    return true;
  }
};

// The key owns copies of what it needs, so it stays valid in the map after the capsa is moved into
// the kept list.
MergeKey merge_key_of(const Capsa& capsa, RegisterKeyText key_text) {
  MergeKey key;
  key.anchor = capsa.anchor;
  key.key_text = key_text;
  key.entries.reserve(capsa.registers.size());
  for (const Register& reg : capsa.registers) {
    KeyEntry entry{reg.name, key_text(reg.value), std::nullopt};
    if (is_hashed_list(reg.value)) entry.hashed_list = reg.value;
    key.entries.push_back(std::move(entry));
  }
  return key;
}

std::string display_key(const Value& value) { return display_key_text(value); }

}  // namespace

Context merge_duplicate_capsae_keyed(Context context, RegisterKeyText key_text) {
  Context kept;
  if (context.empty()) return kept;
  kept.reserve(context.size());
  std::unordered_map<MergeKey, std::size_t, MergeKeyHash, MergeKeyEqual> positions;
  positions.reserve(context.size());

  for (Capsa& capsa : context) {
    // kept.size() is the index a new capsa is about to take, so an insertion must be followed by
    // exactly one push. Keys A, B, A store positions 0 and 1, and the third capsa merges into
    // position 0.
    auto [it, inserted] = positions.try_emplace(merge_key_of(capsa, key_text), kept.size());
    if (inserted) {
      kept.push_back(std::move(capsa));
      continue;
    }
    // Equal keys have equally many registers; the duplicate's own topic and
    // lists are dropped with it.
    Capsa& into = kept[it->second];
    into.nodes.sample.merge(capsa.nodes.sample);
    for (std::size_t i = 0; i < into.registers.size(); ++i) {
      into.registers[i].nodes.sample.merge(capsa.registers[i].nodes.sample);
    }
    capsa = Capsa();
  }
  return kept;
}

Context merge_duplicate_capsae(Context context) {
  return merge_duplicate_capsae_keyed(std::move(context), &display_key);
}

NodeSet context_entry_of_capsa(const Capsa& capsa) {
  // A sample already stored in a capsa without a topic is not consulted here.
  if (!capsa.topic) return node_set_of_node(capsa.anchor, current_stage_ordinal());
  return capsa.nodes;  // the sample copied, the part list shared
}

std::vector<Register> collect_captures(std::span<const Capsa> capsae, std::size_t count) {
  // span::first requires a count within the span, hence the cap.
  const std::span<const Capsa> taken = capsae.first(std::min(count, capsae.size()));
  std::size_t total = 0;
  for (const Capsa& capsa : taken) total += capsa.registers.size();
  std::vector<Register> registers;
  registers.reserve(total);
  for (const Capsa& capsa : taken) registers.insert(registers.end(), capsa.registers.begin(), capsa.registers.end());
  return registers;
}

namespace {

bool same_register(const Register& a, const Register& b) {
  return a.name == b.name && values_equal(a.value, b.value);
}

bool holds_register(const Capsa& capsa, const Register& wanted) {
  for (const Register& other : capsa.registers)
    if (same_register(wanted, other)) return true;
  return false;
}

}  // namespace

std::vector<Register> shared_registers(const Context& context) {
  std::vector<Register> shared;
  if (context.empty()) return shared;
  for (const Register& candidate : context.front().registers) {
    bool everywhere = true;
    // If the first capsa holds x=1, y=2 and the second y=2, x=3, only y=2 is shared: position does
    // not matter, name and value do.
    for (std::size_t i = 1; i < context.size() && everywhere; ++i) everywhere = holds_register(context[i], candidate);
    if (everywhere) shared.push_back(candidate);
  }
  return shared;
}

ResultRows rows_from_results(std::vector<Capsa> capsae, bool value_result_flag) {
  const bool any_value = std::any_of(capsae.begin(), capsae.end(), [](const Capsa& c) { return c.topic.has_value(); });
  if (!value_result_flag && !any_value) {
    NodeRows rows;
    rows.nodes.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
      rows.nodes.push_back(capsa.anchor);
      capsa = Capsa();  // released as it is converted, not when the whole context goes
    }
    return rows;
  }
  // Anchors are not reported on this road, even for capsae without a topic.
  return ValueRows{result_topics(std::move(capsae))};
}

}  // namespace nilvo

#pragma once

// The folder's own header: the tag byte's layout and the builder both readers fill a
// tree through. A node's children, and its json2 pairs, arrive interleaved with its
// descendants'; the builder keeps them on stacks and moves a node's run into the
// tree's arrays when the node closes, so every run ends up contiguous (or keeps none
// where the children follow the node). It gives member names their label codes.

#include "nilvo-json/src/tree/json_tree.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nilvo {

// The tag byte: the kind in bits 0-2, the scalar tag in 3-5, the label kind in 6-7.
// A json container's scalar bits hold `json_follows_code` while it keeps no run
// of child ids (its children follow it; see JsonTree), `json_strides_code` where its
// children are containers of one size that follow it; both read as null.
inline constexpr unsigned json_follows_code = 6;
inline constexpr unsigned json_strides_code = 7;
constexpr std::uint8_t json_tag_byte(JsonNodeKind kind, JsonScalarTag scalar, JsonLabelKind label) noexcept {
  return static_cast<std::uint8_t>(static_cast<unsigned>(kind) | static_cast<unsigned>(scalar) << 3 |
                                   static_cast<unsigned>(label) << 6);
}
constexpr JsonNodeKind json_tag_kind(std::uint8_t tag) noexcept { return static_cast<JsonNodeKind>(tag & 7); }
// Whether the container keeps no run (its parent is in its payload).
constexpr bool json_tag_follows(std::uint8_t tag) noexcept { return (tag >> 3 & 7) >= json_follows_code; }
constexpr bool json_tag_strides(std::uint8_t tag) noexcept { return (tag >> 3 & 7) == json_strides_code; }
constexpr JsonScalarTag json_tag_scalar(std::uint8_t tag) noexcept {
  return json_tag_follows(tag) ? JsonScalarTag::null : static_cast<JsonScalarTag>(tag >> 3 & 7);
}
// The tag of a container whose children follow it, or one that keeps a run.
constexpr std::uint8_t json_tag_following(std::uint8_t tag) noexcept {
  return static_cast<std::uint8_t>((tag & ~0x38u) | json_follows_code << 3);
}
constexpr std::uint8_t json_tag_keeping_run(std::uint8_t tag) noexcept { return static_cast<std::uint8_t>(tag & ~0x38u); }
constexpr std::uint8_t json_tag_striding(std::uint8_t tag) noexcept {
  return static_cast<std::uint8_t>((tag & ~0x38u) | json_strides_code << 3);
}
constexpr JsonLabelKind json_tag_label(std::uint8_t tag) noexcept { return static_cast<JsonLabelKind>(tag >> 6); }

constexpr std::uint64_t json_run(std::uint64_t first, std::uint64_t count) noexcept { return first | count << 32; }

// Whether the children are the ids right after their container, one by one: then
// they need no run of their own.
inline bool json_children_follow(const std::uint32_t* ids, std::size_t count, NodeId container) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (ids[i] != container + 1 + i) return false;
  return true;
}

// Whether the children are containers with the same number of leaf children each (an
// array of like records), so each lies that many ids past the one before, the first
// right after the container: then they need no run either. `tags` and `payloads` are
// the records so far.
inline bool json_children_stride(const std::uint32_t* ids, std::size_t count, NodeId container,
                                 const std::uint8_t* tags, const std::uint64_t* payloads) noexcept {
  if (count == 0 || ids[0] != container + 1) return false;
  const std::uint8_t first = tags[ids[0]];
  const JsonNodeKind kind = json_tag_kind(first);
  if ((kind != JsonNodeKind::object && kind != JsonNodeKind::array) || !json_tag_follows(first) ||
      json_tag_strides(first))
    return false;
  const std::uint64_t width = payloads[ids[0]] >> 32;
  if (width == 0) return false;  // empty containers are leaves: those follow
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t tag = tags[ids[i]];
    if (ids[i] != container + 1 + i * (width + 1) || !json_tag_follows(tag) || json_tag_strides(tag) ||
        (payloads[ids[i]] >> 32) != width)
      return false;
  }
  return true;
}

// A text payload: the offset above 24 bits of size; a size of 2^24 - 1 or more marks a
// long text, whose offset field indexes `long_texts` instead.
inline constexpr std::uint64_t json_long_text = 0xFFFFFF;

inline JsonScalar json_integer(std::int64_t n) noexcept {
  JsonScalar s{0, JsonScalarTag::integer};
  std::memcpy(&s.payload, &n, sizeof n);
  return s;
}

inline JsonScalar json_real(double x) noexcept {
  JsonScalar s{0, JsonScalarTag::real};
  std::memcpy(&s.payload, &x, sizeof x);
  return s;
}

inline JsonScalar json_boolean(bool b) noexcept { return JsonScalar{b ? 1u : 0u, JsonScalarTag::boolean}; }

// The double nearest to mantissa × 10^power, for a mantissa of at most 19 digits (so
// exact); none for a result that is subnormal, zero by underflow or past the largest
// double, which from_chars then decides. The sign is the caller's.
std::optional<double> json_decimal_to_double(std::uint64_t mantissa, std::int64_t power) noexcept;

// The reader by recursive steps, which json2 reads by; for json the tight loop reads and
// is held to it by tests (same trees, same messages).
std::expected<JsonTree, JsonError> parse_json_tree_text_by_steps(std::string_view text, bool json2,
                                                                  HeldText* held = nullptr);

class JsonTreeBuilder {
 public:
  // Past this many nodes ids would not fit the records (the top ids are markers).
  static constexpr std::size_t max_nodes = 0xFFFFFFFD;

  // `nodes` and `pairs` are expected counts, reserved up front.
  JsonTreeBuilder(bool json2, std::size_t nodes = 0, std::size_t pairs = 0, std::size_t text_bytes = 0) {
    tree_.json2 = json2;
    tree_.wide_labels = json2;
    if (json2) {
      tree_.parents.reserve(nodes);
    } else {
      reserve_container_bits(nodes);
    }
    tree_.payloads.reserve(nodes);
    tree_.tags.reserve(nodes);
    reserve_labels(nodes);
    tree_.child_ids.reserve(nodes);
    if (json2) {
      tree_.pair_runs.reserve(nodes);
      tree_.pairs.reserve(pairs);
    }
    tree_.texts.reserve(text_bytes);
    advise_large_block(tree_.texts.data(), tree_.texts.capacity());
  }

  struct Mark {
    std::size_t children;
    std::size_t pairs;
  };

  // Whether one more node, or one more pair or list item, would not fit the records' 32-bit runs.
  bool full() const noexcept { return tree_.tags.size() >= max_nodes; }
  bool pairs_full() const noexcept {
    return tree_.pairs.size() + pair_stack_.size() + tree_.list_items.size() >= max_nodes;
  }
  std::size_t node_count() const noexcept { return tree_.tags.size(); }
  Mark mark() const noexcept { return {child_stack_.size(), pair_stack_.size()}; }
  bool has_children_since(const Mark& m) const noexcept { return child_stack_.size() > m.children; }

  // A new node; `parent` is no_parent for the root and for a node whose holder comes later.
  [[gnu::always_inline]] NodeId add(JsonLabel label, JsonNodeKind kind, JsonScalar value, std::uint32_t parent) {
    const NodeId id = tree_.tags.size();
    tree_.payloads.push_back(value.payload);
    tree_.tags.push_back(json_tag_byte(kind, value.tag, label.kind));
    if (tree_.json2) {
      tree_.parents.push_back(parent);
      tree_.pair_runs.push_back(0);
      set_label(id, label.payload);
      return id;
    }
    if (kind == JsonNodeKind::object || kind == JsonNodeKind::array) mark_container(id, parent);
    if (label.kind == JsonLabelKind::member) set_label(id, label.payload);
    return id;
  }

  // A json container: its bit; until it closes it has no children and its payload
  // holds its parent, as a container's whose children follow it does.
  [[gnu::always_inline]] void mark_container(NodeId id, std::uint32_t parent) {
    if (id / 64 >= tree_.container_bits.capacity()) reserve_container_bits(2 * id + 64);
    tree_.container_bits.data()[id / 64] |= std::uint64_t{1} << (id % 64);
    tree_.payloads[id] = json_run(parent, 0);
    tree_.tags[id] = json_tag_following(tree_.tags[id]);
  }

  // Room for the bits of `nodes` ids. The whole capacity is zeroed as it is taken (an
  // eighth of a byte per id), so a container only sets its bit; `finish` sets the size.
  void reserve_container_bits(std::size_t nodes) {
    JsonArray<std::uint64_t>& bits = tree_.container_bits;
    const std::size_t had = bits.capacity();
    bits.reserve(nodes / 64 + 1);
    if (bits.capacity() > had) std::memset(bits.data() + had, 0, (bits.capacity() - had) * sizeof(std::uint64_t));
  }

  // The node joins the children of whichever node closes next around it.
  [[gnu::always_inline]] void push_child(NodeId id) { child_stack_.push_back(static_cast<std::uint32_t>(id)); }
  void push_pair(std::uint32_t key, JsonScalar value) { pair_stack_.push_back(JsonPair{key, value.tag, value.payload}); }

  // The children pushed since `m` become the node's run; `adopt` makes it their parent
  // (json2 only: json's parents follow from the order).
  void close_children(NodeId id, const Mark& m, bool adopt) {
    const std::size_t count = child_stack_.size() - m.children;
    if (!tree_.json2) {
      // The parent the container kept while open goes with its run.
      const auto parent = static_cast<std::uint32_t>(tree_.payloads[id]);
      const std::uint32_t* const ids = child_stack_.data() + m.children;
      if (json_children_follow(ids, count, id)) {
        tree_.payloads[id] = json_run(parent, count);
      } else if (json_children_stride(ids, count, id, tree_.tags.data(), tree_.payloads.data())) {
        tree_.payloads[id] = json_run(parent, count);
        tree_.tags[id] = json_tag_striding(tree_.tags[id]);
      } else {
        tree_.child_ids.push_back(parent);
        const std::size_t first = tree_.child_ids.size();
        tree_.child_ids.append(child_stack_.begin() + m.children, child_stack_.end());
        tree_.payloads[id] = json_run(first, count);
        tree_.tags[id] = json_tag_keeping_run(tree_.tags[id]);
      }
      child_stack_.resize(m.children);
      return;
    }
    const std::size_t first = tree_.child_ids.size();
    tree_.child_ids.append(child_stack_.begin() + m.children, child_stack_.end());
    child_stack_.resize(m.children);
    tree_.payloads[id] = json_run(first, count);
    if (adopt && tree_.json2)
      for (std::size_t i = first; i < first + count; ++i) tree_.parents[tree_.child_ids[i]] = static_cast<std::uint32_t>(id);
  }

  // The pairs pushed since `m` become the node's members or items.
  void close_pairs(NodeId id, const Mark& m) {
    const std::size_t first = tree_.pairs.size();
    const std::size_t count = pair_stack_.size() - m.pairs;
    tree_.pairs.append(pair_stack_.begin() + m.pairs, pair_stack_.end());
    pair_stack_.resize(m.pairs);
    tree_.pair_runs[id] = json_run(first, count);
  }

  // The pairs pushed since `m`, their keys dropped, as one list scalar.
  JsonScalar take_list(const Mark& m) {
    const std::size_t first = tree_.list_items.size();
    const std::size_t count = pair_stack_.size() - m.pairs;
    for (std::size_t i = m.pairs; i < pair_stack_.size(); ++i)
      tree_.list_items.push_back(JsonScalar{pair_stack_[i].payload, pair_stack_[i].tag});
    pair_stack_.resize(m.pairs);
    return JsonScalar{json_run(first, count), JsonScalarTag::list};
  }

  // A childless container whose value is a list: the root array of json2.
  void set_list_value(NodeId id, JsonScalar list) {
    tree_.payloads[id] = list.payload;
    std::uint8_t& tag = tree_.tags[id];
    tag = json_tag_byte(json_tag_kind(tag), JsonScalarTag::list, json_tag_label(tag));
  }

  // Text scalars: the bytes are appended to `texts()`, then named by where they began.
  std::string& texts() noexcept { return tree_.texts; }
  JsonScalar text_since(std::size_t start) { return text_at(start, tree_.texts.size() - start); }
  JsonScalar text(std::string_view bytes) {
    const std::size_t start = tree_.texts.size();
    tree_.texts.append(bytes);
    return text_since(start);
  }

  NameTable& names() noexcept { return tree_.names; }
  // For the reader's tight loop, which writes the records and the child stack in place
  // (within their capacity) and sets their sizes when it stops.
  JsonTree& records() noexcept { return tree_; }
  JsonArray<std::uint32_t>& child_stack() noexcept { return child_stack_; }
  // A text's payload, from where its bytes begin among the texts and how many there are.
  [[gnu::always_inline]] JsonScalar text_at(std::size_t start, std::size_t size) {
    if (size < json_long_text && start < (std::uint64_t{1} << 40)) [[likely]]
      return JsonScalar{start << 24 | size, JsonScalarTag::text};
    return long_text_at(start, size);
  }
  [[gnu::noinline]] JsonScalar long_text_at(std::size_t start, std::size_t size) {
    tree_.long_texts.push_back({start, size});
    return JsonScalar{(tree_.long_texts.size() - 1) << 24 | json_long_text, JsonScalarTag::text};
  }
  // The label word of member `id` (ids rise as members come) named `name`.
  [[gnu::always_inline]] std::uint16_t member_word(NodeId id, std::uint32_t name) {
    if (name < tree_.name_codes.size()) [[likely]] {
      const std::uint16_t code = tree_.name_codes[name];
      if (code != json_far_label) return code;
    }
    return member_word_slow(id, name);
  }

  // Label words for ids below `nodes`; what was there stays.
  void reserve_labels(std::size_t nodes) {
    if (tree_.wide_labels) {
      if (tree_.labels.size() < nodes) tree_.labels.resize(nodes);
    } else if (tree_.short_labels.size() < nodes) {
      tree_.short_labels.resize(nodes);
    }
  }
  std::size_t label_room() const noexcept {
    return tree_.wide_labels ? tree_.labels.size() : tree_.short_labels.size();
  }
  JsonTree finish() && {
    if (tree_.wide_labels) {
      tree_.labels.resize(tree_.tags.size());
    } else {
      tree_.short_labels.resize(tree_.tags.size());
    }
    if (!tree_.json2) {
      reserve_container_bits(tree_.tags.size());
      tree_.container_bits.resize((tree_.tags.size() + 63) / 64);
      tree_.index_containers();
    }
    // The reservations were guesses from the text's size: what they kept beyond the
    // records, the tree gives back.
    for (auto* words : {&tree_.parents, &tree_.labels, &tree_.child_ids}) words->release_slack();
    tree_.container_bits.release_slack();
    tree_.container_last.release_slack();
    tree_.payloads.release_slack();
    tree_.pair_runs.release_slack();
    tree_.tags.release_slack();
    if (dropped_ != 0) {
      JsonArray<JsonFarLabel>& far = tree_.far_labels;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < far.size(); ++i)
        if (far[i].name != dropped_far) far[kept++] = far[i];
      far.resize(kept);
    }
    tree_.name_codes.resize(std::min(tree_.name_codes.size(), tree_.names.names.size()));
    tree_.short_labels.release_slack();
    tree_.far_labels.release_slack();
    tree_.label_names.release_slack();
    tree_.name_codes.release_slack();
    tree_.pairs.release_slack();
    tree_.list_items.release_slack();
    if (tree_.texts.capacity() - tree_.texts.size() >= slack_worth_release)
      release_block_tail(tree_.texts.data(), tree_.texts.size() + 1, tree_.texts.capacity() + 1);
    return std::move(tree_);
  }

 private:
  // Labels are kept ahead of the nodes, past the guess only by doubling.
  [[gnu::always_inline]] void set_label(NodeId id, std::uint32_t payload) {
    if (id >= label_room()) reserve_labels(std::max<std::size_t>(2 * label_room(), id + 1));
    if (tree_.wide_labels) {
      tree_.labels[id] = payload;
    } else {
      tree_.short_labels[id] = member_word(id, payload);
    }
  }

  // A name used the second time takes the next code, and the member it labelled first
  // is given it too, its far entry marked for `finish` to drop.
  std::uint16_t member_word_slow(NodeId id, std::uint32_t name) {
    if (name >= first_uses_.size()) {
      first_uses_.resize(std::max<std::size_t>(2 * first_uses_.size(), name + 1), 0);
      JsonArray<std::uint16_t>& codes = tree_.name_codes;
      const std::size_t had = codes.size();
      codes.resize(first_uses_.size());
      std::fill(codes.data() + had, codes.data() + codes.size(), json_far_label);
      const std::uint16_t code = codes[name];
      if (code != json_far_label) return code;
    }
    std::uint32_t& first = first_uses_[name];
    if (first != 0 && tree_.label_names.size() < json_label_codes) {
      const auto code = static_cast<std::uint16_t>(tree_.label_names.size());
      tree_.label_names.push_back(name);
      tree_.name_codes[name] = code;
      tree_.short_labels[first - 1] = code;
      JsonFarLabel* const far = std::lower_bound(
          tree_.far_labels.data(), tree_.far_labels.data() + tree_.far_labels.size(), first - 1,
          [](const JsonFarLabel& entry, std::uint32_t node) { return entry.node < node; });
      far->name = dropped_far;
      ++dropped_;
      return code;
    }
    if (first == 0) first = static_cast<std::uint32_t>(id) + 1;
    tree_.far_labels.push_back(JsonFarLabel{static_cast<std::uint32_t>(id), name});
    return json_far_label;
  }

  static constexpr std::uint32_t dropped_far = 0xFFFFFFFF;

  JsonTree tree_;
  std::vector<std::uint32_t> first_uses_;  // by name id: 1 + the member it labelled first, alone; 0 before
  std::size_t dropped_ = 0;                // far entries marked dropped
  JsonArray<std::uint32_t> child_stack_;
  JsonArray<JsonPair> pair_stack_;
};

}  // namespace nilvo

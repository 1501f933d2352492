// The JSON tree as a source: the adapter's answers over the tree's records, the
// label helpers they share, and the JSON Pointers, fragment decoding and node
// paths that references and locators use.

#include "nilvo-json/src/tree/tree_builder.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/names/name_memo.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <tuple>

namespace nilvo {

// ---- The records --------------------------------------------------------------

namespace {

// How far apart the children of a container that keeps no run lie: one, or for one
// whose children are like records, their size (the first one's children and itself).
inline std::uint32_t json_stride(const JsonTree& tree, NodeId node, std::uint8_t tag) noexcept {
  if (!json_tag_strides(tag) || node + 1 >= tree.size()) return 1;
  return static_cast<std::uint32_t>(tree.payloads[node + 1] >> 32) + 1;
}

// A container's run of child ids off its tag and payload; empty for scalars,
// list scalars and ids the tree never issued. Inline for the loops over many nodes.
inline JsonChildren child_run(const JsonTree& tree, NodeId node) noexcept {
  if (!tree.contains(node)) return {};
  const std::uint8_t tag = tree.tags[node];
  const JsonNodeKind k = json_tag_kind(tag);
  if ((k != JsonNodeKind::object && k != JsonNodeKind::array) || json_tag_scalar(tag) == JsonScalarTag::list) return {};
  const std::uint64_t run = tree.payloads[node];
  const auto count = static_cast<std::size_t>(run >> 32);
  if (json_tag_follows(tag)) return JsonChildren::following(static_cast<std::uint32_t>(node + 1), count, json_stride(tree, node, tag));
  return std::span<const std::uint32_t>(tree.child_ids.data() + (run & 0xFFFFFFFF), count);
}

}  // namespace

JsonNodeKind JsonTree::kind(NodeId node) const noexcept {
  return contains(node) ? json_tag_kind(tags[node]) : JsonNodeKind::null;
}

JsonScalarTag JsonTree::scalar_tag(NodeId node) const noexcept {
  return contains(node) ? json_tag_scalar(tags[node]) : JsonScalarTag::null;
}

namespace {

// The last place in `ids` (which rise, the first not past `target`) whose id is
// not past `target`. Items of one array tend to hold subtrees of one size, so the
// place is first guessed from where `target` lies between the first and the last
// and stepped a few places from there; a miss is searched for by halves.
std::size_t json_place_holding(JsonChildren ids, NodeId target) noexcept {
  const std::size_t count = ids.size();
  if (ids.ids() == nullptr)  // ids a stride apart: the place is the distance over it
    return std::min<std::size_t>(static_cast<std::size_t>((target - ids.base()) / ids.stride()), count - 1);
  if (target >= ids.back()) return count - 1;
  // Ids and counts stay below 2^32, so the product fits; the guess is below the last.
  auto place = static_cast<std::size_t>((target - ids.front()) * (count - 1) / (ids.back() - ids.front()));
  for (int step = 0; step < 4; ++step) {
    if (ids[place] > target) {
      --place;  // the first is not past the target
    } else if (ids[place + 1] <= target) {
      ++place;  // the last is past it
    } else {
      return place;
    }
  }
  return static_cast<std::size_t>(std::upper_bound(ids.begin(), ids.end(), target) - ids.begin()) - 1;
}

// Where `node` stands in `ids`, which rise: its place, or where it would stand.
std::size_t json_place_among(JsonChildren ids, NodeId node) noexcept {
  const std::size_t count = ids.size();
  if (ids.ids() == nullptr) {  // ids a stride apart: the place is the distance over it
    if (node < ids.base() || (node - ids.base()) % ids.stride() != 0) return count;
    const auto place = static_cast<std::size_t>((node - ids.base()) / ids.stride());
    return place < count ? place : count;
  }
  if (count == 0 || node < ids.front()) return 0;
  if (node > ids.back()) return count;
  const std::size_t place = json_place_holding(ids, node);
  return ids[place] == node ? place : place + 1;
}

}  // namespace

void JsonTree::index_containers() {
  const std::size_t words = (tags.size() + 63) / 64;
  container_last.resize(words);
  std::uint32_t last = no_parent;
  for (std::size_t w = 0; w < words; ++w) {
    container_last[w] = last;
    // Bits past the last node are never set: the word holding it is written whole.
    const std::uint64_t bits = w < container_bits.size() ? container_bits[w] : 0;
    if (bits != 0) last = static_cast<std::uint32_t>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
  }
}

namespace {

bool json_is_container(const JsonTree& tree, NodeId node) noexcept {
  const std::size_t w = node / 64;
  return w < tree.container_bits.size() && (tree.container_bits[w] >> (node % 64) & 1) != 0;
}

// The container's parent: in its payload while its children follow it, else in the
// word before its run.
std::uint32_t json_container_parent(const JsonTree& tree, NodeId container) noexcept {
  const std::uint64_t run = tree.payloads[container];
  if (json_tag_follows(tree.tags[container])) return static_cast<std::uint32_t>(run);
  const std::size_t first = run & 0xFFFFFFFF;
  return first != 0 && first <= tree.child_ids.size() ? tree.child_ids[first - 1] : JsonTree::no_parent;
}

// The nearest container before the node, no_parent when none is.
std::uint32_t json_container_before(const JsonTree& tree, NodeId node) noexcept {
  const std::size_t w = node / 64;
  const std::uint64_t bits =
      w < tree.container_bits.size() ? tree.container_bits[w] & ((std::uint64_t{1} << (node % 64)) - 1) : 0;
  if (bits != 0) return static_cast<std::uint32_t>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
  return w < tree.container_last.size() ? tree.container_last[w] : JsonTree::no_parent;
}

// In pre-order every node between a scalar's parent and the scalar lies in the subtree of
// one of the parent's earlier children, so the parent is the nearest container before it
// or an ancestor of that one: the first whose last child is not before the scalar.
std::uint32_t json_parent_id(const JsonTree& tree, NodeId node) noexcept {
  if (tree.json2) return tree.parents[node];
  if (tree.container_last.empty()) return JsonTree::no_parent;
  if (json_is_container(tree, node)) return json_container_parent(tree, node);
  std::uint32_t at = json_container_before(tree, node);
  // Bounded by the node count, so damaged records cannot loop forever.
  for (std::size_t steps = 0; at != JsonTree::no_parent && steps <= tree.size(); ++steps) {
    const auto children = tree.children(at);
    if (!children.empty() && children.back() >= node) return at;
    at = json_container_parent(tree, at);
  }
  return JsonTree::no_parent;
}

}  // namespace

namespace {

// The label of an issued node whose parent, `holder`, the caller found already.
JsonLabel json_label_under(const JsonTree& tree, NodeId node, std::uint32_t holder) noexcept {
  const JsonLabelKind kind = json_tag_label(tree.tags[node]);
  if (kind == JsonLabelKind::none) return JsonLabel{};
  if (kind == JsonLabelKind::member || tree.json2) return JsonLabel{kind, tree.label_id(node)};
  // A json array's items are all its children, in order: the index is the place.
  if (holder == JsonTree::no_parent) return JsonLabel{kind, 0};
  return JsonLabel{kind, static_cast<std::uint32_t>(json_place_among(tree.children(holder), node))};
}

}  // namespace

JsonLabel JsonTree::label(NodeId node) const noexcept {
  if (!contains(node)) return JsonLabel{};
  const JsonLabelKind kind = json_tag_label(tags[node]);
  if (kind == JsonLabelKind::none) return JsonLabel{};
  if (kind == JsonLabelKind::member || json2) return JsonLabel{kind, label_id(node)};
  return json_label_under(*this, node, json_parent_id(*this, node));
}

std::optional<NodeId> JsonTree::parent(NodeId node) const noexcept {
  if (!contains(node)) return std::nullopt;
  const std::uint32_t holder = json_parent_id(*this, node);
  if (holder == no_parent) return std::nullopt;
  return NodeId{holder};
}

JsonChildren JsonTree::children(NodeId node) const noexcept { return child_run(*this, node); }

std::uint32_t JsonTree::far_label_id(NodeId node) const noexcept {
  const auto at = std::lower_bound(far_labels.begin(), far_labels.end(), node,
                                   [](const JsonFarLabel& far, NodeId id) { return far.node < id; });
  return at != far_labels.end() && at->node == node ? at->name : json_far_label;
}

std::span<const JsonPair> JsonTree::pairs_of(NodeId node) const noexcept {
  if (node >= pair_runs.size()) return {};
  const std::uint64_t run = pair_runs[node];
  return pairs.span().subspan(run & 0xFFFFFFFF, run >> 32);
}

std::string_view JsonTree::text_of(std::uint64_t payload) const noexcept {
  std::uint64_t offset = payload >> 24;
  std::uint64_t size = payload & json_long_text;
  if (size == json_long_text) {
    if (offset >= long_texts.size()) return {};
    std::tie(offset, size) = long_texts[offset];
  }
  return std::string_view(texts).substr(offset, size);
}

Value JsonTree::scalar_value(JsonScalarTag tag, std::uint64_t payload) const {
  switch (tag) {
    case JsonScalarTag::null: return Value::null();
    case JsonScalarTag::boolean: return Value::boolean(payload != 0);
    case JsonScalarTag::integer: return Value::integer(std::bit_cast<std::int64_t>(payload));
    case JsonScalarTag::real: return Value::real(std::bit_cast<double>(payload));
    case JsonScalarTag::text: return Value::text(std::string(text_of(payload)));
    case JsonScalarTag::list: {
      const auto items = list_items.span().subspan(payload & 0xFFFFFFFF, payload >> 32);
      List values;
      values.reserve(items.size());
      for (const JsonScalar& item : items) values.push_back(scalar_value(item.tag, item.payload));
      return list_value(std::move(values));
    }
  }
  return Value::null();
}

Value JsonTree::value(NodeId node) const {
  if (!contains(node)) return Value::null();
  return scalar_value(json_tag_scalar(tags[node]), payloads[node]);
}

std::optional<std::string_view> JsonTree::node_text(NodeId node) const noexcept {
  if (!contains(node) || json_tag_scalar(tags[node]) != JsonScalarTag::text) return std::nullopt;
  return text_of(payloads[node]);
}

// ---- Adapter operations -----------------------------------------------------

namespace {

bool is_scalar(JsonNodeKind kind) { return kind != JsonNodeKind::object && kind != JsonNodeKind::array; }

// The first json2 member pair with this name, found by one look-up and id compares.
// Only an object's pairs are members; an array's are keyed by index.
const JsonPair* json2_member(const JsonTree& tree, NodeId node, std::string_view name) {
  if (tree.kind(node) != JsonNodeKind::object) return nullptr;
  auto id = name_table_lookup(tree.names, name);
  if (!id) return nullptr;
  for (const JsonPair& pair : tree.pairs_of(node))
    if (pair.key == *id) return &pair;
  return nullptr;
}

std::optional<NodeId> first_child_named(const JsonTree& tree, NodeId node, std::string_view name) {
  for (NodeId child : tree.children(node))
    if (json_label_is(tree, child, name)) return child;
  return std::nullopt;
}

std::uint64_t utf8_scalar_count(std::string_view text) {
  std::uint64_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The index whose decimal form, as std::to_string writes it, is `text`.
std::optional<std::uint32_t> json_index_of_text(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

class JsonWalk final : public CountWalkTree {
 public:
  explicit JsonWalk(const JsonTree& tree) : tree_(tree) {}
  NodeId walk_root() const override { return tree_.root; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    const auto children = tree_.children(node);
    out.insert(out.end(), children.begin(), children.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override { return json_label_is(tree_, node, name); }

 private:
  const JsonTree& tree_;
};

}  // namespace

JsonAdapter::JsonAdapter(JsonTree tree) : tree_(std::move(tree)) {}

NodeId JsonAdapter::root() const { return tree_.root; }

std::vector<NodeId> JsonAdapter::children(NodeId node) const {
  const auto children = tree_.children(node);
  return std::vector<NodeId>(children.begin(), children.end());
}

bool JsonAdapter::is_tree() const { return true; }

// Child ids are kept in 32 bits; the view is their widened copy.
std::span<const NodeId> JsonAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  const auto children = tree_.children(node);
  scratch.assign(children.begin(), children.end());
  return scratch;
}

std::optional<std::string> JsonAdapter::name(NodeId node) const { return json_label_text(tree_, node); }

bool JsonAdapter::name_into(NodeId node, std::string& out) const { return append_json_label(tree_, node, out); }

std::optional<NodeId> JsonAdapter::parent(NodeId node) const { return tree_.parent(node); }

std::vector<std::string> JsonAdapter::traits(NodeId node) const {
  if (!tree_.contains(node)) return {};
  const JsonNodeKind kind = tree_.kind(node);
  std::vector<std::string> words{std::string(json_kind_word(kind))};
  if (is_scalar(kind)) words.emplace_back("scalar");
  return words;
}

// A child step has no index to use here: the walk's own `children_named`
// finds the same children without the answer's copies. A named descendant
// step is answered off the records: one pre-order walk of the child runs
// comparing labels as ids, the name looked up once, no call per node.
std::optional<StepAnswer> JsonAdapter::step_fast_path(NodeId node, const ChildStep& step) const {
  if (!step.descendant || !step.name) return std::nullopt;
  StepAnswer answer;
  answer.applied.assign(step.predicates.size(), false);
  const std::optional<std::uint32_t> member = member_name_id(*step.name);
  const std::optional<std::uint32_t> index = json_index_of_text(*step.name);
  if (!member && !index) return answer;
  // json words are compared as the name's code where it has one.
  const std::uint16_t code = member && !tree_.wide_labels ? tree_.name_code(*member) : json_far_label;
  struct Level {
    JsonChildren children;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  if (const auto children = child_run(tree_, node); !children.empty()) levels.push_back(Level{children});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      continue;
    }
    const std::size_t place = level.next++;
    const NodeId child = level.children[place];
    const std::uint64_t depth = levels.size();
    bool hit = false;
    switch (json_tag_label(tree_.tags[child])) {
      case JsonLabelKind::member:
        hit = member && (code != json_far_label ? tree_.short_labels[child] == code : tree_.label_id(child) == *member);
        break;
      case JsonLabelKind::index:
        // A json item's index is its place; json2 writes it beside.
        hit = index && (tree_.json2 ? tree_.label_id(child) : place) == *index;
        break;
      case JsonLabelKind::none:
        break;
    }
    if (hit) answer.hits.push_back(DepthPair{child, depth});
    if (const auto below = child_run(tree_, child); !below.empty()) levels.push_back(Level{below});
  }
  return answer;
}

namespace {

// Nodes nearer than this to the one before are left to the processor's own fetching.
constexpr NodeId warm_close = 24;
// How many visits ahead a walk over a whole run of nodes warms them.
constexpr std::size_t warm_ahead = 16;
// The same over one container's long run of children, where each visit is short.
constexpr std::size_t run_warm_ahead = 48;

}  // namespace

// A node's records are read in three dependent steps (its own, its run of
// children, the children's), so each is asked for some visits before the
// walk needs it: the farthest node's own records, a nearer one's run, the
// next one's children. Nodes that lie close together are left to the
// processor, which fetches a run of memory read in order by itself.
// The farthest is as far as the caller looks, at most `warm_ahead` visits.
namespace {

// The three steps over the next `count` ids (32 or 64 bits wide), the first of them next.
template <class Id>
void warm_ids_ahead(const JsonTree& tree, const Id* upcoming, std::size_t count) {
  const std::size_t far = count - 1, mid = far / 2;
  const auto warm_record = [&tree](NodeId node) {
    __builtin_prefetch(tree.tags.data() + node);
    __builtin_prefetch(tree.payloads.data() + node);
    if (tree.wide_labels) {
      if (node < tree.labels.size()) __builtin_prefetch(tree.labels.data() + node);
    } else if (node < tree.short_labels.size()) {
      __builtin_prefetch(tree.short_labels.data() + node);
    }
  };
  if (far > mid && tree.contains(upcoming[far])) warm_record(upcoming[far]);
  if (mid > 0 && tree.contains(upcoming[mid])) {
    const auto children = child_run(tree, upcoming[mid]);
    if (children.ids() != nullptr && !children.empty()) __builtin_prefetch(children.ids());
  }
  // A child's records lie beside those of its first children.
  const auto children = child_run(tree, upcoming[0]);
  const std::size_t first = std::min<std::size_t>(children.size(), 8);
  for (std::size_t i = 0; i < first; ++i) {
    if (tree.contains(children[i])) warm_record(children[i]);
  }
}

}  // namespace

void JsonAdapter::warm(std::span<const NodeId> upcoming) const {
  if (upcoming.size() < 2 || upcoming[1] - upcoming[0] < warm_close) return;
  warm_ids_ahead(tree_, upcoming.data(), std::min(upcoming.size(), warm_ahead));
}

// The labels' answers without building a label text: a name is looked up once
// and compared as an id, an index is read once from the text.
std::vector<NodeId> JsonAdapter::children_named(NodeId node, std::string_view name) const {
  std::vector<NodeId> out;
  children_named_into(node, name, out);
  return out;
}

// A serial is never issued twice and an adapter's tree never changes, so the
// serial names the tree's table for ever.
std::optional<std::uint32_t> JsonAdapter::member_name_id(std::string_view name) const {
  return name_table_lookup_remembered(tree_.names, source_serial(), name);
}

namespace {

// A step's name as the labels hold it: a member name's id, an index's value;
// none where no label can match.
struct WantedLabel {
  std::optional<std::uint32_t> member;
  std::optional<std::uint32_t> index;
};

// The children in `children` whose label is `label`, appended to `out`; the
// label words are read as `Word`, the width the tree keeps them in.
template <class Word>
void append_labelled_among(const std::uint8_t* tags, const Word* words, JsonChildren children,
                           JsonLabel label, std::vector<NodeId>& out) {
  for (const std::uint32_t child : children)
    if (json_tag_label(tags[child]) == label.kind && words[child] == label.payload) out.push_back(child);
}

// The same for a member name past the label words: each far word is looked up.
void append_far_labelled_among(const JsonTree& tree, JsonChildren children, std::uint32_t name,
                               std::vector<NodeId>& out) {
  for (const std::uint32_t child : children)
    if (json_tag_label(tree.tags[child]) == JsonLabelKind::member && tree.short_labels[child] == json_far_label &&
        tree.far_label_id(child) == name)
      out.push_back(child);
}

// `children` is the node's run, not empty.
void append_children_labelled(const JsonTree& tree, NodeId node, JsonChildren children,
                              const WantedLabel& wanted, std::vector<NodeId>& out) {
  JsonLabel label{JsonLabelKind::member, 0};
  if (json_tag_kind(tree.tags[node]) == JsonNodeKind::array) {
    if (!wanted.index) return;
    if (!tree.json2) {
      // A json array's items are all its children, in order: the index is the place.
      if (*wanted.index < children.size() && json_tag_label(tree.tags[children[*wanted.index]]) == JsonLabelKind::index)
        out.push_back(children[*wanted.index]);
      return;
    }
    label = JsonLabel{JsonLabelKind::index, *wanted.index};
  } else {
    if (!wanted.member) return;
    label.payload = *wanted.member;
  }
  // Members and json2 items keep their label in the record itself: json members
  // their name's code, or the far word.
  if (tree.wide_labels) {
    append_labelled_among(tree.tags.data(), tree.labels.data(), children, label, out);
  } else if (const std::uint16_t code = tree.name_code(label.payload); code == json_far_label) {
    append_far_labelled_among(tree, children, label.payload, out);
  } else {
    label.payload = code;
    append_labelled_among(tree.tags.data(), tree.short_labels.data(), children, label, out);
  }
}

}  // namespace

void JsonAdapter::children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const {
  const auto children = child_run(tree_, node);
  if (children.empty()) return;
  WantedLabel wanted;
  if (json_tag_kind(tree_.tags[node]) == JsonNodeKind::array) {
    wanted.index = json_index_of_text(name);
  } else {
    wanted.member = member_name_id(name);
  }
  append_children_labelled(tree_, node, children, wanted, out);
}

namespace {

// What a frontier's hop asks each node for: every child, or those labelled
// with a member name, an index, or either (a name that reads as both).
enum class Asked : std::uint8_t { every, member, index, either };

// Ends gathered on the stack and moved to `out` a batch at a time: one vector
// call per batch, not per end. Apart from what a pass reads, whose fields then
// stay in registers while the stores here go by.
struct Gathered {
  static constexpr std::size_t batch = 256;

  explicit Gathered(std::vector<NodeId>& into) : out(into) {}
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;

  [[gnu::always_inline]] void push(NodeId node) {
    ends[held++] = node;
    if (held == batch) flush();
  }
  void flush() {
    out.insert(out.end(), ends, ends + held);
    held = 0;
  }

  std::vector<NodeId>& out;
  NodeId ends[batch];
  std::size_t held = 0;
};

// A node's run of children in `child_ids`, or null there and the first of the ids
// that follow the node, with the node's kind.
struct ChildRun {
  const std::uint32_t* first = nullptr;
  std::uint32_t base = 0;
  std::size_t size = 0;
  JsonNodeKind kind = JsonNodeKind::null;
  std::uint32_t stride = 1;
};

// json label words read as name ids, through the codes or `far_labels`: a name
// without a code is compared as its id.
struct FarWords {
  const JsonTree* tree;
  std::uint32_t operator[](std::size_t node) const noexcept { return tree->label_id(node); }
};

// What one pass over a json tree's arrays reads, copied into the pass: over a
// large tree this loop is most of a child path's work per result, so what
// cannot match is not looked at.
template <Asked asked, class Word>
struct ChildPass {
  static constexpr bool every = asked == Asked::every;
  static constexpr bool members = asked == Asked::member || asked == Asked::either;
  static constexpr bool items = asked == Asked::index || asked == Asked::either;

  ChildPass(const JsonTree& tree, Word label_words, const WantedLabel& wanted)
      : tags(tree.tags.data()),
        payloads(tree.payloads.data()),
        ids(tree.child_ids.data()),
        words(label_words),
        size(tree.size()),
        member(wanted.member.value_or(0)),
        index(wanted.index.value_or(0)) {}

  // The node's run of children, or false where it holds none that `asked` looks at.
  [[gnu::always_inline]] bool run_of(NodeId node, ChildRun& run) const {
    if (node >= size) return false;
    const std::uint8_t tag = tags[node];
    const JsonNodeKind kind = json_tag_kind(tag);
    if constexpr (asked == Asked::index) {
      if (kind != JsonNodeKind::array) return false;
    } else if constexpr (asked == Asked::member) {
      if (kind != JsonNodeKind::object) return false;
    } else if (kind != JsonNodeKind::object && kind != JsonNodeKind::array) {
      return false;
    }
    if (json_tag_scalar(tag) == JsonScalarTag::list) return false;
    const std::uint64_t payload = payloads[node];
    if (!json_tag_follows(tag)) {
      run = ChildRun{ids + (payload & 0xFFFFFFFF), 0, static_cast<std::size_t>(payload >> 32), kind};
    } else if (!json_tag_strides(tag)) [[likely]] {
      run = ChildRun{nullptr, static_cast<std::uint32_t>(node + 1), static_cast<std::size_t>(payload >> 32), kind};
    } else {
      // Like records: each is its first one's children and itself apart.
      const auto stride = static_cast<std::uint32_t>(payloads[node + 1] >> 32) + 1;
      run = ChildRun{nullptr, static_cast<std::uint32_t>(node + 1), static_cast<std::size_t>(payload >> 32), kind, stride};
    }
    return true;
  }

  // The children of `node` that `asked` and the wanted label name.
  [[gnu::always_inline]] void take(NodeId node, Gathered& into) const {
    ChildRun run;
    if (!run_of(node, run)) return;
    if (run.first == nullptr) {
      take_following(run, into);
      return;
    }
    const std::uint32_t* const first = run.first;
    const std::size_t children = run.size;
    const JsonNodeKind kind = run.kind;
    if constexpr (every) {
      if (into.held + children > Gathered::batch) {
        into.flush();
        if (children > Gathered::batch) {
          into.out.insert(into.out.end(), first, first + children);
          return;
        }
      }
      for (std::size_t i = 0; i < children; ++i) into.ends[into.held++] = first[i];
    } else if (members && kind == JsonNodeKind::object) {
      // Every child of a json object is a member: its word is its name's id.
      for (std::size_t i = 0; i < children; ++i) {
        if (words[first[i]] == member) into.push(first[i]);
      }
    } else if (items && kind == JsonNodeKind::array && index < children &&
               json_tag_label(tags[first[index]]) == JsonLabelKind::index) {
      into.push(first[index]);
    }
  }

  // The same over children that follow their node: ids from `run.base` on.
  [[gnu::always_inline]] void take_following(const ChildRun& run, Gathered& into) const {
    const std::uint32_t base = run.base;
    const std::size_t children = run.size;
    const std::size_t stride = run.stride;
    if constexpr (every) {
      if (into.held + children > Gathered::batch) into.flush();
      if (children > Gathered::batch) {
        for (std::size_t i = 0; i < children; ++i) into.out.push_back(base + i * stride);
        return;
      }
      for (std::size_t i = 0; i < children; ++i) into.ends[into.held++] = base + i * stride;
    } else if (members && run.kind == JsonNodeKind::object) {
      for (std::size_t i = 0; i < children; ++i) {
        if (words[base + i * stride] == member) into.push(base + i * stride);
      }
    } else if (items && run.kind == JsonNodeKind::array && index < children &&
               json_tag_label(tags[base + index * stride]) == JsonLabelKind::index) {
      into.push(base + index * stride);
    }
  }

  const std::uint8_t* tags;
  const std::uint64_t* payloads;
  const std::uint32_t* ids;
  Word words;
  std::size_t size;
  std::uint32_t member;
  std::uint32_t index;
};

// From how many nodes a hop to every child counts the children before it
// takes them.
constexpr std::size_t reserve_from = 1024;

// Each node of `nodes` in turn, handed to `visit`, the nodes ahead warmed on
// the way. Warming only pays over many nodes, and `warm` does nothing where the
// next two lie close: asked only where they do not.
template <class Visit>
[[gnu::always_inline]] inline void each_node_warmed(const JsonAdapter& adapter, std::span<const NodeId> nodes,
                                                    Visit&& visit) {
  const NodeId* const from = nodes.data();
  const std::size_t count = nodes.size();
  const std::size_t warmed_until = count > 64 ? count - 2 : 0;
  for (std::size_t at = 0; at < count; ++at) {
    if (at < warmed_until && from[at + 2] - from[at + 1] >= warm_close)
      adapter.JsonAdapter::warm(nodes.subspan(at + 1, std::min(warm_ahead, count - at - 1)));
    visit(from[at]);
  }
}

// The children of every node of `nodes` that `asked` and `wanted` name,
// appended to `out`, off a json tree's arrays (`words` its label words).
template <Asked asked, class Word>
void append_children_of_each(const JsonAdapter& adapter, const JsonTree& tree, Word words,
                             std::span<const NodeId> nodes, const WantedLabel& wanted, std::vector<NodeId>& out) {
  const ChildPass<asked, Word> pass(tree, words, wanted);
  if constexpr (asked == Asked::every) {
    // Every child of a long frontier: counted first, so the ends are written
    // once into room made for them, not copied as the list doubles (past a
    // few MiB each doubling is fresh memory, faulted in page by page).
    if (nodes.size() >= reserve_from) {
      std::size_t total = 0;
      ChildRun run;
      for (const NodeId node : nodes) {
        if (pass.run_of(node, run)) total += run.size;
      }
      if (total > out.capacity() - out.size()) {
        out.reserve(out.size() + total);
        advise_large_block(out.data(), out.capacity() * sizeof(NodeId));
      }
    }
  }
  Gathered gathered(out);
  each_node_warmed(adapter, nodes, [&](NodeId node) { pass.take(node, gathered); });
  gathered.flush();
}

// The same a level further down: the children `asked` and `wanted` name of
// every child of every node, in order (items of one container lie together,
// so only the outer nodes are warmed).
template <Asked asked, class Word>
void append_grandchildren_of_each(const JsonAdapter& adapter, const JsonTree& tree, Word words,
                                  std::span<const NodeId> nodes, const WantedLabel& wanted, std::vector<NodeId>& out) {
  const ChildPass<asked, Word> pass(tree, words, wanted);
  const ChildPass<Asked::every, Word> outer(tree, words, wanted);
  Gathered gathered(out);
  each_node_warmed(adapter, nodes, [&](NodeId node) {
    ChildRun run;
    if (!outer.run_of(node, run)) return;
    if (run.first == nullptr) {
      for (std::size_t i = 0; i < run.size; ++i) pass.take(run.base + i * run.stride, gathered);
      return;
    }
    // A long run of children far apart (an array of large objects) is warmed along
    // the way, as a frontier is.
    const std::size_t warmed_until = run.size > 64 ? run.size - 2 : 0;
    for (std::size_t i = 0; i < run.size; ++i) {
      if (i < warmed_until && run.first[i + 2] - run.first[i + 1] >= warm_close)
        warm_ids_ahead(tree, run.first + i + 1, std::min(run_warm_ahead, run.size - i - 1));
      pass.take(run.first[i], gathered);
    }
  });
  gathered.flush();
}

// The pass with the label words of the tree's width, over the children of
// each node or over their children.
template <Asked asked, bool grandchildren>
void append_by_width(const JsonAdapter& adapter, const JsonTree& tree, std::span<const NodeId> nodes,
                     const WantedLabel& wanted, std::vector<NodeId>& out) {
  const auto pass = [&](auto words, const WantedLabel& label) {
    if constexpr (grandchildren) {
      append_grandchildren_of_each<asked>(adapter, tree, words, nodes, label, out);
    } else {
      append_children_of_each<asked>(adapter, tree, words, nodes, label, out);
    }
  };
  if (tree.wide_labels) {
    pass(tree.labels.data(), wanted);
    return;
  }
  // json words hold names' codes; a name without one is compared through the far labels.
  WantedLabel coded = wanted;
  if (wanted.member) {
    const std::uint16_t code = tree.name_code(*wanted.member);
    if (code == json_far_label) {
      pass(FarWords{&tree}, wanted);
      return;
    }
    coded.member = code;
  }
  pass(tree.short_labels.data(), coded);
}

// A name's pass over a json tree: a member name looks at objects, an index at
// arrays, a name that reads as both at either. A json object's children are
// its members, an array's its items in order.
template <bool grandchildren>
void append_named(const JsonAdapter& adapter, const JsonTree& tree, std::span<const NodeId> nodes,
                  const WantedLabel& wanted, std::vector<NodeId>& out) {
  if (!wanted.index) {
    append_by_width<Asked::member, grandchildren>(adapter, tree, nodes, wanted, out);
  } else if (!wanted.member) {
    append_by_width<Asked::index, grandchildren>(adapter, tree, nodes, wanted, out);
  } else {
    append_by_width<Asked::either, grandchildren>(adapter, tree, nodes, wanted, out);
  }
}

}  // namespace

// The name is looked up once for the whole frontier; every node is its own
// child host and no child step is answered apart, so this is each node's hop.
bool JsonAdapter::children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                                   std::vector<NodeId>& out) const {
  WantedLabel wanted;
  if (!name) {
    append_by_width<Asked::every, false>(*this, tree_, nodes, wanted, out);
    return true;
  }
  wanted.member = member_name_id(*name);
  wanted.index = json_index_of_text(*name);
  if (!wanted.member && !wanted.index) return true;
  if (tree_.json2) {
    // json2 keeps every label beside: the general reading.
    for (const NodeId node : nodes) {
      const auto children = child_run(tree_, node);
      if (!children.empty()) append_children_labelled(tree_, node, children, wanted, out);
    }
    return true;
  }
  append_named<false>(*this, tree_, nodes, wanted, out);
  return true;
}

// json2 keeps every label beside: its hops are taken one at a time.
bool JsonAdapter::named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                              std::vector<NodeId>& out) const {
  if (tree_.json2) return false;
  WantedLabel wanted;
  wanted.member = member_name_id(name);
  wanted.index = json_index_of_text(name);
  if (!wanted.member && !wanted.index) return true;
  append_named<true>(*this, tree_, nodes, wanted, out);
  return true;
}

// Every node's children are its own: nothing here answers for another's.
bool JsonAdapter::hosts_own_children(std::span<const NodeId>) const { return true; }

bool JsonAdapter::name_is(NodeId node, std::string_view text) const { return json_label_is(tree_, node, text); }

bool JsonAdapter::has_trait(NodeId node, std::string_view word) const {
  if (!tree_.contains(node)) return false;
  const JsonNodeKind kind = tree_.kind(node);
  return word == json_kind_word(kind) || (word == "scalar" && is_scalar(kind));
}

std::optional<Value> JsonAdapter::property(NodeId node, std::string_view name) const {
  if (!tree_.contains(node) || tree_.kind(node) != JsonNodeKind::object || tree_.names.names.empty())
    return std::nullopt;
  // The name is looked up once per run of asks and members compared by id.
  const std::optional<std::uint32_t> id = member_name_id(name);
  if (!id) return std::nullopt;
  if (tree_.json2) {
    for (const JsonPair& pair : tree_.pairs_of(node))
      if (pair.key == *id) return tree_.pair_value(pair);
    return std::nullopt;
  }
  // An object's children are all members.
  std::optional<NodeId> child;
  for (NodeId member : tree_.children(node)) {
    if (json_tag_label(tree_.tags[member]) == JsonLabelKind::member && tree_.label_id(member) == *id) {
      child = member;
      break;
    }
  }
  if (!child) return std::nullopt;
  const JsonNodeKind kind = tree_.kind(*child);
  if (kind == JsonNodeKind::object) return std::nullopt;
  if (is_scalar(kind)) return tree_.value(*child);
  List items;
  for (NodeId id : tree_.children(*child)) {
    if (!tree_.contains(id) || !is_scalar(tree_.kind(id))) return std::nullopt;
    items.push_back(tree_.value(id));
  }
  return list_value(std::move(items));
}

namespace {

// A scalar as `JsonTree::scalar_value` would make it; a list makes a value, so none.
ScalarView json_scalar_view(const JsonTree& tree, JsonScalarTag tag, std::uint64_t payload) {
  ScalarView view;
  switch (tag) {
    case JsonScalarTag::null: view.kind = ScalarView::Kind::null; break;
    case JsonScalarTag::boolean:
      view.kind = ScalarView::Kind::boolean;
      view.flag = payload != 0;
      break;
    case JsonScalarTag::integer:
      view.kind = ScalarView::Kind::integer;
      view.integer = std::bit_cast<std::int64_t>(payload);
      break;
    case JsonScalarTag::real:
      view.kind = ScalarView::Kind::real;
      view.real = std::bit_cast<double>(payload);
      break;
    case JsonScalarTag::text:
      view.kind = ScalarView::Kind::text;
      view.text = tree.text_of(payload);
      break;
    case JsonScalarTag::list: break;
  }
  return view;
}

}  // namespace

// What `default_value` answers for a scalar node; the json2 forms make lists.
ScalarView JsonAdapter::default_scalar(NodeId node) const {
  if (!tree_.contains(node) || !is_scalar(tree_.kind(node))) return {};
  return json_scalar_view(tree_, json_tag_scalar(tree_.tags[node]), tree_.payloads[node]);
}

// What `property` answers for a scalar member, found as it finds it.
ScalarView JsonAdapter::property_scalar(NodeId node, std::string_view name) const {
  if (!tree_.contains(node) || tree_.kind(node) != JsonNodeKind::object || tree_.names.names.empty()) return {};
  const std::optional<std::uint32_t> id = member_name_id(name);
  if (!id) return {};
  if (tree_.json2) {
    for (const JsonPair& pair : tree_.pairs_of(node))
      if (pair.key == *id) return json_scalar_view(tree_, pair.tag, pair.payload);
    return {};
  }
  for (NodeId member : tree_.children(node)) {
    if (json_tag_label(tree_.tags[member]) != JsonLabelKind::member || tree_.label_id(member) != *id) continue;
    if (!is_scalar(tree_.kind(member))) return {};
    return json_scalar_view(tree_, json_tag_scalar(tree_.tags[member]), tree_.payloads[member]);
  }
  return {};
}

std::vector<Field> JsonAdapter::properties(NodeId node) const {
  std::vector<Field> out;
  if (!tree_.contains(node) || !tree_.json2) return out;
  const JsonNodeKind kind = tree_.kind(node);
  if (kind == JsonNodeKind::object) {
    for (const JsonPair& pair : tree_.pairs_of(node)) out.push_back(Field{tree_.names.names[pair.key], tree_.pair_value(pair)});
  } else if (kind == JsonNodeKind::array) {
    for (const JsonPair& pair : tree_.pairs_of(node)) out.push_back(Field{std::to_string(pair.key), tree_.pair_value(pair)});
  }
  return out;
}

bool JsonAdapter::walks_for_references() const { return true; }
std::optional<bool> JsonAdapter::may_link(NodeId, NodeId) const { return true; }
bool JsonAdapter::defines_references() const { return true; }

std::optional<Value> JsonAdapter::default_value(NodeId node) const {
  if (!tree_.contains(node)) return std::nullopt;
  const JsonNodeKind kind = tree_.kind(node);
  if (is_scalar(kind)) return tree_.value(node);
  if (!tree_.json2 || kind == JsonNodeKind::object) return std::nullopt;
  const auto items = tree_.pairs_of(node);
  if (!items.empty()) {
    List values;
    values.reserve(items.size());
    for (const JsonPair& item : items) values.push_back(tree_.pair_value(item));
    return list_value(std::move(values));
  }
  if (tree_.parent(node) || tree_.scalar_tag(node) != JsonScalarTag::list) return std::nullopt;
  return tree_.value(node);
}

std::optional<Value> JsonAdapter::metadata(NodeId node, std::string_view name) const {
  if (!tree_.contains(node)) return std::nullopt;
  const JsonNodeKind kind = tree_.kind(node);
  if (name == "type") return Value::text(std::string(json_kind_word(kind)));
  if (name != "length") return std::nullopt;
  if (kind == JsonNodeKind::string) {
    const auto text = tree_.node_text(node);
    return Value::integer(static_cast<std::int64_t>(text ? utf8_scalar_count(*text) : 0));
  }
  if (is_scalar(kind)) return std::nullopt;
  std::size_t count = tree_.pairs_of(node).size() + tree_.children(node).size();
  // The json2 root array of scalars holds its items as its list value.
  if (tree_.scalar_tag(node) == JsonScalarTag::list) count += tree_.list_size(tree_.payloads[node]);
  return Value::integer(static_cast<std::int64_t>(count));
}

std::span<const std::string_view> JsonAdapter::metadata_names(NodeId) const { return {}; }

std::optional<NodeId> JsonAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view>) const {
  auto t = json_member_text(tree_, node, property);
  if (!t) return std::nullopt;
  std::string_view text = *t;
  if (property == "$ref") {
    if (text.empty()) return tree_.root;
    if (text.front() == '#') return resolve_json_pointer(tree_, percent_decode_fragment(text.substr(1)));
    return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  if (text.front() == '/') return resolve_json_pointer(tree_, text);
  if (text.front() == '#') return resolve_json_pointer(tree_, percent_decode_fragment(text.substr(1)));
  return std::nullopt;
}

std::optional<ExternalReference> JsonAdapter::external_reference(NodeId node, std::string_view property,
                                                                 std::optional<std::string_view>) const {
  if (property != "$ref") return std::nullopt;
  auto t = json_member_text(tree_, node, "$ref");
  if (!t || t->empty() || t->front() == '#') return std::nullopt;
  return split_at_hash(*t);
}

std::optional<NodeId> JsonAdapter::resolve_fragment(NodeId, std::string_view fragment) const {
  return resolve_json_pointer(tree_, percent_decode_fragment(fragment));
}

std::optional<std::string> JsonAdapter::reference_property(NodeId node) const {
  if (!tree_.contains(node)) return std::nullopt;
  if (tree_.json2) {
    const JsonPair* pair = json2_member(tree_, node, "$ref");
    if (pair && pair->tag == JsonScalarTag::text) return std::string("$ref");
    return std::nullopt;
  }
  for (NodeId child : tree_.children(node)) {
    if (tree_.scalar_tag(child) == JsonScalarTag::text && json_label_is(tree_, child, "$ref")) return std::string("$ref");
  }
  return std::nullopt;
}

std::optional<StepEstimate> JsonAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(JsonWalk(tree_), path, step);
}

std::string_view json_kind_word(JsonNodeKind kind) noexcept {
  switch (kind) {
    case JsonNodeKind::object: return "object";
    case JsonNodeKind::array: return "array";
    case JsonNodeKind::string: return "string";
    case JsonNodeKind::number: return "number";
    case JsonNodeKind::boolean: return "boolean";
    case JsonNodeKind::null: return "null";
  }
  return "null";
}

std::optional<std::string> json_label_text(const JsonTree& tree, NodeId node) {
  std::string out;
  if (!append_json_label(tree, node, out)) return std::nullopt;
  return out;
}

namespace {

bool append_label_text(const JsonTree& tree, const JsonLabel& label, std::string& out) {
  switch (label.kind) {
    case JsonLabelKind::member:
      if (label.payload >= tree.names.names.size()) return false;
      out += tree.names.names[label.payload];
      return true;
    case JsonLabelKind::index: {
      char digits[16];
      const auto written = std::to_chars(digits, digits + sizeof digits, label.payload);
      out.append(digits, static_cast<std::size_t>(written.ptr - digits));
      return true;
    }
    case JsonLabelKind::none: return false;
  }
  return false;
}

}  // namespace

bool append_json_label(const JsonTree& tree, NodeId node, std::string& out) {
  if (!tree.contains(node)) return false;
  return append_label_text(tree, tree.label(node), out);
}

// A json item's label is its place among its parent's children: with the
// parent given, the climb to find it is not taken again. A parent that does
// not hold the node gets the general answer.
bool JsonAdapter::name_under_into(NodeId node, NodeId parent, std::string& out) const {
  if (!tree_.contains(node) || tree_.json2 || json_tag_label(tree_.tags[node]) != JsonLabelKind::index)
    return name_into(node, out);
  const auto items = child_run(tree_, parent);
  const std::size_t place = json_place_among(items, node);
  if (place >= items.size() || items[place] != node) return name_into(node, out);
  return append_label_text(tree_, JsonLabel{JsonLabelKind::index, static_cast<std::uint32_t>(place)}, out);
}

std::optional<ChildRange> JsonAdapter::child_toward(NodeId node, NodeId end, NodeId target,
                                                     std::uint64_t from) const {
  // json2 numbers an array after its first container item: its ids are no ranges.
  if (tree_.json2 || !tree_.contains(node) || target <= node) return std::nullopt;
  end = std::min<NodeId>(end, tree_.size());
  const JsonChildren kids = child_run(tree_, node);
  if (target >= end || kids.empty() || target < kids.front()) return std::nullopt;
  // The last child not past the target holds it: most often the one at `from`
  // or just after, else found as any place is.
  const std::size_t count = kids.size();
  std::size_t place = count;
  if (from > 0 && from < count && kids[from] <= target) {
    for (std::size_t at = from; at < count && at < from + 4; ++at) {
      if (at + 1 == count || kids[at + 1] > target) {
        place = at;
        break;
      }
    }
  }
  if (place == count) place = json_place_holding(kids, target);
  return ChildRange{kids[place], place + 1 < count ? NodeId{kids[place + 1]} : end, place};
}

bool JsonAdapter::name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const {
  if (!tree_.contains(node) || tree_.json2 || json_tag_label(tree_.tags[node]) != JsonLabelKind::index)
    return name_into(node, out);
  const auto items = child_run(tree_, parent);
  if (place >= items.size() || items[place] != node) return name_under_into(node, parent, out);
  return append_label_text(tree_, JsonLabel{JsonLabelKind::index, static_cast<std::uint32_t>(place)}, out);
}

bool json_label_is(const JsonTree& tree, NodeId node, std::string_view text) {
  if (!tree.contains(node)) return false;
  switch (json_tag_label(tree.tags[node])) {
    case JsonLabelKind::member: {
      const std::uint32_t name = tree.label_id(node);
      return name < tree.names.names.size() && tree.names.names[name] == text;
    }
    case JsonLabelKind::index: {
      // The text is read first: a json item's index costs a search of its siblings.
      const std::optional<std::uint32_t> index = json_index_of_text(text);
      return index && tree.label(node).payload == *index;
    }
    case JsonLabelKind::none: return false;
  }
  return false;
}

std::vector<NodeId> json_children_named(const JsonTree& tree, NodeId node, std::string_view text) {
  std::vector<NodeId> out;
  for (NodeId child : tree.children(node))
    if (json_label_is(tree, child, text)) out.push_back(child);
  return out;
}

std::optional<std::string> json_member_text(const JsonTree& tree, NodeId node, std::string_view name) {
  if (!tree.contains(node)) return std::nullopt;
  if (tree.json2) {
    const JsonPair* pair = json2_member(tree, node, name);
    if (pair && pair->tag == JsonScalarTag::text) return std::string(tree.text_of(pair->payload));
    return std::nullopt;
  }
  if (const auto child = first_child_named(tree, node, name))
    if (const auto text = tree.node_text(*child)) return std::string(*text);
  return std::nullopt;
}

// ---- Pointers, fragments and paths ------------------------------------------
//
// JSON Pointers, fragment decoding and node paths, all over label texts.

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::optional<NodeId> resolve_json_pointer(const JsonTree& tree, std::string_view pointer) {
  if (tree.size() == 0) return std::nullopt;
  if (pointer.empty()) return tree.root;
  if (pointer.front() != '/') return std::nullopt;
  NodeId at = tree.root;
  std::string_view rest = pointer.substr(1);
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string token(rest.substr(0, slash));
    replace_all(token, "~1", "/");
    replace_all(token, "~0", "~");
    std::optional<NodeId> next;
    for (NodeId child : tree.children(at)) {
      if (json_label_is(tree, child, token)) {
        next = child;
        break;
      }
    }
    if (!next || !tree.contains(*next)) return std::nullopt;
    at = *next;
    if (slash == std::string_view::npos) return at;
    rest = rest.substr(slash + 1);
  }
}

std::string percent_decode_fragment(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 && ascii_hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  if (utf8_valid_up_to(bytes) == bytes.size()) return bytes;
  return to_utf8(to_code_points(bytes));
}

std::string json_node_path(const JsonTree& tree, NodeId node) {
  std::vector<std::string> labels;
  // Bounded by the node count, so a damaged parent chain cannot loop forever. Each
  // parent is found once, for the step up and for an item's index.
  for (std::size_t steps = 0; tree.contains(node) && steps <= tree.size(); ++steps) {
    const std::uint32_t holder = json_parent_id(tree, node);
    if (holder == JsonTree::no_parent) break;
    if (std::string label; append_label_text(tree, json_label_under(tree, node, holder), label))
      labels.push_back(std::move(label));
    node = holder;
  }
  if (labels.empty()) return "/";
  std::string path;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    path += '/';
    path += *it;
  }
  return path;
}

}  // namespace nilvo

#pragma once

// The JSON document tree: the in-memory records of one document (also what JSON
// lines, YAML and TOML documents become), the readers that build them, and the
// tree as a source with its adapter operations (names, traits, properties, JSON
// Pointers, "$ref" references, node paths).
//
// Two readings: in json every value is a node; in json2 only containers are
// nodes and scalars are pairs of the node that holds them. Node ids index the
// node list and the root is node 0; an id the tree never issued answers nothing,
// and walks up the parent chain are bounded by the node count. The strict reader
// goes from text to the records in one pass, with the reader's exact messages
// and positions; YAML and TOML are read into the document model first and the
// records built from it in pre-order. Each reading charges what it holds to the
// memory budget open on this thread (or one of its own) as it builds, a batch of
// nodes at a time, and fails with the budget's message past it: a dense text
// holds many times its bytes. A finished tree never changes: every answer is read
// off its records.
//
// A named descendant step is answered off the records (`step_fast_path`: one
// pre-order walk comparing name ids, no call per node); over a long frontier
// `warm` fetches the next nodes' records, child runs and children's records
// ahead, some visits apart, when they lie far apart; it answers nothing. A json
// tree's ids are in pre-order, so a subtree is a range of ids and a writer of
// many locators goes down to each node (`child_toward`) instead of climbing.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <compare>
#include <iterator>
#include <new>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---- The records ------------------------------------------------------------

enum class JsonNodeKind : std::uint8_t { object = 0, array = 1, string = 2, number = 3, boolean = 4, null = 5 };

// How the parent names a node.
enum class JsonLabelKind : std::uint32_t { member = 0, index = 1, none = 2 };

struct JsonLabel {
  JsonLabelKind kind = JsonLabelKind::none;
  std::uint32_t payload = 0;  // the name id or the array index
};

// What a scalar's payload holds: a boolean as 0 or 1, an integer's or a real's bits,
// a text's place among the tree's texts, a list's run of scalars.
enum class JsonScalarTag : std::uint8_t { null = 0, boolean = 1, integer = 2, real = 3, text = 4, list = 5 };

struct JsonScalar {
  std::uint64_t payload = 0;
  JsonScalarTag tag = JsonScalarTag::null;
};

// A json2 pair: a member's name id or an item's index, with its scalar.
struct JsonPair {
  std::uint32_t key = 0;
  JsonScalarTag tag = JsonScalarTag::null;
  std::uint64_t payload = 0;
};

// Below this much of a reservation left unwritten, it is kept as it is.
inline constexpr std::size_t slack_worth_release = std::size_t{64} << 10;

// A growable array of plain records: appends stay inline, growth goes through realloc
// (a large block moves without a copy), and the pages of a reservation cost nothing
// until written. Elements that `resize` adds are unspecified until written.
template <class T>
class JsonArray {
 public:
  JsonArray() = default;
  JsonArray(const JsonArray& other) { append(other.data_, other.data_ + other.size_); }
  JsonArray(JsonArray&& other) noexcept { swap(other); }
  JsonArray& operator=(JsonArray other) noexcept {
    swap(other);
    return *this;
  }
  ~JsonArray() { std::free(data_); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  std::span<const T> span() const noexcept { return {data_, size_}; }

  void reserve(std::size_t n) {
    if (n > capacity_) regrow(n);
  }
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void push_back(const T& item) {
    if (size_ == capacity_) [[unlikely]]
      regrow(capacity_ < 8 ? 8 : 2 * capacity_);
    data_[size_++] = item;
  }
  void append(const T* first, const T* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (size_ + n > capacity_) regrow(size_ + n > 2 * capacity_ ? size_ + n : 2 * capacity_);
    if (n != 0) std::memcpy(data_ + size_, first, n * sizeof(T));
    size_ += n;
  }
  // The reservation's pages past the elements give back to the system; they cost
  // nothing again until written.
  void release_slack() noexcept {
    if ((capacity_ - size_) * sizeof(T) >= slack_worth_release)
      release_block_tail(data_, size_ * sizeof(T), capacity_ * sizeof(T));
  }
  void swap(JsonArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void regrow(std::size_t n) {
    void* grown = std::realloc(data_, n * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = n;
    advise_large_block(data_, n * sizeof(T));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A container's children: a run of the tree's `child_ids`, or, where every child is a
// leaf (a scalar or an empty container) and so the ids follow the node one by one, the
// ids from `base` on, kept nowhere. Read by value; random access.
class JsonChildren {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint32_t;

    iterator() = default;
    iterator(const std::uint32_t* ids, std::uint32_t base, std::uint32_t stride, std::size_t at) noexcept
        : ids_(ids), base_(base), stride_(stride), at_(at) {}
    std::uint32_t operator*() const noexcept {
      return ids_ != nullptr ? ids_[at_] : base_ + static_cast<std::uint32_t>(at_) * stride_;
    }
    std::uint32_t operator[](difference_type n) const noexcept { return *(*this + n); }
    iterator& operator++() noexcept { return ++at_, *this; }
    iterator operator++(int) noexcept { iterator was = *this; ++at_; return was; }
    iterator& operator--() noexcept { return --at_, *this; }
    iterator operator--(int) noexcept { iterator was = *this; --at_; return was; }
    iterator& operator+=(difference_type n) noexcept { return at_ += static_cast<std::size_t>(n), *this; }
    iterator& operator-=(difference_type n) noexcept { return at_ -= static_cast<std::size_t>(n), *this; }
    friend iterator operator+(iterator i, difference_type n) noexcept { return i += n; }
    friend iterator operator+(difference_type n, iterator i) noexcept { return i += n; }
    friend iterator operator-(iterator i, difference_type n) noexcept { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) noexcept {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) noexcept { return a.at_ <=> b.at_; }

   private:
    const std::uint32_t* ids_ = nullptr;
    std::uint32_t base_ = 0;
    std::uint32_t stride_ = 1;
    std::size_t at_ = 0;
  };

  JsonChildren() = default;
  JsonChildren(std::span<const std::uint32_t> run) noexcept : ids_(run.data()), size_(run.size()) {}
  // The ids base, base + stride, … base + (size - 1) * stride.
  static JsonChildren following(std::uint32_t base, std::size_t size, std::uint32_t stride = 1) noexcept {
    JsonChildren c;
    c.base_ = base;
    c.stride_ = stride;
    c.size_ = size;
    return c;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The stored run, null where the ids follow on from `base`, `stride` apart.
  const std::uint32_t* ids() const noexcept { return ids_; }
  std::uint32_t base() const noexcept { return base_; }
  std::uint32_t stride() const noexcept { return stride_; }
  std::uint32_t operator[](std::size_t i) const noexcept {
    return ids_ != nullptr ? ids_[i] : base_ + static_cast<std::uint32_t>(i) * stride_;
  }
  std::uint32_t front() const noexcept { return (*this)[0]; }
  std::uint32_t back() const noexcept { return (*this)[size_ - 1]; }
  iterator begin() const noexcept { return iterator(ids_, base_, stride_, 0); }
  iterator end() const noexcept { return iterator(ids_, base_, stride_, size_); }

 private:
  const std::uint32_t* ids_ = nullptr;
  std::uint32_t base_ = 0;
  std::uint32_t stride_ = 1;
  std::size_t size_ = 0;
};

// A json member labelled through `far_labels`, its name having no code.
struct JsonFarLabel {
  std::uint32_t node = 0;
  std::uint32_t name = 0;
};

// The label word of a member whose name is in `far_labels`; a name without a code has it.
inline constexpr std::uint16_t json_far_label = 0xFFFF;
// How many names can have a label code.
inline constexpr std::size_t json_label_codes = 0xFFFE;

// The finished tree's records; the adapter answers over them. A node is 11 bytes by id
// (its payload, its tag byte and its 16-bit label word), and 4 more where its parent
// keeps a run of child ids. A member's label word is its name's code (a page of them is
// taken only once a member's is): a name takes one when it labels a second member, so
// names used once (keys that are ids, say) take none and are kept in `far_labels` by
// node, their word `json_far_label`, as are all once the codes run out. Every member of a
// name with a code has it. json2 writes every label's id in `labels`, in 32 bits, since
// its arrays' scalars are pairs and an item's index is not its place among the node's
// children. A scalar's payload is its value's.
//
// A json container keeps one of two payloads, its tag telling which. Where every child
// is a leaf (a scalar or an empty container) the children are the ids right after it
// (ids are in pre-order) and it keeps no run: its payload is parent | count << 32 (most
// small objects and number pairs). So too where every child is such a container with
// the same number of children (an array of like records): they lie that number plus
// one apart, the first right after it. Else its payload is its run of `child_ids`
// (first | count << 32), and the word before the run holds its parent. json2
// containers keep runs (json2 ids are not in pre-order: a member's array becomes a
// node after its first container item) and every node's parent in `parents`. Ids and `child_ids` words are at
// most 2^32 - 3 (the reader refuses more); the accessors give the empty answer for an id
// the tree never issued.
//
// A json scalar's parent is the nearest container before it (a bit per node marks
// containers), or the first of that one's ancestors whose last child is not before the
// scalar.
struct JsonTree {
  static constexpr std::uint32_t no_parent = 0xFFFFFFFF;

  JsonArray<std::uint32_t> parents;       // json2, by id; no_parent for the root
  JsonArray<std::uint64_t> container_bits;  // json: a bit per id, set for containers
  JsonArray<std::uint32_t> container_last;  // json: by 64 ids, the last container before them (`index_containers`)
  JsonArray<std::uint64_t> payloads;      // by id
  JsonArray<std::uint8_t> tags;           // by id: kind, scalar tag and label kind
  JsonArray<std::uint32_t> labels;        // json2, by id: every label
  JsonArray<std::uint16_t> short_labels;  // json, by id: member names
  JsonArray<JsonFarLabel> far_labels;     // json: the members labelled `json_far_label`, rising by node
  JsonArray<std::uint32_t> label_names;   // json: by code, the name's id
  JsonArray<std::uint16_t> name_codes;    // json: by name id, its code or `json_far_label`
  JsonArray<std::uint32_t> child_ids;
  JsonArray<std::uint64_t> pair_runs;     // json2, by id: first | count << 32
  JsonArray<JsonPair> pairs;
  JsonArray<JsonScalar> list_items;       // the items of list scalars
  std::string texts;                       // the bytes of every text scalar
  JsonArray<std::pair<std::uint64_t, std::uint64_t>> long_texts;  // offset and size past 16 MiB
  NameTable names;
  NodeId root = 0;
  bool json2 = false;
  bool wide_labels = false;  // `labels` holds them (json2)

  // The last containers from the bits, once every node is in.
  void index_containers();

  std::size_t size() const noexcept { return tags.size(); }
  // The label word of a node that has one (the caller checks the id and the kind).
  std::uint32_t label_id(NodeId node) const noexcept {
    if (wide_labels) return labels[node];
    const std::uint16_t word = short_labels[node];
    return word != json_far_label ? label_names[word] : far_label_id(node);
  }
  // The name's code, `json_far_label` for a name without one.
  std::uint16_t name_code(std::uint32_t name) const noexcept {
    return name < name_codes.size() ? name_codes[name] : json_far_label;
  }
  // The name id `far_labels` holds for the node.
  std::uint32_t far_label_id(NodeId node) const noexcept;
  bool contains(NodeId node) const noexcept { return node < tags.size(); }
  JsonNodeKind kind(NodeId node) const noexcept;
  JsonScalarTag scalar_tag(NodeId node) const noexcept;
  JsonLabel label(NodeId node) const noexcept;
  std::optional<NodeId> parent(NodeId node) const noexcept;
  JsonChildren children(NodeId node) const noexcept;
  std::span<const JsonPair> pairs_of(NodeId node) const noexcept;  // json2: members or items
  // A scalar's value; a container's is null but for the json2 root array of scalars,
  // whose items are its list value.
  Value value(NodeId node) const;
  Value scalar_value(JsonScalarTag tag, std::uint64_t payload) const;
  Value pair_value(const JsonPair& pair) const { return scalar_value(pair.tag, pair.payload); }
  // The text of a text payload.
  std::string_view text_of(std::uint64_t payload) const noexcept;
  // The text of a string node, none for any other.
  std::optional<std::string_view> node_text(NodeId node) const noexcept;
  std::size_t list_size(std::uint64_t payload) const noexcept { return payload >> 32; }
};

// A reader failure: the message, the line from 1 and the byte column (0 for empty text).
struct JsonError {
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 0;

  std::string text() const;  // "{message} at line {line} column {column}"
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// ---- The tree as a source ---------------------------------------------------

class JsonAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_json::JsonAdapter";

  explicit JsonAdapter(JsonTree tree);
  // Every adapter made is a new source with a serial of its own, and its tree
  // never changes afterwards: it cannot be assigned another.
  JsonAdapter(const JsonAdapter&) = default;
  JsonAdapter(JsonAdapter&&) = default;
  JsonAdapter& operator=(const JsonAdapter&) = delete;
  JsonAdapter& operator=(JsonAdapter&&) = delete;

  const JsonTree& tree() const noexcept { return tree_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool name_into(NodeId node, std::string& out) const override;
  bool name_under_into(NodeId node, NodeId parent, std::string& out) const override;
  std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t from) const override;
  bool name_at_into(NodeId node, NodeId parent, std::uint64_t place, std::string& out) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  bool has_trait(NodeId node, std::string_view word) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override;
  void warm(std::span<const NodeId> upcoming) const override;
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override;
  bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                   std::vector<NodeId>& out) const override;
  bool hosts_own_children(std::span<const NodeId> nodes) const override;
  ScalarView default_scalar(NodeId node) const override;
  ScalarView property_scalar(NodeId node, std::string_view name) const override;

 private:
  // The member name's id in the tree's name table, none when no member has it.
  std::optional<std::uint32_t> member_name_id(std::string_view name) const;

  JsonTree tree_;
};

// The node's label text: the member name, or the index in decimal; none for the root
// and for ids the tree never issued.
std::optional<std::string> json_label_text(const JsonTree& tree, NodeId node);
// The same label appended to `out`; false, and nothing appended, for a node without one.
bool append_json_label(const JsonTree& tree, NodeId node, std::string& out);
bool json_label_is(const JsonTree& tree, NodeId node, std::string_view text);
// "object", "array", "string", "number", "boolean", "null".
std::string_view json_kind_word(JsonNodeKind kind) noexcept;
std::vector<NodeId> json_children_named(const JsonTree& tree, NodeId node, std::string_view text);
std::optional<std::string> json_member_text(const JsonTree& tree, NodeId node, std::string_view name);

// RFC 6901 over label texts, from the root; none when a token matches no child.
std::optional<NodeId> resolve_json_pointer(const JsonTree& tree, std::string_view pointer);
// %XX triples become their bytes; the result is read as UTF-8, lossily.
std::string percent_decode_fragment(std::string_view text);
// "/" joined label texts from the root, unescaped; the root is "/".
std::string json_node_path(const JsonTree& tree, NodeId node);

// ---- Readers ----------------------------------------------------------------

// With `held` (whose text holds `text`), the readings give back the bytes they have passed.
std::expected<JsonTree, JsonError> parse_json_tree_text(std::string_view text, bool json2, HeldText* held = nullptr);
std::expected<JsonTree, JsonError> parse_json_lines_tree(std::string_view text, bool json2, HeldText* held = nullptr);
std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2, HeldText* held = nullptr);
std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text, HeldText* held = nullptr);
std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2, HeldText* held = nullptr);

// Consumes the document; never fails. Node ids come out in pre-order in both readings.
JsonAdapter build_json_tree_from_value(Document document, bool json2);

// The error is the reader's message.
// With `held`, the YAML reading gives back what its reader has passed of the text.
std::expected<JsonAdapter, std::string> parse_yaml_document(std::string_view text, bool json2, HeldText* held = nullptr);
std::expected<JsonAdapter, std::string> parse_toml_document(std::string_view text, bool json2);

}  // namespace nilvo

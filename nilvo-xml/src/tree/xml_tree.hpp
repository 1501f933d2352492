#pragma once

// The XML document tree: the in-memory tree of one document (its elements with
// their attributes and text, and the id index that references follow), the
// builder that reads it, and the tree as a source with its node paths.
//
// The builder makes one pass over the shared pull tokenizer and is stricter than
// the structured decode over the same tokens: a repeated attribute, a value it
// cannot read or a second root fails here, and character data has its line ends
// normalised. All character data lies in one buffer in document order, so every
// element's text content is one slice of it, but for the common blank runs
// between tags, kept as codes by node (an element whose text holds one has it
// put together when asked); attribute values lie in a second buffer.
// Node 0 is the document node, then elements follow in start-tag order, each
// after its parent, so a node's descendants are the ids after it up to its last
// one. A node is a record of ids and offsets (names interned, no heap block per
// node or value), which bounds a document to 2^32 - 1 elements, attributes and
// bytes of each buffer; past that the builder fails. The tree is built once,
// whole, and never changed afterwards; failures are `XmlError` values.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/names/names.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------
// Failures of the XML tree builder.

class XmlError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t {
    Syntax,
    UnknownEntity,
    Unclosed,
    NoRoot,
    TrailingContent,
    TooLarge,
    TooDeep,
    OverBudget,
    OutOfMemory,
  };

  static XmlError syntax(ClientError reader_error);
  static XmlError unknown_entity(std::string entity);
  static XmlError unclosed(std::string element);
  static XmlError no_root();
  static XmlError trailing_content();
  static XmlError too_large();
  // The start tag at `offset` opens an element below `xml_max_depth`.
  static XmlError too_deep(std::size_t offset);
  // The tree passed the memory budget of the reading open on this thread.
  static XmlError over_budget(std::uint64_t bound);
  // The system gave the tree no more memory (an address-space limit).
  static XmlError out_of_memory();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// How deep an element may lie below the document node (the root element is at
// depth 1). No real document comes near; the bound keeps a listing of every
// node's path linear in the input, as each path is as long as its depth.
inline constexpr std::size_t xml_max_depth = 1024;

// ---- The tree ---------------------------------------------------------------

// The absent parent or name (the document node's).
inline constexpr std::uint32_t no_xml_index = UINT32_MAX;

// The word of a record that does not fit 16 bits (or, for the name, of the
// document node, which has none): the node table holds its value beside.
inline constexpr std::uint16_t xml_far_word = 0xFFFF;

// One node as stored, sixteen bytes. Its text is the slice [text_start, text end)
// of the text buffer. Its name id, its place (the 1-based place among the
// parent's children of the same name, or 0 when the name is the only one of its
// kind there), its last descendant (as the distance from the node) and its text's
// length are 16-bit words read through `XmlNodes`, which keeps those that do not
// fit beside: in a real document only a few large elements have them.
struct XmlRecord {
  std::uint32_t parent = no_xml_index;
  std::uint32_t text_start = 0;
  std::uint16_t name_word = xml_far_word;
  std::uint16_t place_word = 0;
  std::uint16_t span_word = 0;  // the last descendant's id less the node's
  std::uint16_t text_word = 0;  // the text's length
};

// One attribute as stored: its value runs from `value_start` to the next
// attribute's start in the value buffer.
struct XmlAttrRecord {
  std::uint32_t name = 0;  // the qualified name as written, in the tree's name table
  std::uint32_t value_start = 0;
};

// An attribute read out: references resolved, nothing else changed.
struct XmlAttr {
  std::uint32_t name = 0;
  std::string_view value;
};

// A node read out whole, for tests and diagnostics; the operations read the records.
struct XmlNode {
  std::optional<NodeId> parent;
  std::vector<XmlAttr> attrs;
  std::size_t text_start = 0;
  std::size_t text_end = 0;
  std::vector<NodeId> children;
  std::optional<std::uint32_t> name;
  std::uint64_t place = 0;
};

// The white space between two tags, when it is one of the common runs (a line
// end and an indent of spaces or of tabs, or a few spaces), is kept as a code
// of one byte instead of in the text buffer: 1-127 a line end and code - 1
// spaces, 129-191 a line end and code - 128 tabs, 192-255 code - 191 spaces;
// 0 none (what lies there, if anything, is in the buffer).
struct XmlGaps {
  std::uint8_t before_start = 0;  // the run just before the node's start tag (its parent's text)
  std::uint8_t before_end = 0;    // the run just before its end tag
};
// The run a code stands for; empty for 0.
std::string_view xml_blank_run(std::uint8_t code) noexcept;

// A record's word past 16 bits, by node.
struct XmlFarWord {
  std::uint32_t node = 0;
  std::uint32_t value = 0;
};

// The node table: one record per node, the attribute table and the value buffer.
// Most elements carry no attribute: those that do are marked a bit each, and
// each holds its first attribute's index in `attr_first`, found by the count of
// marks before it. The blank runs taken out of the text buffer are kept per
// node, and the nodes whose text holds one are marked, so that a text is viewed
// in the buffer unless it must be put together.
struct XmlNodes {
  std::vector<XmlRecord> records;
  std::vector<XmlGaps> gaps;             // per node
  std::vector<std::uint64_t> gap_marks;  // bit n % 64 of word n / 64: node n's text holds a coded run
  std::vector<XmlAttrRecord> attrs;
  std::string values;
  std::vector<std::uint64_t> attr_marks;         // bit n % 64 of word n / 64: node n has attributes
  std::vector<std::uint32_t> attr_marks_before;  // per word, the marks before it
  std::vector<std::uint32_t> attr_first;         // per marked node, in node order
  std::vector<XmlFarWord> far_names;   // rising by node
  std::vector<XmlFarWord> far_places;  // rising by node, once built
  std::vector<XmlFarWord> far_lasts;   // the last descendant's id, rising by node once built
  std::vector<XmlFarWord> far_ends;    // the text's end, rising by node once built

  // The name id in the tree's name table, no_xml_index for the document node.
  std::uint32_t name(NodeId node) const noexcept {
    const std::uint16_t word = records[static_cast<std::size_t>(node)].name_word;
    return word != xml_far_word ? word : far_value(far_names, node, no_xml_index);
  }
  std::uint32_t place(NodeId node) const noexcept {
    const std::uint16_t word = records[static_cast<std::size_t>(node)].place_word;
    return word != xml_far_word ? word : far_value(far_places, node, 0);
  }
  // The last descendant, the node itself when it has none.
  std::uint32_t last(NodeId node) const noexcept {
    const std::uint16_t word = records[static_cast<std::size_t>(node)].span_word;
    return word != xml_far_word ? static_cast<std::uint32_t>(node) + word
                                : far_value(far_lasts, node, static_cast<std::uint32_t>(node));
  }
  std::uint32_t text_end(NodeId node) const noexcept {
    const XmlRecord& r = records[static_cast<std::size_t>(node)];
    return r.text_word != xml_far_word ? r.text_start + r.text_word : far_value(far_ends, node, r.text_start);
  }
  // Node `node`'s name, its record the last so far.
  void set_name(NodeId node, std::uint32_t name) {
    XmlRecord& r = records[static_cast<std::size_t>(node)];
    r.name_word = name < xml_far_word ? static_cast<std::uint16_t>(name) : xml_far_word;
    if (name >= xml_far_word && name != no_xml_index) far_names.push_back({static_cast<std::uint32_t>(node), name});
  }
  // Places, last descendants and text ends come as elements close, each once per
  // node: those past 16 bits are sorted by `sort_far_words` once all have come.
  void set_place(NodeId node, std::uint32_t place) {
    XmlRecord& r = records[static_cast<std::size_t>(node)];
    r.place_word = place < xml_far_word ? static_cast<std::uint16_t>(place) : xml_far_word;
    if (place >= xml_far_word) far_places.push_back({static_cast<std::uint32_t>(node), place});
  }
  void set_last(NodeId node, std::uint32_t last) {
    XmlRecord& r = records[static_cast<std::size_t>(node)];
    const std::uint32_t span = last - static_cast<std::uint32_t>(node);
    r.span_word = span < xml_far_word ? static_cast<std::uint16_t>(span) : xml_far_word;
    if (span >= xml_far_word) far_lasts.push_back({static_cast<std::uint32_t>(node), last});
  }
  void set_text_end(NodeId node, std::uint32_t end) {
    XmlRecord& r = records[static_cast<std::size_t>(node)];
    const std::uint32_t size = end - r.text_start;
    r.text_word = size < xml_far_word ? static_cast<std::uint16_t>(size) : xml_far_word;
    if (size >= xml_far_word) far_ends.push_back({static_cast<std::uint32_t>(node), end});
  }
  // Marks node `node`, the last so far, as having attributes from `first` on.
  [[gnu::always_inline]] void mark_attributes(NodeId node, std::uint32_t first) {
    const std::size_t word = static_cast<std::size_t>(node) / 64;
    while (attr_marks.size() <= word) {
      attr_marks.push_back(0);
      attr_marks_before.push_back(static_cast<std::uint32_t>(attr_first.size()));
    }
    attr_marks[word] |= std::uint64_t{1} << (node % 64);
    attr_first.push_back(first);
  }
  void sort_far_words();
  void mark_gap(NodeId node) {
    const std::size_t word = static_cast<std::size_t>(node) / 64;
    if (gap_marks.size() <= word) gap_marks.resize(word + 1, 0);
    gap_marks[word] |= std::uint64_t{1} << (node % 64);
  }
  bool has_gap(NodeId node) const noexcept {
    const std::size_t word = static_cast<std::size_t>(node) / 64;
    return word < gap_marks.size() && ((gap_marks[word] >> (node % 64)) & 1) != 0;
  }

  std::size_t size() const noexcept { return records.size(); }
  bool empty() const noexcept { return records.empty(); }
  // Null for an id the tree never issued.
  const XmlRecord* record(NodeId node) const noexcept {
    return node < records.size() ? &records[static_cast<std::size_t>(node)] : nullptr;
  }
  // The node's attribute indexes, [first, second).
  std::pair<std::size_t, std::size_t> attr_range(NodeId node) const noexcept;
  std::string_view attr_value(std::size_t attr) const noexcept;
  // Appends the node's children in document order.
  void append_children(NodeId node, std::vector<NodeId>& out) const;
  XmlNode operator[](std::size_t node) const;

 private:
  static std::uint32_t far_value(const std::vector<XmlFarWord>& far, NodeId node, std::uint32_t none) noexcept;
};

// The id index: the value of each `id` or `xml:id` attribute, with the first
// element that carries it.
class XmlIdIndex {
 public:
  // `ids` in document order, each an attribute of `nodes` with its element; a
  // repeated id keeps its first element.
  static XmlIdIndex of(std::span<const std::pair<std::uint32_t, std::uint32_t>> ids, const XmlNodes& nodes);

  std::optional<std::pair<std::string_view, NodeId>> find(std::string_view id) const;
  std::size_t count(std::string_view id) const { return find(id) ? 1 : 0; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  struct Entry {
    std::uint32_t start = 0;  // in keys_
    std::uint32_t size = 0;
    std::uint32_t node = 0;
  };
  std::string_view key(const Entry& entry) const noexcept {
    return std::string_view(keys_).substr(entry.start, entry.size);
  }

  std::string keys_;
  std::vector<Entry> entries_;  // by key
};

struct XmlTree {
  XmlNodes nodes;   // node 0 is the document node, then elements in start-tag order
  NameTable names;  // element and attribute names share one id space
  XmlIdIndex ids;
  std::string text;
  NodeId root = 0;
};

// ---- The tree as a source ---------------------------------------------------

class XmlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_xml::XmlAdapter";

  explicit XmlAdapter(XmlTree tree);
  // Every adapter made is a new source with a serial of its own, and its tree
  // never changes afterwards: it cannot be assigned another.
  XmlAdapter(const XmlAdapter&) = default;
  XmlAdapter(XmlAdapter&&) = default;
  XmlAdapter& operator=(const XmlAdapter&) = delete;
  XmlAdapter& operator=(XmlAdapter&&) = delete;

  const XmlTree& tree() const noexcept { return tree_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  // The attribute's value as the tree keeps it.
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;
  ScalarView default_scalar(NodeId node) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> field_names(NodeId node) const override;
  bool defines_references() const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  // References add no child edges: the element tree is a tree.
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  XmlTree tree_;
};

// ---- Reading and paths -----------------------------------------------------

// The whole document, already decoded, into its tree; nothing of the text is kept.
// What the tree holds is charged, as it grows, to the memory budget of the
// reading open on this thread (nilvo-base), or of one of its own when none is
// open (the text beside it): the records and text as written, every other
// table by its room, a tag's list of attributes while it is read. Past it the
// parse is refused, as it is when the system gives it no more memory. Made
// inside a reading that goes on (a run grafting a member), the finished tree
// stays charged to it.
std::expected<XmlTree, XmlError> parse_xml_tree(std::string_view text, HeldText* held = nullptr);
std::expected<XmlAdapter, XmlError> parse_xml_document(std::string_view text);
// The form the format dispatch holds.
std::expected<std::shared_ptr<const XmlAdapter>, XmlError> parse_xml_shared_document(std::string_view text, HeldText* held = nullptr);

// The element's text content; empty for ids the tree never issued.
std::string xml_node_text(const XmlTree& tree, NodeId node);
// The same viewed in the tree's text buffer; none when it must be put together
// (it holds blank runs kept as codes).
std::optional<std::string_view> xml_node_text_view(const XmlTree& tree, NodeId node);
// The qualified name; none for the document node and for ids the tree never issued.
std::optional<std::string_view> xml_node_name(const XmlTree& tree, NodeId node);

// "/" for the document node, else the qualified names from the root element down,
// each with "[n]" when its parent has several children of that name.
std::string xml_node_path(const XmlTree& tree, NodeId node);

// The encoding label an opening XML declaration names, for bytes not yet decoded.
std::optional<std::string> xml_declared_encoding(std::string_view bytes);

}  // namespace nilvo

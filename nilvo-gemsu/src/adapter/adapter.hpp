#pragma once

// The gemsu source: one gemsu document mounted as a tree. Opening parses the
// text, loads the definition its header names (from the document's own
// directory first, then the built-in library), brings the document to
// canonical form and flattens it into one table of nodes: blocks, inline
// sims, verse (stichoi, strophe, stichos), the lemma and hypograph groups of
// a sim and the core forms (diaphane, verbatim, englossis, enmedia, anaphor,
// axioma, axioma-ref, anchor, milestone, deixis). Text inlines are never
// nodes; their text belongs to the node around them.
//
// Each node carries a kind, a name (the declared sim name, the symbol when
// the definition does not declare it, or the kind word), its text, the
// attributes of its form and at most one reference. References (deixis, mono
// references, anaphors, axioma references) are resolved in one pass once the
// table is complete, so they resolve forwards and backwards alike; what the
// definition declares for a symbol is copied once per distinct symbol.
//
// What it keeps true:
// - Ids are given in pre-order, document order; the root is 0. The table is
//   immutable after opening: no operation adds, resolves or caches anything.
// - Every operation checks the id against the table; an id the source never
//   issued answers none, empty or false.
// - Every node's text (and lemma, hypograph, names, parameters) is a slice of
//   one buffer: the root's text first, in which every contiguous node text
//   lies, then the few texts that are not contiguous (strophes with empty
//   lines) and the short attribute texts, each distinct name written once.
// - The walk is bounded by `max_build_depth` levels of nesting; a deeper tree
//   fails opening with the library's nesting error, never the stack.
// - A taxis above the signed 64-bit range reads as the nearest Float.
// - Names from the document (its definition, an englossis's) reach the
//   file system only through the library's resolver, which refuses any name
//   that could climb out of the directory.
//
// Example:
//   auto doc = open_gemsu("@@@!vendasorik\n@# Intro\nText.\n#@\n", "notes");
//   doc->name(1);                          // "section"
//   gemsu_node_path(*doc, 1);              // "/section(intro)"
//   doc->property(1, "lemma");             // Text "Intro"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-gemsu/src/error/error.hpp"
#include "gemsu/src/parser/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

// How deep the walk of blocks and inlines goes before opening fails.
inline constexpr std::size_t max_build_depth = 4 * gemsu::max_nesting;

enum class GemsuNodeKind : std::uint8_t {
  root = 0,
  para = 1,
  paragraph = 2,
  stichoi = 3,
  strophe = 4,
  stichos = 5,
  endo = 6,
  mono = 7,
  deixis = 8,
  diaphane = 9,
  verbatim = 10,
  englossis = 11,
  enmedia = 12,
  anaphor = 13,
  axioma = 14,
  axioma_ref = 15,
  anchor = 16,
  milestone = 17,
  lemma = 18,
  hypograph = 19,
};

// The kind word and the class word a node's traits begin with; empty for none.
std::string_view gemsu_kind_word(GemsuNodeKind kind) noexcept;
std::string_view gemsu_class_word(GemsuNodeKind kind) noexcept;

// A text of the table: `length` bytes at `offset` of the adapter's buffer.
struct GemsuSlice {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct GemsuReference {
  bool resolved = false;
  bool strict = false;
  NodeId target = 0;  // meaningful only when resolved
  GemsuSlice name;    // what is looked up
  GemsuSlice label;
};

enum class GemsuBracketMatching : std::uint8_t { no, yes, unknown };

struct GemsuSimInfo {
  std::optional<std::string> short_desc;
  std::optional<std::string> long_desc;
  std::optional<std::string> keyword;  // the mono form's
  std::string_view form;               // "endo", "para", "stichoi", "mono"; empty when undeclared
  bool autonym = false;
  GemsuBracketMatching bracket_matching = GemsuBracketMatching::unknown;
};

// What the definition declares for the symbol; an undeclared symbol gives
// no form, no texts and an unknown bracket-matching flag.
GemsuSimInfo sim_info_for(const gemsu::Dialektos& definition, std::string_view symbol);

struct GemsuNode {
  // Which optional fields are present.
  enum Field : std::uint16_t {
    has_parent = 1 << 0,
    has_name = 1 << 1,
    has_ord = 1 << 2,
    has_symbol = 1 << 3,
    has_onym = 1 << 4,
    has_lemma = 1 << 5,
    has_hypograph = 1 << 6,
    has_param = 1 << 7,
    has_scheme = 1 << 8,
    has_value = 1 << 9,
  };
  static constexpr std::uint32_t none = UINT32_MAX;

  GemsuNodeKind kind = GemsuNodeKind::root;
  std::uint16_t fields = 0;
  NodeId parent = 0;
  std::uint64_t ord = 0;  // the taxis as written: unsigned
  GemsuSlice name, text, symbol, onym, lemma, hypograph, param, scheme, value;
  std::uint32_t first_child = 0, child_count = 0;      // in the adapter's child list
  std::uint32_t first_genos = 0, genos_count = 0;      // in the adapter's genos list
  std::uint32_t reference = none;                      // in the adapter's references
  std::uint32_t sim_info = none;                       // in the adapter's declarations
  std::uint32_t place = 0, same_named = 0;             // 1-based among same-named siblings, and their count

  bool has(Field field) const noexcept { return (fields & field) != 0; }
};

class GemsuAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_gemsu::GemsuAdapter";

  // The parts `build_gemsu_tree` fills.
  struct Table {
    std::string buffer;
    std::vector<GemsuNode> nodes;
    std::vector<NodeId> child_list;
    std::vector<GemsuSlice> genos_list;
    std::vector<GemsuReference> references;
    std::vector<GemsuSimInfo> declarations;
    std::string dialect;
    std::optional<std::string> dialect_version;
    std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>> onym_index;
    std::unordered_map<NodeId, std::vector<Link>> referrers;
    std::unordered_set<NodeId> noted;
  };

  explicit GemsuAdapter(Table table);

  // The node, or null for an id the table never issued.
  const GemsuNode* node(NodeId id) const noexcept { return id < table_.nodes.size() ? &table_.nodes[id] : nullptr; }
  std::size_t node_count() const noexcept { return table_.nodes.size(); }
  std::string_view slice(GemsuSlice s) const noexcept {
    return s.length == 0 ? std::string_view{} : std::string_view(table_.buffer).substr(s.offset, s.length);
  }
  std::span<const NodeId> child_ids(const GemsuNode& n) const noexcept {
    return std::span<const NodeId>(table_.child_list).subspan(n.first_child, n.child_count);
  }
  std::vector<std::string> genoses(const GemsuNode& n) const;
  const GemsuReference* reference(const GemsuNode& n) const noexcept {
    return n.reference == GemsuNode::none ? nullptr : &table_.references[n.reference];
  }
  const GemsuSimInfo* sim_info(const GemsuNode& n) const noexcept {
    return n.sim_info == GemsuNode::none ? nullptr : &table_.declarations[n.sim_info];
  }
  const std::string& dialect() const noexcept { return table_.dialect; }
  const std::optional<std::string>& dialect_version() const noexcept { return table_.dialect_version; }
  // The first node bearing the onym.
  std::optional<NodeId> onym_node(std::string_view onym) const;
  bool is_noted(NodeId id) const { return table_.noted.contains(id); }
  // How many distinct sim declarations the table keeps.
  std::size_t declaration_count() const noexcept { return table_.declarations.size(); }
  std::size_t buffer_size() const noexcept { return table_.buffer.size(); }

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  bool has_trait(NodeId node, std::string_view word) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  // A step that names no property follows, and comes back along, the
  // node's one reference ("target").
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override;
  bool is_attached(NodeId node) const override;

  bool is_tree() const override { return true; }
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  bool name_into(NodeId node, std::string& out) const override;
  std::optional<std::string_view> property_text(NodeId node, std::string_view name) const override;

 private:
  // The body of a node: its text less the lemma and hypograph lines, trailing
  // white space dropped; none when nothing is left.
  std::optional<std::string_view> body(const GemsuNode& n) const;
  // A text property as a view of the buffer; `found` false when the name is
  // not a text property.
  std::optional<std::string_view> text_field(const GemsuNode& n, std::string_view name, bool& found) const;

  Table table_;
};

// The tree of a canonical document under its definition. Englossis blocks
// under another definition load it from `directory`; when that fails they
// are walked under the enclosing one. Fails only past `max_build_depth`.
std::expected<GemsuAdapter, gemsu::GemsuError> build_gemsu_tree(gemsu::GemsuDocument document,
                                                                 const gemsu::Dialektos& definition,
                                                                 std::string_view directory);

// A document text read against `directory` (its own directory; empty for the
// working one): parsed as `name` (the file as given, which messages show;
// empty for a text from memory, shown as "<directory>/<memory>.gvx"), its
// definition loaded, canonicalised and built.
std::expected<GemsuAdapter, GemsuBridgeError> open_gemsu(std::string_view text, std::string_view directory,
                                                         std::string_view name = {});

// "/section(intro)/paragraph[2]": each named node up from this one gives its
// name, with "(onym)" when it has one, else "[n]" when its parent has two or
// more children of that name; "/" for the root and for ids never issued.
std::string gemsu_node_path(const GemsuAdapter& source, NodeId node);

}  // namespace nilvo

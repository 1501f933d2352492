#pragma once

// The XML document tree: the in-memory tree of one document (its elements with
// their attributes and text, and the id index that references follow), the
// builder that reads it, and the tree as a source with its node paths.
//
// The builder makes one pass over the shared pull tokenizer and is stricter than
// the structured decode over the same tokens: a repeated attribute, a value it
// cannot read or a second root fails here, and character data has its line ends
// normalised. All character data lies in one buffer in document order, so every
// element's text content is one slice of it. Node 0 is the document node, then
// elements follow in start-tag order, each after its parent. The tree is built
// once, whole, and never changed afterwards; failures are `XmlError` values.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/names/names.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------
// Failures of the XML tree builder.

class XmlError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Syntax, UnknownEntity, Unclosed, NoRoot, TrailingContent };

  static XmlError syntax(ClientError reader_error);
  static XmlError unknown_entity(std::string entity);
  static XmlError unclosed(std::string element);
  static XmlError no_root();
  static XmlError trailing_content();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// ---- The tree ---------------------------------------------------------------

struct XmlAttr {
  std::uint32_t name = 0;  // the qualified name as written, in the tree's name table
  std::string value;       // references resolved, nothing else changed
};

// An element, or the document node (no parent, no name). Its text is the slice
// [text_start, text_end) of the tree's one text buffer: character data lies in
// document order, so every element's text content is contiguous there.
struct XmlNode {
  std::optional<NodeId> parent;
  std::vector<XmlAttr> attrs;
  std::size_t text_start = 0;
  std::size_t text_end = 0;
  std::vector<NodeId> children;
  std::optional<std::uint32_t> name;
  // The 1-based place among the parent's children of the same name, or 0 when
  // the name is the only one of its kind there; set once the tree is complete.
  std::uint64_t place = 0;
};

struct XmlTree {
  std::vector<XmlNode> nodes;  // node 0 is the document node, then elements in start-tag order
  NameTable names;             // element and attribute names share one id space
  std::unordered_map<std::string, NodeId, NameHash, std::equal_to<>> ids;  // first element wins
  std::string text;
  NodeId root = 0;
};

// ---- The tree as a source ---------------------------------------------------

class XmlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_xml::XmlAdapter";

  explicit XmlAdapter(XmlTree tree);

  const XmlTree& tree() const noexcept { return tree_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> field_names(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;

 private:
  XmlTree tree_;
};

// ---- Reading and paths -----------------------------------------------------

// The whole document, already decoded, into its tree; nothing of the text is kept.
std::expected<XmlTree, XmlError> parse_xml_tree(std::string_view text);
std::expected<XmlAdapter, XmlError> parse_xml_document(std::string_view text);
// The form the format dispatch holds.
std::expected<std::shared_ptr<const XmlAdapter>, XmlError> parse_xml_shared_document(std::string_view text);

// The element's text content; empty for ids the tree never issued.
std::string_view xml_node_text(const XmlTree& tree, NodeId node);
// The qualified name; none for the document node and for ids the tree never issued.
std::optional<std::string_view> xml_node_name(const XmlTree& tree, NodeId node);

// "/" for the document node, else the qualified names from the root element down,
// each with "[n]" when its parent has several children of that name.
std::string xml_node_path(const XmlTree& tree, NodeId node);

// The encoding label an opening XML declaration names, for bytes not yet decoded.
std::optional<std::string> xml_declared_encoding(std::string_view bytes);

}  // namespace nilvo

#pragma once

// A PDF as the tree of its objects: the trailer and every indirect object are
// nodes; nested dictionaries and arrays become child nodes, scalar entries
// properties, scalar array items leaves with a value, and indirect references
// edges answered both ways (`links`, `backlinks`).
//
// Kept true:
// - Node 0 is the root (no name), 1 "trailer", 2 "objects"; nodes 3… are the
//   indirect objects in (number, generation) order, named by their /Type name
//   or "object"; the nodes made while expanding them follow, parents before
//   children. The tree is built whole at open and never changes.
// - The build is linear in the objects: containers are expanded with a work
//   stack, references are edges and never expanded, so cycles cost nothing; a
//   reference to an absent object is dropped. Names are interned once per open.
// - Every operation checks its id; one never issued answers none or empty.
// - The property listing is empty: properties are reached by name only. The
//   only metadata is "stream-length", on streams.

#include "nilvo-pdf/src/reader/reader.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// An index into the adapter's interned names.
using PdfNameIndex = std::uint32_t;
inline constexpr PdfNameIndex pdf_no_name = 0xFFFFFFFF;

struct PdfObjectNode {
  std::optional<NodeId> parent;
  std::vector<NodeId> children;
  std::vector<std::pair<PdfNameIndex, Value>> properties;  // in the order added
  std::optional<std::uint64_t> stream_length;              // the "stream-length" metadata
  std::vector<std::pair<PdfNameIndex, NodeId>> references; // (label, target), in the order found
  PdfNameIndex name = pdf_no_name;                          // none only for the root
  std::optional<Value> value;                               // leaves made from scalars
};

class PdfAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_pdf::PdfAdapter";

  PdfAdapter(std::vector<PdfObjectNode> nodes, std::vector<std::string> names);

  std::span<const PdfObjectNode> nodes() const noexcept { return nodes_; }
  // The text of an interned name; empty for `pdf_no_name` or an unknown index.
  std::string_view name_text(PdfNameIndex index) const noexcept;

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  // References are edges (`links`), never properties that resolve.
  bool defines_references() const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;
  bool name_into(NodeId node, std::string& out) const override;

 private:
  const PdfObjectNode* at(NodeId node) const noexcept;

  std::vector<PdfObjectNode> nodes_;
  std::vector<std::string> names_;
  // Per node, the references that point at it: (label, source).
  std::vector<std::vector<std::pair<PdfNameIndex, NodeId>>> referrers_;
};

// A scalar as a value: null, boolean, integer, the 32-bit real widened, a name
// as UTF-8 (invalid sequences U+FFFD), a string through `pdf_text_string`;
// none for containers, streams, references and what is unusable.
std::optional<Value> pdf_value(const PdfObject& object);

// The whole tree of the document in `bytes`, or the reader's load failure.
std::expected<PdfAdapter, PdfError> pdf_structure(std::string bytes);

// "/" and the segments of the named nodes from the top down, joined by "/"; a
// node whose first "id" property is a text is written "{name}({id})". The root
// and ids never issued give "/".
std::string pdf_node_path(const PdfAdapter& tree, NodeId node);

}  // namespace nilvo

#pragma once

// The CBOR document tree: the nodes built from the decoded items, and the tree as
// a source, which the engine reaches through a shared handle.
//
// Two readings: the plain one makes a node of every data item; json2 makes nodes
// only of maps and of arrays that hold containers, and keeps scalar members as
// pairs of their container. Ids are positions in the node list, node 0 the top
// item, parents before children. A member is named by its key's text (numbers in
// decimal, byte strings in hex), an element by its index. Values keep what the
// value model can hold: integers past 64-bit signed become decimal text, byte
// strings hex text, tag 0 and tag 1 date-times instants. The tree never changes
// once built.

#include "nilvo-cbor/src/decode/cbor_items.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

enum class CborNodeKind : std::uint8_t {
  map = 0,
  array = 1,
  string = 2,
  number = 3,
  boolean = 4,
  bytes = 5,
  null = 6,
  instant = 7,  // tag 0 and tag 1 date-times of the plain reading
};

struct CborNode {
  std::optional<std::uint64_t> byte_length;  // byte strings of the plain reading
  std::optional<std::uint64_t> tag;
  std::optional<NodeId> parent;
  std::vector<NodeId> children;
  std::vector<std::pair<std::string, Value>> members;  // json2 only
  std::vector<std::pair<std::uint64_t, Value>> items;  // json2 only
  std::optional<std::string> name;                     // key text or index; none for node 0
  Value value;
  CborNodeKind kind = CborNodeKind::null;
};

class CborAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_cbor::CborAdapter";

  // Ids are positions in `nodes`, node 0 the top item, parents before children.
  CborAdapter(std::vector<CborNode> nodes, bool json2);

  const std::vector<CborNode>& nodes() const noexcept { return nodes_; }
  bool json2() const noexcept { return json2_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;

 private:
  std::vector<CborNode> nodes_;
  NodeId root_ = 0;
  bool json2_ = false;
};

// "map", "array", "string", "number", "boolean", "bytes", "null", "instant".
std::string_view cbor_kind_word(CborNodeKind kind) noexcept;

// The tree of the first data item of `bytes`; what follows that item is ignored.
std::expected<CborAdapter, CborError> read_cbor_tree(std::string_view bytes, bool json2);
// The same tree, in the handle the engine holds it by.
std::expected<SharedSource, CborError> parse_cbor_document(std::string_view bytes, bool json2);

// "/" and the names from below node 0 down to the node, unescaped; node 0 and ids
// the tree never issued give "/".
std::string cbor_node_path(const CborAdapter& tree, NodeId node);

}  // namespace nilvo

#pragma once

// The Neptune source: a graph as a read-only tree. The root holds one group
// per node label (from the statistics summary, else one openCypher query;
// sorted, no duplicates); a group lists its nodes on first need, each named
// by its first key property found (else its id) and placed under its first
// label's group. Relationships are read once per node and direction and kept
// with their properties; `resolve` follows a value to the node of a label
// whose first key property (or id) holds it. Labels and property names enter
// the statements only through `quote_cypher_identifier`, values through
// `cypher_literal`. A failed request after open is recorded as the run's
// source error and stores nothing, so the next call asks again. Ids are
// arena indices: one never issued answers empty; no arena reference is held
// across a request.

#include "nilvo-cypher/src/tree/graph_adapter.hpp"
#include "nilvo-neptune/src/error/error.hpp"
#include "nilvo-neptune/src/request/request.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace nilvo {

class NeptuneAdapter final : public GraphAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_neptune::NeptuneAdapter";

  NeptuneAdapter(NeptuneConnection connection, std::vector<std::string> labels);

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // The node of a node object: found by "~id", or made; none without a string "~id".
  std::optional<NodeId> intern_node(const Document& object) const;
  // The node's relationships in one direction: from the cache, else one
  // statement (a failure recorded and nothing stored).
  EdgeList read_relationships(NodeId node, LinkDirection direction) const override;


 private:
  std::vector<NodeId> list_label(NodeId node) const override;

  NeptuneConnection connection_;
};

// The label statement the open falls back to.
inline constexpr std::string_view neptune_label_query = "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l";

// Reads the target, the region, the credentials and the labels.
std::expected<std::shared_ptr<const NeptuneAdapter>, NeptuneError> open_neptune_source(std::string_view target);

std::string neptune_node_path(const NeptuneAdapter& source, NodeId node);

}  // namespace nilvo

#pragma once

// The Neo4j source: a database as a read-only tree. The root holds one label
// node per label read at open (sorted by bytes); a label node lists its nodes
// on first need, each named by its first key property found (else the tail of
// its element id) and placed under its first label. Relationships are
// references (outgoing) and referrers (incoming), read once per node and
// direction (or in batches of 500 by `prefetch`) with their properties kept;
// `resolve` follows a value into a label by its first key property (or by
// id). Names enter statements only through `quote_cypher_identifier`, values
// only as parameters. A failed statement after open is recorded as the run's
// source error and stores nothing, so the next call asks again. Ids are arena
// indices: one never issued answers empty; no arena reference is held across
// a statement.

#include "nilvo-cypher/src/tree/graph_adapter.hpp"
#include "nilvo-neo4j/src/error/error.hpp"
#include "nilvo-neo4j/src/http/http.hpp"
#include "nilvo-neo4j/src/target/target.hpp"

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

inline constexpr std::size_t neo4j_prefetch_batch = 500;

class Neo4jAdapter final : public GraphAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_neo4j::Neo4jAdapter";

  Neo4jAdapter(Neo4jTarget target, std::vector<std::string> labels, std::vector<std::string> rel_types);

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;
  void prefetch(std::span<const NodeId> nodes, LinkDirection direction) const override;

  // The node of a row's cells (element id, labels, properties): found or made.
  std::optional<NodeId> intern_row(DocumentItems cells) const;
  EdgeList read_relationships(NodeId node, LinkDirection direction) const override;


 private:
  std::vector<NodeId> list_label(NodeId node) const override;
  std::optional<Value> count(NodeId node, bool outgoing) const;

  Neo4jTarget target_;
  std::vector<std::string> rel_types_;
};

// Reads the target, then the labels and relationship types.
std::expected<std::shared_ptr<const Neo4jAdapter>, Neo4jError> open_neo4j_source(std::string_view target);

std::string neo4j_node_path(const Neo4jAdapter& source, NodeId node);

}  // namespace nilvo

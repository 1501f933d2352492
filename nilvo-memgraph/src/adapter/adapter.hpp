#pragma once

// The Memgraph source: a database as a read-only tree over the shared graph
// tree, read through the pooled Bolt client. The root holds one label node
// per label (in the label statement's order); a label node lists its nodes on
// first need, ordered by each key property in turn (else by id), each named
// by its first key property found (else its integer id) and placed under its
// first label; properties are kept sorted by name. Relationships are
// references (outgoing) and referrers (incoming), read once per node and
// direction with their properties kept; `resolve` follows a value into a
// label by its first key property (or by id). Statements carry no
// parameters: names go through `quote_cypher_identifier`, values through
// `cypher_literal`, ids in decimal. A failed statement after open is
// recorded as the run's source error and stores nothing, so the next call
// asks again. Statements run to completion inside the call, on its thread.

#include "nilvo-cypher/src/tree/graph_adapter.hpp"
#include "nilvo-memgraph/src/bolt/client.hpp"
#include "nilvo-memgraph/src/error/error.hpp"
#include "nilvo-memgraph/src/target/target.hpp"

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class MemgraphAdapter final : public GraphAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_memgraph::MemgraphAdapter";

  // Reads the target, connects and reads the labels.
  static std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> open(std::string_view target);
  // The same with the client options given (the tests shorten the connect bound).
  static std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> open(const MemgraphTarget& target,
                                                                                   BoltOptions options);
  using GraphAdapter::node_path;
  static std::string node_path(const MemgraphAdapter& source, NodeId node) { return source.node_path(node); }

  MemgraphAdapter(std::unique_ptr<BoltClient> client, std::vector<std::string> labels, std::vector<std::string> keys);

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  EdgeList read_relationships(NodeId node, LinkDirection direction) const override;

  // One statement's rows, or the client's error.
  std::expected<BoltResult, MemgraphError> run_statement(std::string_view statement) const;
  // The node a Bolt node value shows, found by its id or made; none for another value.
  std::optional<NodeId> intern_node(const BoltValue& value) const;

 private:
  std::vector<NodeId> list_label(NodeId node) const override;

  std::unique_ptr<BoltClient> client_;
};

std::expected<std::shared_ptr<const MemgraphAdapter>, MemgraphError> open_memgraph_source(std::string_view target);

}  // namespace nilvo

#pragma once

// The FalkorDB source: one graph as a read-only tree over the shared graph
// tree. The root holds one label node per label read at open (sorted by
// bytes); a label node lists its nodes on first need, each named by its first
// key property found (else its id) and placed under its first label.
// Relationships are references (outgoing) and referrers (incoming), read once
// per node and direction with their properties kept; `resolve` follows a
// value into a label by its first key property (or by id). Names enter the
// statements only through `quote_cypher_identifier`, values through
// `cypher_literal`, ids in decimal. A failed statement after open is recorded
// as the run's source error and stores nothing, so the next call asks again.
// One connection, one statement at a time; no arena reference across one.

#include "nilvo-cypher/src/tree/graph_adapter.hpp"
#include "nilvo-falkordb/src/error/error.hpp"
#include "nilvo-falkordb/src/reply/reply.hpp"
#include "nilvo-falkordb/src/target/target.hpp"
#include "nilvo-redis/src/client/connection.hpp"

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class FalkorAdapter final : public GraphAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_falkordb::FalkorAdapter";

  FalkorAdapter(FalkorTarget target, RedisConnection connection, std::vector<std::string> labels,
                std::vector<std::string> rel_types, FalkorSchema schema);

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // The node a reply cell shows, found by its id or made; none for no entity.
  std::optional<NodeId> intern_node(const RedisReply& cell) const;
  EdgeList read_relationships(NodeId node, LinkDirection direction) const override;


 private:
  std::vector<NodeId> list_label(NodeId node) const override;

  // The cell decoded; when it names an id the schema does not hold yet (a label,
  // type or key made since), the schema is read again and the cell once more.
  template <class Decode>
  auto decoded(Decode decode) const -> decltype(decode(std::declval<FalkorDecoding&>()));
  bool refresh_schema() const;

  FalkorTarget target_;
  mutable RedisConnection connection_;
  std::vector<std::string> rel_types_;
  mutable FalkorSchema schema_;
};

// The names of labels, relationship types and property keys by id, as the server numbers them.
std::expected<FalkorSchema, FalkordbError> read_falkor_schema(RedisConnection& connection, std::string_view graph);

// Reads the target, connects, and reads the labels and relationship types. Each
// reply has the Redis client's deadline (its `read_timeout`, 120 seconds).
std::expected<std::shared_ptr<const FalkorAdapter>, FalkordbError> open_falkor_source(std::string_view target,
                                                                                      RedisOptions options = {});

std::string falkor_node_path(const FalkorAdapter& source, NodeId node);

}  // namespace nilvo

#pragma once

// The Apache AGE source: one graph of a PostgreSQL database that carries the
// AGE extension, as the shared graph tree. The root holds one label node per
// vertex label read at open (in the catalogue's order, AGE's own "_" labels
// left out); a label node lists its vertices on first need, each named by its
// first key property found (else its graph id) and placed under its label.
// Edges are references (outgoing) and referrers (incoming), read once per
// vertex and direction with their properties kept (the first edge of a
// source, label and target wins); `resolve` follows a value into a label by
// its first key property (or by graph id).
//
// One libpq connection, blocking on the calling thread: each statement runs
// to completion inside the call that needs it, through the simple query
// protocol, its rows read one at a time. Catalogue questions are plain SQL;
// every graph question is a Cypher statement wrapped in ag_catalog.cypher()
// (sql.hpp), names written by `quote_cypher_identifier`, values by
// `cypher_literal`. A failed statement after open is recorded as the run's
// source error and stores nothing, so the next call asks again. Ids are arena
// indices: one never issued answers empty; no arena reference is held across
// a statement.

#include "nilvo-age/src/error/error.hpp"
#include "nilvo-age/src/target/target.hpp"
#include "nilvo-cypher/src/tree/graph_adapter.hpp"
#include "nilvo-postgres/src/connect/connect.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class AgeAdapter final : public GraphAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_age::AgeAdapter";

  // Connects, runs the set-up statement, reads the labels and checks the graph.
  static std::expected<std::shared_ptr<const AgeAdapter>, AgeError> open(std::string_view target);

  AgeAdapter(AgeTarget target, SharedPostgresConnection connection, std::vector<std::string> vertex_labels,
             std::vector<std::string> edge_labels);

  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  EdgeList read_relationships(NodeId node, LinkDirection direction) const override;

  // One row at a time, its cells as text (a NULL as empty).
  using RowSink = std::function<void(std::span<const std::string_view> cells)>;
  // Runs one SQL text with the simple query protocol.
  std::expected<void, AgeError> sql_rows(const std::string& sql, const RowSink& sink) const;
  // Runs one Cypher statement of `columns` result columns on the graph.
  std::expected<void, AgeError> run_cypher(std::string_view statement, std::size_t columns, const RowSink& sink) const;

  // The vertex an agtype cell shows, found by its graph id or made; none for
  // a cell that does not read or has no id or label.
  std::optional<NodeId> intern_cell(std::string_view cell) const;
  std::optional<NodeId> intern_vertex(const Document& parsed) const;

  using GraphAdapter::node_path;
  static std::string node_path(const AgeAdapter& source, NodeId node) { return source.node_path(node); }

 private:
  std::vector<NodeId> list_label(NodeId node) const override;

  AgeTarget target_;
  SharedPostgresConnection connection_;
  std::vector<std::string> edge_labels_;
};

inline std::expected<std::shared_ptr<const AgeAdapter>, AgeError> open_age_source(std::string_view target) {
  return AgeAdapter::open(target);
}

}  // namespace nilvo

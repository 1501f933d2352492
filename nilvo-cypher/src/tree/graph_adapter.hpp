#pragma once

// What the Cypher graph sources answer alike, over their graph tree and
// relationship cache: names, parents, traits, properties and paths from the
// tree; a label node's children listed by the source on first need; links
// and backlinks through the source's relationship read; a relationship's
// property from the kept table, else after reading its start's outgoing
// relationships. A step that follows a property must name its label.

#include "nilvo-cypher/src/edge_cache/edge_cache.hpp"
#include "nilvo-cypher/src/tree/tree.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class GraphAdapter : public Adapter {
 public:
  GraphAdapter(std::vector<std::string> labels, std::vector<std::string> keys);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  bool walks_for_references() const override;
  bool needs_reference_label(NodeId node, std::string_view property) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  bool defines_references() const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;

  // The node's relationships in one direction, from the cache or the server.
  virtual EdgeList read_relationships(NodeId node, LinkDirection direction) const = 0;

  std::string node_path(NodeId node) const { return tree_.node_path(node); }
  std::size_t node_count() const noexcept { return tree_.size(); }
  const std::vector<std::string>& labels() const noexcept { return tree_.labels(); }

 protected:
  // The metadata names of the root, a label node or a graph node, by the
  // node's kind; none for an id never issued.
  std::span<const std::string_view> names_by_kind(NodeId node, std::span<const std::string_view> root,
                                                  std::span<const std::string_view> label,
                                                  std::span<const std::string_view> graph) const;

  // A label node's nodes read from the server and kept; empty after a failure (recorded).
  virtual std::vector<NodeId> list_label(NodeId node) const = 0;

  mutable GraphTree tree_;
  mutable EdgeCache edges_;
};

}  // namespace nilvo

#pragma once

// The SPARQL source: an endpoint as a read-only tree of the classes found at
// open (every rdf:type object), their members listed on first need, and each
// resource's literal triples as properties, its IRI triples as links, and
// the triples that point at it as backlinks. Each class lists its members
// as nodes of its own; a resource met through links or backlinks is its
// member node under its first class (in the class list's order), else a
// node of its own, so a node's parent and a listing are the same whichever
// query ran first (with a key, a label is the key's value in the lang, else
// the IRI's local name). A class's
// members and a resource's triples are read once and kept; backlinks and
// "n-rows" are asked anew. A failed request after open is recorded as the
// run's source error ("sparql: listing class {IRI}: …") and nothing read in
// it is kept, so the next call asks again; an IRI that may not be written
// into a query sends nothing and answers as for no rows. Ids are arena
// indices: one never issued answers empty. No arena reference is held across
// a request.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-sparql/src/error/error.hpp"
#include "nilvo-sparql/src/target/target.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// A resource's triples: literal values by predicate label (first appearance
// order, labels distinct, lists non-empty), and IRI objects in row order.
struct ResourceTriples {
  std::vector<std::pair<std::string, std::vector<Value>>> properties;
  std::vector<std::pair<std::string, std::string>> links;
};

struct SparqlNode {
  enum class Kind : std::uint8_t { Root, Class, Resource };

  std::optional<NodeId> parent;
  std::optional<std::string> label;
  Kind kind = Kind::Root;
  std::string iri;                          // Class, Resource
  std::optional<bool> complete;             // Class: none until listed
  std::optional<std::vector<NodeId>> children;  // Class: none until listed
  std::optional<ResourceTriples> triples;   // Resource: none until read
};

class SparqlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_sparql::SparqlAdapter";

  SparqlAdapter(SparqlTarget target, std::vector<std::string> class_iris);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  bool defines_references() const override;

  // The node a link or backlink reaches for the IRI: its member node under
  // its first class (the class list's order, asked of the server), else one
  // of its own; made (with its label) when new. None when a query failed
  // (recorded; no node made).
  std::optional<NodeId> intern_resource(const std::string& iri) const;
  // The member node of the IRI under the class node; made when new.
  std::optional<NodeId> intern_member(const std::string& iri, NodeId class_node) const;
  // A copy of the node's triples, read on first need; empty for the root and classes.
  ResourceTriples resource_triples(NodeId node) const;
  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  const SparqlNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  // The members listed and kept; false when the listing failed (recorded).
  bool list_members(NodeId node) const;
  std::optional<NodeId> make_resource(const std::string& iri, std::optional<NodeId> parent) const;

  SparqlTarget target_;
  std::size_t class_count_ = 0;
  mutable std::vector<SparqlNode> nodes_;
  mutable std::unordered_map<std::string, NodeId> resources_;  // by IRI: what links reach
  mutable std::unordered_map<std::string, NodeId> members_;    // by class node and IRI
};

// Reads the target and lists the classes; failures are the target error or
// "sparql: {why}".
std::expected<std::shared_ptr<const SparqlAdapter>, SparqlError> open_sparql_source(std::string_view target);

std::string sparql_node_path(const SparqlAdapter& source, NodeId node);

}  // namespace nilvo

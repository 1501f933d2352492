/*
 * Answers Adapter queries from plain public fields that a test fills in before, or changes
 * between, the calls it makes. The children, name, parent and traits queries go through one lookup
 * in `entries`, while links and reference properties have maps of their own. Most remaining
 * queries ignore their arguments and return one preset answer, whichever node or text they are
 * asked about. The overrides are const, so the call counter and the argument logs are mutable. A
 * node missing from a table gets an empty answer, not an error.
 */
#pragma once

// A source over a table of nodes for the mount tree's tests: children, name and parent
// from the table, a few scripted answers, and a count of every call, so that a test can
// tell whether the tree asked it at all.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::testing {

struct Entry {
  // Unset for the root, and for an entry that exists just because a child was added under it.
  std::optional<NodeId> parent;
  std::optional<std::string> name;
  std::vector<NodeId> children;  // set directly to script ids the table does not hold
  std::vector<std::string> traits;
};

class TableSource : public Adapter {
 public:
  // The root is entered at once with no parent, so a fresh source is already a valid tree of one
  // node. A nonzero id such as 7 lets a test tell the root apart from a default id of 0.
  explicit TableSource(NodeId root_id = 0, std::optional<std::string> root_name = std::nullopt) : root_(root_id) {
    entries[root_id] = Entry{std::nullopt, std::move(root_name), {}, {}};
  }

  // Adds a node under `parent` (appended to its children).
  NodeId add(NodeId id, NodeId parent, std::optional<std::string> name, std::vector<std::string> traits = {}) {
    // Assignment replaces an entry already held under this id, dropping its children, so add a
    // parent before its children.
    entries[id] = Entry{parent, std::move(name), {}, std::move(traits)};
    // Indexing creates a nameless, parentless entry if `parent` is not in the table yet.
    entries[parent].children.push_back(id);
    return id;
  }

  NodeId root() const override {
    ++calls;
    return root_;
  }
  // Leaves `calls` unchanged, as does `links_depend_on_target`, so a test that compares counts
  // will not see these two.
  std::vector<NodeId> non_tree_nodes() const override { return outside; }
  std::vector<NodeId> children(NodeId node) const override {
    ++calls;
    const Entry* entry = find(node);
    return entry ? entry->children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override {
    ++calls;
    const Entry* entry = find(node);
    return entry ? entry->name : std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    ++calls;
    const Entry* entry = find(node);
    return entry ? entry->parent : std::nullopt;
  }
  std::vector<std::string> traits(NodeId node) const override {
    ++calls;
    const Entry* entry = find(node);
    return entry ? entry->traits : std::vector<std::string>{};
  }
  std::optional<std::string> reference_property(NodeId node) const override {
    ++calls;
    auto it = references.find(node);
    if (it == references.end()) return std::nullopt;
    return it->second;
  }
  std::optional<bool> may_link(NodeId from, NodeId to) const override {
    ++calls;
    // Logged as (from, to) in call order, so a test can check which pairs were asked about and in
    // which direction.
    link_pairs.push_back({from, to});
    return may_link_answer;
  }
  bool links_depend_on_target() const override { return true; }
  std::vector<Link> links(NodeId node) const override {
    ++calls;
    auto it = link_table.find(node);
    return it == link_table.end() ? std::vector<Link>{} : it->second;
  }
  std::optional<NodeId> resolve(NodeId, std::string_view, std::optional<std::string_view>) const override {
    ++calls;
    return resolve_answer;
  }
  std::optional<std::vector<NodeId>> lookup_by_value(std::string_view scope_path, std::string_view,
                                                     const Value&) const override {
    ++calls;
    // The views are valid for the duration of the call at least, but the log outlives it, so the
    // path is stored as an owned string.
    lookup_paths.emplace_back(scope_path);
    return lookup_answer;
  }
  std::optional<std::vector<NodeId>> match_by_value(std::string_view scope_path, std::string_view,
                                                    std::optional<std::string_view>, NodeId source_node) const override {
    ++calls;
    // Path and source node are joined by one space: path "a/b" with node 7 is logged as "a/b 7".
    match_calls.push_back(std::string(scope_path) + " " + std::to_string(source_node));
    // Shares `lookup_answer` with `lookup_by_value`; the two logs show which one was asked.
    return lookup_answer;
  }
  std::vector<AnchorLocation> path_anchors() const override {
    ++calls;
    return anchors;
  }
  std::optional<NodeId> resolve_address(std::string_view) const override {
    ++calls;
    return address_answer;
  }
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep&) const override {
    ++calls;
    // Copies the span's elements, since the caller's storage may be gone when the test reads the
    // log.
    estimate_paths.emplace_back(path.begin(), path.end());
    return estimate;
  }
  void prefetch(std::span<const NodeId> nodes, LinkDirection) const override {
    ++calls;
    prefetched.emplace_back(nodes.begin(), nodes.end());
  }
  std::uint32_t quantifier_hint() const override {
    ++calls;
    return hint;
  }
  OriginRecord origin(NodeId) const override {
    ++calls;
    return origin_answer;
  }
  OriginList origins(NodeId) const override {
    ++calls;
    return origins_answer;
  }
  std::optional<UnitResolution> parse_literal(std::string_view) const override {
    ++calls;
    return literal_answer;
  }

  std::map<NodeId, Entry> entries;
  std::map<NodeId, std::string> references;
  std::vector<NodeId> outside;  // the non-tree nodes
  std::map<NodeId, std::vector<Link>> link_table;
  std::optional<bool> may_link_answer;
  std::optional<NodeId> resolve_answer;
  std::optional<std::vector<NodeId>> lookup_answer;
  std::vector<AnchorLocation> anchors;
  std::optional<NodeId> address_answer;
  std::optional<StepEstimate> estimate;
  std::uint32_t hint = 32;
  OriginRecord origin_answer;
  OriginList origins_answer;
  std::optional<UnitResolution> literal_answer;

  // Grows by one per counted query and is never reset here, so tests compare it before and after a
  // step.
  mutable int calls = 0;
  mutable std::vector<std::pair<NodeId, NodeId>> link_pairs;
  mutable std::vector<std::string> lookup_paths;
  mutable std::vector<std::string> match_calls;
  mutable std::vector<std::vector<std::string>> estimate_paths;
  mutable std::vector<std::vector<NodeId>> prefetched;

 private:
  // The pointer stays valid while other entries are added, because std::map does not move its
  // nodes; replacing the same id changes what it points to.
  const Entry* find(NodeId node) const {
    auto it = entries.find(node);
    return it == entries.end() ? nullptr : &it->second;
  }

  NodeId root_;
};

}  // namespace nilvo::testing

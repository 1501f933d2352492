/*
 * Answers a hop's questions about references from maps and switches that a test fills in before
 * hopping, while nodes and edges still come from the base graph source. A hop written as text is
 * parsed into a step, evaluated from one node, and returned as the list of nodes reached. On the
 * way the overrides count reads and log lookups, so a test can check how an answer was found as
 * well as what it was. Counts and log keep growing from hop to hop until the test clears them.
 * Refusals are left in the run frame, so an empty list alone does not tell a refusal from a hop
 * that leads nowhere.
 */
#pragma once

// The graph source with scripted references for the reference hops: targets
// per (node, property, label), a source's own lookups, its answers about
// references and the walk, and a log of what the hops asked. Properties are
// only the values set (a missing one is none), each read counted.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"

#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace nilvo::testing {

class ReferenceSource : public GraphSource {
 public:
  using GraphSource::GraphSource;

  // `from`'s property leads to `to` when followed with `label` ("" for none).
  ReferenceSource& refer(NodeId from, std::string property, NodeId to, std::string label = "") {
    // The label is part of the key, so one property can lead to different nodes under different
    // labels; scripting the same triple again replaces the target.
    targets[{from, std::move(property), std::move(label)}] = to;
    return *this;
  }

  std::vector<NodeId> children(NodeId node) const override {
    // Counted before the base answers, so a test can tell one shared walk of a scope from one walk
    // per context node.
    ++children_of[node];
    return GraphSource::children(node);
  }
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    // A read of a property the node lacks is counted too, since the count is taken before the
    // lookup.
    ++property_reads[{node, std::string(name)}];
    auto it = values.find({node, std::string(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override {
    // A missing label is logged as "-" but looked up as "", the default that refer() files. A
    // label that was not scripted finds nothing, even when the same property has a target without
    // one.
    asked.push_back("resolve(" + std::to_string(node) + ", " + std::string(property) + ", " +
                    std::string(label.value_or("-")) + ")");
    auto it = targets.find({node, std::string(property), std::string(label.value_or(""))});
    if (it == targets.end()) return std::nullopt;
    return it->second;
  }
  bool defines_references() const override { return defines; }
  bool walks_for_references() const override { return walkable; }
  bool needs_reference_label(NodeId node, std::string_view property) const override {
    return lacking_target.contains({node, std::string(property)});
  }
  std::optional<std::string> reference_label(NodeId node) const override {
    auto it = containers.find(node);
    if (it == containers.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> field_names(NodeId node) const override {
    auto it = fields.find(node);
    return it == fields.end() ? std::vector<std::string>{} : it->second;
  }
  std::optional<bool> may_link(NodeId from, NodeId to) const override {
    // Two levels of optional: unset leaves the question to the base class, while a set outer value
    // is the answer for any pair of nodes, and an empty inner one means "unknown".
    if (may) return *may;
    return GraphSource::may_link(from, to);
  }
  bool links_depend_on_target() const override { return depends_on_target; }
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override {
    asked.push_back("referrers_of(" + std::to_string(node) + ", " + std::string(property.value_or("-")) + ", " +
                    std::string(label.value_or("-")) + ")");
    // The scripted list is returned whatever the arguments are. Unset means the source has no
    // answer of its own and the hop must find the referrers itself; an empty list would be an
    // answer.
    return whole_answer;
  }
  std::optional<std::vector<NodeId>> match_by_value(std::string_view scope, std::string_view property,
                                                    std::optional<std::string_view> label,
                                                    NodeId node) const override {
    asked.push_back("match_by_value(" + std::string(scope) + ", " + std::string(property) + ", " +
                    std::string(label.value_or("-")) + ", " + std::to_string(node) + ")");
    // The list may hold wrong nodes on purpose: with {6, 7} scripted for node 5, the hop has to
    // drop 7, whose property leads to 6.
    return scoped_answer;
  }
  std::optional<std::vector<NodeId>> lookup_by_value(std::string_view scope, std::string_view property,
                                                     const Value& value) const override {
    asked.push_back("lookup_by_value(" + std::string(scope) + ", " + std::string(property) + ", " +
                    display_text(value) + ")");
    // As with the scoped answer, the hop checks these candidates again; of {11, 10} for the value
    // 2, only 11 holds that id.
    return value_answer;
  }
  // The label takes no part in the key, and the call is not logged.
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view>) const override {
    auto it = external.find({node, std::string(property)});
    if (it == external.end()) return std::nullopt;
    return it->second;
  }
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override {
    // Keyed by the node the fragment is resolved from, so "#frag" under node 7 says nothing about
    // "#frag" under another document.
    auto it = fragments.find({base, std::string(fragment)});
    if (it == fragments.end()) return std::nullopt;
    return it->second;
  }

  // How many times a node's property was read.
  int reads_of(NodeId node, const std::string& name) const {
    // find() rather than operator[] keeps this const and adds no entry for a property that was
    // never read.
    auto it = property_reads.find({node, name});
    return it == property_reads.end() ? 0 : it->second;
  }
  int property_reads_total() const {
    int total = 0;
    for (const auto& [key, count] : property_reads) total += count;
    return total;
  }

  std::map<std::tuple<NodeId, std::string, std::string>, NodeId> targets;
  // References and the walk are on by default; a test of a refusal switches them off.
  bool defines = true;
  bool walkable = true;
  bool depends_on_target = false;
  std::set<std::pair<NodeId, std::string>> lacking_target;
  std::map<NodeId, std::string> containers;
  std::map<NodeId, std::vector<std::string>> fields;
  std::optional<std::optional<bool>> may;
  std::optional<std::vector<NodeId>> whole_answer;
  std::optional<std::vector<NodeId>> scoped_answer;
  std::optional<std::vector<NodeId>> value_answer;
  std::map<std::pair<NodeId, std::string>, ExternalReference> external;
  std::map<std::pair<NodeId, std::string>, NodeId> fragments;

  // Mutable because the overrides that write these records are const.
  mutable std::map<NodeId, int> children_of;
  mutable std::map<std::pair<NodeId, std::string>, int> property_reads;
  mutable std::vector<std::string> asked;
};

// The hop written after "/x" in `text` ("->*", "::k-->t", "<--(/s/*::p)"), as
// the parser builds it.
inline PlainStep hop_after_step(std::string_view text) {
  // The "/x" in front gives the arrow a step to follow, which makes the wanted hop the second step
  // of the first branch.
  std::optional<Query> query = parse_text("/x" + std::string(text));
  if (!query || query->branches.empty() || query->branches[0].steps.size() < 2) {
    // ADD_FAILURE is used because gtest's fatal assertions cannot stand in a function that returns
    // a value; the blank step lets the caller carry on with the test already failed.
    ADD_FAILURE() << "no second hop in /x" << text;
    return PlainStep{};
  }
  auto* plain = std::get_if<PlainStep>(&query->branches[0].steps[1].node);
  if (plain == nullptr) {
    ADD_FAILURE() << "not a plain hop: " << text;
    return PlainStep{};
  }
  // The step is moved out because the query that holds it ends with this function.
  return std::move(*plain);
}

// The hop from `from`, its nodes in order.
inline std::vector<NodeId> hop_nodes(const Adapter& source, NodeId from, const PlainStep& hop, EvalEnv env = {}) {
  std::vector<NodeId> out;
  // Evaluation appends to the list, which starts empty here, so the result holds this hop's nodes
  // alone, with duplicates kept as the hop gives them.
  evaluate_hop(source, from, hop, env, {}, {}, out);
  return out;
}
inline std::vector<NodeId> hop_nodes(const Adapter& source, NodeId from, std::string_view text) {
  return hop_nodes(source, from, hop_after_step(text));
}

}  // namespace nilvo::testing

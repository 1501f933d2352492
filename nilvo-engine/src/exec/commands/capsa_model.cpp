#include "nilvo-engine/src/exec/commands/capsa_model.hpp"

#include "nilvo-base/src/names/names.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace nilvo {

NodeSample node_sample_of_node(NodeId node, std::uint32_t command) {
  NodeSample sample;
  sample.note(NodeRef{node, command});
  return sample;
}

NodeSet node_set_of_node(NodeId node, std::uint32_t command) {
  return NodeSet{node_sample_of_node(node, command), nullptr};
}

NodeSet node_set_of_sample(NodeSample sample) { return NodeSet{sample, nullptr}; }

NodeSet copy_node_list(const NodeSet& set) { return NodeSet{set.sample, nullptr}; }

NodeSet node_set_from_parts(std::vector<NodePart> parts) {
  NodeSample sample;
  for (const NodePart& part : parts) sample.merge(part.nodes.sample);
  return NodeSet{sample, std::make_shared<const std::vector<NodePart>>(std::move(parts))};
}

NodeSet node_set_of_positions(std::vector<NodeSet> sets) {
  std::vector<NodePart> parts;
  parts.reserve(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) parts.emplace_back(std::to_string(i), std::move(sets[i]));
  return node_set_from_parts(std::move(parts));
}

NodeSet part_named(const NodeSet& set, std::string_view name) {
  if (set.parts) {
    for (const NodePart& part : *set.parts) {
      if (part.name == name) return NodeSet{part.nodes.sample, part.nodes.parts};
    }
  }
  return copy_node_list(set);
}

NodeSet part_at_position(const NodeSet& set, std::uint64_t position) {
  return part_named(set, std::to_string(position));
}

std::vector<NodeId> resolution_candidates(const std::vector<std::pair<NodeId, std::uint64_t>>& candidates,
                                          std::uint8_t mode) {
  std::vector<NodeId> kept;
  if (candidates.empty()) return kept;
  if (mode == 0) {
    kept.reserve(candidates.size());
    for (const auto& candidate : candidates) kept.push_back(candidate.first);
    return kept;
  }
  std::uint64_t wanted = candidates.front().second;
  for (const auto& candidate : candidates) {
    wanted = mode == 1 ? std::min(wanted, candidate.second) : std::max(wanted, candidate.second);
  }
  for (const auto& candidate : candidates) {
    if (candidate.second == wanted) kept.push_back(candidate.first);
  }
  return kept;
}

std::optional<std::uint64_t> sibling_count(const Adapter& source, NodeId node) {
  const std::optional<NodeId> parent = source.parent(node);
  if (!parent) return std::nullopt;
  const std::size_t children = source.children(*parent).size();
  return children == 0 ? 0 : static_cast<std::uint64_t>(children - 1);
}

bool glob_matches(std::string_view name, std::string_view pattern) {
  const auto glob = compile_glob(pattern);
  return glob.has_value() && glob_matches(*glob, name);
}

}  // namespace nilvo

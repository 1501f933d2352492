#pragma once

// The step-test tree source with per-node properties, text and metadata added,
// counting what the operand tests ask of them; one that logs the prefetch
// hints; and one that notes the topic a walk runs under.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::testing {

class ValueSource : public TreeSource {
 public:
  using TreeSource::TreeSource;

  ValueSource& set_property(NodeId node, std::string name, Value value) {
    properties_[node][std::move(name)] = std::move(value);
    return *this;
  }
  ValueSource& set_metadata(NodeId node, std::string name, Value value) {
    metadata_[node][std::move(name)] = std::move(value);
    return *this;
  }
  ValueSource& set_text(NodeId node, Value value) {
    texts_[node] = std::move(value);
    return *this;
  }
  // The names `metadata_names` gives for every node.
  ValueSource& list_metadata_names(std::vector<std::string_view> names) {
    metadata_names_ = std::move(names);
    return *this;
  }

  std::optional<Value> property(NodeId node, std::string_view name) const override {
    ++property_calls[std::string(name)];
    reads.push_back(std::string(name) + "@" + std::to_string(node));
    if (fault_on && *fault_on == name) throw std::runtime_error("fault reading " + *fault_on);
    return find(properties_, node, name);
  }
  std::optional<Value> metadata(NodeId node, std::string_view name) const override {
    ++metadata_calls;
    return find(metadata_, node, name);
  }
  std::span<const std::string_view> metadata_names(NodeId) const override {
    ++metadata_names_calls;
    return metadata_names_;
  }
  std::optional<Value> default_value(NodeId node) const override {
    auto it = texts_.find(node);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
  }

  int property_asks(const std::string& name) const {
    auto it = property_calls.find(name);
    return it == property_calls.end() ? 0 : it->second;
  }

  std::optional<std::string> fault_on;  // a property whose read throws
  mutable std::map<std::string, int> property_calls;
  mutable std::vector<std::string> reads;  // "name@node", in order
  mutable int metadata_calls = 0;
  mutable int metadata_names_calls = 0;

 private:
  using Table = std::map<NodeId, std::map<std::string, Value, std::less<>>>;
  static std::optional<Value> find(const Table& table, NodeId node, std::string_view name) {
    auto it = table.find(node);
    if (it == table.end()) return std::nullopt;
    auto entry = it->second.find(name);
    if (entry == it->second.end()) return std::nullopt;
    return entry->second;
  }

  Table properties_;
  Table metadata_;
  std::map<NodeId, Value> texts_;
  std::vector<std::string_view> metadata_names_;
};

// Logs the prefetch calls: the nodes and names of each, the stage number it
// came under, and how many properties had been read before it. The dispatcher
// makes one for each stage that reads bare properties, naming every capsa.
class PrefetchSource : public ValueSource {
 public:
  struct Prefetch {
    std::vector<NodeId> nodes;
    std::vector<std::string> names;
    int properties_before = 0;
    std::uint32_t ordinal = 0;
  };
  using ValueSource::ValueSource;

  void prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const override {
    int read = 0;
    for (const auto& [name, count] : property_calls) read += count;
    prefetches.push_back(
        Prefetch{{nodes.begin(), nodes.end()}, {names.begin(), names.end()}, read, current_stage_ordinal()});
  }

  mutable std::vector<Prefetch> prefetches;
};

// Records the frame's topic whenever children are asked.
class TopicSource : public ValueSource {
 public:
  std::vector<NodeId> children(NodeId node) const override {
    seen.push_back(current_topic());
    return ValueSource::children(node);
  }
  mutable std::vector<std::optional<Value>> seen;
};

}  // namespace nilvo::testing

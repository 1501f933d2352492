#pragma once

// One element of the pipeline context, and the records a capsa and a partial
// path carry.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// A named node, filed when a push stage meets a capsa without topic.
struct Mark {
  std::optional<std::string> name;  // unnamed marks count only by position
  NodeId node = 0;

  friend bool operator==(const Mark&, const Mark&) = default;
};

struct NodePart;
// Shared by every copy of the node set that carries it; never changed once made.
using PartList = std::shared_ptr<const std::vector<NodePart>>;

// The nodes a value was computed from: a bounded sample, and named parts (one per
// field of a record a stage built, one per member of an aggregate).
struct NodeSet {
  NodeSample sample;
  PartList parts;  // null reads as the empty list
};

struct NodePart {
  std::string name;
  NodeSet nodes;

  NodePart() = default;
  NodePart(std::string part_name, NodeSet part_nodes);
  NodePart(const NodePart&) = default;
  NodePart(NodePart&&) noexcept = default;
  NodePart& operator=(const NodePart&) = default;
  NodePart& operator=(NodePart&&) noexcept = default;
  // Part lists nest as deep as records and aggregates do: the last owner hands
  // the inner list to a per-thread queue instead of freeing it recursively.
  ~NodePart();
};

// One value filed on a capsa or a path. Also the capture of a sub-query step of a
// path: the nodes it reached, its name, its value, where it ran and the stage.
struct Register {
  NodeSet nodes;
  std::optional<std::string> name;  // absent for an unnamed push
  Value value;
  NodeId anchor = 0;          // the node the push stood at
  std::uint32_t command = 0;  // the stage ordinal when it was filed
};

// A labelled hop: the label names the kind of link, `from` and `to` the nodes in
// the direction the relation points.
struct PathEdge {
  std::string label;
  NodeId from = 0;
  NodeId to = 0;

  friend bool operator==(const PathEdge&, const PathEdge&) = default;
};

struct Capsa {
  std::vector<Register> registers = {};  // oldest first
  NodeSet nodes = {};                    // where the topic came from; empty for a node capsa
  std::vector<Capsa> piped = {};         // members carried inside this one (a group's)
  std::vector<std::string> captures = {};  // groups of the last match, "$1" first
  std::vector<std::pair<std::string, std::string>> named_captures = {};
  std::vector<Mark> marks = {};          // oldest first
  std::vector<BoundNode> bound = {};     // "$$N" reads entry N-1
  std::vector<PathEdge> edges = {};      // the edges the node was reached by, in order
  std::optional<Value> topic;            // absent: the capsa stands for its node
  NodeId anchor = 0;                     // the node the capsa stands at, also when it holds a value

  Capsa() = default;
  Capsa(const Capsa&) = default;
  Capsa(Capsa&&) noexcept = default;
  Capsa& operator=(const Capsa&) = default;
  Capsa& operator=(Capsa&&) noexcept = default;
  // Groups nest capsae in capsae: members are freed through a per-thread queue,
  // never by recursion as deep as the nesting.
  ~Capsa();
};

using Context = std::vector<Capsa>;

// A capsa at the anchor, holding the topic when one is given, with every list
// empty and an empty node set.
Capsa new_capsa(NodeId anchor, std::optional<Value> topic);

}  // namespace nilvo

#include "nilvo-engine/src/exec/commands/capsa.hpp"

#include <utility>

namespace nilvo {

namespace {

// Whatever a destructor hands here is freed by the outermost destructor of the
// thread, one level at a time, so nesting depth never becomes stack depth.
struct TeardownQueue {
  std::vector<PartList> parts;
  std::vector<std::vector<Capsa>> members;
  bool draining = false;
};

TeardownQueue& teardown_queue() {
  thread_local TeardownQueue queue;
  return queue;
}

void drain(TeardownQueue& queue) {
  if (queue.draining) return;
  queue.draining = true;
  while (!queue.parts.empty() || !queue.members.empty()) {
    if (!queue.parts.empty()) {
      PartList list = std::move(queue.parts.back());
      queue.parts.pop_back();
      list.reset();  // the last owner frees the parts; theirs join the queue
    } else {
      std::vector<Capsa> capsae = std::move(queue.members.back());
      queue.members.pop_back();
      capsae.clear();
    }
  }
  queue.draining = false;
}

}  // namespace

NodePart::NodePart(std::string part_name, NodeSet part_nodes)
    : name(std::move(part_name)), nodes(std::move(part_nodes)) {}

NodePart::~NodePart() {
  if (!nodes.parts) return;
  if (nodes.parts.use_count() > 1) return;  // another holder frees it later
  TeardownQueue& queue = teardown_queue();
  queue.parts.push_back(std::move(nodes.parts));
  drain(queue);
}

Capsa::~Capsa() {
  if (piped.empty()) return;
  TeardownQueue& queue = teardown_queue();
  queue.members.push_back(std::move(piped));
  drain(queue);
}

Capsa new_capsa(NodeId anchor, std::optional<Value> topic) {
  Capsa capsa;
  capsa.anchor = anchor;
  capsa.topic = std::move(topic);
  return capsa;
}

}  // namespace nilvo

/*
 * Builds a capsa from its anchor and optional topic, with no marks yet.
 */
#include "nilvo/src/exec/commands/capsa.hpp"

#include <utility>

namespace nilvo {

Capsa new_capsa(NodeId anchor, std::optional<Value> topic) {
  Capsa capsa;
  capsa.anchor = anchor;
  capsa.topic = std::move(topic);
  return capsa;
}

}  // namespace nilvo

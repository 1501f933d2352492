/*
 * One pass over the context fills two parallel lists, item values and node entries, which become
 * the topic and nodes of a single new capsa; the registers come from a second read of the same
 * context.
 */
#include "nilvo-engine/src/exec/commands/gather_context.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/correlate/capsa_entry.hpp"
#include "nilvo-engine/src/exec/correlate/shared_registers.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

Capsa gather_context(const Context& context, const Adapter& source) {
  List items;
  items.reserve(context.size());
  std::vector<NodeSet> item_nodes;
  item_nodes.reserve(context.size());
  for (const Capsa& capsa : context) {
    items.push_back(capsa_value(capsa, source));
    item_nodes.push_back(context_entry_of_capsa(capsa));
  }
  // The anchor is the first capsa's, so capsae anchored at 7 and 9 gather at 7.
  Capsa gathered = new_capsa(context.empty() ? source.root() : context.front().anchor, list_value(std::move(items)));
  gathered.nodes = node_set_of_positions(std::move(item_nodes));
  gathered.registers = shared_registers(context);
  return gathered;
}

}  // namespace nilvo

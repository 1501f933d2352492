/*
 * Folds a whole context into one capsa whose topic is a list with one item per input capsa, in
 * context order. Each item is paired by position with the nodes it came from, and the registers
 * that all the capsae agree on are carried over. An empty context gives an empty list anchored at
 * the source's root, with no registers.
 */
#include "nilvo/src/exec/commands/gather_context.hpp"

#include "nilvo/src/exec/commands/capsa_model.hpp"
#include "nilvo/src/exec/run/context.hpp"
#include "nilvo/src/value/order.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

bool same_register(const Register& a, const Register& b) {
  return a.name == b.name && values_equal(a.value, b.value);
}

// The first capsa's registers that every other capsa also holds.
std::vector<Register> shared_registers(const Context& context) {
  // Keeps the first capsa's order. With a=1, b=2 in the first and a=1, b=3 in the second, only a=1
  // stays; a lone capsa keeps all its registers.
  std::vector<Register> shared;
  if (context.empty()) return shared;
  for (const Register& candidate : context.front().registers) {
    bool everywhere = true;
    for (std::size_t i = 1; i < context.size() && everywhere; ++i) {
      bool found = false;
      for (const Register& other : context[i].registers) {
        if (same_register(candidate, other)) {
          found = true;
          break;
        }
      }
      everywhere = found;
    }
    if (everywhere) shared.push_back(candidate);
  }
  return shared;
}

}  // namespace

Capsa gather_context(const Context& context, const Adapter& source) {
  List items;
  items.reserve(context.size());
  std::vector<NodeSet> item_nodes;
  item_nodes.reserve(context.size());
  for (const Capsa& capsa : context) {
    if (capsa.topic) {
      items.push_back(*capsa.topic);
      item_nodes.push_back(capsa.nodes);  // the part list is shared
    } else {
      std::optional<std::string> name = source.name(capsa.anchor);
      // A nameless node still adds a Null, so items and item_nodes stay aligned.
      items.push_back(name ? Value::text(std::move(*name)) : Value());
      item_nodes.push_back(node_set_of_node(capsa.anchor, current_stage_ordinal()));
    }
  }
  Capsa gathered = new_capsa(context.empty() ? source.root() : context.front().anchor, list_value(std::move(items)));
  gathered.nodes = node_set_of_positions(std::move(item_nodes));
  gathered.registers = shared_registers(context);
  return gathered;
}

}  // namespace nilvo

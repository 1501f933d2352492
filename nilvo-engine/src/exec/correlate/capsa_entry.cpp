/*
 * Derives what a new item takes over from its capsae: the nodes it remembers and the registers
 * they captured.
 */
#include "nilvo-engine/src/exec/correlate/capsa_entry.hpp"

#include "nilvo-engine/src/exec/commands/capsa_model.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>

namespace nilvo {

NodeSet context_entry_of_capsa(const Capsa& capsa) {
  if (!capsa.topic) return node_set_of_node(capsa.anchor, current_stage_ordinal());
  return capsa.nodes;  // the sample copied, the part list shared
}

std::vector<Register> collect_captures(std::span<const Capsa> capsae, std::size_t count) {
  // The clamp is needed because a span may not be cut past its end: a count of 5 over 3 capsae
  // takes 3.
  const std::span<const Capsa> taken = capsae.first(std::min(count, capsae.size()));
  std::size_t total = 0;
  for (const Capsa& capsa : taken) total += capsa.registers.size();
  std::vector<Register> registers;
  // Summing the sizes first means a single allocation.
  registers.reserve(total);
  for (const Capsa& capsa : taken) registers.insert(registers.end(), capsa.registers.begin(), capsa.registers.end());
  return registers;
}

}  // namespace nilvo

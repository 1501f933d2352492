/*
 * Intersects the registers of a context by testing each one of the first capsa against the others,
 * stopping at the first capsa that lacks it.
 */
#include "nilvo-engine/src/exec/correlate/shared_registers.hpp"

#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

namespace {

bool same_register(const Register& a, const Register& b) {
  return a.name == b.name && values_equal(a.value, b.value);
}

bool holds_register(const Capsa& capsa, const Register& wanted) {
  for (const Register& other : capsa.registers)
    if (same_register(wanted, other)) return true;
  return false;
}

}  // namespace

std::vector<Register> shared_registers(const Context& context) {
  std::vector<Register> shared;
  if (context.empty()) return shared;
  for (const Register& candidate : context.front().registers) {
    bool everywhere = true;
    // A context of one capsa never enters this loop, so its registers all count as shared, repeats
    // included.
    for (std::size_t i = 1; i < context.size() && everywhere; ++i) everywhere = holds_register(context[i], candidate);
    if (everywhere) shared.push_back(candidate);
  }
  return shared;
}

}  // namespace nilvo

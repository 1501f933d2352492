/*
 * Captures what a context holds at one moment and compares two such captures, so a loop can tell
 * that a round changed nothing. Entries own their topic and registers, so the context can be moved
 * into the next round while its signature stays.
 */
#include "nilvo-engine/src/exec/commands/signature.hpp"

#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

ContextSignature context_signature(const Context& context) {
  ContextSignature signature;
  signature.reserve(context.size());
  for (const Capsa& capsa : context)
    signature.push_back(SignatureEntry{capsa.topic, capsa.anchor, named_register_fields(capsa.registers)});
  return signature;
}

namespace {

bool entries_equal(const SignatureEntry& a, const SignatureEntry& b) {
  // Once presence is known to agree, testing one topic is enough to dereference both. Registers
  // are compared by position, so a, b against b, a counts as a change.
  if (a.node != b.node || a.topic.has_value() != b.topic.has_value()) return false;
  if (a.topic && !values_equal(*a.topic, *b.topic)) return false;
  if (a.named_registers.size() != b.named_registers.size()) return false;
  for (std::size_t i = 0; i < a.named_registers.size(); ++i) {
    const Field& x = a.named_registers[i];
    const Field& y = b.named_registers[i];
    if (x.name != y.name || !values_equal(x.value, y.value)) return false;
  }
  return true;
}

}  // namespace

bool signatures_equal(const ContextSignature& a, const ContextSignature& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!entries_equal(a[i], b[i])) return false;
  return true;
}

}  // namespace nilvo

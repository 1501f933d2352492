#pragma once

// Folding the capsae of a freshly built context that stand for the same node
// with the same registers.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

// The key of a capsa is its anchor and, per register in order, its name (or
// none) and the display key text of its value. A later capsa with the key of
// an earlier one folds into it and is dropped: its sample and, position by
// position, its registers' samples join the kept one's; the kept capsa keeps
// its place, topic, registers, marks, edges and bindings.
Context merge_duplicate_capsae(Context context);

// The same with the key text of a register value computed by `key_text`;
// tests use it to make two different long lists share one key text.
using RegisterKeyText = std::string (*)(const Value& value);
Context merge_duplicate_capsae_keyed(Context context, RegisterKeyText key_text);

}  // namespace nilvo

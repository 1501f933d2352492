#pragma once

// The whole context seen as one capsa: its topic the List of every capsa's
// item value, its nodes one part per capsa, its registers those all capsae
// share. The context is only read.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"

namespace nilvo {

// An empty context gathers into a capsa at the source's root with an empty List.
Capsa gather_context(const Context& context, const Adapter& source);

}  // namespace nilvo

#pragma once

// The per-thread run context: a stack of run frames and the base frame, which is
// current while the stack is empty and afterwards holds what the last run recorded.
// Sources reach it through these accessors instead of being handed a frame.

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct RunFrame {
  std::optional<std::string> source_error;  // the first failure a source reported in this run
};

struct RunContext {
  std::vector<RunFrame> stack;  // the last frame is the top
  RunFrame base;
};

// The calling thread's context, created on first use.
RunContext& run_context();
// The top of the stack, or the base frame when the stack is empty.
RunFrame& current_frame();

// Keeps the message as the current frame's source error unless one is already kept:
// the first failure explains a run best; later ones are often its consequences.
void record_source_error(std::string message);
// Moves the base frame's source error out, leaving none there.
std::optional<std::string> take_source_error();

}  // namespace nilvo

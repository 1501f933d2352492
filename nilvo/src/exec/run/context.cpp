#include "nilvo/src/exec/run/context.hpp"

#include <utility>

namespace nilvo {

RunContext& run_context() {
  thread_local RunContext context;
  return context;
}

RunFrame& current_frame() {
  RunContext& context = run_context();
  return context.stack.empty() ? context.base : context.stack.back();
}

void record_source_error(std::string message) {
  RunFrame& frame = current_frame();
  if (!frame.source_error) frame.source_error = std::move(message);
}

std::optional<std::string> take_source_error() {
  return std::exchange(run_context().base.source_error, std::nullopt);
}

}  // namespace nilvo

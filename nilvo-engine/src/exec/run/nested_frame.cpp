#include "nilvo-engine/src/exec/run/nested_frame.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <string>
#include <utility>

namespace nilvo {

NestedRunFrame::NestedRunFrame() { push_run_frame(); }

NestedRunFrame::~NestedRunFrame() {
  pop_run_frame();
  // The base now holds the nested frame; the current frame is the enclosing one.
  std::optional<std::string> error = take_source_error();
  std::vector<std::string> notices = take_notices();
  if (error) record_source_error(std::move(*error));
  for (std::string& notice : notices) note_notice(std::move(notice));
}

}  // namespace nilvo

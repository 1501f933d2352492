#pragma once

// Scoped holds on the run frame's stacks for the operand code: whatever way an
// evaluation leaves, the topic it pushed and the collector it opened are gone
// again, so the stacks are as they were before it.

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>

namespace nilvo {

// Pushes a copy of the topic onto the frame's topic stack when there is one;
// pops exactly that one at the end. Without a topic the stack is not touched.
class FrameTopicHold {
 public:
  explicit FrameTopicHold(const Value* topic) : pushed_(topic != nullptr) {
    if (pushed_) push_topic(*topic);
  }
  ~FrameTopicHold() {
    if (pushed_) pop_topic();
  }
  FrameTopicHold(const FrameTopicHold&) = delete;
  FrameTopicHold& operator=(const FrameTopicHold&) = delete;

 private:
  bool pushed_;
};

// A fresh scratch collector for the length of a scope; what it gathered is
// taken with `take`, or dropped at the end.
class ScratchHold {
 public:
  ScratchHold() { begin_node_sample(); }
  ~ScratchHold() {
    if (open_) end_node_sample();
  }
  ScratchHold(const ScratchHold&) = delete;
  ScratchHold& operator=(const ScratchHold&) = delete;

  NodeSample take() {
    open_ = false;
    return end_node_sample().value_or(NodeSample{});
  }

 private:
  bool open_ = true;
};

}  // namespace nilvo

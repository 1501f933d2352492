#pragma once

// The frame of a nested evaluation (`/source`, a sub-query evaluated while the
// query is parsed). It inherits the enclosing settings and is popped on every
// way out. What went wrong inside must not vanish with it: after the pop its
// source error and notices are recorded into the enclosing frame, where the
// first error recorded there still wins.

namespace nilvo {

class NestedRunFrame {
 public:
  NestedRunFrame();
  ~NestedRunFrame();
  NestedRunFrame(const NestedRunFrame&) = delete;
  NestedRunFrame& operator=(const NestedRunFrame&) = delete;
};

}  // namespace nilvo

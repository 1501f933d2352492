#pragma once

// Step services whose operand evaluation is a function the test gives, so the
// test decides what every operand yields.

#include "nilvo-engine/src/exec/steps/step_services.hpp"

#include <utility>

namespace nilvo::testing {

inline StepServices with_operand(OperandValues operand) {
  StepServices services;
  services.operand = std::move(operand);
  return services;
}

}  // namespace nilvo::testing

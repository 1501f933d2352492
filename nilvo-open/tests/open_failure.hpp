#pragma once

// The whole error chain of a target that fails to open, for the route tests.

#include "nilvo-open/src/entry/open_entry.hpp"

#include <string>
#include <string_view>

namespace nilvo::testing {

inline std::string failure_of(std::string_view target, const OpenOptions& options = {}) {
  auto opened = open_entry(target, options);
  if (opened) return "(opened)";
  return opened.error().chain_text();
}

}  // namespace nilvo::testing

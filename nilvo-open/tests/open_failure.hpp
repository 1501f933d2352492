#pragma once

// The whole error chain of a target that fails to open, and the lines a
// query gives over one that opens, for the route tests.

#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/facade/facade.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo::testing {

inline std::string failure_of(std::string_view target, const OpenOptions& options = {}) {
  auto opened = open_entry(target, options);
  if (opened) return "(opened)";
  return opened.error().chain_text();
}

// The query's lines over the opened target, else "open failed: " or "query
// failed: " and the message.
inline std::vector<std::string> target_lines(std::string_view target, std::string_view query,
                                             const OpenOptions& options = {}) {
  auto opened = open_entry(target, options);
  if (!opened) return {"open failed: " + opened.error().chain_text()};
  HostDocument document(opened->kind, opened->adapter);
  auto lines = query_lines(document, query);
  if (!lines) return {"query failed: " + lines.error().message};
  return *lines;
}

}  // namespace nilvo::testing

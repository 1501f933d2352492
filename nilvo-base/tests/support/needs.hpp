#pragma once

// What a test needs from the machine: a tool on PATH. Outside CI a missing
// one skips the test, naming the tool and the Debian package that installs it
// (scripts/deps.sh lists them all); under CI=true it fails the test instead.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo::testing {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

inline bool tool_on_path(std::string_view tool) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(tool);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The message for a missing tool; none when it is there.
inline std::optional<std::string> missing_tool(std::string_view tool, std::string_view package) {
  if (tool_on_path(tool)) return std::nullopt;
  return "the tool '" + std::string(tool) + "' is missing: install the Debian package " + std::string(package) +
         " (scripts/deps.sh)";
}

}  // namespace nilvo::testing

// Skips (outside CI) or fails (under CI=true) the current test, from the test
// body or its SetUp, when `missing` holds the reason a tool or server is absent.
#define NILVO_NEED(missing)                                                          \
  do {                                                                               \
    if (const std::optional<std::string> nilvo_missing = (missing)) {                 \
      if (::nilvo::testing::under_ci()) FAIL() << *nilvo_missing;                    \
      GTEST_SKIP() << *nilvo_missing;                                                \
    }                                                                                \
  } while (0)

// The same when the tool is not on PATH.
#define NILVO_NEED_TOOL(tool, package) NILVO_NEED(::nilvo::testing::missing_tool((tool), (package)))


// Runs the end-to-end cases of nilvo-python/tests/cases/ without Python: every
// case with a query (an "attr" case reads a module attribute, which only the
// Python run can), twice, with the fast paths off and on. Both answers must be
// the expected one, lines or "<ExceptionClass>: <message>" compared exactly as
// test_cases.py compares them, so a shortcut that changes an answer fails a
// case by name.

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/cases/case_file.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::testing {
namespace {

using Answer = HostResult<std::vector<std::string>>;

// ---------------------------------------------------------------- comparing

std::string shown(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (const std::string& line : lines) {
    if (out.size() > 1) out += ", ";
    out += "'" + line + "'";
  }
  return out + "]";
}

std::string shown(const Answer& answer) {
  if (answer) return shown(*answer);
  return std::string(python_exception_name(answer.error())) + ": " + answer.error().message;
}

// What is wrong with the answer, as test_cases.py judges it; none when it is right.
std::optional<std::string> judge(const Case& c, const Answer& answer) {
  if (std::optional<std::string> error = c.text_of("error")) {
    while (!error->empty() && error->back() == '\n') error->pop_back();
    if (answer) return "expected " + *error + ", got the lines " + shown(*answer);
    if (shown(answer) != *error) return "expected " + *error + ", got " + shown(answer);
    return std::nullopt;
  }
  if (!answer) return "failed: " + shown(answer);
  if (std::optional<std::vector<std::string>> lines = c.expected_lines()) {
    if (*answer != *lines) return "expected " + shown(*lines) + ", got " + shown(*answer);
    return std::nullopt;
  }
  // A run gives lines, which never equal a text.
  return "a query gives lines, never the text " + c.text_of("text").value_or("");
}

const std::filesystem::path kCaseDirectory = std::filesystem::path(NILVO_SOURCE_DIR) / "nilvo-python/tests/cases";

TEST(Cases, EveryQueryCaseAnswersAsExpectedWithTheFastPathsOffAndOn) {
  std::size_t ran = 0;
  for (const std::filesystem::path& file : case_files(kCaseDirectory)) {
    auto cases = read_case_file(file);
    if (!cases) {
      ADD_FAILURE() << cases.error();
      continue;
    }
    for (const Case& c : *cases) {
      if (c.has("attr")) continue;
      const std::string name = file.stem().string() + ":" + c.name;
      auto input = case_input_text(c);
      if (!input) {
        ADD_FAILURE() << name << ": " << input.error();
        continue;
      }
      const std::string query = c.text_of("query").value_or("");
      const std::string format = c.text_of("format").value_or("");
      const auto off = query_text_lines(query, *input, format, FastPaths::off);
      const auto on = query_text_lines(query, *input, format, FastPaths::on);
      if (std::optional<std::string> fault = judge(c, off)) ADD_FAILURE() << name << " (fast paths off): " << *fault;
      if (std::optional<std::string> fault = judge(c, on)) ADD_FAILURE() << name << " (fast paths on): " << *fault;
      if (shown(off) != shown(on)) {
        ADD_FAILURE() << name << ": the fast paths change the answer: off " << shown(off) << ", on " << shown(on);
      }
      ++ran;
    }
  }
  EXPECT_GT(ran, 0u) << "no query case under " << kCaseDirectory;
}

}  // namespace
}  // namespace nilvo::testing

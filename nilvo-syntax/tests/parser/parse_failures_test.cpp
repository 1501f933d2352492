// Parse-failure cases kept as data: every cases/*.txt file beside this
// runner is read and each case in it is lexed and parsed as a whole query.
//
// Format of a case file:
//   - a case is two lines: the query text, then the message the failure
//     displays (kind, message and position, as `QueryError::display` gives
//     it);
//   - cases are separated by one or more blank lines;
//   - a line starting with "##" is a comment and is skipped;
//   - a query line of exactly "<empty query>" stands for the empty text.
// The query line is taken verbatim (no escapes, no trimming), so a query
// cannot span lines.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

struct FailureCase {
  std::string file;
  std::size_t line = 0;  // of the query text
  std::string query;
  std::string expected;
};

struct CaseFile {
  std::vector<FailureCase> cases;
  std::vector<std::string> problems;  // malformed entries, with their place
};

CaseFile read_case_file(const std::filesystem::path& path) {
  CaseFile out;
  std::ifstream in(path);
  const std::string file = path.filename().string();
  std::vector<std::pair<std::size_t, std::string>> block;
  auto flush = [&]() {
    if (block.empty()) return;
    if (block.size() != 2) {
      out.problems.push_back(file + ":" + std::to_string(block.front().first) + ": a case is two lines, found " +
                             std::to_string(block.size()));
    } else {
      FailureCase c{file, block[0].first, block[0].second, block[1].second};
      if (c.query == "<empty query>") c.query.clear();
      out.cases.push_back(std::move(c));
    }
    block.clear();
  };
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("##")) continue;
    if (line.empty()) {
      flush();
      continue;
    }
    block.emplace_back(number, line);
  }
  flush();
  return out;
}

// What a failure of the whole query displays; "parsed" when it parses.
std::string parse_outcome(const std::string& text) {
  auto lexed = lex_query(text);
  if (!lexed) return lexed.error().display();
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (query) return "parsed";
  return query.error().display();
}

std::vector<std::filesystem::path> case_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator("cases")) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ParseFailures, EveryCaseFailsWithItsMessage) {
  const std::vector<std::filesystem::path> files = case_files();
  ASSERT_FALSE(files.empty()) << "no case files under cases/";
  std::size_t total = 0;
  for (const auto& path : files) {
    const CaseFile file = read_case_file(path);
    for (const std::string& problem : file.problems) ADD_FAILURE() << problem;
    for (const FailureCase& c : file.cases) {
      ++total;
      EXPECT_EQ(parse_outcome(c.query), c.expected) << c.file << ":" << c.line << ": " << c.query;
    }
  }
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace nilvo

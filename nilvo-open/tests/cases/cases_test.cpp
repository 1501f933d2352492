// Runs the end-to-end cases of nilvo-python/tests/cases/ without Python: every
// case with a query (translated first when "translate" names its language) (an "attr" case reads a module attribute, which only the
// Python run can), twice, with the fast paths off and on. Both answers must be
// the expected one, lines or "<ExceptionClass>: <message>" compared exactly as
// test_cases.py compares them, so a shortcut that changes an answer fails a
// case by name. A "target" case goes through open_target, the opener entry
// the module's open() uses, once per run in a fresh directory of its files;
// its "service" script runs once for the case file.

#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/cases/case_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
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

// The case's query, through the translator its "translate" names.
HostResult<std::string> case_query(const Case& c) {
  std::string query = c.text_of("query").value_or("");
  const std::optional<std::string> lang = c.text_of("translate");
  if (!lang) return query;
  while (!query.empty() && query.back() == '\n') query.pop_back();
  auto translated = translate_query(query, *lang);
  if (!translated) return std::unexpected(std::move(translated.error()));
  return std::move(translated->query);
}

// ---------------------------------------------------------------- targets

// A fresh directory holding the case's files, the working directory while it
// lives; the old one comes back and the directory goes when it ends.
class CaseWorkDirectory {
 public:
  CaseWorkDirectory(const Case& c, const std::vector<std::pair<std::string, std::string>>& env)
      : home_(std::filesystem::current_path()) {
    static std::size_t made = 0;
    where_ = std::filesystem::temp_directory_path() /
             ("nilvo-case-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(where_);
    std::filesystem::create_directories(where_);
    for (const CaseFileToWrite& file : c.files) {
      const std::filesystem::path path = where_ / file.name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary);
      for (const std::string& line : file.lines) out << line << '\n';
    }
    for (const std::string& name : c.copies) {
      const std::filesystem::path path = where_ / name;
      std::filesystem::create_directories(path.parent_path());
      const std::filesystem::path source = c.path.parent_path() / name;
      if (std::filesystem::is_directory(source))
        std::filesystem::copy(source, path, std::filesystem::copy_options::recursive);
      else
        std::filesystem::copy_file(source, path);
    }
    for (const auto& [name, target] : c.links) {
      const std::filesystem::path path = where_ / name;
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::create_symlink(target, path);
    }
    std::filesystem::current_path(where_);
    if (const std::optional<std::string> setup = c.text_of("setup")) {
      auto ran = run_child({"sh", "-e", "-c", *setup}, std::nullopt);
      if (!ran || !ran->succeeded()) ADD_FAILURE() << c.name << ": setup failed";
    }
    for (const auto& [name, value] : env) {
      const char* before = std::getenv(name.c_str());
      saved_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
      std::string setting = value;
      for (std::size_t at = setting.find("{dir}"); at != std::string::npos; at = setting.find("{dir}", at))
        setting.replace(at, 5, where_.string());
      ::setenv(name.c_str(), setting.c_str(), 1);
    }
  }
  ~CaseWorkDirectory() {
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
      if (saved->second) ::setenv(saved->first.c_str(), saved->second->c_str(), 1);
      else ::unsetenv(saved->first.c_str());
    }
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
    std::filesystem::remove_all(where_, ignored);
  }
  CaseWorkDirectory(const CaseWorkDirectory&) = delete;
  CaseWorkDirectory& operator=(const CaseWorkDirectory&) = delete;

 private:
  std::filesystem::path home_;
  std::filesystem::path where_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

OpenFlags case_flags(const Case& c) {
  OpenFlags flags;
  for (const auto& [name, on] : case_open_options(c)) {
    if (name == "graft") flags.graft = on;
    if (name == "no_graft") flags.no_graft = on;
    if (name == "descend") flags.descend = on;
  }
  return flags;
}

// The target opened afresh for each run, so a cache the opened source keeps
// cannot carry one run's answer into the other.
Answer target_lines(const Case& c, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& env, FastPaths fast_paths) {
  auto query = case_query(c);
  if (!query) return std::unexpected(std::move(query.error()));
  const CaseWorkDirectory directory(c, env);
  auto document = open_target(target, case_flags(c));
  if (!document) return std::unexpected(std::move(document.error()));
  return query_lines(*document, *query, fast_paths);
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
    CaseServices services;
    for (const Case& c : *cases) {
      if (c.has("attr")) continue;
      const std::string name = file.stem().string() + ":" + c.name;
      Answer off = std::unexpected(HostError{});
      Answer on = off;
      if (c.has("target")) {
        auto target = services.target(c);
        if (!target) {
          ADD_FAILURE() << target.error();
          continue;
        }
        const auto env = services.env(c);
        off = target_lines(c, *target, env, FastPaths::off);
        on = target_lines(c, *target, env, FastPaths::on);
      } else {
        auto input = case_input_text(c);
        if (!input) {
          ADD_FAILURE() << name << ": " << input.error();
          continue;
        }
        const std::string format = c.text_of("format").value_or("");
        if (auto query = case_query(c)) {
          off = query_text_lines(*query, *input, format, FastPaths::off);
          on = query_text_lines(*query, *input, format, FastPaths::on);
        } else {
          off = on = std::unexpected(std::move(query.error()));
        }
      }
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

/*
 * Checks how a reference such as "tools:build" is split and matched against the environments of
 * the current run frame, and how a line end is trimmed from a text. For the table cases
 * resolve_in_run pushes a frame with the given environments, resolves the name, pops the frame and
 * then collects the error. A text lacking a name or a rest is no reference and leaves no error,
 * while a proper reference to an unmounted environment gives no result and records one.
 */
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

const EnvironmentEntry tools{"tools", "exec:/opt/tools/bin", false};
const EnvironmentEntry a_shell{"a", "shell:", true};

// What one resolution left behind. When nothing was found, entry is absent and rest stays empty.
struct Resolved {
  std::optional<EnvironmentEntry> entry;
  std::string rest;
  std::optional<std::string> error;  // what the run recorded
};

// The reference resolved inside a run frame holding the environments.
Resolved resolve_in_run(std::string_view name, std::vector<EnvironmentEntry> environments) {
  Resolved out;
  // The body fills out by reference from another thread, so this relies on on_fresh_thread
  // returning only after the body has ended.
  on_fresh_thread([&] {
    RunSettings settings;
    settings.environments = std::move(environments);
    push_run_frame(settings);
    if (auto found = resolve_environment_reference(name)) {
      out.entry = found->first;
      out.rest = found->second;
    }
    // The pop leaves the frame's state in the thread's base frame, where take_source_error then
    // finds the error.
    pop_run_frame();
    out.error = take_source_error();
  });
  return out;
}

TEST(ResolveEnvironmentReference, SplitsAtTheFirstColonAndFindsThePrefix) {
  struct Case {
    const char* name;
    std::vector<EnvironmentEntry> mounted;
    std::optional<EnvironmentEntry> entry;
    std::string rest;
    std::optional<std::string> error;
  };
  const std::string tools_missing =
      "environment 'tools' is not mounted; mount it from the command line ('tools=exec:DIR', 'tools=shell:')";
  const Case cases[] = {
      {"tools:build", {a_shell, tools}, tools, "build", std::nullopt},
      {"tools:build", {a_shell}, std::nullopt, "", tools_missing},
      {"tools:build", {}, std::nullopt, "", tools_missing},
      // not references at all: nothing is looked up, nothing recorded
      {"tools:", {tools}, std::nullopt, "", std::nullopt},
      {":build", {tools}, std::nullopt, "", std::nullopt},
      {"build", {tools}, std::nullopt, "", std::nullopt},
      {":", {tools}, std::nullopt, "", std::nullopt},
      {"", {tools}, std::nullopt, "", std::nullopt},
      // only the first ":" splits
      {"a:b:c", {a_shell}, a_shell, "b:c", std::nullopt},
      {"a:b:c", {}, std::nullopt, "",
       "environment 'a' is not mounted; mount it from the command line ('a=exec:DIR', 'a=shell:')"},
      {"a::", {a_shell}, a_shell, ":", std::nullopt},
      // names compare exactly
      {"Tools:build", {tools}, std::nullopt, "",
       "environment 'Tools' is not mounted; mount it from the command line ('Tools=exec:DIR', 'Tools=shell:')"},
  };
  // "a::" resolves because its rest is ":", whereas "tools:" has an empty rest and is no
  // reference.
  for (const Case& c : cases) {
    const Resolved got = resolve_in_run(c.name, c.mounted);
    EXPECT_EQ(got.entry, c.entry) << c.name;
    EXPECT_EQ(got.rest, c.rest) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
  }
}

TEST(ResolveEnvironmentReference, TheFirstMissingEnvironmentDecidesTheRunsError) {
  on_fresh_thread([] {
    push_run_frame(RunSettings{});
    EXPECT_FALSE(resolve_environment_reference("p:x"));
    EXPECT_FALSE(resolve_environment_reference("q:y"));
    pop_run_frame();
    // Both lookups fail, but the error for "q" does not replace the one already recorded for "p".
    EXPECT_EQ(take_source_error(), environment_not_mounted_message("p"));
  });
}

TEST(TrimLineEnding, DropsOneLineEndOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // A "\r" goes only together with the "\n" right after it: "x\r\r\n" loses its last two
  // characters and keeps the first "\r", and a lone final "\r" stays.
  const Case cases[] = {
      {"x\r\n", "x"}, {"x\n\n", "x\n"}, {"x\r", "x\r"},     {"x\n\r", "x\n\r"}, {"x\r\r\n", "x\r"},
      {"x", "x"},     {"\n", ""},       {"\r\n", ""},       {"", ""},           {"a\nb\n", "a\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_line_ending(c.text), c.trimmed) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace nilvo

/*
 * Checks what is settled about a query's commands before it runs. resolve_environments looks at
 * shell use first and then takes the named commands in walk order until one fails;
 * environment_commands lists the prefixed ones, and uses_shell reports shell stages at any nesting
 * tested here. A prefix is looked up among the libraries before the mounted environments, and the
 * counters of TestLibrary show how often a library was consulted. Queries come from text through
 * refusal, or are put together with command_stage where exact names or great depth matter.
 */
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::parse_text;
using nilvo::testing::TestLibrary;

const std::string shell_refusal = "the sh(...) command runs external commands; pass --allow-shell";
const std::string x_not_mounted =
    "environment 'x' is not mounted; mount it from the command line ('x=exec:DIR', 'x=shell:')";

// Declared to fit after "|" and after "@|" alike, so a test using it cannot be refused over the
// pipe.
CommandSynopsis either_command(std::string name) {
  CommandSynopsis s;
  s.name = std::move(name);
  s.stage = CommandStage::either;
  s.result = "list";
  return s;
}

// The refusal's message, or none when the query passes. Every refusal must be
// a bare "not yet supported" error.
std::optional<std::string> refusal(const std::string& text, const RunSettings& settings) {
  // No expectation in this file equals "unparsed", so a query text that stops parsing fails its
  // test instead of passing as "no refusal".
  std::optional<Query> query = parse_text(text);
  if (!query) return "unparsed";
  std::expected<void, QueryError> checked = resolve_environments(*query, settings);
  if (checked) return std::nullopt;
  const QueryError& error = checked.error();
  // These are EXPECT checks because the ASSERT macros return without a value and so cannot be used
  // in a function that returns one.
  EXPECT_EQ(error.kind, QueryErrorKind::Unsupported) << text;
  EXPECT_FALSE(error.at) << text;
  EXPECT_FALSE(error.hint) << text;
  EXPECT_EQ(error.cause(), nullptr) << text;
  EXPECT_EQ(error.display(), "not yet supported: " + error.message);
  return error.message;
}

RunSettings with_environments(std::vector<EnvironmentEntry> environments) {
  RunSettings s;
  s.environments = std::move(environments);
  return s;
}

TEST(ResolveEnvironments, ShellUseIsCheckedFirst) {
  const RunSettings none;
  RunSettings allowed;
  allowed.allow_shell = true;
  // Mounting a shell environment permits (;...) stages even though allow_shell stays unset; the
  // exec environment below does not.
  const RunSettings shell_env = with_environments({{"s", "shell:", true}});
  const RunSettings exec_env = with_environments({{"x", "exec:/bin", false}});
  struct Case {
    const char* query;
    const RunSettings* settings;
    std::optional<std::string> refusal;
  };
  // The same text is tried under different settings to show the order: "/a | (;ls) @| x:run" is
  // refused for the shell when nothing is allowed, and for the unmounted x once a shell
  // environment is there.
  const Case cases[] = {
      {"/a | (;echo hi)", &none, shell_refusal},
      {"/a | sh(\"ls\")", &none, shell_refusal},
      {"/a | (;ls) @| x:run", &none, shell_refusal},  // before the unmounted x
      {"/a @| x:run | (;ls)", &none, shell_refusal},
      {"/a | (;echo hi)", &exec_env, shell_refusal},
      {"/a | (;echo hi)", &allowed, std::nullopt},
      {"/a | (;echo hi)", &shell_env, std::nullopt},
      {"/a | (;ls) @| x:run", &shell_env, x_not_mounted},
      // every place a stage can stand
      {"/a | .n(/b | (;ls))", &none, shell_refusal},
      {"/a $| (;ls)", &none, shell_refusal},
      {"/a[::x = \"${::y | (;ls)}\"]", &none, shell_refusal},
      {"/a @| w:v((::x | (;ls)))", &none, shell_refusal},
      {"/a | .x", &none, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.query, *c.settings), c.refusal) << c.query;
  }
}

TEST(ResolveEnvironments, AnEnvironmentMustBeMounted) {
  // A library whose name no query here uses as a prefix. Its counters must stay at 0, because a
  // library is consulted by name and not in passing.
  auto other = std::make_shared<TestLibrary>("M");
  RunSettings mounted = with_environments({{"x", "exec:/bin", false}});
  mounted.libraries = {other};
  EXPECT_EQ(refusal("/a @| x:run", RunSettings{}), x_not_mounted);
  EXPECT_EQ(refusal("/a @| x:run", mounted), std::nullopt);
  EXPECT_EQ(other->usable_asks, 0);
  EXPECT_EQ(other->command_asks, 0);
  // The first failing stage decides, in walk order; the nested stage after its host.
  EXPECT_EQ(refusal("/a @| x:run @| y:run", mounted),
            "environment 'y' is not mounted; mount it from the command line ('y=exec:DIR', 'y=shell:')");
  // Neither q nor y is mounted, so the message naming q is what proves the order.
  EXPECT_EQ(refusal("/a @| q:v((::x | y:run))", mounted),
            "environment 'q' is not mounted; mount it from the command line ('q=exec:DIR', 'q=shell:')");
  // Names are compared byte for byte.
  EXPECT_EQ(refusal("/a @| X:run", mounted),
            "environment 'X' is not mounted; mount it from the command line ('X=exec:DIR', 'X=shell:')");
}

TEST(ResolveEnvironments, ALibraryIsAskedOnceAndWinsOverAnEnvironment) {
  auto offline = std::make_shared<TestLibrary>("L", "offline");
  offline->declare(either_command("a")).declare(either_command("b"));
  RunSettings s;
  s.libraries = {offline};
  EXPECT_EQ(refusal("/a | L:a @| L:b", s), "library 'L' is not usable here: offline");
  // L answers "offline" at the first stage and the walk ends there, so L:b adds no second
  // question.
  EXPECT_EQ(offline->usable_asks, 1);

  // An environment of the same name is no fallback: the unusable library still refuses the query,
  // although a mounted L could have taken the prefix.
  s.environments = {{"L", "shell:", true}};  // the library still decides
  EXPECT_EQ(refusal("/a | L:a", s), "library 'L' is not usable here: offline");

  auto usable = std::make_shared<TestLibrary>("L");
  usable->declare(either_command("a")).declare(either_command("b"));
  RunSettings t;
  t.libraries = {usable, offline};  // the first of the name is the one asked
  EXPECT_EQ(refusal("/a | L:a @| L:b | L:a", t), std::nullopt);
  EXPECT_EQ(usable->usable_asks, 1);
  // Usability is asked once for the library, but the command is looked up for each of the three
  // stages, L:a twice included.
  EXPECT_EQ(usable->command_asks, 3);
  EXPECT_EQ(offline->usable_asks, 2);  // only the two asks above
}

TEST(ResolveEnvironments, ACallThatDoesNotFitIsRefusedWithTheCheckersWords) {
  auto library = std::make_shared<TestLibrary>("L");
  CommandSynopsis c;
  c.name = "c";
  c.stage = CommandStage::aggregation;
  c.operands = {OperandDecl{"x", true, {}}};
  c.result = "text";
  library->declare(c);
  RunSettings s;
  s.libraries = {library};
  // The same call is tried after both pipes. Its one argument fits the one operand x, so the pipe
  // is the sole difference between the refusal here and the pass below.
  EXPECT_EQ(refusal("/a | L:c(1)", s),
            "'L:c' rides the aggregation pipe; written after '|'; the synopsis: @| L:c(x) → text");
  EXPECT_EQ(refusal("/a @| L:c(1)", s), std::nullopt);
  // The library is known and usable, so the complaint is about the command and not about mounting.
  EXPECT_EQ(refusal("/a @| L:d", s), "L has no command 'd'");
}

// A stage named `name` (a "cmd" stage, or "agg" after "@|").
Push command_stage(std::string name, bool aggregation, std::vector<CommandArg> args = {}) {
  // The flag picks the alternative of the variant. Both stage types carry a name and arguments, so
  // one helper can build the same command for either pipe.
  Push push;
  if (aggregation) {
    AggStage stage;
    stage.name = std::move(name);
    stage.args = std::move(args);
    push.node = std::move(stage);
  } else {
    CmdStage stage;
    stage.name = std::move(name);
    stage.args = std::move(args);
    push.node = std::move(stage);
  }
  return push;
}

TEST(EnvironmentCommands, RecordsPrefixedNamesWithBothSidesNonEmpty) {
  Query q;
  CommandArg literal;
  literal.node = LiteralArg{Value::integer(5)};
  std::vector<CommandArg> args;
  args.push_back(literal.clone());
  q.pipeline.push_back(command_stage("a:b:c", false, std::move(args)));
  q.pipeline.push_back(command_stage(":x", true));
  q.pipeline.push_back(command_stage("x:", true));
  q.pipeline.push_back(command_stage("x", true));
  q.pipeline.push_back(command_stage(":", false));
  q.pipeline.push_back(command_stage("e:run", false));
  q.pipeline.push_back(command_stage("e:run", true));
  std::vector<EnvironmentCommandRef> refs = environment_commands(q);
  // Three of the seven stages count. ":x" has nothing before the colon, "x:" nothing after it, "x"
  // has no colon and ":" has neither side; the two e:run stages are kept apart and not merged.
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].name, "a:b:c");
  EXPECT_FALSE(refs[0].aggregation);
  ASSERT_EQ(refs[0].arguments.size(), 1u);
  EXPECT_EQ(std::get<LiteralArg>(refs[0].arguments[0].node).value.as_int(), 5);
  EXPECT_EQ(refs[1].name, "e:run");
  EXPECT_FALSE(refs[1].aggregation);
  EXPECT_EQ(refs[2].name, "e:run");
  EXPECT_TRUE(refs[2].aggregation);

  // "a:b:c" is the environment "a" with the command "b:c".
  q.pipeline.erase(q.pipeline.begin() + 5, q.pipeline.end());
  // Dropping everything from index 5 removes both e:run stages, so the outcome hinges on "a"
  // alone. The four names that are not recorded, such as ":x", cause no refusal either.
  EXPECT_EQ(resolve_environments(q, with_environments({{"a", "exec:/bin", false}})).has_value(), true);
  std::expected<void, QueryError> unmounted = resolve_environments(q, RunSettings{});
  ASSERT_FALSE(unmounted);
  EXPECT_EQ(unmounted.error().message,
            "environment 'a' is not mounted; mount it from the command line ('a=exec:DIR', 'a=shell:')");
}

TEST(EnvironmentCommands, TheSamePipeTwiceDiffersOnlyInTheFlag) {
  std::optional<Query> q = parse_text("/a | L:c(1; --all) @| L:c(1; --all)");
  ASSERT_TRUE(q);
  std::vector<EnvironmentCommandRef> refs = environment_commands(*q);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].name, refs[1].name);
  // The positional 1 and the flag --all are counted as one argument each.
  EXPECT_EQ(refs[0].arguments.size(), 2u);
  EXPECT_EQ(refs[1].arguments.size(), 2u);
  EXPECT_FALSE(refs[0].aggregation);
  EXPECT_TRUE(refs[1].aggregation);
}

// Nested far beyond any parser limit: nothing is hidden by depth.
TEST(EnvironmentCommands, NoDepthHidesAStage) {
  constexpr int depth = 2000;
  auto innermost = std::make_unique<Query>();
  // The bare "sh" is there for uses_shell and, having no prefix, is not listed; "d:e" is the one
  // entry environment_commands has to find.
  innermost->pipeline.push_back(command_stage("sh", false));
  innermost->pipeline.push_back(command_stage("d:e", true));
  // Each turn moves the query built so far into the single stage of a new outer query, so after
  // the loop the two real stages lie 2000 levels down.
  for (int level = 0; level < depth; ++level) {
    auto outer = std::make_unique<Query>();
    SubcontextStage stage;
    stage.query = std::move(innermost);
    Push push;
    push.node = std::move(stage);
    outer->pipeline.push_back(std::move(push));
    innermost = std::move(outer);
  }
  EXPECT_TRUE(uses_shell(*innermost));
  std::vector<EnvironmentCommandRef> refs = environment_commands(*innermost);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].name, "d:e");
  RunSettings allowed;
  // Without this the shell refusal would come first and the check would never get as far as "d:e".
  allowed.allow_shell = true;
  std::expected<void, QueryError> checked = resolve_environments(*innermost, allowed);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message,
            "environment 'd' is not mounted; mount it from the command line ('d=exec:DIR', 'd=shell:')");
  // Taken apart level by level, so the test's own teardown stays shallow.
  while (innermost && !innermost->pipeline.empty() && innermost->pipeline[0].kind() == PushKind::Subcontext) {
    // The inner query is moved out before the assignment destroys its host, so each destructor
    // finds nothing nested. Destroying the outermost query in one go would recurse through all the
    // levels.
    std::unique_ptr<Query> next = std::move(std::get<SubcontextStage>(innermost->pipeline[0].node).query);
    innermost = std::move(next);
  }
}

}  // namespace
}  // namespace nilvo

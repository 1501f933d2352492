/*
 * Checks command calls against declared synopses, and the helpers that print a synopsis, find a
 * written-out piped value and normalise option words. A query text is parsed, its single stage
 * yields the call and the kind of pipe, and check_command_call returns either nothing for an
 * accepted call or the full refusal sentence. Each refusal about a declared command ends in its
 * synopsis, so a change to the synopsis format also changes the expected refusals.
 */
#include "nilvo-engine/src/exec/commands/commands.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::parse_text;
using nilvo::testing::TestLibrary;

OperandDecl operand_decl(std::string name, bool required = true, std::vector<std::string> choices = {}) {
  return OperandDecl{std::move(name), required, std::move(choices)};
}

// The result is fixed to "list", which is why the expected synopses end in "→ list". piped_index
// keeps its default, under which the piped value goes to the first operand.
CommandSynopsis synopsis(std::string name, CommandStage stage, std::vector<OperandDecl> operands,
                         PipedFill piped = PipedFill::never, std::vector<OptionDecl> options = {}) {
  CommandSynopsis s;
  s.name = std::move(name);
  s.stage = stage;
  s.operands = std::move(operands);
  s.piped = piped;
  s.options = std::move(options);
  s.result = "list";
  return s;
}

// Each entry isolates one rule: the pipe, the piped fill, the operand count or the option forms.
// The operand "..." lifts the upper limit, and the option "*" accepts undeclared words. "x" has no
// short form while "y" has a second long one, so that dash handling can be told apart.
TestLibrary test_library() {
  TestLibrary library("L");
  library.declare(synopsis("either", CommandStage::either, {}))
      .declare(synopsis("plain", CommandStage::plain, {}))
      .declare(synopsis("agg", CommandStage::aggregation, {operand_decl("x")}))
      .declare(synopsis("one", CommandStage::either, {operand_decl("text")}, PipedFill::always))
      .declare(
          synopsis("short", CommandStage::either, {operand_decl("a"), operand_decl("b", false)}, PipedFill::when_short))
      .declare(synopsis("need", CommandStage::either, {operand_decl("x")}))
      .declare(synopsis("needs2", CommandStage::either, {operand_decl("x"), operand_decl("y")}))
      .declare(synopsis("open", CommandStage::either, {operand_decl("x"), operand_decl("...")}))
      .declare(synopsis("opts", CommandStage::either, {},
                        PipedFill::never,
                        {OptionDecl{"limit", "-n", true}, OptionDecl{"all", std::nullopt, false},
                         OptionDecl{"x", std::nullopt, false}, OptionDecl{"y", "--why", false}}))
      .declare(synopsis("any", CommandStage::either, {}, PipedFill::never, {OptionDecl{"*", std::nullopt, false}}));
  return library;
}

// The call of the query's only stage, checked against the library.
std::optional<std::string> check_command(const Library& library, const std::string& query) {
  std::optional<Query> parsed = parse_text(query);
  if (!parsed || parsed->pipeline.size() != 1 || parsed->pipeline[0].call() == nullptr) {
    // The returned text matches none of the expected sentences and is not empty either, so a
    // malformed query cannot pass for an accepted call.
    ADD_FAILURE() << query << ": not one command stage";
    return "no stage";
  }
  const Push& stage = parsed->pipeline[0];
  const Call& call = *stage.call();
  // Drops the library prefix, so "L:one" becomes "one". Without a colon, find returns npos, npos +
  // 1 wraps to 0, and the whole name stays.
  const std::string command = call.name.substr(call.name.find(':') + 1);
  return check_command_call(library, command, call.args,
                            stage.kind() == PushKind::Agg ? CallPipe::aggregation : CallPipe::plain);
}

TEST(CommandCheck, EachRefusalWithItsSentence) {
  const TestLibrary library = test_library();
  struct Case {
    const char* query;
    std::optional<std::string> refusal;
  };
  // An operand filled from the pipe no longer counts as one the caller may write: "one" declares
  // 1, the pipe fills it, so 0 are left and (1; 2) is refused with "takes 0". Writing $_ turns the
  // filling off, so 1 is allowed again. "short" is filled only when too few operands are written.
  // For "open" the "..." does not count towards the minimum, which stays 1. A single dash matches
  // declared short forms only, hence -x is refused though --x is accepted, and --n is refused
  // though -n is accepted.
  const Case cases[] = {
      // the pipe
      {"/a | L:either", std::nullopt},
      {"/a @| L:either", std::nullopt},
      {"/a | L:agg(1)", "'L:agg' rides the aggregation pipe; written after '|'; the synopsis: @| L:agg(x) → list"},
      {"/a @| L:plain", "'L:plain' rides the plain pipe; written after '@|'; the synopsis: | L:plain() → list"},
      // operand counts, with the piped value filling an operand
      {"/a | L:one", std::nullopt},
      {"/a | L:one(1; 2)", "'L:one' takes 0 operands, 2 given; the synopsis: | or @| L:one([text = $_]) → list"},
      {"/a | L:one($_)", std::nullopt},  // written out, the piped value fills nothing
      {"/a | L:one($_; 2)", "'L:one' takes 1 operand, 2 given; the synopsis: | or @| L:one([text = $_]) → list"},
      {"/a | L:short", std::nullopt},
      {"/a | L:short(1; 2)", std::nullopt},  // not short: the piped value stays out
      {"/a | L:short(1; 2; 3)",
       "'L:short' takes 2 operands, 3 given; the synopsis: | or @| L:short([a = $_]; [b]) → list"},
      {"/a | L:need", "'L:need' needs 1 operand, 0 given; the synopsis: | or @| L:need(x) → list"},
      {"/a | L:needs2(1)", "'L:needs2' needs 2 operands, 1 given; the synopsis: | or @| L:needs2(x; y) → list"},
      {"/a | L:need(1; 2)", "'L:need' takes 1 operand, 2 given; the synopsis: | or @| L:need(x) → list"},
      {"/a | L:open(1; 2; 3; 4)", std::nullopt},
      {"/a | L:open", "'L:open' needs 1 operand, 0 given; the synopsis: | or @| L:open(x; …) → list"},
      // options
      {"/a | L:opts(--limit=3 --all)", std::nullopt},
      {"/a | L:opts(-n=3)", std::nullopt},
      {"/a | L:opts(--x --why)", std::nullopt},
      {"/a | L:opts(-x)",
       "'L:opts' has no option '-x'; the synopsis: | or @| L:opts(-n/--limit=… ; --all ; --x ; --why/--y) → list"},
      {"/a | L:opts(--n=1)",
       "'L:opts' has no option '--n'; the synopsis: | or @| L:opts(-n/--limit=… ; --all ; --x ; --why/--y) → list"},
      {"/a | L:opts(--all=1)",
       "option '--all' of 'L:opts' is a switch and takes no value; the synopsis: | or @| L:opts(-n/--limit=… ; "
       "--all ; --x ; --why/--y) → list"},
      {"/a | L:opts(--limit)",
       "option '--limit' of 'L:opts' takes a value ('--limit=…'); the synopsis: | or @| L:opts(-n/--limit=… ; "
       "--all ; --x ; --why/--y) → list"},
      {"/a | L:any(--whatever=1 -q)", std::nullopt},
      // a command the library does not know: its own words
      {"/a | L:nope", "L has no command 'nope'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_command(library, c.query), c.refusal) << c.query;
  }
}

TEST(CommandCheck, OptionsComeAfterTheOperandCounts) {
  const TestLibrary library = test_library();
  // Both wrong: the count decides.
  EXPECT_EQ(check_command(library, "/a | L:need(-q)"),
            "'L:need' needs 1 operand, 0 given; the synopsis: | or @| L:need(x) → list");
}

TEST(CommandSynopsisText, WritesEveryOperandForm) {
  CommandSynopsis s = synopsis("f", CommandStage::plain,
                               {operand_decl("text"), operand_decl("mode", false, {"a", "b"}), operand_decl("...")},
                               PipedFill::always,
                               {OptionDecl{"limit", "-n", true}, OptionDecl{"all", std::nullopt, false},
                                OptionDecl{"*", std::nullopt, true}});
  // Brackets mark what may be left out: text because the pipe fills it, mode because it is not
  // required. A "*" option that takes a value is written "--…=…".
  EXPECT_EQ(command_synopsis("lib", s), "| lib:f([text = $_]; [mode] (a|b); …; -n/--limit=… ; --all ; --…=…) → list");
  // Without piped filling, text is plainly required again and loses both its brackets and "= $_".
  s.piped = PipedFill::never;
  s.stage = CommandStage::aggregation;
  EXPECT_EQ(command_synopsis("lib", s), "@| lib:f(text; [mode] (a|b); …; -n/--limit=… ; --all ; --…=…) → list");
  s.piped = PipedFill::when_short;
  // The piped value now belongs to operand 1, so mode shows "= $_" and text stays bare. A single
  // choice still gets its parentheses.
  s.piped_index = 1;
  s.operands[1].choices = {"only"};
  s.options.clear();
  EXPECT_EQ(command_synopsis("lib", s), "@| lib:f(text; [mode = $_] (only); …) → list");
}

TEST(CommandCheck, FindsThePipedValueWrittenOut) {
  struct Case {
    const char* query;
    bool quoted;
  };
  // A path such as ::x reads from the piped value but does not count as writing it out. In the
  // last case $_ stands inside an option's value, so the search has to look there too.
  const Case cases[] = {
      {"/a | L:c", false},
      {"/a | L:c(1; ::x)", false},
      {"/a | L:c($_)", true},
      {"/a | L:c(1; --from=$_)", true},
  };
  for (const Case& c : cases) {
    std::optional<Query> q = parse_text(c.query);
    ASSERT_TRUE(q);
    EXPECT_EQ(find_quoted_option(q->pipeline.at(0).call()->args), c.quoted) << c.query;
  }
}

TEST(CommandCheck, OptionWordsTakeTheDeclaredLongName) {
  CommandSynopsis s = synopsis("opts", CommandStage::either, {}, PipedFill::never,
                               {OptionDecl{"limit", "-n", true}, OptionDecl{"y", "--why", false},
                                OptionDecl{"*", std::nullopt, false}});
  // Covers a long name, its short form, a second long form, undeclared words and bare dashes.
  // Declared forms map to the declared name, so -n becomes "limit" and --why becomes "y"; the
  // others just lose their dashes, which leaves "-" and "--" as empty words.
  std::vector<GivenOption> given{{"--limit", Value::integer(3)}, {"-n", std::nullopt}, {"--why", std::nullopt},
                                 {"--y", std::nullopt},          {"-x", std::nullopt},  {"--other", Value::text("v")},
                                 {"-", std::nullopt},            {"--", std::nullopt}};
  // Taken before the move: the same address afterwards proves that the words are rewritten in the
  // caller's buffer, with no second vector allocated.
  const GivenOption* storage = given.data();
  const std::vector<GivenOption> mapped = map_fields_with_context(std::move(given), s);
  EXPECT_EQ(mapped.data(), storage);
  std::vector<std::string> words;
  for (const GivenOption& option : mapped) words.push_back(option.word);
  EXPECT_EQ(words, (std::vector<std::string>{"limit", "limit", "y", "y", "x", "other", "", ""}));
  ASSERT_TRUE(mapped[0].value.has_value());
  EXPECT_EQ(mapped[0].value->as_int(), 3);  // values travel unchanged
  // "limit" is declared with a value, yet a missing one passes through here; mapping changes words
  // and does not check them.
  EXPECT_FALSE(mapped[1].value.has_value());
}

}  // namespace
}  // namespace nilvo

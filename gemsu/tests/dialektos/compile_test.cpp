/*
 * Compiles small definition texts and compares either the resulting sims and vocabularies or the
 * exact error message with its position. The helpers fix the file name and dialektos name and turn
 * a result into one string, so a table of rows can mix texts that compile with texts that fail.
 * The tests go from the header line through sim forms and block shapes to declaration errors,
 * vocabularies and size bounds. Positions in the expected messages count lines from the header, so
 * adding a line to a text shifts them.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

// The path t.dia is what the expected messages start with, and t becomes the dialektos name. The
// inheritance stack is new for each call, so no state carries over between compiled texts.
Result<Dialektos> compile(std::string_view text, const SourceResolver& resolver) {
  InheritanceStack stack;
  return load_dialektos(text, "t.dia", "t", resolver, stack);
}

Result<Dialektos> compile(std::string_view text) {
  // Shared by the calls and never filled, so these texts compile without local definitions.
  static const MemoryResolver none;
  return compile(text, none);
}

// Success also yields a string, so a row that unexpectedly fails shows its message in the
// comparison.
std::string failure(const Result<Dialektos>& result) { return result ? "compiled" : result.error().message(); }

// Uses EXPECT because ASSERT needs a function that returns void. The dialektos must hold at least
// one sim, and the reference lives no longer than the dialektos does.
const Sim& only_sim(const Dialektos& d) {
  EXPECT_EQ(d.sims.size(), 1u);
  return d.sims.begin()->second;
}

TEST(LoadDialektos, HeaderLines) {
  struct Row {
    std::string text;
    std::string expected;  // "compiled" or the message
  };
  const Row rows[] = {
      {"", "t.dia:1:1: missing dialektos declaration on the first content line"},
      {"#!/usr/bin/env gemsu", "t.dia:2:1: missing dialektos declaration on the first content line"},
      {"#!/usr/bin/env gemsu\n@@@!gemsu\n", "compiled"},
      {"\n@@@!gemsu", "t.dia:1:1: missing dialektos declaration on the first content line"},
      {"@@@", "t.dia:1:1: missing dialektos declaration on the first content line"},
      {"@@@!gemsu@1\n", "compiled"},
      {"\xEF\xBB\xBF@@@!gemsu\n", "compiled"},
      {"@@@!Gemsu",
       "t.dia:1:1: invalid dialektos definition: definition files must declare the `gemsu` meta-dialektos, found "
       "`Gemsu`"},
      {"@@@! gemsu", "t.dia:1:1: invalid dialektos definition: definition files must declare the `gemsu` "
                     "meta-dialektos, found ` gemsu`"},
      {"@@@!gemsu\nwhat\n", "t.dia:2:1: invalid dialektos definition: unexpected line: `what`"},
      {"@@@!gemsu\n/@@@\n", "t.dia:2:1: invalid dialektos definition: unexpected line: `/@@@`"},
      {"@@@!gemsu\n@@@/ one line /@@@\n@@/ a line comment\n", "compiled"},
      {"@@@!gemsu\n@@@/ opened\ninside\n text /@@@  \n", "compiled"},
      {"@@@!gemsu\n\n@@@/ never closed\nx\n", "t.dia:3:1: unmatched sim `@@@/` (episim not found)"},
      // A backslash file writes every marker with backslashes.
      {"\\\\\\!gemsu\n\\\\/ comment\n\\==% v\na: b\n%==\\\n\\=== x\n\\* grammata *\\\n===\\\n", "compiled"},
      {"\\\\\\!gemsu\n@@/ comment\n", "t.dia:2:1: invalid dialektos definition: unexpected line: `@@/ comment`"},
      {"\\\\\\!gemsu\n\\\\\\/ open\n", "t.dia:2:1: unmatched sim `\\\\\\/` (episim not found)"},
  };
  for (const Row& row : rows) EXPECT_EQ(failure(compile(row.text)), row.expected) << row.text;
}

TEST(LoadDialektos, AHeaderAloneIsAnEmptyDialektos) {
  auto d = compile("@@@!gemsu\n");
  ASSERT_TRUE(d) << failure(d);
  // The name comes from the argument given to the loader, as the text does not state one.
  EXPECT_EQ(d->name, "t");
  EXPECT_TRUE(d->imports.empty() && d->sims.empty() && d->vocabularies.empty() && d->glossae.empty());
}

TEST(LoadDialektos, SimForms) {
  {
    auto d = compile("@@@!gemsu\n@=== heading-1\n@# grammata #@\n@\"a heading\"@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    const Sim& s = only_sim(*d);
    EXPECT_EQ(s.name, "heading-1");
    EXPECT_EQ(s.symbol, "#");
    EXPECT_TRUE(s.form.is_endo());
    EXPECT_TRUE(s.matches_brackets);
    EXPECT_EQ(s.summary, "a heading");
  }
  struct Endo {
    std::string line;
    std::string symbol;
    bool matches;
  };
  // A closing matches when it is the symbol reversed with its brackets flipped. For ":(" that
  // gives "):", and "><" mirrors to itself, so both are true. ">>" would have to close with "<<",
  // so closing with ">>" still compiles but records false.
  for (const Endo& e : {Endo{"@>< grammata ><@", "><", true}, Endo{"@:( grammata ):@", ":(", true},
                        Endo{"@>> grammata >>@", ">>", false}, Endo{"@[ grammata ]@", "[", true},
                        Endo{"@[ grammata [@", "[", false}}) {
    auto d = compile("@@@!gemsu\n@=== x\n" + e.line + "\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    EXPECT_EQ(only_sim(*d).symbol, e.symbol) << e.line;
    EXPECT_TRUE(only_sim(*d).form.is_endo()) << e.line;
    EXPECT_EQ(only_sim(*d).matches_brackets, e.matches) << e.line;
  }
  // A symbol followed by a parenthesised parameter, with no content and no closing, is the mono
  // form. The parent "+:" is not declared in this text, which still compiles, so a parent
  // reference is not required to resolve here.
  for (const auto& [line, symbol, parameter] :
       {std::tuple{"@%%(keyword)", "%%", "keyword"}, std::tuple{"@+>(columns)", "+>", "columns"}}) {
    auto d = compile(std::string("@@@!gemsu\n@=== x\n") + line + "\n@^(+:)\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    const Sim& s = only_sim(*d);
    EXPECT_EQ(s.symbol, symbol);
    ASSERT_TRUE(s.form.is_mono());
    EXPECT_EQ(s.form.parameter, parameter);
    EXPECT_EQ(s.parent, "+:");
  }
}

TEST(LoadDialektos, BlockShapes) {
  {
    auto d = compile("@@@!gemsu\n@=== item\n@.(taxis)\ngrammata\n.@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    const Sim& s = only_sim(*d);
    EXPECT_EQ(s.symbol, ".");
    ASSERT_TRUE(s.form.is_para());
    // A part written bare is required, one in square brackets is optional, and one left out is
    // absent.
    EXPECT_EQ(s.form.shape.taxis, TaxisMode::Required);
    EXPECT_EQ(s.form.shape.lemma, TaxisMode::Absent);
    EXPECT_EQ(s.form.shape.hypograph, TaxisMode::Absent);
  }
  {
    // The blank line and the space before grammata are tolerated, and autonym is read as a
    // property keyword because it comes before the content line.
    auto d = compile("@@@!gemsu\n@=== section\n@#[(taxis)] lemma\n\nautonym\n grammata\n#@ hypograph\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    const ParaShape& p = only_sim(*d).form.shape;
    EXPECT_EQ(p.taxis, TaxisMode::Optional);
    EXPECT_EQ(p.lemma, TaxisMode::Required);
    EXPECT_EQ(p.hypograph, TaxisMode::Required);
    EXPECT_TRUE(p.autonym);
  }
  {
    // Naming a vocabulary does not change the mode: a bare lemma=fields is still required. Both
    // vocabularies are declared after the sim that uses them, so their existence cannot be checked
    // while the sim is being read.
    auto d = compile(
        "@@@!gemsu\n@=== field\n@= lemma=fields\ngrammata\n=@ [hypograph]\n@% divisions\n===@\n"
        "@==% fields\nname:\n%==@\n@==% divisions\npart: pt\n%==@\n");
    ASSERT_TRUE(d) << failure(d);
    const Sim& s = only_sim(*d);
    EXPECT_EQ(s.form.shape.lemma, TaxisMode::Required);
    EXPECT_EQ(s.lemma_vocabulary, "fields");
    EXPECT_EQ(s.genos_vocabulary, "divisions");
    EXPECT_EQ(s.form.shape.hypograph, TaxisMode::Optional);
  }
  {
    // An empty vocabulary counts as defined, so the lemma reference is accepted.
    auto d = compile("@@@!gemsu\n@=== cell\n@+: [lemma=kinds]\nheader\ncells\n:+@\n===@\n@==% kinds\n%==@\n");
    ASSERT_TRUE(d) << failure(d);
    const Sim& s = only_sim(*d);
    EXPECT_TRUE(s.form.shape.header && s.form.shape.cells);
    EXPECT_EQ(s.form.shape.lemma, TaxisMode::Optional);
    EXPECT_EQ(s.lemma_vocabulary, "kinds");
  }
  {
    // The closing that mirrors no bracket is recorded false.
    auto d = compile("@@@!gemsu\n@=== x\n@>>\nrows\n>>@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    EXPECT_FALSE(only_sim(*d).matches_brackets);
    EXPECT_TRUE(only_sim(*d).form.shape.rows);
  }
  {
    // The episim line of "===" is the end marker's look-alike; the next one ends the declaration.
    auto d = compile("@@@!gemsu\n@=== chapter\n@===[(taxis)] lemma\ngrammata\n===@\n@\"chapter\"@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    EXPECT_EQ(only_sim(*d).symbol, "===");
    EXPECT_EQ(only_sim(*d).summary, "chapter");
  }
  {
    // Two long descriptions are given and the last one wins. In it the closing is the marker at
    // the end of the line, so the earlier one followed by x stays in the text.
    auto d = compile("@@@!gemsu\n@=== n\n@^\ngrammata\n^@\n@\"\"\n  first\n\n  second\n\"\"@\n@\"\" same line \"\"@x\"\"@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    EXPECT_EQ(only_sim(*d).description, "same line \"\"@x");
  }
  {
    // The outer ends are trimmed but the inside is not: the indent before first goes, while the
    // blank line and the indent before second stay.
    auto d = compile("@@@!gemsu\n@=== n\n@^\ngrammata\n^@\n@\"\"\n  first\n\n  second\n\"\"@\n===@\n");
    ASSERT_TRUE(d) << failure(d);
    EXPECT_EQ(only_sim(*d).description, "first\n\n  second");
  }
}

TEST(LoadDialektos, DeclarationErrors) {
  struct Row {
    std::string body;  // after the header line
    std::string expected;
  };
  // Shared by most messages below; unmatched sims and conflicting symbols are reported without it.
  const std::string invalid = "invalid dialektos definition: ";
  const Row rows[] = {
      {"@=== bad_name\n@* grammata *@\n===@",
       "t.dia:2:1: " + invalid + "sim name `bad_name`: letters, digits, and hyphens only, beginning and ending alphanumeric"},
      {"@=== -x\n@* grammata *@\n===@", "t.dia:2:1: " + invalid +
                                            "sim name `-x`: letters, digits, and hyphens only, beginning and ending "
                                            "alphanumeric"},
      {"@=== x\n\n", "t.dia:3:1: " + invalid + "sim `x`: missing ostensive definition"},
      {"@=== x\n* grammata *@\n===@", "t.dia:3:1: " + invalid + "sim `x`: ostensive definition must start with the sigil"},
      {"@=== x\n@a grammata a@\n===@", "t.dia:3:1: " + invalid + "sim `x`: empty symbol"},
      {"@=== x\n@{ grammata }@\n===@",
       "t.dia:3:1: " + invalid + "sim `x`: `{` and `}` are reserved and cannot appear in a symbol"},
      {"@=== x\n@= lemma=\ngrammata\n=@\n===@", "t.dia:3:1: " + invalid + "sim `x`: `lemma=` names no vocabulary"},
      {"@=== x\n@= [lemma= ]\ngrammata\n=@\n===@", "t.dia:3:1: " + invalid + "sim `x`: `lemma=` names no vocabulary"},
      {"@=== x\n@= title\ngrammata\n=@\n===@", "t.dia:3:1: " + invalid + "sim `x`: unexpected header content `title`"},
      {"@=== x\n@=\ngrammata\n===@", "t.dia:3:1: " + invalid + "sim `x`: episim line not found"},
      {"@=== x\n@=\n=@\n===@",
       "t.dia:3:1: " + invalid +
           "sim `x`: expected optional property keywords (`autonym`) followed by a `grammata`, `stichos`, `rows` or "
           "`cells` line in the ostensive definition"},
      {"@=== x\n@=\nlines\n=@\n===@",
       "t.dia:3:1: " + invalid +
           "sim `x`: expected optional property keywords (`autonym`) followed by a `grammata`, `stichos`, `rows` or "
           "`cells` line in the ostensive definition"},
      {"@=== x\n@=\nbold\ngrammata\n=@\n===@",
       "t.dia:3:1: " + invalid + "sim `x`: unknown property keyword `bold` (expected `autonym` or `header`)"},
      {"@=== x\n@=\nheader\nrows\n=@\n===@",
       "t.dia:3:1: " + invalid + "sim `x`: the `header` keyword belongs to a `cells`-form sim"},
      {"@=== x\n@=\ngrammata\n=@ attribution\n===@",
       "t.dia:5:1: " + invalid + "sim `x`: unexpected episim-line content `attribution`"},
      {"@=== x\n@* grammata *@\n@%   \n===@", "t.dia:4:1: " + invalid + "sim `x`: unexpected definition content `@%`"},
      {"@=== x\n@* grammata *@\n@\"short\n===@", "t.dia:4:1: " + invalid + "sim `x`: malformed short description"},
      {"@=== x\n@* grammata *@\n@^(\n===@", "t.dia:4:1: " + invalid + "sim `x`: malformed parent reference"},
      {"@=== x\n@* grammata *@\n@@/ a comment\n===@",
       "t.dia:4:1: " + invalid + "sim `x`: unexpected definition content `@@/ a comment`"},
      // A long description never closed swallows the end marker.
      {"@=== x\n@* grammata *@\n@\"\" long\n===@\n", "t.dia:4:1: unmatched sim `@\"\"` (episim not found)"},
      {"@=== x\n@* grammata *@\n", "t.dia:3:1: unmatched sim `@=== x` (episim not found)"},
      {"@=== x\n@* grammata *@\n===@\n@=== y\n@* grammata *@\n===@",
       "t.dia:5:1: conflicting definitions for sim symbol `*`"},
      {"@=== x\n@* grammata *@\n@% kinds\n===@\n@=== y\n@/ lemma=forms\ngrammata\n/@\n===@\n\n",
       // Checked in symbol order ("*" before "/"), after the whole text.
       "t.dia:11:1: " + invalid + "sim `x`: genos vocabulary `kinds` is not defined"},
  };
  for (const Row& row : rows) EXPECT_EQ(failure(compile("@@@!gemsu\n" + row.body)), row.expected) << row.body;
}

TEST(LoadDialektos, SimsIterateInSymbolByteOrderAndNamesRepeat) {
  // Two sims share the name a under different symbols, which is allowed because uniqueness applies
  // to symbols. The sim for "#" is declared last but sorts first, and "+" comes before the longer
  // symbols that start with it.
  auto d = compile(
      "@@@!gemsu\n@=== a\n@+ grammata +@\n===@\n@=== a\n@+- grammata -+@\n===@\n"
      "@=== c\n@+: grammata :+@\n===@\n@=== d\n@# grammata #@\n===@\n");
  ASSERT_TRUE(d) << failure(d);
  std::string order;
  for (const auto& [symbol, sim] : d->sims) order += symbol + " ";
  EXPECT_EQ(order, "# + +- +: ");
  EXPECT_EQ(d->sims.at("+").name, d->sims.at("+-").name);
}

TEST(LoadDialektos, Vocabularies) {
  {
    // Blocks with the same name merge, and a repeated term adds to its aliases, so gen collects
    // three from two lines. A term without aliases is valid. The terms are gen, front and exo,
    // hence a size of 3.
    auto d = compile("@@@!gemsu\n@==% books\ngen: Genesis  gn\n\nfront:\ngen: ge\n%==@\n@==% books\nexo: ex\n%==@\n");
    ASSERT_TRUE(d) << failure(d);
    const Vocabulary& v = d->vocabularies.at("books");
    EXPECT_EQ(v.at("gen"), (std::set<std::string, std::less<>>{"Genesis", "ge", "gn"}));
    EXPECT_TRUE(v.at("front").empty());
    EXPECT_EQ(v.size(), 3u);
  }
  const std::string invalid = "invalid dialektos definition: ";
  const std::pair<std::string, std::string> rows[] = {
      {"@==% books\ngen: genesis\n%==@\n@==% books\nexo: genesis\n%==@\n",
       "t.dia:7:1: " + invalid + "vocabulary `books`: alias `genesis` is claimed by both `exo` and `gen`"},
      {"@==% books\ngenesis\n%==@\n", "t.dia:3:1: " + invalid + "vocabulary `books`: malformed line `genesis`"},
      {"@==% books\n : gn\n%==@\n", "t.dia:3:1: " + invalid + "vocabulary `books`: line `: gn` names no canonical term"},
      {"@==% books\ngen: gn\n\n\n", "t.dia:5:1: " + invalid + "unterminated vocabulary `books`"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(failure(compile("@@@!gemsu\n" + body)), expected) << body;
}

TEST(LoadDialektos, BoundsOnWhatTheTextControls) {
  // The header makes the text ten bytes longer than the bound. The filler is blank, so size is the
  // sole reason to fail.
  EXPECT_EQ(failure(compile("@@@!gemsu\n" + std::string(max_definition_bytes, ' '))),
            "t.dia:1:1: invalid dialektos definition: definition text over 16777216 bytes");
  // One sim past the bound: symbols of two characters from a wide range.
  std::string many = "@@@!gemsu\n";
  std::size_t made = 0;
  // Stops once max_sims + 1 sims are written. With 300 values of b for each a, the 65537 sims need
  // 219 values of a, so both characters stay below U+2300 and inside the range of symbols.
  for (char32_t a = 0x2190; made <= max_sims; ++a) {
    for (char32_t b = 0x2190; b < 0x2190 + 300 && made <= max_sims; ++b, ++made) {
      std::string symbol;
      // Builds the three-byte UTF-8 form by hand: the lead byte E2 is fixed for this range and two
      // bytes of six bits follow. U+2190 becomes E2 86 90.
      symbol += "\xE2";  // U+2190..U+23FF are symbols
      symbol += static_cast<char>(0x80 | ((a >> 6) & 0x3F));
      symbol += static_cast<char>(0x80 | (a & 0x3F));
      symbol += "\xE2";
      symbol += static_cast<char>(0x80 | ((b >> 6) & 0x3F));
      symbol += static_cast<char>(0x80 | (b & 0x3F));
      // The mono form needs no closing, which keeps a declaration to three lines. The repeated
      // name s is allowed, so the count of distinct symbols is what reaches the bound.
      many += "@=== s\n@" + symbol + "(p)\n===@\n";
    }
  }
  const auto sims = compile(many);
  ASSERT_FALSE(sims);
  // Searches for the cause alone, which leaves the line number out of the comparison.
  EXPECT_NE(sims.error().message().find("invalid dialektos definition: more than 65536 sims"), std::string::npos);

  std::string aliases = "@@@!gemsu\n@==% v\nt:";
  // The aliases are distinct numbers, so the set does not collapse them. They reach the bound
  // exactly, and the term t itself counts as the entry that passes it.
  for (std::size_t i = 0; i < max_vocabulary_entries; ++i) aliases += " " + std::to_string(i);
  aliases += "\n%==@\n";
  EXPECT_EQ(failure(compile(aliases)),
            "t.dia:3:1: invalid dialektos definition: vocabulary `v`: more than 1000000 entries");
}

}  // namespace
}  // namespace nilvo::gemsu

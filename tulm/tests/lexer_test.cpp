/*
 * Pins down how lex_tulm turns text into tokens under the data, type-library and unit-library
 * profiles, and which error and line number it reports. Most cases go through one helper that
 * prints either the token list or the error as a string, so success and failure can share a table.
 * The version, header and format-line helpers that surround the lexer are checked directly. A long
 * plan payload near the end exercises many line kinds in one text.
 */
#include "tulm/src/lexer/lexer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Prints each token as line:kind, then its text in brackets if there is any. Content also prints
// its value even when empty, so "&port=" gives "1:8[&port]=[]" and stays distinct from a Meta
// line. A text without tokens gives an empty string.
std::string lexed(std::string_view text, LexProfile profile = LexProfile::Data) {
  auto tokens = lex_tulm(text, profile);
  if (!tokens) return lex_error_debug(tokens.error());
  std::string out;
  for (const TokenAt& at : *tokens) {
    if (!out.empty()) out += " | ";
    // The kind is printed as its enumerator number, so inserting or reordering TokenKind values
    // shifts the expected strings throughout this file.
    out += std::to_string(at.line) + ":" + std::to_string(static_cast<int>(at.token.kind));
    if (!at.token.text.empty()) out += "[" + std::string(at.token.text) + "]";
    if (at.token.kind == TokenKind::Content) out += "=[" + std::string(at.token.value) + "]";
  }
  return out;
}

// Uses the same rendering as the error path of lexed, so the two strings can be compared directly.
std::string failure(LexError error, std::size_t line) { return lex_error_debug(LexErrorAt{error, line}); }

// Token kinds by number: 0 Blank, 1 Comment, 2 Doc, 3 Decl, 4 SectionOpen,
// 5 SectionClose, 6 NsOpen, 7 NsClose, 8 Content, 9 Meta, 10 VarSplat.
TEST(LexTulm, WholeTextChecksComeFirst) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\n", "1:0"},
      {"a=1", failure(LexError::MissingFinalEol, 0)},
      {"a=1\r\n", "1:8[a]=[1]"},
      {"a\r=1\n", failure(LexError::InvalidCharacter, 1)},
      {"\xEF\xBB\xBF" "a=1\n", failure(LexError::Bom, 0)},
      {"a=\xC0\xAF\n", failure(LexError::InvalidUtf8, 0)},
      {"a=\xED\xA0\x80\n", failure(LexError::InvalidUtf8, 0)},
      {"a=caf\xC3\xA9\n", "1:8[a]=[caf\xC3\xA9]"},
      // A fault on a later line wins over nothing: whole-text checks first.
      {"x\na=1", failure(LexError::MissingFinalEol, 0)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lexed(std::string(text.data(), text.size())), want) << text;
  // The explicit length of 8 is needed because the text holds a NUL, where a plain C string would
  // end.
  EXPECT_EQ(lexed(std::string("a=1\nb=\0\n", 8)), failure(LexError::InvalidCharacter, 2));
}

TEST(LexTulm, LinesAreClassifiedByTheirFirstCharacters) {
  // Leading blanks are skipped before a line is classified, and "#!" is special on the first line
  // only; later it is a comment. Content splits at the first "=", so "op=a=b" has the value "a=b".
  // Blanks before the "=" are trimmed from the key, but those around the value are kept: "k = v "
  // gives "k" and " v ". Array forms need an "@" on the last segment, hence the refusal of
  // "[/t/rows]" and "/a/l+=x".
  const std::pair<std::string, std::string> cases[] = {
      {"#!/usr/bin/env x\n#!later\n", "1:0 | 2:1[!later]"},
      {"  // doc\n", "1:2[ doc]"},
      {".?src text\n", "1:3[.?src text]"},
      {"  [/t/@rows]\n[]\n", "1:4[/t/@rows] | 2:5"},
      {"[/t/rows]\n", failure(LexError::InvalidKey, 1)},
      {"(/meta)\n()\n", "1:6[/meta] | 2:7"},
      {"(meta)\n", failure(LexError::InvalidKey, 1)},
      {"(/meta schema:x)\n", "1:6[/meta schema:x]"},
      {"(/meta min=1)\n", failure(LexError::InvalidKey, 1)},
      {"=1\n", failure(LexError::EmptyKey, 1)},
      {"x\n", failure(LexError::MissingOperator, 1)},
      {"$/.rest\n", "1:10[rest]"},
      {"/a/@l+=x\n", "1:8[/a/@l+]=[x]"},
      {"/a/l+=x\n", failure(LexError::InvalidKey, 1)},
      {"a b = 1\n", failure(LexError::InvalidKey, 1)},
      {"k = v \n", "1:8[k]=[ v ]"},
      {"!str'/@serve::op=a=b\n", "1:8[!str'/@serve::op]=[a=b]"},
      {"!int?origin'/@serve::n=5\n", "1:8[!int?origin'/@serve::n]=[5]"},
      {"!int\n!int:km/h\n", "1:9[!int] | 2:9[!int:km/h]"},
      {"!int'x\n", failure(LexError::InvalidConstraint, 1)},
      {"&money\n", "1:9[&money]"},
      {"?note\n", "1:9[?note]"},
      {"[/t/@rows min=1]\n", "1:4[/t/@rows min=1]"},
      {"[/t/@rows ~~]\n", failure(LexError::InvalidConstraint, 1)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lexed(text), want) << text;
}

TEST(LexTulm, FormatDirectivesCheckTheirVersion) {
  // A malformed version and a well-formed but unknown one give different errors: "1..2" is
  // invalid, "2" is unsupported. A part may have at most nine digits, counting leading zeros, so
  // 000000001 passes and one more zero fails. For ".!sulm" a word may follow the version or stand
  // without one, but "1x" is still read as a bad version.
  const std::pair<std::string, std::string> cases[] = {
      {".!tulm\n", "1:3[.!tulm]"},
      {".!tulm 1.0.0\n", "1:3[.!tulm 1.0.0]"},
      {".!tulm 01\n", "1:3[.!tulm 01]"},
      {".!tulm 1..2\n", failure(LexError::InvalidVersion, 1)},
      {".!tulm 1.2.3.4\n", failure(LexError::InvalidVersion, 1)},
      {".!tulm 2\n", failure(LexError::UnsupportedVersion, 1)},
      {".!tulm 1 x\n", failure(LexError::InvalidVersion, 1)},
      {".!tulm 000000001\n", "1:3[.!tulm 000000001]"},
      {".!tulm 0000000001\n", failure(LexError::InvalidVersion, 1)},
      {".!tulm 1.99999999999999999999\n", failure(LexError::InvalidVersion, 1)},
      {".!sulm 1x std/core\n", failure(LexError::InvalidVersion, 1)},
      {".!sulm std/core\n", "1:3[.!sulm std/core]"},
      {".!sulm 2\n", failure(LexError::UnsupportedVersion, 1)},
      {".!schema:x\n", "1:3[.!schema:x]"},
      {".!nope\n", failure(LexError::InvalidDirective, 1)},
      {".!\n", failure(LexError::InvalidDirective, 1)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lexed(text), want) << text;
  // Later parts are free once the first equals 1, so "001.2.3" passes, but each must still be one
  // to nine unsigned digits.
  for (std::string_view good : {"1", "1.0", "001.2.3"}) EXPECT_TRUE(version_is_supported(good)) << good;
  for (std::string_view bad : {"", "2", "1.", "1.+", "+1", "-1", "1.2.3.4", "1.99999999999999999999", "1.1234567890"})
    EXPECT_FALSE(version_is_supported(bad)) << bad;
}

TEST(LexTulm, ProfilesDifferOnContentLines) {
  // A leading "&" with "=" is a definition in a type library and comes out as Content, with the
  // "&" kept in the key.
  EXPECT_EQ(lexed("&int=x\n", LexProfile::TypeLibrary), "1:8[&int]=[x]");
  EXPECT_EQ(lexed("{a\n", LexProfile::TypeLibrary), failure(LexError::InvalidConstraint, 1));
  EXPECT_EQ(lexed(".x\n", LexProfile::TypeLibrary), "1:9[.x]");
  // Units in type-library annotations are checked unless the text declares its own.
  EXPECT_EQ(lexed("!int:zz\n", LexProfile::TypeLibrary), failure(LexError::InvalidConstraint, 1));
  EXPECT_EQ(lexed("!int|float:zz\n", LexProfile::TypeLibrary), failure(LexError::InvalidConstraint, 1));
  EXPECT_EQ(lexed("!float:km/h\n!:~EUR\n", LexProfile::TypeLibrary), "1:9[!float:km/h] | 2:9[!:~EUR]");
  // A ".!units" line lifts the check on unit names for the text, so "zz" is accepted here.
  EXPECT_EQ(lexed(".!units u\n!int:zz\n", LexProfile::TypeLibrary), "1:3[.!units u] | 2:9[!int:zz]");
  EXPECT_EQ(lexed("!int:zz\n"), "1:9[!int:zz]");
  // The data profile does not look up unit names, as the line above shows, but it still checks the
  // form of the expression, and "km*" lacks a second operand.
  EXPECT_EQ(lexed("!int:km*\n"), failure(LexError::InvalidConstraint, 1));
  EXPECT_EQ(lexed("metre\n", LexProfile::UnitLibrary), "1:9[metre]");
  EXPECT_EQ(lexed("~LEN=1\n", LexProfile::UnitLibrary), "1:8[~LEN]=[1]");
  // After "~" the unit library wants capitals throughout; "Len" is refused as a key.
  EXPECT_EQ(lexed("~Len=1\n", LexProfile::UnitLibrary), failure(LexError::InvalidKey, 1));
}

// Annotation lines, item lists and dimension lines are taken whole by their
// readers, and refused where only they could take them.
TEST(LexTulm, LibraryLinesGoToTheirReaders) {
  struct Case {
    const char* text;
    LexProfile profile;
    std::string want;
  };
  const auto type = LexProfile::TypeLibrary;
  const auto unit = LexProfile::UnitLibrary;
  // A pattern is recognised before the line is split at "=", so "re#a=b#" and "/^[a=b]+$/" stay
  // whole as Meta. "&port" followed by constraints is Meta in a type library, while "&port=" is
  // Content and opens the way for an empty value. A bare "re" is no valid key there, but "&re" is.
  // Unit dimension lines such as "m 201.168" are also taken whole.
  const Case cases[] = {
      {"re#x#\n", type, "1:9[re#x#]"},
      {"re#x\n", type, failure(LexError::InvalidConstraint, 1)},
      {"re#a=b#\n", type, "1:9[re#a=b#]"},
      {"/^-?[0-9]+$/ ..num [0,65535]\n", type, "1:9[/^-?[0-9]+$/ ..num [0,65535]]"},
      {"/^[a=b]+$/\n", type, "1:9[/^[a=b]+$/]"},
      {"{true,false}\n", type, "1:9[{true,false}]"},
      {"..num\n", type, "1:9[..num]"},
      {"{a b}\n", type, failure(LexError::InvalidConstraint, 1)},
      {"/x\n", type, failure(LexError::InvalidConstraint, 1)},
      {"!b64\n", type, "1:9[!b64]"},
      {"!int|float\n", type, "1:9[!int|float]"},
      {"!int \n", type, "1:9[!int ]"},
      {"!int re#a#b\n", type, failure(LexError::InvalidConstraint, 1)},
      {"&port /^[0-9]+$/ ..num\n", type, "1:9[&port /^[0-9]+$/ ..num]"},
      {"&port {a b}\n", type, failure(LexError::InvalidConstraint, 1)},
      {"&port x\n", LexProfile::Data, failure(LexError::InvalidConstraint, 1)},
      {"&port=\n", type, "1:8[&port]=[]"},
      {"re=1\n", type, failure(LexError::InvalidKey, 1)},
      {"&re=1\n", type, "1:8[&re]=[1]"},
      {"m 201.168\n&furlong=\n", unit, "1:9[m 201.168] | 2:8[&furlong]=[]"},
      {"$ @currency\n&~EUR=\n", unit, "1:9[$ @currency] | 2:8[&~EUR]=[]"},
      {"&metre=m\n", unit, "1:8[&metre]=[m]"},
      {"m/s=1\n", unit, "1:8[m/s]=[1]"},
      {"m 1/3\n", unit, "1:9[m 1/3]"},
      {"~x\n", unit, failure(LexError::MissingOperator, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.text, c.profile), c.want) << c.text;
}

TEST(LexTulm, WholeLibraryTexts) {
  const std::string sulm =
      ".!sulm 1 std/core\n# integers\n/^-?[0-9]+$/ ..num\n&int=\n{true,false}\n&bool=\n!b64\n&bin=\n&text=\n";
  const auto types = lex_tulm(sulm, LexProfile::TypeLibrary);
  ASSERT_TRUE(types);
  // Nine lines give nine tokens, comment included, so the indexes below equal the line number
  // minus one.
  ASSERT_EQ(types->size(), 9U);
  // Dropping the 6 characters of ".!sulm" leaves " 1 std/core". header_argument then skips the
  // blanks and the version and returns the name.
  EXPECT_EQ(header_argument(types->front().token.text.substr(6)), "std/core");
  EXPECT_EQ((*types)[2].token.kind, TokenKind::Meta);
  EXPECT_EQ((*types)[3].token.kind, TokenKind::Content);
  const std::string fulm = ".!fulm units/extra\nm 201.168\n&furlong=\n$ @currency\n&~EUR=\n&fur=furlong\n";
  const auto units = lex_tulm(fulm, LexProfile::UnitLibrary);
  ASSERT_TRUE(units);
  EXPECT_EQ(header_argument(units->front().token.text.substr(6)), "units/extra");
  EXPECT_EQ((*units)[5].token.kind, TokenKind::Content);
  EXPECT_EQ((*units)[5].token.value, "furlong");
  EXPECT_EQ(header_argument("  \t 1.0  std/net"), "std/net");
  EXPECT_EQ(header_argument(" std/net"), "std/net");
  EXPECT_EQ(header_argument(""), "");
}

TEST(LexTulm, FormatLine) {
  struct Case {
    const char* text;
    const char* kind;
    std::optional<LexErrorAt> want;
  };
  const Case cases[] = {
      {".!dulm\n", "dulm", std::nullopt},
      {"  .!dulm 1\r\nx=1\n", "dulm", std::nullopt},
      {"#!/bin/x\n.!rulm\n", "rulm", std::nullopt},
      {".!dulmx\n", "dulm", LexErrorAt{LexError::FormatKind, 1}},
      {".!tulm\n", "dulm", LexErrorAt{LexError::FormatKind, 1}},
      {"", "dulm", LexErrorAt{LexError::FormatKind, 1}},
      {"#!/bin/x\n", "dulm", LexErrorAt{LexError::FormatKind, 2}},
      {"x=1\n.!dulm\n", "dulm", LexErrorAt{LexError::FormatKind, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(check_format_line(c.text, c.kind), c.want) << c.text;
}

// A plan payload as the engine's plan writer emits it (its own test holds the
// writer to these lines), read back line by line.
TEST(LexTulm, PlanPayloadReadsBack) {
  const std::string payload =
      ".!tulm\n.!verbatim\n\n# nilvo/plan payload \u2014 engine-emitted.\n(/meta)\ncontract=nilvo/plan1\nversion=1\n"
      "query== 1 + 2  x \"q\"=\u00e9\n()\n\n"
      "[/plan/@steps]\nbranch=0\n!int\nstep=0\nanchored=true\naxis=child\nname=a\nscope=/\n"
      "conjunct=::age >= 18 (unknown)\n!int\nresidual=2\n[]\n\n"
      "(/plan/estimate)\n!int\nrequests=6\nlatency=local\nconfidence=bound\n()\n";
  // The query value itself starts with "=", and the split at the first one keeps it. Each "!int"
  // stays a token of its own with its own line number; the lexer does not attach it to the field
  // below.
  EXPECT_EQ(lexed(payload),
            "1:3[.!tulm] | 2:3[.!verbatim] | 3:0 | 4:1[ nilvo/plan payload \u2014 engine-emitted.] | 5:6[/meta] | "
            "6:8[contract]=[nilvo/plan1] | 7:8[version]=[1] | 8:8[query]=[= 1 + 2  x \"q\"=\u00e9] | 9:7 | 10:0 | "
            "11:4[/plan/@steps] | 12:8[branch]=[0] | 13:9[!int] | 14:8[step]=[0] | 15:8[anchored]=[true] | "
            "16:8[axis]=[child] | 17:8[name]=[a] | 18:8[scope]=[/] | 19:8[conjunct]=[::age >= 18 (unknown)] | "
            "20:9[!int] | 21:8[residual]=[2] | 22:5 | 23:0 | 24:6[/plan/estimate] | 25:9[!int] | "
            "26:8[requests]=[6] | 27:8[latency]=[local] | 28:8[confidence]=[bound] | 29:7");
}

TEST(LexTulm, ErrorsDisplayTheirCode) {
  EXPECT_EQ(lex_error_display({LexError::MissingFinalEol, 0}), "MISSING_FINAL_EOL_ERROR");
  EXPECT_EQ(lex_error_display({LexError::InvalidKey, 7}), "INVALID_KEY_ERROR (line 7)");
  EXPECT_EQ(lex_error_debug({LexError::InvalidConstraint, 3}), "LexErrorAt { error: InvalidConstraint, line: 3 }");
}

}  // namespace
}  // namespace nilvo

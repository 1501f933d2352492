/*
 * Reads short gemsu texts and compares the resulting tree, register or error message with values
 * written out in full. Most cases go through `doc`, which parses from memory under a path whose
 * directory is not there, and `error_of`, which turns the outcome into one string that table rows
 * can be matched against. The tests run from the header line through blocks, verse and inlines to
 * the register. Only then are real files used, written into a scratch directory that lives as long
 * as its test; the last test takes a text over the size bound.
 */
#include "gemsu/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nilvo::gemsu {
namespace {

// A directory with no definitions in it: only built-ins resolve.
const std::string doc_path = "/nonexistent-gemsu/t.gvx";
// Prefix of the messages that carry a position; line and column follow it, both counted from 1. It
// is built from `doc_path`, so it has to stay below it: constants of one file are initialized in
// the order they are written.
const std::string at = doc_path + ":";

Result<GemsuDocument> doc(std::string_view text) { return parse_document(text, doc_path); }

// A successful reading becomes the word "parsed", so one table can hold accepted and refused texts
// side by side, and the same call can serve as the failure text of an ASSERT.
std::string error_of(const Result<GemsuDocument>& r) { return r ? "parsed" : r.error().message(); }

// Returns a reference into the block, so the document has to outlive it. A block of another kind
// makes `std::get` throw, which fails the test rather than reading a wrong node.
const InlineList& paragraph_inlines(const GemsuBlock& block) {
  return std::get<GemsuBlock::Paragraph>(block.node).inlines;
}

// The inline counterpart of `paragraph_inlines`: `T` names the expected alternative, and any other
// one throws `std::bad_variant_access`.
template <class T>
const T& as(const GemsuInline& node) {
  return std::get<T>(node.node);
}

// With n = 2, "@/ ", "x" and " /@" this gives "@/ @/ x /@ /@". An empty `close` leaves every level
// open, which the tests of very deep input use.
std::string nested(std::size_t n, const std::string& open, const std::string& middle, const std::string& close) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += open;
  out += middle;
  for (std::size_t i = 0; i < n; ++i) out += close;
  return out;
}

TEST(Reading, HeaderLines) {
  {
    // The `#!` line is passed over before the declaration is looked for. The version is compared
    // as text: "2.10" must not shrink to "2.1".
    auto d = doc("#!/usr/bin/env gemsu\n@@@!gv-prosa@2.10\n\nHello.\n");
    ASSERT_TRUE(d) << error_of(d);
    EXPECT_EQ(d->name, "gv-prosa");
    EXPECT_EQ(d->version, "2.10");
    ASSERT_EQ(d->blocks.size(), 1u);
  }
  // These rows are whole texts, header included. An empty text, or a lone `#!` line without a line
  // end, has no content line to point at, so its message carries no position; neither does a
  // dialektos that cannot be resolved. A declaration that comes too late is reported at 1:1, not
  // where it stands. The last row shows that blanks and carriage returns after the name are
  // ignored.
  const std::pair<std::string, std::string> rows[] = {
      {"@@@!gv-prosa@2.1.0\n", at + "1:1: invalid dialektos declaration: gv-prosa@2.1.0"},
      {"@@@!gv-prosa@\n", at + "1:1: invalid dialektos declaration: gv-prosa@"},
      {"@@@!gv-prosa@beta\n", at + "1:1: invalid dialektos declaration: gv-prosa@beta"},
      {"@@@! gv-prosa\n", at + "1:1: invalid dialektos declaration:  gv-prosa"},
      {"\n\n@@@!gv-prosa\n", at + "1:1: missing dialektos declaration on the first content line"},
      {"  @@@!gv-prosa\n", at + "1:1: missing dialektos declaration on the first content line"},
      {"@@@\n", at + "1:1: missing dialektos declaration on the first content line"},
      {"", "missing dialektos declaration on the first content line"},
      {"#!/usr/bin/env gemsu", "missing dialektos declaration on the first content line"},
      {"@@@!gemsu@1\n", at + "1:1: invalid dialektos declaration: `gemsu` declares a dialektos definition file, not a "
                             "document; process it as a definition"},
      {"@@@!gv-missing\n", "cannot resolve dialektos `gv-missing`: no local .lektos/.dia file"},
      {"@@@!gv-prosa  \r\r\nText.\r\n", "parsed"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
  // failed.
  for (const auto& [text, expected] : rows) EXPECT_EQ(error_of(doc(text)), expected) << text;

  // Composed and decomposed forms read alike.
  auto composed = parse_gemsu_text("@@@!tasvu\n@# Caf\xC3\xA9\ntext\n#@\n", doc_path);
  // Here the accent is a separate U+0301 (bytes CC 81) after a plain e. Both lemmas are expected
  // as the single character C3 A9, so the reading itself composes the text; it is not left to a
  // later comparison.
  auto decomposed = parse_gemsu_text("@@@!tasvu\n@# Cafe\xCC\x81\ntext\n#@\n", doc_path);
  ASSERT_TRUE(composed && decomposed);
  const auto& a = std::get<GemsuDocument>(composed->value);
  const auto& b = std::get<GemsuDocument>(decomposed->value);
  EXPECT_EQ(inline_plain_text(std::get<GemsuBlock::Simmere>(a.blocks[0].node).lemma), "Caf\xC3\xA9");
  EXPECT_EQ(inline_plain_text(std::get<GemsuBlock::Simmere>(b.blocks[0].node).lemma), "Caf\xC3\xA9");

  // The definition test trims; a definition text goes to the compiler.
  EXPECT_TRUE(is_definition_text("  @@@!gemsu@1  \n"));
  // The literal holds three backslashes before `!gemsu`: the backslash serves as sigil as well as
  // `@`, and a `#!` line ending in CRLF may come first.
  EXPECT_TRUE(is_definition_text("#!x\r\n\\\\\\!gemsu\n"));
  EXPECT_FALSE(is_definition_text("@@@! gemsu\n"));
  EXPECT_FALSE(is_definition_text("@@@!@gemsu\n"));
  EXPECT_FALSE(is_definition_text("#!only"));
  auto definition = parse_gemsu_text("@@@!gemsu\n@=== x\n@* grammata *@\n===@\n", "/nonexistent-gemsu/notes.dia");
  ASSERT_TRUE(definition) << definition.error().message();
  ASSERT_TRUE(definition->is_definition());
  // The text nowhere says "notes": the name of the definition is taken from the file name,
  // notes.dia.
  EXPECT_EQ(std::get<Dialektos>(definition->value).name, "notes");
}

TEST(Reading, Blocks) {
  {
    auto d = doc("@@@!tasvu\n\n  \n");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->blocks.empty());
  }
  // The body counts as one level: 255 diaphanes nest, the 256th does not.
  EXPECT_EQ(error_of(doc("@@@!tasvu\n" + nested(255, "@@@.\n", "", ".@@@\n"))), "parsed");
  EXPECT_EQ(error_of(doc("@@@!tasvu\n" + nested(256, "@@@.\n", "", ".@@@\n"))),
            at + "257:1: nesting exceeds 256 levels");
  // Far deeper input stops at the bound, not on the stack.
  EXPECT_EQ(error_of(doc("@@@!tasvu\n" + nested(100000, "@@@.\n", "", ""))), at + "257:1: nesting exceeds 256 levels");
  // The paragraph takes a level besides the body, so 254 spans fit. Each "@/ " is three columns
  // wide: the 255th opens at column 254 * 3 + 1 = 763, and the error is placed after its two
  // characters, at 765. The missing closers are not reported, since the bound is met first.
  EXPECT_EQ(error_of(doc("@@@!tasvu\n" + nested(100000, "@/ ", "x", ""))), at + "2:765: nesting exceeds 256 levels");
  EXPECT_EQ(error_of(doc("@@@!tasvu\n@@@.\ntext\n")),
            at + "2:1: unmatched sim `block closed by `.@@@` (opened near here)` (episim not found)");

  // A word after a para symbol is a deixis, a number a taxis.
  auto d = doc("@@@!tasvu\n@#(intro) is above.\n\n@#(3) Title\nBody.\n#@(sec-3).draft\n");
  ASSERT_TRUE(d) << error_of(d);
  ASSERT_EQ(d->blocks.size(), 2u);
  const InlineList& first = paragraph_inlines(d->blocks[0]);
  EXPECT_EQ(as<GemsuInline::Deixis>(first[0]).target, "intro");
  EXPECT_EQ(as<GemsuInline::Text>(first[1]).text, " is above.");
  // Onym and genoses are written after the closer, `#@(sec-3).draft`, but belong to the whole
  // simmere, while the taxis comes from the opener.
  const auto& section = std::get<GemsuBlock::Simmere>(d->blocks[1].node);
  EXPECT_EQ(section.taxis, Taxis::numbered(3));
  EXPECT_EQ(section.episim.onym, "sec-3");
  EXPECT_EQ(section.episim.genoses, std::vector<std::string>{"draft"});

  const std::pair<std::string, std::string> rows[] = {
      {"@@@@@ x\n", at + "2:1: sigil run of 5 characters (maximum is four)"},
      {"@@@x\n", at + "2:1: undefined sim `@@@x`"},
      {"@@@\n", at + "2:1: undefined sim `@@@`"},
      {"@@@!tasvu\n", at + "2:1: dialektos declaration is only valid on the first content line"},
      {"@@@!(gv-poesia\n", at + "2:1: malformed monad-englossis header"},
      {"@@@\" x\n", at + "2:1: content after monad-enlexis opener"},
      {"@@@\"\ncode\n", at + "2:1: unmatched sim `@@@\"` (episim not found)"},
      {"@@@(a b)\n", at + "2:1: monosim parameter contains whitespace: `a b`"},
      {"@@@(a(b)\n", at + "2:1: unbalanced parentheses in monosim parameter"},
      {"@@@(x\n", at + "2:1: malformed trigraph monosim"},
      {"@@@+x\n", at + "2:1: malformed anaphor-enlexis monosim"},
      {"@@@@ (x)\n", at + "2:1: malformed enmedia monosim"},
      {"@@@/ never closed\n\ntext\n", at + "2:1: unmatched sim `@@@/` (episim not found)"},
      {"@@@:\ntext\n:@@@ (ax)\n", at + "4:1: para-axioma requires `(onym)` on its episim"},
      {"@@@:\ntext\n:@@@(Not Valid)\n", at + "4:1: invalid onym identifier `Not Valid`"},
      {"@@@.\n.@@@ trailing\n", at + "3:1: unexpected content after `.@@@`: `trailing`"},
      {"@@@.\n.@@@.Bad\n", at + "3:5: invalid genos identifier `Bad`"},
      {"@{nothing}\n", at + "2:1: undefined sim `{nothing}`"},
      {"@{section Title\n", at + "2:1: unterminated plerographic name reference"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(error_of(doc("@@@!tasvu\n" + body)), expected) << body;
}

TEST(Reading, CoreBlockForms) {
  auto d = doc(
      "@@@!tasvu\n"
      "@@@\"\n  fn main() {}\n\"@@@.rust\n"
      "@@@/ a comment /@@@\n"
      "@@@/\nspans\nlines /@@@\n"
      "@@@(:motto:)\n@@@+(:motto:)\n@@@(other.gvx)\n@@@+(raw.txt)\n@@@@(fig\\ 1.png)\n"
      "@@@:\nSaid once.\n:@@@(motto)\n"
      "@@@!(gv-poesia)\n@~ Song\nla la\n~@\n!@@@(en)\n"
      "@@@= Untitled\none\n\ntwo\n=@@@ 1820\n");
  ASSERT_TRUE(d) << error_of(d);
  // Eleven forms are written above and nine blocks come out: the two comments leave nothing in the
  // tree, so the indices below skip them.
  ASSERT_EQ(d->blocks.size(), 9u);
  const auto& verbatim = std::get<GemsuBlock::Verbatim>(d->blocks[0].node);
  EXPECT_EQ(verbatim.text, "  fn main() {}\n");
  EXPECT_EQ(verbatim.episim.genoses, std::vector<std::string>{"rust"});
  // The reference stands before the axioma it names. The tree keeps only the name here, so the
  // order of the two does not matter to the reading.
  EXPECT_EQ(std::get<GemsuBlock::AxiomaRef>(d->blocks[1].node).name, "motto");
  EXPECT_FALSE(std::get<GemsuBlock::AxiomaRef>(d->blocks[1].node).enlexis);
  EXPECT_TRUE(std::get<GemsuBlock::AxiomaRef>(d->blocks[2].node).enlexis);
  EXPECT_EQ(std::get<GemsuBlock::Anaphor>(d->blocks[3].node).param, "other.gvx");
  EXPECT_EQ(std::get<GemsuBlock::AnaphorEnlexis>(d->blocks[4].node).param, "raw.txt");
  // The backslash before the blank is dropped and the blank kept. Without it the parameter would
  // be refused, as `@@@(a b)` is in the table of block errors.
  EXPECT_EQ(std::get<GemsuBlock::Enmedia>(d->blocks[5].node).param, "fig 1.png");
  EXPECT_EQ(std::get<GemsuBlock::Axioma>(d->blocks[6].node).onym, "motto");
  const auto& englossis = std::get<GemsuBlock::Englossis>(d->blocks[7].node);
  EXPECT_EQ(englossis.dialektos, "gv-poesia");
  EXPECT_EQ(englossis.episim.onym, "en");
  // The body is read by gv-poesia, the dialektos named in the opener, which is how `@~` comes out
  // as verse with a symbol. The core form `@@@=` below gives the same node type without one.
  ASSERT_EQ(englossis.blocks.size(), 1u);
  EXPECT_EQ(std::get<GemsuBlock::Stichoi>(englossis.blocks[0].node).symbol, "~");
  const auto& core = std::get<GemsuBlock::Stichoi>(d->blocks[8].node);
  EXPECT_FALSE(core.symbol);
  EXPECT_EQ(core.strophes.size(), 2u);
  EXPECT_EQ(inline_plain_text(core.hypograph), "1820");

  // A comment whose closing text is followed by more text belongs to a paragraph.
  auto inline_comment = doc("@@@!tasvu\n@@@/ note\nmore /@@@ after\n");
  ASSERT_TRUE(inline_comment) << error_of(inline_comment);
  ASSERT_EQ(inline_comment->blocks.size(), 1u);
  EXPECT_EQ(as<GemsuInline::Text>(paragraph_inlines(inline_comment->blocks[0])[0]).text, " after");
}

TEST(Reading, ParaAndVerse) {
  // A missing or unwanted taxis or lemma is reported at the opener, an unwanted hypograph at the
  // closer that carries it. 18446744073709551616 is 2^64, one more than 64 unsigned bits can hold,
  // so it is refused rather than wrapped to 0.
  const std::pair<std::string, std::string> rows[] = {
      {"@#\nbody\n#@\n", at + "2:1: sim `section` requires a lemma"},
      {"@..\n@.-\nitem\n-.@\n..@\n", at + "3:1: sim `ordered-item` requires a taxis"},
      {"@--()\n--@\n", at + "2:1: sim `unordered-list` does not support a taxis"},
      {"@-- heading\n--@\n", at + "2:1: sim `unordered-list` does not support a lemma"},
      {"@--\n--@ attribution\n", at + "3:1: sim `unordered-list` does not support a hypograph"},
      {"@#(123456789012345678901) Title\n#@\n", at + "2:1: invalid taxis `123456789012345678901`"},
      {"@#(18446744073709551616) Title\n#@\n", at + "2:1: invalid taxis `18446744073709551616`"},
      {"@# Title\ntext\n", at + "2:1: unmatched sim `block closed by `#@` (opened near here)` (episim not found)"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(error_of(doc("@@@!tasvu\n" + body)), expected) << body;
  // A number after a sim without taxis is a deixis, and the line a paragraph.
  auto deixis = doc("@@@!tasvu\n@--(1) is above.\n");
  // Compare the row `@--()` above: empty parentheses still count as a taxis and are an error
  // there, while a filled pair turns the line into running text.
  ASSERT_TRUE(deixis) << error_of(deixis);
  EXPECT_EQ(as<GemsuInline::Deixis>(paragraph_inlines(deixis->blocks[0])[0]).target, "1");
  auto ordered = doc("@@@!tasvu\n@..\n@.-()\nfirst\n-.@\n@.-(12)\nsecond\n-.@\n..@\n");
  ASSERT_TRUE(ordered) << error_of(ordered);
  const auto& list = std::get<GemsuBlock::Simmere>(ordered->blocks[0].node);
  // `()` is a taxis without a number. It satisfies an item that requires one, whereas leaving the
  // parentheses out is an error.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(list.grammata[0].node).taxis, Taxis::empty());
  // The number is kept as written: the second item may say 12.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(list.grammata[1].node).taxis, Taxis::numbered(12));

  auto verse = doc("@@@!gv-poesia\n@~ Song\n\n  first line  \nsecond\n\n\nthird ~@~(x) inside\n\n~@ 1820\n");
  ASSERT_TRUE(verse) << error_of(verse);
  const auto& stichoi = std::get<GemsuBlock::Stichoi>(verse->blocks[0].node);
  // Blank lines after the lemma, doubled between strophes or before the closer make no empty
  // strophes. The `~@` inside the third line does not end the verse; the one that starts a line
  // does.
  ASSERT_EQ(stichoi.strophes.size(), 2u);
  ASSERT_EQ(stichoi.strophes[0].size(), 2u);
  // Indices run strophe, line, inline. Indentation is part of a line of verse, while blanks at its
  // end are cut.
  EXPECT_EQ(as<GemsuInline::Text>(stichoi.strophes[0][0][0]).text, "  first line");
  EXPECT_EQ(inline_plain_text(stichoi.hypograph), "1820");
  EXPECT_EQ(error_of(doc("@@@!gv-poesia\n@~ Song\nline\n")), at + "2:1: unmatched sim `@~` (episim not found)");

  // Opened by its braced name, a sim closes only by that name.
  auto braced = doc("@@@!tasvu\n@{section} Title\ntext\n{section}@\n");
  ASSERT_TRUE(braced) << error_of(braced);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(braced->blocks[0].node).symbol, "#");
  EXPECT_FALSE(doc("@@@!tasvu\n@{section} Title\ntext\n\n#@\n"));
}

TEST(Reading, Inlines) {
  {
    auto d = doc("@@@!tasvu\na \\@ b \\| c \\x |@/ d /@(e1).loud| .tail\n");
    ASSERT_TRUE(d) << error_of(d);
    const InlineList& p = paragraph_inlines(d->blocks[0]);
    ASSERT_EQ(p.size(), 3u);
    // The backslash disappears only before a character it can escape, so `\x` stays whole. The
    // bars around the span mark where it ends and are not part of the text on either side.
    EXPECT_EQ(as<GemsuInline::Text>(p[0]).text, "a @ b | c \\x ");
    const auto& em = as<GemsuInline::Simmere>(p[1]);
    EXPECT_EQ(em.symbol, "/");
    EXPECT_EQ(em.episim.onym, "e1");
    EXPECT_EQ(em.episim.genoses, std::vector<std::string>{"loud"});
    EXPECT_EQ(as<GemsuInline::Text>(p[2]).text, " .tail");
  }
  {
    // The same text with the two characters exchanged: the header makes the backslash the sigil,
    // and `@` then becomes the escape.
    auto d = doc("\\\\\\!tasvu\na @\\ b @| c @x |\\/ d /\\\n");
    ASSERT_TRUE(d) << error_of(d);
    const InlineList& p = paragraph_inlines(d->blocks[0]);
    EXPECT_EQ(as<GemsuInline::Text>(p[0]).text, "a \\ b | c @x ");
    EXPECT_EQ(as<GemsuInline::Simmere>(p[1]).symbol, "/");
  }
  {
    auto d = doc("@@@!vendasorik\nSee @>(intro), @?~(ye\\ olde) and @(\"page:12|13\").recto @(anchor-1)"
                 " @@\"x < y\"@@.code @@.span.@@(s1) @@(:ax:) @@+(:ax:) @@:said:@@(ax)"
                 " one @@/ gone\n   two @@@/ gone /@@@ three\n");
    ASSERT_TRUE(d) << error_of(d);
    // The text between two forms, even a single blank, is a node of its own, so the forms sit at
    // the odd indices.
    const InlineList& p = paragraph_inlines(d->blocks[0]);
    EXPECT_EQ(as<GemsuInline::Monosim>(p[1]).param, "intro");
    EXPECT_EQ(as<GemsuInline::Monosim>(p[3]).param, "ye olde");
    const auto& milestone = as<GemsuInline::Milestone>(p[5]);
    EXPECT_EQ(milestone.scheme, "page");
    // Inside the quotes a bar is plain text and does not delimit anything.
    EXPECT_EQ(milestone.value, "12|13");
    EXPECT_EQ(milestone.episim.genoses, std::vector<std::string>{"recto"});
    EXPECT_EQ(as<GemsuInline::Anchor>(p[7]).onym, "anchor-1");
    EXPECT_EQ(as<GemsuInline::Verbatim>(p[9]).text, "x < y");
    EXPECT_EQ(as<GemsuInline::Diaphane>(p[11]).episim.onym, "s1");
    EXPECT_EQ(as<GemsuInline::AxiomaRef>(p[13]).name, "ax");
    EXPECT_TRUE(as<GemsuInline::AxiomaRef>(p[15]).enlexis);
    EXPECT_EQ(as<GemsuInline::Axioma>(p[17]).onym, "ax");
    // The line comment takes the line end and the indentation; a comment keeps one run.
    EXPECT_EQ(as<GemsuInline::Text>(p.back()).text, " one two  three");
  }
  const std::pair<std::string, std::string> rows[] = {
      {"a @ b\n", at + "2:3: undefined sim `@`"},
      {"    text @/ never\n", at + "2:18: unmatched sim `@/` (episim not found)"},
      {"x\n  y @/ z\n", at + "3:9: unmatched sim `@/` (episim not found)"},
      {"text @@@(x)\n", at + "2:6: anaphor (file transclusion) form in endo-context"},
      {"text @@@x\n", at + "2:6: trigraph block form in endo-context"},
      {"text @@@@(x)\n", at + "2:6: enmedia is only valid in para-context"},
      {"a @@@@@ b\n", at + "2:3: sigil run of 5 characters (maximum is four)"},
      {"see @#intro\n", at + "2:7: endo-simmere formatted to mimic a para-simmere"},
      {"see @>intro\n", at + "2:7: monosim `@>` requires `(param)`"},
      {"see @>(a b) x\n", at + "2:12: monosim parameter contains whitespace: `a b`"},
      {"see @>(a(b)\n", at + "2:12: unterminated monosim parameter"},
      {"@(\"page1\n", at + "2:9: unterminated milestone"},
      {"@(\"page1\")\n", at + "2:11: milestone `page1` has no scheme separator `:`"},
      {"@(\"Page:1\")\n", at + "2:12: invalid milestone scheme `Page`"},
      {"@(\"page:a b\")\n", at + "2:14: invalid milestone value `a b`"},
      {"@(\"page:1\")(x)\n", at + "2:15: a milestone cannot carry an onym suffix"},
      {"@(bad id)\n", at + "2:10: invalid onym identifier `bad id`"},
      {"@/ x /@.Up\n", at + "2:11: invalid genos identifier `Up`"},
      {"@@ x\n", at + "2:1: undefined sim `@@ `"},
      {"@@(ax)\n", at + "2:7: expected `(:ref:)` axioma reference, found `(ax)`"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(error_of(doc("@@@!tasvu\n" + body)), expected) << body;
  // 254 endo-simmeres nest in a paragraph of the body; the 255th does not.
  EXPECT_EQ(error_of(doc("@@@!tasvu\n" + nested(254, "@/ ", "x", " /@") + "\n")), "parsed");
  // Only the message is looked for, since the position is already pinned by the deep input in the
  // test of blocks.
  EXPECT_NE(error_of(doc("@@@!tasvu\n" + nested(255, "@/ ", "x", " /@") + "\n")).find("nesting exceeds 256 levels"),
            std::string::npos);
}

TEST(Reading, Register) {
  auto parsed = parse_source(
      "@@@!tasvu\n@# Part \t  one @/ b /@ @>(x)\n@## x@/ y /@\ntext\n##@\n#@(p1).main\n@@@.\n.@@@\n", doc_path);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& reg = parsed->simmere_register;
  // Entries come in the order the forms close, so the inner `##` precedes the `#` around it;
  // `depth` tells the nesting.
  ASSERT_EQ(reg.size(), 3u);
  // The blanks just inside `@/ y /@` do not reach the label, so x and y join.
  EXPECT_EQ(reg[0].label, "xy");
  EXPECT_EQ(reg[0].depth, 1u);
  EXPECT_EQ(reg[0].first_line, 3u);
  EXPECT_EQ(reg[0].last_line, 5u);
  // A run of blanks and tabs becomes one blank, a span gives its text, and the monosim `@>(x)`
  // adds nothing, not even a blank at the end.
  EXPECT_EQ(reg[1].label, "Part one b");
  EXPECT_EQ(reg[1].sim, "#");
  EXPECT_EQ(reg[1].onym, "p1");
  EXPECT_EQ(reg[1].genoses, std::vector<std::string>{"main"});
  EXPECT_EQ(reg[1].form_word, "para");
  EXPECT_EQ(reg[1].depth, 0u);
  EXPECT_EQ(reg[2].form_word, "diaphane");
  EXPECT_FALSE(reg[2].sim);
}

// Owns one fresh directory for the length of a test and removes it with whatever was put in it, on
// early returns from a failed ASSERT too.
class ScratchDir {
 public:
  ScratchDir() {
    // `mkdtemp` writes the unique name over the six X in this buffer, so the string has to be
    // modifiable.
    std::string pattern = ::testing::TempDir() + "gemsu-read-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string p = path_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before its path is returned. Binary mode keeps bytes such as 0xFF and line ends as given.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Reading, Files) {
  ScratchDir dir;
  const std::string missing = dir.path() + "/none.gvx";
  auto absent = read_gemsu_file(missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "missing or unreadable resource: " + missing + ": No such file or directory");
  // The byte 0xFF occurs in no valid UTF-8 text. The message names neither path nor position.
  auto bad = read_gemsu_file(dir.file("bad.gvx", "@@@!tasvu\n\xff\n"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "input is not valid UTF-8");
  const std::string fifo = dir.path() + "/pipe.gvx";
  // Nothing writes to this pipe, so a reader that simply opened it and waited would hang the test;
  // the refusal has to come from the kind of file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = read_gemsu_file(fifo);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().message(), "missing or unreadable resource: " + fifo + ": not a regular file");

  // The definition lies beside a.gvx and is found by the name in `@@@!local`, so it must be
  // written before the document is read.
  dir.file("local.lektos", "@@@!gemsu\n@=== mark\n@! grammata !@\n===@\n");
  auto local = read_gemsu_file(dir.file("a.gvx", "@@@!local\nA @! loud !@ word.\n"));
  ASSERT_TRUE(local) << local.error().message();
  const auto& document = std::get<GemsuDocument>(local->value);
  EXPECT_EQ(as<GemsuInline::Simmere>(paragraph_inlines(document.blocks[0])[1]).symbol, "!");
  // notes.dia inherits from `notes`, which is itself; the reading must end with an error instead
  // of going round.
  auto defined = read_gemsu_file(dir.file("notes.dia", "@@@!gemsu\n@@::notes\n"));
  ASSERT_FALSE(defined);
  EXPECT_EQ(defined.error().message(),
            dir.path() + "/notes.dia:2:1: transclusion cycle through dialektos inheritance cycle through `notes`");
}

TEST(Reading, SizeBound) {
  std::string big = "@@@!tasvu\n";
  // One byte over the bound is the smallest text to be refused. The message gives the bound as
  // 268435456, which is 256 * 1024 * 1024.
  big.resize(max_document_bytes + 1, 'x');
  auto r = parse_gemsu_text(big, doc_path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), at + "1:1: a gemsu text over 268435456 bytes is not read");
}

}  // namespace
}  // namespace nilvo::gemsu

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

const std::string usfm_fail = "usfm import: ";

std::string usfm_of(std::string_view text) {
  auto doc = import_usfm(text);
  if (!doc) return doc.error().message();
  EXPECT_EQ(doc->name, "gv-usfm");
  return block_listing(doc->blocks);
}

std::string inlines_of(std::string_view text) {
  auto inlines = usfm_inlines(text);
  return inlines ? inline_listing(*inlines) : inlines.error().message();
}

TEST(UsfmLines, BooksChaptersParagraphsAndErrors) {
  const std::pair<std::string, std::string> rows[] = {
      {"\\id GEN\n\\c 1\n\\p\n\\v 1 In the beginning", "# lemma: 'GEN'\n  P @##[1]\n  P @|[1] ' ' 'In the beginning'\n"},
      {"\\p text\r\n\\id GEN Genesis\r\n", "# lemma: 'GEN'\n  P 'text'\n"},
      {"\\id GEN\n\\p one\ntwo\n\\v 2 three", "# lemma: 'GEN'\n  P 'one' ' ' 'two' ' ' @|[2] ' ' 'three'\n"},
      {"\\id GEN\n\\s Heading\n\\s4 x\n\\pi indented\n\\rem a remark\n\\v",
       "# lemma: 'GEN'\n  P _.s1('Heading')\n  P _.s3('x')\n  P _.pi1('indented' ' ' @|[])\n"},
      // Text outside a paragraph is a paragraph of its own; before \id it breaks the book.
      {"\\id GEN\n\\s1 Heading\nstray", "# lemma: 'GEN'\n  P _.s1('Heading')\n  P 'stray'\n"},
      {"stray\n\\id GEN", usfm_fail + "text before \\id: stray (line 1, column 1)"},
      {"\\iot Outline\n\\id GEN", usfm_fail + "\\iot before \\id (line 1, column 1)"},
      {"\\id GEN\n\\v 2 more\nstill", "# lemma: 'GEN'\n  P @|[2] ' ' 'more' ' ' 'still'\n"},
      {"\\id GEN\n\\c", usfm_fail + "\\c without a chapter number (line 2, column 1)"},
      {"\\id\n", usfm_fail + "\\id without a book code (line 1, column 1)"},
      {"", usfm_fail + "missing \\id (line 1, column 1)"},
      {"\\p no book", usfm_fail + "missing \\id (line 1, column 1)"},
      // A character marker opening a line is running text.
      {"\\id GEN\n\\w word\\w*", "# lemma: 'GEN'\n  P 'word'\n"},
      {"\\id GEN\n\\p a\n\\nd Lord\\nd* b", "# lemma: 'GEN'\n  P 'a' ' ' ,.nd('Lord') ' b'\n"},
      {"\\id GEN\n\\q12 x", "# lemma: 'GEN'\n  P _.q12('x')\n"},
      {"\\id GEN\n\\id EXO\n\\p b", "# lemma: 'GEN'\n# lemma: 'EXO'\n  P 'b'\n"},
      {"\\id GEN\n\\v", "# lemma: 'GEN'\n  P @|[]\n"},
      {"\\id GEN\n\\c 2 extra\n\\v 1 a", "# lemma: 'GEN'\n  P @##[2]\n  P @|[1] ' ' 'a'\n"},
      {"\\id GEN\n\\pi x", "# lemma: 'GEN'\n  P _.pi1('x')\n"},
      {"\\id GEN\n\\mt The Book\n\\ms1 Part\n\\toc2 Gen\n\\cp b", "# lemma: 'GEN'\n  P _.mt1('The Book')\n  P _.ms1('Part')\n  P _.toc2('Gen')\n  P _.cp('b')\n"},
      // Cells have no closers: each spans the rest of its row.
      {"\\id GEN\n\\tr \\tc1 a \\tc2 b", "# lemma: 'GEN'\n  P _.tr(,.tc1('a ' ,.tc2('b')))\n"},
      {"\\id GEN\n\\ide UTF-8\n\\usfm 3.0\n\\ib\n\\p x", "# lemma: 'GEN'\n  P 'x'\n"},
      // The stray line is refused before its markup is read.
      {"\\id GEN\n\\s1 H\nstray \\f + x", usfm_fail + "unterminated \\f (line 3, column 7)"},
      {"\\id GEN\n\\p a\n\\f + \\ft x\\f*", "# lemma: 'GEN'\n  P 'a' ' ' ^.f('x')\n"},
      // Markers the mapping does not name, standard or a publisher's own, are
      // paragraphs of their text classed by the marker; one with no text is none.
      {"\\id GEN\n\\mt4 x", "# lemma: 'GEN'\n  P _.mt4('x')\n"},
      {"\\id GEN\n\\periph x", "# lemma: 'GEN'\n  P _.periph('x')\n"},
      {"\\id GEN\n\\iot Outline\n\\sr 1-3\n\\s5\n\\d For the leader\n\\qa Aleph\n\\sp Bride",
       "# lemma: 'GEN'\n  P _.iot('Outline')\n  P _.sr('1-3')\n  P _.d('For the leader')\n  P _.qa('Aleph')\n"
       "  P _.sp('Bride')\n"},
      {"\\id GEN\n\\p a\n\\s5\nafter", "# lemma: 'GEN'\n  P 'a'\n  P 'after'\n"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(usfm_of(text), expected) << text;
}

TEST(UsfmLines, PoetryStanzasAndVerses) {
  const std::pair<std::string, std::string> rows[] = {
      {"\\id PSA\n\\q1\n\\v 3 text", "# lemma: 'PSA'\n  V ~\n    strophe\n      L ,.q1(@|[3] ' ' 'text')\n"},
      {"\\id PSA\n\\q2 a\n\\v 4 b", "# lemma: 'PSA'\n  V ~\n    strophe\n      L ,.q2('a')\n      L ,.q2(@|[4] ' ' 'b')\n"},
      {"\\id PSA\n\\q a\n\\b\n\\qm b\nmore\n\\p prose",
       "# lemma: 'PSA'\n  V ~\n    strophe\n      L ,.q1('a')\n    strophe\n      L ,.qm1('b') ' ' 'more'\n  P 'prose'\n"},
      {"\\id PSA\n\\q2 a\n\\b\n\\v 5 after", "# lemma: 'PSA'\n  V ~\n    strophe\n      L ,.q2('a')\n    strophe\n      L ,.q2(@|[5] ' ' 'after')\n"},
      {"\\id GEN\n\\p prose\n\\b\nafter", "# lemma: 'GEN'\n  P 'prose'\n  P 'after'\n"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(usfm_of(text), expected) << text;
}

TEST(UsfmLines, NotesOverSeveralLines) {
  EXPECT_EQ(usfm_of("\\id GEN\n\\p text \\f + \\fr 1.2\n\\ft first\npart\\f*"),
            usfm_of("\\id GEN\n\\p text \\f + \\fr 1.2 \\ft first part\\f*"));
  EXPECT_EQ(usfm_of("\\id GEN\n\\p text \\f + \\fr 1.2\n\\ft first\npart\\f*"),
            "# lemma: 'GEN'\n  P 'text ' ^.f(,.fr('1.2') ' ' 'first part')\n");
  // Cross-references count for the joining; the closer of fq does not end a note.
  EXPECT_EQ(usfm_of("\\id GEN\n\\p a \\x - \\xt GEN 1:1\n\\x* b\n\\p c \\f + \\fq q\\fq*\nrest\\f*"),
            "# lemma: 'GEN'\n  P 'a ' ^.x('GEN 1:1') ' b'\n  P 'c ' ^.f('q rest')\n");
}

TEST(UsfmLines, NotesJoinOnlyWhileOpen) {
  const std::pair<std::string, std::string> rows[] = {
      // Endnotes join like footnotes.
      {"\\id GEN\n\\p a \\fe + \\ft end\n  of it \\fe*\n\\p b",
       "# lemma: 'GEN'\n  P 'a ' ^.fe('end of it')\n  P 'b'\n"},
      // A note closed on its line joins nothing; two notes open and close in turn.
      {"\\id GEN\n\\p a \\f + \\ft x\\f*\nb", "# lemma: 'GEN'\n  P 'a ' ^.f('x') ' ' 'b'\n"},
      {"\\id GEN\n\\p a \\f + \\ft x\\f* \\x - \\xt y\nz\\x*\n\\p c",
       "# lemma: 'GEN'\n  P 'a ' ^.f('x') ' ' ^.x('y z')\n  P 'c'\n"},
      // The closer of fq is no note's closer: the note stays open over the next line.
      {"\\id GEN\n\\p c \\f + \\fq q\\fq*\nrest\\f*", "# lemma: 'GEN'\n  P 'c ' ^.f('q rest')\n"},
      // A note never closed fails once its joined line is read.
      {"\\id GEN\n\\p text \\f + \\ft x\n\\p more", usfm_fail + "unterminated \\f"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(usfm_of(text), expected) << text;

  // An unclosed note over 100,000 lines is one line, joined once.
  std::string text = "\\id GEN\n\\p a \\f + \\ft start\n";
  for (int i = 0; i < 100000; ++i) text += "  word\r\n";
  const Result<UsfmJoinedLines> joined = usfm_note_lines(text);
  ASSERT_TRUE(joined);
  const UsfmJoinedLines& lines = *joined;
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[1].size(), std::string_view("\\p a \\f + \\ft start").size() + 100000 * 5);
  EXPECT_EQ(lines.joined.size(), 1u);
  EXPECT_EQ(usfm_of(text), usfm_fail + "unterminated \\f");
}

TEST(UsfmInlines, MarkersVersesAndNotes) {
  const std::pair<std::string, std::string> rows[] = {
      {"before  \\v 3 after", "'before' ' ' @|[3] ' ' 'after'"},
      {"\\v 1 first", "@|[1] ' ' 'first'"},
      {"\\add a \\+nd Lord\\+nd* b\\add*", ",.add('a ' ,.nd('Lord') ' b')"},
      {"\\add a \\+nd Lord\\nd* b\\add*", ",.add('a ' ,.nd('Lord') ' b')"},
      {"x \\nd open to the end", "'x ' ,.nd('open to the end')"},
      {"say \\wj Follow me \\wj*!", "'say ' ,.wj(@?:[jesus] 'Follow me') '!'"},
      {"a \\w grace|strong=\"H2580\"\\w* b", "'a ' 'grace b'"},
      {"\\w \\+nd God\\+nd*|x\\w*", ",.nd('God')"},
      {"n\\va 2\\va*\\vp 1b\\vp*", "'n'"},
      {"\\qs Selah\\qs*", ",.qs('Selah')"},
      {"t\\fe + \\ft end\\fe*", "'t' ^.fe('end')"},
      {"t\\f + note", usfm_fail + "unterminated \\f"},
      {"t\\f + \\fv 3 x\\f*", usfm_fail + "unterminated \\fv in a note"},
      {"t\\f + \\fv 3\\fv* x\\f*", "'t' ^.f(,.fv('3') ' x')"},
      // A lone backslash is text; a closer with no opener closes nothing.
      {"a \\ b", "'a \\ b'"},
      {"a \\nd* b", "'a  b'"},
      // Nested spans of one name close at their own "+" closers, the outer at its plain one.
      {"\\add \\+nd a\\+nd* \\+nd b\\+nd* c\\add*", ",.add(,.nd('a') ' ' ,.nd('b') ' c')"},
      {"\\+nd a\\+nd*\\+nd b\\nd*", ",.nd('a') ,.nd('b')"},
      {"t\\x - \\xo 2.1: \\xt \\+w Lord|x\\+w*\\x*", "'t' ^.x(,.xo('2.1:') ' ' 'Lord')"},
      {"t\\f + \\fr 1.2 \\ft first part\\f*", "'t' ^.f(,.fr('1.2') ' ' 'first part')"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(inlines_of(text), expected) << text;
}

TEST(UsfmInlines, NestingStopsAtTheBound) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "\\add ";
  EXPECT_EQ(inlines_of(deep), usfm_fail + "nesting deeper than 256 levels");
  EXPECT_EQ(inlines_of("fine"), "'fine'");
}

}  // namespace
}  // namespace nilvo::gemsu

/*
 * Imports small OSIS documents and compares what comes back with fixed text: the blocks as
 * block_listing prints them, or the error message. Two helpers build the input in layers:
 * osis_para_of puts its argument in a paragraph and passes it to osis_book_of, which adds the book
 * Gen and the document around it and returns listing or message as one string. Since both outcomes
 * share that string, a table can mix accepted rows with refused ones. Documents that need another
 * outer shape go to import_osis directly. Deeply nested input checks the bound of 256 levels.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

// The importer puts this before its own message, so an expected value that begins with it marks a
// row whose import must fail.
const std::string osis_fail = "osis import: ";

// The wrapper before the content is 46 characters long (6 for osis, 10 for osisText, 30 for the
// div), so content starts at column 47. Changing the wrapper shifts the columns expected in the
// error rows.
std::string osis_book_of(std::string_view content) {
  auto doc = import_osis("<osis><osisText><div type='book' osisID='Gen'>" + std::string(content) + "</div></osisText></osis>");
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

// The added <p> moves the start of the inner text to column 50: in a</hi> the stray end tag is
// therefore reported at column 51.
std::string osis_para_of(std::string_view inner) {
  const std::string listed = osis_book_of("<p>" + std::string(inner) + "</p>");
  const std::string head = "# lemma: 'Gen'\n  P ";
  // An error message, or a listing that does not open with a paragraph, comes back whole, so a
  // mismatch shows what the importer really gave.
  if (!listed.starts_with(head) || !listed.ends_with("\n")) return listed;
  // The last 1 drops the closing newline. The head ends in a space, so that newline lies beyond it
  // and the length cannot go below zero.
  return listed.substr(head.size(), listed.size() - head.size() - 1);
}

// The verse label is n when given, otherwise the part of osisID after its last dot: Gen.1.3 shows
// [3], n='7' overrides it with [7], and Intro, having no dot, stands whole. The eID end mark adds
// nothing to the paragraph.
TEST(OsisInlines, VersesPhrasesAndNotes) {
  // A speaker's name is made one word, so Mary Magdalene becomes Mary-Magdalene. A quotation
  // without who is just its text, and its sID milestone shows nothing. A crossReference note gives
  // ^.x, a note without a type ^.f.
  const std::pair<std::string, std::string> rows[] = {
      {"<verse osisID='Gen.1.3' sID='Gen.1.3'/>And God said<verse eID='Gen.1.3'/>", "@|[3] ' ' 'And God said'"},
      {"<verse osisID='Gen.1.3'>And God said</verse> more", "@|[3] ' ' 'And God said' ' more'"},
      {"<verse n='7' osisID='Gen.1.3'/>x", "@|[7] ' ' 'x'"},
      {"<verse osisID='Intro'/>x", "@|[Intro] ' ' 'x'"},
      {"<q who='Mary Magdalene'> I have seen </q>", ",.said(@?:[Mary-Magdalene] 'I have seen')"},
      {"<q who='jesus'>Follow me</q>", ",.wj(@?:[jesus] 'Follow me')"},
      {"a <q>plain</q><q sID='q1'/> b", "'a ' 'plain' ' b'"},
      {"<hi type='bold'>b</hi><hi type='underline'>u</hi><hi>e</hi>", ",.bd('b') ,.em('u') ,.em('e')"},
      {"<seg type='x-odd'>o</seg><seg type=''>plain</seg><seg type='selah'>Selah</seg>", ",.x-odd('o') 'plain' ,.qs('Selah')"},
      {"<name type='x-workTitle'>Book</name><name>Adam</name><divineName>Lord</divineName>", ",.bk('Book') 'Adam' ,.nd('Lord')"},
      {"<transChange type='added'>is</transChange><w lemma='H1'>word</w>", ",.add('is') 'word'"},
      {"<reference osisRef='Gen.1.1'>Gen 1:1</reference>", ",.ref(@?>[Gen.1.1] 'Gen 1:1')"},
      {"x<note type='crossReference' osisRef='Gen.1.1'><reference osisRef='Gen.2.4'>2:4</reference></note>",
       "'x' ^.x(@?>[Gen.1.1] ,.xo(@?>[Gen.2.4] '2:4'))"},
      {"x<note>A <hi type='italic'>note</hi></note>", "'x' ^.f('A ' 'note')"},
      {"x<note>a</p></note>", osis_fail + "unmatched </p> in a note (line 1, column 58)"},
      // Any other element is its text; an empty one shows nothing.
      {"<lb>text</lb> <inscription>ins</inscription>", "'text' ' ' 'ins'"},
      {"a<pb/>", "'a'"},
      // A chapter milestone inside a paragraph, as the Open English Bible writes it.
      {"end.<chapter sID='Gen.2' osisID='Gen.2' n='2'/>Thus<chapter eID='Gen.2'/>", "'end.' @##[2] ' ' 'Thus'"},
      // Words of Christ however the speaker is written.
      {"<q who='Jesus'>Come</q> <q who='JESUS'>Go</q>", ",.wj(@?:[jesus] 'Come') ' ' ,.wj(@?:[jesus] 'Go')"},
      {"a</hi>", osis_fail + "unmatched </hi> (line 1, column 51)"},
  };
  for (const auto& [inner, expected] : rows) EXPECT_EQ(osis_para_of(inner), expected) << inner;
  std::string deep;
  // The tags are left unclosed on purpose: the bound has to stop the reading long before the
  // missing end tags could be noticed, and this refusal carries no position.
  for (int i = 0; i < 100000; ++i) deep += "<hi>";
  EXPECT_EQ(osis_para_of(deep), osis_fail + "nesting deeper than 256 levels");
}

TEST(OsisBooks, BlocksAndErrors) {
  // Line groups next to each other share one verse block, nested or not, and each opens a strophe:
  // the three in the second row give one V with three strophes. The level attribute selects q1 or
  // q2, and a line without it is q1.
  const std::pair<std::string, std::string> rows[] = {
      {"<chapter osisID='Gen.1'/><title type='main' short='Gen'>Genesis</title><speaker>Moses</speaker>",
       "# lemma: 'Gen'\n  P @##[1]\n  P _.h('Gen')\n  P _.mt1('Genesis')\n  P _.sp('Moses')\n"},
      {"<div type='chapter'><lg><l>a</l></lg><lg><l level='2'>b</l><lg><l>c</l></lg></lg></div>",
       "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('a')\n    strophe\n      L ,.q2('b')\n    strophe\n      L ,.q1('c')\n"},
      {"<verse osisID='Gen.1.1'/>one <verse osisID='Gen.1.2'>two</verse><p>after</p>",
       "# lemma: 'Gen'\n  P @|[1] ' ' 'one ' @|[2] ' ' 'two'\n  P 'after'\n"},
      {"<p> </p><milestone type='x'>m</milestone><lb/>", "# lemma: 'Gen'\n"},
      // Loose text is a paragraph, or a line in a line group; wrappers are read through.
      {"bare", "# lemma: 'Gen'\n  P 'bare'\n"},
      {"<lg>stray</lg>", "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('stray')\n"},
      {"<table/><list><item>one</item><item>two</item></list>", "# lemma: 'Gen'\n  P 'one'\n  P 'two'\n"},
  };
  for (const auto& [content, expected] : rows) EXPECT_EQ(osis_book_of(content), expected) << content;
  // A book without an osisID is refused even when it is empty, since its heading is made from that
  // identifier.
  EXPECT_EQ(import_osis("<osis><div type='book'></div></osis>").error().message(), osis_fail + "book div without an osisID");
  EXPECT_EQ(import_osis("<osis><osisText/></osis>").error().message(), osis_fail + "no book div found (line 1, column 1)");
  std::string wrappers = "<osis><div type='book' osisID='Gen'>";
  for (int i = 0; i < 300; ++i) wrappers += "<list>";
  // The opening takes 36 characters and each <list> 6, so the tag at column 37 + 256 * 6 = 1573 is
  // the 257th: 256 open lists are accepted, and the error points at the first one beyond them.
  EXPECT_EQ(import_osis(wrappers).error().message(), osis_fail + "nesting deeper than 256 levels (line 1, column 1573)");
  EXPECT_EQ(import_osis("<osis><div type='book' osisID='Gen'><p>x</p>").error().message(), osis_fail + "unterminated <div> (line 1, column 7)");
  EXPECT_EQ(import_osis("<osis><p>x</p></osis>").error().message(),
            osis_fail + "unexpected <p> at document level (line 1, column 7)");
}

TEST(OsisBooks, TheCasesOfTheFormat) {
  // A paragraph between two line groups ends the verse block, so a, prose, b give V, P, V. Error
  // columns count from 47: in <p>a</p></p> the stray end tag follows eight characters and stands
  // at 55.
  const std::pair<std::string, std::string> rows[] = {
      {"<chapter osisID='Gen.1'/><verse osisID='Gen.1.1'>In the beginning</verse><verse osisID='Gen.1.2'>And</verse>",
       "# lemma: 'Gen'\n  P @##[1]\n  P @|[1] ' ' 'In the beginning' ' ' @|[2] ' ' 'And'\n"},
      {"<verse sID='Gen.1.1' osisID='Gen.1.1'/>In the beginning<verse eID='Gen.1.1'/>",
       "# lemma: 'Gen'\n  P @|[1] ' ' 'In the beginning'\n"},
      {"<verse n='3a' osisID='Gen.1.3'>x</verse><verse>no number</verse>", "# lemma: 'Gen'\n  P @|[3a] ' ' 'x' 'no number'\n"},
      // A container chapter's children are the book's; its end is passed over.
      {"<chapter osisID='Gen.2'><p>a</p></chapter><chapter eID='Gen.2'/>", "# lemma: 'Gen'\n  P @##[2]\n  P 'a'\n"},
      {"<lg><l>a</l></lg><lg><l level='2'>b</l></lg>",
       "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('a')\n    strophe\n      L ,.q2('b')\n"},
      {"<lg><l>a</l></lg><p>prose</p><lg><l>b</l></lg>",
       "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('a')\n  P 'prose'\n  V ~\n    strophe\n      L ,.q1('b')\n"},
      // A nested group opens a new strophe; empty groups and lines add nothing.
      {"<lg><l>a</l><lg><l>b</l></lg><l>c</l><lg/><l/></lg><lg></lg>",
       "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('a')\n    strophe\n      L ,.q1('b')\n    strophe\n      L ,.q1('c')\n"},
      {"<title type='main' short='Genesis'>The First Book</title><title type='x-other'>Other</title><title/>",
       "# lemma: 'Gen'\n  P _.h('Genesis')\n  P _.mt1('The First Book')\n  P _.s1('Other')\n  P _.s1()\n"},
      {"<title type='psalm'>d</title><title type='scope'>mr</title><title type='parallel'>r</title>"
       "<title type='acrostic'>qa</title><title type='runningHead'>h</title><title type='chapterLabel'>cl</title>",
       "# lemma: 'Gen'\n  P _.d('d')\n  P _.mr('mr')\n  P _.r('r')\n  P _.qa('qa')\n  P _.h('h')\n  P _.cl('cl')\n"},
      {"<q sID='q1' who='Moses'/><p>a</p><q eID='q1'/>", "# lemma: 'Gen'\n  P 'a'\n"},
      {"<q who='Moses'>Hear</q>", "# lemma: 'Gen'\n  P ,.said(@?:[Moses] 'Hear')\n"},
      {"<p>a</p>  In the \n beginning  ", "# lemma: 'Gen'\n  P 'a'\n  P 'In the beginning'\n"},
      {"<p>a</p></p>", osis_fail + "unexpected </p> in the book Gen (line 1, column 55)"},
      {"<p><note type='crossReference'><reference osisRef='Gen.1.1'>1:1</reference></note></p>",
       "# lemma: 'Gen'\n  P ^.x(,.xo(@?>[Gen.1.1] '1:1'))\n"},
      {"<p><note type='study'><reference osisRef='Gen.1.1'> 1:1 </reference> text <reference>bare</reference>"
       "<reference osisRef='x'/></note></p>",
       "# lemma: 'Gen'\n  P ^.f(,.fr(@?>[Gen.1.1] '1:1') ' text ' ,.fr('bare'))\n"},
      {"<p><note>a</hi></note></p>", osis_fail + "unmatched </hi> in a note (line 1, column 57)"},
      {"<lg><p>a</p></lg>", "# lemma: 'Gen'\n  V ~\n    strophe\n      L ,.q1('a')\n"},
      {"<lg></div></lg>", osis_fail + "unexpected </div> in <lg> (line 1, column 51)"},
  };
  for (const auto& [content, expected] : rows) EXPECT_EQ(osis_book_of(content), expected) << content;

  // These rows bring their own outer elements. An element cut off is reported where it opens, and
  // the innermost one is named: with <p> at column 37 and <note> at 40 both open, the message is
  // about the note.
  const std::pair<std::string, std::string> documents[] = {
      {"<osis><osisText><header><work osisWork='x'><title>T</title></work></header></osisText></osis>",
       osis_fail + "no book div found (line 1, column 1)"},
      {"<osis><div type='book' osisID='Gen'><p><note>cut off", osis_fail + "unterminated <note> (line 1, column 40)"},
      {"<osis><div type='book' osisID='Gen'><lg><l>a</l>", osis_fail + "unterminated <lg> (line 1, column 37)"},
      // A self-closing book is an empty one and takes in nothing after it.
      {"<osis><div type='bookGroup'><div type='book' osisID='Gen'/><div type='book' osisID='Exod'><p>x</p></div></div></osis>",
       "# lemma: 'Gen'\n# lemma: 'Exod'\n  P 'x'\n"},
      {"<osis><div type='book'><p>x</p></div></osis>", osis_fail + "book div without an osisID"},
      // Attribute names arrive in lower case whatever their case in the file.
      {"<osis><div type='book' OSISID='Exod'><p>x</p></div></osis>", "# lemma: 'Exod'\n  P 'x'\n"},
      // Books inside book groups, in order.
      {"<osis><osisText><div type='bookGroup'><div type='book' osisID='Gen'></div><div type='book' osisID='Exod'>"
       "</div></div></osisText></osis>",
       "# lemma: 'Gen'\n# lemma: 'Exod'\n"},
      {"<osis><osisText><p>x</p></osisText></osis>",
       osis_fail + "unexpected <p> at document level (line 1, column 17)"},
      {"<osis><header>", "osis import: unterminated <header> (line 1, column 7)"},
      // A corpus's bibles in order: the first title the document's, each later bible's a paragraph.
      {"<osisCorpus><header><work><title>Two</title></work></header>"
       "<osisText><header><work><title>First</title></work></header><div type='book' osisID='Gen'><p>a</p></div></osisText>"
       "<osisText><header><work><title>Second</title></work></header><div type='book' osisID='Gen'><p>b</p></div></osisText>"
       "</osisCorpus>",
       "P =('Two')\nP 'First'\n# lemma: 'Gen'\n  P 'a'\nP 'Second'\n# lemma: 'Gen'\n  P 'b'\n"},
  };
  for (const auto& [text, expected] : documents) {
    auto doc = import_osis(text);
    // Both outcomes are reduced to one string, so a refusal where a listing was expected prints
    // its message in the failure.
    EXPECT_EQ(doc ? block_listing(doc->blocks) : doc.error().message(), expected) << text;
  }
}

TEST(OsisBooks, NestedLineGroupsStopAtTheBound) {
  // Opens depth groups, each with one line before the next group, then closes them all, so the
  // input is well formed and only its depth can be refused.
  auto nested = [](int depth) {
    std::string groups;
    for (int i = 0; i < depth; ++i) groups += "<lg><l>x</l>";
    for (int i = 0; i < depth; ++i) groups += "</lg>";
    return osis_book_of(groups);
  };
  const std::string deep = nested(200);
  // All the groups belong to a single verse block, which opens right under the book heading; on
  // failure only the first 200 characters are printed.
  EXPECT_TRUE(deep.starts_with("# lemma: 'Gen'\n  V ~\n")) << deep.substr(0, 200);
  std::size_t strophes = 0;
  // Counts the strophes by searching again from one past the last hit. One line per group gives
  // one strophe per level, so 200 shows that no level was dropped or merged.
  for (std::size_t at = deep.find("strophe"); at != std::string::npos; at = deep.find("strophe", at + 1)) ++strophes;
  EXPECT_EQ(strophes, 200u);
  EXPECT_EQ(nested(300), osis_fail + "nesting deeper than 256 levels");
  // Checked after the refusal at 300 levels: giving up midway must still hand back the levels that
  // were entered.
  EXPECT_EQ(import_depth(), 0u);
}

}  // namespace
}  // namespace nilvo::gemsu

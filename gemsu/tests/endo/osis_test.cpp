#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;
using listing::inline_listing;

const std::string osis_fail = "missing or unreadable resource: osis import: ";

std::string osis_book_of(std::string_view content) {
  auto doc = import_osis("<osis><osisText><div type='book' osisID='Gen'>" + std::string(content) + "</div></osisText></osis>");
  if (!doc) return doc.error().message();
  return block_listing(doc->blocks);
}

std::string osis_para_of(std::string_view inner) {
  const std::string listed = osis_book_of("<p>" + std::string(inner) + "</p>");
  const std::string head = "# lemma: 'gen'\n  P ";
  if (!listed.starts_with(head) || !listed.ends_with("\n")) return listed;
  return listed.substr(head.size(), listed.size() - head.size() - 1);
}

TEST(OsisInlines, VersesPhrasesAndNotes) {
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
      {"x<note>a</p></note>", osis_fail + "unmatched </p> in a note"},
      {"<lb>text</lb>", osis_fail + "unsupported inline element <lb>"},
      {"a<pb/>", osis_fail + "unexpected <pb/> in inline content"},
      {"a</hi>", osis_fail + "unmatched </hi>"},
  };
  for (const auto& [inner, expected] : rows) EXPECT_EQ(osis_para_of(inner), expected) << inner;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<hi>";
  EXPECT_EQ(osis_para_of(deep), osis_fail + "nesting deeper than 256 levels");
}

TEST(OsisBooks, BlocksAndErrors) {
  const std::pair<std::string, std::string> rows[] = {
      {"<chapter osisID='Gen.1'/><title type='main' short='Gen'>Genesis</title><speaker>Moses</speaker>",
       "# lemma: 'gen'\n  P @##[1]\n  P _.h('Gen')\n  P _.mt1('Genesis')\n  P _.sp('Moses')\n"},
      {"<div type='chapter'><lg><l>a</l></lg><lg><l level='2'>b</l><lg><l>c</l></lg></lg></div>",
       "# lemma: 'gen'\n  V ~\n    strophe\n      L ,.q1('a')\n    strophe\n      L ,.q2('b')\n    strophe\n      L ,.q1('c')\n"},
      {"<verse osisID='Gen.1.1'/>one <verse osisID='Gen.1.2'>two</verse><p>after</p>",
       "# lemma: 'gen'\n  P @|[1] ' ' 'one ' @|[2] ' ' 'two'\n  P 'after'\n"},
      {"<p> </p><milestone type='x'>m</milestone><lb/>", "# lemma: 'gen'\n"},
      {"bare", osis_fail + "bare text at block level: `bare`"},
      {"<lg>stray</lg>", osis_fail + "unexpected Text(\"stray\") in an lg"},
      {"<table/>", osis_fail + "unexpected Open { name: \"table\", attrs: [], self_closing: true } at block level"},
  };
  for (const auto& [content, expected] : rows) EXPECT_EQ(osis_book_of(content), expected) << content;
  EXPECT_EQ(import_osis("<osis><div type='book'></div></osis>").error().message(), osis_fail + "book div without an osisID");
  EXPECT_EQ(import_osis("<osis><osisText/></osis>").error().message(), osis_fail + "no book div found");
  EXPECT_EQ(import_osis("<osis><div type='book' osisID='Gen'><p>x</p>").error().message(), osis_fail + "unterminated <div>");
  EXPECT_EQ(import_osis("<osis><p>x</p></osis>").error().message(),
            osis_fail + "unexpected Open { name: \"p\", attrs: [], self_closing: false } at document level");
}

}  // namespace
}  // namespace nilvo::gemsu

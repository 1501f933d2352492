// Every producer of fendoquestil entries gives the same blocks for the same
// work: symbol, lemma, genos and fields alike, down to the flags.

#include "gemsu/src/dialektos/dialektos.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using test::dump;

// Every part of a sim block the dump does not show, then its children.
void expect_same_shape(const GemsuBlock& a, const GemsuBlock& b, const std::string& where) {
  EXPECT_EQ(dump(a), dump(b)) << where;
  const auto* sa = std::get_if<GemsuBlock::Simmere>(&a.node);
  const auto* sb = std::get_if<GemsuBlock::Simmere>(&b.node);
  ASSERT_EQ(sa != nullptr, sb != nullptr) << where;
  if (sa == nullptr) return;
  EXPECT_EQ(sa->symbol, sb->symbol) << where;
  EXPECT_EQ(sa->matches_brackets, sb->matches_brackets) << where;
  EXPECT_TRUE(sa->matches_brackets) << where;
  EXPECT_EQ(sa->episim, sb->episim) << where;
  EXPECT_EQ(sa->taxis, sb->taxis) << where;
  EXPECT_TRUE(sa->hypograph.empty() && sb->hypograph.empty()) << where;
  EXPECT_EQ(dump(sa->lemma), dump(sb->lemma)) << where;
  ASSERT_EQ(sa->grammata.size(), sb->grammata.size()) << where;
  for (std::size_t i = 0; i < sa->grammata.size(); ++i)
    expect_same_shape(sa->grammata[i], sb->grammata[i], where + "/" + std::to_string(i));
}

const GemsuBlock& first_jats_entry(const GemsuDocument& document) {
  return std::get<GemsuBlock::Englossis>(document.blocks.back().node).blocks.at(0);
}

TEST(BibliographyEntryShape, BibtexAndJatsAgree) {
  auto bibtex = import_bibliography_entries(
      "@Article{r1, author = {Doe, J and Roe}, title = {T}, journal = {S}, year = 2001, pages = {1}, lpages = {9}}");
  auto jats = import_jats(
      "<article><back><ref-list><ref id='r1'><element-citation publication-type='journal'><person-group>"
      "<name><surname>Doe</surname><given-names>J</given-names></name><name><surname>Roe</surname></name>"
      "</person-group><article-title>T</article-title><source>S</source><year>2001</year><fpage>1</fpage>"
      "<lpage>9</lpage></element-citation></ref></ref-list></back></article>");
  ASSERT_TRUE(bibtex) << bibtex.error().message();
  ASSERT_TRUE(jats) << jats.error().message();
  ASSERT_EQ(bibtex->blocks.size(), 1u);
  expect_same_shape(bibtex->blocks[0], first_jats_entry(*jats), "r1");
  EXPECT_EQ(dump(bibtex->blocks[0]),
            "&{'r1'}(:{'author'}(P['Doe, J and Roe']) :{'title'}(P['T']) :{'journal'}(P['S']) "
            ":{'year'}(P['2001']) :{'pages'}(P['1']) :{'lpages'}(P['9']))");
  // The shared builder gives the same block again.
  const std::pair<std::string, std::optional<std::string>> fields[] = {
      {"author", "Doe, J and Roe"}, {"title", "T"}, {"journal", "S"},
      {"year", "2001"},             {"pages", "1"}, {"lpages", "9"}};
  expect_same_shape(make_bibliography_entry("r1", "article", fields), bibtex->blocks[0], "builder");
}

// The two rules for a field written empty: BibTeX keeps it, the XML
// producers leave it out.
TEST(BibliographyEntryShape, EmptyValues) {
  auto bibtex = import_bibliography_entries("@book{b, volume = {}, year = \"\", title = {X}}");
  auto jats = import_jats("<back><ref id='b'><element-citation publication-type='book'><volume></volume>"
                          "<year/><article-title>X</article-title></element-citation></ref></back>");
  ASSERT_TRUE(bibtex && jats);
  EXPECT_EQ(dump(bibtex->blocks[0]), "&{'b'}(:{'volume'}(P['']) :{'year'}(P['']) :{'title'}(P['X']))");
  EXPECT_EQ(dump(first_jats_entry(*jats)), "&{'b'}(:{'title'}(P['X']))");
  const std::pair<std::string, std::optional<std::string>> fields[] = {
      {"volume", ""}, {"year", std::nullopt}, {"title", "X"}};
  expect_same_shape(make_bibliography_entry("b", "book", fields), first_jats_entry(*jats), "builder");
}

// The entries both readers give are what the fendoquestil definition reads:
// its canonical form maps the types and field names to its own terms, and
// keeps a name outside its vocabulary ("lpages") as written.
TEST(BibliographyEntryShape, CanonicalUnderFendoquestil) {
  const MemoryResolver none;
  auto fendoquestil = dialektos_by_name_with(none, "fendoquestil");
  ASSERT_TRUE(fendoquestil) << fendoquestil.error().message();
  auto bibtex =
      import_bibliography_entries("@Article{r1, author = {Doe, J}, title = {T}, year = 2001, pages = {1}, lpages = {9}}");
  auto jats = import_jats("<back><ref id='r1'><element-citation publication-type='journal'><name><surname>Doe"
                          "</surname><given-names>J</given-names></name><article-title>T</article-title>"
                          "<year>2001</year><fpage>1</fpage><lpage>9</lpage></element-citation></ref></back>");
  ASSERT_TRUE(bibtex && jats);
  GemsuDocument from_jats{"fendoquestil", std::get<GemsuBlock::Englossis>(jats->blocks.back().node).blocks, {}};
  for (GemsuDocument* document : {&*bibtex, &from_jats}) {
    auto done = canonicalize(*document, *fendoquestil, ".");
    ASSERT_TRUE(done) << done.error().message();
    const auto& entry = std::get<GemsuBlock::Simmere>(document->blocks.at(0).node);
    EXPECT_EQ(entry.episim.genoses, std::vector<std::string>{"commentarius"});
    EXPECT_EQ(dump(document->blocks),
              "&{'r1'}(:{'auctor'}(P['Doe, J']) :{'titulus'}(P['T']) :{'annus'}(P['2001']) :{'paginae'}(P['1']) "
              ":{'lpages'}(P['9']))");
  }
}

// The TEI bibliography's entries take the same form: a biblStruct of an
// article gives what BibTeX gives for it.
TEST(BibliographyEntryShape, TeiAgrees) {
  auto events = parse_xml_tree(
      "<listBibl><biblStruct xml:id='r1'><analytic><author>Doe, J</author><author>Roe</author>"
      "<title level='a'>T</title></analytic><monogr><title level='j'>S</title><imprint>"
      "<date when='2001'>2001</date></imprint></monogr></biblStruct></listBibl>");
  ASSERT_TRUE(events) << events.error().message();
  auto tei = collect_tei_bibliography(*events);
  ASSERT_TRUE(tei) << tei.error().message();
  ASSERT_EQ(tei->size(), 1u);
  const GemsuBlock& entry = tei->at(0);
  auto bibtex =
      import_bibliography_entries("@article{r1, author = {Doe, J and Roe}, title = {T}, journal = {S}, year = 2001}");
  ASSERT_TRUE(bibtex) << bibtex.error().message();
  EXPECT_EQ(dump(entry), "&{'r1'}(:{'author'}(P['Doe, J and Roe']) :{'title'}(P['T']) :{'journal'}(P['S']) "
                         ":{'year'}(P['2001']))");
  expect_same_shape(entry, bibtex->blocks.at(0), "tei");
}

}  // namespace
}  // namespace nilvo::gemsu

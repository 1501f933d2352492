/*
 * Checks the built-in dialektoi by compiling them through the public lookup and comparing the
 * results with fixed expectations. Most lookups use an empty resolver, so the built-in texts are
 * what gets compiled; a few tests insert local definitions to show that these take precedence,
 * also for imports made by a built-in text. The expected counts and names mirror the built-in
 * texts, so an edit to one of those usually needs a matching edit here.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

TEST(BuiltinLibrary, EveryNameResolvesWithItsImports) {
  struct Row {
    std::string name;
    std::size_t sims;  // compiled, imports included
    // Direct import sources in declaration order, with repeats kept: gv-markdown names gv-html
    // three times.
    std::vector<std::string> imports;
    std::size_t vocabularies;
  };
  const std::vector<std::string> packs = {"tasvu",    "gv-prosa",   "gv-poesia",     "gv-epistole",
                                          "gv-drama", "gv-aphanes", "gv-epimerismos"};
  // Rows follow the order of BUILTIN_DIALEKTOI, because the loop compares names by index. An
  // import can bring in less than its whole source: gv-markdown compiles to 17 sims although
  // gv-html has 28.
  const Row rows[] = {
      {"gv-djot", 13, {}, 0},         {"tasvu", 25, {}, 0},
      {"gv-prosa", 12, {}, 0},        {"gv-poesia", 1, {}, 0},
      {"gv-epistole", 4, {}, 0},      {"gv-drama", 11, {}, 0},
      {"gv-aphanes", 7, {}, 0},       {"gv-epimerismos", 7, {}, 0},
      {"gv-docbook", 24, {}, 0},      {"gv-html", 28, {}, 0},
      {"gv-markdown", 17, {"gv-html", "gv-html", "gv-html"}, 0},
      {"gv-org", 21, {}, 0},          {"gv-rst", 22, {}, 0},
      {"gv-tei", 28, {"gv-aphanes"}, 7},
      {"gv-usfm", 15, {"gv-aphanes"}, 4},
      {"vendasorik", 88, packs, 0},   {"fendoquestil", 2, {}, 2},
      {"brudenswak", 40, {"tasvu"}, 0},
  };
  // Fatal on a mismatch, since the loop below indexes the built-in table by row number.
  ASSERT_EQ(BUILTIN_DIALEKTOI.size(), std::size(rows));
  const MemoryResolver none;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(BUILTIN_DIALEKTOI[i].name, row.name);
    ASSERT_TRUE(builtin_dialektos_text(row.name)) << row.name;
    EXPECT_TRUE(builtin_dialektos_text(row.name)->starts_with("@@@!gemsu\n")) << row.name;
    auto d = dialektos_by_name_with(none, row.name);
    // Stops before the result is dereferenced and prints the compile error with the name that
    // caused it.
    ASSERT_TRUE(d) << row.name << ": " << d.error().message();
    EXPECT_EQ(d->sims.size(), row.sims) << row.name;
    std::vector<std::string> imports;
    for (const DialektosImport& import : d->imports) imports.push_back(import.source);
    EXPECT_EQ(imports, row.imports) << row.name;
    EXPECT_EQ(d->vocabularies.size(), row.vocabularies) << row.name;
    for (const auto& [symbol, sim] : d->sims) EXPECT_TRUE(sim.summary) << row.name << " " << symbol;
  }
  // Errors of a built-in text are placed in it: a broken local tasvu reached
  // through the built-in brudenswak's import.
  MemoryResolver broken;
  // Resolver entries are keyed by file name, so the name tasvu is looked up as tasvu.dia.
  broken.insert("tasvu.dia", "@@@!gemsu\nnonsense\n");
  auto d = dialektos_by_name_with(broken, "brudenswak");
  ASSERT_FALSE(d);
  // The message begins at the importing built-in text and ends with the cause inside the local
  // file, so both ends of the import chain are checked.
  EXPECT_TRUE(d.error().message().starts_with("std:/brudenswak.dia:")) << d.error().message();
  EXPECT_TRUE(d.error().message().ends_with(": invalid dialektos definition: unexpected line: `nonsense`"));
}

TEST(BuiltinLibrary, TheMappers) {
  const MemoryResolver none;
  for (const char* name : {"gv-djot", "gv-docbook", "gv-html", "gv-markdown", "gv-org", "gv-rst"}) {
    auto d = dialektos_by_name_with(none, name);
    ASSERT_TRUE(d) << name;
    // Block quotations close with ">", not "<"; code and images are the parser's own forms.
    EXPECT_FALSE(d->sims.at(">").matches_brackets) << name;
    for (const auto& [symbol, sim] : d->sims) {
      // A substring search, so a longer name that merely contains the word fails as well.
      EXPECT_EQ(sim.name.find("code"), std::string::npos) << name;
      EXPECT_EQ(sim.name.find("image"), std::string::npos) << name;
    }
    // gv-docbook is the exception: its heading sim is a block form with a required lemma, as
    // checked below.
    EXPECT_TRUE(d->sims.at("#").form.is_endo() || std::string(name) == "gv-docbook") << name;
  }
  auto docbook = dialektos_by_name_with(none, "gv-docbook");
  EXPECT_TRUE(docbook->sims.at("#").form.is_para());
  EXPECT_EQ(docbook->sims.at("#").form.shape.lemma, TaxisMode::Required);
  auto html = dialektos_by_name_with(none, "gv-html");
  EXPECT_TRUE(html->sims.at("--").form.is_para());
  EXPECT_TRUE(html->sims.at("+=").form.shape.header);
  EXPECT_EQ(html->sims.at("+:").parent, "+-");

  auto markdown = dialektos_by_name_with(none, "gv-markdown");
  // The sims iterate in symbol order, so this one string pins both the set of 17 symbols and their
  // order.
  std::string symbols;
  for (const auto& [symbol, sim] : markdown->sims) symbols += symbol + " ";
  EXPECT_EQ(symbols, "# ## ### #### ##### ###### * ** - . = =- =: =_ > >< ^ ");
  EXPECT_EQ(markdown->sims.at("*").name, "emphasis");
  EXPECT_EQ(markdown->sims.at("**").name, "strong");
  EXPECT_TRUE(markdown->glossae.empty() && markdown->vocabularies.empty());

  // A local gv-html changes what gv-markdown imports through that resolver.
  MemoryResolver local;
  // The local text is the built-in one plus a single sim, so gv-markdown should grow from 17 to
  // 18, with the new symbol arriving through its import.
  local.insert("gv-html.dia", std::string(*builtin_dialektos_text("gv-html")) +
                                  "\n@=== small\n@% grammata %@\n@\"small print\"@\n===@\n");
  auto grown = dialektos_by_name_with(local, "gv-markdown");
  ASSERT_TRUE(grown) << grown.error().message();
  EXPECT_EQ(grown->sims.size(), 18u);
  EXPECT_EQ(grown->sims.at("%").name, "small");

  // A local gv-tei replaces the built-in one.
  MemoryResolver tei;
  tei.insert("gv-tei.dia", "@@@!gemsu\n@=== only\n@* grammata *@\n===@\n");
  auto replaced = dialektos_by_name_with(tei, "gv-tei");
  ASSERT_TRUE(replaced);
  // One sim instead of the built-in 28 shows that the local text replaces the built-in one rather
  // than being merged with it.
  EXPECT_EQ(replaced->sims.size(), 1u);
}

TEST(BuiltinLibrary, VocabulariesAndInternName) {
  const MemoryResolver none;
  auto usfm = dialektos_by_name_with(none, "gv-usfm");
  auto fendo = dialektos_by_name_with(none, "fendoquestil");
  auto tei = dialektos_by_name_with(none, "gv-tei");
  ASSERT_TRUE(usfm && fendo && tei);
  const Vocabulary& books = usfm->vocabularies.at("books");
  EXPECT_EQ(books.size(), 87u);
  // The set type has to match the vocabulary's own, transparent comparator included, or the
  // comparison does not compile. The order of the literals does not matter.
  EXPECT_EQ(books.at("sng"), (std::set<std::string, std::less<>>{"canticles", "song", "song-of-solomon", "song-of-songs"}));
  EXPECT_EQ(usfm->vocabularies.at("markers").at("mt1"), (std::set<std::string, std::less<>>{"mt"}));
  EXPECT_EQ(usfm->vocabularies.at("notes").at("x"),
            (std::set<std::string, std::less<>>{"cross-reference", "crossreference"}));
  EXPECT_EQ(usfm->sims.at("#").lemma_vocabulary, "books");
  EXPECT_EQ(fendo->vocabularies.at("genera").size(), 44u);
  EXPECT_EQ(fendo->vocabularies.at("campi").size(), 77u);
  EXPECT_EQ(tei->vocabularies.at("phrases").size(), 34u);
  EXPECT_EQ(tei->sims.at("#").genos_vocabulary, "divisions");

  struct Row {
    // Points into the dialektoi loaded above, which must outlive the rows.
    const Vocabulary* vocabulary;
    std::string name, canonical;
  };
  const Vocabulary& genera = fendo->vocabularies.at("genera");
  const Vocabulary& campi = fendo->vocabularies.at("campi");
  // Aliases map to their canonical term and canonical terms to themselves. Names without a match
  // come back unchanged, as with Tobias, xdata and colour. GEN also stays as it is although gen is
  // canonical, while both Genesis and genesis give gen.
  const Row rows[] = {
      {&books, "Genesis", "gen"},        {&books, "genesis", "gen"},          {&books, "Exod", "exo"},
      {&books, "song-of-solomon", "sng"}, {&books, "gen", "gen"},            {&books, "GEN", "GEN"},
      {&books, "1Sam", "1sa"},           {&books, "Tobias", "Tobias"},        {&genera, "article", "commentarius"},
      {&genera, "InProceedings", "relatio"}, {&genera, "xdata", "xdata"},   {&campi, "journaltitle", "ephemeris"},
      {&campi, "journal", "ephemeris"},  {&campi, "colour", "colour"},
  };
  for (const Row& row : rows) EXPECT_EQ(intern_name(*row.vocabulary, row.name), row.canonical) << row.name;
}

TEST(BuiltinLibrary, SomeSimsAsDeclared) {
  const MemoryResolver none;
  auto tasvu = dialektos_by_name_with(none, "tasvu");
  ASSERT_TRUE(tasvu);
  const Sim& section = tasvu->sims.at("##");
  EXPECT_EQ(section.name, "subsection");
  EXPECT_EQ(section.parent, "#");
  // Optional and required parts are separate modes: this section may omit its taxis but must have
  // a lemma.
  EXPECT_EQ(section.form.shape.taxis, TaxisMode::Optional);
  EXPECT_EQ(section.form.shape.lemma, TaxisMode::Required);
  EXPECT_EQ(tasvu->sims.at("\"").form.shape.hypograph, TaxisMode::Optional);
  EXPECT_EQ(tasvu->sims.at(".-").form.shape.taxis, TaxisMode::Required);
  EXPECT_EQ(tasvu->sims.at(">").form.parameter, "onym");
  EXPECT_TRUE(tasvu->sims.at("^").description);
  EXPECT_TRUE(tasvu->sims.at("\"\"").form.is_endo());

  auto verse = dialektos_by_name_with(none, "gv-poesia");
  ASSERT_TRUE(verse);
  EXPECT_TRUE(verse->sims.at("~").form.shape.stichos);
  auto drama = dialektos_by_name_with(none, "gv-drama");
  ASSERT_TRUE(drama);
  EXPECT_EQ(drama->sims.at(":(").name, "stage-direction");
  EXPECT_EQ(drama->sims.at(":[").form.kind, SimFormKind::Para);
  auto aphanes = dialektos_by_name_with(none, "gv-aphanes");
  ASSERT_TRUE(aphanes);
  // Seven entries, the same number as the sims expected of gv-aphanes in the first test.
  EXPECT_EQ(aphanes->glossae.at("en").size(), 7u);
  // The sim's own name is prosopon, so this lookup succeeds through a name in another language.
  // The returned pointer is used while aphanes is still alive.
  EXPECT_EQ(sim_by_name(*aphanes, "person").sim->name, "prosopon");
  EXPECT_EQ(sim_by_name(*aphanes, "организация").sim->symbol, "?&");
}

}  // namespace
}  // namespace nilvo::gemsu

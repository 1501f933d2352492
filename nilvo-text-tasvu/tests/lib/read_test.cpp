#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/endo/endo.hpp"
#include "nilvo-html5/tests/deep_pages.hpp"
#include "nilvo-text-tasvu/tests/lib/model_dump.hpp"
#include "nilvo-text-tasvu/tests/lib/trees.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::test;

// Every block as "kind: text", in model order.
std::vector<std::string> model_blocks(const TextModel& model) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i)
    out.push_back(std::string(kind_word(model.blocks[i]).value_or("?")) + ": " +
                  std::string(nilvo::block_text(model, i)));
  return out;
}

bool holds(const std::vector<std::string>& blocks, const std::string& line) {
  for (const std::string& block : blocks)
    if (block == line) return true;
  return false;
}

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

GemsuSims tasvu_like_sims() {
  GemsuSims sims;
  for (const auto& [symbol, name] : {std::pair{"=", "title"}, {"=:", "author"}, {"=\"", "abstract"},
                                     {"=/", "languages"}, {"#", "section"}}) {
    gemsu::Sim sim;
    sim.name = name;
    sim.symbol = symbol;
    sims.emplace(symbol, std::move(sim));
  }
  return sims;
}

TEST(DocumentMetadata, HeadFields) {
  const GemsuSims sims = tasvu_like_sims();
  // Sims resolved through the table: "=" is the title, "=:" the author.
  const gemsu::BlockList blocks = {
      para({isim("=", {txt("A  Title")})}),
      para({isim("=", {txt("Second")})}),
      para({isim("=:", {txt("Ann")})}),
      para({txt("prose "), isim("=", {txt("not metadata")})}),
      nilvo::test::sim("=\"", {}, {para({txt("One.")}), nilvo::test::sim("#", {txt("skipped")}, {}), para({txt("Two.")})}),
      para({isim("=/", {txt("en, de,fr  la")})}),
      nilvo::test::sim("#", {txt("Body")}, {para({isim("=", {txt("inside")})})}),
      para({isim("=", {txt("after")})}),
  };
  const TextMetadata metadata = collect_document_metadata(blocks, &sims);
  EXPECT_EQ(metadata.title, "A Title");
  EXPECT_EQ(metadata.author, "Ann");
  EXPECT_EQ(metadata.description, "One. Two.");
  const Entries expected = {{"title", {"A Title", "Second"}},
                            {"author", {"Ann"}},
                            {"description", {"One. Two."}},
                            {"languages", {"en", "de", "fr", "la"}}};
  EXPECT_EQ(metadata.entries, expected);

  // Without a table the names stand as written; verse stops the walk; an
  // empty title fills the slot and keeps it.
  const gemsu::BlockList bare = {
      para({isim("title", {})}),
      para({isim("title", {txt("Later")})}),
      para({isim("abstract", {txt("  short  text ")})}),
      GemsuBlock{GemsuBlock::Stichoi{}},
      para({isim("author", {txt("never")})}),
  };
  const TextMetadata plain = collect_document_metadata(bare, nullptr);
  EXPECT_EQ(plain.title, "");
  EXPECT_EQ(plain.description, "short text");
  EXPECT_EQ(plain.author, std::nullopt);
  const Entries plain_expected = {{"title", {"Later"}}, {"description", {"short text"}}};
  EXPECT_EQ(plain.entries, plain_expected);

  // A document opening with a section has no head.
  const gemsu::BlockList sectioned = {nilvo::test::sim("#", {txt("S")}, {}), para({isim("=", {txt("T")})})};
  const TextMetadata none = collect_document_metadata(sectioned, &sims);
  EXPECT_EQ(none.title, std::nullopt);
  EXPECT_TRUE(none.entries.empty());
}

struct XmlRow {
  std::string_view word;
  std::string text;
  std::string block;  // a "kind: text" line the model holds
};

TEST(ImportXmlFormat, EachWordReachesItsImporter) {
  const XmlRow rows[] = {
      {"tei", "<TEI xmlns='http://www.tei-c.org/ns/1.0'><text><body><p>tei words</p></body></text></TEI>",
       "paragraph: tei words"},
      {"docbook", "<article xmlns='http://docbook.org/ns/docbook'><para>docbook words</para></article>",
       "paragraph: docbook words"},
      {"jats", "<article><body><p>jats words</p></body></article>", "paragraph: jats words"},
      {"usx", "<usx version='3.0'><book code='JHN' style='id'/><para style='p'>usx words</para></usx>",
       "paragraph: usx words"},
      {"usfm", "\\id JHN\n\\p usfm words\n", "paragraph: usfm words"},
      {"osis", "<osis><osisText><div type='book' osisID='John'><p>osis words</p></div></osisText></osis>",
       "paragraph: osis words"},
      {"fb2",
       "<FictionBook xmlns='http://www.gribuser.ru/xml/fictionbook/2.0'><body><section><p>fb2 words</p></section>"
       "</body></FictionBook>",
       "paragraph: fb2 words"},
      {"rnc", "<html><body><p><se><w><ana lex='rnc' gr='S'/>rnc</w></se></p></body></html>", ""},
      {"opencorpora",
       "<annotation><text id='1'><paragraphs><paragraph id='1'><sentence id='1'><source>oc</source><tokens>"
       "<token id='1' text='oc'><tfr><v><l t='oc'><g v='NOUN'/></l></v></tfr></token></tokens></sentence>"
       "</paragraph></paragraphs></text></annotation>",
       ""},
      {"proiel",
       "<proiel><source id='s'><div><title>D</title><sentence id='1'><token id='1' form='pr' lemma='pr' "
       "part-of-speech='Nb'/></sentence></div></source></proiel>",
       ""},
  };
  for (const XmlRow& row : rows) {
    auto model = import_xml_format(row.text, row.word);
    ASSERT_TRUE(model) << row.word << ": " << model.error().message();
    const auto blocks = model_blocks(*model);
    EXPECT_FALSE(blocks.empty()) << row.word;
    if (!row.block.empty()) EXPECT_TRUE(holds(blocks, row.block)) << row.word << ": " << ::testing::PrintToString(blocks);
  }
  // Each word goes to its own importer: a USFM text is no TEI.
  auto wrong = import_xml_format("\\id JHN\n\\p x\n", "osis");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().variant(), TasvuError::Variant::Gemsu);
  EXPECT_TRUE(wrong.error().message().starts_with("osis import: "))
      << wrong.error().message();

  for (std::string_view word : {"TEI", "", "xml", "md"}) {
    auto refused = import_xml_format("<TEI/>", word);
    ASSERT_FALSE(refused) << word;
    EXPECT_EQ(refused.error().variant(), TasvuError::Variant::UnknownFormat);
    EXPECT_EQ(refused.error().message(), "unknown tasvu format \"" + std::string(word) +
                                             "\" \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, "
                                             "osis, gvx");
  }
}

// What the article vocabularies hold beyond paragraphs reaches the model:
// every kind of list with its items' text, links with their text, a media
// caption, a row wider than its header, a TEI back after the body.
TEST(ImportXmlFormat, ListsLinksCaptionsAndBackMatter) {
  struct Row {
    std::string_view word;
    std::string text;
    std::vector<std::string> blocks;  // held in this order
  };
  const std::string db = "<article xmlns='http://docbook.org/ns/docbook'><title>T</title>";
  const Row rows[] = {
      {"jats",
       "<article><body><list list-type='order'><list-item><p>one</p></list-item><list-item><p>two</p>"
       "<list list-type='simple'><list-item><p>inner</p></list-item></list></list-item></list>"
       "<list list-type='alpha-lower'><list-item><p>alpha</p></list-item></list>"
       "<list list-type='bullet'><list-item><p>dot</p></list-item></list></body></article>",
       {"ordered-item: one", "ordered-item: two\ninner", "unordered-item: inner", "ordered-item: alpha",
        "unordered-item: dot"}},
      {"jats",
       "<article><body><p>Data at <uri>https://a.example/</uri>. Mail <email>me@a.example</email>, see "
       "<ext-link xlink:href='https://b.example/'>the site</ext-link>.</p></body></article>",
       {"paragraph: Data at https://a.example/. Mail me@a.example, see the site (https://b.example/)."}},
      {"jats",
       "<article><body><table-wrap><table><thead><tr><th>h</th></tr></thead><tbody><tr><td>a</td><td>b</td></tr>"
       "</tbody></table></table-wrap><p>after</p></body></article>",
       {"unordered-item: h: a", "unordered-item: b", "paragraph: after"}},
      {"docbook",
       db + "<mediaobject><imageobject><imagedata fileref='a.png'/></imageobject><caption><para>Media caption."
            "</para></caption></mediaobject><figure><title>Figure title</title><mediaobject><imageobject>"
            "<imagedata fileref='b.png'/></imageobject></mediaobject></figure></article>",
       {"paragraph: Media caption.", "paragraph: Figure title"}},
      {"docbook",
       db + "<informaltable><tgroup cols='1'><thead><row><entry>h</entry></row></thead><tbody><row><entry>a</entry>"
            "<entry>b</entry></row></tbody></tgroup></informaltable><para>after</para></article>",
       {"unordered-item: h: a", "unordered-item: b", "paragraph: after"}},
      {"tei",
       "<TEI xmlns='http://www.tei-c.org/ns/1.0'><text><body><p>body</p></body><back><div type='appendix'>"
       "<head>Appendix</head><p>accounts</p></div><div type='commentary'><p>comment</p></div></back></text></TEI>",
       {"paragraph: body", "section: Appendix\naccounts\ncomment", "paragraph: accounts", "paragraph: comment"}},
  };
  for (const Row& row : rows) {
    auto model = import_xml_format(row.text, row.word);
    ASSERT_TRUE(model) << row.text << ": " << model.error().message();
    const std::vector<std::string> blocks = model_blocks(*model);
    std::size_t at = 0;
    for (const std::string& expected : row.blocks) {
      while (at < blocks.size() && blocks[at] != expected) ++at;
      EXPECT_LT(at, blocks.size()) << expected << " in " << ::testing::PrintToString(blocks);
    }
  }
}

TEST(TextFormatEntries, ImportThenBuild) {
  auto markdown = import_markdown_text("# Head\n\nSome *text*.\n");
  ASSERT_TRUE(markdown) << markdown.error().message();
  EXPECT_TRUE(holds(model_blocks(*markdown), "section: Head\nSome text."))
      << ::testing::PrintToString(model_blocks(*markdown));
  EXPECT_TRUE(holds(model_blocks(*markdown), "paragraph: Some text."));
  using Entry = std::expected<TextModel, TasvuError> (*)(std::string_view);
  for (const auto& [entry, text] : {std::pair<Entry, std::string_view>{import_djot_text, "plain words\n"},
                                    {import_rst_text, "plain words\n"},
                                    {import_org_text, "plain words\n"},
                                    {import_html_text, "<p>plain words</p>"}}) {
    auto model = entry(text);
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_TRUE(holds(model_blocks(*model), "paragraph: plain words")) << ::testing::PrintToString(model_blocks(*model));
  }
  // An importer's failure is the gemsu error, unchanged.
  auto bad = import_then_build(import_gemsu_format("<p>x", "docbook"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().variant(), TasvuError::Variant::Gemsu);
  auto unknown = import_gemsu_format("x", "markdown");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().variant(), TasvuError::Variant::UnknownFormat);
}

// A page read as a browser reads it: references decoded, a list nested in
// an item after its words a list of its own, and a heading inside an aside,
// nav, figure or quotation a section of that element, ending with it, so that
// what follows stays in the section around it.
// The head's authors are each a value of the model's metadata and none of its
// text, however many a page names.
TEST(TextFormatEntries, EveryHeadAuthorIsAValueAndNoText) {
  constexpr std::size_t authors = 50000;
  std::string page = "<head><title>Roll</title>";
  for (std::size_t k = 0; k < authors; ++k) page += "<meta name=author content='A" + std::to_string(k) + "'>";
  page += "</head><p>body</p>";
  auto model = import_html_text(page);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->metadata.title, "Roll");
  const auto all = metadata_value(model->metadata.entries, "author");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->as_list().size(), authors);
  EXPECT_EQ(all->as_list().back().as_text(), "A" + std::to_string(authors - 1));
  EXPECT_EQ(block_text(*model, 0), "body");
}

// The distinct words of every block of the page's model.
std::set<std::string> html_words_read(std::string_view page) {
  std::set<std::string> words;
  auto model = import_html_text(page);
  if (!model) return {"error: " + model.error().message()};
  for (std::uint64_t i = 0; i < model->blocks.size(); ++i) {
    std::string word;
    for (char c : std::string(block_text(*model, i)) + " ") {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        word += c;
      } else if (!word.empty()) {
        words.insert(word);
        word.clear();
      }
    }
  }
  return words;
}

// What an element passed over holds stays passed over at every depth the
// import reads; past its own bound, below the parser's, every depth is refused
// alike, around the parser's bound too.
TEST(TextFormatEntries, HtmlPassedOverElementsHoldTheirContentAtEveryDepth) {
  const std::set<std::string> refused{"error: html import: nesting deeper than 256 levels"};
  for (const test::HidingKind& kind : test::hiding_kinds()) {
    for (std::string_view wrapper : {"div", "span"}) {
      const std::set<std::string> shallow = html_words_read(test::deep_page(kind, wrapper, 3));
      ASSERT_TRUE(shallow.contains("after") && shallow.contains("inner") && shallow.contains("outer")) << kind.open;
      for (std::size_t depth : {std::size_t{40}, std::size_t{200}, gemsu::max_html_nesting - 20})
        EXPECT_EQ(html_words_read(test::deep_page(kind, wrapper, depth)), shallow)
            << kind.open << " in " << wrapper << " at depth " << depth;
      for (std::size_t depth : test::depths_around_bound())
        EXPECT_EQ(html_words_read(test::deep_page(kind, wrapper, depth)), refused)
            << kind.open << " in " << wrapper << " at depth " << depth;
    }
  }
}

TEST(TextFormatEntries, HtmlPagesAsBrowsersReadThem) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"<p>a&mdash;b &eacute;t&eacute; &#8217;s</p>", {"paragraph: a\u2014b \u00e9t\u00e9 \u2019s"}},
      {"<ul><li>Fruit<ul><li>Apple<li>Pear</ul><li>Veg</ul>",
       {"unordered-item: Fruit\nApple\nPear", "unordered-list: Apple\nPear", "unordered-item: Veg"}},
      {"<h1>Intro</h1><div><h2>Part</h2><p>p</p></div>", {"section: Part\np"}},
  };
  for (const auto& [page, wanted] : cases) {
    auto model = import_html_text(page);
    ASSERT_TRUE(model) << model.error().message();
    const std::vector<std::string> blocks = model_blocks(*model);
    for (const std::string& line : wanted) EXPECT_TRUE(holds(blocks, line)) << page << ::testing::PrintToString(blocks);
  }
  for (const std::string element : {"aside", "nav", "figure", "blockquote"}) {
    const std::string page = "<h1>Intro</h1><" + element + "><h2>Note</h2><p>n</p></" + element + "><p>after</p>";
    auto model = import_html_text(page);
    ASSERT_TRUE(model) << model.error().message();
    const std::vector<std::string> blocks = model_blocks(*model);
    // The heading's section is the element's, and ends with it.
    EXPECT_TRUE(holds(blocks, "blockquote: Note\nn")) << element << ::testing::PrintToString(blocks);
    EXPECT_TRUE(holds(blocks, "section: Note\nn")) << element << ::testing::PrintToString(blocks);
    EXPECT_FALSE(holds(blocks, "paragraph: Note")) << element << ::testing::PrintToString(blocks);
    EXPECT_TRUE(holds(blocks, "section: Intro\nNote\nn\nafter")) << element << ::testing::PrintToString(blocks);
  }
}

// A model's blocks and the tokens given in them, each with its first reading.
std::vector<std::string> model_blocks_and_tokens(const TextModel& model) {
  std::vector<std::string> out = model_blocks(model);
  for (const TextBlock& block : model.blocks)
    for (const GivenToken& token : block.parts().extras().given_tokens) {
      auto text = [&](IndexLink symbol, std::string_view none) {
        return std::string(symbol ? string_pool_text(model, *symbol) : none);
      };
      std::string line = "token " + text(token.id, "-") + " " + std::to_string(token.start) + "-" +
                         std::to_string(token.end);
      if (token.has_reading)
        for (IndexLink field : token.first) line += " " + text(field, "_");
      out.push_back(std::move(line));
    }
  return out;
}

std::string reading_of(const std::expected<TextModel, TasvuError>& model) {
  if (!model) return "error: " + model.error().message();
  return ::testing::PrintToString(model_blocks_and_tokens(*model));
}

// The imports over a text handed over, which free it as soon as they can,
// read as the imports over a borrowed text: the same blocks and tokens, the
// same refusal; on both the tasvu and the literary road.
TEST(TextHandedOver, ReadsAsBorrowed) {
  const std::string proiel =
      "<proiel schema-version=\"2.1\"><source id=\"s\" language=\"lat\"><title>T</title><div><title>One</title>"
      "<sentence id=\"1\"><token id=\"1\" form=\"Gallia\" citation-part=\"C 1.1\" lemma=\"Gallia\" part-of-speech=\"Ne\" "
      "morphology=\"-s---fn--i\" head-id=\"2\" relation=\"sub\" presentation-after=\" \"/><token id=\"2\" form=\"est\" "
      "lemma=\"sum\" relation=\"pred\" presentation-after=\".\"/></sentence></div></source></proiel>";
  const std::string rnc = "<html><body><p><se><w><ana lex=\"дом\" gr=\"S,m\"/>дом</w> <w>и</w></se></p></body></html>";
  const std::string opencorpora =
      "<annotation><text id=\"1\" name=\"T\"><paragraphs><paragraph id=\"1\"><sentence id=\"1\"><source>дом и</source>"
      "<tokens><token id=\"1\" text=\"дом\"><tfr t=\"дом\"><v><l id=\"1\" t=\"дом\"><g v=\"NOUN\"/></l></v></tfr></token>"
      "</tokens></sentence></paragraph></paragraphs></text></annotation>";
  const std::string tei = "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p>words</p></body></text></TEI>";
  const std::pair<std::string, std::string> rows[] = {
      {proiel, "proiel"}, {rnc, "rnc"}, {opencorpora, "opencorpora"}, {tei, "tei"},
      {"<proiel><sentence><token", "proiel"}, {"# Head\n\nSome *text*.\n", "md"},
  };
  for (const auto& [text, word] : rows) {
    std::string handed = text;
    const std::string owned = reading_of(import_then_build(import_gemsu_text(std::move(handed), word)));
    EXPECT_TRUE(handed.empty()) << word;
    EXPECT_EQ(owned, reading_of(import_then_build(import_gemsu_format(text, word)))) << word;
    if (word == "md") continue;
    std::string literary = text;
    EXPECT_EQ(reading_of(read_literary_document(import_xml_text_lit(std::move(literary), word, "verse"), "verse")),
              reading_of(import_xml_format_lit(text, word, "verse")))
        << word;
  }
  // The fixture gives tokens with their readings, so the comparison sees them.
  EXPECT_NE(reading_of(import_then_build(import_gemsu_text(proiel, "proiel"))).find("token t1"), std::string::npos)
      << reading_of(import_then_build(import_gemsu_text(proiel, "proiel")));
}

class GemsuFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tasvu-read-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path dir_;
  std::filesystem::path cwd_ = std::filesystem::current_path();
};

TEST_F(GemsuFileTest, ReadsWithItsOwnDirectory) {
  // A local dialektos beside the file, with a title sim and a loud one.
  file("docs/local.lektos",
       "@@@!gemsu\n@=== title\n@= grammata =@\n===@\n\n@=== loud\n@! grammata !@\n===@\n");
  const std::string path = file("docs/a.gvx", "@@@!local\n@= Local Title =@\n\nA @! loud !@ word.\n");
  file("elsewhere/local.lektos", "@@@!gemsu\n@=== other\n@% grammata %@\n===@\n");
  // Read from another working directory, which holds a different definition.
  std::filesystem::current_path(dir_ / "elsewhere");
  auto model = read_gemsu_file_text(path);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->metadata.title, "Local Title");
  EXPECT_TRUE(holds(model_blocks(*model), "paragraph: A loud word.")) << ::testing::PrintToString(model_blocks(*model));

  auto defined = read_gemsu_file_text(file("docs/def.gvx", "@@@!gemsu\n@=== mark\n@! grammata !@\n===@\n"));
  ASSERT_FALSE(defined);
  EXPECT_EQ(defined.error().variant(), TasvuError::Variant::NotADocument);
  EXPECT_EQ(defined.error().message(), "input is an gemsu dialektos definition, not a document");

  const std::string broken = file("docs/broken.gvx", "@@@!nonesuch-dialektos\nx\n");
  auto failed = read_gemsu_file_text(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().variant(), TasvuError::Variant::Gemsu);
  auto parsed = gemsu::read_gemsu_file(broken);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(failed.error().message(), parsed.error().message());
}

// A definition named like a built-in in the working directory changes no
// imported reading.
TEST_F(GemsuFileTest, ImportsUseTheBuiltInDefinitions) {
  const std::string tei =
      "<TEI xmlns='http://www.tei-c.org/ns/1.0'><teiHeader><fileDesc><titleStmt><title>T</title></titleStmt>"
      "</fileDesc></teiHeader><text><body><div><head>H</head><p>words</p></div></body></text></TEI>";
  auto before = import_xml_format(tei, "tei");
  ASSERT_TRUE(before) << before.error().message();
  std::filesystem::current_path(dir_);
  for (std::string_view name : {"vendasorik", "gv-tei", "tasvu", "gv-prosa"}) {
    file(std::string(name) + ".lektos", "@@@!gemsu\n@=== planted\n@% grammata %@\n===@\n");
    file(std::string(name) + ".dia", "not a definition at all\n");
  }
  auto after = import_xml_format(tei, "tei");
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(model_blocks(*after), model_blocks(*before));
  EXPECT_EQ(after->metadata.entries, before->metadata.entries);
}

}  // namespace
}  // namespace nilvo

#include "nilvo-text/src/props/props.hpp"

namespace nilvo {
namespace {

// Each paragraph's citation, where it has one.
std::vector<std::string> block_cites(const TextModel& model) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i)
    if (model.blocks[i].kind == TextBlockKind::paragraph)
      if (auto cite = block_cite(model, i)) out.push_back(*cite);
  return out;
}

TEST(LiteraryReadings, SchemeMilestonesAndRefusals) {
  const std::string usfm = "\\id JHN\n\\c 1\n\\p\n\\v 1 In the beginning.\n\\c 2\n\\p\n\\v 1 A wedding.\n";
  auto plain = import_xml_format_lit(usfm, "usfm", std::nullopt);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->cite_scheme, std::nullopt);
  auto verse = import_xml_format_lit(usfm, "usfm", "verse");
  ASSERT_TRUE(verse) << verse.error().message();
  EXPECT_EQ(verse->cite_scheme, "verse");
  const auto cites = block_cites(*verse);
  ASSERT_FALSE(cites.empty());
  EXPECT_NE(cites, block_cites(*plain));

  for (std::string_view word : {"jats", "docbook", "md", "TEI"}) {
    auto refused = import_xml_format_lit("<article/>", word, std::nullopt);
    ASSERT_FALSE(refused) << word;
    EXPECT_EQ(refused.error().variant(), TasvuError::Variant::UnknownFormat) << word;
  }
  auto tei = import_xml_format_lit("<TEI xmlns='http://www.tei-c.org/ns/1.0'><text><body><p>x</p></body></text></TEI>",
                                   "tei", "verse");
  ASSERT_TRUE(tei) << tei.error().message();
  EXPECT_EQ(tei->cite_scheme, "verse");
}

// The road from a tree to the model is held to the memory budget too: the
// tree it goes on from is charged, then the model's blocks as the tree's are
// freed; an import is refused as the budget is passed.
TEST(MemoryBudget, TheRoadAndTheImportsAreHeldToIt) {
  std::string spans;
  for (int i = 0; i < 5000; ++i) spans += "[a](u" + std::to_string(i) + ") ";
  auto one_paragraph = gemsu::import_markdown(spans);
  ASSERT_TRUE(one_paragraph) << one_paragraph.error().message();
  ASSERT_EQ(one_paragraph->blocks.size(), 1u);
  const auto tree = static_cast<std::int64_t>(gemsu::tree_bytes(one_paragraph->blocks));
  {
    const gemsu::MemoryBudget budget(gemsu::default_document_memory);
    // A copy holds its lists at their size: it is charged what it holds.
    gemsu::GemsuDocument copy = *one_paragraph;
    const auto copied = static_cast<std::int64_t>(gemsu::tree_bytes(copy.blocks));
    EXPECT_EQ(budget.held(), copied);
    auto read = read_gemsu_document(std::move(copy), false);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_GE(budget.peak(), copied);
    // The tree is gone; what the model keeps stays charged.
    EXPECT_GE(budget.held(), static_cast<std::int64_t>(read->blocks.size() * sizeof(TextBlock)));
    EXPECT_LT(budget.held(), copied);
  }
  {
    const gemsu::MemoryBudget budget(tree / 2);
    auto refused = read_gemsu_document(*one_paragraph, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the document needs more than " + std::to_string(tree / 2) + " bytes of memory");
  }
  auto read = read_gemsu_document(std::move(*one_paragraph), false);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_GT(read->blocks.size(), 5000u);

  std::string paragraphs;
  for (int i = 0; i < 3000; ++i) paragraphs += "a\n\n";
  const gemsu::MemoryBudget budget(1000 * sizeof(gemsu::GemsuBlock));
  auto imported = import_markdown_text(paragraphs);
  ASSERT_FALSE(imported);
  EXPECT_NE(imported.error().message().find("the document needs more than " +
                                            std::to_string(1000 * sizeof(gemsu::GemsuBlock)) + " bytes of memory"),
            std::string::npos)
      << imported.error().message();
}

// The model is charged what it holds on the heap, not only its blocks: each
// text behind its own pointer and each block's place among its parent's
// children. A budget that the tree and the bare blocks fit in refuses it.
TEST(MemoryBudget, TheModelIsChargedItsTextsAndLinks) {
  std::string paragraphs;
  for (int i = 0; i < 3000; ++i) paragraphs += "a\n\n";
  auto imported = gemsu::import_markdown(paragraphs);
  ASSERT_TRUE(imported) << imported.error().message();
  const auto tree = gemsu::tree_bytes(imported->blocks);
  // The tree's paragraphs stay until the road ends, their inlines go as they
  // are converted: the most the tree and the bare model blocks hold at once.
  const std::uint64_t bare = tree + 3001 * sizeof(TextBlock) - 3000 * static_cast<std::uint64_t>(gemsu::list_bytes<gemsu::GemsuInline>(1));
  {
    const gemsu::MemoryBudget budget(gemsu::default_document_memory);
    auto read = read_gemsu_document(*imported, false);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->blocks.size(), 3001u);
    EXPECT_GE(static_cast<std::uint64_t>(budget.peak()), bare);
    // Each paragraph's one-letter text sits in a string of its own.
    EXPECT_GE(static_cast<std::uint64_t>(budget.held()), 3000 * (sizeof(TextBlock) + sizeof(std::string)));
  }
  const gemsu::MemoryBudget budget(bare);
  auto refused = read_gemsu_document(*imported, false);  // the copy is charged
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the document needs more than " + std::to_string(bare) + " bytes of memory");
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ReadAsWhole {
  std::size_t calling = 0;  // texts holding the call
  std::size_t read = 0;     // texts both roads read
};

// Each text read as it is imported against the whole tree's road: the same
// model, or the same refusal.
ReadAsWhole expect_read_as_imported_as_whole(const std::vector<std::string>& texts, std::string_view word,
                                             std::string_view call) {
  ReadAsWhole counts;
  for (const std::string& text : texts) {
    if (text.find(call) != std::string::npos) ++counts.calling;
    auto read = read_gemsu_text(text, word);
    auto whole = import_then_build(import_gemsu_text(text, word));
    EXPECT_EQ(read.has_value(), whole.has_value()) << text;
    if (!read || !whole) {
      if (!read && !whole) {
        EXPECT_EQ(read.error().message(), whole.error().message()) << text;
      }
      continue;
    }
    ++counts.read;
    EXPECT_EQ(model_dump(*read), model_dump(*whole)) << text;
  }
  return counts;
}

// One to 24 of `pieces` in random order, most parted by a blank line, some by
// a line's end alone.
std::string random_pieces(std::mt19937& random, const std::vector<std::string>& pieces) {
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::string text;
  for (std::size_t k = 1 + random() % 24; k > 0; --k) {
    text += pieces[piece(random)];
    text += random() % 5 == 0 ? "\n" : "\n\n";
  }
  return text;
}

// Markdown of every construct, inside lists and quotes too, in random order,
// with and without the blank lines that part them.
std::string generated_markdown(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "# Heading {#top}", "## Second *level*", "Setext\n======", "Under\n---",
      "A paragraph with *em*, **strong**, `code`, [a link](http://x.org) and ![an image](a.png).",
      "- item\n- item two\n  - nested\n  - nested two", "1. one\n2. two\n3. three", "3. three\n4. four",
      "1) paren\n2) two", "* star\n\n* loose", "- [ ] task\n- [x] done", "> a quote\n> goes on\n>\n> - item in it",
      "```c\nint x;\n```", "~~~\ntilde\n~~~", "    indented code", "| a | b |\n|---|---|\n| 1 | 2 |",
      "---", "***", "<div>html block</div>", "Term\n: definition", "line with a break  \nafter it",
      "![](alone.png)", "- item\n\n  its second paragraph\n\n  ```\n  code in it\n  ```", "text <b>inline</b> html",
      "1. a\n   1. b\n      - c", "lazy\ncontinued line", "- a\n1. b", "10. ten\n11. eleven",
      "auto <http://y.org> link", "\\*escaped\\*", "&amp; entity &copy;", "## Heading ##",
      // Notes called before and after their bodies, in items and quotes, never defined, defined twice.
      "A call[^1] and another[^2].", "[^1]: The first note.", "[^2]: The second\n    goes on.",
      "- an item calling[^3]\n- and one more", "[^3]: Defined after the list.", "> quoted[^1] call",
      "A call to[^none] no note.", "[^1]: Defined again.", "Code with `[^x]: not a note` in it.",
      "    [^4]: indented code, no note", "Calls [^4] in code's name.",
      // A note defined inside another's, on the same line or under it, called
      // before and after; the outer note called or not; one calling its host.
      "Calls[^6] nested.", "[^5]: [^6]: Nested body.", "Calls[^5] the outer.", "- [^7]: [^8]: In an item.",
      "[^9]: Outer words.\n\n    [^10]: Inner under it.", "Calls[^8] and[^10].", "[^11]: [^12]: Body[^11].",
      "> [^13]: [^14]: Quoted[^12].", "Calls[^14][^13][^12][^11].",
      // White-space lines holding tabs.
      "para\n \t\nafter", "line\n\t \n\tindented after"};
  std::string text;
  if (random() % 4 == 0) text += "---\ntitle: The title\nauthor: Someone\ndate: 2020-01-02\n---\n\n";
  else if (random() % 6 == 0) text += "---\nsubtitle: Sub\nabstract: |\n  Abstract[^1] words.\n---\n";
  return text + random_pieces(random, pieces);
}

// Markdown read as it is imported makes the model the whole tree makes, on
// generated documents (notes called before and after their bodies among them)
// and on the Markdown files of this tree.
TEST(ReadAsImported, MarkdownMakesTheWholeTreesModel) {
  std::vector<std::string> texts;
  // NILVO_STREAM_SEED draws other documents.
  const char* seed = std::getenv("NILVO_STREAM_SEED");
  std::mt19937 random(seed != nullptr && *seed != '\0' ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 1231);
  for (int k = 0; k < 200; ++k) texts.push_back(generated_markdown(random));
  texts.push_back("");
  texts.push_back("---\ntitle: Only the head\n---\n");
  const std::string abstract = "---\nsubtitle: S\nabstract: |\n  Before[^a] the body.\n---\nBody.\n\n[^a]: Its note.\n";
  texts.push_back(abstract);
  // One name defined by two documents joined: the first body is the note, the
  // second stands where it is, whatever came between.
  texts.push_back("A[^1] call.\n\n[^1]: one\n\nbetween\n\n[^1]: two\n\nB[^1] call.\n\nC[^2]\n\n[^2]: three\n");
  texts.push_back("[^1]: one\n\nA[^1]\n\n# Next\n\nB[^1]\n\n[^1]: two\n");
  texts.push_back("A[^1]\n\n[^1]: one\n\n- B[^1]\n\n  [^1]: two\n\n> C[^1]\n>\n> [^1]: three\n");
  texts.push_back("# One\n\nA[^1]\n\n[^1]: one\n\n# Two\n\nB[^1] and C[^2]\n\n[^1]: two\n[^2]: other\n");
  const std::filesystem::path top(NILVO_SOURCE_DIR);
  for (const char* name : {"README.md", "ARCHITECTURE.md", "nilvo-python/tests/cases/data/real"}) {
    const std::filesystem::path path = top / name;
    if (std::filesystem::is_regular_file(path)) texts.push_back(slurp(path));
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      if (entry.path().extension() == ".md") texts.push_back(slurp(entry.path()));
  }
  EXPECT_GT(expect_read_as_imported_as_whole(texts, "md", "[^").calling, 50u);

  // The YAML block's subtitle is metadata; its abstract, Markdown calling the
  // body's note, is read first.
  auto read = read_gemsu_text(abstract, "md");
  ASSERT_TRUE(read) << read.error().message();
  const auto subtitle = metadata_value(read->metadata.entries, "subtitle");
  ASSERT_TRUE(subtitle && subtitle->tag() == ValueTag::Text);
  EXPECT_EQ(subtitle->as_text(), "S");
  std::vector<std::string> shown;
  for (std::uint64_t i = 0; i < read->blocks.size(); ++i)
    if (!block_text(*read, i).empty()) shown.emplace_back(block_text(*read, i));
  // The root's text, the abstract's paragraph, its note and the note's
  // paragraph, the body.
  EXPECT_EQ(shown, (std::vector<std::string>{"Before the body.\nBody.", "Before the body.", "Its note.", "Its note.",
                                             "Body."}));
}

// A note defined inside another, its call standing zero to three blocks
// before or after the definition, the outer note called before, after or
// never, the definition at the top, in an item or in a quote: each text read
// as it is imported makes the whole tree's model, the inner note's body at
// its first call.
TEST(ReadAsImported, MarkdownNoteInsideANoteStandsAtItsCall) {
  const std::vector<std::string> definitions = {"[^5]: [^6]: Nested body.\n", "[^5]: Outer.\n\n    [^6]: Nested body.\n",
                                                "- [^5]: [^6]: Nested body.\n", "> [^5]: [^6]: Nested body.\n",
                                                "[^5]: [^6]: Nested body[^5].\n"};
  const std::vector<std::string> outer_calls = {"", "Outer[^5] call.\n"};
  std::vector<std::string> texts;
  for (const std::string& definition : definitions)
    for (const std::string& outer : outer_calls)
      for (const bool outer_first : {true, false})
        for (int before = -3; before <= 3; ++before) {
          std::string text;
          const std::string filler = "Between.\n\n";
          std::string between;
          for (int k = 0; k < (before < 0 ? -before : before); ++k) between += filler;
          if (outer_first && !outer.empty()) text += outer + "\n";
          // The inner call `before` blocks ahead of the definition (after it when negative).
          text += before >= 0 ? "Calls[^6] nested.\n\n" + between + definition
                              : definition + "\n" + between + "Calls[^6] nested.\n";
          if (!outer_first && !outer.empty()) text += "\n" + outer;
          texts.push_back(std::move(text));
        }
  const ReadAsWhole counts = expect_read_as_imported_as_whole(texts, "md", "[^6]");
  EXPECT_EQ(counts.read, texts.size());

  // The reading of the shape the whole tree is taken as: one note 6, its body
  // at its call.
  auto read = read_gemsu_text("Calls[^6] nested.\n\n[^5]: [^6]: Nested body.\n", "md");
  ASSERT_TRUE(read) << read.error().message();
  std::size_t sixes = 0;
  for (std::uint64_t i = 0; i < read->blocks.size(); ++i) {
    const TextBlock& block = read->blocks[i];
    if (kind_word(block).value_or("") != "footnote" || block.parts().name.value_or("") != "6") continue;
    ++sixes;
    EXPECT_EQ(block_text(*read, i), "Nested body.");
    ASSERT_TRUE(block.parent);
    EXPECT_EQ(block_text(*read, *block.parent), "Calls nested.");
  }
  EXPECT_EQ(sixes, 1u);
}

std::string generated_org(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "* A heading", "** Second /level/", "***** Fifth", "*not a heading*",
      "A paragraph with *bold*, /italic/, =code=, ~verb~, [[http://x.org][a link]] and [[file:a.png]].",
      "- item\n- item two\n  - nested\n  - nested two", "1. one\n2. two\n3. three", "3. three\n4. four",
      "1. [@5] five\n2. six", "- term :: its description\n- other :: more", "- [ ] task\n- [X] done",
      "#+BEGIN_SRC c\nint x;\n#+END_SRC", "#+begin_example\nexample text\n#+end_example",
      "#+BEGIN_QUOTE\nA quote\n\n- with an item\n#+END_QUOTE", "#+BEGIN_VERSE\nline one\nline two\n\nnext\n#+END_VERSE",
      "| a | b |\n|---+---|\n| 1 | 2 |", "#+CAPTION: A table\n| x | y |", "#+caption: An image\n[[file:b.png]]",
      ":PROPERTIES:\n:ID: 1\n:END:", "-----", "#+OPTIONS: toc:nil", "# a comment line",
      "lazy\ncontinued line", "  indented text", "#+TITLE: The title", "#+AUTHOR: One; Two", "#+DATE: 2020-01-02",
      // Notes called before and after their bodies, in items and tables, never defined, defined twice.
      "A call[fn:1] and another[fn:2].", "[fn:1] The first note.", "[fn:2] The second\ngoes on.",
      "- an item calling[fn:3]\n- and one more", "[fn:3] Defined after the list.", "| cell[fn:1] | b |",
      "A call to[fn:none] no note.", "[fn:1] Defined again.", "=[fn:x] in code= is no call.",
      "[fn:4] A note with\n\n- a list\n- in it", "Calls [fn:4] late."};
  return random_pieces(random, pieces);
}

// Org read as it is imported makes the model the whole tree makes, on
// generated documents (notes called before and after their bodies among them)
// and on the Org files of this tree.
TEST(ReadAsImported, OrgMakesTheWholeTreesModel) {
  std::vector<std::string> texts;
  std::mt19937 random(2027);
  for (int k = 0; k < 200; ++k) texts.push_back(generated_org(random));
  texts.push_back("");
  texts.push_back("#+TITLE: Only the head\n");
  texts.push_back("A[fn:1] call.\n\n[fn:1] one\n\nbetween\n\n\n[fn:1] two\n\nB[fn:1] call.\n\nC[fn:2]\n\n[fn:2] three\n");
  texts.push_back("1. one\n\n2. two\n\n* Heading\n\n3. three\n4. four\n");
  const std::filesystem::path top(NILVO_SOURCE_DIR);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top / "nilvo-python/tests/data"))
    if (entry.path().extension() == ".org") texts.push_back(slurp(entry.path()));
  EXPECT_GT(expect_read_as_imported_as_whole(texts, "org", "[fn:").calling, 50u);
}

// A USFM text of one to four books (a code met twice among them), each of
// the markers the import reads in random order, with notes, cross-references,
// poetry and chapters; some texts broken (text before \id, a \c without its
// number).
std::string generated_usfm(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "\\h Heading", "\\toc1 Long name", "\\mt1 Main title", "\\mt2 Second title", "\\ms1 Major section",
      "\\s1 A section", "\\s2 Sub *section*", "\\r (Ref 1:1)", "\\d A psalm title", "\\c 1", "\\c 2", "\\c 3\n\\cl Chapter three",
      "\\p", "\\p\n\\v 1 In the beginning \\nd Lord\\nd* made it.", "\\v 2 Second verse \\add added\\add* words.",
      "\\v 3 A verse with a note\\f + \\fr 1:3 \\ft The note's text.\\f* after it.",
      "\\v 4 And a cross-reference\\x - \\xo 1:4 \\xt Gen 2:1\\x* here.", "\\m Margin paragraph text.",
      "\\q1 A poetry line\n\\q2 an indented one", "\\q1\n\\v 5 verse in poetry\n\\q2 goes on", "\\b", "\\qr Right line",
      "\\pi1 Indented paragraph", "\\li1 A list item\n\\li2 nested", "\\nb\n\\v 6 no break", "\\s5", "\\rem a remark",
      "\\ip Introduction paragraph \\bk Book\\bk*.", "\\v 7 \\w word|lemma=\"w\"\\w* and \\+nd nested\\+nd* text.",
      "plain text outside a paragraph", "\\tr \\th1 Head \\tc1 cell", "\\zcustom A publisher's own marker",
      "\\v 8 Words of \\wj Christ\\wj* said.", "\\f + \\ft a note opening the line\\f*", "\\qa Acrostic"};
  const std::vector<std::string> codes = {"GEN", "EXO", "PSA", "JHN", "GEN"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::string text;
  if (random() % 16 == 0) text += "Text before any book.\n";
  const std::size_t books = 1 + random() % 4;
  for (std::size_t b = 0; b < books; ++b) {
    text += "\\id " + codes[random() % codes.size()] + " A book\n\\usfm 3.0\n";
    for (std::size_t k = random() % 16; k > 0; --k) {
      text += pieces[piece(random)];
      text += random() % 5 == 0 ? "\n\n" : "\n";
    }
    if (random() % 32 == 0) text += "\\c\n";
  }
  return text;
}

// USFM read a book at a time makes the model the whole tree makes, on
// generated texts and on the USFM files of this tree.
TEST(ReadAsImported, UsfmMakesTheWholeTreesModel) {
  std::vector<std::string> texts;
  std::mt19937 random(2027);
  for (int k = 0; k < 300; ++k) texts.push_back(generated_usfm(random));
  texts.push_back("");
  texts.push_back("\\id GEN\n");
  texts.push_back("\\id GEN\n\\c 1\n\\p\n\\v 1 one\n\\id EXO\n\\c 1\n\\p\n\\v 1 two\n\\id GEN\n\\c 1\n\\p\n\\v 1 three\n");
  const std::filesystem::path top(NILVO_SOURCE_DIR);
  for (const char* dir : {"nilvo-python/tests/data", "gemsu/tests/endo/data"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top / dir))
      if (entry.path().extension() == ".usfm") texts.push_back(slurp(entry.path()));
  const ReadAsWhole counts = expect_read_as_imported_as_whole(texts, "usfm", "\\f ");
  EXPECT_GT(counts.calling, 50u);
  EXPECT_GT(counts.read, 250u);
}

// A page's body of every shape the import reads, in random order, some
// pieces inside a wrapper (whose blocks go out as they are made) or a
// division, with notes called before and after their bodies.
std::string generated_html(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "<h1 id=\"top\">Title <em>one</em></h1>", "<h2>Second</h2>", "<h6>Sixth</h6>",
      "<p>A paragraph with <em>em</em>, <strong>strong</strong>, <code>code</code>, <b>b</b>, <sub>2</sub>.</p>",
      "<ul><li>item</li><li>item two<ul><li>nested</li><li>nested <i>two</i></li></ul></li></ul>",
      "<ol start=\"3\"><li>three</li><li value=\"7\">seven</li><li>eight</li></ol>", "<ol><li><p>one</p></li></ol>",
      "<ul><li>words<p>then a paragraph</p></li><li></li></ul>", "<ol><h3>a heading in a list</h3><li>x</li></ol>",
      "<table id=\"t1\"><caption>Cap</caption><tr><th>h</th><th>i</th></tr><tr><td colspan=\"2\">x</td></tr>"
      "<tr><td rowspan=\"2\">y</td><td>z</td></tr><tr><td>w</td></tr></table>",
      "<table><thead><tr><th>a</th></tr></thead><tbody><tr><td><p>cell</p><ul><li>in cell</li></ul></td></tr></tbody></table>",
      "<dl><dt>Term</dt><dd>Definition</dd><dt>Other</dt><dd><p>its</p><p>two</p></dd></dl>",
      "<div class=\"verse\" data-taxis=\"2\"><p class=\"verse-title\">Verse</p><p class=\"strophe\">line one<br>line two<br></p>"
      "<p class=\"verse-attribution\">Someone</p></div>",
      "<div class=\"verse\"><p>not a strophe</p></div>", "<pre><code class=\"c\">int x;\n  <b>y</b>;</code></pre>",
      "<pre>plain<br>pre</pre>", "<figure><img src=\"a.png\" alt=\"a\"><figcaption>Figure</figcaption></figure>",
      "<figure><h4>Headed figure</h4><p>x</p></figure>", "<aside><p>an aside</p></aside>", "<nav><h2>Nav</h2><ul><li><a href=\"#top\">up</a></li></ul></nav>",
      "<p><a href=\"http://x.org\">x</a>, <a href=\"http://y.org\">http://y.org</a>, <a href=\"#top\">up</a>, "
      "<a href=\"#top\" class=\"pointer\">hidden</a><span id=\"anchor\"></span><span class=\"k\" id=\"s\">span</span></p>",
      "<p></p>", "<p> </p>", "</p>", "<p/>", "<hr>", "<br>", "loose text <b>bold</b> beside blocks", "<img src=\"b.png\">",
      "<img>", "<svg><text>svg</text><text>words</text></svg>", "<p><math alttext=\"x^2\"><mi>x</mi></math> math</p>",
      "<blockquote><p>quoted</p><ul><li>in a quote</li></ul></blockquote>", "<custom-el><p>inside custom</p></custom-el>",
      "<main><div class=\"x y\" id=\"d1\"><p>in main</p></div></main>", "<section><h2>Sec</h2><p>para</p><section><h3>Sub</h3></section></section>",
      "<article><h3>Art</h3><p>in article</p><div><p>deep</p></div></article>", "<script>var x = 1;</script>",
      "<style>p {}</style>", "<noscript><p>no</p></noscript>", "<header id=\"title-block-header\"><h1>dup</h1></header>",
      "<header><p>a header</p></header>", "<form><p>in a form</p></form>",
      // Notes: pandoc's, EPUB's, LibreOffice's; called before and after their bodies, twice defined, never.
      "<p>Call<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" role=\"doc-noteref\"><sup>1</sup></a> one.</p>",
      "<p>Call<a href=\"#fn2\" role=\"doc-noteref\"><sup>2</sup></a> two.</p>",
      "<section class=\"footnotes\" role=\"doc-endnotes\"><hr><ol><li id=\"fn1\"><p>Note one.<a href=\"#fnref1\" "
      "class=\"footnote-back\" role=\"doc-backlink\">\u21a9</a></p></li><li id=\"fn2\"><p>Note two</p></li></ol><p>after</p></section>",
      "<div class=\"footnotes\"><ol><li id=\"fn1\">Again one <a href=\"#fnref1\">\u21a9</a></li></ol></div>",
      "<p>See<a epub:type=\"noteref\" href=\"#n3\">3</a></p>", "<aside epub:type=\"footnote\" id=\"n3\"><p>Aside note</p></aside>",
      "<p>Office<a class=\"sdfootnoteanc\" href=\"#sdfootnote1sym\"><sup>1</sup></a></p>",
      "<div id=\"sdfootnote1\"><p><a class=\"sdfootnotesym\" href=\"#sdfootnote1anc\">1</a>Office note.</p></div>",
      "<ul><li id=\"fn9\">an item with an id, no note</li></ul>", "<p>Calls<a role=\"doc-noteref\" href=\"#fn9\">9</a> it.</p>",
      "<p>Calls<a role=\"doc-noteref\" href=\"#none\">0</a> nothing.</p>",
      "<ol><li role=\"doc-endnote\" id=\"e1\">an endnote item</li></ol>", "<p>To<a role=\"doc-noteref\" href=\"#e1\">e</a></p>"};
  // A note item without an id, named by its place: such a page reads its whole tree.
  const std::string placed = "<p>In place<span role=\"doc-footnote\">a note here</span> text.</p>";
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::string body;
  for (std::size_t k = 1 + random() % 24; k > 0; --k) {
    std::string one = pieces[piece(random)];
    if (random() % 6 == 0) one = (random() % 2 ? "<main>" : "<section>") + one + pieces[piece(random)] + "</section></main>";
    if (random() % 9 == 0) one = "<div class=\"w\">" + one + "</div>";
    body += one + (random() % 3 == 0 ? "" : "\n");
  }
  if (random() % 20 == 0) body += placed;
  std::string head;
  if (random() % 3 == 0)
    head = "<head><title> The  title </title><meta name=\"author\" content=\"A; B\"><meta name=\"date\" content=\"2020\"></head>";
  return "<!DOCTYPE html><html>" + head + "<body>" + body + "</body></html>";
}

// HTML read as it is imported makes the model the whole tree makes, on
// generated pages and on the pages of this tree.
TEST(ReadAsImported, HtmlMakesTheWholeTreesModel) {
  std::vector<std::string> texts;
  std::mt19937 random(4177);
  for (int k = 0; k < 300; ++k) texts.push_back(generated_html(random));
  for (const char* text : {"", "<p>only</p>", "<html><head><title>Head alone</title></head></html>", "text",
                           "<p>A<a role=\"doc-noteref\" href=\"#fn1\">1</a></p><p>B</p><ol class=\"footnotes\">"
                           "<li id=\"fn1\">late</li></ol><section class=\"footnotes\"><ol><li id=\"fn1\">again</li></ol></section>"})
    texts.push_back(text);
  const std::filesystem::path top(NILVO_SOURCE_DIR);
  for (const char* name : {"nilvo-python/tests/cases/data", "nilvo-python/tests/data/tasvu", "nilvo-text-html/tests/data",
                           "nilvo-text-markdown/tests/data", "examples"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top / name))
      if (entry.path().extension() == ".html") texts.push_back(slurp(entry.path()));
  }
  std::size_t failed = 0;
  for (const std::string& text : texts) {
    auto read = read_gemsu_text(text, "html");
    auto whole = import_then_build(import_gemsu_text(text, "html"));
    ASSERT_EQ(read.has_value(), whole.has_value()) << text;
    if (!read) {
      ++failed;
      EXPECT_EQ(read.error().message(), whole.error().message()) << text;
      continue;
    }
    EXPECT_EQ(model_dump(*read), model_dump(*whole)) << text;
  }
  EXPECT_LT(failed, texts.size() / 10);
}

}  // namespace
}  // namespace nilvo

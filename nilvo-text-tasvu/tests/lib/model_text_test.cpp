// What a reading of real markup gives a user of the model: reference targets
// kept out of the text, speakers and authors where they belong, milestones on
// their line and over their own words, homograph numbers that open.

#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Only "md" goes to the Markdown importer; other words go to the XML import together with the
// word. A failure is recorded and an empty model returned, so the test goes on and its own checks
// fail instead of an error being dereferenced.
TextModel read_as(std::string_view text, std::string_view word) {
  auto model = word == "md" ? import_markdown_text(text) : import_xml_format(text, word);
  EXPECT_TRUE(model) << word << ": " << model.error().message();
  return model ? std::move(*model) : TextModel{};
}

// As read_as, but with a scheme such as "line" or "verse", which the milestone tests below rely
// on.
TextModel read_lit(std::string_view text, std::string_view word, std::string_view scheme) {
  auto model = import_xml_format_lit(text, word, scheme);
  EXPECT_TRUE(model) << word << ": " << model.error().message();
  return model ? std::move(*model) : TextModel{};
}

// The full texts of the blocks of a kind, in model order (a note's call-outs
// left out: the text is its body's).
std::vector<std::string> texts_of(const TextModel& model, TextBlockKind kind) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i)
    if (model.blocks[i].kind == kind && !model.blocks[i].callout) out.emplace_back(block_text(model, i));
  return out;
}

// Gives the first attribute of that name, as a copy. An absent attribute is nullopt, which differs
// from one with an empty value.
std::optional<std::string> attribute(const TextBlock& block, std::string_view name) {
  for (const auto& [key, value] : block.parts().attributes)
    if (key == name) return value;
  return std::nullopt;
}

// The milestone of the value: its parent's kind and text, and its own text.
struct Placed {
  std::string parent;
  std::string own;
};
// Finds the first milestone with the value, in model order, or nullopt if there is none. Its own
// words are asked for through its node and not through block_text, so the lookup runs the way a
// user of the model would open it.
std::optional<Placed> milestone(const TextModel& model, std::string_view value) {
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    if (b.kind != TextBlockKind::milestone || attribute(b, "value") != value) continue;
    const std::uint64_t parent = b.parent.value_or(0);
    auto own = text_node_text(model, block_node(i));
    // Both texts are copied into strings here, since "own" ends with this scope. A node that is
    // missing or isn't text gives "?", which no expected text equals.
    return Placed{std::string(kind_word(model.blocks[parent]).value_or("?")) + ": " +
                      std::string(block_text(model, parent)),
                  own && own->is(ValueTag::Text) ? std::string(own->as_text()) : "?"};
  }
  return std::nullopt;
}

// Serves as the expected list in some tests and as the failure message in others. A milestone
// without a value shows as "?".
std::vector<std::string> milestone_values(const TextModel& model) {
  std::vector<std::string> out;
  for (const TextBlock& b : model.blocks)
    if (b.kind == TextBlockKind::milestone) out.push_back(attribute(b, "value").value_or("?"));
  return out;
}

// The verses are written as pairs of empty elements, sID at the start and eID at the end, with the
// words between them. One note carries its target on itself, the other on a reference inside it,
// so neither "Jonah.1.1" nor "Gen.10.11" may turn up in a text. The line break between the two
// verses matters too: it becomes a space in the paragraph.
constexpr std::string_view kOsis = R"(<?xml version="1.0" encoding="UTF-8"?>
<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText osisIDWork="KJV">
<header><work osisWork="KJV"><title>The Gospel of Matthew</title></work></header>
<div type="book" osisID="Matt"><chapter osisID="Matt.1">
<p><verse osisID="Matt.1.1" sID="Matt.1.1"/>The book of the generation.<note osisRef="Jonah.1.1" type="translation">Or message.</note><verse eID="Matt.1.1"/>
<verse osisID="Matt.1.2" sID="Matt.1.2"/>Abraham begat Isaac.<note type="crossReference"><reference osisRef="Gen.10.11">Gen 10.11</reference></note><verse eID="Matt.1.2"/></p>
</chapter></div></osisText></osis>
)";

TEST(ReadModelText, ANotesReferenceTargetStaysOutOfItsText) {
  const TextModel osis = read_as(kOsis, "osis");
  const std::vector<std::string> notes = {"Or message.", "Gen 10.11"};
  EXPECT_EQ(texts_of(osis, TextBlockKind::footnote), notes);

  // Neighbouring raw literals are joined with nothing between them, so this markup has no line
  // breaks. The space in the note's text comes from inside the first char element, after "1:2".
  const TextModel usx = read_as(
      R"(<usx version="3.0"><book code="MAT" style="id">Matthew</book><chapter number="1" style="c"/>)"
      R"(<para style="p"><verse number="1" style="v"/>The book.<note caller="+" style="f"><char style="fr">1:2 </char>)"
      R"(<char style="ft">Some read Isaiah.</char></note> And more.</para></usx>)",
      "usx");
  EXPECT_EQ(texts_of(usx, TextBlockKind::footnote), std::vector<std::string>{"1:2 Some read Isaiah."});
  const std::vector<std::string> paragraphs = texts_of(usx, TextBlockKind::paragraph);
  // The note leaves nothing behind in the paragraph: "The book." and " And more." meet with the
  // single space that the source wrote.
  EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "The book. And more."), paragraphs.end());
}

TEST(ReadModelText, AReferencesWordsAreItsTextAndItsTargetIsNot) {
  // A dictionary cross reference: its words, the target only as the ref's.
  const TextModel dictionary = read_as(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>)"
      R"(<entry xml:id="shore"><form type="lemma"><orth>shore</orth></form><sense><def>the edge</def></sense></entry>)"
      R"(<entry><form type="lemma"><orth>beach</orth></form><sense><def>sand</def>)"
      R"(<xr type="syn">Syn. <ref target="#shore">shore</ref></xr></sense></entry></body></text></TEI>)",
      "tei");
  // The definition and the cross reference end up in one paragraph, with the reference's words
  // "shore" and without its target "#shore". The paragraph is searched for in the list because the
  // first entry has paragraphs of its own.
  const std::vector<std::string> paragraphs = texts_of(dictionary, TextBlockKind::paragraph);
  EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "sand Syn. shore"), paragraphs.end())
      << ::testing::PrintToString(paragraphs);
}

TEST(ReadModelText, ALettersAuthorIsTheSenderAlone) {
  const TextModel letter = read_as(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt><title>To Fanny</title></titleStmt>)"
      R"(</fileDesc><profileDesc><correspDesc><correspAction type="sent"><persName>John Keats</persName>)"
      R"(<placeName>Shanklin</placeName><date when="1819-07-01"/></correspAction></correspDesc></profileDesc>)"
      R"(</teiHeader><text><body><p>My dearest Lady.</p></body></text></TEI>)",
      "tei");
  // The action also holds a place and a date. They must not run into the author, and are looked
  // for below as metadata entries.
  EXPECT_EQ(letter.metadata.author, "John Keats");
  const std::vector<std::pair<std::string, std::vector<std::string>>> facts = {
      {"place", {"Shanklin"}}, {"date", {"1819-07-01"}}};
  // Looked up one at a time, so neither the order of the entries nor further ones matter.
  for (const auto& fact : facts)
    EXPECT_NE(std::find(letter.metadata.entries.begin(), letter.metadata.entries.end(), fact),
              letter.metadata.entries.end())
        << fact.first;
}

TEST(ReadModelText, AHeadersTitleAndAuthorAreMetadataNotParagraphs) {
  const TextModel play = read_as(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt><title>The Play</title>)"
      R"(<author>Ann Writer</author></titleStmt></fileDesc></teiHeader><text><body><div><head>Act One</head>)"
      R"(<note>A block note on the act.</note><p>After the note.</p></div></body></text></TEI>)",
      "tei");
  EXPECT_EQ(play.metadata.title, "The Play");
  EXPECT_EQ(play.metadata.author, "Ann Writer");
  // The block note keeps its text, as a note.
  EXPECT_EQ(texts_of(play, TextBlockKind::paragraph),
            (std::vector<std::string>{"A block note on the act.", "After the note."}));
  // The same words appear under both kinds. Either list would lose them if the note were dropped,
  // and the paragraph that follows must not be drawn into the note.
  EXPECT_EQ(texts_of(play, TextBlockKind::footnote), std::vector<std::string>{"A block note on the act."});

  // An OSIS title comes from its header; the book's code is no paragraph.
  const TextModel osis = read_as(kOsis, "osis");
  EXPECT_EQ(osis.metadata.title, "The Gospel of Matthew");
  const std::vector<std::string> paragraphs = texts_of(osis, TextBlockKind::paragraph);
  ASSERT_FALSE(paragraphs.empty());
  // Being first shows that neither the header's title nor the book's code became a paragraph
  // before it. The two verses run together with one space, and both notes are left out.
  EXPECT_EQ(paragraphs.front(), "The book of the generation. Abraham begat Isaac.");
}

TEST(ReadModelText, LineMilestonesStandOnTheirLine) {
  const TextModel poem = read_lit(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><div type="poem" n="2"><lg type="stanza">)"
      R"(<l n="1">line one</l><l n="2">line two</l><l n="3">line three</l><l n="4">line four</l>)"
      R"(<l n="5">line five</l></lg></div></body></text></TEI>)",
      "tei", "line");
  const auto fifth = milestone(poem, "5");
  ASSERT_TRUE(fifth) << ::testing::PrintToString(milestone_values(poem));
  // The parent is the single line. A milestone hung on the stanza would show a parent text with
  // all five lines.
  EXPECT_EQ(fifth->parent, "stichos: line five");
}

TEST(ReadModelText, AVerseMilestoneGivesItsOwnWords) {
  const TextModel osis = read_lit(kOsis, "osis", "verse");
  const auto second = milestone(osis, "Matt.1.2");
  ASSERT_TRUE(second) << ::testing::PrintToString(milestone_values(osis));
  // A milestone's own words stop where its verse stops, and the note inside the verse isn't part
  // of them: "Gen 10.11" is missing here, as "Or message." is from the first verse below.
  EXPECT_EQ(second->own, "Abraham begat Isaac.");
  EXPECT_EQ(milestone(osis, "Matt.1.1")->own, "The book of the generation.");
}

// Verse ids are shown as the file spells them.
TEST(ReadModelText, VerseIdsKeepTheFileSpelling) {
  const TextModel osis = read_lit(kOsis, "osis", "verse");
  // The chapter counts as a milestone as well, and comes before its verses.
  EXPECT_EQ(milestone_values(osis), (std::vector<std::string>{"Matt.1", "Matt.1.1", "Matt.1.2"}));

  // USX has no ready-made verse ids. They are put together from the book code, the chapter and the
  // verse, so "Mat", 1 and 2 give "Mat.1.2", with the code's case as written.
  const TextModel usx = read_lit(
      "<usx version='3.0'><book code='Mat' style='id'/><chapter number='1' style='c'/>"
      "<para style='p'><verse number='1' style='v'/>One.<verse number='2' style='v'/>Two.</para></usx>",
      "usx", "verse");
  EXPECT_EQ(milestone_values(usx), (std::vector<std::string>{"Mat.1", "Mat.1.1", "Mat.1.2"}));
}

// A book of many verses set as one paragraph: each milestone in its place.
TEST(ReadModelText, ManyVerseMilestonesInOneParagraph) {
  std::string usfm = "\\id GEN\n\\c 1\n\\p\n";
  // Large enough for the cost to show. Work that went through the paragraph again for each verse
  // would take about 20,000 times 10,000 steps, or 200 million.
  constexpr int verses = 20000;
  for (int v = 1; v <= verses; ++v) usfm += "\\v " + std::to_string(v) + " Word " + std::to_string(v) + ".\n";
  const TextModel book = read_lit(usfm, "usfm", "verse");
  std::size_t placed = 0;
  for (std::uint64_t i = 0; i < book.blocks.size(); ++i)
    if (book.blocks[i].kind == TextBlockKind::milestone) ++placed;
  EXPECT_EQ(placed, verses + 1u);  // the chapter's and each verse's
  // The last verse has no milestone after it, so its words must end with the paragraph. Verse 777
  // below is the ordinary case, closed by the one that follows.
  const auto last = milestone(book, "GEN.1." + std::to_string(verses));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->own, "Word " + std::to_string(verses) + ".");
  EXPECT_EQ(milestone(book, "GEN.1.777")->own, "Word 777.");
}

TEST(ReadModelText, NumberedAndUnnumberedHomographsOpenAsDistinctEntries) {
  const TextModel dictionary = read_as(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>)"
      R"(<entry n="2"><form type="lemma"><orth>bank</orth></form><sense><def>a slope</def></sense></entry>)"
      R"(<entry><form type="lemma"><orth>bank</orth></form><sense><def>money</def></sense></entry>)"
      R"(<entry><form type="lemma"><orth>bank</orth></form><sense><def>a row</def></sense>)"
      R"(<re n="1"><form type="lemma"><orth>bank holiday</orth></form><sense><def>a day off</def></sense></re>)"
      R"(<re n="2"><form type="lemma"><orth>bank rate</orth></form><sense><def>a rate</def></sense></re>)"
      R"(</entry></body></text></TEI>)",
      "tei");
  // Each row holds the name and the number, so a name whose suffix disagrees with its block's
  // number would show.
  std::vector<std::string> entries;
  for (const TextBlock& b : dictionary.blocks)
    if (b.kind == TextBlockKind::entry)
      entries.push_back(b.parts().name.value_or("?") + " " + (b.number() ? std::to_string(*b.number()) : "-"));
  // The source's number stays; the unnumbered take the free ones; related
  // entries keep their sequence numbers.
  const std::vector<std::string> expected = {"bank-2 2", "bank-1 1", "bank-3 3", "bank-holiday-1 1", "bank-rate-2 2"};
  // Among the three homographs the source's 2 stays, and the others take 1 and 3 in the order they
  // stand. The related entries have different headwords, yet "bank rate" keeps its 2 although
  // there is no "bank rate" numbered 1.
  EXPECT_EQ(entries, expected);
}

// Where the canonical form renumbers a homograph, the number its source wrote
// stays readable; a number it keeps and one it gave itself carry none.
TEST(ReadModelText, ARenumberedHomographKeepsItsSourceNumber) {
  const TextModel dictionary = read_as(
      R"(<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>)"
      R"(<entry n="1"><form type="lemma"><orth>bank</orth></form><sense><def>a slope</def></sense></entry>)"
      R"(<entry n="1"><form type="lemma"><orth>bank</orth></form><sense><def>money</def></sense></entry>)"
      R"(<entry n="7"><form type="lemma"><orth>bank</orth></form><sense><def>a row</def></sense></entry>)"
      R"(<entry><form type="lemma"><orth>bank</orth></form><sense><def>a tilt</def></sense></entry>)"
      R"(</body></text></TEI>)",
      "tei");
  std::vector<std::string> entries;
  for (const TextBlock& b : dictionary.blocks)
    if (b.kind == TextBlockKind::entry)
      entries.push_back(b.parts().name.value_or("?") + " " + attribute(b, "source-number").value_or("-"));
  // The first 1 is kept and the unnumbered entry takes the free 2. The second 1 becomes 3 and the
  // 7 becomes 4, so those two carry their old number. The rows follow the order of the entries in
  // the source, not that of the new numbers.
  const std::vector<std::string> expected = {"bank-1 -", "bank-3 1", "bank-4 7", "bank-2 -"};
  EXPECT_EQ(entries, expected);
}

// A note called in a verse line is one node, under the line that calls it.
TEST(ReadModelText, ANoteInAVerseLineStandsInThatLine) {
  const TextModel usx = read_as(
      "<usx version='3.0'><book code='GEN' style='id'/><chapter number='1' style='c'/>"
      "<para style='q1'><verse number='1' style='v'/>First line</para>"
      "<para style='q2'>A line<note caller='+' style='f'><char style='ft'>A note.</char></note> here</para></usx>",
      "usx");
  // Every footnote block is collected, so the single expected row also shows that the note wasn't
  // added a second time elsewhere.
  std::vector<std::string> notes;
  for (std::uint64_t i = 0; i < usx.blocks.size(); ++i) {
    const TextBlock& b = usx.blocks[i];
    if (b.kind != TextBlockKind::footnote) continue;
    const std::uint64_t parent = b.parent.value_or(0);
    notes.push_back(std::string(block_text(usx, i)) + " in " + std::string(kind_word(usx.blocks[parent]).value_or("?")) +
                    ": " + std::string(block_text(usx, parent)));
  }
  // The line's text closes up around the note, as "A line here", and the note's words are found on
  // the note alone.
  EXPECT_EQ(notes, std::vector<std::string>{"A note. in stichos: A line here"});
}

TEST(ReadModelText, ABibliographyEntryTakesOneFullStopAfterAnInitial) {
  // The editor's value already ends in a full stop. Adding the one that closes the field without
  // looking would give "Ed, A.. Pub".
  auto model = read_bibliography("@book{k, editor = {Ed, A.}, publisher = {Pub}}");
  ASSERT_TRUE(model) << model.error().message();
  for (std::uint64_t i = 0; i < model->blocks.size(); ++i) {
    if (model->blocks[i].kind != TextBlockKind::bib) continue;
    auto text = text_node_text(*model, block_node(i));
    // Checks both that the node exists and that it holds text, because as_text is called on it
    // next.
    ASSERT_TRUE(text && text->is(ValueTag::Text));
    EXPECT_EQ(text->as_text(), "Ed, A. Pub");
  }
}

}  // namespace
}  // namespace nilvo

/*
 * Runs apply_reference_standard over small documents and checks how blocks that read as
 * bibliography entries turn into bib blocks and how citations in running text turn into linked cit
 * blocks. Each document is written as reader events and built into a model, run applies the
 * standard, and helpers show the keys, citations and properties as strings. Many expected values
 * are block indexes: blocks are numbered in document order below the root, block 0, and citation
 * blocks are appended after them. Adding an event to a document therefore shifts the numbers
 * expected further down.
 */
#include "nilvo-text/src/bib/bib.hpp"

#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/refs/refs.hpp"
#include "nilvo-text/tests/text_test_events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::bib_tests {

using Kind = TextBlockKind;
namespace r = reader;
using text_tests::footnote_body;
using text_tests::open_of;

// Entries the cmos reader takes, and what their fields give.
const std::string smith_john = "Smith, John. Title of Book. New York: Publisher, 2000.";
// Shares surname and year with smith_john, so "(Smith 2000)" fits both entries; the citation test
// needs this to show that the first one is taken.
const std::string smith_jane = "Smith, Jane. Other Book. Paris: Pub, 2000.";
const std::string jones = "Jones, Mary. Another Book. Boston: Press, 1999.";

// Opens the list only. The caller pushes the items and then the CloseContainer.
r::OpenContainer ordered_list(std::int64_t first) {
  r::OpenContainer list = open_of(ContainerKind::ordered_list);
  list.container.first_number = first;
  return list;
}

// One item per text, each holding its text as a paragraph.
void push_items(ReaderDocument& doc, const std::vector<std::string>& texts) {
  // Each item takes two block indexes, one for itself and one for its paragraph. In a list at
  // block 1 the items are 2, 4, 6 and their paragraphs 3, 5, 7.
  for (const std::string& text : texts) {
    doc.push_back(open_of(ContainerKind::list_item));
    doc.push_back(r::Paragraph{text});
    doc.push_back(r::CloseContainer{});
  }
}

// Indexes come out ascending, so entries are listed in document order and citations in the order
// they were added.
std::vector<std::uint64_t> blocks_of(const TextModel& model, Kind kind) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t at = 0; at < model.blocks.size(); ++at)
    if (model.blocks[at].kind == kind) out.push_back(at);
  return out;
}

// An entry's key is stored as the block's name.
std::vector<std::string> bib_keys(const TextModel& model) {
  std::vector<std::string> out;
  for (const std::uint64_t at : blocks_of(model, Kind::bib)) out.push_back(model.blocks[at].parts().name.value_or("<none>"));
  return out;
}

// "citing block > target @locator -> linked block", or "dangling".
std::vector<std::string> cits_shown(const TextModel& model) {
  std::vector<std::string> out;
  for (const std::uint64_t at : blocks_of(model, Kind::cit)) {
    const TextBlock& c = model.blocks[at];
    // The 99 marks a citation without a parent; no model here has that many blocks, so it cannot
    // be mistaken for an index.
    std::string shown = std::to_string(c.parent.value_or(99)) + " > " + c.parts().target.value_or("<none>");
    if (c.parts().extras().locator) shown += " @" + *c.parts().extras().locator;
    shown += c.dangling ? " dangling" : " -> " + (c.parts().link ? std::to_string(*c.parts().link) : std::string("<none>"));
    out.push_back(shown);
  }
  return out;
}

std::string property_text(const TextModel& model, std::uint64_t block, std::string_view name) {
  const auto value = text_property(model, block_node(block), name);
  return value && value->tag() == ValueTag::Text ? value->as_text() : "<none>";
}

std::uint64_t run(TextModel& model, std::string_view standard = "cmos") {
  const auto found = apply_reference_standard(model, standard);
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(found.has_value()) << found.error();
  return found.value_or(0);
}

// Standard names are matched exactly, so "GOST" is unknown although gost is read. The message
// quotes the name and escapes a quote inside it. smith_john would become an entry under cmos, so
// its staying a paragraph shows that the refusal comes before any change.
TEST(ApplyReferenceStandard, RefusesAnUnknownStandardAndLeavesTheBlocks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"apa", "\"apa\""}, {"GOST", "\"GOST\""}, {"", "\"\""}, {"a\"b", "\"a\\\"b\""}};
  for (const auto& [standard, shown] : cases) {
    TextModel model = text_model_from_plain_text(smith_john);
    const auto found = apply_reference_standard(model, standard);
    ASSERT_FALSE(found.has_value()) << standard;
    EXPECT_EQ(found.error(), "unknown standard " + shown + " for references= \u2014 this build reads gost, gb7714, cmos, ams");
    EXPECT_EQ(model.blocks[1].kind, Kind::paragraph);
    EXPECT_TRUE(model.bib_field_names.empty());
  }
}

// Without an entry nothing is written: the two citations in the first paragraph get no blocks, not
// even dangling ones.
TEST(ApplyReferenceStandard, NothingFoundKeepsTheModelAsItWas) {
  TextModel empty;
  EXPECT_EQ(run(empty), 0u);
  EXPECT_TRUE(empty.blocks.empty());

  // A heading, a short paragraph and prose that is no reference under cmos.
  ReaderDocument doc = {r::Heading{1, "References"}, r::Paragraph{"See (Smith 2000) and [1]."},
                        r::Paragraph{"Plain prose without a title or a year anywhere."}};
  // A run that finds nothing must neither install the default field names nor replace a map that
  // is already there, so both starts are tried.
  for (const bool installed : {false, true}) {
    TextModel model = build_text_model(doc);
    if (installed) set_bib_field_names(model, {{"wer", "author"}});
    const std::size_t blocks = model.blocks.size();
    EXPECT_EQ(run(model), 0u);
    EXPECT_EQ(model.blocks.size(), blocks);  // no citation blocks
    EXPECT_TRUE(blocks_of(model, Kind::bib).empty());
    const BibFieldNames expected = installed ? BibFieldNames{{"wer", "author"}} : BibFieldNames{};
    EXPECT_EQ(model.bib_field_names, expected);
  }
}

// The key is the list's first number plus the item's place, counted from 0. In the last case jones
// is at place 2 of a list starting at 1 and gets "3", while smith_john keeps its label "7".
// Negative starts count upwards as well, from -2 to -1.
TEST(ApplyReferenceStandard, OrderedItemsAreKeyedByLabelOrNumber) {
  struct Case {
    std::int64_t first;
    std::vector<std::string> items;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {1, {smith_john, jones, smith_jane}, {"1", "2", "3"}},
      {5, {smith_john, jones}, {"5", "6"}},
      {-2, {smith_john, jones}, {"-2", "-1"}},
      // The entry's own label wins over its place; an item that is no entry still counts a place.
      {1, {"[7] " + smith_john, "not a reference", jones}, {"7", "3"}},
  };
  for (const Case& c : cases) {
    ReaderDocument doc = {ordered_list(c.first)};
    push_items(doc, c.items);
    doc.push_back(r::CloseContainer{});
    TextModel model = build_text_model(doc);
    // The result counts the entries, not the items: 2 for the three items of the last case.
    EXPECT_EQ(run(model), c.keys.size());
    EXPECT_EQ(bib_keys(model), c.keys) << c.first;
    // The item is the entry; its paragraph stays a paragraph and keeps its text.
    for (const std::uint64_t bib : blocks_of(model, Kind::bib)) {
      const TextBlock& item = model.blocks[bib];
      ASSERT_EQ(item.children.size(), 1u);
      EXPECT_EQ(model.blocks[item.children[0]].kind, Kind::paragraph);
      // The item has no text of its own in the events; as an entry it carries the text itself.
      EXPECT_EQ(item.own_text, block_text(model, bib));
    }
  }
}

TEST(ApplyReferenceStandard, ParagraphEntriesCarryTheirFields) {
  TextModel model = build_text_model({r::Paragraph{smith_john}, r::Paragraph{"“Anonymous Piece.” Journal (2001)."}});
  // Copied before the run, which changes the blocks, so that the comparison below has the earlier
  // text.
  const std::string text_before(block_text(model, 1));
  EXPECT_EQ(run(model), 2u);
  // The second entry has no author, which leaves the year alone as its key.
  EXPECT_EQ(bib_keys(model), (std::vector<std::string>{"Smith2000", "2001"}));
  const TextBlock& entry = model.blocks[1];
  // The pairs are compared in order, so the order in which the fields are stored is part of the
  // result.
  EXPECT_EQ(entry.parts().attributes, (TextPairs{{"author", "Smith, John"},
                                         {"title", "Title of Book"},
                                         {"address", "New York"},
                                         {"publisher", "Publisher"},
                                         {"year", "2000"}}));
  EXPECT_EQ(entry.parts().extras().genus, "book");
  EXPECT_EQ(model.blocks[2].edit().edit_extras().genus, "article");
  EXPECT_EQ(block_text(model, 1), text_before);
  // The default aliases are installed: a Latin field name reads the field.
  EXPECT_EQ(property_text(model, 1, "auctor"), "Smith, John");
  EXPECT_EQ(property_text(model, 1, "titulus"), "Title of Book");
  EXPECT_EQ(property_text(model, 2, "auctor"), "<none>");
  // The size of the default alias set; a new default alias changes this count.
  EXPECT_EQ(model.bib_field_names.size(), 19u);
}

// Absent parts simply drop out of the key: no author gives "2001", no year gives "Ivanov". The
// author part is the first word of the name, so "Le Guin" with 1969 becomes "Le1969". A label wins
// over author and year.
TEST(ReferenceKey, LabelThenNumberThenAuthorAndYear) {
  struct Case {
    TextPairs fields;
    std::optional<std::string> label;
    std::string key;
  };
  const std::vector<Case> cases = {
      {{{"author", "Ivanov, I. I."}, {"title", "T"}, {"year", "2001"}}, std::nullopt, "Ivanov2001"},
      {{{"title", "T"}, {"year", "2001"}}, std::nullopt, "2001"},
      {{{"author", "Ivanov, I. I."}, {"title", "T"}}, std::nullopt, "Ivanov"},
      {{{"author", "Le Guin"}, {"year", "1969"}}, std::nullopt, "Le1969"},
      {{{"author", "UNESCO"}, {"year", "2001"}}, std::nullopt, "UNESCO2001"},
      {{{"author", "Ivanov, I. I."}, {"year", "2001"}}, "12", "12"},
  };
  // A paragraph directly under the root has no list number.
  TextModel model = text_model_from_plain_text("x");
  for (const Case& c : cases) {
    // The entry is made by hand over block 1, so the key depends on the listed fields and label
    // and not on what the paragraph says.
    const ReferenceBlock entry{1, BibReference{c.fields, c.label, std::nullopt}};
    EXPECT_EQ(reference_key(model, entry), c.key);
  }
}

// Digits and punctuation do not count towards the eight: "Abcd" and "Efg" make 7 letters, "Abcd"
// and "Efgh" make 8.
TEST(ApplyReferenceStandard, OnlyBlocksOfEightLettersAreRead) {
  // Both read as references when asked; only the second has eight letters.
  const std::string seven = "“Abcd.” Efg 12 (2001): 45–67, 1234 5678.";
  const std::string eight = "“Abcd.” Efgh 12 (2001): 45–67, 1234 5678.";
  // The parser itself must accept both texts; otherwise the first could be passed over for not
  // being a reference and the letter limit would go untested.
  for (const std::string& text : {seven, eight}) {
    const auto read = parse_reference("cmos", text);
    ASSERT_TRUE(read && *read) << text;
  }
  TextModel model = build_text_model({r::Paragraph{seven}, r::Paragraph{eight}});
  EXPECT_EQ(run(model), 1u);
  EXPECT_EQ(blocks_of(model, Kind::bib), (std::vector<std::uint64_t>{2}));
}

TEST(ApplyReferenceStandard, NotesAndAsides) {
  ReaderDocument doc = {
      r::Paragraph{smith_john},                                                 // 1: the entry
      r::Paragraph{"Main text."},                                               // 2
      r::Callout{NoteKind::footnote, false, std::nullopt, "n"},                 // 3: call-out in 2
      footnote_body("n"), r::Paragraph{"As (Smith 2000) shows."},               // 4, 5
      r::Paragraph{jones},                                                      // 6: inside the note
      r::CloseContainer{},
      footnote_body("a", NoteKind::aside), r::Paragraph{"Aside (Smith 2000)."}, // 7, 8
      r::CloseContainer{},
  };
  TextModel model = build_text_model(doc);
  // These pin the block numbers used below, so a shift in numbering stops the test here rather
  // than in a puzzling mismatch later.
  ASSERT_EQ(model.blocks[5].kind, Kind::paragraph);
  ASSERT_EQ(model.blocks[6].kind, Kind::paragraph);
  ASSERT_EQ(model.blocks[8].kind, Kind::paragraph);
  // Only smith_john is counted. The jones paragraph reads as a reference but stands inside a note,
  // where no entries are taken.
  EXPECT_EQ(run(model), 1u);
  EXPECT_EQ(bib_keys(model), (std::vector<std::string>{"Smith2000"}));
  // The footnote's citation is found once, in its paragraph; the aside's not at all.
  EXPECT_EQ(cits_shown(model), (std::vector<std::string>{"5 > Smith2000 -> 1"}));
}

// The entries are list items, so their keys are "1" and "2", and "(Smith 2000)" is stored with the
// target "1" instead of an author-year key. The page goes to the locator and not into the target.
TEST(ApplyReferenceStandard, CitationsBecomeLinkedCitBlocks) {
  ReaderDocument doc = {
      r::Paragraph{"First (Smith 2000) then (Smith, 2000, p. 45); see [2], [9] and (Nobody 1990)."},  // 1
      ordered_list(1),                                                                               // 2
  };
  push_items(doc, {smith_john, smith_jane});  // 3 (4), 5 (6)
  doc.push_back(r::CloseContainer{});
  doc.push_back(r::Paragraph{"Later (Smith 2000)."});  // 7
  TextModel model = build_text_model(doc);
  EXPECT_EQ(run(model), 2u);
  EXPECT_EQ(bib_keys(model), (std::vector<std::string>{"1", "2"}));
  // Author and year reach the first of two entries alike; a number past
  // the list stays dangling; an absent work leaves nothing.
  EXPECT_EQ(cits_shown(model), (std::vector<std::string>{"1 > 1 -> 3", "1 > 1 @p. 45 -> 3", "1 > 2 -> 5",
                                                         "1 > 9 dangling", "7 > 1 -> 3"}));
  // The document fills blocks 0 to 7, so the five citations are 8 to 12 in the order shown above.
  // Blocks 8, 9 and 12 cite the first entry, 10 the second, and 11 is the dangling [9].
  EXPECT_EQ(model.blocks[3].edit().cited_by, (std::vector<std::uint64_t>{8, 9, 12}));
  EXPECT_EQ(text_referrers(model, 3).size(), 3u);
  EXPECT_EQ(text_referrers(model, 3)[0].label, "cit");
  const auto traits = text_traits(model, block_node(11));
  EXPECT_NE(std::find(traits.begin(), traits.end(), "dangling"), traits.end());
  // Citations are blocks of no text, so no block's text changed.
  EXPECT_EQ(block_text(model, 8), "");
  EXPECT_EQ(model.blocks[8].internal, true);
}

// Were entries scanned, "(Jones 1999)" and "[2]" in the first one would each add a citation of the
// second. Both the item and the paragraph inside it have to be left out, since they hold the same
// text.
TEST(ApplyReferenceStandard, EntriesAreNotScannedForCitations) {
  // The citation inside the first entry is part of the work's title; the
  // entry's paragraph is no running text either.
  const std::string entry = "Smith, John. Review of Jones (Jones 1999) and [2]. New York: Publisher, 2000.";
  ReaderDocument doc = {ordered_list(1)};  // 1
  push_items(doc, {entry, jones});         // 2 (3), 4 (5)
  doc.push_back(r::CloseContainer{});
  doc.push_back(r::Paragraph{"Cited (Jones 1999)."});  // 6
  TextModel model = build_text_model(doc);
  EXPECT_EQ(run(model), 2u);
  EXPECT_EQ(property_text(model, 2, "title"), "Review of Jones (Jones 1999) and [2]");
  // The one citation comes from running text: block 6 names the entry by its list number 2, which
  // is block 4.
  EXPECT_EQ(cits_shown(model), (std::vector<std::string>{"6 > 2 -> 4"}));
}

// A block that is already an entry is not read again, even under another standard, and with no new
// entry the citations are not scanned a second time. Without this, each run would add another set
// of cit blocks.
TEST(ApplyReferenceStandard, ASecondRunFindsNothingNew) {
  TextModel model = build_text_model({r::Paragraph{smith_john}, r::Paragraph{"Cited (Smith 2000) and [3]."}});
  EXPECT_EQ(run(model), 1u);
  const std::size_t blocks = model.blocks.size();
  const std::vector<std::string> cits = cits_shown(model);
  EXPECT_EQ(run(model, "gost"), 0u);
  EXPECT_EQ(model.blocks.size(), blocks);
  EXPECT_EQ(cits_shown(model), cits);
}

// A map set before the run is kept, so the default Latin names are not installed beside it and
// "auctor" finds nothing. Field names are looked up without regard to case: "Verfasser" reaches
// "verfasser".
TEST(ApplyReferenceStandard, AReaderMapStaysAndCanBeReplaced) {
  TextModel model = build_text_model({r::Paragraph{smith_john}});
  set_bib_field_names(model, {{"verfasser", "author"}});
  EXPECT_EQ(run(model), 1u);
  EXPECT_EQ(model.bib_field_names, (BibFieldNames{{"verfasser", "author"}}));
  EXPECT_EQ(property_text(model, 1, "Verfasser"), "Smith, John");
  EXPECT_EQ(property_text(model, 1, "auctor"), "<none>");
  // Setting a map replaces the whole of the earlier one and does not merge with it, so "verfasser"
  // stops working. The change shows at once, without a new run.
  set_bib_field_names(model, to_owned_field_names(latin_field_aliases()));
  EXPECT_EQ(property_text(model, 1, "auctor"), "Smith, John");
  EXPECT_EQ(property_text(model, 1, "verfasser"), "<none>");
}

TEST(ApplyReferenceStandard, InternalRefsAreLinkedAfresh) {
  // One ref to a named paragraph that stays, one to a named paragraph that
  // becomes an entry (named by its key from then on, so no longer an anchor).
  ReaderDocument doc = {r::Paragraph{"Target paragraph."}, r::AnchorName{"t"},  // 1
                        r::Paragraph{smith_john}, r::AnchorName{"s"},         // 2
                        r::Paragraph{"Go there."},                            // 3
                        r::Ref{true, "#t", std::string("there")}, r::Ref{true, "#s", std::string("here")}};
  TextModel model = build_text_model(doc);
  const auto refs = blocks_of(model, Kind::ref);
  ASSERT_EQ(refs.size(), 2u);
  // Building the model links "#s" to block 2; the run has to undo this link, not merely leave it
  // unset.
  ASSERT_EQ(model.blocks[refs[1]].edit().link, 2u);
  EXPECT_EQ(run(model), 1u);
  EXPECT_EQ(model.blocks[refs[0]].edit().link, 1u);
  // The ref was already linked when the model was built, so linking again must not list it twice.
  EXPECT_EQ(model.blocks[1].edit().cited_by, (std::vector<std::uint64_t>{refs[0]}));
  // Block 2 is now named by its key, so "#s" has no target: the link is cleared, the ref is marked
  // dangling, and the entry's cited_by loses it as well. A link changed on one side alone would
  // leave the two ends in disagreement.
  EXPECT_EQ(model.blocks[refs[1]].edit().link, std::nullopt);
  EXPECT_TRUE(model.blocks[refs[1]].dangling);
  EXPECT_TRUE(model.blocks[2].edit().cited_by.empty());
  EXPECT_TRUE(model.anchors.find(model.blocks, "t"));
  // The anchor index follows the change of name, so the old name no longer finds the block.
  EXPECT_FALSE(model.anchors.find(model.blocks, "s"));
}

}  // namespace nilvo::bib_tests

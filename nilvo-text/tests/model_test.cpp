#include "nilvo-text/src/model/model.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo::model_tests {

using Kind = TextBlockKind;
namespace r = reader;

ReaderContainer container(ContainerKind kind) {
  ReaderContainer c;
  c.kind = kind;
  return c;
}

r::OpenContainer open_of(ContainerKind kind, std::optional<std::string> title = std::nullopt) {
  return r::OpenContainer{std::move(title), container(kind)};
}

r::OpenContainer ordered_from(std::int64_t first) {
  r::OpenContainer e = open_of(ContainerKind::ordered_list);
  e.container.first_number = first;
  return e;
}

r::OpenContainer note_of(NoteKind kind, std::string label) {
  r::OpenContainer e = open_of(ContainerKind::note);
  e.container.note_kind = kind;
  e.container.label = std::move(label);
  return e;
}

const TextBlock& at(const TextModel& model, std::uint64_t index) { return model.blocks.at(index); }

std::vector<Kind> kinds_of(const TextModel& model, const std::vector<std::uint64_t>& indices) {
  std::vector<Kind> out;
  for (std::uint64_t i : indices) out.push_back(at(model, i).kind);
  return out;
}

// The child of `parent` at `n`.
std::uint64_t child(const TextModel& model, std::uint64_t parent, std::size_t n) {
  return at(model, parent).children.at(n);
}

TEST(BuildTextModel, EmptyDocumentIsTheRootAlone) {
  const TextModel model = build_text_model({});
  ASSERT_EQ(model.blocks.size(), 1u);
  EXPECT_EQ(at(model, 0).kind, Kind::root);
  EXPECT_FALSE(at(model, 0).parent);
  EXPECT_EQ(at(model, 0).own_text, "");
  EXPECT_EQ(block_text(model, 0), "");
  EXPECT_FALSE(model.ordinal_index || model.dependents || model.enhanced_dependents);
}

TEST(BuildTextModel, HeadingsNestByLevel) {
  const TextModel model = build_text_model(
      {r::Heading{1, "A"}, r::Heading{2, " B "}, r::Heading{2, "C"}, r::Heading{1, "D"}, r::Paragraph{"p"}});
  const auto& top = at(model, 0).children;
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(at(model, top[0]).parts().title, "A");
  EXPECT_EQ(at(model, top[1]).parts().title, "D");
  const auto& under_a = at(model, top[0]).children;
  ASSERT_EQ(under_a.size(), 2u);
  EXPECT_EQ(at(model, under_a[0]).parts().title, "B");
  EXPECT_EQ(at(model, under_a[1]).parts().title, "C");
  EXPECT_EQ(at(model, under_a[1]).parts().level, 2);
  // The paragraph goes under the innermost open section.
  EXPECT_EQ(kinds_of(model, at(model, top[1]).children), std::vector<Kind>{Kind::paragraph});
}

TEST(BuildTextModel, HeadingInsideAContainerIsAParagraphAndLeavesTheRegisters) {
  const TextModel model = build_text_model({open_of(ContainerKind::unordered_list),
                                            open_of(ContainerKind::list_item), r::Heading{2, "  in  item "},
                                            r::Attributes{{{"k", "v"}}}, r::Heading{1, ""}});
  const std::uint64_t item = child(model, child(model, 0, 0), 0);
  EXPECT_EQ(at(model, item).kind, Kind::unordered_item);
  ASSERT_EQ(at(model, item).children.size(), 1u);  // the empty heading makes nothing
  const TextBlock& paragraph = at(model, child(model, item, 0));
  EXPECT_EQ(paragraph.kind, Kind::paragraph);
  EXPECT_EQ(paragraph.own_text, "in item");
  EXPECT_EQ(at(model, item).parts().attributes, (TextPairs{{"k", "v"}}));
  EXPECT_TRUE(paragraph.parts().attributes.empty());
}

TEST(BuildTextModel, HeadingsInAQuotationAreItsSectionsAndEndWithIt) {
  const TextModel model = build_text_model(
      {r::Heading{1, "Intro"}, open_of(ContainerKind::blockquote), r::Heading{2, "Note"}, r::Paragraph{"n"},
       r::Heading{3, "Deeper"}, r::Text{"t"}, open_of(ContainerKind::unordered_list), open_of(ContainerKind::list_item),
       r::Heading{2, "in item"}, r::CloseContainer{}, r::CloseContainer{}, r::Heading{2, "Next"},
       r::CloseContainer{}, r::Paragraph{"after"}, r::Heading{2, "Two"}});
  const std::uint64_t intro = child(model, 0, 0);
  EXPECT_EQ(kinds_of(model, at(model, intro).children),
            (std::vector<Kind>{Kind::blockquote, Kind::paragraph, Kind::section}));
  const std::uint64_t quote = child(model, intro, 0);
  // Sections nest by level inside the quotation; the heading in its list item stays a paragraph.
  EXPECT_EQ(kinds_of(model, at(model, quote).children), (std::vector<Kind>{Kind::section, Kind::section}));
  const std::uint64_t note = child(model, quote, 0);
  EXPECT_EQ(at(model, note).parts().title, "Note");
  const std::uint64_t deeper = child(model, note, 1);
  EXPECT_EQ(at(model, deeper).parts().title, "Deeper");
  EXPECT_EQ(kinds_of(model, at(model, deeper).children), (std::vector<Kind>{Kind::paragraph, Kind::unordered_list}));
  EXPECT_EQ(block_text(model, child(model, deeper, 1)), "in item");
  EXPECT_EQ(at(model, child(model, quote, 1)).parts().title, "Next");
  // What follows the quotation is the outer section's; its next heading is the outer level's.
  EXPECT_EQ(block_text(model, child(model, intro, 1)), "after");
  EXPECT_EQ(at(model, child(model, intro, 2)).parts().title, "Two");
}

TEST(BuildTextModel, TextEventsJoinInAContainerAndMakeParagraphsOutside) {
  const TextModel inside = build_text_model(
      {open_of(ContainerKind::blockquote), r::Text{"x"}, r::Text{" \n "}, r::Text{"  y"}, r::CloseContainer{" by  Z "}});
  const std::uint64_t quote = child(inside, 0, 0);
  EXPECT_EQ(at(inside, quote).own_text, "x y");
  EXPECT_EQ(at(inside, quote).parts().extras().attribution, "by Z");
  EXPECT_EQ(block_text(inside, quote), "x y\nby Z");

  const TextModel outside = build_text_model({r::Text{"x"}, r::Text{"y"}, r::CloseContainer{}});
  EXPECT_EQ(kinds_of(outside, at(outside, 0).children), (std::vector<Kind>{Kind::paragraph, Kind::paragraph}));
}

TEST(BuildTextModel, OrderedItemsCountFromTheListStart) {
  for (const auto& [first, numbers] : std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>{
           {5, {5, 6, 7}}, {-2, {-2, -1, 0}}, {1, {1, 2, 3}}}) {
    ReaderDocument events{ordered_from(first)};
    for (int i = 0; i < 3; ++i) {
      events.emplace_back(open_of(ContainerKind::list_item));
      events.emplace_back(r::Text{"i"});
      events.emplace_back(r::CloseContainer{});
    }
    const TextModel model = build_text_model(std::move(events));
    const std::uint64_t list = child(model, 0, 0);
    std::vector<std::int64_t> got;
    for (std::uint64_t item : at(model, list).children) {
      EXPECT_EQ(at(model, item).kind, Kind::ordered_item);
      got.push_back(at(model, item).number().value_or(999));
    }
    EXPECT_EQ(got, numbers) << first;
  }
}

TEST(BuildTextModel, CalloutsResolveToTheirNotes) {
  const TextModel model = build_text_model({
      r::Paragraph{"body"},
      r::Callout{NoteKind::unspecified, false, 2, " n "},
      r::Callout{NoteKind::footnote, false, std::nullopt, "n"},  // no footnote n
      r::Callout{NoteKind::aside, true, std::nullopt, ""},
      note_of(NoteKind::endnote, "n"),
      r::Text{"the note"},
      r::CloseContainer{},
      note_of(NoteKind::endnote, "n"),  // a second body under the same key loses
      r::CloseContainer{},
  });
  const std::uint64_t paragraph = child(model, 0, 0);
  const auto& calls = at(model, paragraph).children;
  ASSERT_EQ(calls.size(), 3u);
  const TextBlock& any = at(model, calls[0]);
  EXPECT_EQ(any.kind, Kind::endnote);
  EXPECT_TRUE(any.callout && any.any_note && !any.dangling);
  EXPECT_EQ(any.span(), (ByteSpan{2, 2}));
  const std::uint64_t body = child(model, 0, 1);
  EXPECT_EQ(any.parts().note, body);
  EXPECT_EQ(at(model, body).parts().extras().callouts, std::vector<std::uint64_t>{calls[0]});
  EXPECT_EQ(block_text(model, body), "the note");

  EXPECT_EQ(at(model, calls[1]).kind, Kind::footnote);
  EXPECT_TRUE(at(model, calls[1]).dangling);
  EXPECT_TRUE(at(model, calls[2]).dangling);  // no label
  EXPECT_TRUE(at(model, calls[2]).margin);
  // A call-out stays out of its host's text.
  EXPECT_EQ(block_text(model, paragraph), "body");
}

TEST(BuildTextModel, RefsResolveToAnchorsAndCitsToBibKeys) {
  const TextModel model = build_text_model({
      r::Paragraph{"target"},
      r::AnchorName{" x "},  // names the paragraph
      r::Paragraph{"citing"},
      r::Ref{true, "##x", std::nullopt},
      r::Ref{true, "#nowhere", "label"},
      r::Ref{false, "http://example.org/", std::nullopt},
      r::Cit{"x", std::nullopt},
      r::Cit{" k ", " p. 3 "},
      r::Bib{" k ", "A  book", {{" auctor ", " Ann "}, {"", "v"}, {"x", " "}}, " book "},
  });
  const std::uint64_t target = child(model, 0, 0);
  const std::uint64_t citing = child(model, 0, 1);
  const std::uint64_t bib = child(model, 0, 2);
  EXPECT_EQ(at(model, target).parts().name, "x");
  EXPECT_EQ(model.anchors.find(model.blocks, "x"), target);
  const auto& refs = at(model, citing).children;
  ASSERT_EQ(refs.size(), 5u);
  EXPECT_EQ(at(model, refs[0]).parts().link, target);
  EXPECT_TRUE(at(model, refs[1]).dangling);
  EXPECT_EQ(at(model, refs[1]).own_text, "label");
  EXPECT_FALSE(at(model, refs[2]).dangling);  // external: left alone
  EXPECT_FALSE(at(model, refs[2]).parts().link);
  EXPECT_TRUE(at(model, refs[3]).dangling);  // an anchor is no bib key
  EXPECT_EQ(at(model, refs[4]).parts().link, bib);
  EXPECT_EQ(at(model, refs[4]).parts().extras().locator, "p. 3");
  EXPECT_EQ(at(model, target).parts().cited_by, std::vector<std::uint64_t>{refs[0]});
  EXPECT_EQ(at(model, bib).parts().cited_by, std::vector<std::uint64_t>{refs[4]});
  EXPECT_EQ(at(model, bib).parts().extras().genus, "book");
  EXPECT_EQ(at(model, bib).parts().attributes, (TextPairs{{"auctor", "Ann"}}));
  EXPECT_FALSE(model.anchors.find(model.blocks, "k"));  // bib keys stay out of the anchors
}

TEST(BuildTextModel, VerseNumbersItsStichoiThroughTheWholeVerse) {
  const TextModel model =
      build_text_model({r::Verse{" T ", std::nullopt, {{"a", "  b  "}, {"c", " \t", "d", "e"}, {}}}});
  const std::uint64_t verse = child(model, 0, 0);
  const auto& strophes = at(model, verse).children;
  ASSERT_EQ(strophes.size(), 3u);
  std::vector<std::int64_t> numbers;
  std::vector<std::string> lines;
  for (std::uint64_t s : strophes)
    for (std::uint64_t line : at(model, s).children) {
      numbers.push_back(*at(model, line).number());
      lines.push_back(at(model, line).own_text);
    }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "  b", "c", "d", "e"}));  // leading space kept
  EXPECT_EQ(at(model, strophes[2]).number(), 3);
  EXPECT_EQ(block_text(model, verse), "T\na\n  b\n\nc\nd\ne");
}

TEST(BuildTextModel, TableCellsSkipEmptyOnesAndTakeHeaderNames) {
  TextCell named = new_table_cell("3");
  EXPECT_FALSE(named.column);
  const TextModel model = build_text_model({r::Table{
      "Cap", std::vector<std::string>{"a", "b", "c"},
      {{new_table_cell("1"), new_table_cell("  "), new_table_cell("3")}, {TextCell{"x", " own ", {}}}}}});
  const std::uint64_t table = child(model, 0, 0);
  EXPECT_TRUE(at(model, table).table);
  EXPECT_EQ(at(model, table).kind, Kind::ordered_list);
  const std::uint64_t row = child(model, table, 0);
  EXPECT_TRUE(at(model, row).row);
  EXPECT_EQ(at(model, row).number(), 1);
  const auto& cells = at(model, child(model, row, 0)).children;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(at(model, cells[0]).parts().title, "a");
  EXPECT_EQ(at(model, cells[1]).parts().title, "c");
  EXPECT_EQ(at(model, cells[1]).own_text, "3");
  EXPECT_TRUE(at(model, cells[1]).cell);
  EXPECT_EQ(at(model, child(model, child(model, child(model, table, 1), 0), 0)).parts().title, "own");
  EXPECT_EQ(block_text(model, row), "a: 1\nc: 3");
}

TEST(BuildTextModel, NotesATableCellCalls) {
  // "d" is called with its body elsewhere: a call-out in the cell, at its place
  // (past the text's end it stands at the end). "e" has its body follow the
  // table as a note in place: it stands at the call, in the cell, and what
  // follows it attaches where it did before. A body whose label no cell calls
  // stays where its event puts it.
  r::OpenContainer after = note_of(NoteKind::footnote, "e");
  after.container.in_place = 0;
  TextCell called = new_table_cell("Skiff boat");
  called.notes = {{"d", 5, NoteKind::footnote, false}, {"e", 99, NoteKind::footnote, true}};
  TextCell empty = new_table_cell("");
  empty.notes = {{"f", 0, NoteKind::endnote, false}};
  const TextModel model = build_text_model({r::Paragraph{"Before."}, r::Table{std::nullopt, std::nullopt, {{called, empty}}},
                                            after, r::Paragraph{"In e."}, r::CloseContainer{},
                                            note_of(NoteKind::footnote, "d"), r::Paragraph{"In d."}, r::CloseContainer{},
                                            r::Paragraph{"After."}, r::Callout{NoteKind::footnote, false, 3, "x"}});
  const std::uint64_t table = child(model, 0, 1);
  const auto& cells = at(model, child(model, child(model, table, 0), 0)).children;
  ASSERT_EQ(cells.size(), 2u) << "a cell without words that calls a note is kept";
  const auto& kids = at(model, cells[0]).children;
  ASSERT_EQ(kids.size(), 2u);
  const TextBlock& call = at(model, kids[0]);
  EXPECT_TRUE(call.callout);
  EXPECT_EQ(call.parts().name, "d");
  EXPECT_EQ(call.span(), (ByteSpan{5, 5}));
  EXPECT_EQ(call.parts().note, std::optional<std::uint64_t>(child(model, 0, 2))) << "linked to its body at the root";
  const TextBlock& body = at(model, kids[1]);
  EXPECT_FALSE(body.callout);
  EXPECT_EQ(body.parts().name, "e");
  EXPECT_EQ(body.span(), (ByteSpan{10, 10}));
  EXPECT_EQ(block_text(model, kids[1]), "In e.");
  EXPECT_EQ(block_text(model, cells[0]), "Skiff boat") << "the body stays out of the cell's words";
  EXPECT_EQ(at(model, at(model, cells[1]).children.at(0)).kind, Kind::endnote);
  // The call-out after the table attaches to the last text, as before.
  EXPECT_EQ(at(model, child(model, 0, 3)).own_text, "After.");
  EXPECT_EQ(at(model, child(model, child(model, 0, 3), 0)).parts().name, "x");
}

TEST(BuildTextModel, AHeaderAloneIsTheTablesOneRow) {
  const TextModel model = build_text_model({r::Table{std::nullopt, std::vector<std::string>{"Name", " ", "Age"}, {}}});
  const std::uint64_t table = child(model, 0, 0);
  ASSERT_EQ(at(model, table).children.size(), 1u);
  const std::uint64_t row = child(model, table, 0);
  const auto& cells = at(model, child(model, row, 0)).children;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_FALSE(at(model, cells[0]).parts().title);  // no cell names itself
  EXPECT_EQ(block_text(model, table), "Name\nAge");
  // A header beside rows still only names the columns.
  const TextModel both = build_text_model({r::Table{std::nullopt, std::vector<std::string>{"Name"}, {{new_table_cell("Ann")}}}});
  EXPECT_EQ(block_text(both, child(both, 0, 0)), "Name: Ann");
}

TEST(BuildTextModel, FullTexts) {
  const TextModel items = build_text_model({
      open_of(ContainerKind::unordered_list),
      open_of(ContainerKind::list_item, "T"), r::Text{"D"}, r::CloseContainer{},
      open_of(ContainerKind::list_item, "T"), r::CloseContainer{},
      open_of(ContainerKind::list_item), r::CloseContainer{},
  });
  const auto& list = at(items, child(items, 0, 0)).children;
  EXPECT_EQ(block_text(items, list[0]), "T: D");
  EXPECT_EQ(block_text(items, list[1]), "T");
  EXPECT_EQ(block_text(items, list[2]), "");
  EXPECT_EQ(block_text(items, child(items, 0, 0)), "T: D\nT");

  const TextModel section = build_text_model({r::Heading{1, "T"}, r::Paragraph{"P"}, r::Speech{false, "Who", "Said"}});
  EXPECT_EQ(block_text(section, child(section, 0, 0)), "T\nP\nSaid");  // a paragraph's title stays out

  // Sentence blocks under a paragraph join with a space.
  TextModel sentences = build_text_model({r::Paragraph{"own"}});
  const std::uint64_t paragraph = child(sentences, 0, 0);
  sentences.blocks[paragraph].own_text.clear();
  for (const char* text : {"s1", "s2"})
    sentences.blocks[push_block(sentences.blocks, Kind::sentence, paragraph)].own_text = text;
  compute_full_texts(sentences);
  EXPECT_EQ(block_text(sentences, paragraph), "s1 s2");
  EXPECT_EQ(block_text(sentences, 0), "s1 s2");
}

TEST(BuildTextModel, InlineEventsNestAndStayOutOfTheHostText) {
  const TextModel model = build_text_model({
      r::Paragraph{"hello world"},
      r::InlineSpan{0, 5, "b", {"x"}, {}},
      r::InlineSpan{1, 3, "i", {}, {}},
      r::InlineSpan{0, 5, "u", {}, {}},    // the identical span is a sibling, not a child
      r::InlineSpan{20, 30, "far", {}, {}},  // past the text: no slice
      r::HiddenInline{"label", " a  tip ", {}, {}},
      r::Milestone{UINT32_MAX, "page", "2"},
      r::Milestone{4, "line", "1"},
  });
  const std::uint64_t paragraph = child(model, 0, 0);
  const auto& kids = at(model, paragraph).children;
  ASSERT_EQ(kids.size(), 5u);
  const TextBlock& b = at(model, kids[0]);
  EXPECT_EQ(b.parts().element, "b");
  // An element over its host's text reads it there, holding no copy.
  EXPECT_TRUE(b.reads_host_text());
  EXPECT_EQ(block_own_text(model.blocks, kids[0]), "hello");
  ASSERT_EQ(b.children.size(), 1u);
  EXPECT_EQ(block_own_text(model.blocks, b.children[0]), "el");
  EXPECT_EQ(block_text(model, b.children[0]), "el");
  EXPECT_EQ(at(model, b.children[0]).span(), (ByteSpan{1, 3}));
  // The milestone at 4 goes into the latest element spanning it.
  EXPECT_EQ(at(model, kids[1]).parts().element, "u");
  ASSERT_EQ(at(model, kids[1]).children.size(), 1u);
  EXPECT_EQ(at(model, child(model, kids[1], 0)).kind, Kind::milestone);
  EXPECT_EQ(block_own_text(model.blocks, kids[2]), "");
  EXPECT_EQ(block_text(model, kids[2]), "");
  EXPECT_EQ(at(model, kids[2]).span(), (ByteSpan{20, 30}));
  const TextBlock& hidden = at(model, kids[3]);
  EXPECT_EQ(hidden.span(), (ByteSpan{11, 11}));
  EXPECT_EQ(hidden.own_text, "a tip");
  EXPECT_EQ(hidden.parts().classes, std::vector<std::string>{"hidden"});
  const TextBlock& page = at(model, kids[4]);
  EXPECT_EQ(page.span(), (ByteSpan{11, 11}));
  EXPECT_EQ(page.parts().attributes, (TextPairs{{"scheme", "page"}, {"value", "2"}}));
  EXPECT_EQ(block_text(model, paragraph), "hello world");
  EXPECT_EQ(block_text(model, kids[0]), "hello");  // the nested element is outside again
}

// A dictionary makes a million spans of a dozen names: each name is one
// string of the model's store, shared by its spans, while names past the
// store's bounds (too long, or past its count) stay each span's own. Set
// anew, a span's name changes alone; moved or copied out, it outlives the
// model (a read of freed memory fails under the sanitizers).
TEST(BuildTextModel, SpansNestInTheirHostAfterThousandsOfOthers) {
  // Spans nest in the host's spans however many hosts came before; a note
  // standing in a paragraph's text gives the paragraph back with its spans.
  r::OpenContainer note = note_of(NoteKind::footnote, "n");
  note.container.in_place = 5;
  ReaderDocument events{r::Paragraph{"alpha beta gamma"}, r::InlineSpan{0, 10, "outer", {}, {}}, note};
  const auto hosts = [&events](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      events.push_back(r::Paragraph{"word " + std::to_string(k)});
      events.push_back(r::InlineSpan{0, 4, "w", {}, {}});
      events.push_back(r::InlineSpan{0, 2, "x", {}, {}});
      events.push_back(r::InlineSpan{5, 6, "d", {}, {}});
    }
  };
  hosts(1500);
  events.push_back(r::CloseContainer{});
  events.push_back(r::InlineSpan{6, 10, "inner", {}, {}});
  hosts(1500);
  const TextModel model = build_text_model(std::move(events));
  const auto element_of = [&](std::uint64_t b) { return *at(model, b).parts().element; };
  const std::uint64_t first = child(model, 0, 0);
  const auto& first_kids = at(model, first).children;
  ASSERT_EQ(first_kids.size(), 2u);  // the span and the note
  const std::uint64_t outer = first_kids[0];
  EXPECT_EQ(element_of(outer), "outer");
  ASSERT_EQ(at(model, outer).children.size(), 1u);
  EXPECT_EQ(element_of(at(model, outer).children[0]), "inner");
  const auto& in_note = at(model, first_kids[1]).children;
  ASSERT_EQ(in_note.size(), 1500u);
  std::vector<std::uint64_t> paragraphs(in_note.begin(), in_note.end());
  for (std::size_t k = 1; k <= 1500; ++k) paragraphs.push_back(child(model, 0, k));
  for (const std::uint64_t paragraph : paragraphs) {
    const auto& spans = at(model, paragraph).children;
    ASSERT_EQ(spans.size(), 2u) << paragraph;
    ASSERT_EQ(element_of(spans[0]), "w");
    ASSERT_EQ(at(model, spans[0]).children.size(), 1u) << paragraph;
    ASSERT_EQ(element_of(at(model, spans[0]).children[0]), "x");
    ASSERT_EQ(element_of(spans[1]), "d");
  }
}

TEST(BlockNameIndex, FindsTheFirstBlockOfEachNameItTook) {
  // Names met three times each, some blocks unnamed, one named empty: the
  // table's probes run through long chains of taken slots.
  std::vector<TextBlock> blocks(3001);
  for (std::size_t k = 0; k < 3000; ++k) {
    if (k % 7 == 3) continue;
    blocks[k].kind = k % 5 == 0 ? Kind::bib : Kind::paragraph;
    blocks[k].edit().name = "n" + std::to_string(k % 1000);
  }
  blocks[3000].edit().name = "";
  const auto every = BlockNameIndex::of(blocks, [](const TextBlock&) { return true; });
  const auto bibs = BlockNameIndex::of(blocks, [](const TextBlock& b) { return b.kind == Kind::bib; });
  for (std::size_t name = 0; name < 1000; ++name) {
    const std::string key = "n" + std::to_string(name);
    std::optional<std::uint64_t> first, first_bib;
    for (std::size_t k = name; k < 3000; k += 1000) {
      if (k % 7 == 3) continue;
      if (!first) first = k;
      if (!first_bib && k % 5 == 0) first_bib = k;
    }
    ASSERT_EQ(every.find(blocks, key), first) << key;
    ASSERT_EQ(bibs.find(blocks, key), first_bib) << key;
  }
  EXPECT_EQ(every.find(blocks, ""), 3000u);
  EXPECT_FALSE(bibs.find(blocks, ""));
  for (const char* absent : {"n1000", "n", "N1", "n01"}) EXPECT_FALSE(every.find(blocks, absent)) << absent;
  EXPECT_EQ(every.size(), 1001u);
  EXPECT_FALSE(BlockNameIndex().find(blocks, "n1"));
  EXPECT_TRUE(BlockNameIndex::of(blocks, [](const TextBlock&) { return false; }).empty());
}

TEST(BuildTextModel, ElementNamesAreOneStringEach) {
  const std::string long_name(BlockStore::max_word_bytes + 1, 'n');
  // Every odd span a name of its own, past the store's count of names.
  const std::size_t spans = 2 * BlockStore::max_words + 40;
  const auto name_of = [&](std::size_t k) {
    return k % 2 == 0 ? std::string("trn") : k == 1 || k == 3 ? long_name : "w" + std::to_string(k);
  };
  ReaderDocument events;
  events.push_back(r::Paragraph{"abcdef"});
  for (std::size_t k = 0; k < spans; ++k) events.push_back(r::InlineSpan{0, 3, name_of(k), {}, {}});
  events.push_back(r::HiddenInline{"trn", "tip", {}, {}});
  auto model = std::make_unique<TextModel>(build_text_model(std::move(events)));
  const auto& kids = at(*model, child(*model, 0, 0)).children;
  ASSERT_EQ(kids.size(), spans + 1);
  const std::string* trn = &*at(*model, kids[0]).parts().element;
  for (std::size_t k = 0; k < kids.size(); ++k) {
    const BoxedText& element = at(*model, kids[k]).parts().element;
    const std::string expected = k == spans ? "trn" : name_of(k);
    ASSERT_EQ(element, expected) << k;
    // A name kept before the store filled is still shared after it.
    if (expected == "trn") EXPECT_EQ(&*element, trn) << k;
  }
  EXPECT_NE(&*at(*model, kids[1]).parts().element, &*at(*model, kids[3]).parts().element);
  TextBlock& first = model->blocks[kids[0]];
  first.edit().element = "ex";
  EXPECT_EQ(at(*model, kids[2]).parts().element, "trn");
  EXPECT_EQ(first.parts().element, "ex");
  const TextBlock copied = model->blocks[kids[2]];
  BoxedText moved = std::move(model->blocks[kids[4]].edit().element);
  model.reset();
  EXPECT_EQ(copied.parts().element, "trn");
  EXPECT_EQ(moved, "trn");
}

// A span's classes and attributes are one list of the store for every span
// holding the same ones, within the store's bounds; texts and pairs never
// meet; set anew, a span's list changes alone; copied or moved out, it
// outlives the model.
TEST(BuildTextModel, SpansOfOneListShareIt) {
  const std::string long_value(BlockStore::max_list_bytes, 'v');
  const std::size_t spans = BlockStore::max_lists + 200;
  const auto pairs_of = [&](std::size_t k) -> TextPairs {
    if (k % 3 == 0) return {{"lang", "ru"}};
    if (k == 1) return {{"lang", long_value}};
    return {{"n", std::to_string(k)}};
  };
  const auto classes_of = [](std::size_t k) -> std::vector<std::string> {
    return k % 2 == 0 ? std::vector<std::string>{"lang", "ru"} : std::vector<std::string>{};
  };
  ReaderDocument events;
  events.push_back(r::Paragraph{"abcdef"});
  for (std::size_t k = 0; k < spans; ++k) events.push_back(r::InlineSpan{0, 3, "s", classes_of(k), pairs_of(k)});
  auto model = std::make_unique<TextModel>(build_text_model(std::move(events)));
  const auto& kids = at(*model, child(*model, 0, 0)).children;
  ASSERT_EQ(kids.size(), spans);
  const auto* ru = at(*model, kids[0]).parts().attributes.data();
  const auto* lang_ru = at(*model, kids[0]).parts().classes.data();
  for (std::size_t k = 0; k < spans; ++k) {
    const TextBlockParts& parts = at(*model, kids[k]).parts();
    ASSERT_EQ(parts.attributes, pairs_of(k)) << k;
    ASSERT_EQ(parts.classes, classes_of(k)) << k;
    if (k % 3 == 0) EXPECT_EQ(parts.attributes.data(), ru) << k;
    if (k % 2 == 0) EXPECT_EQ(parts.classes.data(), lang_ru) << k;
  }
  TextBlock& first = model->blocks[kids[0]];
  first.edit().attributes.emplace_back("kind", "x");
  EXPECT_EQ(at(*model, kids[3]).parts().attributes, (TextPairs{{"lang", "ru"}}));
  EXPECT_EQ(first.parts().attributes, (TextPairs{{"lang", "ru"}, {"kind", "x"}}));
  const TextBlock copied = model->blocks[kids[6]];
  SparseList<std::pair<std::string, std::string>> moved = std::move(model->blocks[kids[9]].edit().attributes);
  model.reset();
  EXPECT_EQ(copied.parts().attributes, (TextPairs{{"lang", "ru"}}));
  EXPECT_EQ(copied.parts().classes, (std::vector<std::string>{"lang", "ru"}));
  EXPECT_EQ(moved, (TextPairs{{"lang", "ru"}}));
}

// Spans of one name, classes and attributes over their host's text hold one
// record of parts in the store and no text of their own; a span in a title,
// or past the store's bounds, keeps its own. A change, a copy or a move out
// of the model copies them out (a read of freed memory fails under the
// sanitizers), and the blocks moved as the model grows keep their answers.
TEST(BuildTextModel, SpansOfOneKindShareTheirPartsAndReadTheirHostsText) {
  const std::size_t kinds = BlockStore::max_lists + 50;
  ReaderDocument events;
  events.push_back(r::Paragraph{"one two three"});
  for (std::size_t k = 0; k < kinds; ++k) {
    // Three spans of every kind, the first two nested; a few kinds past the bounds.
    const std::string name = "k" + std::to_string(k);
    events.push_back(r::InlineSpan{0, 7, name, {"c"}, {{"lang", "ru"}}});
    events.push_back(r::InlineSpan{4, 7, name, {"c"}, {{"lang", "ru"}}});
    events.push_back(r::InlineSpan{8, 13, name, {"c"}, {{"lang", "ru"}}});
  }
  r::OpenContainer entry = open_of(ContainerKind::entry, "head word");
  events.push_back(entry);
  events.push_back(r::InlineSpan{5, 9, "k0", {"c"}, {{"lang", "ru"}}});
  auto model = std::make_unique<TextModel>(build_text_model(std::move(events)));
  const std::uint64_t paragraph = child(*model, 0, 0);
  const std::vector<std::uint64_t> kids(at(*model, paragraph).children.begin(), at(*model, paragraph).children.end());
  ASSERT_EQ(kids.size(), 2 * kinds);
  std::size_t shared = 0;
  for (std::size_t k = 0; k < kinds; ++k) {
    const TextBlock& outer = at(*model, kids[2 * k]);
    const TextBlock& last = at(*model, kids[2 * k + 1]);
    ASSERT_EQ(outer.children.size(), 1u) << k;
    const std::uint64_t inner = outer.children[0];
    EXPECT_EQ(block_text(*model, kids[2 * k]), "one two") << k;
    EXPECT_EQ(block_text(*model, inner), "two") << k;
    EXPECT_EQ(block_text(*model, kids[2 * k + 1]), "three") << k;
    EXPECT_EQ(block_own_text(model->blocks, inner), "two") << k;
    EXPECT_EQ(at(*model, inner).span(), (ByteSpan{4, 7})) << k;
    EXPECT_EQ(last.parts().element, "k" + std::to_string(k)) << k;
    EXPECT_EQ(last.parts().attributes, (TextPairs{{"lang", "ru"}})) << k;
    EXPECT_EQ(last.parts().classes, std::vector<std::string>{"c"}) << k;
    if (outer.parts_shared()) {
      ++shared;
      EXPECT_EQ(&outer.parts(), &last.parts()) << k;
      EXPECT_EQ(&outer.parts(), &at(*model, inner).parts()) << k;
    }
  }
  // One list of classes, one of attributes, then a record a kind while the bounds allow.
  EXPECT_EQ(shared, BlockStore::max_lists - 2);
  EXPECT_EQ(block_text(*model, paragraph), "one two three");
  // Their slices lie in the paragraph's: the buffer holds the text once.
  const TextSlice host = at(*model, paragraph).text;
  for (const std::uint64_t kid : kids) {
    EXPECT_GE(at(*model, kid).text.start, host.start) << kid;
    EXPECT_LE(at(*model, kid).text.start + at(*model, kid).text.size, host.start + host.size) << kid;
  }
  EXPECT_LT(model->text_buffer.size(), 64u);
  const std::uint64_t in_title = at(*model, child(*model, 0, 1)).children.at(0);
  EXPECT_FALSE(at(*model, in_title).reads_host_text());
  EXPECT_EQ(at(*model, in_title).own_text, "word");
  EXPECT_EQ(block_text(*model, in_title), "word");

  // A change copies the parts out; the other spans of the kind keep theirs.
  TextBlock& changed = model->blocks[kids[0]];
  changed.edit().classes.push_back("d");
  changed.set_number(3);
  EXPECT_FALSE(changed.parts_shared());
  EXPECT_EQ(changed.parts().classes, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(at(*model, kids[1]).parts().classes, std::vector<std::string>{"c"});
  EXPECT_TRUE(at(*model, kids[1]).parts_shared());
  const TextBlock copied = model->blocks[kids[5]];
  TextBlock moved = std::move(model->blocks[kids[7]]);
  // Grown after the build, the model moves its blocks: every answer holds.
  const std::uint64_t added = push_block(model->blocks, Kind::paragraph, 0);
  model->blocks.resize(model->blocks.size() + model->blocks.capacity());
  EXPECT_EQ(at(*model, kids[3]).parts().element, "k1");
  EXPECT_EQ(block_own_text(model->blocks, at(*model, kids[2]).children[0]), "two");
  EXPECT_EQ(at(*model, added).kind, Kind::paragraph);
  model.reset();
  EXPECT_EQ(copied.parts().element, "k2");
  EXPECT_EQ(copied.parts().attributes, (TextPairs{{"lang", "ru"}}));
  EXPECT_EQ(moved.parts().element, "k3");
  EXPECT_EQ(moved.parts().classes, std::vector<std::string>{"c"});
  EXPECT_EQ(moved.span(), (ByteSpan{8, 13}));
}

// A span's slice is found in its host's full text past what comes before the
// host's own text: an item's label, a container's title.
TEST(BuildTextModel, ASpanReadsItsHostsTextPastTheHostsLabel) {
  r::OpenContainer item = open_of(ContainerKind::list_item, "Term");
  r::OpenContainer quote = open_of(ContainerKind::blockquote, "Said");
  const TextModel model = build_text_model({open_of(ContainerKind::unordered_list), item, r::Text{"def words"},
                                            r::InlineSpan{4, 9, "w", {}, {}}, r::CloseContainer{},
                                            r::CloseContainer{}, quote, r::Text{"quoted here"},
                                            r::InlineSpan{0, 6, "q", {}, {}}, r::CloseContainer{" by  Z "}});
  std::vector<std::uint64_t> elements;
  for (std::uint64_t k = 0; k < model.blocks.size(); ++k)
    if (at(model, k).kind == Kind::element) elements.push_back(k);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(block_text(model, elements[0]), "words");
  EXPECT_EQ(block_text(model, elements[1]), "quoted");
  for (const std::uint64_t k : elements) {
    EXPECT_TRUE(at(model, k).reads_host_text()) << k;
    const TextSlice host = at(model, *at(model, k).parent).text;
    EXPECT_GE(at(model, k).text.start, host.start) << k;
    EXPECT_LE(at(model, k).text.start + at(model, k).text.size, host.start + host.size) << k;
  }
}

TEST(BuildTextModel, InlineEventsWithoutAHostAreDropped) {
  const TextModel model = build_text_model({r::InlineSpan{0, 1, "b", {}, {}}, r::HiddenInline{"x", "t", {}, {}},
                                            r::Milestone{0, "p", "1"}, r::Attributes{{{"a", "b"}}},
                                            r::Classes{{"c"}}, r::GivenSentence{0, 1, std::nullopt}});
  EXPECT_EQ(model.blocks.size(), 1u);
  EXPECT_TRUE(at(model, 0).parts().attributes.empty());
  EXPECT_TRUE(at(model, 0).parts().classes.empty());
}

TEST(BuildTextModel, EntriesHostInlineSpansInTheirTitle) {
  r::OpenContainer entry = open_of(ContainerKind::entry, "head word");
  entry.container.number = 4;
  const TextModel model = build_text_model({r::Paragraph{"before"}, entry, r::InlineSpan{0, 4, "hw", {}, {}}});
  const std::uint64_t e = child(model, 0, 1);
  EXPECT_EQ(at(model, e).kind, Kind::entry);
  EXPECT_EQ(at(model, e).parts().name, "head word");  // no headword: the title
  EXPECT_EQ(at(model, e).number(), 4);
  ASSERT_EQ(at(model, e).children.size(), 1u);
  EXPECT_EQ(at(model, child(model, e, 0)).own_text, "head");
}

TEST(BuildTextModel, AnEntrysTitleAndNameOfOneTextAreOneString) {
  r::OpenContainer same = open_of(ContainerKind::entry, "tide");
  same.container.headword = "tide";
  r::OpenContainer other = open_of(ContainerKind::entry, "Tide (n.)");
  other.container.headword = "tide";
  TextModel model = build_text_model({same, r::CloseContainer{}, other, r::CloseContainer{},
                                      open_of(ContainerKind::entry, "ebb"), r::CloseContainer{}});
  const TextBlockParts& first = at(model, child(model, 0, 0)).parts();
  EXPECT_EQ(first.title, "tide");
  EXPECT_EQ(first.name, "tide");
  EXPECT_EQ(&*first.title, &*first.name);
  const TextBlockParts& second = at(model, child(model, 0, 1)).parts();
  EXPECT_EQ(second.title, "Tide (n.)");
  EXPECT_EQ(second.name, "tide");
  const TextBlockParts& third = at(model, child(model, 0, 2)).parts();
  EXPECT_EQ(&*third.title, &*third.name) << "named by its title";
  // One field set anew leaves the other as it was; a copy of the block owns its own.
  TextBlock copied = model.blocks[child(model, 0, 0)];
  model.blocks[child(model, 0, 0)].edit().title = "neap";
  EXPECT_EQ(at(model, child(model, 0, 0)).parts().name, "tide");
  EXPECT_EQ(at(model, child(model, 0, 0)).parts().title, "neap");
  EXPECT_EQ(copied.parts().title, "tide");
  EXPECT_EQ(copied.parts().name, "tide");
  EXPECT_NE(&*copied.parts().title, &*copied.parts().name);
}

TEST(BuildTextModel, ClassesAddOnlyNewWordsAndAnchorNamesFillAnEmptyName) {
  const TextModel model = build_text_model({r::Verbatim{"", " keep  as is "}, r::Classes{{"a", "b", "a"}},
                                            r::Classes{{"b", "c"}}, r::AnchorName{"v"}, r::AnchorName{"w"},
                                            r::Paragraph{"p"}, r::AnchorName{" "}});
  const TextBlock& verbatim = at(model, child(model, 0, 0));
  EXPECT_EQ(verbatim.own_text, " keep  as is ");
  EXPECT_FALSE(verbatim.parts().extras().lang);
  EXPECT_EQ(verbatim.parts().classes, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(verbatim.parts().name, "v");
  // "w" finds the verbatim named and there is no text block: an anchor under the root.
  const TextBlock& anchor = at(model, child(model, 0, 1));
  EXPECT_EQ(anchor.kind, Kind::anchor);
  EXPECT_EQ(anchor.parts().name, "w");
  EXPECT_EQ(model.anchors.find(model.blocks, "v"), child(model, 0, 0));
}

TEST(BuildTextModel, TheFirstProsoponDecidesTheCharacter) {
  const TextModel model = build_text_model({
      r::Character{"ann", " Ann  Smith ", "a  reader", {}},
      r::Speech{true, "Ann", "Hello"},
      r::Attributes{{{"prosopon", "nobody"}, {"prosopon", "ann"}}},
      r::Speech{true, "", "Hi"},
      r::Attributes{{{"prosopon", "ann"}}},
  });
  const std::uint64_t character = child(model, 0, 0);
  EXPECT_EQ(at(model, character).parts().title, "Ann Smith");
  EXPECT_EQ(at(model, character).own_text, "a reader");
  const std::uint64_t first = child(model, 0, 1);
  const std::uint64_t second = child(model, 0, 2);
  EXPECT_EQ(at(model, first).kind, Kind::dialogue);
  EXPECT_FALSE(at(model, first).parts().extras().character);
  EXPECT_FALSE(at(model, second).parts().title);
  EXPECT_EQ(at(model, second).parts().extras().character, character);
  EXPECT_EQ(at(model, character).parts().extras().mentions, std::vector<TextNodeId>{block_node(second)});
}

TEST(BuildTextModel, DeepNestingKeepsTheTextOnce) {
  // 10,000 nested blockquotes over one 1 MB paragraph: every level reads the
  // whole text, held once.
  const std::string long_text(1 << 20, 'a');
  ReaderDocument events;
  for (int i = 0; i < 10000; ++i) events.emplace_back(open_of(ContainerKind::blockquote));
  events.emplace_back(r::Paragraph{long_text});
  const TextModel model = build_text_model(std::move(events));
  EXPECT_LT(model.text_buffer.size(), long_text.size() + 64);
  EXPECT_EQ(block_text(model, 0), long_text);
  EXPECT_EQ(block_text(model, 5000), long_text);
  EXPECT_EQ(model.blocks.back().kind, Kind::paragraph);
}

// A block's own text is one allocation of its characters: joined from many
// runs it reads as the string joined the same way, a text set from a view of
// itself keeps its characters, and copies, moves and sealing keep them all.
TEST(SparseText, JoinsSetsAndSealsAsAString) {
  SparseText joined;
  std::string expected;
  for (int k = 0; k < 5000; ++k) {
    const std::string run = k % 7 == 0 ? std::string(40, static_cast<char>('a' + k % 26)) : std::to_string(k);
    joined += run;
    expected += run;
    ASSERT_EQ(joined.size(), expected.size()) << k;
  }
  EXPECT_EQ(joined.view(), expected);
  joined += "";
  EXPECT_EQ(joined.view(), expected);

  SparseText self = "within itself";
  self = self.view().substr(7);
  EXPECT_EQ(self.view(), "itself");
  self = std::string_view();
  EXPECT_TRUE(self.empty());
  EXPECT_EQ(self.data(), std::string_view(""));

  const SparseText copy = joined;
  SparseText moved = std::move(joined);
  EXPECT_TRUE(joined.empty());  // NOLINT(bugprone-use-after-move): a move leaves it empty
  EXPECT_EQ(copy.view(), expected);
  BlockStore store;
  moved.seal(store);
  EXPECT_EQ(moved.view(), expected);
  SparseText out = std::move(moved);
  out += "!";
  EXPECT_EQ(out.view(), expected + "!");
  EXPECT_EQ(moved.view(), expected);  // NOLINT(bugprone-use-after-move): a sealed text is copied out
}

// A built model's texts and lists sit in its store: they read as before, a
// change or a move copies the field out first, and what was copied or moved
// out outlives the model (a read of freed memory fails under the sanitizers).
TEST(BuildTextModel, SealedFieldsReadChangeAndOutliveTheModel) {
  auto model = std::make_unique<TextModel>(build_text_model({
      r::Heading{1, "Tides of the harbour in the long winter"},
      r::Paragraph{"The water turned and came back over the stones before the gulls."},
      r::Callout{NoteKind::footnote, false, 3, "n"},
      note_of(NoteKind::footnote, "n"),
      r::Text{"A note on the tide."},
      r::CloseContainer{},
  }));
  ASSERT_TRUE(model->block_store);
  const std::uint64_t section = child(*model, 0, 0);
  const std::uint64_t paragraph = child(*model, section, 0);
  TextBlock& p = model->blocks[paragraph];
  EXPECT_EQ(p.own_text, "The water turned and came back over the stones before the gulls.");
  EXPECT_EQ(at(*model, section).parts().title, "Tides of the harbour in the long winter");
  ASSERT_EQ(p.children.size(), 1u);
  const std::uint64_t call = p.children[0];

  // Changes land on the block changed alone.
  TextModel copy = *model;
  p.own_text += " Then nothing.";
  p.children.push_back(7);
  *model->blocks[section].edit().title += "!";
  EXPECT_EQ(p.own_text, "The water turned and came back over the stones before the gulls. Then nothing.");
  EXPECT_EQ(p.children, (std::vector<std::uint64_t>{call, 7}));
  EXPECT_EQ(copy.blocks[paragraph].own_text, "The water turned and came back over the stones before the gulls.");
  EXPECT_EQ(copy.blocks[paragraph].children, std::vector<std::uint64_t>{call});
  EXPECT_EQ(*copy.blocks[section].edit().title, "Tides of the harbour in the long winter");

  // Moved and copied out, then the model goes.
  TextBlock moved = std::move(model->blocks[section]);
  const std::uint64_t note = at(*model, call).parts().note.value_or(0);
  ASSERT_EQ(at(*model, note).kind, Kind::footnote);
  const TextBlock note_copy = model->blocks[note];
  SparseList<std::uint64_t> callouts = std::move(model->blocks[note].edit().edit_extras().callouts);
  SparseText note_text = std::move(model->blocks[note].own_text);
  model.reset();
  // The copy kept its own: it reads whole after the original is gone.
  EXPECT_EQ(block_text(copy, paragraph), "The water turned and came back over the stones before the gulls.");
  EXPECT_EQ(copy.blocks[section].children, std::vector<std::uint64_t>{paragraph});
  copy = TextModel{};  // the store's last holder
  EXPECT_EQ(*moved.edit().title, "Tides of the harbour in the long winter!");
  EXPECT_EQ(moved.children, std::vector<std::uint64_t>{paragraph});
  EXPECT_EQ(note_copy.parts().extras().callouts, std::vector<std::uint64_t>{call});
  EXPECT_EQ(callouts, std::vector<std::uint64_t>{call});
  EXPECT_EQ(note_text, "A note on the tide.");
}

// A dictionary's or a long document's millions of blocks: what every block
// has stays in a six-word record, and a block that sets no other part makes
// none (a stray allocation per block would undo the packing unseen).
TEST(BuildTextModel, PlainBlocksKeepToTheirRecord) {
  static_assert(sizeof(TextBlock) <= 48);
  ReaderContainer entry = container(ContainerKind::entry);
  entry.headword = "tide";
  const TextModel model = build_text_model({
      r::OpenContainer{std::nullopt, entry},
      open_of(ContainerKind::sense),
      r::Paragraph{"the sea rising"},
      r::CloseContainer{},
      r::CloseContainer{},
      open_of(ContainerKind::unordered_list),
      open_of(ContainerKind::list_item),
      r::Paragraph{"one"},
      r::CloseContainer{},
      r::CloseContainer{},
      r::Paragraph{"Plain."},
      ordered_from(4),
      open_of(ContainerKind::list_item),
      r::Paragraph{"four"},
      r::CloseContainer{},
      r::CloseContainer{},
  });
  std::vector<std::pair<Kind, bool>> seen;
  for (std::uint64_t k = 1; k < model.blocks.size(); ++k) seen.emplace_back(at(model, k).kind, at(model, k).has_parts());
  const std::vector<std::pair<Kind, bool>> expected = {
      {Kind::entry, true},           {Kind::sense, false},        {Kind::paragraph, false},
      {Kind::unordered_list, false}, {Kind::unordered_item, false}, {Kind::paragraph, false},
      {Kind::paragraph, false},      {Kind::ordered_list, true},  {Kind::ordered_item, false},
      {Kind::paragraph, false},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(at(model, 1).parts().name, "tide");
  EXPECT_EQ(at(model, 8).parts().extras().start, 4);
  EXPECT_EQ(at(model, 9).number(), 4);
  // A block without parts reads the shared empty ones.
  EXPECT_EQ(&at(model, 2).parts(), &TextBlockParts::none());
  EXPECT_FALSE(at(model, 3).parts().title);
  EXPECT_EQ(at(model, 3).parts().extras().start, 1);
  EXPECT_EQ(block_text(model, 1), "the sea rising");
}

// A dictionary's entries and spans keep their parts small: the rarest parts
// (a list's start, a language, an attribution, a locator) are made one
// pointer further only where set, and kept by copies and by moves out of a
// sealed model.
TEST(BuildTextModel, TheRarestPartsSitOneFurther) {
  ReaderContainer entry = container(ContainerKind::entry);
  entry.headword = "tide";
  TextModel model = build_text_model({
      r::OpenContainer{std::nullopt, entry},
      r::Paragraph{"the sea rising"},
      r::InlineSpan{4, 7, "trn", {"x"}, {{"a", "b"}}},
      r::CloseContainer{},
      ordered_from(4),
      open_of(ContainerKind::list_item),
      r::Paragraph{"four"},
      r::CloseContainer{},
      r::CloseContainer{},
      r::Verbatim{"c", "int x;"},
      r::Verse{"Song", "Anon", {{"one"}}},
      r::Paragraph{"see"},
      r::Cit{"key", "p. 4"},
  });
  std::vector<std::tuple<Kind, bool, bool>> seen;
  for (std::uint64_t k = 1; k < model.blocks.size(); ++k)
    seen.emplace_back(at(model, k).kind, at(model, k).has_parts(), at(model, k).parts().has_extras());
  const std::vector<std::tuple<Kind, bool, bool>> expected = {
      {Kind::entry, true, false},        {Kind::paragraph, false, false}, {Kind::element, true, false},
      {Kind::ordered_list, true, true},  {Kind::ordered_item, false, false}, {Kind::paragraph, false, false},
      {Kind::verbatim, true, true},      {Kind::verse, true, true},         {Kind::strophe, false, false},
      {Kind::stichos, false, false},     {Kind::paragraph, false, false},   {Kind::cit, true, true},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(at(model, 3).parts().element, "trn");
  EXPECT_EQ(at(model, 3).parts().attributes, (TextPairs{{"a", "b"}}));
  EXPECT_EQ(at(model, 4).parts().extras().start, 4);
  EXPECT_EQ(at(model, 5).number(), 4);
  EXPECT_EQ(at(model, 7).parts().extras().lang, "c");
  EXPECT_EQ(at(model, 8).parts().extras().attribution, "Anon");
  EXPECT_EQ(at(model, 12).parts().extras().locator, "p. 4");
  EXPECT_EQ(&at(model, 1).parts().extras(), &TextBlockExtras::none());
  // A copy and a move out of the sealed model hold their own extras.
  const TextBlock copied = model.blocks[8];
  const TextBlock moved = std::move(model.blocks[12]);
  model = TextModel{};
  EXPECT_EQ(copied.parts().extras().attribution, "Anon");
  EXPECT_EQ(copied.parts().title, "Song");
  EXPECT_EQ(moved.parts().extras().locator, "p. 4");
}

// A number set alone is held in the record's parts word; parts made later,
// copies, moves out of a sealed model and numbers too wide for the word all
// keep it.
TEST(BuildTextModel, ANumberAloneMakesNoParts) {
  for (const std::int64_t number : {std::int64_t{1}, std::int64_t{-7}, std::int64_t{1} << 60, -(std::int64_t{1} << 61),
                                    INT64_MAX, INT64_MIN}) {
    const bool alone = number < (std::int64_t{1} << 61) && number >= -(std::int64_t{1} << 61);
    TextBlock b;
    b.set_number(number);
    EXPECT_EQ(b.has_parts(), !alone) << number;
    EXPECT_EQ(b.number(), number);
    EXPECT_FALSE(b.parts().title);
    TextBlock copy = b;
    EXPECT_EQ(copy.number(), number);
    b.edit().title = "a title";
    EXPECT_TRUE(b.has_parts());
    EXPECT_EQ(b.number(), number);
    EXPECT_EQ(copy.number(), number);
    EXPECT_FALSE(copy.parts().title);
    b.set_number(std::nullopt);
    EXPECT_FALSE(b.number());
    EXPECT_EQ(*b.parts().title, "a title");
    copy.set_number(std::nullopt);
    EXPECT_FALSE(copy.number());
    EXPECT_EQ(copy.has_parts(), !alone);
  }
  // A verse's strophes and lines are numbered without parts, and keep their
  // numbers when a sealed model's block is moved out of it.
  TextModel model = build_text_model({r::Verse{"Title", std::nullopt, {{"one", "two "}, {"three"}}}});
  std::vector<std::pair<Kind, std::int64_t>> numbers;
  for (std::uint64_t k = 2; k < model.blocks.size(); ++k) {
    EXPECT_FALSE(at(model, k).has_parts()) << k;
    numbers.emplace_back(at(model, k).kind, at(model, k).number().value_or(0));
  }
  const std::vector<std::pair<Kind, std::int64_t>> expected = {
      {Kind::strophe, 1}, {Kind::stichos, 1}, {Kind::stichos, 2}, {Kind::strophe, 2}, {Kind::stichos, 3}};
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(block_text(model, 4), "two");
  EXPECT_EQ(block_text(model, 1), "Title\none\ntwo\n\nthree");
  const TextBlock moved = std::move(model.blocks[4]);
  model = TextModel{};
  EXPECT_EQ(moved.number(), 2);
  EXPECT_EQ(moved.own_text, "two");
}

TEST(TextRuns, NormalizeIdentifierText) {
  const std::pair<std::string, std::string> cases[] = {
      {"A+ Grade", "A+-Grade"}, {"\u00FCber\u2014stra\u00DFe", "\u00FCber-stra\u00DFe"},
      {"Hello, World!", "Hello-World"}, {"a - b", "a--b"}, {"--", ""}, {" x  y ", "x-y"},
      {"\u2014", ""}, {"v1.2_b", "v1.2_b"}, {"\u0661\u0662 x", "\u0661\u0662-x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_identifier_text(in), out) << in;
}

TEST(Metadata, TagsFoldOnlyAsciiCase) {
  TextMetadata metadata;
  for (const char* tag : {"tag", "Tag", "TAG ", " ", "RÜST", "rüst", "t ag"}) push_metadata_tag(metadata, tag);
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"tag", "RÜST", "rüst", "t ag"}));
}

TEST(Metadata, ExactTagsKeepEveryCase) {
  TextMetadata metadata;
  for (const char* tag : {"tag", "Tag", "tag ", " ", "t  ag", "t ag"}) push_metadata_tag_exact(metadata, tag);
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"tag", "Tag", "t ag"}));
}

TEST(Metadata, ValuesKeepKeysOnceAndSkipBlanks) {
  TextMetadata metadata;
  push_metadata_value(metadata.entries, "k", " one ");
  push_metadata_value(metadata.entries, "k", "  ");
  push_metadata_value(metadata.entries, "", "x");
  push_metadata_value(metadata.entries, "j", "solo");
  push_metadata_value(metadata.entries, "k", "two");
  ASSERT_EQ(metadata.entries.size(), 2u);
  EXPECT_EQ(metadata.entries[0].second, (std::vector<std::string>{"one", "two"}));
  const auto two = metadata_value(metadata.entries, "k");
  ASSERT_TRUE(two && two->is(ValueTag::List));
  EXPECT_EQ(two->as_list().size(), 2u);
  EXPECT_EQ(two->as_list()[1].as_text(), "two");
  EXPECT_EQ(metadata_value(metadata.entries, "j")->as_text(), "solo");
  EXPECT_FALSE(metadata_value(metadata.entries, "K"));
}

TEST(PlainText, ParagraphsAtBlankLines) {
  const TextModel model = text_model_from_plain_text("a\r\nb\n\n\nc");
  ASSERT_EQ(at(model, 0).children.size(), 2u);
  EXPECT_EQ(block_text(model, child(model, 0, 0)), "a b");
  EXPECT_EQ(block_text(model, child(model, 0, 1)), "c");
  EXPECT_EQ(block_text(model, 0), "a b\nc");
  EXPECT_EQ(text_model_from_plain_text("\n \n").blocks.size(), 1u);
  EXPECT_EQ(text_model_from_plain_text("").blocks.size(), 1u);
  EXPECT_EQ(block_text(text_model_from_plain_text("x\r\r\ny\n"), 1), "x y");  // a lone CR is white space
}

TEST(Setters, ReplaceAndDropTheDerivedIndexes) {
  TextModel model = build_text_model({r::Paragraph{"p"}});
  model.dependents.emplace();
  set_text_base_url(model, "https://example.org/a/b");
  EXPECT_FALSE(model.dependents);
  ASSERT_TRUE(model.base_url);
  EXPECT_EQ(serialize_url(*model.base_url), "https://example.org/a/b");
  set_text_base_url(model, "not a url");
  EXPECT_FALSE(model.base_url);
  set_text_base_href(model, "http://x/");
  EXPECT_TRUE(model.base_href);
  set_text_source_name(model, "");
  EXPECT_EQ(model.source_name, "");
  TextMetadata metadata;
  metadata.title = "T";
  model.ordinal_index.emplace();
  replace_text_metadata(model, metadata);
  EXPECT_FALSE(model.ordinal_index);
  EXPECT_EQ(model.metadata.title, "T");
}

TEST(NodeIds, PackAndDecode) {
  EXPECT_EQ(block_node(7), 7u);
  const DecodedTextNode sentence = decode(tier_sentence(3, 5));
  EXPECT_EQ(sentence.kind, TextNodeKind::tier_sentence);
  EXPECT_EQ(sentence.block, 3u);
  EXPECT_EQ(sentence.index, 5u);
  const DecodedTextNode token = decode(tier_token(9, 1048575));
  EXPECT_EQ(token.kind, TextNodeKind::tier_token);
  EXPECT_EQ(token.block, 9u);
  EXPECT_EQ(token.index, 1048575u);
  const DecodedTextNode corpus = decode(corpus_token(0xFFFFFFFFu));
  EXPECT_EQ(corpus.kind, TextNodeKind::corpus_token);
  EXPECT_EQ(corpus.index, 0xFFFFFFFFu);
  // Nothing reaches the mount byte.
  EXPECT_EQ(tier_token((std::uint64_t{1} << 33) - 1, 1) >> 56, 0u);
  EXPECT_EQ(decode(block_node(0)).kind, TextNodeKind::block);
}

}  // namespace nilvo::model_tests

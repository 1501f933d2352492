/*
 * Checks the way from stories to draft by flattening the draft's events into short lines that
 * compare as one list, so order and nesting count as much as text. Stories made by hand go
 * straight to build_doc_draft, which tests cleaning, note splitting and text box placement without
 * a file. Saved documents pass through read_doc_stories first, and doc_text is run on whole files,
 * both intact and damaged.
 */
#include "nilvo-text-doc/src/reader/reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

// The draft as lines: "p TEXT", "ref POSITION LABEL" ("eref" for an endnote),
// "open LABEL" ("open endnote LABEL"), "close", "h LEVEL TEXT", "t TEXT",
// "ul", "ol", "li", "table CELL|CELL/CELL|CELL".
std::vector<std::string> draft_lines(const ReaderDocument& draft) {
  std::vector<std::string> lines;
  for (const ReaderEvent& event : draft) {
    if (const auto* p = std::get_if<reader::Paragraph>(&event)) {
      lines.push_back("p " + p->text);
    } else if (const auto* h = std::get_if<reader::Heading>(&event)) {
      lines.push_back("h " + std::to_string(h->level) + " " + h->text);
    } else if (const auto* t = std::get_if<reader::Text>(&event)) {
      lines.push_back("t " + t->text);
    } else if (const auto* table = std::get_if<reader::Table>(&event)) {
      std::string line = "table ";
      // A header row stands apart from the rows and is printed in brackets, so a table whose first
      // row was not taken as its header gives a different line.
      if (table->header) {
        line += "[";
        for (std::size_t c = 0; c < table->header->size(); ++c) line += (c > 0 ? "|" : "") + (*table->header)[c];
        line += "] ";
      }
      for (std::size_t r = 0; r < table->rows.size(); ++r) {
        if (r > 0) line += "/";
        for (std::size_t c = 0; c < table->rows[r].size(); ++c) line += (c > 0 ? "|" : "") + table->rows[r][c].text;
      }
      lines.push_back(line);
    } else if (const auto* r = std::get_if<reader::Callout>(&event)) {
      EXPECT_NE(r->note_kind, NoteKind::unspecified);
      // A reference without a position prints 999, since 0 is a real position: that of a mark at
      // the start of its paragraph.
      lines.push_back(std::string(r->note_kind == NoteKind::endnote ? "eref " : "ref ") +
                      std::to_string(r->position.value_or(999)) + " " + r->label);
    } else if (const auto* o = std::get_if<reader::OpenContainer>(&event)) {
      EXPECT_FALSE(o->title);
      // Each container ends with the same bare "close", so a list's last item gives two in a row,
      // one for the item and one for the list. Unexpected kinds still print a line and break the
      // comparison.
      switch (o->container.kind) {
        case ContainerKind::note:
          lines.push_back(std::string(o->container.note_kind == NoteKind::endnote ? "open endnote " : "open ") +
                          o->container.label);
          break;
        case ContainerKind::unordered_list: lines.push_back("ul"); break;
        case ContainerKind::ordered_list: lines.push_back("ol"); break;
        case ContainerKind::list_item: lines.push_back("li"); break;
        default: lines.push_back("container"); break;
      }
    } else if (std::holds_alternative<reader::CloseContainer>(event)) {
      lines.push_back("close");
    } else {
      lines.push_back("other");
    }
  }
  return lines;
}

DocStories stories_of(std::u32string main, std::u32string notes = {}, std::vector<std::uint32_t> bounds = {}) {
  DocStories stories;
  stories.main_length = static_cast<std::uint32_t>(main.size());
  stories.footnote_length = static_cast<std::uint32_t>(notes.size());
  // The notes follow the main story directly, and only the two lengths tell them apart. The bounds
  // count from the start of the notes, not of the stream.
  stories.chars = main + notes;
  stories.footnote_bounds = std::move(bounds);
  return stories;
}

TEST(Word97Draft, StoriesBecomeParagraphsReferencesAndFootnotes) {
  struct Case {
    DocStories stories;
    std::vector<std::string> expected;
  };
  // The case with bounds 0, 13, 13, 40 shows three rules. The empty range 13 to 13 makes no note
  // and uses no number; the last bound, 40, is cut to the story's 29 characters; and the paragraph
  // mark that opens the last range gives no empty paragraph. In the nested field, the first U+0014
  // already ends the hiding, so " rest " is shown though the outer field is still open.
  const Case cases[] = {
      {stories_of(U"Hello\t\tworld\r"), {"p Hello world"}},
      {stories_of(U"See \u0013 HYPERLINK \"x\" \u0014Example\u0015.\r"), {"p See Example."}},
      {stories_of(U"Gone\u0013 PAGE \u0015 here\r"), {"p Gone here"}},  // no separator: nothing shown
      {stories_of(U"\u0013 A \u0013 B \u0014 rest \u0014shown\u0015\r"), {"p rest shown"}},  // one bit, not a depth
      {stories_of(U"Text\u0002.\rMore \u0002\r"), {"p Text.", "ref 4 1", "p More", "ref 4 2"}},
      {stories_of(U"a\u0007b\u0007\u0007after\r"), {"p a", "p b", "p after"}},  // two cells, the row mark
      {stories_of(U"one\u000Ctwo\u001Ethree\u00A0\u3000four\u001F\r"), {"p onetwo-three four"}},
      {stories_of(U"First\r\u0002\r"), {"p First", "ref 0 1"}},  // the mark's own paragraph is empty
      {stories_of(U"\u0002\rLater\r"), {"ref 0 1", "p Later"}},
      {stories_of(U"x\u0002\r", U"\u0002 First note.\r\u0002 Second\rnote.\r", {0, 13, 13, 40}),
       {"p x", "ref 1 1", "open 1", "p First note.", "close", "open 2", "p Second", "p note.", "close"}},
      {stories_of(U"x\r", U"\u0002Whole story", {}), {"p x", "open 1", "p Whole story", "close"}},
      {stories_of(U"x\r", U"\u0002 \r", {0, 3}), {"p x", "open 1", "close"}},  // a note that cleans to nothing
      // The story's closing mark after the last note is no note; a lone range of marks still is one.
      {stories_of(U"x\r", U"\u0002a\r\u0002b\r\r", {0, 3, 6, 7}),
       {"p x", "open 1", "p a", "close", "open 2", "p b", "close"}},
      {stories_of(U"x\r", U"\r", {0, 1}), {"p x", "open 1", "close"}},
      {stories_of(U"\r\r\u0007"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(draft_lines(build_doc_draft(c.stories)), c.expected);

  DocStories cut = stories_of(U"x\r", U"abc");
  cut.main_length = 100;  // past the stream: the whole stream is main text and no footnote is left
  EXPECT_EQ(draft_lines(build_doc_draft(cut)), (std::vector<std::string>{"p x", "p abc"}));
  DocStories past = stories_of(U"x\r", U"abcdef", {0, 3, 4000});
  // The story is cut to "abcde", so the second note runs from 3 to 5 and "f" belongs to nothing.
  past.footnote_length = 5;  // the last bound cut to the story
  EXPECT_EQ(draft_lines(build_doc_draft(past)),
            (std::vector<std::string>{"p x", "open 1", "p abc", "close", "open 2", "p de", "close"}));
}

TEST(Word97Draft, TextBoxesFollowTheParagraphsHoldingTheirShapes) {
  // Main "Anchor.\rAfter.\r" (the shapes at 3 and 10), then the box story: two boxes and one no shape holds.
  DocStories stories = stories_of(U"Anchor.\rAfter.\r");
  const std::u32string boxes = U"Boxed one\rBoxed two\rSecond\rLoose\r";
  // Added after main_length was set, so these characters are not taken for main text.
  stories.chars += boxes;
  const std::uint32_t at = stories.main_length;
  // Each box is its start and end in the whole stream, then its shape's position in the main
  // story. The boxes are listed out of order on purpose: position 3 falls in "Anchor." and 10 in
  // "After.", and the box without a position goes to the end.
  stories.text_boxes = {{at + 20, at + 27, 10u}, {at, at + 20, 3u}, {at + 27, at + 33, std::nullopt}};
  EXPECT_EQ(draft_lines(build_doc_draft(stories)),
            (std::vector<std::string>{"p Anchor.", "p Boxed one", "p Boxed two", "p After.", "p Second", "p Loose"}));
}

TEST(Word97Draft, CleaningRecordsMarksBeforeTrailingSpace) {
  // Offsets count UTF-8 bytes, and the accented letter takes two. The space before the first mark
  // is held back until a visible character follows, so the mark lands at 5, not 6, and the spaces
  // around it become one. The second is at 5 + 4 = 9, the end of the text.
  const CleanParagraph clean = clean_paragraph_text(U"  Caf\u00e9 \u0002 and\u0002  ");
  EXPECT_EQ(clean.text, "Caf\u00e9 and");
  EXPECT_EQ(clean.marks, (std::vector<std::uint32_t>{5, 9}));
}

TEST(Word97Reader, TheLibreOfficeDocumentReadsWhole) {
  std::ifstream in(NILVO_SOURCE_DIR "/nilvo-python/tests/cases/data/old.doc", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string* bytes = &file;
  auto stories = read_doc_stories(*bytes);
  ASSERT_TRUE(stories) << stories.error().message();
  const std::vector<std::string> lines = draft_lines(build_doc_draft(*stories));
  // Positions point into the cleaned text: 19 is just after "The first paragraph", and 29 is
  // before the full stop of a sentence whose field instructions are gone. Note bodies come after
  // the last main paragraph.
  const std::vector<std::string> expected = {
      "p The first paragraph ends here.",
      "ref 19 1",
      "p See the example site for more.",
      "ref 29 2",
      "p \u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440.",
      "table north|south",
      "p The last paragraph.",
      "open 1",
      "p The first note.",
      "close",
      "open 2",
      "p The second note.",
      "close",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(stories->metadata.title, "Old Letters");
  EXPECT_EQ(stories->metadata.author, "Ann Smith");
  EXPECT_EQ(stories->metadata.description, "A test letter");
  // Runs the whole path from bytes to model, to see that the metadata is carried over from the
  // stories.
  auto model = doc_text(*bytes);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->metadata.title, "Old Letters");
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Only records a failure, as the function must return a string; a file that did not open gives
  // an empty one.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// LibreOffice's Word 97 export of an endnote, a footnote, headings, a list and a table.
TEST(Word97Reader, NotesByTheirTablesAndStructureByParagraphProperties) {
  auto stories = read_doc_stories(read_file(NILVO_SOURCE_DIR "/nilvo-python/tests/cases/data/notes.doc"));
  ASSERT_TRUE(stories) << stories.error().message();
  // Footnotes and endnotes are numbered apart, so both references read 1. The footnote's body
  // comes out first, although the endnote is referred to earlier.
  const std::vector<std::string> expected = {
      "h 1 Introduction",
      "p The endnote is here.",
      "eref 19 1",
      "p The footnote is here.",
      "ref 20 1",
      "ul", "li", "t first item", "close", "li", "t second item", "close", "close",
      "h 2 Figures",
      "table north|south/east|west",
      "p The last paragraph.",
      "open 1",
      "p The footnote.",
      "close",
      "open endnote 1",
      "p The endnote.",
      "close",
  };
  EXPECT_EQ(draft_lines(build_doc_draft(*stories)), expected);
}

// LibreOffice's Word 97 export of a table whose first row repeats as its header.
TEST(Word97Reader, AHeaderRowNamesTheColumns) {
  auto stories = read_doc_stories(read_file(NILVO_SOURCE_DIR "/nilvo-python/tests/cases/data/header.doc"));
  ASSERT_TRUE(stories) << stories.error().message();
  EXPECT_EQ(draft_lines(build_doc_draft(*stories)),
            (std::vector<std::string>{"table [Port|High water] Dover|6.7/Harwich|4.0", "p After the table."}));
}

// Every byte of the table stream's structures changed in turn: the reading
// either goes through or ends with one of the container's own messages.
TEST(Word97Reader, DamagedStructureTablesEndInTheirMessagesOrRead) {
  const std::string file = read_file(NILVO_SOURCE_DIR "/nilvo-python/tests/cases/data/notes.doc");
  std::size_t read = 0, refused = 0;
  // Starts after the compound file's 512-byte header and takes each third byte to the end of the
  // file, whichever stream it belongs to.
  for (std::size_t at = 512; at < file.size(); at += 3) {
    std::string damaged = file;
    // XOR with a value other than zero changes the byte for certain, and the fresh copy keeps the
    // damage to one byte a round.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    auto model = doc_text(damaged);
    if (model) {
      ++read;
      continue;
    }
    ++refused;
    const std::string message = model.error().message();
    EXPECT_TRUE(message.starts_with("the piece table is malformed: ") || message.starts_with("not an OLE2 compound file: ") ||
                message.starts_with("the FIB is not Word's") || message.starts_with("the table stream ") ||
                message.starts_with("no WordDocument stream") || message.starts_with("a Word 6/95 document") ||
                message.starts_with("the document is password-protected"))
        << at << ": " << message;
  }
  // Both outcomes must occur; otherwise an empty file, which skips the loop, would pass.
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace nilvo

/*
 * Checks the UOF text reader from raw bytes to finished model, using documents assembled from
 * small string builders. The builders nest: run text goes into paragraphs, paragraphs into a body,
 * and the body into a complete document with its definitions in front. Most body checks flatten
 * the resulting events to one line each and compare the full list, so order and closing events
 * count as much as text. Loading, definition, metadata and model checks call their own entry
 * points directly. The size check at the end changes a bound that outlives the call, and puts it
 * back before finishing.
 */
#include "nilvo-text-uof/src/uof/uof.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text/tests/reader_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// No tool writes UOF text documents: the fixtures are UOF XML written by hand
// after the format's vocabulary, packages zipped by the archive tests' writer.

namespace nilvo {
namespace {

using archive_tests::zip_bytes;

// Leaves the root element open, so whatever is appended must end with the closing uof:UOF tag. The
// namespace addresses are placeholders, which works because elements are matched by local name;
// several fixtures below drop the prefix altogether.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><uof:UOF xmlns:uof=\"u\" xmlns:字=\"w\">";

// A document with these definitions before the body and these body elements.
std::string document(std::string_view sets, std::string_view body) {
  // Definitions have to sit before the body element: the definition and metadata passes take
  // nothing from the body onwards, so a style or title placed later would not be seen.
  return kHead + std::string(sets) + "<字:文字处理><字:主体>" + std::string(body) + "</字:主体></字:文字处理></uof:UOF>";
}

std::string para(std::string_view inner) { return "<字:段落>" + std::string(inner) + "</字:段落>"; }
std::string run(std::string_view text) { return "<字:文本串>" + std::string(text) + "</字:文本串>"; }
// The level counts from zero: level 0 stands in one list, level 2 in three nested ones. The
// numbering need not be defined, in which case the list reads as ordered.
std::string listed(std::string_view numbering, int level, std::string_view text) {
  return para("<字:段落属性><字:自动编号信息 字:编号引用=\"" + std::string(numbering) + "\" 字:级别=\"" +
              std::to_string(level) + "\"/></字:段落属性>" + run(text));
}

// The shared line of each event; a callout adds where it stands in its paragraph.
std::string describe(const ReaderEvent& event) {
  // The shared helper's line leaves out the callout's position, so it is added here; a wrong
  // offset would otherwise go unnoticed.
  std::string line = reader_tests::describe(event);
  if (const auto* callout = std::get_if<reader::Callout>(&event); callout != nullptr && callout->position)
    line += " @" + std::to_string(*callout->position);
  return line;
}

// A failed read is recorded as a non-fatal failure and gives an empty list, so a caller looping
// over cases goes on to the next one. A fatal assertion cannot be used here, since those need a
// function returning void.
std::vector<std::string> body_events(std::string_view sets, std::string_view body) {
  auto read = read_uof_document(document(sets, body));
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  std::vector<std::string> out;
  if (read)
    for (const ReaderEvent& event : read->first) out.push_back(describe(event));
  return out;
}

// Gives the message of whichever stage fails first, loading or reading, and an empty string on
// success. An empty string does not start with a non-empty prefix, so an unexpected success still
// fails the caller's check.
std::string error_of(std::string_view bytes) {
  auto text = load_uof_document_text(bytes);
  if (!text) return text.error().message();
  auto read = read_uof_document(*text);
  return read ? "" : read.error().message();
}

// ---------------------------------------------------------------- loading

TEST(UofLoading, SingleFilesAndPackages) {
  const std::string marked = kHead + "</uof:UOF>";
  const std::string late = "<UOF>" + std::string(5000, ' ') + "<uof:UOF/></UOF>";
  // The byte 0xFF cannot occur in UTF-8. The same content is repaired to U+FFFD as a single file,
  // but as a package member it makes the loader move on to the next candidate.
  std::string bad_utf8 = "<UOF>\xff</UOF>";
  struct Case {
    std::string bytes;
    std::string expected;  // the document text, or the error message
    bool ok;
  };
  // Package cases turn on candidate order. z/content.xml wins over a/b.xml although it is stored
  // second, because its base name is preferred. Names are case-sensitive, so Content.XML is no
  // candidate even when alone. document.xml without the marker gives way to uof.xml, and a marker
  // more than 5000 bytes into only.xml comes too late to count. The two bytes PK are enough to
  // take the package path, where the zip reader then fails.
  const Case cases[] = {
      {marked, marked, true},
      {"<UOF></UOF>", "<UOF></UOF>", true},
      {"<UOF>\xff</UOF>", "<UOF>\xEF\xBF\xBD</UOF>", true},  // a single file never fails on bad bytes
      {"<?xml version=\"1.0\"?><office/>", "not a UOF document: the root is not uof:UOF", false},
      {"PK", "not a UOF package: ", false},
      {zip_bytes({{"a/b.xml", "<UOF>a</UOF>"}, {"z/content.xml", "<UOF>z</UOF>"}}), "<UOF>z</UOF>", true},
      {zip_bytes({{"only.xml", "<x>" + std::string(5000, ' ') + "<UOF/></x>"}}),
       "not a UOF document: the package holds no UOF document", false},
      {zip_bytes({{"Content.XML", "<UOF>c</UOF>"}, {"x.uot", "<UOF>x</UOF>"}}), "<UOF>x</UOF>", true},
      {zip_bytes({{"Content.XML", "<UOF>c</UOF>"}}), "not a UOF document: the package holds no UOF document", false},
      {zip_bytes({{"content.xml", bad_utf8}, {"b.xml", "<UOF>b</UOF>"}}), "<UOF>b</UOF>", true},
      {zip_bytes({{"document.xml", "<x/>"}, {"uof.xml", "<UOF>u</UOF>"}}), "<UOF>u</UOF>", true},
  };
  for (const Case& c : cases) {
    auto text = load_uof_document_text(c.bytes);
    // The yes-or-no test must agree with the loader on each input, including packages whose first
    // candidate is rejected.
    EXPECT_EQ(is_uof_document(c.bytes), c.ok) << c.expected;
    if (c.ok) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(*text, c.expected);
    } else {
      ASSERT_FALSE(text) << c.expected;
      // Only the beginning is compared, because a package error continues with the zip reader's
      // own text.
      EXPECT_TRUE(text.error().message().starts_with(c.expected)) << text.error().message();
    }
  }
}

TEST(UofLoading, ErrorsNameWhatWasBeingRead) {
  // Each input has a mismatched end tag at a different depth, and the prefix names the innermost
  // reader at work. Body faults do not show up as "sets: ", which shows that the definition pass
  // stops before the body. The broken metadata in the last case does, because the definition pass
  // runs first and walks over it. In the first case the head is cut off the second piece so that
  // the root is not opened twice.
  const std::pair<std::string, std::string> cases[] = {
      {kHead + "<a></b>" + document("", "").substr(kHead.size()), "sets: "},
      {document("", para(run("x") + "<字:文本串></b>")), "paragraph: "},
      {document("", para("<字:脚注><x></y></字:脚注>")), "note: "},
      {document("", "<字:文字表><x></y></字:文字表>"), "table: "},
      {document("", "<字:文字表><字:行><字:单元格><x></y></字:单元格></字:行></字:文字表>"), "cell: "},
      {document("", para("<字:域代码><字:域代码></x></字:域代码>")), "skip: "},
      {document("", "<x></y>"), "body: "},
      {kHead + "<元数据><标题></x></元数据></uof:UOF>", "sets: "},
  };
  for (const auto& [text, context] : cases) {
    const std::string message = error_of(text);
    EXPECT_TRUE(message.starts_with(context)) << context << " got: " << message;
  }
}

// ---------------------------------------------------------------- definition sets and metadata

TEST(UofSetsPass, StylesNumberingsBookmarksAndLinks) {
  // S1 is defined twice and the later level, 3, replaces 2. The level 4 outside a style belongs to
  // nothing, "+7" parses as 7, and 256 does not fit 8 bits, so S3 gets no entry and two styles
  // remain. The self-closed L3, the region b8 outside a bookmark and the link r2 without a target
  // leave no entry either.
  const std::string text = document(
      "<式样集><段落式样 标识符=\"S1\"><大纲级别>2</大纲级别></段落式样>"
      "<段落式样 标识符=\"S1\"><大纲级别>3</大纲级别></段落式样><大纲级别>4</大纲级别>"
      "<段落式样 标识符=\"S2\"><大纲级别>+7</大纲级别></段落式样><段落式样 标识符=\"S3\"><大纲级别>256</大纲级别></段落式样></式样集>"
      "<自动编号 标识符=\"L1\"><级别/><级别><项目符号>•</项目符号></级别></自动编号>"
      "<自动编号 标识符=\"L2\"><级别></级别><级别/></自动编号><自动编号 标识符=\"L3\"/>"
      "<书签集><书签 名称=\"intro\"><文本位置 区域引用=\"b7\"/></书签></书签集><文本位置 区域引用=\"b8\"/>"
      "<超级链接 链源=\"r1\" 链宿=\"#top\"/><超级链接 链源=\"r2\"/><超级链接 链源=\"r3\" 链宿=\"a&amp;b\"/>",
      "");
  auto sets = read_uof_sets(text);
  ASSERT_TRUE(sets);
  EXPECT_EQ(sets->outline_levels.size(), 2u);
  EXPECT_EQ(sets->outline_levels.at("S1"), 3);
  EXPECT_EQ(sets->outline_levels.at("S2"), 7);
  EXPECT_EQ(sets->bullet_numberings.size(), 2u);
  // One bulleted level is enough to mark the whole numbering: L1's first level is empty and its
  // bullet sits in the second.
  EXPECT_TRUE(sets->bullet_numberings.at("L1"));
  EXPECT_FALSE(sets->bullet_numberings.at("L2"));
  EXPECT_EQ(sets->bookmarks.size(), 1u);
  EXPECT_EQ(sets->bookmarks.at("b7"), "intro");
  EXPECT_EQ(sets->hyperlinks.size(), 2u);
  EXPECT_EQ(sets->hyperlinks.at("r1"), "#top");
  EXPECT_EQ(sets->hyperlinks.at("r3"), "a&b");  // the reference resolves
}

TEST(UofMetadataPass, KeysFieldsAndTags) {
  // Repeated fields resolve differently: the last title wins (B), but the first subject becomes
  // the category. Keywords split at both semicolons and commas, are trimmed and lose repeats, so
  // "a; b,a , c" gives a, b, c. An unmapped element name is kept as its own key.
  const std::string meta =
      "<uof:元数据>text before<uof:标题>A</uof:标题><uof:标题>B</uof:标题><uof:主题>first</uof:主题>"
      "<uof:主题>second</uof:主题><uof:关键字>a; b,a , c</uof:关键字><uof:文档主题>own</uof:文档主题>"
      "<uof:创建日期>2024-05-01T10:00:00</uof:创建日期><uof:创建者>Wu</uof:创建者><uof:摘要>R&amp;D</uof:摘要>"
      "<uof:编辑时间>2024-06-01</uof:编辑时间><uof:最后作者>Li</uof:最后作者></uof:元数据>";
  auto metadata = read_uof_metadata(document(meta, ""));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->title, "B");
  EXPECT_EQ(metadata->category, "first");
  EXPECT_EQ(metadata->author, "Wu");
  EXPECT_EQ(metadata->description, "R&D");
  EXPECT_EQ(metadata->tags, (std::vector<std::string>{"a", "b", "c"}));
  // The creation date stays text exactly as written; it is not parsed into a date value.
  ASSERT_TRUE(metadata->published && metadata->published->is(ValueTag::Text));
  EXPECT_EQ(metadata->published->as_text(), "2024-05-01T10:00:00");
  ASSERT_TRUE(metadata->modified);
  std::vector<std::string> keys;
  // Entries keep the order in which their keys first appear and hold each repeated value, so title
  // counts 2 even though one title was chosen. The keyword entry counts 1 because splitting
  // affects only the tags.
  for (const auto& [key, values] : metadata->entries) keys.push_back(key + "=" + std::to_string(values.size()));
  EXPECT_EQ(keys, (std::vector<std::string>{"title=2", "subject=2", "keyword=1", "文档主题=1", "created=1", "creator=1",
                                            "description=1", "modified=1", "last-author=1"}));

  auto latin = read_uof_metadata(document("<元数据><title>L</title><keyword>X, x</keyword></元数据>", ""));
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->title, "L");
  EXPECT_EQ(latin->tags, (std::vector<std::string>{"X", "x"}));  // exact, not case-folded

  // Metadata after the body is not an error, it is just not read: the pass succeeds with no title
  // and no entries.
  auto late = read_uof_metadata(kHead + "<字:主体></字:主体><元数据><标题>T</标题></元数据></uof:UOF>");
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->title);
  EXPECT_TRUE(late->entries.empty());
}

// ---------------------------------------------------------------- paragraphs

TEST(UofParagraphs, TextAndInlineItems) {
  const std::string sets =
      "<段落式样 标识符=\"S1\"><大纲级别>4</大纲级别></段落式样><超级链接 链源=\"r1\" 链宿=\"#top\"/>"
      "<超级链接 链源=\"r2\" 链宿=\"http://x.org\"/><书签 名称=\"intro\"><文本位置 区域引用=\"b7\"/></书签>";
  // Left open on purpose, so that a case can add a direct outline level before closing it and set
  // that level against the style's 4.
  const std::string styled = "<字:段落属性 字:式样引用=\"S1\">";
  // A direct level beats the style's, and a direct 0 turns the heading back into a paragraph.
  // Outline text is trimmed (" 3 " is 3) but a list level attribute is not: " 1" falls back to
  // level 0 and opens one list, while "+1" opens two. Callout positions leave out a trailing
  // space, so the note after "a " stands at 1. Footnotes and endnotes share one counter, and a
  // self-closed note still takes a label. Nested field codes are counted, so "more" stays skipped
  // after the inner one ends.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {para(run("Hello") + "<字:空格符/>" + run("world")), {"paragraph Hello world"}},
      {para(run("Hello") + "<字:换行符/>" + run("world")), {"paragraph Hello world"}},
      {para(run("A") + "<字:修订开始 字:类型=\"delete\"/>" + run("gone") + "<字:空格符/><字:修订结束/>" +
            "<字:修订结束/>" + run("B")),
       {"paragraph A B"}},
      {para(styled + "</字:段落属性>" + run("T")), {"heading 4 T"}},
      {para(styled + "<字:大纲级别>2</字:大纲级别></字:段落属性>" + run("T")), {"heading 2 T"}},
      {para(styled + "<字:大纲级别>0</字:大纲级别></字:段落属性>" + run("T")), {"paragraph T"}},
      {para("<字:段落属性><字:大纲级别>+3</字:大纲级别></字:段落属性>" + run("T")), {"heading 3 T"}},
      {para("<字:段落属性><字:大纲级别> 3 </字:大纲级别></字:段落属性>" + run("T")), {"heading 3 T"}},
      {para("<字:段落属性><字:大纲级别>256</字:大纲级别></字:段落属性>" + run("T")), {"paragraph T"}},
      {para("<字:段落属性><字:大纲级别>-1</字:大纲级别></字:段落属性>" + run("T")), {"paragraph T"}},
      {para("<字:段落属性><字:大纲级别>3a</字:大纲级别></字:段落属性>" + run("T")), {"paragraph T"}},
      {para("<字:段落属性><字:大纲级别></字:大纲级别></字:段落属性>" + run("T")), {"paragraph T"}},
      {para("<字:段落属性><字:自动编号信息 字:编号引用=\"L1\" 字:级别=\"+1\"/></字:段落属性>" + run("T")),
       {"open ordered list", "open item", "open ordered list", "open item", "text T", "close", "close", "close", "close"}},
      {para("<字:段落属性><字:自动编号信息 字:编号引用=\"L1\" 字:级别=\" 1\"/></字:段落属性>" + run("T")),
       {"open ordered list", "open item", "text T", "close", "close"}},
      {para(run("a ") + "<字:脚注>" + para(run("one")) + "</字:脚注>" + run("b") + "<字:尾注>" + para(run("three")) +
            "</字:尾注>") +
           para(run("c") + "<字:脚注/>"),
       {"paragraph a b", "noteref 0 n1 @1", "noteref 1 n2 @3", "paragraph c", "noteref 0 n3 @1", "open note 0 n1", "paragraph one", "close",
        "open note 1 n2", "paragraph three", "close", "open note 0 n3", "close"}},
      {para(run("go") + "<字:区域开始 字:类型=\"hyperlink\" 字:标识符=\"r1\"/>" + run(" click ") +
            "<字:区域结束 字:标识符=\"r1\"/>"),
       {"paragraph go click", "internal ref #top 'click'"}},
      {para("<字:区域开始 字:类型=\"hyperlink\" 字:标识符=\"r2\"/>" + run("x") + "<字:区域结束/>"),
       {"paragraph x", "external ref http://x.org 'x'"}},
      {para("<字:区域开始 字:类型=\"hyperlink\" 字:标识符=\"r9\"/>" + run("x") + "<字:区域结束/>"), {"paragraph x"}},
      {para("<字:区域开始 字:类型=\"bookmark\" 字:标识符=\"b7\"/><字:区域开始 字:类型=\"bookmark\" 字:标识符=\"b7\" "
            "字:名称=\"x\"/>" +
            run("t") + "<字:区域结束 字:标识符=\"none\"/><字:区域结束/>"),
       {"paragraph t", "anchor x", "anchor intro"}},
      {para(run("A") + "<字:域代码>" + run("skipped") + "<字:域代码>" + run("deeper") + "</字:域代码>" + run("more") +
            "</字:域代码>" + run("B")),
       {"paragraph AB"}},
      {para(run("A &amp; B&#33;&nbsp;")), {"paragraph A & B!"}},
      {para(run("outer ") + para(run("inner"))), {"paragraph outer inner"}},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(body_events(sets, body), expected) << body;
}

TEST(UofParagraphs, AParagraphNeverClosedReturnsWhatItRead) {
  // Neither the paragraph nor the body is closed. Reaching the end of input counts as the end of
  // the paragraph, so the text read so far is kept and no error is returned.
  auto read = read_uof_document(kHead + "<字:主体><字:段落><字:文本串>open");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->first.size(), 1u);
  EXPECT_EQ(describe(read->first[0]), "paragraph open");
}

TEST(UofParagraphs, NotesNestDeeplyWithoutRecursingWithoutBound) {
  // 40 notes one inside the other: the first 16 are notes, the deeper ones
  // text of the 16th note's paragraph.
  std::string inner = run("core");
  // Built from the inside out: the last round makes the outermost paragraph, and "core" lies
  // directly in the innermost note. The 40 rounds must not be fewer than the depth bound, or the
  // count below could not reach it.
  for (int i = 0; i < 40; ++i) inner = para(run("x") + "<字:脚注>" + inner + "</字:脚注>");
  auto read = read_uof_document(document("", inner));
  ASSERT_TRUE(read) << read.error().message();
  std::size_t notes = 0;
  bool core_read = false;
  for (const ReaderEvent& event : read->first) {
    const std::string line = describe(event);
    if (line.starts_with("open note")) ++notes;
    // Searched for anywhere in a line, since the text of the deeper notes runs together in one
    // paragraph.
    if (line.find("core") != std::string::npos) core_read = true;
  }
  EXPECT_EQ(notes, uof_note_depth_bound);
  EXPECT_TRUE(core_read);
}

// ---------------------------------------------------------------- body, lists, tables, notes

TEST(UofBody, ListsHeadingsAndTables) {
  // An empty bullet element is enough to make B a bulleted list; N has a level without one and
  // reads as ordered.
  const std::string sets =
      "<自动编号 标识符=\"B\"><级别><项目符号/></级别></自动编号><自动编号 标识符=\"N\"><级别/></自动编号>";
  const std::string heading = para("<字:段落属性><字:大纲级别>1</字:大纲级别></字:段落属性>" + run("H"));
  // The row is marked as a header by a child element with the value true, which must stand inside
  // the row; one case below puts it directly in the table, where it has no effect.
  const std::string header_row = "<字:行><字:表头行 字:值=\"true\"/><字:单元格>" + para(run("h1")) +
                                 "</字:单元格><字:单元格>" + para(run("h2")) + "</字:单元格></字:行>";
  const std::string row = "<字:行><字:单元格>" + para(run("c")) + "</字:单元格><字:单元格/></字:行>";
  // Going from level 1 back to 0 closes three things, the inner item, its list and the outer item,
  // and then opens a new item in the same outer list. A different numbering at the same level, a
  // heading or a table ends the list. A header row with no rows after it is read as an ordinary
  // row. A table inside a cell is flattened into that cell's text, giving "A in two", while one
  // placed directly in a row is dropped. Empty paragraphs add no extra space to a cell.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {listed("N", 0, "a") + listed("N", 1, "b") + listed("N", 0, "c"),
       {"open ordered list", "open item", "text a", "open ordered list", "open item", "text b", "close", "close", "close",
        "open item", "text c", "close", "close"}},
      {listed("B", 2, "deep"),
       {"open list", "open item", "open list", "open item", "open list", "open item", "text deep", "close", "close",
        "close", "close", "close", "close"}},
      {listed("B", 0, "a") + listed("N", 0, "b"),
       {"open list", "open item", "text a", "close", "close", "open ordered list", "open item", "text b", "close",
        "close"}},
      {listed("X", 0, "undefined"), {"open ordered list", "open item", "text undefined", "close", "close"}},
      {listed("B", 0, "a") + heading + listed("B", 0, "b"),
       {"open list", "open item", "text a", "close", "close", "heading 1 H", "open list", "open item", "text b",
        "close", "close"}},
      {listed("B", 0, ""), {"open list", "open item", "close", "close"}},
      {"<字:文字表>" + header_row + row + row + "</字:文字表>", {"table header [h1] [h2] | [c] [] | [c] []"}},
      {"<字:文字表>" + header_row + "</字:文字表>", {"table | [h1] [h2]"}},
      {"<字:文字表><字:行><字:单元格>" + para(run("A")) + para("") + "<字:段落/>" + para(run("B")) +
           "</字:单元格></字:行></字:文字表>",
       {"table | [A B]"}},
      {"<字:文字表><字:行><字:文字表><字:行><字:单元格>" + para(run("in")) +
           "</字:单元格></字:行></字:文字表><字:单元格>" + para(run("out")) + "</字:单元格></字:行></字:文字表>",
       {"table | [out]"}},
      {"<字:文字表><字:行><字:单元格>" + para(run("A")) + "<字:文字表><字:行><字:单元格>" + para(run("in")) +
           "</字:单元格><字:单元格>" + para(run("two")) + "</字:单元格></字:行></字:文字表></字:单元格><字:单元格>" +
           para(run("next")) + "</字:单元格></字:行></字:文字表>",
       {"table | [A in two] [next]"}},
      {"<字:文字表></字:文字表>", {}},
      {"<字:单元格/><字:文字表><字:表头行 字:值=\"true\"/><字:单元格>" + para(run("lost")) + "</字:单元格></字:文字表>",
       {}},
      {listed("B", 0, "a") + "<字:文字表>" + row + "</字:文字表>",
       {"open list", "open item", "text a", "close", "close", "table | [c] []"}},
      {"<字:节>" + para(run("nested in a section")) + "</字:节>", {"paragraph nested in a section"}},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(body_events(sets, body), expected) << body;

  // Without a body element the read still succeeds, but a paragraph outside the body yields no
  // events.
  auto none = read_uof_document(kHead + "<字:段落><字:文本串>outside</字:文本串></字:段落></uof:UOF>");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->first.empty());
}

TEST(UofText, TheModelCarriesMetadataAndNotes) {
  const std::string text = document(
      "<uof:元数据><uof:标题>Report</uof:标题><uof:关键字>x;y</uof:关键字></uof:元数据>",
      para("<字:段落属性><字:大纲级别>1</字:大纲级别></字:段落属性>" + run("Intro")) +
          para(run("Body") + "<字:脚注>" + para(run("A note")) + "</字:脚注>"));
  auto model = uof_text(text);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(model->metadata.title, "Report");
  EXPECT_EQ(model->metadata.tags, (std::vector<std::string>{"x", "y"}));
  bool note = false;
  for (const TextBlock& block : model->blocks)
    if (is_note_kind(block.kind)) note = true;
  EXPECT_TRUE(note);
  // The mimetype member is passed over and the same text is found in content.xml, so the package
  // must give as many blocks as the single file.
  auto packaged = uof_text(zip_bytes({{"mimetype", "x"}, {"content.xml", text}}));
  ASSERT_TRUE(packaged) << packaged.error().message();
  EXPECT_EQ(packaged->blocks.size(), model->blocks.size());
  EXPECT_EQ(uof_text("<office/>").error().message(), "not a UOF document: the root is not uof:UOF");
}

// One total for the document: a package member larger than it is refused before
// it is read, a body of many small paragraphs once its events are counted.
TEST(UofLoading, TheDocumentIsHeldToItsTotal) {
  // The bound is 262144 bytes and stays in force after this call, so it must be reset below. The
  // checks in between are non-fatal ones, which lets the reset run even when one of them fails.
  set_package_text_bound_for_tests(1 << 18);
  std::string many;
  // Each paragraph takes 57 bytes of UTF-8, so 2000 of them come to about 114000 bytes, well under
  // the bound. The refusal below therefore depends on the events being counted as well.
  for (int i = 0; i < 2000; ++i) many += para(run("x"));
  const auto text_of = [](std::string_view bytes) {
    auto model = uof_text(bytes);
    return model ? std::string("read") : model.error().message();
  };
  const std::string refused = "member content.xml: the document passes 262144 bytes of text and events";
  // The 300000 letters alone exceed the bound, so the member is refused by size. The error names
  // the member, whereas a single file is reported as "document".
  EXPECT_TRUE(text_of(zip_bytes({{"content.xml", document("", para(run(std::string(300000, 'w'))))}}))
                  .ends_with(refused));
  EXPECT_TRUE(text_of(document("", many)).ends_with("member document: the document passes 262144 bytes of text and events"))
      << text_of(document("", many));
  EXPECT_EQ(text_of(document("", para(run("fits")))), "read");
  // Zero brings back the normal bound, and the body refused above now reads.
  set_package_text_bound_for_tests(0);
  EXPECT_EQ(text_of(document("", many)), "read");
}

}  // namespace
}  // namespace nilvo

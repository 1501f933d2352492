/*
 * Feeds small RTF groups to the readers of the header's tables, the information group and plain
 * group text, and compares what they store or return. Each case goes through stream_after_keyword,
 * which tokenizes the group and places the cursor where a reader expects it. The readers advance
 * that cursor and fill an RtfTables or TextMetadata owned by the test. The list case shares one
 * RtfTables between two readers, because list_kind needs both the overrides and the lists.
 */
#include "nilvo-text-rtf/src/header/header.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// A stream over the group's tokens, the cursor just after its keyword.
RtfStream stream_after_keyword(std::string_view group, Encoding encoding = Encoding::Windows1252) {
  RtfStream stream;
  stream.tokens = tokenize_rtf(group);
  // Token 0 is the opening brace and token 1 the keyword, so 2 is the first token of the content.
  // A group opening with \* would have one more token in front, which is why the outer groups
  // passed here leave it out.
  stream.cursor = 2;
  stream.encoding = encoding;
  return stream;
}

TEST(RtfHeader, FontTable) {
  RtfTables tables;
  RtfStream stream = stream_after_keyword(
      "{\\fonttbl{\\f0\\froman Times;}{\\f1\\fmodern Courier New;}{\\f2\\fnil\\fprq1 Mono;}{\\f3\\fprq2 X;}}after");
  read_font_table(stream, tables);
  // The flag is true for font 1 through \fmodern and for font 2 through \fprq1, although its
  // family is \fnil; \froman and \fprq2 leave it false.
  EXPECT_EQ(tables.fonts, (std::unordered_map<std::int32_t, bool>{{0, false}, {1, true}, {2, true}, {3, false}}));
  // The group and its closing brace are consumed, nothing after.
  ASSERT_LT(stream.cursor, stream.tokens.size());
  EXPECT_EQ(stream.tokens[stream.cursor].text, "after");
}

TEST(RtfHeader, Stylesheet) {
  RtfTables tables;
  RtfStream stream = stream_after_keyword(
      "{\\stylesheet{\\s0 Normal;}{\\s2\\sbasedon1\\outlinelevel1 heading 2;}{\\s30 Quote;}"
      "{\\s31\\sbasedon0 Intense Quote;;}{\\s32 quote;}{\\*\\cs10\\b\\i Strong;}{\\s33\\b0\\i0\\outlinelevel300 "
      "Block\\'20Text ; }{\\s34\\sbasedon Quotations;}{\\s35 Heading 3;}{\\s36 heading 2;}{\\s37 Heading 10;}"
      "{\\s38\\outlinelevel4 Heading 1;}}");
  // Paragraph and character styles land in one map keyed by their number, so \cs10 is looked up
  // just like \s30. Semicolons and blanks at the end of a name do not hinder the match, as
  // "Intense Quote;;" and "Block Text ;" show.
  read_stylesheet(stream, tables);
  EXPECT_EQ(tables.styles.at(2).outline_level, 1);
  EXPECT_EQ(tables.styles.at(2).based_on, 1);
  EXPECT_FALSE(tables.styles.at(0).quote);
  EXPECT_TRUE(tables.styles.at(30).quote);
  EXPECT_TRUE(tables.styles.at(31).quote);
  EXPECT_FALSE(tables.styles.at(32).quote);  // the names compare case-sensitively
  EXPECT_TRUE(tables.styles.at(10).bold);
  EXPECT_TRUE(tables.styles.at(10).italic);
  EXPECT_FALSE(tables.styles.at(33).bold);
  // A level of 300 is dropped, not clamped; likewise \sbasedon without a number leaves style 34
  // with no base.
  EXPECT_EQ(tables.styles.at(33).outline_level, std::nullopt);
  EXPECT_TRUE(tables.styles.at(33).quote);  // "Block Text", its byte decoded
  EXPECT_EQ(tables.styles.at(34).based_on, std::nullopt);
  EXPECT_TRUE(tables.styles.at(34).quote);
  // A heading style named without an outline level (LibreOffice's) takes its level from its name.
  EXPECT_EQ(tables.styles.at(35).outline_level, 2);
  // Levels are stored from zero, so "heading 2" gives 1, and unlike the quote names a heading name
  // matches in lower case too. "Heading 10" gives no level, and for style 38 the explicit
  // \outlinelevel4 wins over the 0 its name would give.
  EXPECT_EQ(tables.styles.at(36).outline_level, 1);
  EXPECT_EQ(tables.styles.at(37).outline_level, std::nullopt);
  EXPECT_EQ(tables.styles.at(38).outline_level, 4);
}

TEST(RtfHeader, ListsOverridesAndPnGroups) {
  RtfTables tables;
  RtfStream lists = stream_after_keyword(
      "{\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}{\\listlevel}\\listid7}"
      "{\\list{\\listlevel\\levelnfc23}}}");
  read_list_table(lists, tables);
  ASSERT_EQ(tables.lists.size(), 1u);  // the list without an id is dropped
  // \levelnfc23 makes a bullet level; \levelnfc0 and a level with no \levelnfc are both numbered.
  EXPECT_EQ(tables.lists.at(7), (std::vector<ListKind>{ListKind::bullet, ListKind::numbered, ListKind::numbered}));
  RtfStream overrides =
      stream_after_keyword("{\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\ls2}"
                           "{\\listoverride\\listid9\\ls3}}");
  read_list_overrides(overrides, tables);
  // The override for 2 names no list and takes 7, the id read just before it; 3 has its own id, 9.
  EXPECT_EQ(tables.overrides, (std::unordered_map<std::int32_t, std::int32_t>{{1, 7}, {2, 7}, {3, 9}}));
  // The lookup goes from override to list to level: 1 leads to list 7, whose level 0 is a bullet
  // and level 1 numbered. A gap at any of these steps yields bullet.
  EXPECT_EQ(list_kind(tables, 1, 0), ListKind::bullet);
  EXPECT_EQ(list_kind(tables, 1, 1), ListKind::numbered);
  EXPECT_EQ(list_kind(tables, 1, 5), ListKind::bullet);  // a missing level
  EXPECT_EQ(list_kind(tables, 3, 0), ListKind::bullet);  // a missing list
  EXPECT_EQ(list_kind(tables, 4, 0), ListKind::bullet);  // a missing override

  RtfStream bullet = stream_after_keyword("{\\pn\\pnlvlblt\\pntxtb x}");
  EXPECT_EQ(read_pn_kind(bullet), ListKind::bullet);
  RtfStream numbered = stream_after_keyword("{\\pn\\pnlvlbody\\pndec}");
  EXPECT_EQ(read_pn_kind(numbered), ListKind::numbered);
}

TEST(RtfHeader, InformationGroup) {
  TextMetadata metadata;
  RtfStream stream = stream_after_keyword(
      "{\\info{\\title  A   Title }{\\author Ann}{\\creatim\\yr2021\\mo3\\dy7\\hr9\\min5\\sec3}"
      "{\\revtim\\mo3}{\\creatim\\mo3}{\\keywords alpha; beta,ALPHA}{\\operator X}{\\*\\company Y}{\\subject S}"
      "{\\doccomm About {\\i it}}{\\title Second}{\\author   }}");
  read_info(stream, metadata);
  using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // Entries stand in order of first appearance, and a repeated key adds its value to the existing
  // entry, so both titles share one. The blank author, \revtim, the \creatim holding only a month,
  // \operator and \company add nothing. The creation time keeps hour and minute, while \sec3 still
  // gives 00 seconds.
  EXPECT_EQ(metadata.entries, (Entries{{"title", {"A Title", "Second"}},
                                       {"author", {"Ann"}},
                                       {"created", {"2021-03-07T09:05:00"}},
                                       {"keywords", {"alpha; beta,ALPHA"}},
                                       {"subject", {"S"}},
                                       {"description", {"About it"}}}));
  EXPECT_EQ(metadata.title, "Second");  // the last one wins
  // The blank second author does not overwrite the first, whereas a second title with text does
  // replace the title field.
  EXPECT_EQ(metadata.author, "Ann");
  EXPECT_EQ(metadata.category, "S");
  EXPECT_EQ(metadata.description, "About it");
  // Tags are split at semicolons and commas and deduplicated without regard to case, so "ALPHA"
  // falls to "alpha"; the keywords entry above keeps the raw string.
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(stream.cursor, stream.tokens.size());
}

TEST(RtfHeader, GroupText) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\\x A\\u233 eB}", "A\u00e9B"},     // the e after the escape is skipped
      {"{\\x A\\u233\\'e9B}", "A\u00e9B"},  // one accented letter
      {"{\\x a\\tab b\\line c\\~d\\{\\}\\\\}", "a b c d"},
      {"{\\x \\u-4064 x}", "\uf020"},
      {"{\\x \\u55296 xy}", "y"},  // a surrogate half gives nothing, still skips
      {"{\\x  in {\\b nested} text }", " in nested text "},
  };
  for (const auto& [group, text] : cases) {
    RtfStream stream = stream_after_keyword(group);
    EXPECT_EQ(group_text(stream), text) << group;
  }
  RtfStream cyrillic = stream_after_keyword("{\\x \\'cf\\'f0}", Encoding::Windows1251);
  EXPECT_EQ(group_text(cyrillic), "\u041f\u0440");
}

}  // namespace
}  // namespace nilvo

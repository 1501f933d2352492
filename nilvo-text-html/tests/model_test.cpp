// The built model of a few pages: what the builder makes of the walk's entries.

#include "nilvo-text-html/src/html/html.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nilvo {
namespace {

std::vector<std::int64_t> item_numbers(const TextModel& model) {
  std::vector<std::int64_t> numbers;
  for (const TextBlock& b : model.blocks)
    if (b.kind == TextBlockKind::ordered_item) numbers.push_back(b.number().value_or(0));
  return numbers;
}

TEST(HtmlModel, OrderedItemsCountFromTheListStart) {
  const std::pair<std::string, std::vector<std::int64_t>> cases[] = {
      {"<ol start='-2'><li>a</li><li>b</li><li>c</li></ol>", {-2, -1, 0}},
      {"<ol><li>a<ol start='7'><li>b</li></ol></li><li>c</li></ol>", {1, 7, 2}},
      // The last number there is stops the count instead of overflowing.
      {"<ol start='9223372036854775806'><li>a</li><li>b</li><li>c</li></ol>",
       {INT64_MAX - 1, INT64_MAX, INT64_MAX}},
  };
  for (const auto& [html, numbers] : cases) {
    auto model = html_text(html);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(item_numbers(*model), numbers) << html;
  }
  std::string long_list = "<ol>";
  for (int i = 0; i < 50'000; ++i) long_list += "<li>x</li>";
  auto model = html_text(long_list + "</ol>");
  ASSERT_TRUE(model.has_value());
  const auto numbers = item_numbers(*model);
  ASSERT_EQ(numbers.size(), 50'000u);
  EXPECT_EQ(numbers.back(), 50'000);
}

TEST(HtmlModel, NotesLinkAndHeadingsNest) {
  auto model = html_text(
      "<h1 id='top'>A</h1><h3>C</h3><h2>B</h2>"
      "<p>r<a epub:type='noteref' href='#n'>1</a><a href='#top'>up</a><a href='#gone'>x</a></p>"
      "<aside epub:type='footnote' id='n'><p>N</p></aside>");
  ASSERT_TRUE(model.has_value());
  std::vector<std::string> sections;
  std::vector<bool> refs_linked;
  bool callout_resolved = false;
  for (const TextBlock& b : model->blocks) {
    if (b.kind == TextBlockKind::section)
      sections.push_back(b.parts().title.value_or("") + "@" + std::to_string(b.parent.value_or(99)));
    if (b.kind == TextBlockKind::ref) refs_linked.push_back(b.parts().link.has_value());
    if (b.callout) callout_resolved = !b.dangling && b.kind == TextBlockKind::footnote;
  }
  // A jump from level 1 to 3 nests directly; the level-2 heading closes it.
  EXPECT_EQ(sections, (std::vector<std::string>{"A@0", "C@1", "B@1"}));
  EXPECT_EQ(refs_linked, (std::vector<bool>{true, false}));
  EXPECT_TRUE(callout_resolved);
}

// A heading inside an aside, a figure or a quotation is a section of it that
// ends with it: what follows is the outer section's again.
TEST(HtmlModel, HeadingsInAsidesFiguresAndQuotationsEndWithThem) {
  auto model = html_text(
      "<h1>Intro</h1><aside><h2>Note</h2><p>n</p></aside><figure><h3>Chart</h3><p>c</p></figure>"
      "<blockquote><h2>Quoted</h2><p>q</p></blockquote><p>after</p><h2>Two</h2><p>t</p>");
  ASSERT_TRUE(model.has_value());
  const auto& blocks = model->blocks;
  const auto parent_of = [&](const TextBlock& b) -> const TextBlock& {
    return blocks[static_cast<std::size_t>(b.parent.value_or(0))];
  };
  std::vector<std::string> sections;
  for (const TextBlock& b : blocks) {
    if (b.kind != TextBlockKind::section) continue;
    const TextBlock& up = parent_of(b);
    sections.push_back(b.parts().title.value_or("") + " in " +
                       (up.kind == TextBlockKind::section ? up.parts().title.value_or("") : std::string(kind_word(up).value_or("root"))));
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"Intro in root", "Note in blockquote", "Chart in blockquote",
                                                "Quoted in blockquote", "Two in Intro"}));
  std::vector<std::string> paragraphs;
  for (const TextBlock& b : blocks)
    if (b.kind == TextBlockKind::paragraph)
      paragraphs.push_back(std::string(b.own_text.view()) + " in " + parent_of(b).parts().title.value_or("-"));
  EXPECT_EQ(paragraphs, (std::vector<std::string>{"n in Note", "c in Chart", "q in Quoted", "after in Intro",
                                                  "t in Two"}));
}

// What the builder keeps of each block, in order: its kind, place, flags, texts, names and links.
std::vector<std::string> block_lines(const TextModel& model) {
  std::vector<std::string> lines;
  for (std::uint64_t k = 0; k < model.blocks.size(); ++k) {
    const TextBlock& b = model.blocks[k];
    const TextBlockParts& parts = b.parts();
    std::string line = std::string(kind_word(b).value_or("root")) + " in " + std::to_string(b.parent.value_or(0)) +
                       (b.callout ? " call" : "") + (b.dangling ? " dangling" : "") + (b.cell ? " cell" : "") +
                       " [" + std::string(b.own_text.view()) + "] [" + std::string(block_text(model, k)) + "] " +
                       parts.title.value_or("-") + " " + parts.name.value_or("-") + " note " +
                       std::to_string(parts.note.value_or(0)) + " link " + std::to_string(parts.link.value_or(0)) +
                       " number " + std::to_string(b.number().value_or(0)) + " calls";
    for (std::uint64_t call : parts.extras().callouts) line += " " + std::to_string(call);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The reader hands the walk's events to the builder a run at a time: what
// stands open across a run's end (a section, a list and its item, a
// quotation, a note called before it and written after) builds as from the
// whole draft at once, and the last run is built too.
TEST(HtmlModel, TheWalkInRunsBuildsTheModelOfTheWholeDraft) {
  std::string page = "<h1 id='top'>Start</h1><p>Called<a epub:type='noteref' href='#late'>1</a> early.</p><ul><li>"
                     "<blockquote><p>Quoted first.</p>";
  for (int k = 0; k < 3000; ++k) page += "<p id='p" + std::to_string(k) + "'>Line " + std::to_string(k) + "</p>";
  page += "</blockquote></li><li>Second item</li></ul>"
          "<table><tr><th>a</th></tr><tr><td>cell<aside epub:type='footnote' id='c'>Cell note.</aside></td></tr></table>"
          "<dl><dt>Term</dt><dd>Detail</dd></dl><p><a href='#top'>up</a> loose</p>"
          "<aside epub:type='footnote' id='late'><p>The late note.</p></aside><p>The end.</p>";
  auto draft = html_draft(page);
  ASSERT_TRUE(draft.has_value());
  ASSERT_GT(draft->size(), 3 * 1024u);
  const TextModel whole = build_text_model(std::move(*draft));
  auto in_runs = html_text(page);
  ASSERT_TRUE(in_runs.has_value());
  const std::vector<std::string> lines = block_lines(*in_runs);
  EXPECT_EQ(lines, block_lines(whole));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("[The end.]"), std::string::npos) << lines.back();
  // The early call finds the note written runs later (the cell's note stands
  // at its call, with no call-out of its own).
  std::vector<bool> calls_linked;
  for (const TextBlock& b : in_runs->blocks)
    if (b.callout) calls_linked.push_back(!b.dangling);
  EXPECT_EQ(calls_linked, std::vector<bool>{true});
}

TEST(HtmlModel, AnEmptyOrAllHiddenPageIsTheRootAlone) {
  for (std::string_view html : {"", "   ", "<nav><p>x</p></nav><div aria-hidden='true'>y</div><!-- c -->"}) {
    auto model = html_text(html);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->blocks.size(), 1u) << html;
  }
}

}  // namespace
}  // namespace nilvo

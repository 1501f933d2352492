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

TEST(HtmlModel, AnEmptyOrAllHiddenPageIsTheRootAlone) {
  for (std::string_view html : {"", "   ", "<nav><p>x</p></nav><div aria-hidden='true'>y</div><!-- c -->"}) {
    auto model = html_text(html);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->blocks.size(), 1u) << html;
  }
}

}  // namespace
}  // namespace nilvo

#include "nilvo-lines/src/lines/lines.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

std::vector<std::string> texts(const LinesAdapter& source) {
  std::vector<std::string> out;
  for (NodeId id : source.children(source.root())) out.push_back(source.default_value(id)->as_text());
  return out;
}

TEST(LinesFromText, CutsAtLineFeeds) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb", {"a\rb"}},        // a lone carriage return is text
      {"a\r", {"a\r"}},          // also at the very end
      {"a\r\r\n", {"a\r"}},      // only the one before the line feed goes
      {"\n", {""}},
      {"", {}},
      {"\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},  // nothing is dropped
  };
  for (const auto& [text, lines] : cases) {
    const LinesAdapter source = lines_from_text(text);
    EXPECT_EQ(texts(source), lines) << text;
    EXPECT_EQ(source.line_count(), lines.size()) << text;
  }
}

TEST(LinesAdapter, AnswersTheRootAndItsLines) {
  const LinesAdapter source = lines_from_text("a\n \t\u3000\nb");
  EXPECT_EQ(source.root(), 0u);
  EXPECT_EQ(source.children(0), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_TRUE(source.children(1).empty());
  EXPECT_EQ(source.name(0), std::nullopt);
  EXPECT_EQ(source.name(2), "line");
  EXPECT_EQ(source.parent(0), std::nullopt);
  EXPECT_EQ(source.parent(3), NodeId{0});
  EXPECT_TRUE(source.traits(1).empty());
  EXPECT_EQ(source.traits(2), std::vector<std::string>{"blank"});  // ideographic space too
  EXPECT_EQ(source.default_value(0), std::nullopt);
  EXPECT_EQ(source.default_value(2)->as_text(), " \t\u3000");  // kept unchanged
  EXPECT_EQ(source.metadata(0, "n-lines")->as_int(), 3);
  EXPECT_EQ(source.metadata(0, "n-blank")->as_int(), 1);
  EXPECT_EQ(source.metadata(0, "n"), std::nullopt);
  EXPECT_EQ(source.metadata(3, "n")->as_int(), 3);
  EXPECT_EQ(source.metadata(2, "blank")->as_bool(), true);
  EXPECT_EQ(source.metadata(1, "blank")->as_bool(), false);
  EXPECT_EQ(source.metadata(1, "n-lines"), std::nullopt);
  const auto root_names = source.metadata_names(0);
  EXPECT_EQ(std::vector<std::string_view>(root_names.begin(), root_names.end()),
            (std::vector<std::string_view>{"n-lines", "n-blank"}));
  const auto line_names = source.metadata_names(1);
  EXPECT_EQ(std::vector<std::string_view>(line_names.begin(), line_names.end()),
            (std::vector<std::string_view>{"n", "blank"}));
  EXPECT_EQ(source.property(1, "n"), std::nullopt);
  EXPECT_FALSE(source.defines_references());
}

TEST(LinesAdapter, IdsPastTheLastLineAreNoNodes) {
  const LinesAdapter source = lines_from_text("a\nb\nc\n");
  for (NodeId id : {NodeId{4}, NodeId{1000}, ~NodeId{0}}) {
    EXPECT_EQ(source.name(id), std::nullopt) << id;
    EXPECT_EQ(source.parent(id), std::nullopt) << id;
    EXPECT_EQ(source.default_value(id), std::nullopt) << id;
    EXPECT_EQ(source.metadata(id, "n"), std::nullopt) << id;
    EXPECT_TRUE(source.metadata_names(id).empty()) << id;
    EXPECT_TRUE(source.traits(id).empty()) << id;
    EXPECT_TRUE(source.children(id).empty()) << id;
    EXPECT_FALSE(source.is_attached(id)) << id;
  }
  const LinesAdapter empty = lines_from_text("");
  EXPECT_TRUE(empty.children(0).empty());
  EXPECT_EQ(empty.metadata(0, "n-lines")->as_int(), 0);
  EXPECT_EQ(empty.metadata(0, "n-blank")->as_int(), 0);
}

}  // namespace
}  // namespace nilvo

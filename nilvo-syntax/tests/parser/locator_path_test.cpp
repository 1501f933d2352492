// The path of a reference target ("doc.json!/items/0"): only steps, from the
// leading "/" to the end of the text, under the parser's nesting bound.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace nilvo {
namespace {

TEST(LocatorPath, StepsOnly) {
  const auto items = parse_locator_path("/items/0");
  ASSERT_TRUE(items.has_value()) << items.error().display();
  ASSERT_EQ(items->size(), 2u);
  for (const Step& step : *items) EXPECT_EQ(step.kind(), StepKind::Step);

  const auto filtered = parse_locator_path("//a[::b = \"x\"]/c");
  ASSERT_TRUE(filtered.has_value()) << filtered.error().display();
  ASSERT_EQ(filtered->size(), 2u);
  const auto* first = std::get_if<PlainStep>(&filtered->front().node);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->predicates.size(), 1u);

  // Nothing may follow the steps, and the arrow argument's forms are no path.
  for (const char* text : {"", "items/0", "/a::b", "/a @| count", "/a | upper", "::b", "^/a", "/a)", "/a["}) {
    EXPECT_FALSE(parse_locator_path(text).has_value()) << text;
  }
}

TEST(LocatorPath, KeepsTheNestingBound) {
  std::string deep = "/a";
  for (int i = 0; i < 70; ++i) deep = "(" + deep + ")";
  const auto refused = parse_locator_path(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find(nesting_message()), std::string::npos) << refused.error().display();

  std::string shallow = "/a";
  for (int i = 0; i < 8; ++i) shallow = "(" + shallow + ")";
  EXPECT_TRUE(parse_locator_path(shallow).has_value());
}

}  // namespace
}  // namespace nilvo

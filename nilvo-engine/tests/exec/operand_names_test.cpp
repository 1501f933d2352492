/*
 * Checks two naming helpers of the syntax library: one splits a prefixed name at its first colon,
 * the other finds the field name that an operand expression gives. The split is driven by a table
 * of names, the field name by expression nodes built by hand, so no query text is parsed. Both
 * helpers can return views into their input, which the tests check by comparing data pointers. The
 * local field_name wrapper copies the view into a string, so its result does not depend on the
 * expression's lifetime.
 */
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {
namespace {

using nilvo::test::literal_expr;
using nilvo::test::path_with;

TEST(SplitPrefixedName, SplitsAtTheFirstColonOnly) {
  struct Case {
    std::string_view name;
    std::optional<std::pair<std::string_view, std::string_view>> split;
  };
  // A split needs text on both sides of the first colon. "a::b" gives "a" and ":b", since the rest
  // may itself begin with a colon, while ":a:b" is refused for its empty prefix although a second
  // colon follows.
  const Case cases[] = {
      {"env:tool", std::pair{"env", "tool"}},
      {"a:b:c", std::pair{"a", "b:c"}},
      {"a::b", std::pair{"a", ":b"}},
      {"a:b:", std::pair{"a", "b:"}},
      {"\xc3\xa9:x", std::pair{"\xc3\xa9", "x"}},
      {":tool", std::nullopt},
      {":a:b", std::nullopt},
      {"tool:", std::nullopt},
      {":", std::nullopt},
      {"tool", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<PrefixedName> got = split_prefixed_name(c.name);
    ASSERT_EQ(got.has_value(), c.split.has_value()) << c.name;
    // A mismatch has already left the test at the assertion above, so both optionals are empty
    // here and the lines below can dereference both.
    if (!got) continue;
    EXPECT_EQ(got->prefix, c.split->first) << c.name;
    EXPECT_EQ(got->rest, c.split->second) << c.name;
    // Borrowed from the name itself.
    EXPECT_EQ(got->prefix.data(), c.name.data());
  }
}

Expr wrap_outer(Expr inner) { return Expr(ExprNode(ExprOuter{make_expr(std::move(inner.node))})); }

std::optional<std::string> field_name(const Expr& e) {
  std::optional<std::string_view> name = expression_field_name(e);
  if (!name) return std::nullopt;
  return std::string(*name);
}

TEST(ExpressionFieldName, ByOperandKind) {
  EXPECT_EQ(field_name(test::property("price")), "price");
  EXPECT_EQ(field_name(test::core("depth")), "depth");
  EXPECT_EQ(field_name(path_with(Projection{ProjectionKind::Adapter, "size"})), "size");
  EXPECT_EQ(field_name(path_with(Projection{ProjectionKind::Property, std::nullopt})), std::nullopt);
  EXPECT_EQ(field_name(path_with(std::nullopt)), std::nullopt);

  EXPECT_EQ(field_name(Expr(ExprNode(ExprField{"title", make_expr(ExprNode(ExprTopic{}))}))), "title");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprValueMeta{"unit", nullptr}))), "unit");

  // A RecallRef carries an index and a name, and its kind decides which one counts: by_position
  // holds 3 and an empty name, so it names nothing.
  RecallRef by_name{RecallKind::Name, 0, "w"};
  RecallRef by_position{RecallKind::Position, 3, ""};
  EXPECT_EQ(field_name(Expr(ExprNode(ExprRecall{by_name}))), "w");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprRecall{by_position}))), std::nullopt);
  EXPECT_EQ(field_name(Expr(ExprNode(ExprRecall{RecallRef{}}))), std::nullopt);
  EXPECT_EQ(field_name(Expr(ExprNode(ExprPeerReg{by_name, nullptr}))), "w");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprPeerReg{by_position, nullptr}))), std::nullopt);

  EXPECT_EQ(field_name(Expr(ExprNode(ExprOrdinal{}))), "ordinal");

  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdge{}))), "edge");
  // Only a Property projection with a key replaces the fixed word. A Property without a key and a
  // Core "id" both fall back to "edge", and the plural form below follows the same rule.
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdge{Projection{ProjectionKind::Property, "weight"}}))), "weight");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdge{Projection{ProjectionKind::Property, std::nullopt}}))), "edge");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdge{Projection{ProjectionKind::Core, "id"}}))), "edge");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdges{}))), "edges");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdges{Projection{ProjectionKind::Adapter, "x"}}))), "edges");
  EXPECT_EQ(field_name(Expr(ExprNode(ExprEdges{Projection{ProjectionKind::Property, "label"}}))), "label");

  ExprContext context;
  context.projection = Projection{ProjectionKind::Core, "depth"};
  EXPECT_EQ(field_name(Expr(ExprNode(std::move(context)))), "depth");
  ExprContext bare_context;
  bare_context.level = 1;
  EXPECT_EQ(field_name(Expr(ExprNode(std::move(bare_context)))), std::nullopt);

  EXPECT_EQ(field_name(literal_expr(Value::text("x"))), std::nullopt);
  EXPECT_EQ(field_name(Expr(ExprNode(ExprTopic{}))), std::nullopt);
  EXPECT_EQ(field_name(Expr(ExprNode(ExprParam{"p"}))), std::nullopt);
  // A projection with a key is not enough by itself: on this operand the key "k" gives no name.
  EXPECT_EQ(field_name(Expr(ExprNode(ExprCapsae{Projection{ProjectionKind::Property, "k"}}))), std::nullopt);
}

TEST(ExpressionFieldName, OuterTakesTheNameOfWhatItWraps) {
  EXPECT_EQ(field_name(wrap_outer(Expr(ExprNode(ExprField{"year", nullptr})))), "year");
  EXPECT_EQ(field_name(wrap_outer(wrap_outer(test::property("k")))), "k");
  EXPECT_EQ(field_name(wrap_outer(literal_expr(Value::integer(1)))), std::nullopt);
  // A wrapper around a null pointer must give no name rather than be followed.
  EXPECT_EQ(field_name(Expr(ExprNode(ExprOuter{nullptr}))), std::nullopt);

  // The lookup, and the destruction of deep at the end of the test, must cope with 100000 nested
  // wrappers; recursion with one stack frame per level could exhaust the stack here.
  Expr deep = Expr(ExprNode(ExprOrdinal{}));
  for (int i = 0; i < 100000; ++i) deep = wrap_outer(std::move(deep));
  EXPECT_EQ(field_name(deep), "ordinal");
}

TEST(ExpressionFieldName, BorrowsFromTheOperand) {
  Expr e = test::property("price");
  std::optional<std::string_view> name = expression_field_name(e);
  ASSERT_TRUE(name);
  // The view points at the key stored inside e, so it holds only while e lives and its key is
  // unchanged. That is why e is a named variable here and not a temporary.
  EXPECT_EQ(name->data(), std::get<ExprPath>(e.node).branch.projection->key->data());
}

}  // namespace
}  // namespace nilvo

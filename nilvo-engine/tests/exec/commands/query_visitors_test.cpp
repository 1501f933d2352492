// The common walk over a parsed query and the two join analyses on it.

#include "nilvo-syntax/src/walk/walk.hpp"
#include "nilvo-engine/tests/exec/commands/unchecked_parse.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_unchecked;

// The expression of "= expr" (or of a "def &p($p): …" query ending in it).
Expr head_expression(const std::string& text) {
  Query query = parse_unchecked(text);
  if (query.pipeline.empty() || query.pipeline.front().kind() != PushKind::Expr) {
    ADD_FAILURE() << "no expression head: " << text;
    return Expr();
  }
  return std::move(std::get<ExprStage>(query.pipeline.front().node).expr);
}

TEST(JoinReference, IsTheLargestBoundNodeAnywhereBelow) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"= $*::a", 0},
      {"= ::a + 1", 0},
      {"= $$3::a + $$1::b", 3},
      {"= (::a | [::b = $$4::c])", 4},
      {"= \"${::x | [::y = $$2::a]}\"", 2},
      {"= %(a = $$5::x; b = 1)", 5},
      {"= (::a ?= 1 ? $$6::x : 2)", 6},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(max_join_reference(head_expression(text)), expected) << text;

  // Inside a sub-query stage, a map's inner stage, and an arrow's scope steps.
  Query sub = parse_unchecked("/a | .n(/x[::k = $$2::k])");
  EXPECT_EQ(max_join_reference(sub.pipeline.front()), 2u);
  Query map = parse_unchecked("/a $| [::x = $$3::a]");
  EXPECT_EQ(max_join_reference(map.pipeline.front()), 3u);
  Query scope = parse_unchecked("/a<--(/s[::k = $$7::k]::y)");
  ASSERT_EQ(scope.branches.size(), 1u);
  EXPECT_EQ(max_join_reference(scope.branches.front().steps.back()), 7u);
}

TEST(ContextReads, AreTheCapsaScopeOperands) {
  const std::pair<const char*, bool> reads[] = {
      {"= $ord + 1", true},       {"= \"${$1}\"", true},     {"= $_", true},
      {"= _::x", true},           {"= $$0::x", true},        {"= $.total", true},
      {"= @.", true},             {"= %+", true},            {"= ((m))/x", true},
      {"= (::a | [$_ = 1])", true}, {"= $$1::x", false},      {"= 1 + 2", false},
      {"= ::a", false},           {"= now()", false},        {"= @*", false},
  };
  for (const auto& [text, expected] : reads) EXPECT_EQ(refers_to_context(head_expression(text)), expected) << text;

  // A parameter reference reads nothing of the context.
  EXPECT_FALSE(refers_to_context(Expr(ExprParam{"v"})));
}

// Records the kind of every expression and stage in visiting order.
class Recorder final : public TreeVisitor {
 public:
  std::vector<std::string> seen;
  WalkStep visit(const TreeNode& node) override {
    if (const auto* const* e = std::get_if<const Expr*>(&node.node)) {
      seen.push_back(std::string(kind_word((*e)->kind())) + (node.in_hole ? "@hole" : ""));
    } else if (const auto* const* p = std::get_if<const Push*>(&node.node)) {
      seen.push_back("stage " + std::string(kind_word((*p)->kind())));
    } else if (std::holds_alternative<const Query*>(node.node)) {
      seen.push_back("query");
    }
    return WalkStep::Enter;
  }
};

TEST(TreeWalk, VisitsInFieldOrder) {
  Query query = parse_unchecked("/a[::x = 1] <=> /b[::k = _::k] | upper | .n(\"${::y}\" + 2)");
  Recorder recorder;
  walk_tree(TreeNode{&query}, recorder);
  // The joined query first, then the driver's branch, then the pipeline; a
  // hole's expression is marked as such.
  const std::vector<std::string> order = {"query", "query", "path", "outer", "path", "path", "literal",
                                          "stage cmd", "stage expr-push", "arith", "interp", "path@hole", "literal"};
  EXPECT_EQ(recorder.seen, order);
}

// Deeper than any parser limit: the walk has its own stack.
TEST(TreeWalk, ReachesTheBottomOfDeepTrees) {
  constexpr int depth = 50000;
  Expr deep(ExprContext{7, std::nullopt, {}});
  for (int i = 0; i < depth; ++i) deep = Expr(ExprNeg{make_expr(std::move(deep))});
  EXPECT_EQ(max_join_reference(deep), 7u);
  EXPECT_FALSE(refers_to_context(deep));

  Expr topic(ExprTopic{});
  for (int i = 0; i < depth; ++i) topic = Expr(ExprArith{make_expr(Expr(ExprLiteral{Value::integer(1)})),
                                                         make_expr(std::move(topic)), ArithOp::Add});
  EXPECT_TRUE(refers_to_context(topic));

  // A filter under a chain of map stages.
  Query filter = parse_unchecked("/a | [::x = $$9::a]");
  Push stage = std::move(filter.pipeline.front());
  for (int i = 0; i < 2000; ++i) stage = Push{MapStage{std::make_unique<Push>(std::move(stage))}};
  EXPECT_EQ(max_join_reference(stage), 9u);
  // Taken apart from the inside out, so the chain's destruction stays shallow.
  while (auto* map = std::get_if<MapStage>(&stage.node)) {
    std::unique_ptr<Push> inner = std::move(map->stage);
    stage = std::move(*inner);
  }
}

class StopAtFirstLiteral final : public TreeVisitor {
 public:
  int literals = 0;
  int after = 0;
  WalkStep visit(const TreeNode& node) override {
    if (literals > 0) ++after;
    const auto* const* e = std::get_if<const Expr*>(&node.node);
    if (e != nullptr && (*e)->kind() == ExprKind::Literal) {
      ++literals;
      return WalkStep::Stop;
    }
    return e != nullptr && (*e)->kind() == ExprKind::Piped ? WalkStep::Skip : WalkStep::Enter;
  }
};

TEST(TreeWalk, SkipLeavesOutChildrenAndStopEnds) {
  Query query = parse_unchecked("= (::a | [::b = 1]) + 2 + 3");
  StopAtFirstLiteral visitor;
  walk_tree(TreeNode{&query}, visitor);
  EXPECT_EQ(visitor.literals, 1);  // the 1 inside the skipped pipe is never seen; 2 stops the walk
  EXPECT_EQ(visitor.after, 0);
}

// The "$$N" levels a walk meets, in order.
class Levels final : public TreeVisitor {
 public:
  std::vector<std::int64_t> seen;
  WalkStep visit(const TreeNode& node) override {
    if (const auto* const* e = std::get_if<const Expr*>(&node.node)) {
      if (const auto* c = std::get_if<ExprContext>(&(*e)->node); c != nullptr && c->level) seen.push_back(*c->level);
    }
    return WalkStep::Enter;
  }
};

TEST(TreeWalk, ReachesDefinitionBodiesOfEveryKind) {
  auto table = parse_definitions_text(
      "def &q: /a[::k = $$2::k] ;\n"
      "def &p: | upper | .n($$3::x) @| [1] ;\n"
      "def &r: [::k = $$4::k][2][::j = $$5::j] ;\n"
      "macro &m: ^ | [::k = $$6::k] ;");
  ASSERT_TRUE(table.has_value()) << table.error();
  std::vector<std::vector<std::int64_t>> found;
  for (const Definition& d : *table) {
    Levels levels;
    walk_tree(d, levels);
    found.push_back(levels.seen);
  }
  EXPECT_EQ(found, (std::vector<std::vector<std::int64_t>>{{2}, {3}, {4, 5}, {6}}));
}

}  // namespace
}  // namespace nilvo

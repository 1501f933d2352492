// The stage analyses the dispatcher and the join filter ask: absent join
// nodes, bare topic properties, peer reads; and the shell and environment
// questions over stages nested in expressions.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"
#include "nilvo-engine/tests/exec/commands/unchecked_parse.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_unchecked;

// The condition of the query's first stage, a filter.
const Predicate* filter_condition(const Query& query) {
  if (query.pipeline.empty() || query.pipeline.front().kind() != PushKind::Filter) return nullptr;
  return &std::get<FilterStage>(query.pipeline.front().node).predicate;
}

TEST(AbsentJoin, OnlyAnEmptyEntryInsideTheTupleCounts) {
  // The first joined expression has a node, the second none.
  const std::vector<BoundNode> tuple = {{true, 7}, {false, 0}};
  const std::pair<const char*, bool> cases[] = {
      {"/a | [$$2::x = ::x]", true},
      {"/a | [$$1::x = ::x]", false},
      {"/a | [$$3::x = ::x]", false},  // beyond the tuple
      {"/a | [$$0::x = ::x]", false},  // 0 reads as 1
      {"/a | [$*::x = ::x]", false},
      {"/a | [::y = 1 && $$2::x = 2]", true},
      // A piped chain is judged by its innermost input alone.
      {"/a | [($$2::x | count) = 1]", true},
      {"/a | [((::x | [::k = $$2::k]) | count) = 1]", false},
      // Nested queries of sub-query steps are not looked into; other steps are.
      {"/a | [/b(.(/c[::k = $$2::k])/d) = 1]", false},
      {"/a | [/b(/c[::k = $$2::k]/d) = 1]", true},
  };
  for (const auto& [text, expected] : cases) {
    const Query query = parse_unchecked(text);
    const Predicate* condition = filter_condition(query);
    ASSERT_NE(condition, nullptr) << text;
    EXPECT_EQ(refers_to_absent_join(*condition, tuple), expected) << text;
  }
  // With every entry filled nothing is absent.
  const Query query = parse_unchecked("/a | [$$2::x = ::x]");
  const std::vector<BoundNode> full = {{true, 7}, {true, 8}};
  EXPECT_FALSE(refers_to_absent_join(*filter_condition(query), full));
}

TEST(AbsentJoin, APipedChainOfAnyLengthStaysFlat) {
  // (((…($$2::x | count)…) | count) built by hand far beyond the parser's nesting.
  Expr chain;
  chain.node = ExprContext{2, Projection{ProjectionKind::Property, "x"}, {}};
  for (int level = 0; level < 5000; ++level) {
    ExprPiped piped;
    piped.input = std::make_unique<Expr>(std::move(chain));
    chain = Expr();
    chain.node = std::move(piped);
  }
  Predicate condition;
  condition.node = PredicateTruth{std::move(chain)};
  const std::vector<BoundNode> tuple = {{true, 1}, {false, 0}};
  EXPECT_TRUE(refers_to_absent_join(condition, tuple));
  // Taken apart from the top so the test's own teardown stays shallow.
  Expr rest = std::move(std::get<PredicateTruth>(condition.node).expr);
  while (auto* piped = std::get_if<ExprPiped>(&rest.node)) {
    std::unique_ptr<Expr> inner = std::move(piped->input);
    rest = std::move(*inner);
  }
}

TEST(TopicProperties, BarePropertiesOnceEachInFirstSeenOrder) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"/a +| %(a = ::name; b = ::name; c = ::id)", {"name", "id"}},
      {"/a | .t(::b + ::a + ::b)", {"b", "a"}},
      // A path with steps or a start is no bare read; bare reads in its predicates are.
      {"/a | [/x/y::name = 1]", {}},
      {"/a | [/x[::k = 1]::name = 1]", {"k"}},
      {"/a | [$$1::name = 1]", {}},
      {"/a | [::x = 1]", {"x"}},
      {"/a | /b[::k = 1]::name", {"k"}},  // a navigation stage is walked
      {"/a $| [::k = 1]", {"k"}},  // a map's inner stage
      // Sub-query stages read other nodes, wherever they stand.
      {"/a | .n(/b[::k = 1]::name)", {}},
      // Nested queries of sub-query steps are walked.
      {"/a | [/x(.(/c[::q = 1])/d) = 1]", {"q"}},
  };
  for (const auto& [text, expected] : cases) {
    const Query query = parse_unchecked(text);
    ASSERT_FALSE(query.pipeline.empty()) << text;
    EXPECT_EQ(topic_property_names(query.pipeline.front()), expected) << text;
  }
}

TEST(PeerReads, CapsaeAndPeerRegistersOutsideSubQueries) {
  const std::pair<const char*, bool> cases[] = {
      {"/a | .t(@*)", true},
      {"/a | [/b:.n = 1]", true},
      {"/a | /b[::k = @*]", true},  // a navigation stage is walked
      {"/a | .t(::x + $ord)", false},
      {"/a | .n(/b[::k = @*])", false},          // a sub-query stage
      {"/a | [/x(.(/c[::k = @*])/d) = 1]", false},  // a sub-query step
  };
  for (const auto& [text, expected] : cases) {
    const Query query = parse_unchecked(text);
    ASSERT_FALSE(query.pipeline.empty()) << text;
    EXPECT_EQ(uses_peer_registers(query.pipeline.front()), expected) << text;
  }
  // A map whose inner stage is a sub-query stage (the parser has no spelling for it).
  for (const char* inner : {"/a | .n(/b[::k = @*])", "/a | .t(@*)"}) {
    Query query = parse_unchecked(inner);
    ASSERT_EQ(query.pipeline.size(), 1u) << inner;
    MapStage map;
    map.stage = std::make_unique<Push>(std::move(query.pipeline.front()));
    Push stage;
    stage.node = std::move(map);
    const bool is_subcontext = stage.kind() == PushKind::Map &&
                               std::get<MapStage>(stage.node).stage->kind() == PushKind::Subcontext;
    EXPECT_EQ(uses_peer_registers(stage), !is_subcontext) << inner;
    EXPECT_TRUE(topic_property_names(stage).empty()) << inner;
  }
}

TEST(ShellAndEnvironments, StagesInsideExpressionsAreSeen) {
  const std::pair<const char*, bool> shell[] = {
      {"/a | .t((::x | sh(\"ls\")))", true},
      {"/a | /b | sh(\"ls\")", true},
  };
  for (const auto& [text, expected] : shell) EXPECT_EQ(uses_shell(parse_unchecked(text)), expected) << text;
  // The parser refuses unknown commands; renamed by hand, near misses do not count.
  for (const char* name : {"sha", "SH", "s"}) {
    Query query = parse_unchecked("/a | sh(\"ls\")");
    ASSERT_EQ(query.pipeline.size(), 1u);
    query.pipeline[0].call()->name = name;
    EXPECT_FALSE(uses_shell(query)) << name;
  }

  const std::vector<EnvironmentCommandRef> one = environment_commands(parse_unchecked("/a @| p:cmd"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "p:cmd");
  EXPECT_TRUE(one[0].aggregation);
  const std::vector<EnvironmentCommandRef> nested = environment_commands(parse_unchecked("/a | .t((::x | p:cmd))"));
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_FALSE(nested[0].aggregation);
}

}  // namespace
}  // namespace nilvo

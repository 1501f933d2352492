/*
 * Checks how an anchor becomes a list of node ids, and how node names are tested against patterns.
 * Mark anchors are answered from the list of marks alone, while an expression anchor is evaluated,
 * its value flattened to ids, repeats removed, and ids that are not nodes of the source dropped.
 * The later tests take the flattening, the removal of repeats and the name tests one by one. The
 * sources count the questions put to them, so a test can also show that nothing was asked. Tests
 * that evaluate an expression open a RunFrameScope first.
 */
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::RunFrameScope;
using nilvo::testing::TreeSource;
using nilvo::testing::ValueSource;
namespace build = nilvo::test;

// Serves both as a mark position far out of range and as the node id that the integer -1 turns
// into.
constexpr NodeId all_ones = std::numeric_limits<NodeId>::max();

// Leaves expr unset; a name or index is passed only for the kinds that read one.
Anchor anchor_of(AnchorKind kind, std::string name = {}, std::uint64_t index = 0) {
  Anchor a(kind);
  a.name = std::move(name);
  a.index = index;
  return a;
}

Anchor expression_anchor(Expr expr) {
  Anchor a(AnchorKind::NodeId);
  a.expr = make_expr(std::move(expr));
  return a;
}

// An expression whose one value is the List of the values.
Anchor yielding(std::vector<Value> values) {
  return expression_anchor(build::literal_expr(list_value(std::move(values))));
}

// "$$level:::id", "(name):::id": the id of a bound node, of a mark's node.
Expr bound_id(std::int64_t level) {
  // Levels count from 1: with nodes 41 and 42 bound, level 2 gives 42.
  ExprContext context;
  context.level = level;
  context.projection = Projection{ProjectionKind::Core, "id"};
  return Expr(std::move(context));
}
Expr mark_id(std::string name) {
  ExprPath path;
  path.branch.anchor = Anchor(AnchorKind::Mark);
  path.branch.anchor.name = std::move(name);
  path.branch.projection = Projection{ProjectionKind::Core, "id"};
  return Expr(std::move(path));
}

Value record_with_id(Value id) {
  Fields fields;
  record_push_field(fields, "name", Value::text("n"));
  record_push_field(fields, "id", std::move(id));
  // If this second field were read as well, 1234 would turn up in the raw list that the test below
  // compares.
  record_push_field(fields, "id", Value::integer(1234));  // only the first "id" counts
  return Value::record(std::move(fields));
}

// The marks run from outermost to innermost, so a single mark by name is looked up from the end:
// "x" gives 3, not 1. An anchor that fits no mark gives an empty list, not an error.
TEST(ResolveAnchor, MarksByNamePositionAndKind) {
  ValueSource t(50);
  const std::vector<Mark> marks = {Mark{"x", 1}, Mark{std::nullopt, 2}, Mark{"x", 3}};
  JoinState state;
  const EvalEnv env{&state, {}, nullptr};
  struct Case {
    const char* what;
    Anchor anchor;
    std::vector<NodeId> want;
  };
  // Mark positions start at 1, so 0 is as empty as 4. The largest index guards the bounds check
  // against arithmetic that wraps round.
  Case cases[] = {
      {"current", anchor_of(AnchorKind::None), {8}},
      {"root", anchor_of(AnchorKind::Anchored), {50}},
      {"mark x: the innermost", anchor_of(AnchorKind::Mark, "x"), {3}},
      {"mark X: bytes compared", anchor_of(AnchorKind::Mark, "X"), {}},
      {"mark y: none", anchor_of(AnchorKind::Mark, "y"), {}},
      {"marks named x", anchor_of(AnchorKind::MarksName, "x"), {1, 3}},
      {"all marks, unnamed too", anchor_of(AnchorKind::MarksAll), {1, 2, 3}},
      {"position 1", anchor_of(AnchorKind::MarkIndex, {}, 1), {1}},
      {"position 2: the unnamed one", anchor_of(AnchorKind::MarkIndex, {}, 2), {2}},
      {"position 3", anchor_of(AnchorKind::MarkIndex, {}, 3), {3}},
      {"position 0", anchor_of(AnchorKind::MarkIndex, {}, 0), {}},
      {"position 4", anchor_of(AnchorKind::MarkIndex, {}, 4), {}},
      {"position 2^64-1", anchor_of(AnchorKind::MarkIndex, {}, all_ones), {}},
      {"last mark", anchor_of(AnchorKind::MarkTop), {3}},
  };
  RunFrameScope run;
  for (Case& c : cases) {
    // An expression beside the kind would show if it were evaluated.
    c.anchor.expr = make_expr(build::property("probe"));
    // Node 8 was never added to this source and still comes back as the current node, because only
    // expression results are checked against the source.
    EXPECT_EQ(resolve_anchor(t, c.anchor, 8, env, marks), c.want) << c.what;
  }
  EXPECT_EQ(t.property_asks("probe"), 0);  // no kind but the expression evaluates
  EXPECT_EQ(t.children_calls + t.name_calls + t.name_is_calls, 0);

  // Without marks the result is empty; there is no falling back to the current node or the root.
  EXPECT_TRUE(resolve_anchor(t, anchor_of(AnchorKind::MarkTop), 0, env, {}).empty());
  EXPECT_TRUE(resolve_anchor(t, anchor_of(AnchorKind::MarksAll), 0, env, {}).empty());
}

TEST(ResolveAnchor, ExpressionIdsAreDistinctAndAttached) {
  // 5 and 7 are nodes; 2^64-1 is not.
  TreeSource t;
  t.add(5, 0, "five").add(7, 5, "seven");
  const std::vector<Value> values = {Value::integer(5), Value::integer(-1), Value::integer(5),
                                     record_with_id(Value::integer(7))};

  // Followed step by step, the values give 5, 2^64-1, 5, 7; removing repeats leaves 5, 2^64-1, 7;
  // the check against the source, made only in resolve_anchor, leaves 5, 7.
  std::vector<NodeId> raw;
  for (const Value& v : values) node_ids_of_value(v, raw);
  EXPECT_EQ(raw, (std::vector<NodeId>{5, all_ones, 5, 7}));  // -1 reads as 2^64-1
  EXPECT_EQ(distinct_nodes(raw), (std::vector<NodeId>{5, all_ones, 7}));

  RunFrameScope run;
  JoinState state;
  EXPECT_EQ(resolve_anchor(t, yielding(values), 0, EvalEnv{&state, {}, nullptr}, {}), (std::vector<NodeId>{5, 7}));
}

// Node 3 is the root and has neither label nor parent, and node 4 has no label, yet both count as
// nodes. A check that relied on a label or a parent alone would lose the root. Only 8, which the
// source does not know, is dropped.
TEST(ResolveAnchor, ExpressionKeepsAnUnnamedParentlessRoot) {
  TreeSource t(3);
  t.add(4, 3, std::nullopt);
  RunFrameScope run;
  JoinState state;
  EXPECT_EQ(resolve_anchor(t, yielding({list_value({Value::integer(3), Value::integer(4), Value::integer(8)})}), 4,
                           EvalEnv{&state, {}, nullptr}, {}),
            (std::vector<NodeId>{3, 4}));
}

TEST(ResolveAnchor, ExpressionRunsInADroppedScratchCollector) {
  // 5 and 6 are nodes; the scope's mark m stands on 6, the second bound node is 42.
  ValueSource t;
  t.add(5, 0, "five").add(6, 0, "six");
  RunFrameScope run;
  JoinState state;
  const std::vector<Mark> scope_marks = {Mark{"m", 6}};
  OperandScope scope;
  scope.marks = scope_marks;
  const std::vector<BoundNode> bound = {BoundNode{true, 41}, BoundNode{true, 42}};
  const EvalEnv env{&state, bound, &scope};
  // Collectors nest: resolve_anchor must open and close its own, and leave this one open with what
  // it already holds.
  begin_node_sample();  // the caller's own collector
  note_sample_node(1);
  // The node in hand, the bound node and the scope's mark reach the operand;
  // 42 is no node of the source and is dropped.
  ExprList items;
  // The items yield 5 from the node in hand, 42 from the second bound node and 6 from the mark m,
  // in that order.
  items.items.push_back(build::core("id"));
  items.items.push_back(bound_id(2));
  items.items.push_back(mark_id("m"));
  EXPECT_EQ(resolve_anchor(t, expression_anchor(Expr(std::move(items))), 5, env, {}), (std::vector<NodeId>{5, 6}));
  std::optional<NodeSample> outer = end_node_sample();
  ASSERT_TRUE(outer.has_value());
  ASSERT_EQ(outer->refs().size(), 1u);  // 5, 42 and 6 went into the dropped collector
  EXPECT_EQ(outer->refs()[0].node, 1u);
  // Nothing remains once the outer collector is closed, so the inner one was closed too.
  EXPECT_EQ(end_node_sample(), std::nullopt);

  // A throwing evaluation still leaves the collectors as they were.
  t.fault_on = "boom";
  EXPECT_THROW(resolve_anchor(t, expression_anchor(build::property("boom")), 5, env, {}), std::runtime_error);
  // No outer collector is open here, so a sample returned now could only be one that the throw
  // left behind.
  EXPECT_EQ(end_node_sample(), std::nullopt);
}

// An "id" may itself hold a record, and the search goes on inside it, so {id: {id: 4}} gives 4.
// Texts, reals and records without an "id" give nothing, and "ID" does not count, as field names
// are compared exactly.
TEST(NodeIdsOfValue, DeepValuesInDocumentOrderWithoutRecursion) {
  // [1, [2, [3, {id: {id: 4}}]], "x", 2.5, {no id}, 5]
  Fields inner_id;
  record_push_field(inner_id, "id", Value::integer(4));
  Fields outer_id;
  record_push_field(outer_id, "id", Value::record(std::move(inner_id)));
  Fields no_id;
  record_push_field(no_id, "ID", Value::integer(9));
  Value nested = list_value({Value::integer(1),
                             list_value({Value::integer(2), list_value({Value::integer(3),
                                                                        Value::record(std::move(outer_id))})}),
                             Value::text("x"), Value::real(2.5), Value::record(std::move(no_id)), Value::integer(5)});
  std::vector<NodeId> out = {77};  // appended to, not replaced
  node_ids_of_value(nested, out);
  EXPECT_EQ(out, (std::vector<NodeId>{77, 1, 2, 3, 4, 5}));

  // Far deeper than any recursion would survive.
  Value deep = Value::integer(6);
  // Lists and records alternate, so both ways of descending are taken 100000 times each. The value
  // is moved into each new layer, which keeps the building free of deep copies.
  for (int i = 0; i < 200000; ++i) {
    if (i % 2 == 0) {
      deep = list_value({std::move(deep)});
    } else {
      Fields f;
      record_push_field(f, "id", std::move(deep));
      deep = Value::record(std::move(f));
    }
  }
  std::vector<NodeId> deep_out;
  node_ids_of_value(deep, deep_out);
  EXPECT_EQ(deep_out, (std::vector<NodeId>{6}));
}

TEST(DistinctNodes, FirstOccurrenceWinsForShortAndLongLists) {
  EXPECT_EQ(distinct_nodes({}), std::vector<NodeId>{});
  EXPECT_EQ(distinct_nodes({3, 1, 3, 2, 1}), (std::vector<NodeId>{3, 1, 2}));
  std::vector<NodeId> many;
  std::vector<NodeId> want;
  // The values run from 100 down to 61, then repeat: 100 entries with 40 distinct ones, which must
  // come out in the order first seen.
  for (NodeId i = 0; i < 100; ++i) many.push_back(100 - i % 40);
  for (NodeId i = 0; i < 40; ++i) want.push_back(100 - i);
  EXPECT_EQ(distinct_nodes(many), want);
}

NameTest literal(std::string text) { return NameTest{NameTestName{std::move(text)}}; }
NameTest glob(std::string_view pattern) {
  auto compiled = compile_glob(pattern);
  EXPECT_TRUE(compiled.has_value());
  return NameTest{NameTestGlob{SharedGlob(std::move(*compiled))}};
}
// With compile set to false the compiled pointer stays null, and the matcher has only the
// pattern's text to work from.
NameTest regex(std::string pattern, bool compile = true) {
  NameTestRegex r{pattern, nullptr};
  if (compile) {
    auto compiled = compile_name_regex(pattern);
    EXPECT_TRUE(compiled.has_value());
    r.compiled = *compiled;
  }
  return NameTest{std::move(r)};
}

TEST(NameMatchesPattern, KindsOfTest) {
  struct Case {
    NameTest test;
    const char* label;
    bool want;
  };
  // A glob must cover the whole label, so "b*" refuses "abc", while a regex may match anywhere in
  // it, so "b" accepts "abc". A pattern left uncompiled still matches, and one that cannot be
  // compiled, "(", matches nothing, not even the label "(".
  const Case cases[] = {
      {literal("bc"), "bc", true},   {literal("bc"), "Bc", false},     {literal("bc"), "bcd", false},
      {glob("b*"), "bc", true},      {glob("b*"), "abc", false},        {glob("b*"), "b", true},
      {regex("b"), "bc", true},      {regex("b"), "abc", true},         {regex("b"), "xyz", false},
      {regex("^b"), "abc", false},   {regex("b", false), "abc", true},  {regex("(", false), "(", false},
      {NameTest{NameTestAny{}}, "", true},                               {NameTest{NameTestDot{}}, "q", true},
  };
  for (const Case& c : cases) EXPECT_EQ(name_matches_pattern(c.test, c.label), c.want) << c.label;
}

TEST(NodeNameMatches, WhatEachKindAsksTheSource) {
  TreeSource t;
  t.add(1, 0, "bc").add(2, 0, std::nullopt);
  RunFrameScope run;
  EXPECT_TRUE(node_name_matches(t, 2, NameTest{NameTestAny{}}));
  EXPECT_TRUE(node_name_matches(t, 2, NameTest{NameTestDot{}}));
  EXPECT_EQ(t.name_calls + t.name_is_calls, 0);  // wildcards never ask

  EXPECT_TRUE(node_name_matches(t, 1, literal("bc")));
  EXPECT_FALSE(node_name_matches(t, 2, literal("bc")));
  EXPECT_FALSE(node_name_matches(t, 2, literal("")));  // unlabelled is not the empty label
  // A literal is put to the source as a yes-or-no question, so the label itself is never fetched.
  EXPECT_EQ(t.name_is_calls, 3);
  EXPECT_EQ(t.name_calls, 0);

  EXPECT_TRUE(node_name_matches(t, 1, glob("b*")));
  // An unlabelled node fails even the patterns that would match an empty label, here "*" and the
  // empty regex below; only the wildcard kinds accept it.
  EXPECT_FALSE(node_name_matches(t, 2, glob("*")));
  EXPECT_TRUE(node_name_matches(t, 1, regex("c$")));
  EXPECT_FALSE(node_name_matches(t, 2, regex("")));
  EXPECT_EQ(t.name_calls, 4);
}

}  // namespace
}  // namespace nilvo

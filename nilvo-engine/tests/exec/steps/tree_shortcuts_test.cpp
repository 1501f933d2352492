// The shortcuts the walk takes over a tree source (paths kept without keys,
// '//' without a cycle set, child lists read as views, slash paths climbed
// without a set) and the evaluator's own
// (node rows without capsae, one fold of duplicates instead of two), each held
// to the general route: the same tree that says it is no tree and lends no
// view, or the same run with its shortcuts off, gives the same paths, edges,
// registers, marks, rows, capsae and errors.

#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/result_texts.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/closure_fixture.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::testing {
namespace {

// 0 ─┬ 1 a ─┬ 2 b
//    │      ├ 3 a ─┬ 4 b
//    │      │      └ 5 c
//    │      └ 6 c
//    ├ 7 a ── 8 b
//    └ 9 d ── 10 b
// Every node answers "::v" with its id, so pushes and predicates have values.
class ShortcutTree : public TreeSource {
 public:
  // `tree`: what is_tree answers; `view`: children lent from the source's own
  // lists rather than by the default copy.
  ShortcutTree(bool tree, bool view) : tree_(tree), view_(view) {
    add(1, 0, "a").add(2, 1, "b").add(3, 1, "a").add(4, 3, "b").add(5, 3, "c").add(6, 1, "c");
    add(7, 0, "a").add(8, 7, "b").add(9, 0, "d").add(10, 9, "b");
    for (NodeId id = 0; id <= 10; ++id) lists_[id] = at(id).children;
  }

  bool is_tree() const override { return tree_; }
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override {
    if (!view_) return Adapter::children_view(node, scratch);
    ++view_calls;
    auto it = lists_.find(node);
    return it == lists_.end() ? std::span<const NodeId>() : std::span<const NodeId>(it->second);
  }
  NodeId child_host(NodeId node) const override {
    auto it = hosts.find(node);
    return it == hosts.end() ? node : it->second;
  }
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    if (name != "v") return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(node));
  }

  std::map<NodeId, NodeId> hosts;  // nodes whose children another node answers for
  mutable int view_calls = 0;

 private:
  bool tree_;
  bool view_;
  std::map<NodeId, std::vector<NodeId>> lists_;
};

RunSettings with_fast_paths(bool on) {
  RunSettings settings;
  settings.fast_paths = on;
  return settings;
}

std::string registers_text(const std::vector<Register>& registers) {
  std::string out;
  for (const Register& reg : registers) {
    out += " reg " + reg.name.value_or("-") + "=" + display_text(reg.value) + sample_text(reg.nodes.sample) + "@" +
           std::to_string(reg.anchor);
  }
  return out;
}

std::string marks_text(const std::vector<Mark>& marks) {
  std::string out;
  for (const Mark& mark : marks) out += " mark " + mark.name.value_or("-") + "=" + std::to_string(mark.node);
  return out;
}

std::string edges_text(const std::vector<PathEdge>& edges) {
  std::string out;
  for (const PathEdge& edge : edges) {
    out += " edge " + edge.label + ":" + std::to_string(edge.from) + ">" + std::to_string(edge.to);
  }
  return out;
}

// Everything a walk answers, with the error it left.
std::string walk_text(const std::vector<StepPath>& paths) {
  std::string out;
  for (const StepPath& path : paths) {
    out += std::to_string(path.node) + registers_text(path.registers) + marks_text(path.marks) +
           edges_text(path.edges) + "\n";
  }
  return out + "error: " + current_frame().source_error.value_or("none");
}

// Everything the evaluation's capsae hold that a walk can change.
std::string capsae_text(const std::vector<Capsa>& capsae) {
  std::string out;
  for (const Capsa& capsa : capsae) {
    out += std::to_string(capsa.anchor) + (capsa.topic ? " topic " + display_text(*capsa.topic) : "") +
           sample_text(capsa.nodes.sample) + registers_text(capsa.registers) + marks_text(capsa.marks) +
           edges_text(capsa.edges) + "\n";
  }
  return out;
}

// The sources a shortcut may take, each against the general route: a source
// that is no tree and lends no view, with the run's shortcuts off.
struct Route {
  const char* what;
  bool tree;
  bool view;
  bool fast;
};
constexpr Route general_route{"general", false, false, false};
constexpr Route shortcut_routes[] = {
    {"tree with views", true, true, true},
    {"tree without views", true, false, true},
    {"no tree, shortcuts on", false, true, true},
    {"tree, shortcuts off", true, true, false},
};

Step tree_hop(AxisKind kind, NameTest test = any_name()) {
  PlainStep step;
  step.test = std::move(test);
  step.axis = Axis(kind);
  return Step{std::move(step)};
}

Step tree_named(AxisKind kind, std::string name) { return tree_hop(kind, literal_name(std::move(name))); }

Step push_v(std::optional<std::string> name) {
  ExprPushStep push;
  push.name = std::move(name);
  push.body = test::property("v");
  return Step{std::move(push)};
}

template <typename... Steps>
std::vector<Step> path_of(Steps&&... steps) {
  std::vector<Step> out;
  (out.push_back(std::forward<Steps>(steps)), ...);
  return out;
}

// Walks whose frontiers hold several paths at one node, nested matches under
// '//', marks and registers that keep equal nodes apart, groups, positions.
std::vector<std::pair<const char*, std::vector<Step>>> tree_walks() {
  std::vector<std::pair<const char*, std::vector<Step>>> out;
  out.emplace_back("/*/*", path_of(tree_hop(AxisKind::Children), tree_hop(AxisKind::Children)));
  out.emplace_back("//a//b (nested a: b 4 twice)",
                   path_of(tree_named(AxisKind::Descendants, "a"), tree_named(AxisKind::Descendants, "b")));
  out.emplace_back("//a/*", path_of(tree_named(AxisKind::Descendants, "a"), tree_hop(AxisKind::Children)));
  out.emplace_back("//* then //*", path_of(tree_hop(AxisKind::Descendants), tree_hop(AxisKind::Descendants)));
  out.emplace_back("*// then /", path_of(tree_hop(AxisKind::WholeArbor), tree_hop(AxisKind::Children)));
  out.emplace_back("//a .m //b", path_of(tree_named(AxisKind::Descendants, "a"), mark_step("m"),
                                         tree_named(AxisKind::Descendants, "b")));
  out.emplace_back("//a push //b", path_of(tree_named(AxisKind::Descendants, "a"), push_v("p"),
                                           tree_named(AxisKind::Descendants, "b")));
  out.emplace_back("/* push / push", path_of(tree_hop(AxisKind::Children), push_v(std::nullopt), tree_hop(AxisKind::Children),
                                             push_v("q")));
  out.emplace_back("(/){0;2} then /", path_of(Step{group_of(tree_hop(AxisKind::Children), 0, 2)}, tree_hop(AxisKind::Children)));
  out.emplace_back("//b? and //b!", path_of(tree_hop(AxisKind::Children), [] {
                     Step step = tree_named(AxisKind::Descendants, "b");
                     std::get<PlainStep>(step.node).axis.reach = Reach::Question;
                     return step;
                   }()));
  out.emplace_back("/*[2] then //*[-1]", path_of(
                                             [] {
                                               Step step = tree_hop(AxisKind::Children);
                                               std::get<PlainStep>(step.node).predicates.push_back(
                                                   StepFilter{StepFilterIndex{2}});
                                               return step;
                                             }(),
                                             [] {
                                               Step step = tree_hop(AxisKind::Descendants);
                                               std::get<PlainStep>(step.node).predicates.push_back(
                                                   StepFilter{StepFilterIndex{-1}});
                                               return step;
                                             }()));
  return out;
}

TEST(TreeShortcuts, WalksAnswerAsTheGeneralRoute) {
  for (const auto& [what, steps] : tree_walks()) {
    SCOPED_TRACE(what);
    const std::vector<Mark> marks = {Mark{"outer", 0}};
    std::string expected;
    {
      RunFrameScope frame(with_fast_paths(general_route.fast));
      ShortcutTree source(general_route.tree, general_route.view);
      expected = walk_text(walk_step(steps, source, 0, {}, marks, {}));
    }
    for (const Route& route : shortcut_routes) {
      SCOPED_TRACE(route.what);
      RunFrameScope frame(with_fast_paths(route.fast));
      ShortcutTree source(route.tree, route.view);
      EXPECT_EQ(walk_text(walk_step(steps, source, 0, {}, marks, {})), expected);
      const std::vector<NodeId> nodes = walk_step_to_nodes(steps, source, 0, {}, marks, {});
      current_frame().source_error.reset();
      RunFrameScope general_frame(with_fast_paths(false));
      ShortcutTree general_source(false, false);
      EXPECT_EQ(nodes, walk_step_to_nodes(steps, general_source, 0, {}, marks, {}));
    }
  }
}

// The queries as a run answers them: rows, and the capsae the evaluation
// builds before the rows are taken. The walks above as queries too, where
// marks and pushes make one node the end of several paths.
std::vector<std::pair<std::string, Query>> tree_queries() {
  const char* const texts[] = {
      "/a",        "/*/*",          "//b",          "//a//b",       "//a/b",          "/a//*",
      "//*",       "/a | /b",       "//b @| [2]",   "//a//b | #",   "//a//b::v",      "/* | /* | /*",
      "//c\\",    "/a/*[::v > 2]", "//*[/b]",      "/zzz",         "//a/b | count",  "//b || /a/b || //a//b",
      "//a || //a", "/d/b || /a/b", "/a/*::v",     "//b::v || /a/b::v", "//a//b::v || //b", "//b || //a//b::v",
      "/zzz::v",    "//*::v",
  };
  std::vector<std::pair<std::string, Query>> out;
  for (const char* text : texts) {
    std::optional<Query> query = parse_text(text);
    if (query) out.emplace_back(text, std::move(*query));
  }
  for (const auto& [what, steps] : tree_walks()) {
    Query query;
    query.branches.emplace_back();
    query.branches.back().anchor = Anchor(AnchorKind::Anchored);
    for (const Step& step : steps) query.branches.back().steps.push_back(step.clone());
    out.emplace_back(what, std::move(query));
  }
  return out;
}

TEST(TreeShortcuts, QueriesAnswerAsTheGeneralRoute) {
  for (const auto& [what, query] : tree_queries()) {
    SCOPED_TRACE(what);
    auto answer = [&](const Route& route) {
      ShortcutTree source(route.tree, route.view);
      const RunSettings settings = with_fast_paths(route.fast);
      std::string out = rows_text(run_query(query, source, settings));
      out += " error: " + current_frame().source_error.value_or("none");
      current_frame().source_error.reset();
      RunFrameScope frame(settings);
      JoinState state;
      out += "\n" + capsae_text(evaluate_query(query, source, source.root(), state, nullptr).capsae);
      return out + "error: " + current_frame().source_error.value_or("none");
    };
    const std::string expected = answer(general_route);
    for (const Route& route : shortcut_routes) {
      SCOPED_TRACE(route.what);
      EXPECT_EQ(answer(route), expected);
    }
  }
}

TEST(TreeShortcuts, WalkRowsAnswerOnlyQueriesWithoutStagesOrPushes) {
  struct Case {
    const char* text;
    bool answered;
  };
  const Case cases[] = {
      {"//a//b", true},      {"//b || /a/b", true},  {"/a/*[::v > 2]", true}, {"//a//b::v", true},
      {"//a/b | count", false}, {"/* | /*", false},  {"//b @| [2]", false},
  };
  ShortcutTree source(true, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Query> query = parse_text(c.text);
    ASSERT_TRUE(query);
    {
      RunFrameScope frame(with_fast_paths(true));
      EXPECT_EQ(evaluate_walk_rows(*query, source, 0).has_value(), c.answered);
    }
    RunFrameScope frame(with_fast_paths(false));
    EXPECT_FALSE(evaluate_walk_rows(*query, source, 0).has_value());
  }
  // A push in a path files a register, which keeps equal nodes apart: declined.
  Query pushed;
  pushed.branches.emplace_back();
  pushed.branches.back().steps = path_of(tree_named(AxisKind::Descendants, "a"), push_v("p"));
  RunFrameScope frame(with_fast_paths(true));
  EXPECT_FALSE(evaluate_walk_rows(pushed, source, 0).has_value());
}

TEST(TreeShortcuts, AChildHostSharedByTwoNodesStillFoldsTheirChildren) {
  // 3 and 7 both answer their children through 1: "/a/*" reaches 1's children
  // from 1 and from 7, and "//a/*" from 1, 3 and 7; each child once.
  for (const Route& route : shortcut_routes) {
    SCOPED_TRACE(route.what);
    RunFrameScope frame(with_fast_paths(route.fast));
    ShortcutTree source(route.tree, route.view);
    source.hosts = {{3, 1}, {7, 1}};
    const std::vector<StepPath> out =
        walk_step(path_of(tree_named(AxisKind::Descendants, "a"), tree_hop(AxisKind::Children)), source, 0, {}, {}, {});
    std::vector<NodeId> nodes;
    for (const StepPath& path : out) nodes.push_back(path.node);
    EXPECT_EQ(nodes, (std::vector<NodeId>{2, 3, 6}));
    // Each child's arrivals from the three hosts' users are kept, as the fold keeps them.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", 1, 2}}));
  }
}

TEST(TreeShortcuts, TheTreeWalkReadsViewsAndFindsNoCycle) {
  // A source that says it is a tree is believed: its lists are read as views,
  // once per node visited, and no cycle is looked for.
  RunFrameScope frame;
  ShortcutTree source(true, true);
  std::vector<DepthPair> pairs;
  collect_descendants_with_depth(source, 0, plain_step(any_name()), pairs);
  EXPECT_EQ(pairs, (std::vector<DepthPair>{{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 2}, {7, 1}, {8, 2}, {9, 1},
                                           {10, 2}}));
  EXPECT_EQ(source.view_calls, 11);
  EXPECT_EQ(source.children_calls, 0);

  // The same source listing 3 under its own child 4: said to be no tree, the
  // walk refuses to descend again; the general_route route is the same walk.
  for (bool fast : {true, false}) {
    RunFrameScope cyclic_frame(with_fast_paths(fast));
    ShortcutTree cyclic(!fast, false);
    cyclic.at(4).children = {3};
    std::vector<DepthPair> found;
    collect_descendants_with_depth(cyclic, 3, plain_step(any_name()), found);
    EXPECT_EQ(found, (std::vector<DepthPair>{{4, 1}, {5, 1}}));
    EXPECT_NE(current_frame().source_error, std::nullopt);
  }
}

TEST(TreeShortcuts, SlashPathsOverATreeAreThoseOfTheGeneralClimb) {
  // A tree's climb keeps no set of passed nodes; the path is the same.
  ShortcutTree tree(true, true);
  ShortcutTree other(false, false);
  for (NodeId node : {NodeId{0}, NodeId{1}, NodeId{4}, NodeId{8}, NodeId{10}, NodeId{42}}) {
    EXPECT_EQ(node_path_text(tree, node), node_path_text(other, node)) << node;
  }
  EXPECT_EQ(node_path_text(tree, 4), "/a/a/b");
}

}  // namespace
}  // namespace nilvo::testing

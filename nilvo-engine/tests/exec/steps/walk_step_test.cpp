// The step walk over a stand-in hop: its frontier, marks, groups and pushes,
// the de-duplication of equal paths with their samples and edges merged, the
// early end of a walk that leads nowhere, and the reference prefetch.

#include "nilvo-engine/src/exec/steps/walk_step.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/steps/closure_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {
namespace {

using value_makers::integers;

// The tree source with the calls the walk could make beyond the tree counted.
class WalkSource : public TreeSource {
 public:
  struct Prefetch {
    std::vector<NodeId> nodes;
    LinkDirection direction;
  };

  using TreeSource::TreeSource;

  void prefetch(std::span<const NodeId> nodes, LinkDirection direction) const override {
    prefetches.push_back({std::vector<NodeId>(nodes.begin(), nodes.end()), direction});
  }
  std::optional<NodeId> parent(NodeId node) const override {
    ++parent_calls;
    return TreeSource::parent(node);
  }
  std::vector<Link> links(NodeId) const override {
    ++links_calls;
    return {};
  }
  std::vector<Link> backlinks(NodeId) const override {
    ++links_calls;
    return {};
  }
  std::uint32_t quantifier_hint() const override {
    ++hint_calls;
    return 32;
  }

  mutable std::vector<Prefetch> prefetches;
  mutable int parent_calls = 0;
  mutable int links_calls = 0;
  mutable int hint_calls = 0;
};

// A hop that answers from a table by the node it starts at, whatever its axis,
// and logs what it was asked.
struct HopTable {
  std::map<NodeId, std::vector<NodeId>> answers;
  std::map<std::pair<NodeId, AxisKind>, std::vector<NodeId>> by_axis;  // asked first
  std::vector<NodeId> asked;
  std::vector<std::size_t> prefetches_before;  // prefetch calls made before each hop
  std::vector<std::size_t> registers_seen;
  const WalkSource* source = nullptr;

  StepServices services() {
    StepServices s = default_step_services();
    s.hop = [this](const Adapter&, NodeId node, const PlainStep& step, EvalEnv, std::span<const Mark>,
                   std::span<const Register> registers, std::vector<NodeId>& out) {
      asked.push_back(node);
      registers_seen.push_back(registers.size());
      if (source != nullptr) prefetches_before.push_back(source->prefetches.size());
      if (auto special = by_axis.find({node, step.axis.kind}); special != by_axis.end()) {
        out.insert(out.end(), special->second.begin(), special->second.end());
        return;
      }
      auto it = answers.find(node);
      if (it != answers.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    };
    return s;
  }
};

Step hop_of(AxisKind kind, std::optional<std::string> label = std::nullopt) {
  PlainStep step;
  step.test.node = NameTestAny{};
  step.axis = Axis(kind);
  if (kind == AxisKind::Resolve) step.axis.property = "ref";
  step.axis.label = std::move(label);
  return Step{std::move(step)};
}

template <typename... Steps>
std::vector<Step> steps_of(Steps&&... steps) {
  std::vector<Step> out;
  (out.push_back(std::forward<Steps>(steps)), ...);
  return out;
}

std::vector<NodeId> nodes_of(const std::vector<StepPath>& paths) {
  std::vector<NodeId> out;
  for (const StepPath& p : paths) out.push_back(p.node);
  return out;
}

// Node ids the tree does not hold have no parent, so a child edge to them runs
// from the node the hop started at.
constexpr NodeId r = 0, x = 1, y = 2, z = 3, b = 20, c = 30, n = 40;

TEST(WalkStep, NoElementsAndMarksOnly) {
  RunFrameScope frame;
  WalkSource source;
  HopTable table;
  const std::vector<Mark> marks = {Mark{"m", 7}};
  std::vector<Register> registers(1);
  registers[0].name = "v";
  registers[0].value = Value::integer(5);

  const std::vector<StepPath> none = walk_step({}, source, x, {}, marks, registers, table.services());
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].node, x);
  EXPECT_EQ(none[0].marks, marks);
  ASSERT_EQ(none[0].registers.size(), 1u);
  EXPECT_EQ(none[0].registers[0].name, "v");
  EXPECT_TRUE(none[0].edges.empty());

  const std::vector<Step> path = steps_of(mark_step("a"), mark_step(std::nullopt));
  const std::vector<StepPath> marked = walk_step(path, source, x, {}, marks, registers, table.services());
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].marks, (std::vector<Mark>{{"m", 7}, {"a", x}, {std::nullopt, x}}));
  EXPECT_TRUE(table.asked.empty());
}

TEST(WalkStep, OneNodeReachedFromTwoPathsIsOnePathWithBothEdges) {
  // (x, y), then "*//" from each reaches the parentless n.
  RunFrameScope frame;
  WalkSource source;
  source.add(x, r, "x").add(y, r, "y");
  HopTable table;
  table.answers = {{r, {x, y}}, {x, {n}}, {y, {n}}};
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::WholeArbor));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, table.services());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].node, n);
  EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", x, n}, {"[child]", y, n}}));
  EXPECT_EQ(table.asked, (std::vector<NodeId>{r, x, y}));

  // The same edge twice is held once; many arrivals keep their order.
  WalkSource wide;
  HopTable fan;
  std::vector<NodeId> starts;
  for (NodeId i = 100; i < 130; ++i) {
    starts.push_back(i);
    fan.answers[i] = {n, n};
  }
  fan.answers[r] = starts;
  const std::vector<StepPath> gathered = walk_step(path, wide, r, {}, {}, {}, fan.services());
  ASSERT_EQ(gathered.size(), 1u);
  ASSERT_EQ(gathered[0].edges.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(gathered[0].edges[i], (PathEdge{"[child]", starts[i], n}));
}

TEST(WalkStep, WholeArborFromTwoPathsMeetsAtTheNonTreeNode) {
  // The engine's own hops: "/*" from r gives (x, y); "*//*" from each gives the
  // node itself, then the non-tree n, whose one path holds both arrivals.
  RunFrameScope frame;
  WalkSource source;
  source.add(x, r, "x").add(y, r, "y");
  source.non_tree = {n};
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::WholeArbor));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{x, n, y}));
  EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", r, x}}));
  EXPECT_EQ(out[1].edges, (std::vector<PathEdge>{{"[child]", x, n}, {"[child]", y, n}}));
  EXPECT_EQ(out[2].edges, (std::vector<PathEdge>{{"[child]", r, y}}));
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, MarksKeepPathsApartAndReachedNodesComeOnce) {
  // A mark at x and at y, then x reaches (b, c) and y reaches b.
  RunFrameScope frame;
  WalkSource source;
  HopTable table;
  table.answers = {{r, {x, y}}, {x, {b, c}}, {y, {b}}};
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), mark_step("m"), hop_of(AxisKind::Children));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, table.services());
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{b, c, b}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"m", x}}));
  EXPECT_EQ(out[2].marks, (std::vector<Mark>{{"m", y}}));
  EXPECT_EQ(out[2].edges, (std::vector<PathEdge>{{"[child]", y, b}}));

  table.asked.clear();
  EXPECT_EQ(walk_step_to_nodes(path, source, r, {}, {}, {}, table.services()), (std::vector<NodeId>{b, c}));
  EXPECT_EQ(table.asked, (std::vector<NodeId>{r, x, y}));

  // A node answered twice by one hop is one path, its edge held once, the
  // caller's marks kept.
  const std::vector<Step> one_hop = steps_of(hop_of(AxisKind::Children));
  table.answers[r] = {b, b};
  const std::vector<Mark> start_marks = {Mark{std::nullopt, 9}};
  const std::vector<StepPath> twice = walk_step(one_hop, source, r, {}, start_marks, {}, table.services());
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].marks, start_marks);
  EXPECT_EQ(twice[0].edges, (std::vector<PathEdge>{{"[child]", r, b}}));
}

// Pushes `values[node]` with the nodes `samples[node]` read, and logs the edge
// each push body had in scope.
struct PushTable {
  std::map<NodeId, Value> values;
  std::map<NodeId, std::vector<NodeId>> samples;
  std::vector<NodeId> asked;
  std::vector<std::optional<PathEdge>> edges_seen;

  void install(StepServices& s) {
    s.operand = [this](const Adapter&, NodeId node, const Expr&, EvalEnv env) {
      asked.push_back(node);
      const PathEdge* edge = env.scope != nullptr ? env.scope->edge_label : nullptr;
      edges_seen.push_back(edge != nullptr ? std::optional<PathEdge>(*edge) : std::nullopt);
      for (NodeId sampled : samples[node]) note_sample_node(sampled);
      auto it = values.find(node);
      return it == values.end() ? std::vector<Value>{} : std::vector<Value>{it->second};
    };
  }
};

Step push_of(std::optional<std::string> name) {
  ExprPushStep push;
  push.name = std::move(name);
  return Step{std::move(push)};
}

// A group of one round whose first alternative goes "/" to x and pushes under
// `name_x`, and whose second goes ">" to y and pushes under `name_y`; then "/"
// from both to c. The table answers accordingly.
std::vector<Step> two_branches(HopTable& table, std::optional<std::string> name_x, std::optional<std::string> name_y) {
  table.by_axis = {{{r, AxisKind::Children}, {x}}, {{r, AxisKind::NextSibling}, {y}}};
  table.answers = {{x, {c}}, {y, {c}}};
  GroupStep group = group_of(hop_of(AxisKind::Children), 1, 1);
  group.alternatives[0].push_back(push_of(std::move(name_x)));
  group.alternatives.emplace_back();
  group.alternatives[1].push_back(hop_of(AxisKind::NextSibling));
  group.alternatives[1].push_back(push_of(std::move(name_y)));
  return steps_of(Step{std::move(group)}, hop_of(AxisKind::Children));
}

TEST(WalkStep, RegistersKeyByNameAndDisplayText) {
  struct Case {
    const char* what;
    Value at_x;
    Value at_y;
    std::optional<std::string> name_y;  // x pushes under "v"
    std::size_t paths;
  };
  const Value fifteen = integers(1, 15);
  const std::vector<Case> cases = {
      {"integer 1 and text 1", Value::integer(1), Value::text("1"), "v", 1},
      {"integer 1 and 2", Value::integer(1), Value::integer(2), "v", 2},
      {"another name", Value::integer(1), Value::integer(1), "w", 2},
      {"no name", Value::integer(1), Value::integer(1), std::nullopt, 2},
      {"15 elements key by display text", fifteen, Value::text(display_text(fifteen)), "v", 1},
      {"equal long lists", integers(1, 16), integers(1, 16), "v", 1},
      {"long lists differing", integers(1, 16), integers(2, 17), "v", 2},
      {"a long list keys by its digest", integers(1, 16), Value::text("@list:16:90bffe69ebcf4906"), "v", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RunFrameScope frame;
    WalkSource source;
    HopTable table;
    PushTable pushes;
    pushes.values = {{x, k.at_x}, {y, k.at_y}};
    StepServices services = table.services();
    pushes.install(services);
    const std::vector<Step> path = two_branches(table, "v", k.name_y);
    const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, services);
    ASSERT_EQ(out.size(), k.paths);
    EXPECT_EQ(nodes_of(out), std::vector<NodeId>(k.paths, c));
    ASSERT_EQ(out[0].registers.size(), 1u);
    EXPECT_EQ(out[0].registers[0].name, "v");
    EXPECT_EQ(out[0].registers[0].value.tag(), k.at_x.tag());  // the first path's value stays
    EXPECT_EQ(pushes.asked, (std::vector<NodeId>{x, y}));
    if (k.paths == 1) {
      EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", x, c}, {"[child]", y, c}}));
    } else {
      EXPECT_EQ(out[1].registers.at(0).name, k.name_y);
    }
  }
}

TEST(WalkStep, MergedSamplesKeepEightAndCountTheRest) {
  RunFrameScope frame;
  set_stage_ordinal(0, 1);  // stage 2
  WalkSource source;
  HopTable table;
  PushTable pushes;
  pushes.values = {{x, Value::integer(1)}, {y, Value::text("1")}};
  pushes.samples = {{x, {101, 102, 103, 104, 105}}, {y, {104, 106, 107, 108, 109, 110, 111}}};
  StepServices services = table.services();
  pushes.install(services);
  const std::vector<StepPath> out = walk_step(two_branches(table, "v", "v"), source, r, {}, {}, {}, services);
  ASSERT_EQ(out.size(), 1u);
  const NodeSample& sample = out[0].registers.at(0).nodes.sample;
  std::vector<NodeRef> expected;
  for (NodeId id : {101, 102, 103, 104, 105, 106, 107, 108}) expected.push_back(NodeRef{id, 2});
  EXPECT_EQ(std::vector<NodeRef>(sample.refs().begin(), sample.refs().end()), expected);
  EXPECT_EQ(sample.further(), 3u);  // 109, 110, 111; the shared 104 counts once
}

TEST(WalkStep, PushesInThePathFileRegisters) {
  RunFrameScope frame;
  set_stage_ordinal(0, 3);  // stage 4
  WalkSource source;
  HopTable table;
  table.answers = {{r, {x, y}}, {x, {c}}, {y, {c}}};
  PushTable pushes;
  pushes.values = {{c, Value::integer(7)}};
  pushes.samples = {{c, {55}}};
  StepServices services = table.services();
  pushes.install(services);
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children), push_of("p"),
                                          mark_step("m"), hop_of(AxisKind::Children));
  table.answers[c] = {b};
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, services);
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{b}));
  ASSERT_EQ(out[0].registers.size(), 1u);
  const Register& reg = out[0].registers[0];
  EXPECT_EQ(reg.name, "p");
  EXPECT_EQ(reg.value.as_int(), 7);
  EXPECT_EQ(reg.anchor, c);
  EXPECT_EQ(reg.command, 4u);
  EXPECT_EQ(std::vector<NodeRef>(reg.nodes.sample.refs().begin(), reg.nodes.sample.refs().end()),
            (std::vector<NodeRef>{{55, 4}}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"m", c}}));
  // One push for the merged path, seeing its first arrival; the hop after it is given the register.
  EXPECT_EQ(pushes.asked, (std::vector<NodeId>{c}));
  EXPECT_EQ(pushes.edges_seen, (std::vector<std::optional<PathEdge>>{PathEdge{"[child]", x, c}}));
  EXPECT_EQ(table.registers_seen, (std::vector<std::size_t>{0, 0, 0, 1}));
  EXPECT_TRUE(current_frame().collectors.empty());
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, SubQueryPushIsRefusedButTheWalkGoesOn) {
  RunFrameScope frame;
  WalkSource source;
  HopTable table;
  table.answers = {{r, {x}}};
  ExprPushStep push;
  // A sub-query with a stage, which the evaluation driver cannot run yet.
  push.body = std::make_unique<Query>();
  std::get<std::unique_ptr<Query>>(push.body)->pipeline.push_back(Push{SpreadStage{}});
  const std::vector<Step> path = steps_of(Step{std::move(push)}, hop_of(AxisKind::Children));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, table.services());
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{x}));
  // A spread stage makes values: its empty context folds to Null.
  EXPECT_TRUE(out[0].registers.at(0).value.is_null());
  EXPECT_EQ(run_error(), "not yet supported: the 'spread' stage");
}

TEST(WalkStep, GroupResultsCarryTheirLastEdge) {
  // "(/){0;1}" from x and from y: each start itself without an edge, and the
  // shared c with both arrivals.
  RunFrameScope frame;
  WalkSource source;
  HopTable table;
  table.answers = {{r, {x, y}}, {x, {c}}, {y, {c}}};
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), Step{group_of(hop_of(AxisKind::Children), 0, 1)});
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {}, table.services());
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{x, c, y}));
  EXPECT_TRUE(out[0].edges.empty());
  EXPECT_EQ(out[1].edges, (std::vector<PathEdge>{{"[child]", x, c}, {"[child]", y, c}}));
  EXPECT_TRUE(out[2].edges.empty());
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, AnEmptyFrontierEndsTheWalk) {
  RunFrameScope frame;
  WalkSource source;
  HopTable table;
  table.source = &source;
  table.answers = {{r, {x, y}}};  // x and y lead nowhere
  PushTable pushes;
  StepServices services = table.services();
  pushes.install(services);
  const std::vector<Step> path =
      steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children), hop_of(AxisKind::LinksBoth),
               Step{group_of(hop_of(AxisKind::Children), 0, 1)}, push_of("p"));
  const int parents_before_second_hop = 2;  // the edges of x and y
  EXPECT_TRUE(walk_step(path, source, r, {}, {}, {}, services).empty());
  EXPECT_EQ(table.asked, (std::vector<NodeId>{r, x, y}));
  EXPECT_TRUE(source.prefetches.empty());
  EXPECT_EQ(source.hint_calls, 0);
  EXPECT_EQ(source.links_calls, 0);
  EXPECT_EQ(source.parent_calls, parents_before_second_hop);
  EXPECT_TRUE(pushes.asked.empty());
}

TEST(WalkStep, ReferenceHopsPrefetchForTheWholeFrontier) {
  using D = LinkDirection;
  struct Case {
    const char* what;
    Step hop;
    std::vector<NodeId> frontier;
    std::vector<D> directions;
  };
  std::vector<Case> cases;
  cases.push_back({"->", hop_of(AxisKind::LinksOut), {x, y, z}, {D::outgoing}});
  cases.push_back({"<-", hop_of(AxisKind::LinksIn), {x, y, z}, {D::incoming}});
  cases.push_back({"--", hop_of(AxisKind::LinksBoth), {x, y, z}, {D::outgoing, D::incoming}});
  cases.push_back({"-->", hop_of(AxisKind::Resolve), {x, y}, {D::outgoing}});
  cases.push_back({"labelled -->", hop_of(AxisKind::Resolve, "cites"), {x, y, z}, {}});
  cases.push_back({"one path", hop_of(AxisKind::LinksBoth), {x}, {}});
  cases.push_back({"<--", hop_of(AxisKind::ReverseResolve), {x, y, z}, {}});
  cases.push_back({"/", hop_of(AxisKind::Children), {x, y, z}, {}});
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    RunFrameScope frame;
    WalkSource source;
    HopTable table;
    table.source = &source;
    table.answers = {{r, k.frontier}};
    std::vector<Step> path;
    path.push_back(hop_of(AxisKind::Children));
    path.push_back(std::move(k.hop));
    walk_step(path, source, r, {}, {}, {}, table.services());
    ASSERT_EQ(source.prefetches.size(), k.directions.size());
    for (std::size_t i = 0; i < k.directions.size(); ++i) {
      EXPECT_EQ(source.prefetches[i].nodes, k.frontier);
      EXPECT_EQ(source.prefetches[i].direction, k.directions[i]);
    }
    // All of it before the first hop from the frontier.
    std::vector<std::size_t> before(k.frontier.size(), k.directions.size());
    before.insert(before.begin(), 0);
    EXPECT_EQ(table.prefetches_before, before);
  }
}

}  // namespace
}  // namespace nilvo::testing

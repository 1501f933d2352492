// The step walk over the engine's own hops: its frontier, marks, groups and
// pushes, the de-duplication of equal paths with their samples and edges
// merged, the early end of a walk that leads nowhere, and the reference
// prefetch.

#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/closure_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {
namespace {

using value_makers::integers;

// The tree source with the calls the walk could make beyond the tree counted,
// the nodes whose children the hops asked for, and properties for the pushes
// to read (each node read is logged).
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
  std::vector<NodeId> children(NodeId node) const override {
    asked.push_back(node);
    return TreeSource::children(node);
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
  std::optional<Value> property(NodeId node, std::string_view) const override {
    read.push_back(node);
    auto it = values.find(node);
    return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
  }

  // Lists `kids` under `node` without making them its children: ids the tree
  // does not hold have no parent, so a child edge to them runs from the node
  // the hop started at.
  void list(NodeId node, std::vector<NodeId> kids) { at(node).children = std::move(kids); }

  std::map<NodeId, Value> values;
  mutable std::vector<NodeId> asked;  // the nodes whose children were asked for
  mutable std::vector<NodeId> read;   // the nodes whose property was read
  mutable std::vector<Prefetch> prefetches;
  mutable int parent_calls = 0;
  mutable int links_calls = 0;
  mutable int hint_calls = 0;
};

Step hop_of(AxisKind kind, std::optional<std::string> label = std::nullopt) {
  PlainStep step;
  step.test.node = NameTestAny{};
  step.axis = Axis(kind);
  if (kind == AxisKind::Resolve) step.axis.property = "ref";
  step.axis.label = std::move(label);
  return Step{std::move(step)};
}

Step named_hop(std::string name) {
  PlainStep step;
  step.test.node = NameTestName{std::move(name)};
  step.axis = Axis(AxisKind::Children);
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

constexpr NodeId r = 0, x = 1, y = 2, z = 3, b = 20, c = 30, n = 40;

TEST(WalkStep, NoElementsAndMarksOnly) {
  RunFrameScope frame;
  WalkSource source;
  const std::vector<Mark> marks = {Mark{"m", 7}};
  std::vector<Register> registers(1);
  registers[0].name = "v";
  registers[0].value = Value::integer(5);

  const std::vector<StepPath> none = walk_step({}, source, x, {}, marks, registers);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].node, x);
  EXPECT_EQ(none[0].marks, marks);
  ASSERT_EQ(none[0].registers.size(), 1u);
  EXPECT_EQ(none[0].registers[0].name, "v");
  EXPECT_TRUE(none[0].edges.empty());

  const std::vector<Step> path = steps_of(mark_step("a"), mark_step(std::nullopt));
  const std::vector<StepPath> marked = walk_step(path, source, x, {}, marks, registers);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].marks, (std::vector<Mark>{{"m", 7}, {"a", x}, {std::nullopt, x}}));
  EXPECT_TRUE(source.asked.empty());
}

TEST(WalkStep, OneNodeReachedFromTwoPathsIsOnePathWithBothEdges) {
  // (x, y), then "/" from each reaches the parentless n.
  RunFrameScope frame;
  WalkSource source;
  source.add(x, r, "x").add(y, r, "y");
  source.list(x, {n});
  source.list(y, {n});
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].node, n);
  EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", x, n}, {"[child]", y, n}}));
  EXPECT_EQ(source.asked, (std::vector<NodeId>{r, x, y}));

  // The same edge twice is held once; many arrivals keep their order.
  WalkSource wide;
  std::vector<NodeId> starts;
  for (NodeId i = 100; i < 130; ++i) {
    starts.push_back(i);
    wide.list(i, {n, n});
  }
  wide.list(r, starts);
  const std::vector<StepPath> gathered = walk_step(path, wide, r, {}, {}, {});
  ASSERT_EQ(gathered.size(), 1u);
  ASSERT_EQ(gathered[0].edges.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(gathered[0].edges[i], (PathEdge{"[child]", starts[i], n}));
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, WholeArborFromTwoPathsMeetsAtTheNonTreeNode) {
  // "/*" from r gives (x, y); "*//*" from each gives the node itself, then the
  // non-tree n, whose one path holds both arrivals.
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
  source.list(r, {x, y});
  source.list(x, {b, c});
  source.list(y, {b});
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), mark_step("m"), hop_of(AxisKind::Children));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{b, c, b}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"m", x}}));
  EXPECT_EQ(out[2].marks, (std::vector<Mark>{{"m", y}}));
  EXPECT_EQ(out[2].edges, (std::vector<PathEdge>{{"[child]", y, b}}));

  source.asked.clear();
  EXPECT_EQ(walk_step_to_nodes(path, source, r, {}, {}, {}), (std::vector<NodeId>{b, c}));
  EXPECT_EQ(source.asked, (std::vector<NodeId>{r, x, y}));

  // A node answered twice by one hop is one path, its edge held once, the
  // caller's marks kept.
  const std::vector<Step> one_hop = steps_of(hop_of(AxisKind::Children));
  source.list(r, {b, b});
  const std::vector<Mark> start_marks = {Mark{std::nullopt, 9}};
  const std::vector<StepPath> twice = walk_step(one_hop, source, r, {}, start_marks, {});
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].marks, start_marks);
  EXPECT_EQ(twice[0].edges, (std::vector<PathEdge>{{"[child]", r, b}}));
}

TEST(WalkStep, EndsSharingTheStartsCarriageEachHoldItWhole) {
  // Every path grows from the start's registers and marks without a copy;
  // each end still gets them whole, before and after a mark gives each path
  // its own.
  RunFrameScope frame;
  WalkSource source;
  source.list(r, {x, y, z});
  source.list(x, {b, c});
  source.list(y, {n});
  const std::vector<Mark> start_marks = {Mark{"s", r}};
  std::vector<Register> start_registers(1);
  start_registers[0].name = "v";
  start_registers[0].value = Value::integer(5);
  const auto holds_start = [&](const std::vector<StepPath>& ends, std::size_t marks) {
    for (const StepPath& end : ends) {
      ASSERT_EQ(end.registers.size(), 1u) << end.node;
      EXPECT_EQ(end.registers[0].name, "v");
      EXPECT_EQ(end.registers[0].value.as_int(), 5);
      ASSERT_EQ(end.marks.size(), marks) << end.node;
      EXPECT_EQ(end.marks[0], start_marks[0]);
    }
  };
  const std::vector<Step> plain = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children));
  const std::vector<StepPath> ends = walk_step(plain, source, r, {}, start_marks, start_registers);
  ASSERT_EQ(nodes_of(ends), (std::vector<NodeId>{b, c, n}));
  holds_start(ends, 1);

  const std::vector<Step> marked =
      steps_of(hop_of(AxisKind::Children), mark_step("m"), hop_of(AxisKind::Children));
  const std::vector<StepPath> marked_ends = walk_step(marked, source, r, {}, start_marks, start_registers);
  ASSERT_EQ(nodes_of(marked_ends), (std::vector<NodeId>{b, c, n}));
  holds_start(marked_ends, 2);
  EXPECT_EQ(marked_ends[0].marks[1], (Mark{"m", x}));
  EXPECT_EQ(marked_ends[1].marks[1], (Mark{"m", x}));
  EXPECT_EQ(marked_ends[2].marks[1], (Mark{"m", y}));
  // The ends' nodes alone: none twice, so none is dropped.
  EXPECT_EQ(walk_step_to_nodes(marked, source, r, {}, start_marks, start_registers), (std::vector<NodeId>{b, c, n}));
}

// A push of the body's value under the name.
Step push_of(std::optional<std::string> name, Expr body = test::property("v")) {
  ExprPushStep push;
  push.name = std::move(name);
  push.body = std::move(body);
  return Step{std::move(push)};
}

// A group of one round whose first alternative goes "/x" and pushes `at_x`,
// and whose second goes "/y" and pushes `at_y`; then "/" from both to c.
std::vector<Step> two_branches(WalkSource& source, Step at_x, Step at_y) {
  source.add(x, r, "x").add(y, r, "y");
  source.list(x, {c});
  source.list(y, {c});
  GroupStep group = group_of(named_hop("x"), 1, 1);
  group.alternatives[0].push_back(std::move(at_x));
  group.alternatives.emplace_back();
  group.alternatives[1].push_back(named_hop("y"));
  group.alternatives[1].push_back(std::move(at_y));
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
    source.values = {{x, k.at_x}, {y, k.at_y}};
    const std::vector<Step> path = two_branches(source, push_of("v"), push_of(k.name_y));
    const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
    ASSERT_EQ(out.size(), k.paths);
    EXPECT_EQ(nodes_of(out), std::vector<NodeId>(k.paths, c));
    ASSERT_EQ(out[0].registers.size(), 1u);
    EXPECT_EQ(out[0].registers[0].name, "v");
    EXPECT_EQ(out[0].registers[0].value.tag(), k.at_x.tag());  // the first path's value stays
    EXPECT_EQ(source.read, (std::vector<NodeId>{x, y}));
    if (k.paths == 1) {
      EXPECT_EQ(out[0].edges, (std::vector<PathEdge>{{"[child]", x, c}, {"[child]", y, c}}));
    } else {
      EXPECT_EQ(out[1].registers.at(0).name, k.name_y);
    }
  }
}

// "_($.name)": the register of that name in the walk's own scope, read from a
// push body, whose scope is the walk's one level in.
Expr outer_register(std::string name) {
  RecallRef ref;
  ref.kind = RecallKind::Name;
  ref.name = std::move(name);
  return Expr(ExprOuter{make_expr(Expr(ExprRecall{std::move(ref)}))});
}

Register sampled_register(std::string name, Value value, std::vector<NodeId> nodes, std::uint32_t ordinal) {
  Register reg;
  reg.name = std::move(name);
  reg.value = std::move(value);
  for (NodeId node : nodes) reg.nodes.sample.note(NodeRef{node, ordinal});
  return reg;
}

TEST(WalkStep, MergedSamplesKeepEightAndCountTheRest) {
  // x pushes the integer 1 and y the text "1", each recalling a register that
  // carries its own sample; the two paths are one.
  RunFrameScope frame;
  WalkSource source;
  std::vector<Register> scope_registers;
  scope_registers.push_back(sampled_register("a", Value::integer(1), {101, 102, 103, 104, 105}, 2));
  scope_registers.push_back(sampled_register("b", Value::text("1"), {104, 106, 107, 108, 109, 110, 111}, 2));
  OperandScope scope;
  scope.registers = scope_registers;
  const std::vector<Step> path =
      two_branches(source, push_of("v", outer_register("a")), push_of("v", outer_register("b")));
  const std::vector<StepPath> out = walk_step(path, source, r, EvalEnv{nullptr, {}, &scope}, {}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].registers.at(0).value.as_int(), 1);
  const NodeSample& sample = out[0].registers.at(0).nodes.sample;
  std::vector<NodeRef> expected;
  for (NodeId id : {101, 102, 103, 104, 105, 106, 107, 108}) expected.push_back(NodeRef{id, 2});
  EXPECT_EQ(std::vector<NodeRef>(sample.refs().begin(), sample.refs().end()), expected);
  EXPECT_EQ(sample.further(), 3u);  // 109, 110, 111; the shared 104 counts once
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, PushesInThePathFileRegisters) {
  // "/", "/", a push of "::v" at c, a mark, then "/" only where "$.p" is 7.
  RunFrameScope frame;
  set_stage_ordinal(0, 3);  // stage 4
  WalkSource source;
  source.list(r, {x, y});
  source.list(x, {c});
  source.list(y, {c});
  source.list(c, {b});
  source.values = {{c, Value::integer(7)}};
  std::optional<Query> last = parse_text("/*[$.p = 7]");
  ASSERT_TRUE(last);
  std::vector<Step> path = steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children), push_of("p"),
                                    mark_step("m"), std::move(last->branches.at(0).steps.at(0)));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{b}));
  ASSERT_EQ(out[0].registers.size(), 1u);
  const Register& reg = out[0].registers[0];
  EXPECT_EQ(reg.name, "p");
  EXPECT_EQ(reg.value.as_int(), 7);
  EXPECT_EQ(reg.anchor, c);
  EXPECT_EQ(reg.command, 4u);
  // The body read c, noted at the running stage.
  EXPECT_EQ(std::vector<NodeRef>(reg.nodes.sample.refs().begin(), reg.nodes.sample.refs().end()),
            (std::vector<NodeRef>{{c, 4}}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"m", c}}));
  // One push for the merged path; the hop after it is given the register.
  EXPECT_EQ(source.read, (std::vector<NodeId>{c}));
  EXPECT_TRUE(current_frame().collectors.empty());
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, SubQueryPushIsRefusedButTheWalkGoesOn) {
  RunFrameScope frame;
  WalkSource source;
  source.list(r, {x});
  ExprPushStep push;
  // A sub-query with a stage that fails: a command of a prefix that names no
  // library and no mounted environment.
  push.body = std::make_unique<Query>();
  std::get<std::unique_ptr<Query>>(push.body)->pipeline.push_back(Push{CmdStage{Call{"lib:cmd", {}}}});
  const std::vector<Step> path = steps_of(Step{std::move(push)}, hop_of(AxisKind::Children));
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{x}));
  // A command stage makes values: its empty context folds to Null.
  EXPECT_TRUE(out[0].registers.at(0).value.is_null());
  EXPECT_EQ(run_error(),
            "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')");
}

TEST(WalkStep, GroupResultsCarryTheirLastEdge) {
  // "(/){0;1}" from x and from y: each start itself without an edge, and the
  // shared c with both arrivals.
  RunFrameScope frame;
  WalkSource source;
  source.list(r, {x, y});
  source.list(x, {c});
  source.list(y, {c});
  const std::vector<Step> path = steps_of(hop_of(AxisKind::Children), Step{group_of(hop_of(AxisKind::Children), 0, 1)});
  const std::vector<StepPath> out = walk_step(path, source, r, {}, {}, {});
  ASSERT_EQ(nodes_of(out), (std::vector<NodeId>{x, c, y}));
  EXPECT_TRUE(out[0].edges.empty());
  EXPECT_EQ(out[1].edges, (std::vector<PathEdge>{{"[child]", x, c}, {"[child]", y, c}}));
  EXPECT_TRUE(out[2].edges.empty());
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(WalkStep, AnEmptyFrontierEndsTheWalk) {
  RunFrameScope frame;
  WalkSource source;
  source.list(r, {x, y});  // x and y lead nowhere
  const std::vector<Step> path =
      steps_of(hop_of(AxisKind::Children), hop_of(AxisKind::Children), hop_of(AxisKind::LinksBoth),
               Step{group_of(hop_of(AxisKind::Children), 0, 1)}, push_of("p"));
  const int parents_before_second_hop = 2;  // the edges of x and y
  EXPECT_TRUE(walk_step(path, source, r, {}, {}, {}).empty());
  EXPECT_EQ(source.asked, (std::vector<NodeId>{r, x, y}));
  EXPECT_TRUE(source.prefetches.empty());
  EXPECT_EQ(source.hint_calls, 0);
  EXPECT_EQ(source.links_calls, 0);
  EXPECT_EQ(source.parent_calls, parents_before_second_hop);
  EXPECT_TRUE(source.read.empty());
  // The reference hop the walk never reached refused nothing.
  EXPECT_EQ(run_error(), std::nullopt);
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
    source.list(r, k.frontier);
    const bool walked = std::get<PlainStep>(k.hop.node).axis.kind == AxisKind::Children;
    std::vector<Step> path;
    path.push_back(hop_of(AxisKind::Children));
    path.push_back(std::move(k.hop));
    walk_step(path, source, r, {}, {}, {});
    ASSERT_EQ(source.prefetches.size(), k.directions.size());
    for (std::size_t i = 0; i < k.directions.size(); ++i) {
      EXPECT_EQ(source.prefetches[i].nodes, k.frontier);
      EXPECT_EQ(source.prefetches[i].direction, k.directions[i]);
    }
    // The hop itself still runs from every path of the frontier. Only "<--"
    // with no property refuses here: nothing in the source declares one.
    if (walked) {
      std::vector<NodeId> asked = {r};
      asked.insert(asked.end(), k.frontier.begin(), k.frontier.end());
      EXPECT_EQ(source.asked, asked);
    }
    if (std::get<PlainStep>(path.back().node).axis.kind == AxisKind::ReverseResolve) {
      EXPECT_TRUE(run_error().value_or("").starts_with("reverse resolution with no property named"));
    } else {
      EXPECT_EQ(run_error(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace nilvo::testing

// The downward hops through the hop evaluator: candidates, order, reach, the
// source's own step answer with the pushed-down first predicate, the run's
// switch that turns it off, positions on hop lists, and the dispatch of every
// other axis to its branch.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"
#include "nilvo-engine/tests/exec/steps/reference_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::CountingSource;
using testing::RunFrameScope;
using testing::take_frame_error;

// What a step answer request carried, as the source saw it.
struct SentRequest {
  NodeId node = 0;
  std::optional<std::string> name;
  bool descendant = false;
  std::vector<std::string> conditions;  // "(kind, property, text)"

  friend bool operator==(const SentRequest&, const SentRequest&) = default;
};

std::string condition_text(const StepPredicate& p) {
  const std::string value = p.value != nullptr && p.value->tag() == ValueTag::Text ? p.value->as_text() : "?";
  return "(" + std::to_string(static_cast<int>(p.kind)) + ", " + p.property + ", " + value + ")";
}

// The step-test tree with text properties, child hosts, and a step answer that
// records every request and then defers to the default, declines, or answers
// a fixed list. The engine evaluates the conditions (`::k = "text"`): each
// node whose property it reads is logged.
class HopSource : public CountingSource {
 public:
  enum class Answer { standard, decline, fixed };

  using CountingSource::CountingSource;

  HopSource& prop(NodeId node, std::string name, std::string value) {
    props_[node][std::move(name)] = std::move(value);
    return *this;
  }
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    property_reads.push_back(node);
    auto it = props_.find(node);
    if (it == props_.end()) return std::nullopt;
    auto found = it->second.find(std::string(name));
    if (found == it->second.end()) return std::nullopt;
    return Value::text(found->second);
  }
  NodeId child_host(NodeId node) const override {
    auto it = hosts.find(node);
    return it == hosts.end() ? node : it->second;
  }
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override {
    SentRequest sent{node, step.name, step.descendant, {}};
    for (const StepPredicate& p : step.predicates) sent.conditions.push_back(condition_text(p));
    requests.push_back(std::move(sent));
    if (answer == Answer::decline) return std::nullopt;
    if (answer == Answer::fixed) return fixed_answer;
    return Adapter::step_fast_path(node, step);
  }
  std::optional<std::vector<DepthPair>> descendants_where(NodeId, std::string_view, std::string_view,
                                                          const Value&) const override {
    ++index_asks;
    return indexed;
  }

  std::map<NodeId, NodeId> hosts;
  Answer answer = Answer::standard;
  StepAnswer fixed_answer;
  std::optional<std::vector<DepthPair>> indexed;  // what the source's own index finds
  mutable std::vector<SentRequest> requests;
  mutable std::vector<NodeId> property_reads;
  mutable int index_asks = 0;

 private:
  std::map<NodeId, std::map<std::string, std::string>> props_;
};

// The first hop of a parsed path.
PlainStep hop_of(std::string_view text) {
  std::optional<Query> query = testing::parse_text(text);
  if (!query || query->branches.empty() || query->branches[0].steps.empty()) {
    ADD_FAILURE() << "no hop in " << text;
    return PlainStep{};
  }
  auto* plain = std::get_if<PlainStep>(&query->branches[0].steps[0].node);
  if (plain == nullptr) {
    ADD_FAILURE() << "not a plain hop: " << text;
    return PlainStep{};
  }
  return std::move(*plain);
}

std::vector<NodeId> hop(const HopSource& source, NodeId from, std::string_view text) {
  const PlainStep step = hop_of(text);
  std::vector<NodeId> out;
  evaluate_hop(source, from, step, EvalEnv{}, {}, {}, out);
  return out;
}

// A frame whose run turns the fast paths off, for the length of a scope.
struct FastPathsOff {
  static RunSettings settings() {
    RunSettings s;
    s.fast_paths = false;
    return s;
  }
  RunFrameScope frame{settings()};
};

// 0 ─ 1 x ─ 2 a (k "1", depth 2) ─ 3 b ─ 4 a (k "2", depth 4)
//   └ 5 y ─ 6 a (k "3", depth 2)
// and the non-tree nodes 20 and 21.
struct Downward {
  HopSource source;
  RunFrameScope frame;
  Downward() {
    source.add(1, 0, "x").add(2, 1, "a").add(3, 2, "b").add(4, 3, "a").add(5, 0, "y").add(6, 5, "a");
    source.prop(2, "k", "1").prop(4, "k", "2").prop(6, "k", "3");
    source.at(20);
    source.at(21);
    source.non_tree = {20, 21};
  }
};

TEST(DescendantHop, DocumentOrderAndReachAfterThePredicates) {
  Downward f;
  struct Case {
    const char* text;
    std::vector<NodeId> want;
  };
  const Case cases[] = {
      {"//a", {2, 4, 6}},
      {"//?a", {2, 6}},
      {"//!a", {4}},
      // Positions count the pairs, so only the deep a is left for the reach.
      {"//?a[2]", {4}},
      // The shallowest of those that pass, though a shallower one failed.
      {"//?a[::k != \"1\"]", {6}},
      {"//!a[::k != \"2\"]", {2, 6}},
      {"//?b", {3}},
      {"//*", {1, 2, 3, 4, 5, 6}},
      {"//a$", {4, 6}},
      {"//z", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(hop(f.source, 0, c.text), c.want) << c.text;
  // The start node is not its own descendant.
  EXPECT_EQ(hop(f.source, 2, "//a"), (std::vector<NodeId>{4}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(DescendantHop, PredicatesAreEvaluatedOnEveryCandidateInOrder) {
  Downward f;
  EXPECT_EQ(hop(f.source, 1, "//a[::k = \"2\"]"), (std::vector<NodeId>{4}));
  EXPECT_EQ(f.source.property_reads, (std::vector<NodeId>{2, 4}));
}

TEST(DescendantHop, TheSourcesAnswerReplacesTheWalk) {
  Downward f;
  f.source.answer = HopSource::Answer::fixed;
  f.source.reset_counts();
  // An empty answer is the answer, even though a walk would find three.
  std::vector<NodeId> out = {99};
  evaluate_hop(f.source, 0, hop_of("//a"), EvalEnv{}, {}, {}, out);
  EXPECT_EQ(out, (std::vector<NodeId>{99}));
  EXPECT_EQ(f.source.children_calls, 0);
  ASSERT_EQ(f.source.requests.size(), 1u);
  EXPECT_EQ(f.source.requests[0], (SentRequest{0, "a", true, {}}));

  // Hits come in the answered order; the literal name is trusted, the leaf flag is not.
  f.source.fixed_answer.hits = {{6, 2}, {3, 3}, {4, 4}};
  EXPECT_EQ(hop(f.source, 0, "//a"), (std::vector<NodeId>{6, 3, 4}));
  EXPECT_EQ(hop(f.source, 0, "//a$"), (std::vector<NodeId>{6, 4}));
  EXPECT_EQ(hop(f.source, 0, "//!a"), (std::vector<NodeId>{4}));

  // Without a literal name the source is not asked.
  f.source.requests.clear();
  EXPECT_EQ(hop(f.source, 0, "//*"), (std::vector<NodeId>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(f.source.requests.empty());
}

TEST(WholeArborHop, TheNodeThenPreOrderThenTheNonTreeNodes) {
  Downward f;
  EXPECT_EQ(hop(f.source, 0, "*//*"), (std::vector<NodeId>{0, 1, 2, 3, 4, 5, 6, 20, 21}));
  EXPECT_EQ(hop(f.source, 2, "*//*"), (std::vector<NodeId>{2, 3, 4, 20, 21}));
  // The unnamed root fails a literal name; the start passes when it matches.
  EXPECT_EQ(hop(f.source, 0, "*//a"), (std::vector<NodeId>{2, 4, 6}));
  EXPECT_EQ(hop(f.source, 2, "*//a"), (std::vector<NodeId>{2, 4}));
  // The leaf flag from a leaf keeps the leaf; from the root every childless node.
  EXPECT_EQ(hop(f.source, 4, "*//*$"), (std::vector<NodeId>{4, 20, 21}));
  EXPECT_EQ(hop(f.source, 0, "*//*$"), (std::vector<NodeId>{4, 6, 20, 21}));
  // No step answer is asked, and a non-tree node that is also in the tree comes twice.
  f.source.non_tree = {6};
  EXPECT_EQ(hop(f.source, 5, "*//*"), (std::vector<NodeId>{5, 6, 6}));
  EXPECT_TRUE(f.source.requests.empty());
}

TEST(WholeArborHop, PositionsAndPredicatesCoverTheStartAndTheNonTreeNodes) {
  Downward f;
  EXPECT_EQ(hop(f.source, 5, "*//*[-2..]"), (std::vector<NodeId>{20, 21}));
  EXPECT_TRUE(f.source.property_reads.empty());
  EXPECT_EQ(hop(f.source, 5, "*//*[::k != \"3\"]"), (std::vector<NodeId>{5, 20, 21}));
  EXPECT_EQ(f.source.property_reads, (std::vector<NodeId>{5, 6, 20, 21}));
}

TEST(ChildHop, AsksTheChildHostAndKeepsTheEdgeFromTheNode) {
  Downward f;
  // 7 stands for 1 (a link to it): its children are 1's.
  f.source.add(7, 0, "link");
  f.source.hosts[7] = 1;
  EXPECT_EQ(hop(f.source, 7, "/*[::k = \"1\"]"), (std::vector<NodeId>{2}));
  EXPECT_EQ(f.source.requests.back(), (SentRequest{1, std::nullopt, false, {"(0, k, 1)"}}));
  EXPECT_EQ(hop(f.source, 7, "/a"), (std::vector<NodeId>{2}));
  EXPECT_EQ(f.source.requests.back(), (SentRequest{1, "a", false, {}}));
  // "//" asks the node itself and walks below it.
  EXPECT_TRUE(hop(f.source, 7, "//a").empty());
  EXPECT_EQ(f.source.requests.back(), (SentRequest{7, "a", true, {}}));
}

TEST(ChildHop, WithoutAStepAnswerTheChildrenAreListedAndTested) {
  Downward f;
  f.source.add(8, 1, "ab").add(9, 1, "a");
  for (const HopSource::Answer answer : {HopSource::Answer::standard, HopSource::Answer::decline}) {
    f.source.answer = answer;
    EXPECT_EQ(hop(f.source, 1, "/a"), (std::vector<NodeId>{2, 9}));
    EXPECT_EQ(hop(f.source, 1, "/a$"), (std::vector<NodeId>{9}));
    EXPECT_EQ(hop(f.source, 1, "/a*"), (std::vector<NodeId>{2, 8, 9}));
    EXPECT_EQ(hop(f.source, 1, "/*"), (std::vector<NodeId>{2, 8, 9}));
    EXPECT_TRUE(hop(f.source, 4, "/*").empty());
  }
  // The request is made whatever the name test; a nameless one carries no name.
  EXPECT_EQ(f.source.requests.back(), (SentRequest{4, std::nullopt, false, {}}));
}

// The walk prepares a child hop once for its whole frontier: its ends are
// those of each hop asked node by node, with the source's step answer used,
// declined or turned off, and with name tests, the leaf flag, predicates and
// positions on the hop.
TEST(ChildHop, TheWalksPreparedHopAnswersAsEachNodesHop) {
  const char* const queries[] = {"/*/a",   "/*/*",     "/*/a[::k = \"2\"]", "/*/*[2]", "/*/a[1]",
                                 "/*/a$",  "/*/a*",    "/*/nothing",          "/*/.",    "/link/*",
                                 "/*/*/*", "/*/b[::k]"};
  for (const bool fast : {true, false}) {
    for (const HopSource::Answer answer : {HopSource::Answer::standard, HopSource::Answer::decline}) {
      HopSource source;
      source.add(1, 0, "x").add(2, 1, "a").add(3, 1, "b").add(9, 1, "a").add(5, 0, "y").add(6, 5, "a");
      source.add(8, 5, "ab").add(10, 3, "a").add(7, 0, "link");
      source.prop(2, "k", "1").prop(9, "k", "2").prop(6, "k", "2").prop(3, "k", "3");
      source.hosts[7] = 1;
      source.answer = answer;
      std::optional<RunFrameScope> frame;
      if (fast) {
        frame.emplace();
      } else {
        frame.emplace(FastPathsOff::settings());
      }
      for (const char* text : queries) {
        std::optional<Query> query = testing::parse_text(text);
        ASSERT_TRUE(query.has_value()) << text;
        const std::vector<Step>& steps = query->branches.at(0).steps;
        std::vector<NodeId> frontier{0};
        for (const Step& step : steps) {
          std::vector<NodeId> next;
          for (NodeId node : frontier) {
            evaluate_hop(source, node, std::get<PlainStep>(step.node), EvalEnv{}, {}, {}, next);
          }
          // Once each, in first-reached order ("link" stands for "x": both reach its children).
          frontier.clear();
          for (NodeId node : next) {
            if (std::find(frontier.begin(), frontier.end(), node) == frontier.end()) frontier.push_back(node);
          }
        }
        EXPECT_EQ(walk_step_to_nodes(steps, source, 0, EvalEnv{}, {}, {}), frontier)
            << text << (fast ? " fast" : " general") << " answer " << static_cast<int>(answer);
      }
    }
  }
}

// The source answers [p (k "no"), q (k "text")] to every request.
struct Pushdown {
  HopSource source;
  RunFrameScope frame;
  Pushdown() {
    source.add(30, 0, "p").add(31, 0, "q");
    source.prop(30, "k", "no").prop(31, "k", "text");
    source.answer = HopSource::Answer::fixed;
    source.fixed_answer.hits = {{30, 1}, {31, 1}};
  }
};

TEST(Pushdown, TheFirstEqualityOnATextGoesToTheSource) {
  struct Case {
    std::vector<bool> applied;
    std::vector<NodeId> want;
    std::size_t evaluations;
  };
  const Case cases[] = {
      {{true}, {30, 31}, 0},  // consumed: the source's word is taken, not checked again
      {{false}, {31}, 2},
      {{}, {31}, 2},  // no flag: every predicate is the engine's
  };
  for (const Case& c : cases) {
    Pushdown f;
    f.source.fixed_answer.applied = c.applied;
    EXPECT_EQ(hop(f.source, 0, "/item[::k = \"text\"]"), c.want);
    EXPECT_EQ(f.source.property_reads.size(), c.evaluations);
    ASSERT_EQ(f.source.requests.size(), 1u);
    EXPECT_EQ(f.source.requests[0], (SentRequest{0, "item", false, {"(0, k, text)"}}));
  }

  Pushdown f;
  f.source.fixed_answer.applied = {true};
  // The parts after a consumed one apply to the answer.
  EXPECT_EQ(hop(f.source, 0, "/item[::k = \"text\"][2]"), (std::vector<NodeId>{31}));
  EXPECT_EQ(hop(f.source, 0, "//item[::k = \"text\"]"), (std::vector<NodeId>{30, 31}));
  EXPECT_EQ(f.source.requests.back(), (SentRequest{0, "item", true, {"(0, k, text)"}}));
  // A child hop asks whatever its name test; the answer then meets that test.
  EXPECT_TRUE(hop(f.source, 0, "/i*[::k = \"text\"]").empty());
  EXPECT_EQ(f.source.requests.back(), (SentRequest{0, std::nullopt, false, {"(0, k, text)"}}));
  // A descendant search without a literal name asks nothing.
  f.source.requests.clear();
  EXPECT_EQ(hop(f.source, 0, "//*[::k = \"text\"]"), (std::vector<NodeId>{31}));
  EXPECT_TRUE(f.source.requests.empty());
}

TEST(Pushdown, EveryOtherFormGivesNoCondition) {
  const char* const forms[] = {
      "/item[::k = 3]",
      "/item[::k != \"text\"]",
      "/item[! ::k = \"text\"]",
      "/item[!(::k = \"text\")]",
      "/item[::k = \"text\" && ::j = \"x\"]",
      "/item[\"text\" = ::k]",
      "/item[1][::k = \"text\"]",
      "//item[::k == \"text\"]",
      "//item[/b::k = \"text\"]",  // a property of another node
      "//item[^::k = \"text\"]",   // of the root
      "//item[:::k = \"text\"]",   // core metadata, not a property
  };
  for (const char* text : forms) {
    Pushdown f;
    f.source.fixed_answer.hits.clear();  // nothing to evaluate the predicates on
    EXPECT_TRUE(hop(f.source, 0, text).empty()) << text;
    ASSERT_EQ(f.source.requests.size(), 1u) << text;
    EXPECT_TRUE(f.source.requests[0].conditions.empty()) << text;
  }
  // Only the first predicate is looked at: a later equality stays the engine's.
  Pushdown f;
  f.source.fixed_answer.hits.clear();
  EXPECT_TRUE(hop(f.source, 0, "/item[::j = \"x\"][::k = \"text\"]").empty());
  EXPECT_EQ(f.source.requests[0].conditions, (std::vector<std::string>{"(0, j, x)"}));
}

TEST(Pushdown, TheDefaultStepAnswerConsumesThroughTheSourcesIndex) {
  Pushdown f;
  f.source.answer = HopSource::Answer::standard;
  f.source.indexed = std::vector<DepthPair>{{30, 1}};
  // The index is the source's word: p is kept without a check.
  EXPECT_EQ(hop(f.source, 0, "//item[::k = \"text\"]"), (std::vector<NodeId>{30}));
  EXPECT_TRUE(f.source.property_reads.empty());
  // Without an index answer the walk runs and the predicate is evaluated.
  f.source.indexed.reset();
  EXPECT_EQ(hop(f.source, 0, "//*[::k = \"text\"]"), (std::vector<NodeId>{31}));
  EXPECT_EQ(f.source.property_reads, (std::vector<NodeId>{30, 31}));
}

TEST(FastPaths, OffTheWalkAnswersEveryStepAndTheSourceIsNotAsked) {
  // A source whose index is truthful: off and on give one answer.
  Downward f;
  f.source.indexed = std::vector<DepthPair>{{4, 4}};  // the a whose k is "2"
  struct Case {
    const char* text;
    NodeId from;
    std::vector<NodeId> want;
  };
  const Case cases[] = {
      {"//a[::k = \"2\"]", 0, {4}}, {"//a$", 0, {4, 6}}, {"/a", 1, {2}}, {"/*[::k = \"3\"]", 5, {6}}, {"/z", 0, {}},
  };
  for (const Case& c : cases) {
    f.source.requests.clear();
    EXPECT_EQ(hop(f.source, c.from, c.text), c.want) << c.text << " on";
    EXPECT_FALSE(f.source.requests.empty()) << c.text;
    {
      FastPathsOff off;
      f.source.requests.clear();
      EXPECT_EQ(hop(f.source, c.from, c.text), c.want) << c.text << " off";
      EXPECT_TRUE(f.source.requests.empty()) << c.text;
    }
  }

  // On, the index answers and the predicate it applied is not evaluated; off,
  // the walk reads every candidate's property.
  f.source.index_asks = 0;
  f.source.property_reads.clear();
  EXPECT_EQ(hop(f.source, 0, "//a[::k = \"2\"]"), (std::vector<NodeId>{4}));
  EXPECT_EQ(f.source.index_asks, 1);
  EXPECT_TRUE(f.source.property_reads.empty());
  {
    FastPathsOff off;
    EXPECT_EQ(hop(f.source, 0, "//a[::k = \"2\"]"), (std::vector<NodeId>{4}));
    EXPECT_EQ(f.source.index_asks, 1);
    EXPECT_EQ(f.source.property_reads, (std::vector<NodeId>{2, 4, 6}));
  }

  // A source whose answer is not the walk's shows which route was taken.
  f.source.answer = HopSource::Answer::fixed;
  f.source.fixed_answer.hits = {{6, 2}, {3, 3}};
  EXPECT_EQ(hop(f.source, 0, "//a"), (std::vector<NodeId>{6, 3}));
  FastPathsOff off;
  EXPECT_EQ(hop(f.source, 0, "//a"), (std::vector<NodeId>{2, 4, 6}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// 40 with the children 41 … 45; only 42 and 43 have a = "yes" unless 41 is given it.
struct FiveChildren {
  HopSource source;
  RunFrameScope frame;
  FiveChildren() {
    for (NodeId id = 41; id <= 45; ++id) source.add(id, 40, "c");
    source.prop(42, "a", "yes").prop(43, "a", "yes");
  }
};

TEST(HopPositions, WrittenOrderOverTheHopsCandidates) {
  FiveChildren f;
  struct Case {
    const char* text;
    std::vector<NodeId> want;
  };
  const Case cases[] = {
      {"/*[5]", {45}},
      {"/*[-1]", {45}},
      {"/*[6]", {}},
      {"/*[-9223372036854775808]", {}},
      {"/*[-9223372036854775808..9223372036854775807]", {41, 42, 43, 44, 45}},
      {"/c[..-2]", {41, 42, 43, 44}},
      {"//*[4..2]", {}},
      {"//c[2..3]", {42, 43}},
      {"/*[::a = \"yes\"][1]", {42}},
      {"/*[1][::a = \"yes\"]", {}},
      {"/*[2..][::a = \"yes\"][-1]", {43}},
  };
  for (const Case& c : cases) EXPECT_EQ(hop(f.source, 40, c.text), c.want) << c.text;

  f.source.prop(41, "a", "yes");
  f.source.property_reads.clear();
  EXPECT_EQ(hop(f.source, 40, "/*[1][::a = \"yes\"]"), (std::vector<NodeId>{41}));
  EXPECT_EQ(f.source.property_reads, (std::vector<NodeId>{41}));  // only what the position kept is tested
}

// Every axis goes to its own branch and answers; none records an error over a
// plain tree (no references, no reference properties).
TEST(EvaluateHop, EveryAxisAnswers) {
  struct Case {
    NodeId from;
    const char* text;
    std::vector<NodeId> want;
  };
  const Case cases[] = {
      {3, "\\*", {2}},
      {4, "\\\\*", {3, 2, 1, 0}},
      {1, ">*", {5}},
      {5, "<*", {1}},
      {1, ">>*", {5}},
      {5, "<<*", {1}},
      {2, "->*", {}},
      {2, "<-*", {}},
      {2, "--*", {}},
      {2, "-->", {}},
      {2, "<--(/*::k)", {}},
      {2, "::k=>(/x/*::k)", {2}},
  };
  Downward f;
  for (const Case& c : cases) {
    std::vector<NodeId> out = {99};
    evaluate_hop(f.source, c.from, testing::hop_after_step(c.text), EvalEnv{}, {}, {}, out);
    std::vector<NodeId> want = {99};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(out, want) << c.text;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.text;
  }
}

TEST(EvaluateHop, TheEnginesConditionsDecideTheSameWay) {
  std::vector<NodeId> out;
  {
    Downward f;
    evaluate_hop(f.source, 0, hop_of("//?a[::k != \"1\"]"), EvalEnv{}, {}, {}, out);
    EXPECT_EQ(out, (std::vector<NodeId>{6}));
    out.clear();
    evaluate_hop(f.source, 0, hop_of("*//*[::k = \"2\"]"), EvalEnv{}, {}, {}, out);
    EXPECT_EQ(out, (std::vector<NodeId>{4}));
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
  for (const bool consumed : {true, false}) {
    Pushdown f;
    f.source.fixed_answer.applied = {consumed};
    out.clear();
    evaluate_hop(f.source, 0, hop_of("/item[::k = \"text\"]"), EvalEnv{}, {}, {}, out);
    EXPECT_EQ(out, (consumed ? std::vector<NodeId>{30, 31} : std::vector<NodeId>{31}));
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

TEST(EvaluateHop, TheEnginesEntryWalksAndGuardsAgainstChildCycles) {
  Downward f;
  std::vector<NodeId> out;
  evaluate_hop(f.source, 0, hop_of("//a"), EvalEnv{}, {}, {}, out);
  evaluate_hop(f.source, 0, hop_of("*//a"), EvalEnv{}, {}, {}, out);
  EXPECT_EQ(out, (std::vector<NodeId>{2, 4, 6, 2, 4, 6}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // 4 lists its ancestor 1 among its children: the walk does not go round.
  f.source.at(4).children.push_back(1);
  out.clear();
  evaluate_hop(f.source, 0, hop_of("//a"), EvalEnv{}, {}, {}, out);
  EXPECT_EQ(out, (std::vector<NodeId>{2, 4, 6}));
  EXPECT_TRUE(take_frame_error().has_value());
}

}  // namespace
}  // namespace nilvo

// The candidate streams of the one-node axes and of "<--", and the admission
// of candidates by trait groups. The walk of "//" and "*//", its cycle guard,
// "--" and the marks of one name are tested with their own code.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::any_name;
using testing::CountingSource;
using testing::literal_name;
using testing::plain_step;
using testing::RunFrameScope;
using Ids = std::vector<NodeId>;

PlainStep on_axis(AxisKind kind, PlainStep step) {
  step.axis = Axis(kind);
  return step;
}

// 0 ─ 1 a ─ 4 d
//   │     └ 5 e
//   ├ 2 b {t}
//   ├ 3 c ─ 6 f
//   └ 2 b (listed again)
struct NearTree {
  CountingSource source;
  NearTree() {
    source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(4, 1, "d").add(5, 1, "e").add(6, 3, "f");
    source.at(0).children.push_back(2);
    source.at(2).traits = {"t"};
  }
};

TEST(NearStepCandidates, OneNodeOrNone) {
  NearTree f;
  RunFrameScope frame;
  struct Case {
    const char* what;
    AxisKind axis;
    NodeId from;
    PlainStep step;
    Ids want;
  };
  const Case cases[] = {
      {"parent of the root", AxisKind::Parent, 0, plain_step(any_name()), {}},
      {"parent", AxisKind::Parent, 4, plain_step(any_name()), {1}},
      {"unnamed root parent", AxisKind::Parent, 1, plain_step(any_name()), {0}},
      {"parent by name", AxisKind::Parent, 4, plain_step(literal_name("a")), {1}},
      {"parent, other name", AxisKind::Parent, 4, plain_step(literal_name("b")), {}},
      {"parent has children", AxisKind::Parent, 4, plain_step(any_name(), {}, true), {}},
      {"next of the last", AxisKind::NextSibling, 5, plain_step(any_name()), {}},
      {"previous of the first", AxisKind::PrevSibling, 4, plain_step(any_name()), {}},
      {"next", AxisKind::NextSibling, 4, plain_step(any_name()), {5}},
      {"previous", AxisKind::PrevSibling, 5, plain_step(any_name()), {4}},
      {"next of an only child", AxisKind::NextSibling, 6, plain_step(any_name()), {}},
      {"previous of an only child", AxisKind::PrevSibling, 6, plain_step(any_name()), {}},
      // 2 stands second and last: its first place counts.
      {"next of a node listed twice", AxisKind::NextSibling, 2, plain_step(any_name()), {3}},
      {"previous of a node listed twice", AxisKind::PrevSibling, 2, plain_step(any_name()), {1}},
      {"previous of the first occurrence", AxisKind::PrevSibling, 3, plain_step(literal_name("b")), {2}},
      {"next with its trait", AxisKind::NextSibling, 1, plain_step(any_name(), {{"t"}}), {2}},
      {"next without the trait", AxisKind::NextSibling, 1, plain_step(any_name(), {{"!t"}}), {}},
      {"next, a leaf", AxisKind::NextSibling, 2, plain_step(any_name(), {}, true), {}},  // 3 has a child
      {"previous, a leaf", AxisKind::PrevSibling, 3, plain_step(any_name(), {}, true), {2}},
      {"a node never issued", AxisKind::NextSibling, 99, plain_step(any_name()), {}},
      {"not a one-node axis", AxisKind::Children, 1, plain_step(any_name()), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlainStep step = on_axis(c.axis, plain_step(c.step.test, c.step.traits, c.step.leaf));
    EXPECT_EQ(near_step_candidates(f.source, c.from, step), c.want);
  }
}

TEST(NearStepCandidates, TheTargetIsFoundBeforeAnyTest) {
  NearTree f;
  RunFrameScope frame;
  EXPECT_EQ(near_step_target(f.source, 4, AxisKind::Parent), 1u);
  EXPECT_EQ(near_step_target(f.source, 3, AxisKind::NextSibling), 2u);  // the repeat after 3
  EXPECT_EQ(near_step_target(f.source, 2, AxisKind::NextSibling), 3u);
  // A refused name costs no trait or child lookup.
  f.source.reset_counts();
  EXPECT_TRUE(near_step_candidates(f.source, 1, on_axis(AxisKind::NextSibling,
                                                         plain_step(literal_name("x"), {{"t"}}, true)))
                  .empty());
  EXPECT_EQ(f.source.trait_lookups(), 0);
}

TEST(CandidateAdmission, TraitGroupsAsAConjunctionOfAlternatives) {
  // Nodes with traits {a, c}, {a, b}, none, {b}.
  CountingSource source;
  source.add(11, 0, "n").add(12, 0, "n").add(13, 0, "n").add(14, 0, "n");
  source.at(11).traits = {"a", "c"};
  source.at(12).traits = {"a", "b"};
  source.at(14).traits = {"b"};
  struct Case {
    TraitFilter groups;
    Ids admitted;
  };
  const Case cases[] = {
      {{{"a"}, {"!b"}}, {11}},
      {{{"a", "b"}}, {11, 12, 14}},
      {{{"!*"}}, {13}},
      {{{"*"}}, {11, 12, 14}},
      {{{}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.groups));
    Ids by_candidate;
    Ids by_target;
    for (NodeId node : {11, 12, 13, 14}) {
      if (node_passes_step_test(source, node, plain_step(literal_name("n"), c.groups))) by_candidate.push_back(node);
      // The far node of an edge is not tested by name.
      if (node_passes_step_filters(source, node, plain_step(literal_name("other"), c.groups))) {
        by_target.push_back(node);
      }
    }
    EXPECT_EQ(by_candidate, c.admitted);
    EXPECT_EQ(by_target, c.admitted);
  }
}

// Referrers of 1 and of 2. 20 refers through "owner" (then "author") to 1 and
// through "other" to 2; 22 only declares its reference property; 21 and 1
// name nothing; 23 carries "hidden"; 24 has a child.
class ReferringSource : public CountingSource {
 public:
  ReferringSource() {
    add(1, 0, "target").add(2, 0, "second");
    for (NodeId id = 20; id <= 24; ++id) add(id, 0, "r" + std::to_string(id));
    add(25, 24, "below");
    at(23).traits = {"hidden"};
    properties_[{20, 1}] = {"owner", "author"};
    properties_[{20, 2}] = {"other"};
  }

  std::vector<std::string> link_properties(NodeId from, NodeId to) const override {
    ++link_property_calls;
    auto it = properties_.find({from, to});
    return it == properties_.end() ? Adapter::link_properties(from, to) : it->second;
  }
  std::optional<std::string> reference_property(NodeId node) const override {
    if (node == 22) return "href";
    return std::nullopt;
  }

  mutable int link_property_calls = 0;

 private:
  std::map<std::pair<NodeId, NodeId>, std::vector<std::string>> properties_;
};

PlainStep reverse_step(std::optional<std::string> property, bool any = false, TraitFilter traits = {},
                       bool leaf = false) {
  // A name test the referrers' names all fail: it must not be applied.
  PlainStep step = on_axis(AxisKind::ReverseResolve, plain_step(literal_name("nobody"), std::move(traits), leaf));
  step.axis.property = std::move(property);
  step.axis.any_property = any;
  return step;
}

TEST(ReferrerEdges, LabelsFromTheStepThenTheSourceThenRef) {
  const ReferringSource source;
  const Ids referrers = {20, 21, 22, 20, 1};
  using Pairs = std::vector<ReferringPair>;

  // Repeats and the start node itself stay; each label is the first name the source gives.
  EXPECT_EQ(referrer_edges(source, reverse_step(std::nullopt), 1, referrers),
            (Pairs{{20, "owner"}, {21, "ref"}, {22, "href"}, {20, "owner"}, {1, "ref"}}));
  // The source is asked about the way to the start node.
  EXPECT_EQ(referrer_edges(source, reverse_step(std::nullopt), 2, Ids{20}), (Pairs{{20, "other"}}));
  // "::*" names no property.
  EXPECT_EQ(referrer_edges(source, reverse_step(std::nullopt, true), 1, Ids{20, 21}),
            (Pairs{{20, "owner"}, {21, "ref"}}));

  // A named property labels every referrer, and the source is not asked.
  source.link_property_calls = 0;
  EXPECT_EQ(referrer_edges(source, reverse_step("y"), 1, referrers),
            (Pairs{{20, "y"}, {21, "y"}, {22, "y"}, {20, "y"}, {1, "y"}}));
  EXPECT_EQ(source.link_property_calls, 0);

  EXPECT_TRUE(referrer_edges(source, reverse_step(std::nullopt), 1, Ids{}).empty());
}

TEST(ReferrerEdges, ReferrersAreAdmittedByTraitsAndLeafOnly) {
  const ReferringSource source;
  const Ids referrers = {23, 24, 20};
  using Pairs = std::vector<ReferringPair>;
  EXPECT_EQ(referrer_edges(source, reverse_step("y", false, {{"!hidden"}}), 1, referrers),
            (Pairs{{24, "y"}, {20, "y"}}));
  EXPECT_EQ(referrer_edges(source, reverse_step("y", false, {}, true), 1, referrers),
            (Pairs{{23, "y"}, {20, "y"}}));
  // A refused referrer is not asked for its label.
  source.link_property_calls = 0;
  EXPECT_EQ(referrer_edges(source, reverse_step(std::nullopt, false, {{"hidden"}}), 1, referrers),
            (Pairs{{23, "ref"}}));
  EXPECT_EQ(source.link_property_calls, 1);
}

}  // namespace
}  // namespace nilvo

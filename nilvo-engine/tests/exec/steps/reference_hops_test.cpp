// The reference hops through the hop evaluator over a scripted graph source:
// resolution with its refusals, notices and external targets, the value match
// and reverse resolution over scope memos, and the edge hops' label selection.

#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/tests/exec/operand/library_handle.hpp"
#include "nilvo-engine/tests/exec/steps/reference_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::GraphSource;
using testing::hop_after_step;
using testing::hop_nodes;
using testing::ReferenceSource;
using testing::RunFrameScope;
using testing::SqliteHandle;
using testing::take_frame_error;

using Ids = std::vector<NodeId>;

// ---------------------------------------------------------------- "-->"

TEST(ResolutionHop, ASourceWithoutReferencesIsRefusedBeforeAnythingIsAsked) {
  RunFrameScope frame;
  ReferenceSource source;
  source.add(1, 0, "row");
  source.defines = false;
  EXPECT_EQ(hop_nodes(source, 1, "-->"), Ids{});
  EXPECT_EQ(take_frame_error(),
            "resolution follows references, and this source defines none (no keys, no reference properties): match "
            "by value instead — '::a=>(/scope/*::b)' — or declare the reference in a model ('ref /scope/*::a --> "
            "target;')");
  EXPECT_EQ(source.reference_property_calls, 0);
  EXPECT_TRUE(source.asked.empty());
}

TEST(ResolutionHop, APropertyWithoutTargetNeedsALabel) {
  RunFrameScope frame;
  ReferenceSource source;
  source.add(1, 0, "a").add(2, 0, "t");
  source.lacking_target.insert({1, "k"});
  source.refer(1, "k", 2, "t");
  EXPECT_EQ(hop_nodes(source, 1, "::k-->"), Ids{});
  EXPECT_EQ(take_frame_error(),
            "'::k-->' needs a reference label here: the property declares no target, so name the container it "
            "points into — '::k-->target'");
  source.asked.clear();
  EXPECT_EQ(hop_nodes(source, 1, "::k-->t"), Ids{2});
  EXPECT_EQ(source.asked, (std::vector<std::string>{"resolve(1, k, t)"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ResolutionHop, TheSourcesOwnPropertyIsFollowed) {
  RunFrameScope frame;
  ReferenceSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c");
  source.at(1).reference_property = "$ref";
  source.refer(1, "$ref", 2);
  source.at(3).reference_property = "$ref";  // leads nowhere
  EXPECT_EQ(hop_nodes(source, 1, "-->"), Ids{2});
  EXPECT_EQ(hop_nodes(source, 3, "-->"), Ids{});
  EXPECT_EQ(hop_nodes(source, 2, "-->"), Ids{});  // no reference property
  EXPECT_EQ(hop_nodes(source, 1, "-->b"), Ids{});  // the label is the source's to honour
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ResolutionHop, ReferencesLeavingTheDocumentGoThroughTheResolver) {
  RunFrameScope frame;
  ReferenceSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(7, 0, "doc").add(8, 7, "inner");
  for (NodeId id : {1, 2, 3}) {
    source.at(id).reference_property = "href";
    source.external[{id, "href"}] = ExternalReference{"other.json", "#frag"};
  }
  std::vector<std::string> targets;
  TargetOutcome answer{TargetOutcome::Kind::node, 7, {}};
  const ExternalTargetResolver resolver = [&](const Adapter&, std::string_view target, NodeId, const TargetWalk&) {
    targets.emplace_back(target);
    return answer;
  };
  const PlainStep hop = hop_after_step("-->");
  auto run = [&](NodeId from) {
    std::vector<NodeId> out;
    resolution_hop(source, from, hop, EvalEnv{}, {}, {}, out, resolver);
    return out;
  };
  // A fragment the document does not hold leaves the document's node.
  EXPECT_EQ(run(1), Ids{7});
  source.fragments[{7, "#frag"}] = 8;
  EXPECT_EQ(run(1), Ids{8});
  EXPECT_EQ(targets, (std::vector<std::string>{"other.json", "other.json"}));

  // A notice from three context nodes is kept once, and no node is reached.
  answer = TargetOutcome{TargetOutcome::Kind::notice, 0, "x"};
  for (NodeId from : {1, 2, 3}) EXPECT_EQ(run(from), Ids{});
  EXPECT_EQ(current_frame().notices, (std::set<std::string, std::less<>>{"x"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // The run's own resolver: a relative name in a document without a base
  // leads nowhere and says nothing; an absolute URL nobody mounted is a notice.
  EXPECT_EQ(hop_nodes(source, 1, hop), Ids{});
  source.external[{2, "href"}] = ExternalReference{"http://h.org/x.json", std::nullopt};
  EXPECT_EQ(hop_nodes(source, 2, hop), Ids{});
  EXPECT_EQ(current_frame().notices, (std::set<std::string, std::less<>>{"http://h.org/x.json", "x"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// ---------------------------------------------------------------- "=>"

// 0 > u(1) > 10 {id 1}, 11 {id 2}, 12 {id "2"}; 0 > o(2) > 20 {uid 2}, 21 {uid "1"}, 22 {uid 3}.
struct Joined {
  RunFrameScope frame;
  ReferenceSource source;
  Joined() {
    source.add(1, 0, "u").add(2, 0, "o");
    source.add(10, 1).add(11, 1).add(12, 1);
    source.add(20, 2).add(21, 2).add(22, 2);
    source.set(10, "id", Value::integer(1)).set(11, "id", Value::integer(2)).set(12, "id", Value::text("2"));
    source.set(10, "n", Value::text("ann")).set(11, "n", Value::text("bob"));
    source.set(20, "uid", Value::integer(2)).set(21, "uid", Value::text("1")).set(22, "uid", Value::integer(3));
  }
  Ids match(NodeId from, std::string_view text) { return hop_nodes(source, from, text); }
};

TEST(ValueMatchHop, OneWalkAndOneIndexServeEveryContextNode) {
  Joined j;
  EXPECT_EQ(j.match(20, "::uid=>(/u/*::id)"), (Ids{11, 12}));
  EXPECT_EQ(j.match(21, "::uid=>(/u/*::id)"), (Ids{10}));
  EXPECT_EQ(j.match(22, "::uid=>(/u/*::id)"), (Ids{}));
  EXPECT_EQ(j.source.children_of[1], 1);
  for (NodeId node : {10, 11, 12}) EXPECT_EQ(j.source.reads_of(node, "id"), 1) << node;

  // A second property of the same scope adds its index to the same memo.
  EXPECT_EQ(j.match(20, "::uid=>(/u/*::n)"), (Ids{}));
  EXPECT_EQ(j.source.children_of[1], 1);
  EXPECT_EQ(j.source.reads_of(10, "n"), 1);
  const ScopeMemoHandle memo = cached_scope_memo(j.source.source_serial(), "/u/*");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(std::vector<NodeId>(memo->scope_nodes().begin(), memo->scope_nodes().end()), (Ids{10, 11, 12}));
  EXPECT_NE(memo->value_index("id"), nullptr);
  EXPECT_NE(memo->value_index("n"), nullptr);

  // "<--" over the same text takes the same memo.
  hop_nodes(j.source, 20, "<--(/u/*::p)");
  EXPECT_EQ(j.source.children_of[1], 1);
  EXPECT_EQ(cached_scope_memo(j.source.source_serial(), "/u/*"), memo);

  // A frame pushed for an inner evaluation walks again.
  {
    RunFrameScope inner;
    EXPECT_EQ(j.match(21, "::uid=>(/u/*::id)"), (Ids{10}));
    EXPECT_EQ(j.source.children_of[1], 2);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ValueMatchHop, AScopeThatReadsTheContextIsWalkedPerContextNode) {
  Joined j;
  for (NodeId from : {20, 21, 22}) j.match(from, "::uid=>(/u/*[::k = $_]::id)");
  EXPECT_EQ(j.source.children_of[1], 3);
  EXPECT_EQ(cached_scope_memo(j.source.source_serial(), "/u/*[::k = $_]"), nullptr);
}

TEST(ValueMatchHop, TheSourcesLookupIsCheckedAgain) {
  Joined j;
  j.source.value_answer = Ids{11, 10};  // 10's id is 1, not 2
  EXPECT_EQ(j.match(20, "::uid=>(/u/*::id)"), (Ids{11}));
  EXPECT_EQ(j.source.asked, (std::vector<std::string>{"lookup_by_value(/u/*, id, 2)"}));
  EXPECT_EQ(j.source.children_of[1], 0);  // nothing walked
}

TEST(ValueMatchHop, AValueWithoutKeyMeetsEveryScopeNode) {
  Joined j;
  j.source.set(23, "uid", Value::list(std::make_shared<List>(List{Value::integer(1)})));
  EXPECT_EQ(j.match(23, "::uid=>(/u/*::id)"), (Ids{}));
  for (NodeId node : {10, 11, 12}) EXPECT_EQ(j.source.reads_of(node, "id"), 1) << node;
}

TEST(ValueMatchHop, ACandidateMustHoldAComparableProperty) {
  Joined j;
  // 12 has no "n"; 13's "n" is Null. A Null match value meets only 13.
  j.source.add(13, 1).set(13, "n", Value());
  j.source.set(23, "uid", Value());
  EXPECT_EQ(j.match(23, "::uid=>(/u/*::n)"), (Ids{13}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A library value meets no text, and the comparison says why.
  j.source.set(24, "uid", Value::library(std::make_shared<SqliteHandle>()));
  EXPECT_EQ(j.match(24, "::uid=>(/u/*::n)"), (Ids{}));
  EXPECT_EQ(take_frame_error(), "a comparison: sqlite is a library value; '| @' exports its rows, '| %' its columns");
}

TEST(ValueMatchHop, TheWholeArborNeedsASourceThatOpensToTheWalk) {
  Joined j;
  EXPECT_EQ(j.match(21, "::uid=>(::id)"), (Ids{10}));
  j.source.walkable = false;
  EXPECT_EQ(j.match(21, "::uid=>(::id)"), (Ids{}));
  EXPECT_EQ(take_frame_error(),
            "value match over the whole arbor: this source does not open to the walk — give the match a scope, "
            "'=>(/path/*::b)'");
  EXPECT_EQ(j.match(21, "::uid=>(/u/*::id)"), (Ids{10}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ValueMatchHop, AnIntegerBeyondExactFloatsMeetsItsFloat) {
  Joined j;
  j.source.set(22, "uid", Value::integer(9007199254740993));
  j.source.set(12, "id", Value::real(9007199254740992.0));
  EXPECT_EQ(j.match(22, "::uid=>(/u/*::id)"), (Ids{12}));
}

TEST(ScopeMemos, TheArborListEndsWithTheNonTreeNodes) {
  RunFrameScope frame;
  testing::TreeSource source;
  source.add(1, 0, "a").add(2, 1, "b").add(3, 0, "c");
  source.non_tree = {9, 1};  // not checked against the tree
  EXPECT_EQ(list_arbor_nodes(source), (Ids{0, 1, 2, 3, 9, 1}));
  const ScopeMemoHandle memo = memoized_whole_scope(source);
  EXPECT_EQ(memoized_whole_scope(source), memo);
  EXPECT_EQ(source.children_calls, 4 + 4);  // the list above and the memo's one walk
}

// ---------------------------------------------------------------- "<--"

// 0 > s(1) > 5, 6, 7; 6's p leads to 5, 5's p to itself, 7's p to 6.
struct Reverse {
  RunFrameScope frame;
  ReferenceSource source;
  Reverse() {
    source.add(1, 0, "s").add(5, 1, "a").add(6, 1, "b").add(7, 1, "c");
    source.refer(6, "p", 5).refer(5, "p", 5).refer(7, "p", 6);
    for (NodeId id : {5, 6, 7}) source.fields[id] = {"p"};
  }
  Ids from(NodeId node, std::string_view text) { return hop_nodes(source, node, text); }
};

TEST(ReverseResolutionHop, ConfirmedReferrersExcludeTheNodeItself) {
  Reverse r;
  EXPECT_EQ(r.from(5, "<--(/s/*::p)"), (Ids{6}));
  EXPECT_EQ(r.from(6, "<--(/s/*::p)"), (Ids{7}));
  EXPECT_EQ(r.from(5, "<--(::p)"), (Ids{6}));
  // The source's whole answer stands unconfirmed, the node itself kept.
  r.source.whole_answer = Ids{5, 6, 7};
  EXPECT_EQ(r.from(5, "<--(::p)"), (Ids{5, 6, 7}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ReverseResolutionHop, TheScopedLookupIsUsedWithoutAWalkAndConfirmed) {
  Reverse r;
  r.source.scoped_answer = Ids{6, 7};  // 7's p leads to 6, not 5
  EXPECT_EQ(r.from(5, "<--(/s/*::p)"), (Ids{6}));
  EXPECT_EQ(r.source.asked.front(), "match_by_value(/s/*, p, -, 5)");
  EXPECT_EQ(r.source.children_of[1], 0);
}

TEST(ReverseResolutionHop, AnyPropertyNeedsSomethingThatMayLinkHere) {
  Reverse r;
  r.source.may = std::optional<bool>();  // unknown everywhere
  const std::string refusal =
      "reverse resolution through any property ('::*'): nothing declared on the scoped nodes can refer to this "
      "node's container, so an empty answer would not mean that nothing points here — name the property, "
      "'<--(…::y)'";
  EXPECT_EQ(r.from(5, "<--(/s/*::*)"), (Ids{}));
  EXPECT_EQ(take_frame_error(), refusal);

  Reverse labelled;
  labelled.source.may = std::optional<bool>();
  labelled.source.containers[5] = "t";
  EXPECT_EQ(labelled.from(5, "<--(/s/*::*)"), (Ids{}));
  EXPECT_EQ(take_frame_error(), refusal + ", or write the reference label, '<--t(…::*)'");

  // A written label skips the question: empty is simply empty.
  EXPECT_EQ(labelled.from(5, "<--t(/s/*::*)"), (Ids{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A scope that reaches nothing, whose container answers unknown, passes.
  EXPECT_EQ(labelled.from(5, "<--(/s/zz::*)"), (Ids{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // With a yes the any form confirms through every field.
  Reverse yes;
  yes.source.may = std::optional<bool>(true);
  EXPECT_EQ(yes.from(5, "<--(/s/*::*)"), (Ids{6}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ReverseResolutionHop, NoPropertyNamedTakesTheSourcesOffers) {
  Reverse r;
  EXPECT_EQ(r.from(5, "<--(/s/*)"), (Ids{}));
  EXPECT_EQ(take_frame_error(),
            "reverse resolution with no property named: the scoped nodes declare no reference property that can "
            "point at this node's container, so there is nothing to read — name the property, '<--(…::y)'");
  EXPECT_EQ(r.from(5, "<--"), (Ids{}));
  EXPECT_EQ(take_frame_error(),
            "reverse resolution with no property named: this source declares no reference property that can point "
            "at this node's container, so there is nothing to read — name the property, '<--(…::y)'");

  Reverse offered;
  for (NodeId id : {5, 6, 7}) offered.source.at(id).reference_property = "p";
  EXPECT_EQ(offered.from(5, "<--(/s/*)"), (Ids{6}));
  EXPECT_EQ(offered.from(5, "<--"), (Ids{6}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// "What refers to this node" asked of every node, each in a container of its own:
// one index of the references, built in one pass, serves them all, so the
// source resolves each reference a bounded number of times, not once per node
// asked. A source whose answers name the target's container keeps an index per
// container.
TEST(ReverseResolutionHop, OneIndexServesEveryNodeOfTheRun) {
  constexpr NodeId count = 300;
  const auto run = [&](bool per_container) {
    RunFrameScope frame;
    ReferenceSource source;
    source.depends_on_target = per_container;
    for (NodeId i = 0; i < count; ++i) {
      source.add(1000 + i, 0, "c" + std::to_string(i)).add(1 + i, 1000 + i, "n");
      source.at(1 + i).reference_property = "p";
      source.refer(1 + i, "p", 1 + (i + 1) % count);
    }
    for (NodeId i = 0; i < count; ++i) EXPECT_EQ(hop_nodes(source, 1 + i, "<--"), Ids{1 + (i + count - 1) % count});
    EXPECT_EQ(take_frame_error(), std::nullopt);
    std::size_t resolved = 0;
    for (const std::string& asked : source.asked) resolved += asked.starts_with("resolve(");
    return resolved;
  };
  EXPECT_LE(run(false), 3 * count);
  EXPECT_GE(run(true), count * count);
}

TEST(ReverseResolutionHop, RefusalsOfTheSource) {
  Reverse r;
  r.source.defines = false;
  EXPECT_EQ(r.from(5, "<--(/s/*::p)"), (Ids{}));
  EXPECT_EQ(take_frame_error(),
            "reverse resolution follows references, and this source defines none (no keys, no reference properties): "
            "match by value instead — 't::id=>(/scope/*::y)' — or declare the reference in a model ('ref "
            "/scope/*::y --> target;')");
  EXPECT_EQ(r.source.children_of[1], 1);  // the scope was walked first

  Reverse closed;
  closed.source.walkable = false;
  EXPECT_EQ(closed.from(5, "<--(::p)"), (Ids{}));
  EXPECT_EQ(take_frame_error(),
            "reverse resolution over the whole arbor: this source does not open to the walk — give the arrow a "
            "scope, '<--(/path/*::y)', or declare the reference in a model");
}

// ---------------------------------------------------------------- "->", "<-", "--"

// A has (knows, B), (likes, B), (likes, C); D has (knows, A).
struct Edges {
  RunFrameScope frame;
  GraphSource source;
  static constexpr NodeId A = 1, B = 2, C = 3, D = 4;
  Edges() {
    source.add(A, 0, "a").add(B, 0, "b").add(C, 0, "c").add(D, 0, "d");
    source.link(A, "knows", B).link(A, "likes", B).link(A, "likes", C).link(D, "knows", A);
  }
};

TEST(EdgeHops, LabelsSelectTheEdges) {
  Edges e;
  const struct {
    const char* hop;
    Ids want;
  } cases[] = {
      {"->knows", {Edges::B}},
      {"->*", {Edges::B, Edges::B, Edges::C}},
      {"->(likes || hates)", {Edges::B, Edges::C}},
      {"->(!knows)", {Edges::C}},
      {"->(likes && knows)", {Edges::B}},
      {"->l*", {Edges::B, Edges::C}},
      {"--*", {Edges::B, Edges::B, Edges::C, Edges::D}},
      {"--*[4]", {Edges::D}},
      {"<-*", {Edges::D}},
      {"<-likes", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hop_nodes(e.source, Edges::A, c.hop), c.want) << c.hop;
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // One item per node with its first label, which the predicates see.
  const std::vector<Link> selected =
      select_edges_by_label(e.source.links(Edges::A), hop_after_step("->(likes || hates)"));
  EXPECT_EQ(selected, (std::vector<Link>{{"knows", Edges::B}, {"likes", Edges::C}}));
  const StepCandidateTest out_test =
      step_candidate_test(e.source, Edges::A, hop_after_step("->knows"), EvalEnv{}, {}, {});
  EXPECT_EQ(testing::edge_text(candidate_edge(out_test, Link{"knows", Edges::B})), "(knows, 1, 2)");
  const StepCandidateTest in_test = step_candidate_test(e.source, Edges::A, hop_after_step("<-*"), EvalEnv{}, {}, {});
  EXPECT_EQ(testing::edge_text(candidate_edge(in_test, Link{"knows", Edges::D})), "(knows, 4, 1)");
}

TEST(EdgeHops, TheEdgeMemoKeepsTheLastNodeAskedAbout) {
  Edges e;
  for (NodeId from : {Edges::A, Edges::B, Edges::A}) hop_nodes(e.source, from, "<-*");
  EXPECT_EQ(e.source.backlinks_calls, 3);
  Edges again;
  for (NodeId from : {Edges::A, Edges::A}) hop_nodes(again.source, from, "<-*");
  EXPECT_EQ(again.source.backlinks_calls, 1);
}

}  // namespace
}  // namespace nilvo

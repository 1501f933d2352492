/*
 * Checks what an adapter answers when its source leaves operations to the base class, and how the
 * helpers built on an adapter behave. A small in-memory tree supplies children, names and parents,
 * and its derived classes each override a few more operations. The tests call the inherited
 * defaults on these sources, so a result shows how a default is computed from the operations it
 * consults. Settable answers and a log of calls show which of them a step asked and which it left
 * alone. Node ids are positions in the tree's vector, and ids past its end are used on purpose to
 * test unknown nodes.
 */
#include "nilvo-engine/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// Tests fill this by position, so the order of the fields matters. A missing name differs from an
// empty one, and a missing parent marks a root or a loose node. `children` holds ids, which are
// indexes into the tree's vector.
struct Node {
  std::optional<NodeId> parent;
  std::optional<std::string> name;
  std::vector<NodeId> children;
};

// A source that implements only the three required operations, over a bounds-checked
// arena: root 0 with children 1 "a", 2 unnamed, 3 "b", 4 "a".
class BareTree : public Adapter {
 public:
  BareTree() {
    // The position of each entry is its id, and the links are written from both sides by hand: the
    // list of node 0 and the parent of nodes 1 to 4 must agree.
    nodes_ = {
        {std::nullopt, std::nullopt, {1, 2, 3, 4}},
        {0, "a", {}},
        {0, std::nullopt, {}},
        {0, "b", {}},
        {0, "a", {}},
    };
  }

  std::vector<NodeId> children(NodeId node) const override {
    // An id outside the vector yields a null entry, which becomes an empty list here and an empty
    // optional in the two methods below.
    const Node* n = arena_entry(std::span<const Node>(nodes_), node);
    return n ? n->children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override {
    const Node* n = arena_entry(std::span<const Node>(nodes_), node);
    // An unknown node and an unnamed one give the same answer.
    return n ? n->name : std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    const Node* n = arena_entry(std::span<const Node>(nodes_), node);
    return n ? n->parent : std::nullopt;
  }

  // Appends the node, so ids given out earlier stay valid, and enters it in the list of its
  // parent. The first node added to a fresh tree gets id 5. The parent must already be in the
  // vector, as it is indexed without a check, and children passed in with the node do not get
  // their own parent set.
  NodeId add(Node node) {
    nodes_.push_back(std::move(node));
    const NodeId id = nodes_.size() - 1;
    if (nodes_.back().parent) nodes_[*nodes_.back().parent].children.push_back(id);
    return id;
  }

 private:
  std::vector<Node> nodes_;
};

// The bare tree with the operations the computed defaults consult, set per test.
class RichTree : public BareTree {
 public:
  // A node with no entry in these three maps answers as one that has no properties, no reference
  // property or no traits, so a test sets just the nodes it needs.
  std::map<NodeId, std::vector<Field>> props;
  std::map<NodeId, std::string> reference;
  std::map<NodeId, std::vector<std::string>> trait_lists;
  // An empty optional says that the source cannot answer; an empty vector is an answer with no
  // hits. The step tests depend on this difference.
  std::optional<std::vector<DepthPair>> where_answer;
  std::optional<std::vector<DepthPair>> trait_answer;
  // Mutable because descendants_where is const and still has to record its call.
  mutable std::vector<std::string> where_calls;  // "node name property value" per call

  std::vector<Field> properties(NodeId node) const override {
    // Looks up with find, since operator[] would insert an entry and cannot be used in a const
    // method.
    auto it = props.find(node);
    return it == props.end() ? std::vector<Field>{} : it->second;
  }
  std::optional<std::string> reference_property(NodeId node) const override {
    auto it = reference.find(node);
    if (it == reference.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> traits(NodeId node) const override {
    auto it = trait_lists.find(node);
    return it == trait_lists.end() ? std::vector<std::string>{} : it->second;
  }
  std::optional<std::vector<DepthPair>> descendants_where(NodeId node, std::string_view name,
                                                          std::string_view property,
                                                          const Value& value) const override {
    // Every call is logged before the preset answer is returned, and the arguments do not affect
    // that answer. A test checks them through the log.
    where_calls.push_back(std::to_string(node) + " " + std::string(name) + " " + std::string(property) + " " +
                          value.as_text());
    return where_answer;
  }
  // Ignores its arguments and keeps no log, so only the returned hits reveal that it was asked.
  std::optional<std::vector<DepthPair>> descendants_with_trait(NodeId, std::string_view) const override {
    return trait_answer;
  }
};

// The value is a filler, as the tests that use it compare names only.
Field int_field(std::string name) { return Field{std::move(name), Value::integer(1)}; }

using Names = std::vector<std::string>;
using Ids = std::vector<NodeId>;

TEST(AdapterDefaults, FieldNamesAreDistinctChildLabelsInFirstOrder) {
  const BareTree tree;
  // Child 2 has no name and adds nothing, and the second a, from child 4, is not repeated.
  EXPECT_EQ(tree.field_names(0), (Names{"a", "b"}));
  EXPECT_EQ(tree.field_names(1), Names{});  // no properties, no children
  EXPECT_EQ(tree.field_names(99), Names{});
}

TEST(AdapterDefaults, FieldNamesPutPropertiesThenReferenceThenLabels) {
  RichTree tree;
  const NodeId n = tree.add({0, "n", {}});
  tree.add({n, "b", {}});
  tree.add({n, "c", {}});
  tree.add({n, "href", {}});
  tree.props[n] = {int_field("x"), int_field("b"), int_field("x")};
  // The labels are b, c and href. Of these, b is already a property and href is already the
  // reference property, so only c is added at the end.
  tree.reference[n] = "href";
  // Repeated property names stay; a label equal to an earlier entry does not.
  EXPECT_EQ(tree.field_names(n), (Names{"x", "b", "x", "href", "c"}));

  // A reference property already among the properties is not added again.
  tree.reference[n] = "b";
  // With b as the reference property, href is no longer placed ahead of the labels. It now comes
  // in as an ordinary label and therefore follows c.
  EXPECT_EQ(tree.field_names(n), (Names{"x", "b", "x", "c", "href"}));
}

// A block shaped as a text model's: its reference property names one of its
// children, and the name is given once.
TEST(AdapterDefaults, AReferencePropertyNamedLikeAChildIsOneFieldName) {
  RichTree tree;
  const NodeId block = tree.add({0, "block", {}});
  tree.add({block, "target", {}});
  tree.reference[block] = "target";
  EXPECT_EQ(tree.field_names(block), (Names{"target"}));
}

TEST(AdapterDefaults, FieldNamesStayDistinctPastTheScanLimit) {
  RichTree tree;
  const NodeId n = tree.add({0, "n", {}});
  // Thirteen property names, p3 twice, make the list long before any label is compared. Of the
  // labels, p3, p11 and p0 match names at different places in that list and the second q matches
  // an earlier label, so only q and r are new. The reference property p5 is already present too.
  for (int i = 0; i < 12; ++i) tree.props[n].push_back(int_field("p" + std::to_string(i)));
  tree.props[n].push_back(int_field("p3"));
  for (const char* label : {"p3", "q", "p11", "q", "r", "p0"}) tree.add({n, std::string(label), {}});
  tree.reference[n] = "p5";

  Names expected;
  for (int i = 0; i < 12; ++i) expected.push_back("p" + std::to_string(i));
  expected.push_back("p3");
  expected.push_back("q");
  expected.push_back("r");
  EXPECT_EQ(tree.field_names(n), expected);
}

TEST(AdapterDefaults, ChildrenNamedAndNameIsCompareExactly) {
  const BareTree tree;
  // The ids come in child order, and the match takes account of case.
  EXPECT_EQ(tree.children_named(0, "a"), (Ids{1, 4}));
  EXPECT_EQ(tree.children_named(0, "A"), Ids{});
  EXPECT_EQ(tree.children_named(0, ""), Ids{});  // the unnamed child is not named ""
  EXPECT_EQ(tree.children_named(99, "a"), Ids{});

  EXPECT_TRUE(tree.name_is(1, "a"));
  EXPECT_FALSE(tree.name_is(1, "A"));
  EXPECT_FALSE(tree.name_is(1, "a "));
  // A node without a name matches no text at all, the empty text included.
  EXPECT_FALSE(tree.name_is(2, ""));
  EXPECT_FALSE(tree.name_is(2, "a"));
  EXPECT_FALSE(tree.name_is(0, ""));
}

TEST(AdapterDefaults, RetainChildrenNamedFiltersInOrder) {
  const BareTree tree;
  // The order and the repeats of the given list are kept, not those of the tree: 4 stays first and
  // appears twice. Node 2 is unnamed, 3 is b, and 99 is unknown, so these drop out.
  EXPECT_EQ(retain_children_named(tree, {4, 2, 1, 3, 4, 99}, "a"), (Ids{4, 1, 4}));
  EXPECT_EQ(retain_children_named(tree, {}, "a"), Ids{});
}

TEST(AdapterDefaults, HasTraitSearchesTheTraits) {
  RichTree tree;
  tree.trait_lists[1] = {"dir"};
  tree.trait_lists[3] = {"file", "blank"};
  EXPECT_TRUE(tree.has_trait(1, "dir"));
  // A trait must match as a whole and in the same case, so neither the empty word nor Dir finds
  // dir.
  EXPECT_FALSE(tree.has_trait(1, ""));
  EXPECT_FALSE(tree.has_trait(1, "Dir"));
  EXPECT_TRUE(tree.has_trait(3, "blank"));
  EXPECT_FALSE(tree.has_trait(2, "dir"));
  EXPECT_FALSE(BareTree().has_trait(1, "dir"));
}

ChildStep child_step(std::optional<std::string> name, bool descendant, std::vector<StepPredicate> predicates = {}) {
  return ChildStep{std::move(name), descendant, std::move(predicates)};
}

TEST(StepFastPath, ChildStepsAnswerFromChildrenNamed) {
  const BareTree tree;
  const Value v = Value::text("v");
  // Without a name there is nothing to look up, so the default declines and returns no answer, for
  // child and descendant steps alike.
  EXPECT_FALSE(tree.step_fast_path(0, child_step(std::nullopt, false)).has_value());
  EXPECT_FALSE(tree.step_fast_path(0, child_step(std::nullopt, true)).has_value());

  // The predicates hold pointers to `v`, so it has to outlive them and the steps built from them.
  const std::vector<StepPredicate> three = {{StepPredicateKind::property_equals, "p", &v},
                                            {StepPredicateKind::other, "q", &v},
                                            {StepPredicateKind::property_equals, "r", &v}};
  auto answer = tree.step_fast_path(0, child_step("a", false, three));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->hits, (std::vector<DepthPair>{{1, 1}, {4, 1}}));
  // One flag for each predicate, in order. Finding children by name tests none of them, so all
  // stay false and the caller still has to filter the hits.
  EXPECT_EQ(answer->applied, (std::vector<bool>{false, false, false}));

  // No matching child: an empty answer, not none, so the engine does not walk.
  answer = tree.step_fast_path(0, child_step("zz", false));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->hits.empty());
  EXPECT_TRUE(answer->applied.empty());
}

TEST(StepFastPath, DescendantStepsUseThePushdowns) {
  const Value v = Value::text("v");
  const StepPredicate equals{StepPredicateKind::property_equals, "lower", &v};
  const StepPredicate other{StepPredicateKind::other, "lower", &v};
  // These hits are not taken from the tree, and node 7 is not even in it. Getting them back
  // unchanged shows that the default passes on the answer of the source without checking it.
  const std::vector<DepthPair> pairs = {{3, 2}, {7, 5}};

  {
    SCOPED_TRACE("first predicate of kind 0, descendants_where answers");
    RichTree tree;
    tree.where_answer = pairs;
    auto answer = tree.step_fast_path(1, child_step("token", true, {equals, other}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->hits, pairs);
    // Only the first predicate was handed to descendants_where, so only its flag is set; the
    // second is still open.
    EXPECT_EQ(answer->applied, (std::vector<bool>{true, false}));
    EXPECT_EQ(tree.where_calls, Names{"1 token lower v"});
  }
  {
    SCOPED_TRACE("an empty answer of descendants_where is an answer");
    RichTree tree;
    tree.where_answer = std::vector<DepthPair>{};
    // Set so that a wrong fall-through would show: if the empty answer counted as none, these two
    // hits would come back.
    tree.trait_answer = pairs;
    auto answer = tree.step_fast_path(1, child_step("token", true, {equals}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->hits.empty());
    EXPECT_EQ(answer->applied, std::vector<bool>{true});
  }
  {
    SCOPED_TRACE("descendants_where none falls back to descendants_with_trait");
    RichTree tree;
    tree.trait_answer = pairs;
    auto answer = tree.step_fast_path(1, child_step("page", true, {equals, other}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->hits, pairs);
    // The trait answer looks at no predicate, so even the first flag is false.
    EXPECT_EQ(answer->applied, (std::vector<bool>{false, false}));
    // The single logged call shows that descendants_where was asked before the fallback was used.
    EXPECT_EQ(tree.where_calls.size(), 1u);
  }
  {
    SCOPED_TRACE("kind-1 first predicate without descendants_with_trait");
    RichTree tree;
    tree.where_answer = pairs;
    // Only the first predicate decides. An equality test in second place does not lead to a call
    // of descendants_where, although that source would have answered.
    EXPECT_FALSE(tree.step_fast_path(1, child_step("token", true, {other, equals})).has_value());
    EXPECT_TRUE(tree.where_calls.empty());
  }
  {
    SCOPED_TRACE("no predicates on a source answering only descendants_where");
    RichTree tree;
    tree.where_answer = pairs;
    // With no predicate there is no property or value to pass on, so descendants_where is not
    // asked and its preset answer stays unused.
    EXPECT_FALSE(tree.step_fast_path(1, child_step("token", true)).has_value());
    EXPECT_TRUE(tree.where_calls.empty());
  }
  {
    SCOPED_TRACE("no pushdown at all");
    // Node 0 does have children named a, but a descendant step is not answered from them, as that
    // would miss deeper nodes.
    EXPECT_FALSE(BareTree().step_fast_path(0, child_step("a", true, {equals})).has_value());
  }
}

TEST(AdapterDefaults, ReferenceDefaultsAskReferenceProperty) {
  RichTree tree;
  EXPECT_EQ(tree.may_link(1, 4), std::nullopt);  // cannot tell, not "no"
  EXPECT_EQ(tree.link_properties(1, 4), Names{});
  tree.reference[1] = "href";
  // The answer depends on the first node having a reference property and not on the target. In the
  // other direction node 4 has none, so the question stays open.
  EXPECT_EQ(tree.may_link(1, 4), std::optional<bool>(true));
  EXPECT_EQ(tree.link_properties(1, 4), Names{"href"});
  EXPECT_EQ(tree.may_link(4, 1), std::nullopt);
}

class OriginOnly : public BareTree {
 public:
  // Covers three cases: node 1 has a source, node 2 only a path, and every other node an empty
  // record.
  OriginRecord origin(NodeId node) const override {
    OriginRecord record;
    if (node == 1) record.source = "/data/f.json";
    if (node == 2) record.path = "/x";  // a path alone makes no origin
    return record;
  }
};

TEST(AdapterDefaults, OriginsWrapOrigin) {
  const OriginOnly tree;
  // The single record of origin() becomes a list of one when it names a source, and an empty list
  // otherwise. Nothing is cut from it, so `elided` is 0.
  const OriginList one = tree.origins(1);
  ASSERT_EQ(one.records.size(), 1u);
  EXPECT_EQ(one.records[0].source, "/data/f.json");
  EXPECT_EQ(one.elided, 0u);
  EXPECT_TRUE(tree.origins(2).records.empty());
  EXPECT_TRUE(tree.origins(3).records.empty());
  EXPECT_TRUE(BareTree().origins(1).records.empty());
  EXPECT_EQ(BareTree().origin(1), OriginRecord{});
}

TEST(AdapterDefaults, ConstantAnswers) {
  const BareTree tree;
  const Value v = Value::integer(1);
  const ChildStep any = child_step("a", false);
  const std::vector<std::string> path = {"a"};

  EXPECT_EQ(tree.root(), 0u);
  EXPECT_EQ(tree.quantifier_hint(), 32u);
  EXPECT_TRUE(tree.walks_for_references());
  EXPECT_TRUE(tree.defines_references());
  EXPECT_FALSE(tree.needs_reference_label(1, "href"));
  EXPECT_EQ(tree.child_host(3), 3u);
  // The id is handed back as it is, without a check that such a node exists.
  EXPECT_EQ(tree.child_host(99), 99u);

  EXPECT_TRUE(tree.traits(1).empty());
  EXPECT_TRUE(tree.properties(1).empty());
  EXPECT_TRUE(tree.path_anchors().empty());
  EXPECT_TRUE(tree.non_tree_nodes().empty());
  EXPECT_TRUE(tree.links(1).empty());
  EXPECT_TRUE(tree.backlinks(1).empty());
  EXPECT_TRUE(tree.metadata_names(1).empty());

  // These defaults return an empty result, which means that the source does not say. child_count
  // gives none even for node 0, although two of its children are named a.
  EXPECT_FALSE(tree.property(1, "a"));
  EXPECT_FALSE(tree.reference_label(1));
  EXPECT_FALSE(tree.lookup_by_value("/a", "p", v));
  EXPECT_FALSE(tree.match_by_value("/a/*", "p", std::nullopt, 1));
  EXPECT_FALSE(tree.default_value(1));
  EXPECT_FALSE(tree.metadata(1, "n"));
  EXPECT_FALSE(tree.resolve(1, "href", std::nullopt));
  EXPECT_FALSE(tree.external_reference(1, "href", "*"));
  EXPECT_FALSE(tree.resolve_fragment(0, "x"));
  EXPECT_FALSE(tree.reference_property(1));
  EXPECT_FALSE(tree.reference_label_of(1, "href"));
  EXPECT_FALSE(tree.link_property(1, "r", 4, "p"));
  EXPECT_FALSE(tree.resolve_address("/x"));
  EXPECT_FALSE(tree.referrers_of(1, std::nullopt, std::nullopt));
  EXPECT_FALSE(tree.descendants_with_trait(0, "page"));
  EXPECT_FALSE(tree.descendants_where(0, "a", "p", v));
  EXPECT_FALSE(tree.pushable_predicates(path, any));
  EXPECT_FALSE(tree.estimate_step(path, any));
  EXPECT_FALSE(tree.child_count(0, any));

  const std::vector<NodeId> nodes = {1, 2};
  // These return nothing, so the test only requires that the default calls can be made and come
  // back.
  tree.prefetch_fields(nodes, path);
  tree.prefetch(nodes, LinkDirection::incoming);
}

TEST(AdapterDefaults, ParseLiteralIsParseQuantity) {
  const BareTree tree;
  // The list mixes plain units with texts that may not be read at all, so that both success and
  // failure are compared.
  for (const char* text : {"km", "kg", "m/s", "MiB", "kWh", "furlongs", "", "5 km"}) {
    SCOPED_TRACE(text);
    const auto mine = tree.parse_literal(text);
    const auto standard = parse_quantity(text);
    // An assertion that ends the test, because the lines below read `standard` after checking
    // `mine` alone.
    ASSERT_EQ(mine.has_value(), standard.has_value());
    if (mine) {
      EXPECT_EQ(mine->factor, standard->factor);
      EXPECT_EQ(mine->unit, standard->unit);
    }
  }
  // Fixed values are needed besides the comparison, which would also pass if both readers were
  // wrong in the same way.
  const auto km = tree.parse_literal("km");
  ASSERT_TRUE(km.has_value());
  EXPECT_DOUBLE_EQ(km->factor, 1000);
  EXPECT_EQ(km->unit, "m");
  EXPECT_FALSE(tree.parse_literal("kWh").has_value());
}

// A source with a unit reading of its own.
class LeagueReader : public BareTree {
 public:
  // Replaces the standard reading instead of adding to it: league is the only unit known here, and
  // even km is refused.
  std::optional<UnitResolution> parse_literal(std::string_view text) const override {
    if (text == "league") return UnitResolution{4828, "m"};
    return std::nullopt;
  }
};

TEST(LiteralParser, ReadsUnitsAsItsSourceDoes) {
  const BareTree tree;
  const auto five_km = split_quantity_text("5 km", literal_parser(tree));
  ASSERT_TRUE(five_km.has_value());
  // The magnitude is converted, 5 times the factor 1000, and the unit becomes m, while
  // `written_unit` keeps the text as it was given.
  EXPECT_DOUBLE_EQ(five_km->magnitude, 5000);
  EXPECT_EQ(five_km->unit, "m");
  EXPECT_EQ(five_km->written_unit, "km");

  const LeagueReader leagues;
  const literal_parser read(leagues);
  const auto two = split_quantity_text("2 league", read);
  ASSERT_TRUE(two.has_value());
  // 2 times the factor 4828 of this source, which shows that the splitter reads units through the
  // adapter it was given.
  EXPECT_DOUBLE_EQ(two->magnitude, 9656);
  EXPECT_FALSE(split_quantity_text("5 km", read).has_value());
  ASSERT_TRUE(read("league").has_value());
  EXPECT_EQ(read("league")->factor, 4828);
  // The parser refers to the very adapter it was built from and not to a copy, so that adapter
  // must outlive it.
  EXPECT_EQ(&read.source(), &leagues);
}

// A source whose root is not node 0 and has neither parent nor name.
class RootSeven : public BareTree {
 public:
  // No node 7 exists in the vector, which ends at 4, so any answer about it has to come from the
  // comparison with the root.
  NodeId root() const override { return 7; }
};

TEST(IsAttached, RootParentOrNameWithoutReadingPastTheArena) {
  // Capturing starts before the first call, so that a message printed while an unknown id is
  // looked up would be caught by the last check.
  testing::internal::CaptureStderr();
  const RootSeven tree;
  // True by being the root alone, as looking up its parent or name finds nothing.
  EXPECT_TRUE(tree.is_attached(7));
  EXPECT_TRUE(tree.is_attached(1));   // parent and name
  EXPECT_TRUE(tree.is_attached(2));   // parent, no name
  EXPECT_FALSE(tree.is_attached(0));  // not the root here, and has neither
  EXPECT_FALSE(tree.is_attached(99));
  // All bits set, an id far outside the vector, to go with 99, which is only a little past its
  // end.
  EXPECT_FALSE(tree.is_attached(~NodeId{0}));

  BareTree orphan;
  // Added without a parent, so it is in no list of children and can be recognised by its name
  // only.
  const NodeId named = orphan.add({std::nullopt, "loose", {}});
  EXPECT_TRUE(orphan.is_attached(named));  // a name alone is enough
  EXPECT_TRUE(orphan.is_attached(0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace nilvo

// The wrappers that hold a source: the shared handle, the decoded-text
// source and the engine's wrapper forward every operation unchanged.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using Names = std::vector<std::string>;
using Ids = std::vector<NodeId>;

// Flat: root 0 with children 1 "a", 2 "b", 3 "a"; counts its own release.
class Flat : public Adapter {
 public:
  explicit Flat(int* releases = nullptr) : releases_(releases) {}
  ~Flat() override {
    // A null counter turns tracking off. With a counter, the destructor adds one, so a test can
    // tell a source still held (0) from one destroyed once (1).
    if (releases_) ++*releases_;
  }

  std::vector<NodeId> children(NodeId node) const override { return node == 0 ? Ids{1, 2, 3} : Ids{}; }
  std::optional<std::string> name(NodeId node) const override {
    if (node == 1 || node == 3) return "a";
    if (node == 2) return "b";
    return std::nullopt;
  }
  // The tree has four nodes, ids 0 to 3; the tests expect id 4 to be unattached.
  std::optional<NodeId> parent(NodeId node) const override { return flat_parent(node, 4); }
  // The property "b" shares its name with child 2 on purpose of the field list: names from both
  // places have to merge into one entry.
  std::vector<Field> properties(NodeId node) const override {
    if (node != 0) return {};
    std::vector<Field> fields;
    fields.push_back(Field{"id", Value::integer(7)});
    fields.push_back(Field{"b", Value::integer(8)});
    return fields;
  }

 private:
  int* releases_;
};

// Answers some operations itself, differently from the defaults.
class Own : public Flat {
 public:
  // Node 5 lies outside the tree that Flat describes, so code that assumed the root is 0 would
  // give a different answer. It also has no children.
  NodeId root() const override { return 5; }
  std::vector<std::string> field_names(NodeId) const override { return {"own"}; }
  bool walks_for_references() const override { return false; }
  std::uint32_t quantifier_hint() const override { return 4; }
  // There is no fallback to the standard reader: "km", which the standard reader accepts, gives
  // nothing here.
  std::optional<UnitResolution> parse_literal(std::string_view text) const override {
    if (text == "league") return UnitResolution{4828, "m"};
    return std::nullopt;
  }
  // Answers depend on the node, so the tests can see which node was asked: "n" at node 5 gives 50.
  // The "encoding" answer begins with "inner" to set it apart from a charset supplied by a wrapper
  // around this source.
  std::optional<Value> metadata(NodeId node, std::string_view name) const override {
    if (name == "n") return Value::integer(static_cast<std::int64_t>(node) * 10);
    if (name == "encoding") return Value::text("inner " + std::to_string(node));
    return std::nullopt;
  }
  // Hands out a view of a shared list rather than a new one, which lets the tests compare
  // addresses to see that a wrapper passes the same view on.
  std::span<const std::string_view> metadata_names(NodeId) const override { return text_model_metadata_names(); }
  std::optional<NodeId> parent(NodeId node) const override {
    // Keeps this source's root without a parent, whatever Flat's lookup would say about an id
    // beyond its tree.
    if (node == 5) return std::nullopt;
    return Flat::parent(node);
  }
};

// Answers every operation itself and logs each call with its arguments, so a forward
// to the wrong operation, or with arguments changed, shows.
class Probe : public Adapter {
 public:
  // Mutable because the adapter operations are const yet each call has to be recorded. The order
  // of entries is the order of calls.
  mutable std::vector<std::string> log;

  void note(std::string entry) const { log.push_back(std::move(entry)); }
  // An absent argument is logged as "-", which keeps it apart from an empty string, logged as
  // nothing.
  static std::string opt(std::optional<std::string_view> s) { return s ? std::string(*s) : "-"; }
  // Each id is followed by a comma, the last one included, so nodes 4 and 5 are logged as "4,5,".
  static std::string ids(std::span<const NodeId> nodes) {
    std::string out;
    for (NodeId n : nodes) out += std::to_string(n) + ",";
    return out;
  }

  // Results here and below are mostly distinct numbers or strings, so a forward to the wrong
  // operation shows in the returned value as well as in the log.
  NodeId root() const override { note("root"); return 11; }
  // The result is computed from the argument: node 1 gives child 2 here and parent 3 below, so a
  // changed node id alters the answer too.
  std::vector<NodeId> children(NodeId n) const override { note("children " + std::to_string(n)); return {n + 1}; }
  std::optional<std::string> name(NodeId n) const override { note("name " + std::to_string(n)); return "nm"; }
  std::optional<NodeId> parent(NodeId n) const override { note("parent " + std::to_string(n)); return n + 2; }
  std::vector<std::string> traits(NodeId n) const override { note("traits " + std::to_string(n)); return {"t"}; }
  std::optional<Value> property(NodeId n, std::string_view p) const override {
    note("property " + std::to_string(n) + " " + std::string(p));
    return Value::integer(1);
  }
  std::vector<Field> properties(NodeId n) const override {
    note("properties " + std::to_string(n));
    std::vector<Field> f;
    f.push_back(Field{"pp", Value::null()});
    return f;
  }
  // The default answer is true, so false can come only from this override.
  bool walks_for_references() const override { note("walks_for_references"); return false; }
  // Returns a present false, which differs from the empty answer the default gives. A wrapper that
  // confused the two would fail the comparison with `std::optional<bool>(false)`.
  std::optional<bool> may_link(NodeId a, NodeId b) const override {
    note("may_link " + std::to_string(a) + " " + std::to_string(b));
    return false;
  }
  std::vector<std::string> link_properties(NodeId a, NodeId b) const override {
    note("link_properties " + std::to_string(a) + " " + std::to_string(b));
    return {"lp"};
  }
  bool needs_reference_label(NodeId n, std::string_view p) const override {
    note("needs_reference_label " + std::to_string(n) + " " + std::string(p));
    return true;
  }
  std::optional<std::string> reference_label(NodeId n) const override {
    note("reference_label " + std::to_string(n));
    return "rl";
  }
  std::vector<AnchorLocation> path_anchors() const override { note("path_anchors"); return {{"/x/", 3}}; }
  std::vector<std::string> field_names(NodeId n) const override {
    note("field_names " + std::to_string(n));
    return {"fn"};
  }
  bool defines_references() const override { note("defines_references"); return false; }
  std::optional<std::vector<NodeId>> lookup_by_value(std::string_view scope, std::string_view p,
                                                     const Value& v) const override {
    // Reads the value as an integer, so callers have to pass an integer value, as the test does
    // with 1.
    note("lookup_by_value " + std::string(scope) + " " + std::string(p) + " " + std::to_string(v.as_int()));
    return Ids{21};
  }
  std::optional<std::vector<NodeId>> match_by_value(std::string_view scope, std::string_view target,
                                                    std::optional<std::string_view> source,
                                                    NodeId n) const override {
    note("match_by_value " + std::string(scope) + " " + std::string(target) + " " + opt(source) + " " +
         std::to_string(n));
    return Ids{22};
  }
  std::vector<NodeId> non_tree_nodes() const override { note("non_tree_nodes"); return {23}; }
  // The default maps a node to itself; adding 100 makes node 1 answer 101.
  NodeId child_host(NodeId n) const override { note("child_host " + std::to_string(n)); return n + 100; }
  std::vector<NodeId> children_named(NodeId n, std::string_view name) const override {
    note("children_named " + std::to_string(n) + " " + std::string(name));
    return {24};
  }
  bool name_is(NodeId n, std::string_view t) const override {
    note("name_is " + std::to_string(n) + " " + std::string(t));
    return true;
  }
  bool has_trait(NodeId n, std::string_view w) const override {
    note("has_trait " + std::to_string(n) + " " + std::string(w));
    return true;
  }
  std::optional<Value> default_value(NodeId n) const override {
    note("default_value " + std::to_string(n));
    return Value::text("dv");
  }
  std::optional<Value> metadata(NodeId n, std::string_view name) const override {
    note("metadata " + std::to_string(n) + " " + std::string(name));
    return Value::text("md");
  }
  std::span<const std::string_view> metadata_names(NodeId n) const override {
    note("metadata_names " + std::to_string(n));
    // The default list is empty, while this one is a shared list whose address the test can
    // compare.
    return code_model_metadata_names();
  }
  std::vector<Link> links(NodeId n) const override { note("links " + std::to_string(n)); return {{"out", 1}}; }
  std::vector<Link> backlinks(NodeId n) const override { note("backlinks " + std::to_string(n)); return {{"in", 2}}; }
  std::optional<NodeId> resolve(NodeId n, std::string_view p, std::optional<std::string_view> l) const override {
    note("resolve " + std::to_string(n) + " " + std::string(p) + " " + opt(l));
    return 25;
  }
  std::optional<ExternalReference> external_reference(NodeId n, std::string_view p,
                                                      std::optional<std::string_view> l) const override {
    note("external_reference " + std::to_string(n) + " " + std::string(p) + " " + opt(l));
    // The same empty answer a default would give, so the log entry is the evidence that the call
    // arrived.
    return std::nullopt;
  }
  std::optional<NodeId> resolve_fragment(NodeId b, std::string_view f) const override {
    note("resolve_fragment " + std::to_string(b) + " " + std::string(f));
    return 26;
  }
  std::optional<std::string> reference_property(NodeId n) const override {
    note("reference_property " + std::to_string(n));
    return "rp";
  }
  std::optional<std::string> reference_label_of(NodeId n, std::string_view p) const override {
    note("reference_label_of " + std::to_string(n) + " " + std::string(p));
    return "rlo";
  }
  std::optional<Value> link_property(NodeId a, std::string_view l, NodeId b, std::string_view p) const override {
    note("link_property " + std::to_string(a) + " " + std::string(l) + " " + std::to_string(b) + " " +
         std::string(p));
    return Value::boolean(true);
  }
  std::optional<NodeId> resolve_address(std::string_view a) const override {
    note("resolve_address " + std::string(a));
    return 27;
  }
  std::optional<std::vector<NodeId>> referrers_of(NodeId n, std::optional<std::string_view> p,
                                                  std::optional<std::string_view> l) const override {
    note("referrers_of " + std::to_string(n) + " " + opt(p) + " " + opt(l));
    return Ids{28};
  }
  std::optional<std::vector<DepthPair>> descendants_with_trait(NodeId n, std::string_view w) const override {
    note("descendants_with_trait " + std::to_string(n) + " " + std::string(w));
    return std::vector<DepthPair>{{29, 2}};
  }
  std::optional<std::vector<DepthPair>> descendants_where(NodeId n, std::string_view name, std::string_view p,
                                                          const Value& v) const override {
    note("descendants_where " + std::to_string(n) + " " + std::string(name) + " " + std::string(p) + " " +
         std::to_string(v.as_int()));
    return std::vector<DepthPair>{{30, 3}};
  }
  std::optional<StepAnswer> step_fast_path(NodeId n, const ChildStep& s) const override {
    note("step_fast_path " + std::to_string(n) + " " + opt(s.name));
    // One hit, node 31 at depth 1, and one flag saying that a predicate was applied.
    return StepAnswer{{{31, 1}}, {true}};
  }
  std::optional<std::vector<bool>> pushable_predicates(std::span<const std::string> path,
                                                       const ChildStep& s) const override {
    // Logs how many path segments arrived, not their text.
    note("pushable_predicates " + std::to_string(path.size()) + " " + opt(s.name));
    return std::vector<bool>{true, false};
  }
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& s) const override {
    note("estimate_step " + std::to_string(path.size()) + " " + opt(s.name));
    // Empty like the default answer; again the log is what proves the forward.
    return std::nullopt;
  }
  std::optional<std::uint64_t> child_count(NodeId n, const ChildStep& s) const override {
    note("child_count " + std::to_string(n) + " " + opt(s.name));
    return 32;
  }
  // Nothing is returned, so the log entry alone shows the call: the node ids in full, but just the
  // number of names.
  void prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const override {
    note("prefetch_fields " + ids(nodes) + " " + std::to_string(names.size()));
  }
  void prefetch(std::span<const NodeId> nodes, LinkDirection d) const override {
    // The direction is logged as its underlying number; incoming appears as 1.
    note("prefetch " + ids(nodes) + " " + std::to_string(static_cast<int>(d)));
  }
  std::uint32_t quantifier_hint() const override { note("quantifier_hint"); return 33; }
  OriginRecord origin(NodeId n) const override {
    note("origin " + std::to_string(n));
    OriginRecord r;
    r.dpid = "o";
    return r;
  }
  bool is_attached(NodeId n) const override { note("is_attached " + std::to_string(n)); return false; }
  OriginList origins(NodeId n) const override {
    note("origins " + std::to_string(n));
    // An empty list with an elided count of 9; the count is what the test looks at, since an empty
    // list could also come from a default.
    return OriginList{{}, 9};
  }
  std::optional<UnitResolution> parse_literal(std::string_view t) const override {
    note("parse_literal " + std::string(t));
    return UnitResolution{2, "x"};
  }
};

// Makes one call per logged operation and then compares the whole log. Because the comparison
// covers order and number, a wrapper that answered one operation by calling another, say name_is
// through name, would fail even if its result were right.
TEST(SharedSource, ForwardsEveryOperationUnchanged) {
  // The test keeps its own pointer to the probe, since the log has to be read from the source
  // itself after the calls through the handle.
  auto probe = std::make_shared<Probe>();
  const SharedSource h(probe);
  const Value one = Value::integer(1);
  // The step is named "k" and has no predicates; the name is the part of it that reaches the log.
  const ChildStep s{"k", false, {}};
  const std::vector<std::string> path = {"a", "b"};
  const Ids nodes = {4, 5};

  EXPECT_EQ(h.root(), 11u);
  // Braces make a list holding the single id 2; parentheses would make two zero ids instead.
  EXPECT_EQ(h.children(1), Ids{2});
  EXPECT_EQ(h.name(1), "nm");
  EXPECT_EQ(h.parent(1), 3u);
  EXPECT_EQ(h.traits(1), Names{"t"});
  EXPECT_EQ(h.property(1, "p")->as_int(), 1);
  EXPECT_EQ(h.properties(1).at(0).name, "pp");
  EXPECT_FALSE(h.walks_for_references());
  EXPECT_EQ(h.may_link(1, 2), std::optional<bool>(false));
  EXPECT_EQ(h.link_properties(1, 2), Names{"lp"});
  EXPECT_TRUE(h.needs_reference_label(1, "p"));
  EXPECT_EQ(h.reference_label(1), "rl");
  EXPECT_EQ(h.path_anchors(), (std::vector<AnchorLocation>{{"/x/", 3}}));
  EXPECT_EQ(h.field_names(1), Names{"fn"});
  EXPECT_FALSE(h.defines_references());
  EXPECT_EQ(h.lookup_by_value("/s", "p", one), Ids{21});
  EXPECT_EQ(h.match_by_value("/s/*", "t", "src", 1), Ids{22});
  EXPECT_EQ(h.non_tree_nodes(), Ids{23});
  EXPECT_EQ(h.child_host(1), 101u);
  EXPECT_EQ(h.children_named(1, "c"), Ids{24});
  EXPECT_TRUE(h.name_is(1, "x"));
  EXPECT_TRUE(h.has_trait(1, "w"));
  EXPECT_EQ(h.default_value(1)->as_text(), "dv");
  EXPECT_EQ(h.metadata(1, "m")->as_text(), "md");
  // Compares where the two views point, not their text, so a copied list with equal names would
  // fail.
  EXPECT_EQ(h.metadata_names(1).data(), code_model_metadata_names().data());
  EXPECT_EQ(h.links(1), (std::vector<Link>{{"out", 1}}));
  EXPECT_EQ(h.backlinks(1), (std::vector<Link>{{"in", 2}}));
  EXPECT_EQ(h.resolve(1, "p", "l"), 25u);
  EXPECT_FALSE(h.external_reference(1, "p", std::nullopt));
  EXPECT_EQ(h.resolve_fragment(1, "f"), 26u);
  EXPECT_EQ(h.reference_property(1), "rp");
  EXPECT_EQ(h.reference_label_of(1, "p"), "rlo");
  EXPECT_TRUE(h.link_property(1, "l", 2, "p")->as_bool());
  EXPECT_EQ(h.resolve_address("u"), 27u);
  // One argument is absent and the other present, so swapping them would show: the log must read
  // "- l", not "l -".
  EXPECT_EQ(h.referrers_of(1, std::nullopt, "l"), Ids{28});
  EXPECT_EQ(h.descendants_with_trait(1, "w"), (std::vector<DepthPair>{{29, 2}}));
  EXPECT_EQ(h.descendants_where(1, "n", "p", one), (std::vector<DepthPair>{{30, 3}}));
  EXPECT_EQ(h.step_fast_path(1, s)->hits, (std::vector<DepthPair>{{31, 1}}));
  EXPECT_EQ(h.pushable_predicates(path, s), (std::vector<bool>{true, false}));
  EXPECT_FALSE(h.estimate_step(path, s));
  EXPECT_EQ(h.child_count(1, s), 32u);
  // The two prefetch calls have no result to check; their entries in the expected log do that.
  h.prefetch_fields(nodes, path);
  h.prefetch(nodes, LinkDirection::incoming);
  EXPECT_EQ(h.quantifier_hint(), 33u);
  EXPECT_EQ(h.origin(1).dpid, "o");
  EXPECT_FALSE(h.is_attached(1));
  EXPECT_EQ(h.origins(1).elided, 9u);
  EXPECT_EQ(h.parse_literal("q")->unit, "x");

  // Entries stand in the order of the calls above, so adding, removing or moving a call means
  // changing this list in the same place. As an example, prefetch_fields with nodes 4 and 5 and
  // two names gives "prefetch_fields 4,5, 2".
  const Names expected = {"root", "children 1", "name 1", "parent 1", "traits 1", "property 1 p", "properties 1",
                          "walks_for_references", "may_link 1 2", "link_properties 1 2",
                          "needs_reference_label 1 p", "reference_label 1", "path_anchors", "field_names 1",
                          "defines_references", "lookup_by_value /s p 1", "match_by_value /s/* t src 1",
                          "non_tree_nodes", "child_host 1", "children_named 1 c", "name_is 1 x", "has_trait 1 w",
                          "default_value 1", "metadata 1 m", "metadata_names 1", "links 1", "backlinks 1",
                          "resolve 1 p l", "external_reference 1 p -", "resolve_fragment 1 f",
                          "reference_property 1", "reference_label_of 1 p", "link_property 1 l 2 p",
                          "resolve_address u", "referrers_of 1 - l", "descendants_with_trait 1 w",
                          "descendants_where 1 n p 1", "step_fast_path 1 k", "pushable_predicates 2 k",
                          "estimate_step 2 k", "child_count 1 k", "prefetch_fields 4,5, 2", "prefetch 4,5, 1",
                          "quantifier_hint", "origin 1", "is_attached 1", "origins 1", "parse_literal q"};
  // Guards the list itself: dropping a call together with its entry would keep the logs equal, but
  // not this count. A newly forwarded operation needs the number raised.
  EXPECT_EQ(expected.size(), 48u);
  EXPECT_EQ(probe->log, expected);
}

TEST(SharedSource, ReleasesOnceWhenTheLastCopyGoes) {
  int releases = 0;
  std::optional<SharedSource> boxed(SharedSource(std::make_shared<Flat>(&releases)));
  // Copying the handle adds an owner of the same source rather than copying the source.
  std::optional<SharedSource> renderer(*boxed);
  // The first handle goes while the second lives, so the source must still answer and the count
  // must stay at 0.
  boxed.reset();
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(renderer->children(0), (Ids{1, 2, 3}));
  EXPECT_EQ(renderer->name(2), "b");
  renderer.reset();
  EXPECT_EQ(releases, 1);
}

TEST(SharedSource, CopiesAssignmentsAndMovesShare) {
  int releases = 0;
  int other_releases = 0;
  {
    const SharedSource a(std::make_shared<Flat>(&releases));
    SharedSource b(std::make_shared<Flat>(&other_releases));
    // Assignment drops the last owner of the second source, hence its count is 1 right away,
    // before the block ends.
    b = a;  // lets go of what it held
    EXPECT_EQ(other_releases, 1);
    SharedSource c = std::move(b);  // a move shares too: `b` stays usable
    EXPECT_EQ(b.children_named(0, "a"), (Ids{1, 3}));
    EXPECT_EQ(c.children_named(0, "a"), (Ids{1, 3}));
    // The three owners are a, b and c. The count leaves no room for a fourth, so share() is
    // expected not to add an owner of its own, and the moved-from b still counts as one.
    EXPECT_EQ(a.share().use_count(), 3);
    EXPECT_EQ(&c.inner(), &a.inner());
  }
  // Three handles ended with the block, yet the source they shared was destroyed once.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(other_releases, 1);
}

TEST(SharedSource, AnswersWhatTheHeldTypeAnswers) {
  const SharedSource bare(std::make_shared<Flat>());
  const SharedSource own(std::make_shared<Own>());

  // Defaults run on the held type's own operations.
  EXPECT_EQ(bare.field_names(0), (Names{"id", "b", "a"}));
  EXPECT_EQ(own.field_names(0), Names{"own"});
  EXPECT_TRUE(bare.walks_for_references());
  EXPECT_FALSE(own.walks_for_references());
  EXPECT_EQ(bare.quantifier_hint(), 32u);
  EXPECT_EQ(own.quantifier_hint(), 4u);

  // The held type's root reaches the default attachment test.
  EXPECT_EQ(own.root(), 5u);
  // The same id 5 is attached for one source and not for the other, because it is the root of Own
  // and lies outside Flat's tree.
  EXPECT_TRUE(own.is_attached(5));
  EXPECT_FALSE(bare.is_attached(5));
  EXPECT_TRUE(bare.is_attached(0));
  EXPECT_FALSE(bare.is_attached(4));

  // parse_literal: the standard reading unless the type has its own.
  const auto km = bare.parse_literal("km");
  const auto standard = parse_quantity("km");
  // Both readings must be present before they are dereferenced below; an assertion ends the test
  // where an expectation would carry on.
  ASSERT_TRUE(km && standard);
  EXPECT_EQ(km->factor, standard->factor);
  EXPECT_EQ(km->unit, standard->unit);
  EXPECT_FALSE(own.parse_literal("km"));
  ASSERT_TRUE(own.parse_literal("league"));
  EXPECT_EQ(own.parse_literal("league")->factor, 4828);

  // The predicate below stores the address of this value, so it has to stay alive until the step
  // has been answered.
  const Value v = Value::text("x");
  const ChildStep a{"a", false, {{StepPredicateKind::property_equals, "p", &v}}};
  const auto answer = bare.step_fast_path(0, a);
  ASSERT_TRUE(answer);
  // Children 1 and 3 match by name at depth 1, although neither has a property "p". The false flag
  // says the predicate was not applied, so the caller still has to test it on these hits.
  EXPECT_EQ(answer->hits, (std::vector<DepthPair>{{1, 1}, {3, 1}}));
  EXPECT_EQ(answer->applied, std::vector<bool>{false});

  // A handle over a handle answers the same.
  const SharedSource twice(std::make_shared<SharedSource>(own));
  EXPECT_EQ(twice.field_names(0), Names{"own"});
  EXPECT_EQ(&twice.metadata_names(0)[0], &own.metadata_names(0)[0]);
}

// The source's root is 5, so the wrapper has to ask it for its root instead of assuming 0. At that
// node the wrapper's answer must win over the source's own, which would be "inner 5".
TEST(EncodingAdapter, AnswersEncodingAndReplacedAtTheInnerRoot) {
  const EncodingAdapter wrapped("koi8-r", std::make_unique<Own>(), 3);
  const auto encoding = wrapped.metadata(5, "encoding");
  ASSERT_TRUE(encoding && encoding->is(ValueTag::Text));
  EXPECT_EQ(encoding->as_text(), "koi8-r");
  const auto replaced = wrapped.metadata(5, "replaced");
  ASSERT_TRUE(replaced && replaced->is(ValueTag::Integer));
  EXPECT_EQ(replaced->as_int(), 3);

  // Other names and other nodes are the inner source's.
  const auto n = wrapped.metadata(5, "n");
  ASSERT_TRUE(n && n->is(ValueTag::Integer));
  // Node 5 times 10, as the inner source computes it.
  EXPECT_EQ(n->as_int(), 50);
  // Node 6 is not the root, so the same name now gets the inner source's answer.
  const auto elsewhere = wrapped.metadata(6, "encoding");
  ASSERT_TRUE(elsewhere && elsewhere->is(ValueTag::Text));
  EXPECT_EQ(elsewhere->as_text(), "inner 6");
  // The inner source knows no such name, and the wrapper adds its count at the root alone.
  EXPECT_FALSE(wrapped.metadata(6, "replaced"));
  // The match is case-sensitive: this spelling goes to the inner source, which has no answer for
  // it.
  EXPECT_FALSE(wrapped.metadata(5, "Encoding"));

  // The list of names is forwarded as is: it does not name the two.
  const auto names = wrapped.metadata_names(5);
  EXPECT_EQ(names.data(), text_model_metadata_names().data());
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(wrapped.children(0), (Ids{1, 2, 3}));
  EXPECT_EQ(wrapped.children(5), Ids{});
  EXPECT_EQ(wrapped.root(), 5u);
  EXPECT_EQ(wrapped.field_names(0), Names{"own"});
  EXPECT_EQ(wrapped.charset(), "koi8-r");
}

TEST(EncodingAdapter, SaturatesAReplacedCountBeyondAnInteger) {
  // The largest unsigned 64-bit count, 18446744073709551615, does not fit a signed integer. The
  // answer is expected to stop at 9223372036854775807; a plain conversion would give -1.
  const EncodingAdapter wrapped("utf-8", std::make_unique<Flat>(), std::numeric_limits<std::uint64_t>::max());
  const auto replaced = wrapped.metadata(0, "replaced");
  ASSERT_TRUE(replaced && replaced->is(ValueTag::Integer));
  EXPECT_EQ(replaced->as_int(), std::numeric_limits<std::int64_t>::max());
}

TEST(EncodingAdapter, OwnsItsInnerHandle) {
  int releases = 0;
  SharedSource source(std::make_shared<Flat>(&releases));
  {
    // The wrapper owns a copy of the handle, so the tree has two owners: the local `source` and
    // the one inside the wrapper.
    const EncodingAdapter wrapped("windows-1251", std::make_unique<SharedSource>(source), 0);
    const auto replaced = wrapped.metadata(0, "replaced");
    ASSERT_TRUE(replaced);
    // A count of zero is still reported as a value, not as an absent answer.
    EXPECT_EQ(replaced->as_int(), 0);
    // Replaces the local share, leaving the wrapper as the one owner. The new source gets no
    // counter, so its own end cannot disturb `releases`.
    source = SharedSource(std::make_shared<Flat>());
    EXPECT_EQ(releases, 0);  // the wrapper's share keeps it open
    EXPECT_EQ(wrapped.children_named(0, "b"), Ids{2});
  }
  // The wrapper ended with the block and took the last share with it.
  EXPECT_EQ(releases, 1);
}

// Only the three operations without a default: root 0 with 1 "a", 2 "b", 3 "a".
class Bare : public Adapter {
 public:
  explicit Bare(int* releases = nullptr) : releases_(releases) {}
  ~Bare() override {
    if (releases_) ++*releases_;
  }

  std::vector<NodeId> children(NodeId node) const override { return node == 0 ? Ids{1, 2, 3} : Ids{}; }
  std::optional<std::string> name(NodeId node) const override {
    if (node == 1 || node == 3) return "a";
    if (node == 2) return "b";
    return std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    // Only the three children have a parent; the root and unknown ids both give an empty answer.
    if (node >= 1 && node <= 3) return NodeId{0};
    return std::nullopt;
  }

 private:
  int* releases_;
};

// Overrides one operation with a default of 32 and one with a default of 0, so forwarding and
// falling back give different results.
class Hinted : public Bare {
 public:
  std::uint32_t quantifier_hint() const override { return 9; }
  NodeId root() const override { return 2; }
};

TEST(SourceWrapper, ThreeOperationSourceAnswersTheDefaults) {
  const SourceWrapper wrapper(std::make_shared<Bare>());
  const Value one = Value::integer(1);

  EXPECT_EQ(wrapper.root(), 0u);
  EXPECT_EQ(wrapper.children(0), (Ids{1, 2, 3}));
  EXPECT_EQ(wrapper.name(2), "b");
  EXPECT_EQ(wrapper.parent(3), 0u);
  EXPECT_TRUE(wrapper.traits(1).empty());
  EXPECT_EQ(wrapper.property(1, "k"), std::nullopt);
  EXPECT_TRUE(wrapper.properties(1).empty());
  EXPECT_TRUE(wrapper.walks_for_references());
  EXPECT_EQ(wrapper.may_link(1, 2), std::nullopt);
  EXPECT_TRUE(wrapper.link_properties(1, 2).empty());
  EXPECT_FALSE(wrapper.needs_reference_label(1, "k"));
  EXPECT_EQ(wrapper.reference_label(1), std::nullopt);
  EXPECT_TRUE(wrapper.path_anchors().empty());
  // Bare has no properties, so the list comes from the children alone, with the second "a" left
  // out.
  EXPECT_EQ(wrapper.field_names(0), (Names{"a", "b"}));
  EXPECT_TRUE(wrapper.defines_references());
  EXPECT_EQ(wrapper.lookup_by_value("/", "k", one), std::nullopt);
  EXPECT_EQ(wrapper.match_by_value("/", "k", std::nullopt, 1), std::nullopt);
  EXPECT_TRUE(wrapper.non_tree_nodes().empty());
  // By default a node is its own host.
  EXPECT_EQ(wrapper.child_host(2), 2u);
  EXPECT_EQ(wrapper.children_named(0, "a"), (Ids{1, 3}));
  EXPECT_TRUE(wrapper.name_is(2, "b"));
  EXPECT_FALSE(wrapper.has_trait(1, "a"));
  EXPECT_EQ(wrapper.default_value(1), std::nullopt);
  EXPECT_EQ(wrapper.metadata(1, "x"), std::nullopt);
  EXPECT_TRUE(wrapper.metadata_names(1).empty());
  EXPECT_TRUE(wrapper.links(1).empty());
  EXPECT_TRUE(wrapper.backlinks(1).empty());
  EXPECT_EQ(wrapper.resolve(1, "k", std::nullopt), std::nullopt);
  EXPECT_EQ(wrapper.external_reference(1, "k", std::nullopt), std::nullopt);
  EXPECT_EQ(wrapper.resolve_fragment(0, "x"), std::nullopt);
  EXPECT_EQ(wrapper.reference_property(1), std::nullopt);
  EXPECT_EQ(wrapper.reference_label_of(1, "k"), std::nullopt);
  EXPECT_EQ(wrapper.link_property(1, "l", 2, "k"), std::nullopt);
  EXPECT_EQ(wrapper.resolve_address("x"), std::nullopt);
  EXPECT_EQ(wrapper.referrers_of(1, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(wrapper.descendants_with_trait(0, "t"), std::nullopt);
  EXPECT_EQ(wrapper.pushable_predicates({}, ChildStep{}), std::nullopt);
  EXPECT_EQ(wrapper.estimate_step({}, ChildStep{}), std::nullopt);
  EXPECT_EQ(wrapper.child_count(0, ChildStep{}), std::nullopt);
  EXPECT_EQ(wrapper.quantifier_hint(), 32u);
  EXPECT_EQ(wrapper.origin(1), OriginRecord{});
  EXPECT_EQ(wrapper.origins(1), OriginList{});
  // Node 3 has a parent in the tree, whereas 99 on the next line has none and is not the root.
  EXPECT_TRUE(wrapper.is_attached(3));
  EXPECT_FALSE(wrapper.is_attached(99));

  // The default step answer, computed by the held source's default.
  ChildStep named;
  // Just the name is set; the remaining fields of the step keep their initial values.
  named.name = "a";
  std::optional<StepAnswer> step = wrapper.step_fast_path(0, named);
  // The temporary source lasts until this statement ends, and the answer is held by value in
  // `direct`.
  std::optional<StepAnswer> direct = Bare().step_fast_path(0, named);
  ASSERT_EQ(step.has_value(), direct.has_value());
  if (step) {
    EXPECT_EQ(step->hits, direct->hits);
    EXPECT_EQ(step->applied, direct->applied);
  }

  // The default literal reader is the standard one.
  std::optional<UnitResolution> literal = wrapper.parse_literal("km");
  std::optional<UnitResolution> standard = parse_quantity("km");
  // Equal presence is asserted first, so checking `literal` alone is enough before reading both.
  ASSERT_EQ(literal.has_value(), standard.has_value());
  if (literal) {
    EXPECT_EQ(literal->factor, standard->factor);
    EXPECT_EQ(literal->unit, standard->unit);
  }
}

TEST(SourceWrapper, HeldSourcesOwnAnswersPassUnchanged) {
  const SourceWrapper wrapper(std::make_shared<Hinted>());
  EXPECT_EQ(wrapper.quantifier_hint(), 9u);
  EXPECT_EQ(wrapper.root(), 2u);
  // Unlike the forwarded answers, the serial belongs to the wrapper object, so the two must
  // differ.
  EXPECT_NE(wrapper.source_serial(), wrapper.held()->source_serial());
}

TEST(SourceWrapper, OwnsItsHandle) {
  int releases = 0;
  {
    auto source = std::make_shared<Bare>(&releases);
    // The local pointer gives up its share here; otherwise it would keep the source alive to the
    // end of the block and the count of 1 below would not be reached.
    std::optional<SourceWrapper> wrapper(std::in_place, std::move(source));
    std::optional<SourceWrapper> copy = wrapper;
    wrapper.reset();
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(copy->children_named(0, "b"), Ids{2});
    copy.reset();
    EXPECT_EQ(releases, 1);
  }
  {
    // From the shared handle: the source stays while either holds it.
    std::optional<SharedSource> handle(std::in_place, std::make_shared<Bare>(&releases));
    // Built from the handle, the wrapper takes a share of its own, so resetting the handle leaves
    // the count at 1, the value left by the block above.
    std::optional<SourceWrapper> wrapper(std::in_place, *handle);
    handle.reset();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(wrapper->name(1), "a");
    wrapper.reset();
    EXPECT_EQ(releases, 2);
  }
}

// A source whose appended labels differ from its `name`, so a wrapper that
// answered `name_into` through `name` would be seen; node 0 has no label.
class AppendedLabels : public Bare {
 public:
  bool name_into(NodeId node, std::string& out) const override {
    // Returns before touching `out`, so a node without a label leaves the caller's text as it was.
    if (node == 0) return false;
    // Appends rather than assigns: the caller may already have text in `out`.
    out += "appended-" + std::to_string(node);
    return true;
  }
  // Its own answer, which no default gives: each node's id and the name's length.
  bool children_of_each(std::span<const NodeId> nodes, std::optional<std::string_view> name,
                        std::vector<NodeId>& out) const override {
    // An empty node list is refused, which gives the test a false result to look for.
    if (nodes.empty()) return false;
    // Encodes both arguments in the id: node 2 with "ab" gives 202, and without a name gives 299.
    // The 99 keeps an absent name apart from an empty one, which would give 200.
    for (NodeId node : nodes) out.push_back(node * 100 + (name ? name->size() : 99));
    return true;
  }
  bool named_grandchildren_of_each(std::span<const NodeId> nodes, std::string_view name,
                                   std::vector<NodeId>& out) const override {
    // Factor 1000 keeps these ids apart from those of children_of_each: node 2 with "abc" gives
    // 2003.
    for (NodeId node : nodes) out.push_back(node * 1000 + name.size());
    // The result depends on the name alone, so a wrapper that returned a fixed value would fail
    // one of the two calls in the test.
    return name != "no";
  }
};

TEST(SourceWrapper, FinalWrappersPassAppendedLabelsAndChildrenThrough) {
  auto inner = std::make_shared<AppendedLabels>();
  const SharedSource shared(inner);
  const SourceWrapper wrapper(inner);
  // Holds a copy of the shared handle, so its calls pass through two wrappers on the way to the
  // source.
  const EncodingAdapter encoded("utf-8", std::make_unique<SharedSource>(shared), 0);
  const Bare bare;
  // The casts give the three pointers one type, as the braced list needs, and the calls then go
  // through the base class as the engine's would for an Adapter.
  for (const Adapter* source : {static_cast<const Adapter*>(&shared), static_cast<const Adapter*>(&wrapper),
                                static_cast<const Adapter*>(&encoded)}) {
    std::string out = "/";
    EXPECT_TRUE(source->name_into(3, out));
    // Had the wrapper used `name` instead, the result would be "/a". The leading slash shows that
    // existing text is kept.
    EXPECT_EQ(out, "/appended-3");
    EXPECT_FALSE(source->name_into(0, out));
    EXPECT_EQ(out, "/appended-3");
  }
  for (const Adapter* source : {static_cast<const Adapter*>(&shared), static_cast<const Adapter*>(&wrapper),
                                static_cast<const Adapter*>(&encoded)}) {
    const NodeId nodes[] = {2, 3};
    // Starts with an id already in it, so a wrapper that cleared or replaced the list would be
    // seen.
    std::vector<NodeId> out{1};
    EXPECT_TRUE(source->children_of_each(nodes, std::string_view("ab"), out));
    EXPECT_TRUE(source->children_of_each(nodes, std::nullopt, out));
    // The first id was there before; 202 and 302 come from the call with the two-letter name, 299
    // and 399 from the call without one.
    EXPECT_EQ(out, (std::vector<NodeId>{1, 202, 302, 299, 399}));
    EXPECT_FALSE(source->children_of_each({}, std::nullopt, out));
    EXPECT_EQ(out.size(), 5u);
    std::vector<NodeId> paired;
    EXPECT_TRUE(source->named_grandchildren_of_each(nodes, "abc", paired));
    // The false result comes from the name "no"; with no nodes given, nothing is appended.
    EXPECT_FALSE(source->named_grandchildren_of_each({}, "no", paired));
    EXPECT_EQ(paired, (std::vector<NodeId>{2003, 3003}));
  }
  // The default leaves the walk to hop node by node.
  const NodeId two[] = {2, 3};
  std::vector<NodeId> none;
  // False here means the operation was not answered, which is different from answering with no
  // matches; the output has to stay empty.
  EXPECT_FALSE(bare.children_of_each(two, std::string_view("b"), none));
  EXPECT_FALSE(bare.named_grandchildren_of_each(two, "b", none));
  EXPECT_TRUE(none.empty());
  // The default appends what `name` answers.
  std::string out = "/";
  EXPECT_TRUE(bare.name_into(2, out));
  // Node 7 has no name, so the call reports false and the text stays at "/b" from the call before.
  EXPECT_FALSE(bare.name_into(7, out));
  EXPECT_EQ(out, "/b");
}

}  // namespace
}  // namespace nilvo

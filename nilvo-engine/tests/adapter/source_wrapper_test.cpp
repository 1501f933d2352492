/*
 * Checks SourceWrapper over a small in-memory tree: which answers come from the source's own
 * operations, which from the base class defaults, and how long the held source lives. Bare
 * supplies the tree, and Hinted changes two of its answers. A test puts a source in a shared_ptr,
 * gives it to the wrapper and compares the answers with fixed values or with the same call on a
 * plain source. Lifetime is observed through an int that the source's destructor increments, so
 * that int has to outlive the sources pointing to it.
 */
#include "nilvo-engine/src/adapter/source_wrapper.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/shared_source.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using Ids = std::vector<NodeId>;
using Names = std::vector<std::string>;

// Only the three operations without a default: root 0 with 1 "a", 2 "b", 3 "a".
class Bare : public Adapter {
 public:
  explicit Bare(int* releases = nullptr) : releases_(releases) {}
  ~Bare() override {
    // A null counter means the release is not tracked; otherwise the count rises once per
    // destroyed source, however many owners shared it.
    if (releases_) ++*releases_;
  }

  std::vector<NodeId> children(NodeId node) const override { return node == 0 ? Ids{1, 2, 3} : Ids{}; }
  std::optional<std::string> name(NodeId node) const override {
    if (node == 1 || node == 3) return "a";
    if (node == 2) return "b";
    return std::nullopt;
  }
  // The root and ids outside the tree both give an empty answer. Id 99 therefore has no parent and
  // is not the root, and the test below expects it to be unattached.
  std::optional<NodeId> parent(NodeId node) const override {
    if (node >= 1 && node <= 3) return NodeId{0};
    return std::nullopt;
  }

 private:
  int* releases_;
};

// Both answers differ from those of a plain Bare, 32 and 0, so a wrapper that fell back to a
// default would be noticed.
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
  // The children are named a, b, a; each name is listed once, in the order first met.
  EXPECT_EQ(wrapper.field_names(0), (Names{"a", "b"}));
  EXPECT_TRUE(wrapper.defines_references());
  EXPECT_EQ(wrapper.lookup_by_value("/", "k", one), std::nullopt);
  EXPECT_EQ(wrapper.match_by_value("/", "k", std::nullopt, 1), std::nullopt);
  EXPECT_TRUE(wrapper.non_tree_nodes().empty());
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
  EXPECT_TRUE(wrapper.is_attached(3));
  EXPECT_FALSE(wrapper.is_attached(99));

  // The default step answer, computed by the held source's default.
  ChildStep named;
  named.name = "a";
  std::optional<StepAnswer> step = wrapper.step_fast_path(0, named);
  std::optional<StepAnswer> direct = Bare().step_fast_path(0, named);
  // Stops the test on a mismatch, so `direct` is known to hold a value wherever `step` does.
  ASSERT_EQ(step.has_value(), direct.has_value());
  if (step) {
    EXPECT_EQ(step->hits, direct->hits);
    EXPECT_EQ(step->applied, direct->applied);
  }

  // The default literal reader is the standard one.
  std::optional<UnitResolution> literal = wrapper.parse_literal("km");
  std::optional<UnitResolution> standard = parse_quantity("km");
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
  // The serial is the exception to forwarding: the wrapper has its own, distinct from that of the
  // source it holds.
  EXPECT_NE(wrapper.source_serial(), wrapper.held()->source_serial());
}

TEST(SourceWrapper, OwnsItsHandle) {
  int releases = 0;
  {
    auto source = std::make_shared<Bare>(&releases);
    // Moving the pointer in leaves the wrapper as sole owner. If the local `source` kept its
    // share, the count would still be 0 after both wrappers are gone.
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
    // The counter carries over from the block above, so it stays at 1 while the wrapper lives and
    // reaches 2 when it goes.
    std::optional<SourceWrapper> wrapper(std::in_place, *handle);
    handle.reset();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(wrapper->name(1), "a");
    wrapper.reset();
    EXPECT_EQ(releases, 2);
  }
}

}  // namespace
}  // namespace nilvo

// The scope memos of "=>" and "<--": which candidates the value index gives
// for each kind of sought value, how long a memo serves and for which source,
// and the reverse reference index with the names each policy follows, over
// counting sources.

#include "nilvo-engine/src/exec/memo/memo.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/reference_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

using testing::hop_after_step;
using testing::hop_nodes;
using testing::ReferenceSource;
using testing::RunFrameScope;
using testing::take_frame_error;

using Ids = std::vector<NodeId>;

Value memo_list(std::vector<Value> items) { return Value::list(std::make_shared<List>(std::move(items))); }

// Scope nodes 1, 2, … under node 0 holding `y` as given (none: absent).
struct IndexedScope {
  ReferenceSource source;
  std::unique_ptr<ScopeMemo> memo;
  explicit IndexedScope(const std::vector<std::optional<Value>>& ys) {
    Ids nodes;
    for (std::size_t i = 0; i < ys.size(); ++i) {
      const NodeId id = i + 1;
      source.add(id, 0);
      if (ys[i]) source.set(id, "y", *ys[i]);
      nodes.push_back(id);
    }
    memo = std::make_unique<ScopeMemo>(nodes);
  }
  Ids probe(const Value& sought) { return build_value_index(source, *memo, "y", sought); }
};

TEST(ValueIndex, TheIndexOfTheExample) {
  // A..E = 1..5: 3, "3", absent, a list, 4.5.
  IndexedScope s({Value::integer(3), Value::text("3"), std::nullopt, memo_list({Value::integer(1)}), Value::real(4.5)});
  EXPECT_EQ(s.probe(Value::real(3.0)), (Ids{1, 2, 4}));
  const std::shared_ptr<const ScopeValueIndex> index = s.memo->value_index("y");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->unkeyed, (std::vector<std::size_t>{3}));
  EXPECT_EQ(index->by_key.size(), 2u);
  EXPECT_EQ(index->by_key.at("n:3"), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(index->by_key.at("n:4.5"), (std::vector<std::size_t>{4}));

  EXPECT_EQ(s.probe(Value::text("x")), (Ids{4}));
  EXPECT_EQ(s.probe(Value::real(4.5)), (Ids{4, 5}));  // keyed and unkeyed interleave in scope order
  EXPECT_EQ(s.source.property_reads_total(), 5);       // built once, probed three times
  EXPECT_EQ(s.memo->value_index("y"), index);

  // A sought value without a key gives the whole scope and builds nothing.
  IndexedScope fresh({Value::integer(3), Value::text("3"), std::nullopt, memo_list({}), Value::real(4.5)});
  EXPECT_EQ(fresh.probe(memo_list({Value::integer(3)})), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(fresh.memo->value_index("y"), nullptr);
  EXPECT_EQ(fresh.source.property_reads_total(), 0);
}

TEST(ValueIndex, CandidatesPerSoughtValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<std::optional<Value>> ys;
    Value sought;
    Ids candidates;
  } cases[] = {
      {"3 meets its numbers and texts",
       {Value::integer(3), Value::real(3.0), Value::text("3"), Value::text("3.0"), Value::text("three"),
        Value::real(3.5)},
       Value::integer(3),
       {1, 2, 3, 4}},
      {"-0.0 keys as 0", {Value::integer(0), Value::real(-0.0), Value::text("0"), Value::integer(1)},
       Value::real(-0.0), {1, 2, 3}},
      {"0 keys as -0.0", {Value::integer(0), Value::real(-0.0), Value::text("0"), Value::integer(1)},
       Value::integer(0), {1, 2, 3}},
      {"NaN meets NaN, \"nan\" and the unkeyed",
       {Value::real(nan), Value::text("nan"), Value::real(1.0), memo_list({}), Value::text("NaNa")},
       Value::real(nan), {1, 2, 4}},
      {"Null meets a present Null only", {Value(), std::nullopt, Value::text(""), Value::integer(0)}, Value(), {1}},
      {"true is no text", {Value::text("true"), Value::boolean(true), Value::boolean(false)}, Value::boolean(true),
       {2}},
      {"an empty scope", {}, Value::integer(1), {}},
      {"a float beyond exact integers meets its integer",
       {Value::integer(9007199254740993), Value::integer(9007199254740992), Value::integer(9007199254740994)},
       Value::real(9007199254740992.0), {1, 2}},
      {"an instant or a quantity is a candidate for everything",
       {Value::instant(Instant{0, 0, std::nullopt}), Value::integer(2)}, Value::integer(1), {1}},
  };
  for (const auto& c : cases) {
    IndexedScope s(c.ys);
    EXPECT_EQ(s.probe(c.sought), c.candidates) << c.what;
  }
}

// ---------------------------------------------------------------- memo life

// 0 > u(1) > 10, 11, 12 with id and z; 0 > t(2) > 20 with k.
struct MemoScope {
  ReferenceSource source;
  MemoScope() {
    source.add(1, 0, "u").add(2, 0, "t").add(10, 1).add(11, 1).add(12, 1).add(20, 2);
    for (NodeId id : {10, 11, 12}) {
      source.set(id, "id", Value::integer(static_cast<std::int64_t>(id))).set(id, "z", Value::integer(1));
      source.set(id, "k", Value::integer(1));
    }
    source.set(20, "k", Value::integer(11));
  }
  int reads(std::string_view property) const {
    int total = 0;
    for (NodeId id : {10, 11, 12}) total += source.reads_of(id, std::string(property));
    return total;
  }
};

TEST(ScopeMemoLife, OneReadPerScopeNodeAndPropertyPerFrame) {
  RunFrameScope frame;
  MemoScope s;
  EXPECT_EQ(hop_nodes(s.source, 20, "::k=>(/u/*::id)"), (Ids{11}));
  s.source.set(20, "k", Value::integer(12));
  EXPECT_EQ(hop_nodes(s.source, 20, "::k=>(/u/*::id)"), (Ids{12}));
  EXPECT_EQ(s.reads("id"), 3);
  EXPECT_EQ(hop_nodes(s.source, 20, "::k=>(/u/*::z)"), (Ids{}));
  EXPECT_EQ(s.reads("z"), 3);
  EXPECT_EQ(s.source.children_of[1], 1);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ScopeMemoLife, ScopesThatMayReadTheContextAreReadAfresh) {
  // Each scope's text must fail the memo test, and each match reads anew
  // ("((" is written back without its doubled parentheses, so only the text
  // test meets it).
  for (const char* scope : {"/u/*[::k = $_]", "/u/*[(12)]", "/u/*[::k = _::k]", "/u/*[::k = $.r]"}) {
    RunFrameScope frame;
    MemoScope s;
    const PlainStep hop = hop_after_step(std::string("::k=>(") + scope + "::id)");
    ASSERT_TRUE(hop.axis.scope.has_value()) << scope;
    EXPECT_FALSE(memo_key_text(scope_text(*hop.axis.scope))) << scope_text(*hop.axis.scope);
    hop_nodes(s.source, 20, hop);
    hop_nodes(s.source, 20, hop);
    EXPECT_EQ(s.source.children_of[1], 2) << scope;  // one walk of the scope per match
    EXPECT_EQ(cached_scope_memo(s.source.source_serial(), scope_text(*hop.axis.scope)), nullptr) << scope;
    take_frame_error();
  }
}

TEST(ScopeMemoLife, EqualSourcesNeverShareAMemo) {
  RunFrameScope frame;
  MemoScope a;
  MemoScope b;  // the same ids, the same scope text
  EXPECT_EQ(hop_nodes(a.source, 20, "::k=>(/u/*::id)"), (Ids{11}));
  EXPECT_EQ(hop_nodes(b.source, 20, "::k=>(/u/*::id)"), (Ids{11}));
  EXPECT_EQ(a.reads("id"), 3);
  EXPECT_EQ(b.reads("id"), 3);
  const ScopeMemoHandle ma = cached_scope_memo(a.source.source_serial(), "/u/*");
  const ScopeMemoHandle mb = cached_scope_memo(b.source.source_serial(), "/u/*");
  ASSERT_NE(ma, nullptr);
  ASSERT_NE(mb, nullptr);
  EXPECT_NE(ma, mb);
}

TEST(ScopeMemoLife, ASourceMadeWhereAnotherStoodMissesItsTables) {
  alignas(MemoScope) unsigned char storage[sizeof(MemoScope)];
  auto* first = new (storage) MemoScope();
  const std::uint64_t first_serial = first->source.source_serial();
  {
    RunFrameScope frame;
    EXPECT_EQ(hop_nodes(first->source, 20, "::k=>(/u/*::id)"), (Ids{11}));
  }
  // Popped, the frame's tables stay in the base frame, which serves now.
  EXPECT_NE(cached_scope_memo(first_serial, "/u/*"), nullptr);
  first->~MemoScope();

  auto* second = new (storage) MemoScope();
  EXPECT_NE(second->source.source_serial(), first_serial);
  EXPECT_EQ(cached_scope_memo(second->source.source_serial(), "/u/*"), nullptr);
  EXPECT_EQ(hop_nodes(second->source, 20, "::k=>(/u/*::id)"), (Ids{11}));
  EXPECT_EQ(second->reads("id"), 3);
  EXPECT_EQ(second->source.children_of[1], 1);
  second->~MemoScope();
  // Leave the base frame empty for the tests that follow.
  push_run_frame();
  pop_run_frame();
}

// ---------------------------------------------------------------- reverse index

// 0 > s(1) > 5, 6, 7, 8; 9 has no parent. Each scope node's reference
// property is p: 6.p → 5, 5.p → 5 (itself), 7.p → 6, 8.p → 5; 8.q → 5 and
// 7.q → 9.
struct ReferringScope {
  ReferenceSource source;
  std::unique_ptr<ScopeMemo> memo;
  ReferringScope() {
    source.add(1, 0, "s").add(5, 1).add(6, 1).add(7, 1).add(8, 1);
    source.refer(6, "p", 5).refer(5, "p", 5).refer(7, "p", 6).refer(8, "p", 5).refer(8, "q", 5).refer(7, "q", 9);
    source.refer(6, "p", 7, "L");
    for (NodeId id : {5, 6, 7, 8}) {
      source.at(id).reference_property = "p";
      source.fields[id] = {"p", "q"};
    }
    memo = std::make_unique<ScopeMemo>(Ids{5, 6, 7, 8});
  }
  Ids declared(NodeId target) {
    return build_reference_index(source, *memo, ReferencePolicy::Declared, default_reference_key(source.parent(target)),
                                 std::nullopt, target);
  }
  Ids named(std::string_view name, std::optional<std::string_view> label, NodeId target) {
    return build_reference_index(source, *memo, ReferencePolicy::Named, name, label, target);
  }
  Ids any(NodeId target) {
    return build_reference_index(source, *memo, ReferencePolicy::Any, any_reference_key(), std::nullopt, target);
  }
  std::size_t resolves() const {
    return static_cast<std::size_t>(std::count_if(source.asked.begin(), source.asked.end(), [](const std::string& a) {
      return a.starts_with("resolve(");
    }));
  }
};

TEST(ReferenceIndex, DeclaredTablesServeTheTargetsOfOneParent) {
  RunFrameScope frame;
  ReferringScope r;
  EXPECT_EQ(r.declared(5), (Ids{5, 6, 8}));  // the self-reference is listed
  EXPECT_EQ(r.declared(6), (Ids{7}));
  EXPECT_EQ(r.declared(7), (Ids{}));
  EXPECT_EQ(r.resolves(), 4u);  // one per (scope node, name), for all three targets
  EXPECT_NE(r.memo->reference_index(ReferenceIndexKey{default_reference_key(NodeId{1}), std::nullopt}), nullptr);

  // A target without a parent keys the largest id.
  EXPECT_EQ(default_reference_key(std::nullopt), std::string("\0default:18446744073709551615", 29));
  EXPECT_EQ(r.declared(9), (Ids{}));
  EXPECT_EQ(r.resolves(), 8u);
  EXPECT_NE(r.memo->reference_index(ReferenceIndexKey{default_reference_key(std::nullopt), std::nullopt}), nullptr);
}

TEST(ReferenceIndex, EachLabelAndPolicyHasItsTable) {
  RunFrameScope frame;
  ReferringScope r;
  EXPECT_EQ(r.named("p", std::nullopt, 5), (Ids{5, 6, 8}));
  EXPECT_EQ(r.named("p", "L", 7), (Ids{6}));
  EXPECT_EQ(r.named("p", "L", 5), (Ids{}));
  EXPECT_EQ(r.resolves(), 8u);
  EXPECT_EQ(std::count(r.source.asked.begin(), r.source.asked.end(), "resolve(6, p, L)"), 1);
  EXPECT_EQ(std::count(r.source.asked.begin(), r.source.asked.end(), "resolve(6, p, -)"), 1);

  // Any follows the field names: 8 reaches 5 twice and is listed once; 7
  // refers to 6 and 9 and stands in both answers.
  EXPECT_EQ(r.any(5), (Ids{5, 6, 8}));
  EXPECT_EQ(r.any(9), (Ids{7}));
  EXPECT_EQ(r.any(6), (Ids{7}));
  EXPECT_EQ(r.resolves(), 16u);
  EXPECT_EQ(std::count(r.source.asked.begin(), r.source.asked.end(), "resolve(8, q, -)"), 1);
}

TEST(ReferenceIndex, ASourceThatNeverResolvesCachesItsEmptyTable) {
  RunFrameScope frame;
  ReferringScope r;
  r.source.targets.clear();
  EXPECT_EQ(r.named("p", std::nullopt, 5), (Ids{}));
  EXPECT_EQ(r.named("p", std::nullopt, 6), (Ids{}));
  EXPECT_EQ(r.resolves(), 4u);
  const std::shared_ptr<const ReferenceIndex> table = r.memo->reference_index(ReferenceIndexKey{"p", std::nullopt});
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->referrers.empty());

  ScopeMemo empty(Ids{});
  EXPECT_EQ(build_reference_index(r.source, empty, ReferencePolicy::Any, any_reference_key(), std::nullopt, 5), Ids{});
  EXPECT_NE(empty.reference_index(ReferenceIndexKey{any_reference_key(), std::nullopt}), nullptr);
}

}  // namespace
}  // namespace nilvo

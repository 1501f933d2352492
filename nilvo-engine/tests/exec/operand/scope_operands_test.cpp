// "$ord" and "@*": what the calling stage set on the scope, or Null.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::RunFrameScope;
using testing::TreeSource;

// A scope without an ordinal and no scope at all give the same answer: one Null, not an empty
// result.
TEST(OrdinalOperand, TheScopesPositionOrNull) {
  TreeSource tree(0);
  RunFrameScope run;
  const Expr ordinal(ExprOrdinal{});
  OperandScope numbered;
  numbered.ordinal = 3;
  const std::vector<Value> at_three = eval_operand(tree, 0, ordinal, EvalEnv{nullptr, {}, &numbered});
  ASSERT_EQ(at_three.size(), 1u);
  EXPECT_EQ(at_three[0].as_int(), 3);
  const OperandScope unnumbered;
  // The cast gives both elements one type. With a bare nullptr the type of the braced list could
  // not be deduced.
  for (const OperandScope* scope : {&unnumbered, static_cast<const OperandScope*>(nullptr)}) {
    const std::vector<Value> none = eval_operand(tree, 0, ordinal, EvalEnv{nullptr, {}, scope});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].is(ValueTag::Null));
  }
  // A missing position is an ordinary Null and leaves no error on the frame.
  EXPECT_FALSE(current_frame().source_error.has_value());
}

// The operand gives one List value holding an item per peer, not a value per peer. Without peers
// it gives a single Null, so the result has size one in both cases.
TEST(CapsaeOperand, OneListOverThePeers) {
  TreeSource tree(0);
  tree.add(4, 0, "four").add(5, 0, std::nullopt);
  RunFrameScope run;
  const Expr capsae(ExprCapsae{});

  const OperandScope without_peers;
  const std::vector<Value> none = eval_operand(tree, 0, capsae, EvalEnv{nullptr, {}, &without_peers});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].is(ValueTag::Null));

  Context context;
  context.push_back(new_capsa(0, Value::integer(1)));
  context.push_back(new_capsa(0, Value::integer(2)));
  context.push_back(new_capsa(4, std::nullopt));  // a node capsa gives its name
  context.push_back(new_capsa(5, std::nullopt));  // unnamed: Null
  // The note goes in before the snapshot is taken, so the operand meets it when it reads the
  // peers.
  context[1].nodes.sample.note(NodeRef{9, 2});
  const ContextSnapshot snapshot = take_context_snapshot(context);
  OperandScope scope;
  // The scope holds only a pointer, so the snapshot must outlive the evaluation.
  scope.peers = &snapshot;

  begin_node_sample();
  const std::vector<Value> values = eval_operand(tree, 0, capsae, EvalEnv{nullptr, {}, &scope});
  const std::optional<NodeSample> touched = end_node_sample();
  ASSERT_EQ(values.size(), 1u);
  ASSERT_TRUE(values[0].is(ValueTag::List));
  const List& items = values[0].as_list();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].as_int(), 1);
  EXPECT_EQ(items[1].as_int(), 2);
  EXPECT_EQ(items[2].as_text(), "four");
  EXPECT_TRUE(items[3].is(ValueTag::Null));
  // The value capsa's sample and the node capsae's nodes, in that order.
  ASSERT_TRUE(touched.has_value());
  const std::vector<NodeId> nodes = [&] {
    std::vector<NodeId> out;
    for (const NodeRef& ref : touched->refs()) out.push_back(ref.node);
    return out;
  }();
  // The order is that of the peers: the first has an empty sample, the second brings 9, then come
  // nodes 4 and 5. Node 5 counts although its item is Null, while node 0, the anchor of both value
  // capsae, does not appear.
  EXPECT_EQ(nodes, (std::vector<NodeId>{9, 4, 5}));
}

}  // namespace
}  // namespace nilvo

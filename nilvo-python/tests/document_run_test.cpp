// A budget is read before the query and checked against the priced plan
// before the source is walked.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-open/src/facade/facade.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace nilvo {
namespace {

// Counts the walks into the JSON tree it forwards to.
class CountingSource final : public ForwardingAdapter {
 public:
  // The base is built from *tree before tree_ takes the pointer, since bases are initialised
  // first. Holding the pointer keeps the tree alive as long as this source.
  explicit CountingSource(std::shared_ptr<const JsonAdapter> tree) : ForwardingAdapter(*tree), tree_(std::move(tree)) {}
  // Only child listings are counted; other reads are forwarded without a trace in calls.
  std::vector<NodeId> children(NodeId node) const override {
    ++calls;
    return ForwardingAdapter::children(node);
  }
  // Mutable because children() is const in the adapter interface.
  mutable int calls = 0;

 private:
  std::shared_ptr<const JsonAdapter> tree_;
};

constexpr const char* kDoc = R"({"users": [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]})";

using nilvo::testing::on_fresh_thread;

TEST(RunWithBudget, RefusalReadsNothingAndPassingBudgetsChangeNothing) {
  on_fresh_thread([] {
    auto tree = parse_json_document(kDoc);
    ASSERT_TRUE(tree.has_value());
    // The document shares this source with the test, which keeps its own pointer to read the
    // counter afterwards.
    auto counting = std::make_shared<CountingSource>(std::make_shared<const JsonAdapter>(std::move(*tree)));
    const HostDocument document("json", counting);

    auto refused = query_document(document, "/users/*", "nodes=1");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "refused: the plan reaches at least 2 nodes; the budget allows 1");
    EXPECT_EQ(python_exception_name(refused.error()), "ValueError");
    EXPECT_EQ(counting->calls, 0) << "a refused plan walks nothing";

    // Each of these budgets lets the plan through, so the answer must be the same two locators
    // every time.
    for (auto budget : {BudgetText{}, BudgetText{""}, BudgetText{"nodes=5"}}) {
      auto answer = query_document(document, "/users/*", budget);
      ASSERT_TRUE(answer.has_value()) << answer.error().message;
      EXPECT_TRUE(answer->nodes);
      EXPECT_EQ(answer->locators.strings(), (std::vector<std::string>{"/users/0", "/users/1"}));
    }
    // The counter does move once a query runs, which gives the zero above its meaning.
    EXPECT_GT(counting->calls, 0);
  });
}

TEST(RunWithBudget, TheBudgetTextIsReadFirst) {
  on_fresh_thread([] {
    auto document = open_text(kDoc, "json");
    ASSERT_TRUE(document.has_value());
    // The second query does not parse. Getting the budget message for it as well shows that the
    // budget text was read before the query.
    for (const char* query : {"/users/*", "(("}) {
      auto answer = query_document(*document, query, "nodes=");
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error().message, "budget nodes: a count is needed; got ''");
      auto table = query_table(*document, query, "nodes=");
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message, "budget nodes: a count is needed; got ''");
    }
    // A parse failure under a budget reads as it does without one.
    auto priced = query_document(*document, "((", "nodes=5");
    auto plain = query_document(*document, "((", std::nullopt);
    ASSERT_FALSE(priced.has_value());
    ASSERT_FALSE(plain.has_value());
    // The whole errors are compared, not just their messages, so a budget may not alter the other
    // fields either.
    EXPECT_EQ(priced.error(), plain.error());
  });
}

// The table is priced, and refused, before it is run: the closing stage is
// lifted off first, which changes no price.
TEST(RunWithBudget, TheTableRunsUnderTheSameBudget) {
  on_fresh_thread([] {
    auto tree = parse_json_document(kDoc);
    ASSERT_TRUE(tree.has_value());
    auto counting = std::make_shared<CountingSource>(std::make_shared<const JsonAdapter>(std::move(*tree)));
    const HostDocument document("json", counting);
    auto refused = query_table(document, "/users/* @| table", "nodes=1");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "refused: the plan reaches at least 2 nodes; the budget allows 1");
    // The table path must refuse as early as the node path does, before the first child listing.
    EXPECT_EQ(counting->calls, 0);
    auto passed = query_table(document, "/users/* @| table", "nodes=5");
    ASSERT_TRUE(passed.has_value()) << passed.error().message;
    // The column head and the rule come first, then one row per node with its locator as the value
    // and no newline at the end.
    EXPECT_EQ(passed->text, "value\n--------\n/users/0\n/users/1");
  });
}

}  // namespace
}  // namespace nilvo

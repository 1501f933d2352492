// A budget is read before the query and checked against the priced plan
// before the source is walked.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-python/src/document/document_run.hpp"
#include "nilvo-python/src/document/document_source.hpp"

#include "nilvo-engine/src/adapter/forwarding_adapter.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace nilvo::py {
namespace {

// Counts the walks into the JSON tree it forwards to.
class CountingSource final : public ForwardingAdapter {
 public:
  explicit CountingSource(std::shared_ptr<const JsonAdapter> tree) : ForwardingAdapter(*tree), tree_(std::move(tree)) {}
  std::vector<NodeId> children(NodeId node) const override {
    ++calls;
    return ForwardingAdapter::children(node);
  }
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
    auto counting = std::make_shared<CountingSource>(std::make_shared<const JsonAdapter>(std::move(*tree)));
    const DocumentSource source = DocumentSource::other_source(counting);

    auto refused = run_with_budget(source, "/users/*", "nodes=1");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "refused: the plan reaches at least 2 nodes; the budget allows 1");
    EXPECT_EQ(counting->calls, 0) << "a refused plan walks nothing";

    for (auto budget : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                        std::optional<std::string_view>{"nodes=5"}}) {
      auto rows = run_with_budget(source, "/users/*", budget);
      ASSERT_TRUE(rows.has_value()) << rows.error();
      const auto* nodes = std::get_if<NodeRows>(&*rows);
      ASSERT_NE(nodes, nullptr);
      EXPECT_EQ(nodes->nodes.size(), 2u);
    }
    EXPECT_GT(counting->calls, 0);
  });
}

TEST(RunWithBudget, TheBudgetTextIsReadFirst) {
  on_fresh_thread([] {
    auto source = DocumentSource::json_tree(*parse_json_document(kDoc));
    for (const char* query : {"/users/*", "(("}) {
      auto rows = run_with_budget(source, query, "nodes=");
      ASSERT_FALSE(rows.has_value());
      EXPECT_EQ(rows.error(), "budget nodes: a count is needed; got ''");
    }
    // A parse failure under a budget reads as it does without one.
    auto priced = run_with_budget(source, "((", "nodes=5");
    auto plain = run_with_budget(source, "((", std::nullopt);
    ASSERT_FALSE(priced.has_value());
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(priced.error(), plain.error());
  });
}

}  // namespace
}  // namespace nilvo::py

// Whether an id names a node of a query arbor, asked through the interface's
// own test (the arbor source keeps the default): the root holds, any other id holds when the arbor gives it a parent
// or a name. Every id is bounds-checked on the way, so a foreign id is a plain
// "no" (under the sanitizers, and with nothing printed), never a fault.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::TreeSource;

// Counts every question the embedded data is asked about a node.
class CountingData final : public TreeSource {
 public:
  std::optional<NodeId> parent(NodeId node) const override {
    ++asked;
    return TreeSource::parent(node);
  }
  std::optional<std::string> name(NodeId node) const override {
    ++asked;
    return TreeSource::name(node);
  }
  mutable int asked = 0;
};

TEST(ArborProbe, PlainArborIdsAreCheckedAgainstItsNodeList) {
  QueryArbor arbor = new_query_arbor("/a");
  const NodeId step = add_arbor_node(arbor, "step", {}, 0);
  const NodeId nameless = add_arbor_node(arbor, std::nullopt, {}, step);
  const NodeId detached = add_arbor_node(arbor, std::nullopt, {}, 999);
  const NodeId detached_named = add_arbor_node(arbor, "stray", {}, 999);
  const NodeId node_count = arbor.nodes.size();
  const QueryArborAdapter view(std::move(arbor));
  const struct {
    const char* what;
    NodeId id;
    bool known;
  } cases[] = {
      {"the root", 0, true},
      {"a named child", step, true},
      {"a nameless child, by its parent", nameless, true},
      {"a detached node without a kind", detached, false},
      {"a detached node with a kind", detached_named, true},
      {"the node count", node_count, false},
      {"far past the list", NodeId{1} << 40, false},
      {"a data id without data", arbor_data_bit | 0, false},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) EXPECT_EQ(view.is_attached(c.id), c.known) << c.what;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ArborProbe, DataIdsAskTheEmbeddedSourceOnlyWithInternedIds) {
  auto data = std::make_shared<CountingData>();
  data->add(1, 0, "x").add(2, 1, "y");
  const QueryArborAdapter view(new_query_arbor("/data/x"), *data);
  const NodeId y = intern_data_node(view.arbor(), 2);
  const NodeId data_root = intern_data_node(view.arbor(), 0);
  const NodeId never_issued = intern_data_node(view.arbor(), 77);

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(view.is_attached(y));
  EXPECT_TRUE(view.is_attached(data_root));

  // Past the intern table: answered without a question to the data.
  data->asked = 0;
  EXPECT_FALSE(view.is_attached(arbor_data_bit | 5));
  EXPECT_FALSE(view.is_attached(~NodeId{0}));
  EXPECT_EQ(data->asked, 0);
  EXPECT_TRUE(view.is_attached(0));
  EXPECT_EQ(data->asked, 0);

  // An id the data never issued is interned, asked about and answered "no";
  // nothing is remembered, so a second probe asks again.
  EXPECT_FALSE(view.is_attached(never_issued));
  const int first = data->asked;
  EXPECT_GT(first, 0);
  EXPECT_FALSE(view.is_attached(never_issued));
  EXPECT_EQ(data->asked, 2 * first);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace nilvo

// Over every node of each kind of document, a subtree written as JSON is the
// JSON of the subtree's value, byte for byte.

#include "nilvo-open/src/facade/facade.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

struct FrameScope {
  FrameScope() { push_run_frame(RunSettings{}); }
  ~FrameScope() { pop_run_frame(); }
};

// Every node once, from the root down; the count of nodes compared.
std::size_t expect_json_is_the_values_json(const Adapter& source, const std::string& what) {
  FrameScope frame;
  std::size_t compared = 0;
  std::vector<NodeId> pending{source.root()};
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    EXPECT_EQ(serialize_node_json(source, node), value_to_json(serialize_node_value(source, node)))
        << what << " node " << node;
    ++compared;
    for (NodeId child : source.children(node)) pending.push_back(child);
  }
  EXPECT_EQ(current_frame().source_error, std::nullopt) << what;
  return compared;
}

TEST(SubtreeJson, EqualsTheJsonOfTheValueOverEveryKindOfDocument) {
  const std::string json = R"({"a": {"b": [1, 2.5, "x\"\n"], "c": {}, "d": null, "e": true, "f": []},
                               "1": "y", "0": "z", "g": [[{"h": -1}]]})";
  const std::pair<const char*, std::string> documents[] = {
      {"json", json},
      {"json2", json},
      {"yaml", "a:\n  b: [1, 2]\n  c: {}\n'0': x\n'1': ~\nl:\n  - p: 1\n  - q\n"},
      {"csv", "a,a,0\n1,2,3\n4,,6\n"},
      {"xml", R"(<r id="7"><a>1</a><a>2</a><b/><c>t<d>u</d></c><!-- n --><e x="1"/></r>)"},
      {"html", R"(<html><body><p class="x">hi <b>there</b></p><ul><li>1</li><li>2</li></ul></body></html>)"},
  };
  for (const auto& [format, text] : documents) {
    auto document = open_text(text, format);
    ASSERT_TRUE(document.has_value()) << format;
    EXPECT_GE(expect_json_is_the_values_json(document->adapter(), format), 3u) << format;
  }
}

class SubtreeJsonOfMounts : public testing::ScratchDirectoryTest {};

TEST_F(SubtreeJsonOfMounts, TheRootIsARecordPerMount) {
  write("a.json", R"({"k": [1, 2]})");
  write("b.csv", "x\n1\n");
  const std::vector<std::string> targets = {"a.json", "b.csv"};
  auto document = mount_targets(targets, OpenFlags{});
  ASSERT_TRUE(document.has_value()) << document.error().message;
  const Adapter& source = document->adapter();
  EXPECT_GT(expect_json_is_the_values_json(source, "mount"), 4u);
  FrameScope frame;
  EXPECT_EQ(serialize_node_json(source, source.root()), R"({"a": {"k": [1, 2]}, "b": {"row": {"x": "1"}}})");
}

}  // namespace
}  // namespace nilvo

// The xml renderer's markup of a JSON document's root: its members'
// elements back to back, with no wrapping element.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

void marker(const Adapter&, NodeId node, std::string_view element, std::string& out) {
  out += "<" + std::string(element) + "#" + std::to_string(node) + ">";
}

TEST(JsonNodeMarkup, TheRootGivesItsMembersBackToBack) {
  auto source = parse_json_node_text(R"({"a": {"x": 1}, "2b": [1]})", false);
  ASSERT_TRUE(source.has_value());
  const NodeId root = source->root();
  ASSERT_EQ(source->name(root), std::nullopt);
  const std::vector<NodeId> members = source->children(root);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(render_node_xml(*source, root, marker),
            "<a#" + std::to_string(members[0]) + "><item#" + std::to_string(members[1]) + ">");
  // A member is written under its own name.
  EXPECT_EQ(render_node_xml(*source, members[0], marker), "<a#" + std::to_string(members[0]) + ">");
}

}  // namespace
}  // namespace nilvo

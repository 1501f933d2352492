// The siblings that bear a node's name, by which an arbor path numbers it.

#include "nilvo-engine/src/reflect/same_named_siblings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using Nodes = std::vector<NodeId>;

// Names by node; a node not listed is nameless.
ArborNameOf names_of(const std::map<NodeId, std::string>& names) {
  return [&names](NodeId node) -> std::optional<std::string_view> {
    auto it = names.find(node);
    if (it == names.end()) return std::nullopt;
    return std::string_view(it->second);
  };
}

TEST(SameNamedSiblings, ByName) {
  // 1 step, 2 (nameless), 3 step, 4 "", 5 (nameless), 6 steps, 7 "Step".
  const std::map<NodeId, std::string> names = {{1, "step"}, {3, "step"}, {4, ""}, {6, "steps"}, {7, "Step"}};
  const ArborNameOf name_of = names_of(names);
  const Nodes siblings = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    Nodes siblings;
    NodeId reference;
    Nodes expected;
  };
  const Case cases[] = {
      {"a name matches the same bytes only", siblings, 3, {1, 3}},
      {"nameless matches nameless", siblings, 5, {2, 5}},
      {"the empty name is a name", siblings, 4, {4}},
      {"a lone name yields the node itself", siblings, 6, {6}},
      {"a lone node yields itself only", {6}, 6, {6}},
      {"a node not among the siblings", {1, 2}, 3, {1}},
      {"no siblings", {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_named_siblings(name_of, c.siblings, c.reference), c.expected);
  }
}

TEST(SameNamedSiblings, TheWalkResumes) {
  const std::map<NodeId, std::string> names = {{1, "a"}, {2, "b"}, {3, "a"}, {4, "a"}};
  const ArborNameOf name_of = names_of(names);
  const Nodes siblings = {1, 2, 3, 4};
  std::size_t cursor = 0;
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 1u);
  EXPECT_EQ(cursor, 1u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 3u);
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 4u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), std::nullopt);
  EXPECT_EQ(cursor, siblings.size());
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), std::nullopt);
  // A cursor past the end finds nothing and is brought back to the end.
  cursor = 99;
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 1, cursor), std::nullopt);
  EXPECT_EQ(cursor, siblings.size());
}

}  // namespace
}  // namespace nilvo

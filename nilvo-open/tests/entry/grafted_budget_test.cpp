// A run over a package's member on the bare path holds the member's tree, the
// ids it gives the tree's nodes and the node sets it gathers over them: all of
// it counts in the run's budget, so a walk past the budget is refused with its
// message and one within it counts every node as before.

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/open_failure.hpp"

#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using archive_tests::zip_bytes;

std::string repeated(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class GraftedBudget : public testing::ScratchDirectoryTest {};

TEST_F(GraftedBudget, AWalkOverAMembersTreeIsChargedWithTheTreeAndItsNodeSets) {
  constexpr int elements = 200'000;
  write("m.zip", zip_bytes({{"m.xml", "<r>" + repeated("<a/>", elements) + "</r>"}}));
  write("p.docx",
        zip_bytes({{"[Content_Types].xml",
                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                   {"word/document.xml",
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                        repeated("<w:p/>", elements) + "</w:body></w:document>"}}));
  // Each element holds some 240 bytes through such a run (its record, its id,
  // its path in the frontier with its arrival, its place among the
  // candidates): 48 MB here. The ids and candidates alone, all that was
  // charged, come to about 26 MB.
  const struct {
    std::string target;
    std::string count;
  } cases[] = {{"m.zip", std::to_string(elements + 2)}, {"p.docx", std::to_string(elements + 7)}};
  for (const auto& c : cases) {
    const std::string target = (dir_ / c.target).string();
    {
      const DocumentMemorySetting setting(std::uint64_t{32} << 20);
      const std::vector<std::string> lines = testing::target_lines(target, "//* @| count");
      ASSERT_EQ(lines.size(), 1u) << c.target;
      EXPECT_TRUE(lines[0].starts_with("query failed: ")) << lines[0];
      EXPECT_TRUE(lines[0].ends_with("the document needs more than 33554432 bytes of memory")) << lines[0];
    }
    {
      const DocumentMemorySetting setting(std::uint64_t{96} << 20);
      EXPECT_EQ(testing::target_lines(target, "//* @| count"), std::vector<std::string>{c.count}) << c.target;
    }
  }
}

}  // namespace
}  // namespace nilvo

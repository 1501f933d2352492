#include "nilvo-mount/src/tree/mount_tree.hpp"

#include "nilvo-mount/tests/mount_tag.hpp"
#include "nilvo-mount/tests/table_source.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::TableSource;
using testing::tag;

// A fresh directory holding the file "f.json" and the directory "sub", made the
// working directory for the test (relative targets are read against it).
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "nilvo-mount-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    here_ = std::filesystem::current_path().string();
    std::ofstream(dir_ / "f.json") << "{}";
    std::filesystem::create_directory(dir_ / "sub");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  MountTree tree_of(std::vector<std::optional<std::string>> paths) {
    std::vector<Mount> mounts;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      mounts.push_back(Mount{"m" + std::to_string(i), paths[i], std::make_shared<TableSource>(4)});
    }
    return mount_tree_new(std::move(mounts)).value();
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
  std::string here_;  // the working directory as the system spells it
};

TEST_F(TempDir, AnchorsOfMountTargets) {
  const std::string file = here_ + "/f.json";
  struct Case {
    std::string path;
    std::string anchor;
  };
  const Case cases[] = {
      {"  f.json \t", file},                         // relative, trimmed, made absolute
      {"sub/../f.json", file},                        // normalised
      {" nope.txt\n", "nope.txt"},                   // nothing there: the trimmed text
      {" sub ", here_ + "/sub/"},                     // a directory ends in "/"
      {here_ + "/sub/", here_ + "/sub/"},             // already ending in "/": one slash
      {"HTTP://Example.COM:80/a/../b#f", "http://example.com/b"},
      {"x:" + file, file},                            // a scheme word before an existing file
      {"x:/no/such/file", "x:/no/such/file"},         // ... before nothing: unchanged
      {"redis://u:p@h/0", "redis://u:***@h/0"},       // secrets never shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<AnchorLocation> anchors = tree_of({c.path}).path_anchors();
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].location, c.anchor);
    EXPECT_EQ(anchors[0].node, tag(0) | 4);
  }
}

TEST_F(TempDir, AnchorsInMountOrderWithTheSourcesOwn) {
  std::vector<Mount> mounts;
  auto first = std::make_shared<TableSource>(4);
  first->anchors = {AnchorLocation{"inner:one", 5}, AnchorLocation{"inner:bad", NodeId{1} << 57}};
  mounts.push_back(Mount{"a", " f.json", first});
  mounts.push_back(Mount{"b", "  ", std::make_shared<TableSource>(0)});  // blank: nothing for the path
  auto third = std::make_shared<TableSource>(0);
  third->anchors = {AnchorLocation{"inner:root", 0}};
  mounts.push_back(Mount{"c", std::nullopt, third});
  const MountTree tree = mount_tree_new(std::move(mounts)).value();
  EXPECT_EQ(tree.path_anchors(), (std::vector<AnchorLocation>{{here_ + "/f.json", tag(0) | 4},
                                                              {"inner:one", tag(0) | 5},
                                                              {"inner:root", tag(2) | 0}}));
}

TEST_F(TempDir, OriginRecordOfAMount) {
  // A known modification time, nanoseconds included.
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "f.json", times, 0), 0);

  const MountTree tree = tree_of({"f.json", "sub", "nope.txt", "  f.json", "redis://u:p@h/0", std::nullopt});
  OriginRecord file = mount_origin_record(tree, 0, 4);
  EXPECT_EQ(file.source, "f.json");
  EXPECT_EQ(file.path, "/");
  EXPECT_EQ(file.instant, (Instant{1'700'000'000, 123'456'789, 0}));
  EXPECT_EQ(file.instant_from, 1);
  EXPECT_EQ(tree.origin(tag(0) | 4), file);

  // A directory, a missing file, and the untrimmed text that names neither.
  for (std::size_t i : {1u, 2u, 3u}) {
    SCOPED_TRACE(i);
    const OriginRecord record = mount_origin_record(tree, i, 4);
    EXPECT_EQ(record.instant, std::nullopt);
    EXPECT_EQ(record.instant_from, 255);
  }
  EXPECT_EQ(mount_origin_record(tree, 4, 4).source, "redis://u:***@h/0");
  EXPECT_EQ(mount_origin_record(tree, 5, 4).source, "m5");
  EXPECT_EQ(mount_origin_record(tree, 6, 4), OriginRecord{});
}

// The rule on its own: a file system need not keep times before 1970 to show it.
TEST(ModificationInstant, NoneBeforeTheEpochOrWithBadNanoseconds) {
  EXPECT_EQ(modification_instant(0, 0), (Instant{0, 0, 0}));
  EXPECT_EQ(modification_instant(1'700'000'000, 999'999'999), (Instant{1'700'000'000, 999'999'999, 0}));
  EXPECT_EQ(modification_instant(-10, 0), std::nullopt);
  EXPECT_EQ(modification_instant(-1, 999'999'999), std::nullopt);
  EXPECT_EQ(modification_instant(5, -1), std::nullopt);
  EXPECT_EQ(modification_instant(5, 1'000'000'000), std::nullopt);
}

}  // namespace
}  // namespace nilvo

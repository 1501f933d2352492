// The one bounded whole-file reader: a regular file's bytes up to one past the bound, and
// a refusal, never a wait, for what is not a regular file.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace nilvo {
namespace {

using RegularFile = testing::ScratchDirectoryTest;

TEST_F(RegularFile, BytesToOnePastTheBoundAndRefusalsByKind) {
  write("ten", "0123456789");
  EXPECT_EQ(read_regular_file("ten", 20).value(), "0123456789");
  EXPECT_EQ(read_regular_file("ten", 10).value(), "0123456789");
  // One byte past the bound tells the caller the file holds more.
  EXPECT_EQ(read_regular_file("ten", 4).value(), "01234");
  write("empty", "");
  EXPECT_EQ(read_regular_file("empty", 4).value(), "");

  // A named pipe with no writer would block an ordinary open or read for ever.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  auto pipe = read_regular_file("pipe", 4);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().code(), 0);
  EXPECT_EQ(pipe.error().message(), "not a regular file");
  auto device = read_regular_file("/dev/zero", 4);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().message(), "not a regular file");

  std::filesystem::create_directory("folder");
  auto folder = read_regular_file("folder", 4);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code(), EISDIR);
  auto missing = read_regular_file("missing", 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ENOENT);
}

}  // namespace
}  // namespace nilvo

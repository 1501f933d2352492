// The one bounded whole-file reader: a regular file's bytes up to one past the bound, and
// a refusal, never a wait, for what is not a regular file.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// A name read inside a directory: links that stay inside are followed, anything that leads
// out (a link to a file above, to a device, a name with a separator) is refused as outside.
TEST_F(RegularFile, WithinDirectoryFollowsOnlyLinksThatStayInside) {
  std::filesystem::create_directories("dict/sub");
  write("secret", "above");
  write("dict/own", "mine");
  write("dict/sub/deep", "deeper");
  std::filesystem::create_symlink("own", "dict/alias");
  std::filesystem::create_symlink("sub/deep", "dict/down");
  std::filesystem::create_symlink("../secret", "dict/up");
  std::filesystem::create_symlink(std::filesystem::absolute("secret"), "dict/absolute");
  std::filesystem::create_symlink("/dev/zero", "dict/zero");
  std::filesystem::create_symlink("nowhere", "dict/dangling");
  ASSERT_EQ(::mkfifo("dict/pipe", 0600), 0);

  EXPECT_EQ(read_regular_file_within("dict", "own", 100).value(), "mine");
  EXPECT_EQ(read_regular_file_within("dict", "alias", 100).value(), "mine");
  EXPECT_EQ(read_regular_file_within("dict", "down", 100).value(), "deeper");
  EXPECT_EQ(read_regular_file_within("dict", "own", 1).value(), "mi");
  for (const char* name : {"up", "absolute", "zero", "../secret", "sub/deep", "..", "."}) {
    auto refused = read_regular_file_within("dict", name, 100);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().code(), 0) << name;
    EXPECT_EQ(refused.error().message(), "outside the directory") << name;
  }
  auto pipe = read_regular_file_within("dict", "pipe", 100);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().message(), "not a regular file");
  EXPECT_EQ(read_regular_file_within("dict", "dangling", 100).error().code(), ENOENT);
  EXPECT_EQ(read_regular_file_within("dict", "missing", 100).error().code(), ENOENT);
  EXPECT_EQ(read_regular_file_within("dict", "sub", 100).error().code(), EISDIR);
  EXPECT_EQ(read_regular_file_within("no-such-dict", "own", 100).error().code(), ENOENT);
}

// Every whole-file reader opens as the bounded one does: a pipe, a device or a directory
// is refused at once, and a file declaring more than the bound before a byte is read.
TEST_F(RegularFile, WholeFileReadersRefuseWhatIsNoFileAndWhatPassesTheBound) {
  using Read = std::function<std::expected<std::string, IoError>(const std::string&)>;
  const std::vector<std::pair<const char*, Read>> readers = {
      {"read_file_bytes", [](const std::string& path) { return read_file_bytes(path); }},
      {"hold_file_text", [](const std::string& path) -> std::expected<std::string, IoError> {
         auto held = hold_file_text(path);
         if (!held) return std::unexpected(held.error());
         return std::string(held->text());
       }},
      {"hold_file_text stepwise", [](const std::string& path) -> std::expected<std::string, IoError> {
         auto held = hold_file_text(path, HeldReading{.stepwise = true, .step = 4096});
         if (!held) return std::unexpected(held.error());
         held->read_rest();
         return std::string(held->text());
       }},
  };
  write("ten", "0123456789");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero"), 0);
  std::filesystem::create_directory("folder");
  // Sparse: it declares more than the bound and takes no room.
  {
    const int fd = ::open("huge", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(whole_file_bound + 1)), 0);
    ::close(fd);
  }
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read("ten").value(), "0123456789");
    for (const char* not_file : {"pipe", "zero"}) {
      auto refused = read(not_file);
      ASSERT_FALSE(refused) << not_file;
      EXPECT_EQ(refused.error().code(), 0);
      EXPECT_EQ(refused.error().message(), "not a regular file");
    }
    auto folder = read("folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code(), EISDIR);
    auto huge = read("huge");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code(), EFBIG);
    EXPECT_EQ(huge.error().message(), "the file holds more than 4294967296 bytes");
  }
  // An optional file is there whole within its limit, else not at all.
  EXPECT_EQ(read_optional_file("ten", 10), "0123456789");
  for (const auto& [path, limit] : std::vector<std::pair<const char*, std::uint64_t>>{
           {"ten", 9}, {"pipe", 10}, {"zero", 10}, {"folder", 10}, {"missing", 10}, {"huge", whole_file_bound}})
    EXPECT_EQ(read_optional_file(path, limit), std::nullopt) << path;
}

// Standard input is read as a stream: held to its bound, and refused at the byte past
// it, whether the writer is done or still holds its end open.
TEST_F(RegularFile, AStreamIsHeldToItsBound) {
  struct Case {
    std::string fed;
    bool writer_stays;  // the writer's end is still open when the read returns
    std::uint64_t bound;
    std::optional<std::string> read;  // none: refused as over the bound
  };
  const Case cases[] = {
      {"0123456789", false, 20, "0123456789"},
      {"0123456789", false, 10, "0123456789"},
      {"", false, 0, ""},
      {"0123456789", false, 9, std::nullopt},
      {"0123456789", true, 9, std::nullopt},
      {"x", true, 0, std::nullopt},
      {std::string(40000, 'a'), false, 40000, std::string(40000, 'a')},
      {std::string(40000, 'a'), true, 39999, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fed.size()) + " bytes, bound " + std::to_string(c.bound));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Within the pipe's buffer, so it is all written before the read begins.
    ASSERT_EQ(::write(ends[1], c.fed.data(), c.fed.size()), static_cast<ssize_t>(c.fed.size()));
    // A read that waited for the end would wait here until the deadline closes the end.
    std::mutex lock;
    std::condition_variable done;
    bool returned = false;
    std::thread deadline;
    if (c.writer_stays) {
      deadline = std::thread([&] {
        std::unique_lock held(lock);
        done.wait_for(held, std::chrono::seconds(120), [&] { return returned; });
        ::close(ends[1]);
      });
    } else {
      ::close(ends[1]);
    }
    auto bytes = read_stream_bytes(ends[0], c.bound);
    if (c.writer_stays) {
      {
        std::lock_guard held(lock);
        returned = true;
      }
      done.notify_one();
      deadline.join();
    }
    ::close(ends[0]);
    if (c.read) {
      ASSERT_TRUE(bytes) << bytes.error().message();
      EXPECT_EQ(*bytes, *c.read);
    } else {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error().code(), EFBIG);
      EXPECT_EQ(bytes.error().message(), "the input holds more than " + std::to_string(c.bound) + " bytes");
    }
  }
  // Standard input redirected from a file reads the same way.
  write("ten", "0123456789");
  const int fd = ::open("ten", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto over = read_stream_bytes(fd, 4);
  ::close(fd);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "the input holds more than 4 bytes");
}

}  // namespace
}  // namespace nilvo

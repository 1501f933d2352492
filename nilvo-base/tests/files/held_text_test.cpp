// A held file text: its bytes as read, the pages a reader has passed given back (they
// read as zeros after) with their line feeds counted, nothing given back past the
// reader or twice, and a file changed after the read leaving the text as it was.

#include "nilvo-base/src/files/files.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace nilvo {
namespace {

class HeldTextTest : public testing::ScratchDirectoryTest {};

// Lines of every length from 0 to 96, so feeds fall at every place of a page.
std::string lines_of(std::size_t bytes) {
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) text += std::string(i % 97, static_cast<char>('a' + i % 26)) + "\n";
  text.resize(bytes);
  return text;
}

TEST_F(HeldTextTest, PassedPagesGoBackWithTheirLineFeedsCounted) {
  const std::string content = lines_of(std::size_t{5} << 20);
  write("big.txt", content);
  auto held = hold_file_text("big.txt");
  ASSERT_TRUE(held.has_value()) << held.error().text();
  ASSERT_EQ(held->text(), content);
  const char* start = held->text().data();
  EXPECT_EQ(held->kept(), start);
  // Not counted unless asked.
  held->passed(start + 1'000'000);
  EXPECT_GT(held->kept(), start);
  EXPECT_EQ(held->given_back_line_feeds(), 0u);
  held = hold_file_text("big.txt");
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(held->text(), content);
  held->count_lines();
  start = held->text().data();

  std::size_t kept_before = 0;
  // Forward, then once backward (nothing may come back or go), then to the end.
  for (std::size_t at : {std::size_t{1000}, std::size_t{1} << 20, std::size_t{3'400'000}, std::size_t{2'000'000},
                         content.size()}) {
    held->passed(start + at);
    const auto kept = static_cast<std::size_t>(held->kept() - start);
    SCOPED_TRACE("at " + std::to_string(at) + ", kept from " + std::to_string(kept));
    EXPECT_GE(kept, kept_before);
    EXPECT_LE(kept, std::max(at, kept_before));
    if (at == content.size()) EXPECT_GT(kept, content.size() - (std::size_t{1} << 20));
    kept_before = kept;
    // What went back reads as zeros; what is kept is the file's.
    EXPECT_EQ(std::count(start, start + kept, '\0'), static_cast<std::ptrdiff_t>(kept));
    EXPECT_EQ(held->text().substr(kept), std::string_view(content).substr(kept));
    EXPECT_EQ(held->given_back_line_feeds(),
              static_cast<std::uint64_t>(std::count(content.begin(), content.begin() + kept, '\n')));
    const std::size_t feed = kept == 0 ? std::string::npos : content.rfind('\n', kept - 1);
    if (feed == std::string::npos) {
      EXPECT_EQ(held->given_back_line_start(), nullptr);
    } else {
      EXPECT_EQ(held->given_back_line_start(), start + feed + 1);
    }
  }
  EXPECT_GT(kept_before, std::size_t{4} << 20);
}

TEST_F(HeldTextTest, SmallFilesAndChangedFiles) {
  // A small file is held as a string and keeps every byte.
  write("small.txt", "a\nb\n");
  auto small = hold_file_text("small.txt");
  ASSERT_TRUE(small.has_value());
  small->passed(small->text().data() + 4);
  EXPECT_EQ(small->text(), "a\nb\n");
  EXPECT_EQ(small->kept(), small->text().data());

  // Truncated, rewritten or removed after the read: the held bytes stay, moved or not.
  const std::string content = lines_of(std::size_t{3} << 20);
  write("big.txt", content);
  auto held = hold_file_text("big.txt");
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(::truncate("big.txt", 10), 0);
  HeldText moved = std::move(*held);
  write("big.txt", "other");
  std::filesystem::remove("big.txt");
  EXPECT_EQ(moved.text(), content);
  moved.passed(moved.text().data() + content.size());
  EXPECT_EQ(moved.text().substr(content.size() - 1000), std::string_view(content).substr(content.size() - 1000));

  // A missing file and a directory fail as the plain read fails.
  for (const char* path : {"missing.txt", "."}) {
    auto failed = hold_file_text(path);
    ASSERT_FALSE(failed.has_value()) << path;
    auto plain = read_file_bytes(path);
    ASSERT_FALSE(plain.has_value()) << path;
    EXPECT_EQ(failed.error().text(), plain.error().text()) << path;
  }
}

}  // namespace
}  // namespace nilvo

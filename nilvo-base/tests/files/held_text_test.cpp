// A held file text: its bytes as read, the pages a reader has passed given back (they
// read as zeros after) with their line feeds counted, nothing given back past the
// reader or twice, and a file changed after the read leaving the text as it was.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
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

// A file large enough to be read in pieces over threads reads as one reader reads it,
// with a zero byte after it.
TEST_F(HeldTextTest, ALargeFileReadInPiecesIsTheFile) {
  const std::string content = lines_of((std::size_t{37} << 20) + 12345);
  write("large.txt", content);
  auto held = hold_file_text("large.txt");
  ASSERT_TRUE(held.has_value()) << held.error().text();
  ASSERT_TRUE(held->text() == content);
  EXPECT_EQ(held->text().data()[content.size()], '\0');
}

TEST_F(HeldTextTest, SmallFilesAndChangedFiles) {
  // A small file is held as a string and keeps every byte.
  write("small.txt", "a\nb\n");
  auto small = hold_file_text("small.txt");
  ASSERT_TRUE(small.has_value());
  small->passed(small->text().data() + 4);
  EXPECT_EQ(small->text(), "a\nb\n");
  EXPECT_EQ(small->kept(), small->text().data());
  EXPECT_EQ(small->declared_size(), 4u);

  // Truncated, rewritten or removed after the read: the held bytes stay, moved or not.
  const std::string content = lines_of(std::size_t{3} << 20);
  write("big.txt", content);
  auto held = hold_file_text("big.txt");
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(::truncate("big.txt", 10), 0);
  HeldText moved = std::move(*held);
  EXPECT_EQ(moved.declared_size(), content.size());  // as opened, though the file changed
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

// Read a step at a time: what is read is always the file's prefix in one range that
// never moves, with a zero after it; passed pages take the next steps' bytes (their old
// place reads zero); a long read-ahead asked for comes whole; the file's end completes it.
TEST_F(HeldTextTest, SteppedReadingKeepsOnePrefix) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string content = lines_of(300 * page + 123);
  write("big.txt", content);
  auto held = hold_file_text("big.txt", HeldReading{.stepwise = true, .step = page});
  ASSERT_TRUE(held.has_value());
  const char* const start = held->text().data();
  EXPECT_EQ(held->text().size(), 2 * page);
  EXPECT_FALSE(held->complete());
  EXPECT_GE(held->size_bound(), content.size());
  EXPECT_EQ(held->declared_size(), content.size());  // the room is larger; the file is not
  std::size_t reads = 0;
  bool long_asked = false;
  while (!held->complete()) {
    const std::string_view text = held->text();
    ASSERT_EQ(text.data(), start);
    const std::size_t kept = static_cast<std::size_t>(held->kept() - start);
    ASSERT_TRUE(text.substr(kept) == std::string_view(content).substr(kept, text.size() - kept)) << kept;
    ASSERT_EQ(start[text.size()], '\0');
    // Mostly the reader keeps up; once it asks for a read-ahead far longer than a step.
    const std::size_t from = text.size() > 100 * page && !long_asked ? text.size() - 40 * page : text.size() - 10;
    long_asked = long_asked || from + 40 * page == text.size();
    held->passed(start + from);
    const bool more = held->read_more(start + from);
    EXPECT_EQ(more, held->text().size() > text.size());
    if (from + 40 * page == text.size()) EXPECT_GE(held->text().size(), text.size() + 40 * page);
    ++reads;
  }
  EXPECT_EQ(held->text().data(), start);
  ASSERT_EQ(held->text().size(), content.size());
  EXPECT_EQ(start[content.size()], '\0');
  EXPECT_GT(reads, 100u);
  EXPECT_TRUE(long_asked);
  // The tail is as read; the passed start reads zero.
  EXPECT_TRUE(held->text().substr(content.size() - 5000) == std::string_view(content).substr(content.size() - 5000));
  EXPECT_TRUE(std::all_of(start, start + 100 * page, [](char c) { return c == 0; }));
  EXPECT_FALSE(held->read_more(start + content.size()));
  EXPECT_FALSE(held->failure().has_value());
}

// UTF-8 checked step by step finds the first bad byte where a whole check would, a
// sequence cut by a step's edge being no fault; a file cut short after the first
// window ends where it was cut; read_rest reads to the end.
TEST_F(HeldTextTest, SteppedReadingChecksUtf8AndFollowsTheFile) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    std::size_t at;
    std::string bytes;
  };
  const Case cases[] = {
      {3 * page - 1, euro},  // across a step's edge: valid
      {3 * page - 2, euro},
      {5 * page - 1, "\xE2\x82"},  // cut sequence, then ASCII
      {7 * page, "\xFF"},
      {20 * page - 3, "\xF0\x9F\x98"},  // the file's last bytes, cut
      {0, ""},
  };
  for (const Case& c : cases) {
    std::string content = lines_of(20 * page);
    content.replace(c.at, c.bytes.size(), c.bytes);
    write("mixed.txt", content);
    for (bool stepwise : {true, false}) {
      auto held = hold_file_text("mixed.txt", HeldReading{.stepwise = stepwise, .step = page, .check_utf8 = true});
      ASSERT_TRUE(held.has_value());
      held->read_rest();
      const std::size_t valid = utf8_valid_up_to(content);
      EXPECT_EQ(held->utf8_fault(), valid == content.size() ? std::nullopt : std::optional(valid))
          << c.at << " stepwise " << stepwise;
      EXPECT_TRUE(held->complete());
    }
  }

  const std::string content = lines_of(20 * page);
  write("cut.txt", content);
  auto held = hold_file_text("cut.txt", HeldReading{.stepwise = true, .step = page});
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(::truncate("cut.txt", static_cast<off_t>(9 * page + 7)), 0);
  while (held->read_more(held->text().data() + held->text().size())) {
  }
  EXPECT_TRUE(held->complete());
  EXPECT_TRUE(held->text() == std::string_view(content).substr(0, 9 * page + 7)) << held->text().size();
  EXPECT_EQ(held->text().data()[held->text().size()], '\0');
}

}  // namespace
}  // namespace nilvo

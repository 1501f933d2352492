#pragma once

// Whole files read in pieces as they yield them (or held so that a reader can
// give back what it has passed), bounded reads of regular files only (also of
// one entry of a directory, never led out of it), directory listings in name
// order, and directory walks over
// a target from outside that never leave it: an entry
// that is a symbolic link is weighed by where it leads, and one that leads
// out of the walk's root (canonically) is not followed. The walks that use
// this list each directory once (by device and inode) and look at no more
// than `contained_walk_entry_bound` entries.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <vector>

namespace nilvo {

// The most entries one contained walk looks at.
inline constexpr std::uint64_t contained_walk_entry_bound = 1'000'000;

// The canonical form of a walk's root; none when it cannot be had.
std::optional<std::string> contained_walk_root(std::string_view directory);

enum class WalkEntry : std::uint8_t { missing, directory, file, other, outside };

// What the entry at `path` (below `root`, canonical) is for the walk, its
// status in `info`: a link counts as what it leads to when that lies inside
// the root, else as `outside`; a dangling link or a loop is `missing`.
WalkEntry classify_walk_entry(std::string_view root, const std::string& path, struct stat& info);

// One entry of a directory listing: its name and the listing's file type
// (DT_UNKNOWN where the file system gives none).
struct DirectoryEntry {
  std::string name;
  unsigned char type = 0;
};

// The entries but "." and "..", sorted by name bytes; the error is errno.
std::expected<std::vector<DirectoryEntry>, int> read_directory_entries(const std::string& path);

// The most bytes a whole-file read holds (`read_file_bytes`, `hold_file_text`,
// `read_stream_bytes`).
inline constexpr std::uint64_t whole_file_bound = std::uint64_t{1} << 32;

// Everything the descriptor yields (standard input, a pipe), to its end: one that
// yields more than `bound` bytes gives EFBIG ("the input holds more than …") as soon
// as the byte past the bound comes, never holding more than the bound first; the
// error is otherwise the platform's.
std::expected<std::string, IoError> read_stream_bytes(int fd, std::uint64_t bound = whole_file_bound);

// The whole regular file's bytes, opened as `open_regular_file` opens it and read in
// pieces as it yields them (its declared size is not trusted): one that declares or
// yields more than `whole_file_bound` gives EFBIG; the error is otherwise the platform's.
std::expected<std::string, IoError> read_file_bytes(std::string_view path);

// How a file is held: read whole up front, or a window at a time as its reader asks
// (`HeldText::read_more`), each step read into the pages of what the reader has passed.
struct HeldReading {
  bool stepwise = false;
  // What is read at a time, a power of two (small in tests, so that small texts cross
  // many step edges; pages move whole).
  std::size_t step = std::size_t{512} << 10;
  // UTF-8 is checked as the bytes come in (`utf8_fault`).
  bool check_utf8 = false;
};

// A text a reader reads once, front to back, while it builds a tree of what it reads:
// a file's bytes in private anonymous pages, of which the reader gives back what it
// has passed (so the file and its tree are not held whole together), or a string held
// as it is. Given-back bytes read as zeros; the line feeds among them can be counted
// first, for the reader's positions. Private pages: a file truncated meanwhile changes
// nothing. Read stepwise, `text()` is what has been read so far, in one range that
// never moves, and the byte after it reads zero.
class HeldText {
 public:
  HeldText() = default;
  explicit HeldText(std::string text) : owned_(std::move(text)) {}
  HeldText(HeldText&& other) noexcept { swap(other); }
  HeldText& operator=(HeldText other) noexcept {
    swap(other);
    return *this;
  }
  ~HeldText();

  std::string_view text() const noexcept {
    return map_ != nullptr ? std::string_view(map_, size_) : std::string_view(owned_);
  }

  // The reader is at `at` and never reads before it again: the whole steps behind it
  // (less a margin) go back. Cheap enough for every value a reader makes.
  void passed(const char* at) noexcept {
    if (reinterpret_cast<std::uintptr_t>(at) >= next_) give_back(at);
  }

  // Whether `text()` holds all the file gave (always, unless read stepwise).
  bool complete() const noexcept { return fd_ < 0; }
  // Reads on, at least as much as lies between `from` (the first byte the reader still
  // needs) and the end of what is read, so a long token costs linear time in all; false
  // when nothing more came (the file's end, or a failure).
  bool read_more(const char* from);
  // Reads to the file's end, for what `failure` and `utf8_fault` tell once the reader
  // is done: what is read goes back as it goes.
  void read_rest();
  // The most bytes `text()` can come to.
  std::size_t size_bound() const noexcept { return map_ != nullptr ? mapped_ - 1 : owned_.size(); }
  // The size the file declared when it was opened (the text's size when it is whole): a
  // guide to how much the text will come to, not a bound (a file may change as it is read).
  std::size_t declared_size() const noexcept { return map_ != nullptr ? declared_ : owned_.size(); }
  // A read that failed after the first window (the platform's error).
  const std::optional<IoError>& failure() const noexcept { return failure_; }
  // With `check_utf8`: the offset of the first byte that is not valid UTF-8, once known.
  std::optional<std::size_t> utf8_fault() const noexcept { return utf8_fault_; }

  // The first byte still held (the text's start when nothing went back).
  const char* kept() const noexcept { return map_ != nullptr ? kept_ : owned_.data(); }
  // For a reader whose positions count lines: from now on the line feeds of what goes
  // back are counted first.
  void count_lines() noexcept { count_lines_ = true; }
  // The line feeds counted before `kept()`, and the byte after the last of them (none: null).
  std::uint64_t given_back_line_feeds() const noexcept { return given_back_lines_; }
  const char* given_back_line_start() const noexcept { return given_back_line_start_; }

  void swap(HeldText& other) noexcept;

 private:
  friend std::expected<HeldText, IoError> hold_file_text(std::string_view path, const HeldReading& reading);
  void give_back(const char* at) noexcept;
  void fill(std::size_t want);
  void finish_reading() noexcept;
  void check_utf8() noexcept;

  char* map_ = nullptr;      // the bytes, when held in pages
  std::size_t size_ = 0;     // their count
  std::size_t mapped_ = 0;   // the mapping's length
  std::string owned_;        // the bytes otherwise
  std::uintptr_t next_ = UINTPTR_MAX;  // the address from which the next step may go back
  const char* kept_ = nullptr;
  std::uintptr_t step_ = 1;  // what goes back at a time, a power of two
  bool count_lines_ = false;
  std::uint64_t given_back_lines_ = 0;
  const char* given_back_line_start_ = nullptr;
  // Read stepwise: the file, open until its end; what is read at a time; the passed
  // pages [free_, kept_) waiting to take the next step's bytes.
  int fd_ = -1;
  std::size_t read_step_ = 0;
  std::size_t declared_ = 0;  // the file's size when opened
  char* free_ = nullptr;
  bool moves_pages_ = true;
  bool check_utf8_ = false;
  std::size_t utf8_checked_ = 0;
  std::optional<std::size_t> utf8_fault_;
  std::optional<IoError> failure_;
};

// The whole file's bytes as `read_file_bytes` reads them, under the same bound (or,
// stepwise, its first window), held in pages a reader can give back.
std::expected<HeldText, IoError> hold_file_text(std::string_view path, const HeldReading& reading = {});

// The text of the error a bounded read gives for a FIFO, socket or device.
inline constexpr std::string_view not_regular_file_text = "not a regular file";

// A descriptor of a regular file, its status in `info`; the caller closes it. The file is
// opened without blocking (symbolic links followed) and weighed by fstat before any read:
// a directory gives EISDIR, anything else but a regular file an error (code 0) with
// `not_regular_file_text`, so a planted named pipe cannot hang the reader. The whole-file
// readers here open through it.
std::expected<int, IoError> open_regular_file(std::string_view path, struct stat& info);

// At most `limit` + 1 bytes of a regular file (so a caller sees that it holds more than
// `limit`), opened as `open_regular_file` opens it: the one bounded whole-file reader.
std::expected<std::string, IoError> read_regular_file(std::string_view path, std::uint64_t limit);

// The text of the error a contained read gives for a name that leads out of its directory.
inline constexpr std::string_view outside_directory_text = "outside the directory";

// `read_regular_file` of the entry `name` of `directory`, only when the file it leads to
// lies inside the directory (canonically; a link that stays inside is followed): a name
// with a separator, "." or "..", or a link that leads out gives an error (code 0) with
// `outside_directory_text`; a dangling link is ENOENT. The file found is opened without
// following a link.
std::expected<std::string, IoError> read_regular_file_within(std::string_view directory, std::string_view name,
                                                             std::uint64_t limit);
// The descriptor `read_regular_file_within` reads, its status in `info` (to weigh the
// file before a byte is read); the caller closes it.
std::expected<int, IoError> open_regular_file_within(std::string_view directory, std::string_view name,
                                                     struct stat& info);

// A file that is optional, opened as `open_regular_file` opens it: none when it is missing,
// unreadable, not a regular file or larger than `limit` (declared or read).
std::optional<std::string> read_optional_file(std::string_view path, std::uint64_t limit);

}  // namespace nilvo

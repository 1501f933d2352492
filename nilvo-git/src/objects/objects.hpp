#pragma once

// Reading git objects without a process per object: two long-lived
// "git cat-file" children, "--batch" for blob contents and "--batch-check"
// for sizes, each started at its first request and kept. A child whose
// reply fails is killed, reaped and replaced at the next request; that
// request is answered by a one-shot git run. Blob contents larger than the
// tool bound are not read (noted instead).

#include "nilvo-git/src/error/error.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// The longest reply header line taken; a longer one counts as a failed read.
inline constexpr std::size_t batch_header_bound = 4096;

// One running "git cat-file --batch" or "--batch-check".
class BatchChild {
 public:
  BatchChild(int pid, int requests, int replies) : pid_(pid), requests_(requests), replies_(replies) {}
  BatchChild(const BatchChild&) = delete;
  BatchChild& operator=(const BatchChild&) = delete;
  // Kills and reaps the child: no stray git outlives it.
  ~BatchChild();

  int pid() const noexcept { return pid_; }
  // One request line; false when it could not be written.
  bool request(std::string_view object) const;
  // The request lines of several objects in one write.
  bool request(std::span<const std::string> objects) const;
  // One reply line with its LF, at most `batch_header_bound` bytes; none on
  // a failed read, end of file before the LF, or a line too long.
  std::optional<std::string> read_line();
  // Exactly `count` bytes, into a buffer that grows as they arrive.
  std::optional<std::string> read_exactly(std::uint64_t count);

 private:
  bool fill();

  int pid_;
  int requests_;
  int replies_;
  std::string buffer_;  // read ahead, unconsumed
  std::size_t at_ = 0;
};

std::expected<std::unique_ptr<BatchChild>, GitError> spawn_batch_child(std::string_view dir, bool check);

// The size a reply header gives: none for a missing object or another form;
// a read failure (or a line that is not UTF-8) is the error.
struct BatchReadFailed {};
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> batch_header(BatchChild& child, std::string_view object);
// The same over one header line as read (with its LF); an empty line is end of file.
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> read_batch_header_line(std::string_view line);

// The adapter's two readers, each started on first need.
class ObjectReaders {
 public:
  explicit ObjectReaders(std::string dir) : dir_(std::move(dir)) {}
  // The blob's bytes, or none (missing, unreadable, too large). `ahead` are the
  // blobs the caller expects to ask for next, in order: they are requested with
  // this one, so that git answers a run of them without a round trip each. A
  // request other than the next expected one drops the child and what it was
  // still to answer. At most `ahead_bound` are taken.
  std::optional<std::string> blob_bytes(const std::string& object, std::span<const std::string> ahead = {});
  // True when no reply asked for ahead is still to be read: the time to pass more.
  bool nothing_ahead() const noexcept { return pending_.empty(); }
  // Their request lines stay far below a pipe's 64 KiB, so writing them never
  // waits for git, which may itself wait for its replies to be read.
  static constexpr std::size_t ahead_bound = 256;
  std::optional<std::uint64_t> object_size(const std::string& object);
  // The running children's process ids (-1 when none), for tests.
  int blob_reader_pid() const noexcept { return blob_ ? blob_->pid() : -1; }
  int size_reader_pid() const noexcept { return size_ ? size_->pid() : -1; }

 private:
  std::string dir_;
  std::unique_ptr<BatchChild> blob_;
  std::deque<std::string> pending_;  // requested ahead on blob_, in reply order
  std::unique_ptr<BatchChild> size_;
};

}  // namespace nilvo

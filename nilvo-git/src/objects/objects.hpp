#pragma once

// Reading git objects without a process per object: long-lived
// "git cat-file" children, "--batch-command --buffer" for blob contents and
// "--batch-check" for sizes, each started at its first request and kept. A
// contents child answers a run of requests ended by "flush" in large writes,
// not one write per object; a git too old for it is asked with "--batch"
// from then on. A long run of blobs is shared by several contents children. A child whose reply fails is killed, reaped and replaced at
// the next request; that request is answered by a one-shot git run. Blob
// contents larger than the tool bound are not read (noted instead).

#include "nilvo-git/src/error/error.hpp"

#include <array>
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

// How a child is asked: blob contents in buffered runs ended by "flush",
// contents one reply at a time (a git without the command form), or sizes.
enum class BatchMode : std::uint8_t { contents, plain_contents, check };

// One running "git cat-file --batch-command", "--batch" or "--batch-check".
class BatchChild {
 public:
  BatchChild(int pid, int requests, int replies, BatchMode mode = BatchMode::check);
  BatchChild(const BatchChild&) = delete;
  BatchChild& operator=(const BatchChild&) = delete;
  // Kills and reaps the child: no stray git outlives it.
  ~BatchChild();

  int pid() const noexcept { return pid_; }
  BatchMode mode() const noexcept { return mode_; }
  // The request bytes that may wait unread in the pipe to git: a write within
  // them never blocks, so it cannot wait on git while git waits on its replies.
  std::size_t request_room() const noexcept { return request_room_; }
  // The bytes one object's request takes.
  std::size_t request_size(std::string_view object) const noexcept;
  // One request; false when it could not be written.
  bool request(std::string_view object) const;
  // The requests of several objects in one write.
  bool request(std::span<const std::string_view> objects) const;
  // True once any reply byte has arrived.
  bool answered() const noexcept { return answered_; }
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
  BatchMode mode_;
  std::size_t request_room_ = 2048;  // half the smallest pipe, when its size is not known
  bool answered_ = false;
  std::string buffer_;  // read ahead: the unread bytes are [at_, end_)
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

std::expected<std::unique_ptr<BatchChild>, GitError> spawn_batch_child(std::string_view dir, BatchMode mode);

// The size a reply header gives: none for a missing object or another form;
// a read failure (or a line that is not UTF-8) is the error.
struct BatchReadFailed {};
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> batch_header(BatchChild& child, std::string_view object);
// The same over one header line as read (with its LF); an empty line is end of file.
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> read_batch_header_line(std::string_view line);

// One entry of a tree object, as "ls-tree" prints it.
struct GitTreeEntry {
  std::string_view mode;  // "100644", "100755", "120000", "160000" or "040000"
  std::string_view type;  // "blob", "commit" or "tree"
  std::string oid;
  std::string_view name;
};

// The entries of a tree object with names of `hash_bytes` bytes, in their
// order. None when the object is malformed or holds what ls-tree would print
// otherwise than stored (a mode it rewrites) or skip (a name not UTF-8).
std::optional<std::vector<GitTreeEntry>> parse_tree_object(std::string_view raw, std::size_t hash_bytes);

// The adapter's readers, each started on first need.
class ObjectReaders {
 public:
  explicit ObjectReaders(std::string dir) : dir_(std::move(dir)) {}
  // The blob's bytes, or none (missing, unreadable, too large). `ahead` are the
  // blobs the caller expects to ask for next, in order, after those already
  // asked ahead (or after this one when none are): they are requested now, so
  // that git answers a run of them without a round trip each and works on
  // them while earlier replies are read. A request other than the next
  // expected one drops the children and what they were still to answer. At most
  // `ahead_bound` are taken at once, and no more than the child's request
  // room holds unanswered.
  std::optional<std::string> blob_bytes(const std::string& object, std::span<const std::string> ahead = {});
  // True when no reply asked for ahead is still to be read.
  bool nothing_ahead() const noexcept { return pending_.empty(); }
  // The replies asked for ahead and still to be read.
  std::size_t ahead_count() const noexcept { return pending_.size(); }
  // The object whose reply comes next, when one was asked ahead.
  const std::string* next_ahead() const noexcept { return pending_.empty() ? nullptr : &pending_.front().object; }
  static constexpr std::size_t ahead_bound = 256;
  // Runs offered this long are shared by the other children.
  static constexpr std::size_t parallel_run = 64;
  // The contents children a long run is shared by.
  static constexpr std::size_t blob_readers = 3;
  // A tree object's bytes through the first contents child, when it has no
  // replies asked ahead to pass over; none otherwise (or when the reply is
  // no tree), for the caller to list the tree another way.
  std::optional<std::string> tree_object(const std::string& tree);
  std::optional<std::uint64_t> object_size(const std::string& object);
  // The running children's process ids (-1 when none), for tests.
  int blob_reader_pid() const noexcept { return blob_[0] ? blob_[0]->pid() : -1; }
  int second_blob_reader_pid() const noexcept { return blob_[1] ? blob_[1]->pid() : -1; }
  int size_reader_pid() const noexcept { return size_ ? size_->pid() : -1; }

 private:
  void drop_blob_readers();
  bool start_blob_reader(std::size_t which);

  struct Asked {
    std::string object;
    std::uint8_t child = 0;  // the one asked
  };
  std::string dir_;
  std::array<std::unique_ptr<BatchChild>, blob_readers> blob_;
  std::deque<Asked> pending_;                 // requested ahead, in the order they are read
  std::array<std::size_t, blob_readers> pending_bytes_{};  // their request bytes on each child
  bool plain_batch_ = false;         // this git has no "--batch-command"
  std::unique_ptr<BatchChild> size_;
};

}  // namespace nilvo

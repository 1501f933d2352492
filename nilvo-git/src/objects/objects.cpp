/*
 * Reads git objects over pipes from long-lived cat-file children; blob and size reads fall back to
 * a one-shot git run when a child fails. ObjectReaders sends requests through BatchChild and takes
 * replies from its buffer: a header line, then for contents the bytes and one LF. Replies are
 * matched to requests by order alone, so pending_ keeps the order in which they must be read and
 * pending_bytes_ what each child still has to answer. When that order is lost, drop_blob_readers
 * clears the children and both records together. Sizes have a child of their own and do not
 * disturb the blob replies.
 */
#include "nilvo-git/src/objects/objects.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-git/src/records/records.hpp"
#include "nilvo-git/src/runner/runner.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace nilvo {

namespace {

// Replies are read in pieces as large as a pipe holds.
constexpr std::size_t reply_buffer = 65536;

constexpr std::string_view contents_command = "contents ";
constexpr std::string_view flush_command = "flush\n";

}  // namespace

BatchChild::BatchChild(int pid, int requests, int replies, BatchMode mode)
    : pid_(pid), requests_(requests), replies_(replies), mode_(mode) {
  // Half the pipe: the rest is margin for the "flush" lines.
  const int capacity = requests_ >= 0 ? ::fcntl(requests_, F_GETPIPE_SZ) : -1;
  // A pipe of 65536 bytes gives a room of 32768; when the query fails, the default of 2048 stays.
  if (capacity > 0) request_room_ = static_cast<std::size_t>(capacity) / 2;
}

// The object owns the process and both pipe ends. The kill comes before the wait, so the end does
// not depend on git noticing its closed input. A wait cut short by a signal is repeated, or a
// zombie could remain.
BatchChild::~BatchChild() {
  if (requests_ >= 0) ::close(requests_);
  if (replies_ >= 0) ::close(replies_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// In contents mode a name of 40 digits takes 9 + 40 + 1 + 6 = 56 bytes, so a room of 2048 holds 36
// such requests.
std::size_t BatchChild::request_size(std::string_view object) const noexcept {
  // Each object counted with a "flush" of its own: an upper bound.
  if (mode_ == BatchMode::contents) return contents_command.size() + object.size() + 1 + flush_command.size();
  return object.size() + 1;
}

bool BatchChild::request(std::string_view object) const { return request(std::span<const std::string_view>(&object, 1)); }

bool BatchChild::request(std::span<const std::string_view> objects) const {
  std::string lines;
  for (const std::string_view object : objects) {
    if (mode_ == BatchMode::contents) lines += contents_command;
    lines += object;
    lines.push_back('\n');
  }
  // With "--buffer" git may hold its replies back until this line; without it the next read could
  // wait forever.
  if (mode_ == BatchMode::contents) lines += flush_command;
  return write_to_child(requests_, lines) == 0;
}

// Adds what one read returns behind the unread bytes. False stands for end of file and for a read
// error alike. The unread bytes have moved even then, so offsets taken before the call no longer
// hold.
bool BatchChild::fill() {
  // The unread bytes move to the front; the buffer keeps its size, so a
  // refill writes no zeroes over it.
  if (at_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  if (buffer_.size() < end_ + reply_buffer) buffer_.resize(end_ + reply_buffer);
  ssize_t got = 0;
  do {
    got = ::read(replies_, buffer_.data() + end_, reply_buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  end_ += static_cast<std::size_t>(got);
  answered_ = true;
  return true;
}

std::optional<std::string> BatchChild::read_line() {
  // No LF lies between at_ and this offset, so after a refill only the new bytes are scanned.
  std::size_t searched = at_;
  for (;;) {
    const std::string_view unread(buffer_.data() + searched, end_ - searched);
    if (const std::size_t lf = unread.find('\n'); lf != std::string_view::npos) {
      const std::size_t end = searched + lf;
      // The bound counts the LF: 4095 bytes and an LF pass, one byte more does not.
      if (end + 1 - at_ > batch_header_bound) return std::nullopt;
      std::string line(buffer_.data() + at_, end + 1 - at_);
      at_ = end + 1;
      return line;
    }
    // Gives up on a line that shows no end, which also keeps the buffer from growing with it.
    if (end_ - at_ > batch_header_bound) return std::nullopt;
    searched = end_ - at_;  // an offset from the front, where fill moves the unread bytes
    if (!fill()) {
      // End of file: what is left is the last line. Nothing at all means the
      // child is gone, which is a failed read, not an answer.
      if (at_ == end_) return std::nullopt;
      std::string rest(buffer_.data() + at_, end_ - at_);
      at_ = end_;
      return rest;
    }
  }
}

// Empties the buffer before it reads from the pipe again. A count of 0 gives an empty string
// without a read. When the pipe ends early the partial bytes are lost, so the child cannot be used
// further.
std::optional<std::string> BatchChild::read_exactly(std::uint64_t count) {
  std::string out;
  while (out.size() < count) {
    if (at_ == end_ && !fill()) return std::nullopt;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - out.size(), end_ - at_));
    out.append(buffer_.data() + at_, take);
    at_ += take;
  }
  return out;
}

// The error covers only a failed start. A git that starts and then exits, as on an option it does
// not know, is noticed at a later request or read.
std::expected<std::unique_ptr<BatchChild>, GitError> spawn_batch_child(std::string_view dir, BatchMode mode) {
  std::vector<std::string> argv = {"git", "-C", std::string(dir), "cat-file"};
  switch (mode) {
    case BatchMode::contents:
      argv.emplace_back("--batch-command");
      argv.emplace_back("--buffer");
      break;
    case BatchMode::plain_contents: argv.emplace_back("--batch"); break;
    case BatchMode::check: argv.emplace_back("--batch-check"); break;
  }
  auto spawned = spawn_child(argv, ChildProgram::search_path, ChildErrors::discard);
  if (!spawned) return std::unexpected(GitError::spawn(IoError::from_errno(spawned.error().error)));
  return std::make_unique<BatchChild>(spawned->pid, spawned->to_child, spawned->from_child, mode);
}

// "<name> blob 1234" gives 1234, while "<name> missing" gives none. The UTF-8 test comes first, so
// that broken bytes count as a failed child and not as an absent object.
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> read_batch_header_line(std::string_view line) {
  if (utf8_valid_up_to(line) != line.size()) return BatchReadFailed{};
  const std::vector<std::string_view> words = white_space_words(line);
  if (words.size() < 2 || words[1] == "missing") return std::nullopt;
  if (words.size() < 3) return std::nullopt;
  const std::optional<std::uint64_t> size = parse_unsigned(words[2]);
  if (!size) return std::nullopt;
  return *size;
}

// Takes the header line and nothing after it, which suits a check child. From a contents child the
// body would stay unread and be taken for the next header.
std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> batch_header(BatchChild& child, std::string_view object) {
  if (!child.request(object)) return BatchReadFailed{};
  const std::optional<std::string> line = child.read_line();
  if (!line) return BatchReadFailed{};
  return read_batch_header_line(*line);
}

// The first child is examined before it is released, as its mode and answered state decide
// plain_batch_. Nothing here sets that flag back, so later children keep to "--batch".
void ObjectReaders::drop_blob_readers() {
  // The first child always has its first request read at once: one that
  // failed before any reply is a git without the command form.
  if (blob_[0] && blob_[0]->mode() == BatchMode::contents && !blob_[0]->answered()) plain_batch_ = true;
  // Children, awaited replies and byte counts go together: a leftover entry would make blob_bytes
  // wait for a reply no child is going to send.
  for (std::unique_ptr<BatchChild>& child : blob_) child.reset();
  pending_.clear();
  pending_bytes_ = {};
}

// Leaves a running child as it is. A failed start leaves the slot empty, and the next call tries
// again.
bool ObjectReaders::start_blob_reader(std::size_t which) {
  if (!blob_[which]) {
    if (auto started = spawn_batch_child(dir_, plain_batch_ ? BatchMode::plain_contents : BatchMode::contents))
      blob_[which] = std::move(*started);
  }
  return blob_[which] != nullptr;
}

// Sends the new requests, updates pending_, then reads one reply, that of the object. If it was
// asked ahead, its request is already out and only names from ahead are sent; otherwise pending_
// is empty and the first child takes it.
std::optional<std::string> ObjectReaders::blob_bytes(const std::string& object, std::span<const std::string> ahead) {
  // Only names git itself listed reach a child or a command line.
  if (!is_full_object_name(object)) return std::nullopt;
  // Passing over the replies asked ahead could read much: fresh children are cheaper.
  if (!pending_.empty() && pending_.front().object != object) drop_blob_readers();
  const bool asked = !pending_.empty();
  const std::size_t answering = asked ? pending_.front().child : 0;
  if (asked || start_blob_reader(0)) {
    // A long run is shared by the children, each batch to the one with the
    // least still to answer, so that git works on several at once; each
    // answers its own requests in order.
    std::size_t target = 0;
    if (ahead.size() >= parallel_run) {
      for (std::size_t k = 1; k < blob_readers; ++k) {
        // The strict comparison leaves ties with the lower index: loads of 0, 0, 0 choose child 0,
        // and 560, 0, 0 choose child 1. A child that does not start is passed over.
        if (start_blob_reader(k) && pending_bytes_[k] < pending_bytes_[target]) target = k;
      }
    }
    // The first child exists even when asked skipped its start: entries join pending_ only while
    // it runs and are dropped along with it.
    BatchChild& first = *blob_[0];
    BatchChild& more = *blob_[target];
    std::vector<std::string_view> own;
    std::vector<std::string_view> batch;
    std::size_t in_flight = pending_bytes_[target];
    if (!asked) {
      own.push_back(object);
      // The object uses up room only on the pipe it shares with the batch. Its reply is read in
      // this call, so it is not added to pending_bytes_.
      if (target == 0) in_flight += first.request_size(object);
    }
    // What is asked and not yet answered stays within the room, so no write waits on git.
    for (const std::string& next : ahead.first(std::min(ahead.size(), ahead_bound))) {
      if (!is_full_object_name(next)) break;
      const std::size_t bytes = more.request_size(next);
      // Stops instead of trying a later name: a gap in the batch would make the caller's next
      // request differ from the front of pending_ and drop the children.
      if (in_flight + bytes > more.request_room()) break;
      in_flight += bytes;
      batch.push_back(next);
    }
    bool sent = true;
    // On a shared child both parts go out in one write with one flush, the object first because
    // its reply is read first.
    if (target == 0) {
      own.insert(own.end(), batch.begin(), batch.end());
      if (!own.empty()) sent = first.request(std::span<const std::string_view>(own));
    } else {
      if (!own.empty()) sent = first.request(std::span<const std::string_view>(own));
      if (sent && !batch.empty()) sent = more.request(std::span<const std::string_view>(batch));
    }
    if (sent) {
      if (asked) {
        // Takes off the same amount that was added when the request was queued, so a child that
        // has answered everything is back at 0.
        pending_bytes_[answering] -= blob_[answering]->request_size(object);
        pending_.pop_front();
      }
      for (const std::string_view next : batch) {
        pending_.push_back(Asked{std::string(next), static_cast<std::uint8_t>(target)});
        pending_bytes_[target] += more.request_size(next);
      }
    }
    BatchChild& reader = *blob_[answering];
    const auto header = [&]() -> std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> {
      if (!sent) return BatchReadFailed{};
      const std::optional<std::string> line = reader.read_line();
      if (!line) return BatchReadFailed{};
      return read_batch_header_line(*line);
    }();
    // A "missing" reply is a header without a body, so the child stays in step and the replies
    // asked ahead can still be read.
    if (std::holds_alternative<std::nullopt_t>(header)) return std::nullopt;
    if (const auto* size = std::get_if<std::uint64_t>(&header)) {
      if (*size > tool_output_bound) {
        note_notice("git: " + object + ": blob of " + std::to_string(*size) + " bytes exceeds " +
                    std::to_string(tool_output_bound) + " bytes");
        // The body is still in the pipe and would be read as the next header, so the children go,
        // and with them the replies asked ahead.
        drop_blob_readers();
        return std::nullopt;
      }
      std::optional<std::string> bytes = reader.read_exactly(*size);
      // git ends each body with an LF that the size does not count; left unread, it would pass for
      // an empty header line.
      const std::optional<std::string> end = bytes ? reader.read_exactly(1) : std::nullopt;
      if (bytes && end) return bytes;
    }
    // The reply failed: the children are replaced at the next request.
    drop_blob_readers();
  }
  auto fallback = run_git_bytes(dir_, {"cat-file", "blob", object});
  if (!fallback) return std::nullopt;
  return std::move(*fallback);
}

// The reply is read back at once, so pending_ stays empty. The children survive a none only when
// nothing was sent or git answered "missing"; after other failures part of a reply may be unread,
// and they are dropped.
std::optional<std::string> ObjectReaders::tree_object(const std::string& tree) {
  if (!is_full_object_name(tree) || !pending_.empty() || !start_blob_reader(0)) return std::nullopt;
  BatchChild& reader = *blob_[0];
  const std::string_view name = tree;
  if (reader.request(std::span<const std::string_view>(&name, 1))) {
    if (const std::optional<std::string> line = reader.read_line(); line && is_utf8(*line)) {
      const std::vector<std::string_view> words = white_space_words(*line);
      const std::optional<std::uint64_t> size = words.size() >= 3 ? parse_unsigned(words[2]) : std::nullopt;
      if (words.size() >= 2 && words[1] == "missing") return std::nullopt;
      if (size && words[1] == "tree" && *size <= tool_output_bound) {
        std::optional<std::string> bytes = reader.read_exactly(*size);
        if (bytes && reader.read_exactly(1)) return bytes;
      }
    }
  }
  // Out of step, or another kind of object: the children are replaced at the next request.
  drop_blob_readers();
  return std::nullopt;
}

// An entry is stored as mode, space, name, NUL and hash_bytes raw bytes. Names, and modes other
// than a tree's, are views into raw, so its bytes must outlive the entries. Empty input gives an
// empty list; one bad entry rejects the whole object.
std::optional<std::vector<GitTreeEntry>> parse_tree_object(std::string_view raw, std::size_t hash_bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<GitTreeEntry> entries;
  while (!raw.empty()) {
    const std::size_t space = raw.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view mode = raw.substr(0, space);
    const std::size_t nul = raw.find('\0', space + 1);
    // Without the length test a hash cut short would yield a short oid, and remove_prefix below
    // would run past the end.
    if (nul == std::string_view::npos || raw.size() - nul - 1 < hash_bytes) return std::nullopt;
    GitTreeEntry entry;
    // The modes git writes; ls-tree prints any other rewritten.
    if (mode == "100644" || mode == "100755" || mode == "120000") {
      entry.mode = mode;
      entry.type = "blob";
    } else if (mode == "160000") {
      entry.mode = mode;
      entry.type = "commit";
    } else if (mode == "40000") {
      entry.mode = "040000";
      entry.type = "tree";
    } else {
      return std::nullopt;
    }
    entry.name = raw.substr(space + 1, nul - space - 1);
    if (!is_utf8(entry.name)) return std::nullopt;
    entry.oid.reserve(2 * hash_bytes);
    for (const char byte : raw.substr(nul + 1, hash_bytes)) {
      // char may be signed, and a byte such as 0xa7 would then shift to a negative index. As
      // unsigned it picks digits 10 and 7, giving "a7".
      const auto value = static_cast<unsigned char>(byte);
      entry.oid.push_back(digits[value >> 4]);
      entry.oid.push_back(digits[value & 0xF]);
    }
    entries.push_back(std::move(entry));
    raw.remove_prefix(nul + 1 + hash_bytes);
  }
  return entries;
}

std::optional<std::uint64_t> ObjectReaders::object_size(const std::string& object) {
  if (!is_full_object_name(object)) return std::nullopt;
  if (!size_) {
    if (auto started = spawn_batch_child(dir_, BatchMode::check)) size_ = std::move(*started);
  }
  if (size_) {
    const auto header = batch_header(*size_, object);
    if (std::holds_alternative<std::nullopt_t>(header)) return std::nullopt;
    if (const auto* size = std::get_if<std::uint64_t>(&header)) return *size;
    // Lets go of the size child alone; the next call starts another, and this one goes on to the
    // one-shot run.
    size_.reset();
  }
  auto fallback = run_git(dir_, {"cat-file", "-s", object});
  if (!fallback) return std::nullopt;
  return parse_unsigned(trim_white_space(*fallback));
}

}  // namespace nilvo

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
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace nilvo {

namespace {

constexpr std::size_t reply_buffer = 8192;

}  // namespace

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

bool BatchChild::request(std::string_view object) const {
  std::string line(object);
  line.push_back('\n');
  return write_to_child(requests_, line) == 0;
}

bool BatchChild::request(std::span<const std::string> objects) const {
  std::string lines;
  for (const std::string& object : objects) {
    lines += object;
    lines.push_back('\n');
  }
  return write_to_child(requests_, lines) == 0;
}

bool BatchChild::fill() {
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  const std::size_t before = buffer_.size();
  buffer_.resize(before + reply_buffer);
  ssize_t got = 0;
  do {
    got = ::read(replies_, buffer_.data() + before, reply_buffer);
  } while (got < 0 && errno == EINTR);
  buffer_.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
  return got > 0;
}

std::optional<std::string> BatchChild::read_line() {
  for (;;) {
    const std::size_t end = buffer_.find('\n', at_);
    if (end != std::string::npos) {
      if (end + 1 - at_ > batch_header_bound) return std::nullopt;
      std::string line = buffer_.substr(at_, end + 1 - at_);
      at_ = end + 1;
      return line;
    }
    if (buffer_.size() - at_ > batch_header_bound) return std::nullopt;
    if (!fill()) {
      // End of file: what is left is the last line. Nothing at all means the
      // child is gone, which is a failed read, not an answer.
      if (at_ == buffer_.size()) return std::nullopt;
      std::string rest = buffer_.substr(at_);
      at_ = buffer_.size();
      return rest;
    }
  }
}

std::optional<std::string> BatchChild::read_exactly(std::uint64_t count) {
  std::string out;
  while (out.size() < count) {
    if (at_ == buffer_.size() && !fill()) return std::nullopt;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - out.size(), buffer_.size() - at_));
    out.append(buffer_, at_, take);
    at_ += take;
  }
  return out;
}

std::expected<std::unique_ptr<BatchChild>, GitError> spawn_batch_child(std::string_view dir, bool check) {
  auto spawned = spawn_child({"git", "-C", std::string(dir), "cat-file", check ? "--batch-check" : "--batch"},
                             ChildProgram::search_path, ChildErrors::discard);
  if (!spawned) return std::unexpected(GitError::spawn(IoError::from_errno(spawned.error().error)));
  return std::make_unique<BatchChild>(spawned->pid, spawned->to_child, spawned->from_child);
}

std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> read_batch_header_line(std::string_view line) {
  if (utf8_valid_up_to(line) != line.size()) return BatchReadFailed{};
  const std::vector<std::string_view> words = white_space_words(line);
  if (words.size() < 2 || words[1] == "missing") return std::nullopt;
  if (words.size() < 3) return std::nullopt;
  const std::optional<std::uint64_t> size = parse_unsigned(words[2]);
  if (!size) return std::nullopt;
  return *size;
}

std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> batch_header(BatchChild& child, std::string_view object) {
  if (!child.request(object)) return BatchReadFailed{};
  const std::optional<std::string> line = child.read_line();
  if (!line) return BatchReadFailed{};
  return read_batch_header_line(*line);
}

std::optional<std::string> ObjectReaders::blob_bytes(const std::string& object, std::span<const std::string> ahead) {
  // Only names git itself listed reach a child or a command line.
  if (!is_full_object_name(object)) return std::nullopt;
  if (!pending_.empty() && pending_.front() != object) {
    // Passing over the replies asked ahead could read much: a fresh child is cheaper.
    blob_.reset();
    pending_.clear();
  }
  if (!blob_) {
    if (auto started = spawn_batch_child(dir_, false)) blob_ = std::move(*started);
  }
  if (blob_) {
    bool sent = false;
    if (!pending_.empty()) {
      pending_.pop_front();
      sent = true;
    } else if (!ahead.empty()) {
      std::vector<std::string> batch = {object};
      for (const std::string& next : ahead.first(std::min(ahead.size(), ahead_bound))) {
        if (!is_full_object_name(next)) break;
        batch.push_back(next);
      }
      sent = blob_->request(std::span<const std::string>(batch));
      if (sent) pending_.assign(batch.begin() + 1, batch.end());
    }
    const auto header = [&]() -> std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t> {
      if (!sent) return batch_header(*blob_, object);
      const std::optional<std::string> line = blob_->read_line();
      if (!line) return BatchReadFailed{};
      return read_batch_header_line(*line);
    }();
    if (std::holds_alternative<std::nullopt_t>(header)) return std::nullopt;
    if (const auto* size = std::get_if<std::uint64_t>(&header)) {
      if (*size > tool_output_bound) {
        note_notice("git: " + object + ": blob of " + std::to_string(*size) + " bytes exceeds " +
                    std::to_string(tool_output_bound) + " bytes");
        blob_.reset();
        pending_.clear();
        return std::nullopt;
      }
      std::optional<std::string> bytes = blob_->read_exactly(*size);
      const std::optional<std::string> end = bytes ? blob_->read_exactly(1) : std::nullopt;
      if (bytes && end) return bytes;
    }
    // The reply failed: the child is replaced at the next request.
    blob_.reset();
    pending_.clear();
  }
  auto fallback = run_git_bytes(dir_, {"cat-file", "blob", object});
  if (!fallback) return std::nullopt;
  return std::move(*fallback);
}

std::optional<std::uint64_t> ObjectReaders::object_size(const std::string& object) {
  if (!is_full_object_name(object)) return std::nullopt;
  if (!size_) {
    if (auto started = spawn_batch_child(dir_, true)) size_ = std::move(*started);
  }
  if (size_) {
    const auto header = batch_header(*size_, object);
    if (std::holds_alternative<std::nullopt_t>(header)) return std::nullopt;
    if (const auto* size = std::get_if<std::uint64_t>(&header)) return *size;
    size_.reset();
  }
  auto fallback = run_git(dir_, {"cat-file", "-s", object});
  if (!fallback) return std::nullopt;
  return parse_unsigned(trim_white_space(*fallback));
}

}  // namespace nilvo

#pragma once

// Running git for the git source: "git -C DIR -c core.quotepath=off ARGS…"
// with no shell, standard input closed and GIT_FLUSH=0 (git's output is read
// whole, not watched line by line), through the shared tool runner.
// A failed run is the error git printed (trimmed); a run that cannot start
// is the system's error; output past the tool bound fails the run.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-git/src/error/error.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The bytes git printed.
std::expected<std::string, GitError> run_git_bytes(std::string_view dir, const std::vector<std::string>& arguments);

// The same, and the whole output must be UTF-8.
std::expected<std::string, GitError> run_git(std::string_view dir, const std::vector<std::string>& arguments);

// The output handed on as it arrives, chunk by chunk, without a bound on the
// whole; `sink` answering false stops git and fails the run with `refusal`.
std::expected<void, GitError> stream_git(std::string_view dir, const std::vector<std::string>& arguments,
                                         const std::function<bool(std::string_view)>& sink,
                                         const std::function<std::string()>& refusal);

// "git {first argument}: output exceeds {bound} bytes".
std::string git_output_bound_message(std::string_view first_argument);

// ---------------------------------------------------------------- listings

// A listing git failed: empty for the source's life, and said once per run.
inline void note_failed_listing(std::string_view command, const GitError& error) {
  note_notice("git: " + std::string(command) + ": " + error.message());
}

inline void note_skipped_piece(std::string_view command) {
  note_notice("git: skipped an entry that is not UTF-8 in " + std::string(command));
}

inline bool is_utf8(std::string_view text) noexcept { return utf8_valid_up_to(text) == text.size(); }

// The pieces of `text` between `separator` bytes, the last one counted when
// not empty; each handed to `take`.
template <typename Take>
void for_each_piece(std::string_view text, char separator, Take&& take) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(separator, start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    take(text.substr(start, stop - start));
    start = stop + 1;
  }
}


}  // namespace nilvo

#pragma once

// Running git for the git source: "git -C DIR -c core.quotepath=off ARGS…"
// with no shell and standard input closed, through the shared tool runner.
// A failed run is the error git printed (trimmed); a run that cannot start
// is the system's error; output past the tool bound fails the run.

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

}  // namespace nilvo

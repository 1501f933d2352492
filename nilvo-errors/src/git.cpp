/*
 * Builds GitError values from a table of message rows: spawn wraps the IoError as an inner cause,
 * while git carries nothing but its text.
 */
#include "nilvo-errors/src/git.hpp"

namespace nilvo {

namespace {

constexpr VariantRow git_variants[] = {
    {.name = "Spawn", .message = "git: running git: {}", .inner = InnerRole::Cause},
    {"Git", "git: {}"},
};

}  // namespace

GitError GitError::spawn(IoError error) { return {git_variants, Variant::Spawn, error_field(std::move(error))}; }
GitError GitError::git(std::string message) { return {git_variants, Variant::Git, text_field(std::move(message))}; }

}  // namespace nilvo

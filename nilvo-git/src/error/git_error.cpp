/*
 * Builds the two GitError kinds, each from the shared row table, its own variant tag and one
 * moved-in field.
 */
#include "nilvo-git/src/error/git_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Spawn", .message = "git: running git: {}", .inner = InnerRole::Cause},
    {"Git", "git: {}"},
};

using V = GitError::Variant;

}  // namespace

GitError GitError::spawn(IoError error) { return {variants, V::Spawn, error_field(std::move(error))}; }
GitError GitError::git(std::string message) { return {variants, V::Git, text_field(std::move(message))}; }

}  // namespace nilvo

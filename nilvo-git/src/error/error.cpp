#include "nilvo-git/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow git_variants[] = {
    // The system text is the whole message: a chain text must not repeat it.
    {.name = "Spawn", .message = "git: running git: {}"},
    {"Git", "git: {}"},
};

}  // namespace

GitError GitError::spawn(IoError error) { return {git_variants, Variant::Spawn, error_field(std::move(error))}; }
GitError GitError::git(std::string message) { return {git_variants, Variant::Git, text_field(std::move(message))}; }

}  // namespace nilvo

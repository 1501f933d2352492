/*
 * Makes GitHub errors from a table whose rows follow the order of Variant; each message has one
 * field, and targets pass through redact_target first.
 */
#include "nilvo-github/src/error/github_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Gh", "gh: {}"},
    {"Target", "github target: {} (expected github:[OWNER[/REPO]])"},
};

using V = GithubError::Variant;

}  // namespace

GithubError GithubError::gh(std::string message) { return {variants, V::Gh, text_field(std::move(message))}; }
GithubError GithubError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

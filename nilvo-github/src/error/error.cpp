/*
 * Builds the two GitHub errors from rows of name and message; the rows must keep the order of
 * Variant, and a target is redacted before it is shown.
 */
#include "nilvo-github/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow github_variants[] = {
    {"Gh", "gh: {}"},
    {"Target", "github target: {} (expected github:[OWNER[/REPO]])"},
};

}  // namespace

GithubError GithubError::gh(std::string message) {
  return {github_variants, Variant::Gh, text_field(std::move(message))};
}
GithubError GithubError::target(std::string target) {
  return {github_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

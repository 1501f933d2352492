/*
 * Builds the GitLab failures from their message templates, each with one text field; a target goes
 * through `redact_target` before it enters the message.
 */
#include "nilvo-gitlab/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow gitlab_variants[] = {
    {"Glab", "glab: {}"},
    {"Target", "gitlab target: {} (expected gitlab:[PATH])"},
};

}  // namespace

GitlabError GitlabError::glab(std::string message) {
  return {gitlab_variants, Variant::Glab, text_field(std::move(message))};
}
GitlabError GitlabError::target(std::string target) {
  return {gitlab_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

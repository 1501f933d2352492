/*
 * Fills the "glab" and "target" message templates with one text each, passing the target through
 * `redact_target` first so the message holds its redacted form.
 */
#include "nilvo-gitlab/src/error/gitlab_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Glab", "glab: {}"},
    {"Target", "gitlab target: {} (expected gitlab:[PATH])"},
};

using V = GitlabError::Variant;

}  // namespace

GitlabError GitlabError::glab(std::string message) { return {variants, V::Glab, text_field(std::move(message))}; }
GitlabError GitlabError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

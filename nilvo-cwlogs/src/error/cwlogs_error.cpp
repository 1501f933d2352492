/*
 * Builds the source's two errors from message templates, with the given text taking the place of
 * {}.
 */
#include "nilvo-cwlogs/src/error/cwlogs_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "cloudwatch: {}"},
    {"Target",
     "cwlogs target: {} (expected cwl:[GROUP]?since=1h&filter=…&limit=N; a mount must be bounded — give it since= "
     "and/or limit=)"},
};

using V = CwlogsError::Variant;

}  // namespace

CwlogsError CwlogsError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
// The target passes through `redact_target` before entering the message; the text given to `api`
// does not.
CwlogsError CwlogsError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

/*
 * Builds the two Datadog source errors from a table row and one text field each, with the target
 * passed through `redact_target` before it is stored in the message.
 */
#include "nilvo-ddlogs/src/error/ddlogs_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of `Variant`: Api, then Target.
constexpr VariantRow variants[] = {
    {"Api", "datadog: {}"},
    {"Target",
     "ddlogs target: {} (expected ddl:?since=1h&query=…&limit=N; a mount must be bounded — give it since= and/or "
     "limit=)"},
};

using V = DdlogsError::Variant;

}  // namespace

DdlogsError DdlogsError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
DdlogsError DdlogsError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

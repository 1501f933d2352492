/*
 * Builds the two kinds of error, each pairing a row of the message table with one text field.
 */
#include "nilvo-cflogs/src/error/cflogs_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "cloudflare logs: {}"},
    {"Target",
     "cflogs target: {} (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range — since= is mandatory)"},
};

using V = CflogsError::Variant;

}  // namespace

CflogsError CflogsError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
// The target passes through redact_target before it is stored, so the message carries the redacted
// form.
CflogsError CflogsError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

/*
 * Creates the errors that parsing and opening return, with the given text standing in for the
 * row's "{}".
 */
#include "nilvo-cflogs/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of the Variant enumerators; keep both in step.
constexpr VariantRow cflogs_variants[] = {
    {"Api", "cloudflare logs: {}"},
    {"Target",
     "cflogs target: {} (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range — since= is mandatory)"},
};

}  // namespace

CflogsError CflogsError::api(std::string message) {
  return {cflogs_variants, Variant::Api, text_field(std::move(message))};
}
CflogsError CflogsError::target(std::string target) {
  return {cflogs_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

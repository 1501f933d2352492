/*
 * Makes each `DdlogsError` by pairing a variant with the text that fills its template.
 */
#include "nilvo-ddlogs/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow ddlogs_variants[] = {
    {"Api", "datadog: {}"},
    {"Target",
     "ddlogs target: {} (expected ddl:?since=1h&query=…&limit=N; a mount must be bounded — give it since= and/or "
     "limit=)"},
};

}  // namespace

DdlogsError DdlogsError::api(std::string message) {
  return {ddlogs_variants, Variant::Api, text_field(std::move(message))};
}
// Redaction happens here, so callers can pass the target as they received it.
DdlogsError DdlogsError::target(std::string target) {
  return {ddlogs_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

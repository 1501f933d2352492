/*
 * Pairs each factory with its message template, redacting the target text first.
 */
#include "nilvo-cwlogs/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Rows follow the order of `Variant`, whose value selects the row: Api is 0, Target is 1.
constexpr VariantRow cwlogs_variants[] = {
    {"Api", "cloudwatch: {}"},
    {"Target",
     "cwlogs target: {} (expected cwl:[GROUP]?since=1h&filter=…&limit=N; a mount must be bounded — give it since= "
     "and/or limit=)"},
};

}  // namespace

CwlogsError CwlogsError::api(std::string message) {
  return {cwlogs_variants, Variant::Api, text_field(std::move(message))};
}
CwlogsError CwlogsError::target(std::string target) {
  return {cwlogs_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

#include "nilvo-azlogs/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow azlogs_variants[] = {
    {"Api", "azure monitor: {}"},
    {"Target",
     "azlogs target: {} (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; a mount must name its table(s) "
     "and be bounded — give it since= and/or limit=)"},
};

}  // namespace

AzlogsError AzlogsError::api(std::string message) {
  return {azlogs_variants, Variant::Api, text_field(std::move(message))};
}
AzlogsError AzlogsError::target(std::string target) {
  return {azlogs_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

#include "nilvo-azlogs/src/error/azlogs_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "azure monitor: {}"},
    {"Target",
     "azlogs target: {} (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; a mount must name its table(s) "
     "and be bounded — give it since= and/or limit=)"},
};

using V = AzlogsError::Variant;

}  // namespace

AzlogsError AzlogsError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
AzlogsError AzlogsError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

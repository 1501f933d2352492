/*
 * Builds the two kinds of Cloud Logging error from a message table and one text field. Target text
 * passes through redact_target before it enters the message.
 */
#include "nilvo-gcplogs/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// Rows follow the order of Variant: Gcloud 0, Target 1.
constexpr VariantRow gcplogs_variants[] = {
    {"Gcloud", "gcloud: {}"},
    {"Target",
     "gcplogs target: {} (expected gcl:PROJECT?since=1h&filter=…&limit=N; a mount must be bounded — give it since= "
     "and/or limit=)"},
};

}  // namespace

GcplogsError GcplogsError::gcloud(std::string message) {
  return {gcplogs_variants, Variant::Gcloud, text_field(std::move(message))};
}
GcplogsError GcplogsError::target(std::string target) {
  return {gcplogs_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

/*
 * Pairs each error kind with its message template and the text that goes with it; target text is
 * put through redact_target first.
 */
#include "nilvo-gcplogs/src/error/gcplogs_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Keep the rows in Variant's order, Gcloud then Target.
constexpr VariantRow variants[] = {
    {"Gcloud", "gcloud: {}"},
    {"Target",
     "gcplogs target: {} (expected gcl:PROJECT?since=1h&filter=…&limit=N; a mount must be bounded — give it since= "
     "and/or limit=)"},
};

using V = GcplogsError::Variant;

}  // namespace

GcplogsError GcplogsError::gcloud(std::string message) { return {variants, V::Gcloud, text_field(std::move(message))}; }
GcplogsError GcplogsError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

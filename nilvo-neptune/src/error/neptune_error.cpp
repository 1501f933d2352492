/*
 * Each factory hands the table, a variant and the text for the "{}" of its row to the base
 * constructor.
 */
#include "nilvo-neptune/src/error/neptune_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

// Rows follow the enumerators Api, Target, NoCredentials; a new variant needs its row at the same
// position.
constexpr VariantRow variants[] = {
    {"Api", "neptune: {}"},
    {"Target", "neptune target: {} (expected neptune://HOST[:8182][?region=…&key=PROP])"},
    {"NoCredentials",
     "neptune: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)"},
};

using V = NeptuneError::Variant;

}  // namespace

NeptuneError NeptuneError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
// The target passes through `redact_target` first, as the error may be displayed.
NeptuneError NeptuneError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }
NeptuneError NeptuneError::no_credentials() { return {variants, V::NoCredentials, no_fields()}; }

}  // namespace nilvo

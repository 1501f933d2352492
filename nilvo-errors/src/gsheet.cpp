/*
 * Builds GsheetError values, filling the single placeholder of a message row with the text passed
 * in.
 */
#include "nilvo-errors/src/gsheet.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow gsheet_variants[] = {
    {"Api", "gsheet: {}"},
    {"Target", "gsheet target: {} (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"},
};

}  // namespace

GsheetError GsheetError::api(std::string message) {
  return {gsheet_variants, Variant::Api, text_field(std::move(message))};
}
GsheetError GsheetError::target(std::string target) {
  // Redacted before it is stored, because a target may carry an API key.
  return {gsheet_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo

/*
 * Builds the two failures from one table of message templates: a request failure carries its
 * message as given, a target failure carries what redact_target makes of the target.
 */
#include "nilvo-gsheet/src/error/gsheet_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "gsheet: {}"},
    {"Target", "gsheet target: {} (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"},
};

using V = GsheetError::Variant;

}  // namespace

GsheetError GsheetError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
GsheetError GsheetError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo

/*
 * Builds the failures of the source and hides secrets in a target before it enters a message. The
 * target factory runs its argument through the redactor itself, so callers hand over the raw
 * target.
 */
#include "nilvo-gsheet/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

// The rows stand in the order of the Variant enumerators, and variant() casts the variant index
// back to that enum; change both together.
constexpr VariantRow gsheet_variants[] = {
    {"Api", "gsheet: {}"},
    {"Target", "gsheet target: {} (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"},
};

}  // namespace

std::string redact_gsheet_target(std::string_view target) {
  const std::size_t question = target.find('?');
  std::string shown = redact_target(target.substr(0, question));
  if (question == std::string_view::npos) return shown;
  std::string_view options = target.substr(question + 1);
  shown += '?';
  // Separators and empty pieces are copied as they stand, so key=abc&&x=1 becomes
  // key=REDACTED&&x=1 when x is no secret name.
  while (true) {
    const std::size_t amp = options.find('&');
    const std::string_view piece = options.substr(0, amp);
    const std::size_t equals = piece.find('=');
    if (piece.starts_with("key=")) {
      shown += "key=REDACTED";
    } else if (equals != std::string_view::npos && is_secret_option_name(piece.substr(0, equals))) {
      shown += piece.substr(0, equals + 1);
      shown += "***";
    } else {
      shown += piece;
    }
    if (amp == std::string_view::npos) return shown;
    shown += '&';
    options.remove_prefix(amp + 1);
  }
}

GsheetError GsheetError::api(std::string message) {
  return {gsheet_variants, Variant::Api, text_field(std::move(message))};
}
GsheetError GsheetError::target(std::string target) {
  return {gsheet_variants, Variant::Target, text_field(redact_gsheet_target(target))};
}

}  // namespace nilvo

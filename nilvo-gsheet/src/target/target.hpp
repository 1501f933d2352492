#pragma once

// A "gsheet://SPREADSHEET_ID[?key=APIKEY]" target read into what one open's
// requests carry: the spreadsheet id, the API key (the target's first "key="
// piece, else NILVO_GSHEET_KEY) and the bearer token (NILVO_GCP_TOKEN).
// Invariant: the id holds only ASCII letters, digits, "-" and "_", so the URL
// it goes into names the spreadsheet and nothing else.

#include "nilvo-gsheet/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct GsheetAccess {
  std::string spreadsheet_id;
  std::optional<std::string> key;    // present and empty for a bare "key="
  std::optional<std::string> token;
};

// The target read and the credentials settled; no request is made. The key
// is taken verbatim, without percent-decoding.
std::expected<GsheetAccess, GsheetError> parse_gsheet_target(std::string_view target);

}  // namespace nilvo

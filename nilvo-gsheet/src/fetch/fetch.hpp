#pragma once

// One request of an open: a GET of a resource of the spreadsheet through the
// thread's shared HTTP client, its reply read as one JSON document.
// Invariants: the token goes only into the Authorization header; no message
// holds the key or the token (each occurrence "REDACTED"); redirects are not
// followed, so neither leaves the host of the base address.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-gsheet/src/error/error.hpp"
#include "nilvo-gsheet/src/target/target.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// Replies past this are refused while they arrive.
inline constexpr std::uint64_t gsheet_body_limit = std::uint64_t{1} << 28;

inline constexpr std::string_view gsheet_default_api_base = "https://sheets.googleapis.com";

// The base address requests go to: scheme and host, no trailing "/".
std::string gsheet_api_base();
// Sets the base address and answers the previous one. For tests, which point
// it at a loopback server: process-wide and not guarded.
std::string replace_gsheet_api_base(std::string base);

// The request's URL: the base, "/v4/spreadsheets/", the id and the suffix,
// then the key as "key=" after "?" or "&".
std::string gsheet_request_url(const GsheetAccess& access, std::string_view suffix);

// The text with every occurrence of the key and of the token (when not empty)
// replaced by "REDACTED".
std::string redact_gsheet_credentials(const GsheetAccess& access, std::string text);

// One GET; the document, or `Api` with the failure: "{url}: status code {n}",
// a transport failure, "decoding response: Failed to read JSON: …", or the
// string a reply holds at "/error/message".
std::expected<Document, GsheetError> gsheet_fetch_json(const GsheetAccess& access, std::string_view suffix);

}  // namespace nilvo

#pragma once

// One exchange with a log service over the shared HTTP client: the body
// read as text (at most 268435456 bytes, UTF-8) and then as one strict JSON
// document (128 levels). A failure is one text, never holding a header: a
// status reads "{url}: status code {n}" (the URL without its query), a
// transport failure "{url}: {the client's text}", a body the reader's text.
// Keys from the environment are read here too: none when unset, not UTF-8
// or only white space.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The text of a failed request, as every log source words it.
std::string log_request_failure(const WebFailure& failure);

// The response body of one request, as text; `body_limit` is the client's cap.
std::expected<std::string, std::string> log_service_text(WebMethod method, std::string_view url,
                                                         const WebHeaders& headers, std::string_view body,
                                                         std::uint64_t body_limit = response_text_limit);
std::expected<Document, std::string> log_service_json(WebMethod method, std::string_view url, const WebHeaders& headers,
                                                      std::string_view body,
                                                      std::uint64_t body_limit = response_text_limit);

// An environment variable trimmed of white space; none when unset, not UTF-8 or blank.
std::optional<std::string> log_secret_variable(const char* name);

// The responses of one window together: at most this many bytes, each event
// or listed name charged its slot beside them, so a page of empty ones counts
// too. Tests lower it.
inline std::uint64_t log_window_byte_limit = std::uint64_t{1} << 30;
// The pages of one listing: at most this many (a service handing out ever new
// tokens, each page empty, would otherwise be asked for ever).
inline constexpr std::uint64_t log_listing_page_limit = 10'000;

// "{operation}: more than {limit} pages".
inline std::string log_too_many_pages(std::string_view operation, std::uint64_t limit = log_listing_page_limit) {
  return std::string(operation) + ": more than " + std::to_string(limit) + " pages";
}

}  // namespace nilvo

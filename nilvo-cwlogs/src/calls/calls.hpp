#pragma once

// The service's JSON 1.1 calls: one POST per call to the endpoint, its body
// signed by the shared AWS signer for the service "logs" (every signed
// header sent but "host"), the answer read as text and then as strict JSON.
// A failure is "{operation}: {text}", the text never holding a header.

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-logs/src/service/service.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct CwlConnection {
  AwsCredentials credentials;
  std::string region;
  std::string endpoint;
  std::uint64_t body_limit = response_text_limit;  // a test lowers it
  std::uint64_t page_limit = log_listing_page_limit;  // and this
};

// The headers a call sends at a given clock reading (the signer's own clock
// otherwise), or why it cannot be signed.
std::expected<WebHeaders, std::string> cwl_call_headers(const CwlConnection& connection, std::string_view operation,
                                                        std::string_view body,
                                                        std::optional<std::int64_t> at_seconds = std::nullopt);

// The text of the answer; its size counts against the caller's window.
std::expected<std::string, std::string> call_logs_api_text(const CwlConnection& connection, std::string_view operation,
                                                           std::string_view body);
std::expected<Document, std::string> call_logs_api(const CwlConnection& connection, std::string_view operation,
                                                   std::string_view body);

}  // namespace nilvo

#pragma once

// One shallow read: GET "{location}.json?shallow=true[&{query}]" through the
// thread's shared HTTP client, no header of the source's own. Status 401 is
// an answer (the location refuses its listing); any other status from 400,
// a transport failure or a body that is not JSON is a failure text that
// holds no part of the query.

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

struct FirebaseAnswer {
  bool denied = false;
  Document document;
};

// The request's URL: the base, "/" and the encoded path when it is not
// empty, ".json", then "?shallow=true" and "&{query}" when there is one.
std::string firebase_request_url(std::string_view base_url, std::string_view path, std::string_view query);

// "status code {n}", the client's transport text, or "decoding response:
// Failed to read JSON: …".
std::expected<FirebaseAnswer, std::string> fetch_firebase(const std::string& url);

}  // namespace nilvo

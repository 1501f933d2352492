#pragma once

// The HTTP client every network source shares: one per thread, made at the
// thread's first request and kept with its open connections. A failed request
// comes back as data (the URL without its query, the status, or the
// transport's error text) for each source to word in its own messages.
// Invariants: redirects are never followed, so a signed request or a token
// goes only to the host it names; a body is capped while it arrives, never
// preallocated from a declared length; no text this client hands back holds a
// URL's query.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebFailure {
  enum class Kind : std::uint8_t {
    status,     // a response of status 400 or more; its body is not read
    transport,  // no connection, a broken one, a time-out
    too_large,  // the body passed the caller's limit
    body,       // the response began but its body broke off
  };
  Kind kind = Kind::transport;
  std::string url;      // the request's URL up to its first "?"
  long status = 0;      // for `status`
  std::string message;  // for `transport` and `body`: the transport's own text
};

class WebClient {
 public:
  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // One GET with these headers; the whole body, at most `body_limit` bytes.
  std::expected<std::string, WebFailure> get(std::string_view url, const WebHeaders& headers,
                                             std::uint64_t body_limit);

  // The per-read and per-write time-out, fixed when the client was made.
  std::uint64_t io_timeout_seconds() const noexcept { return io_timeout_; }

 private:
  void* handle_ = nullptr;
  std::uint64_t io_timeout_ = 120;
};

// The calling thread's client, made on its first call.
WebClient& shared_web_client();

// NILVO_HTTP_TIMEOUT read as the client reads it: trimmed, an unsigned decimal
// with an optional "+"; none, 0 or anything else gives 120.
std::uint64_t http_timeout_setting(std::optional<std::string_view> value);

// The URL up to its first "?".
std::string_view url_without_query(std::string_view url) noexcept;

}  // namespace nilvo

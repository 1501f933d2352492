#pragma once

// The HTTP client every network source shares: one per thread, made at the
// thread's first request and kept with its open connections. A request is a
// GET, POST or PUT with the caller's headers and a body sent as given; a
// response carries its status, its headers (names lower-cased) and its body.
// A failed request comes back as data (the URL without its query, the status
// and the body the server sent with it, or the transport's error text) for
// each source to word in its own messages; `read_response_text` reads a body
// as text with the texts every source shares.
// Certificates and host names are always checked; SSL_CERT_FILE, when set,
// names the CA file that stands for the system store (OpenSSL's convention).
// Invariants: redirects are never followed, so a signed request or a token
// goes only to the host it names; a body (and the headers before it) is
// capped while it arrives, never preallocated from a declared length; no text
// this client hands back holds a URL's query or the password of its user
// information.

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

enum class WebMethod : std::uint8_t { get, post, put };

// A response of a status below 400.
struct WebResponse {
  long status = 0;
  WebHeaders headers;  // in arrival order, names lower-cased, values trimmed
  std::string body;

  // The first header of this lower-case name.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct WebFailure {
  enum class Kind : std::uint8_t {
    status,     // a response of status 400 or more
    transport,  // no connection, a broken one, a time-out
    too_large,  // the body (or the headers) passed the caller's limit
    body,       // the response began but its body broke off
  };
  Kind kind = Kind::transport;
  std::string url;      // up to its first "?", its user information's password masked
  long status = 0;      // for `status`
  std::string message;  // for `transport` and `body`, and `status` with a broken body: the transport's text
  // For `status`: the body the server sent, read under the same limit, and
  // how its reading failed when it did (too_large or body).
  std::string body;
  std::optional<Kind> body_failure;
};

// Reading a response body as text: at most this many bytes.
inline constexpr std::uint64_t response_text_limit = std::uint64_t{1} << 28;

// A body as UTF-8 text of at most `response_text_limit` bytes; a longer one
// fails with "the response body exceeds 268435456 bytes", invalid UTF-8 with
// "the response body is not UTF-8 at byte {}" (the longest valid prefix).
std::expected<std::string, std::string> read_response_text(std::string body);
// The body a failure carries (an error status's) read the same way; a body
// that broke off gives "reading the response body: {}" with the transport's
// text, one past the limit the text above, and a failure without a response
// "reading the response body: {}" too.
std::expected<std::string, std::string> read_response_text(const WebFailure& failure);

// A failed request in one line: "{URL}: status code {n}" for an error status,
// "{URL}: {why}" for the transport's failure, and `read_response_text`'s text
// for a body that broke off or passed the limit.
std::string web_failure_text(const WebFailure& failure);

class WebClient {
 public:
  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // One request with these headers, the body sent as given for POST and PUT
  // (an empty one with "Content-Length: 0"); the transport's own defaults for
  // a body ("Content-Type" of a form, "Expect") are not sent. The response's
  // headers and its whole body at most `body_limit` bytes each.
  std::expected<WebResponse, WebFailure> request(WebMethod method, std::string_view url, const WebHeaders& headers,
                                                 std::string_view body, std::uint64_t body_limit);

  // One GET: the response's body.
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

// The URL as a failure shows it: up to its first "?", the password of its user
// information masked.
std::string shown_request_url(std::string_view url);

}  // namespace nilvo

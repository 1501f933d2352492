#include "nilvo-engine/src/source/http/http.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

// The calls go through a table (below), which curl's type-checking macros
// would rewrite.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

namespace nilvo {

namespace {

constexpr long connect_timeout_seconds = 30;

#define NILVO_CURL_FUNCTIONS(X)                                                                          \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform)  \
  X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_share_init) \
  X(curl_share_setopt) X(curl_share_cleanup)
NILVO_LIBRARY_TABLE(CurlFunctions, NILVO_CURL_FUNCTIONS)

// libcurl, loaded on first use; null with `error` set when it cannot be.
// curl_global_init is not thread-safe; every client goes through this once.
const CurlFunctions* curl_functions(std::string& error) {
  const CurlFunctions* curl = library_table<CurlFunctions>("http", "HTTP", error);
  static std::once_flag once;
  if (curl != nullptr) std::call_once(once, [curl] { curl->curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl;
}

// The headers and the body of one response, each held to the limit.
struct BodySink {
  std::string body;
  WebHeaders headers;
  std::uint64_t limit = 0;
  std::uint64_t header_bytes = 0;
  bool overflowed = false;

  bool fits(std::uint64_t held, std::size_t n) {
    if (n > limit - std::min(held, limit)) overflowed = true;
    return !overflowed;
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (!sink->fits(sink->body.size(), n)) return 0;  // ends the transfer
  sink->body.append(data, n);
  return n;
}

// One header line: a status line starts the headers afresh (an interim
// "100 Continue" has its own), a "name: value" line is kept.
std::size_t write_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (!sink->fits(sink->header_bytes, n)) return 0;
  sink->header_bytes += n;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    sink->headers.clear();
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  sink->headers.emplace_back(std::move(name), std::string(value));
  return n;
}

bool has_header(const WebHeaders& headers, std::string_view lower_name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
    if (header.first.size() != lower_name.size()) return false;
    for (std::size_t i = 0; i < lower_name.size(); ++i) {
      const char c = header.first[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower_name[i]) return false;
    }
    return true;
  });
}

class HeaderList {
 public:
  HeaderList(const CurlFunctions& curl, const WebHeaders& headers) : curl_(curl) {
    for (const auto& [name, value] : headers) append(name + ": " + value);
  }
  // "Name:" with nothing after it keeps the transport from sending its own.
  void append(const std::string& line) {
    if (curl_slist* next = curl_.curl_slist_append(list_, line.c_str())) list_ = next;
  }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_.curl_slist_free_all(list_); }
  curl_slist* get() const noexcept { return list_; }

 private:
  const CurlFunctions& curl_;
  curl_slist* list_ = nullptr;
};

}  // namespace

std::string_view url_without_query(std::string_view url) noexcept { return url.substr(0, url.find('?')); }

std::string shown_request_url(std::string_view url) { return redact_target(url_without_query(url)); }

std::optional<std::string_view> WebResponse::header(std::string_view name) const {
  for (const auto& [each, value] : headers)
    if (each == name) return value;
  return std::nullopt;
}

std::expected<std::string, std::string> read_response_text(std::string body) {
  if (body.size() > response_text_limit) {
    return std::unexpected("the response body exceeds " + std::to_string(response_text_limit) + " bytes");
  }
  const std::size_t valid = utf8_valid_up_to(body);
  if (valid != body.size()) return std::unexpected("the response body is not UTF-8 at byte " + std::to_string(valid));
  return body;
}

std::expected<std::string, std::string> read_response_text(const WebFailure& failure) {
  std::optional<WebFailure::Kind> broken = failure.kind == WebFailure::Kind::status ? failure.body_failure : failure.kind;
  if (!broken) return read_response_text(failure.body);
  if (*broken == WebFailure::Kind::too_large) {
    return std::unexpected("the response body exceeds " + std::to_string(response_text_limit) + " bytes");
  }
  return std::unexpected("reading the response body: " + failure.message);
}

std::string web_failure_text(const WebFailure& failure) {
  switch (failure.kind) {
    case WebFailure::Kind::status: return failure.url + ": status code " + std::to_string(failure.status);
    case WebFailure::Kind::transport: return failure.url + ": " + failure.message;
    case WebFailure::Kind::too_large:
    case WebFailure::Kind::body: return read_response_text(failure).error();
  }
  return failure.url + ": the request failed";
}

std::uint64_t http_timeout_setting(std::optional<std::string_view> value) {
  constexpr std::uint64_t fallback = 120;
  if (!value) return fallback;
  std::string_view text = trim_white_space(*value);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return fallback;
  std::uint64_t figure = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (figure > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return fallback;
    figure = figure * 10 + digit;
  }
  return figure == 0 ? fallback : figure;
}

WebClient::WebClient() {
  std::string error;
  if (const CurlFunctions* curl = curl_functions(error)) {
    if (CURLSH* share = curl->curl_share_init()) {
      if (curl->curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK)
        handle_ = share;
      else
        curl->curl_share_cleanup(share);
    }
  }
  std::optional<std::string_view> setting;
  if (const char* raw = std::getenv("NILVO_HTTP_TIMEOUT"); raw != nullptr && is_valid_utf8(raw)) setting = raw;
  io_timeout_ = http_timeout_setting(setting);
}

WebClient::~WebClient() {
  std::string error;
  if (handle_ != nullptr) curl_functions(error)->curl_share_cleanup(static_cast<CURLSH*>(handle_));
}

std::expected<WebResponse, WebFailure> WebClient::request(WebMethod method, std::string_view url,
                                                         const WebHeaders& headers, std::string_view body,
                                                         std::uint64_t body_limit) {
  WebFailure failure;
  failure.url = shown_request_url(url);
  auto* share = static_cast<CURLSH*>(handle_);
  if (share == nullptr) {
    failure.message = "the HTTP client could not be made";
    curl_functions(failure.message);  // the reason instead, where libcurl could not be loaded
    return std::unexpected(std::move(failure));
  }
  // A line break in a header would end it early and start another one, or
  // the request, where the text came from a target, a file or a server.
  for (const auto& [name, value] : headers) {
    if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      failure.message = "the header '" + name.substr(0, name.find_first_of(std::string_view("\r\n\0", 3))) +
                        "' holds a line break or a NUL";
      return std::unexpected(std::move(failure));
    }
  }
  std::string error;
  const CurlFunctions& api = *curl_functions(error);
  // Each transfer on a handle of its own, the connections kept by the share: a
  // reused handle keeps state of the transfer before (the transport once unfolded
  // a reply's leading continuation line into the previous reply's freed header).
  const std::unique_ptr<CURL, void (*)(CURL*)> easy(api.curl_easy_init(), api.curl_easy_cleanup);
  CURL* curl = easy.get();
  if (curl == nullptr) {
    failure.message = "the HTTP client could not be made";
    return std::unexpected(std::move(failure));
  }
  api.curl_easy_setopt(curl, CURLOPT_SHARE, share);
  const std::string target(url);
  HeaderList list(api, headers);
  if (method != WebMethod::get) {
    if (!has_header(headers, "content-type")) list.append("Content-Type:");
    list.append("Expect:");
  }
  BodySink sink;
  sink.limit = body_limit;
  char error_text[CURL_ERROR_SIZE] = {};
  // The time-out is bounded so it fits curl's long.
  const long io_timeout = static_cast<long>(std::min<std::uint64_t>(io_timeout_, 1u << 30));
  api.curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  if (method == WebMethod::get) {
    api.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    api.curl_easy_setopt(curl, CURLOPT_POST, 1L);
    api.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // Never a null pointer: curl would then read the body from standard input.
    api.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data() != nullptr ? body.data() : "");
    if (method == WebMethod::put) api.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  }
  api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // OpenSSL's own setting: SSL_CERT_FILE names the CA file that stands for the
  // system store (a private CA); certificates and host names are checked alike.
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0')
    api.curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  api.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An error status's body is read like any other.
  api.curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
  api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
  // curl has no per-read time-out: a transfer slower than a byte a second
  // for that long is ended instead.
  api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, io_timeout);
  api.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  api.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &write_header);
  api.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = api.curl_easy_perform(curl);
  // The handle outlives the buffer and the list below it.
  api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  api.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  long status = 0;
  api.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // What broke the transfer, if anything: too_large or body once a response began.
  std::optional<WebFailure::Kind> broken;
  if (code != CURLE_OK && sink.overflowed) {
    broken = WebFailure::Kind::too_large;
  } else if (code == CURLE_BAD_FUNCTION_ARGUMENT && status > 0) {
    // What the transport says of a header it cannot take (a continuation line
    // with nothing before it to continue).
    broken = WebFailure::Kind::transport;
    failure.message = "the reply's headers are malformed";
  } else if (code != CURLE_OK) {
    broken = status > 0 ? WebFailure::Kind::body : WebFailure::Kind::transport;
    const std::string_view text = error_text[0] != '\0' ? std::string_view(error_text) : api.curl_easy_strerror(code);
    // The transport's text may quote what it was given; never a query.
    failure.message = std::string(text.substr(0, text.find('?')));
  }
  if (status >= 400) {
    failure.kind = WebFailure::Kind::status;
    failure.status = status;
    failure.body_failure = broken;
    if (!broken) failure.body = std::move(sink.body);
    return std::unexpected(std::move(failure));
  }
  if (broken) {
    failure.kind = *broken;
    return std::unexpected(std::move(failure));
  }
  return WebResponse{status, std::move(sink.headers), std::move(sink.body)};
}

std::expected<std::string, WebFailure> WebClient::get(std::string_view url, const WebHeaders& headers,
                                                      std::uint64_t body_limit) {
  auto response = request(WebMethod::get, url, headers, {}, body_limit);
  if (!response) return std::unexpected(std::move(response.error()));
  return std::move(response->body);
}

WebClient& shared_web_client() {
  thread_local std::unique_ptr<WebClient> client;
  if (!client) client = std::make_unique<WebClient>();
  return *client;
}

}  // namespace nilvo

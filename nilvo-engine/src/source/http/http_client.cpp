#include "nilvo-engine/src/source/http/http.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <limits>
#include <mutex>

namespace nilvo {

namespace {

constexpr long connect_timeout_seconds = 30;

// curl_global_init is not thread-safe; every client goes through this once.
void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
  std::string body;
  std::uint64_t limit = 0;
  bool overflowed = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->overflowed = true;
    return 0;  // ends the transfer
  }
  sink->body.append(data, n);
  return n;
}

class HeaderList {
 public:
  explicit HeaderList(const WebHeaders& headers) {
    for (const auto& [name, value] : headers) {
      const std::string line = name + ": " + value;
      if (curl_slist* next = curl_slist_append(list_, line.c_str())) list_ = next;
    }
  }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list_); }
  curl_slist* get() const noexcept { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace

std::string_view url_without_query(std::string_view url) noexcept { return url.substr(0, url.find('?')); }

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
  initialise_curl();
  handle_ = curl_easy_init();
  std::optional<std::string_view> setting;
  if (const char* raw = std::getenv("NILVO_HTTP_TIMEOUT"); raw != nullptr && is_valid_utf8(raw)) setting = raw;
  io_timeout_ = http_timeout_setting(setting);
}

WebClient::~WebClient() {
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::expected<std::string, WebFailure> WebClient::get(std::string_view url, const WebHeaders& headers,
                                                      std::uint64_t body_limit) {
  WebFailure failure;
  failure.url = std::string(url_without_query(url));
  auto* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) {
    failure.message = "the HTTP client could not be made";
    return std::unexpected(std::move(failure));
  }
  // The handle keeps its connections; every option of a request is set again.
  curl_easy_reset(curl);
  const std::string target(url);
  HeaderList list(headers);
  BodySink sink;
  sink.limit = body_limit;
  char error_text[CURL_ERROR_SIZE] = {};
  // The time-out is bounded so it fits curl's long.
  const long io_timeout = static_cast<long>(std::min<std::uint64_t>(io_timeout_, 1u << 30));
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
  // curl has no per-read time-out: a transfer slower than a byte a second
  // for that long is ended instead.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, io_timeout);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (code == CURLE_OK) return std::move(sink.body);
  if (sink.overflowed) {
    failure.kind = WebFailure::Kind::too_large;
    return std::unexpected(std::move(failure));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR && status >= 400) {
    failure.kind = WebFailure::Kind::status;
    failure.status = status;
    return std::unexpected(std::move(failure));
  }
  failure.kind = status > 0 ? WebFailure::Kind::body : WebFailure::Kind::transport;
  const std::string_view text = error_text[0] != '\0' ? std::string_view(error_text) : curl_easy_strerror(code);
  // The transport's text may quote what it was given; never a query.
  failure.message = std::string(text.substr(0, text.find('?')));
  return std::unexpected(std::move(failure));
}

WebClient& shared_web_client() {
  thread_local std::unique_ptr<WebClient> client;
  if (!client) client = std::make_unique<WebClient>();
  return *client;
}

}  // namespace nilvo

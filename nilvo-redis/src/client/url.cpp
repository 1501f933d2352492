/*
 * Turns a Redis URL into connection settings and formats the server's name for messages.
 * parse_redis_url checks the scheme on the raw text, lets parse_url split the rest, then takes
 * host, port, user information and database in turn, stopping at the first part it refuses.
 */
#include "nilvo-redis/src/client/url.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

#include <charconv>

namespace nilvo {

namespace {

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected("invalid URL: " + std::string(reason));
}

}  // namespace

std::string RedisUrl::endpoint() const {
  // Only an IPv6 address holds a colon here; "::1" with port 6379 gives "[::1]:6379".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::expected<RedisUrl, std::string> parse_redis_url(std::string_view text) {
  RedisUrl out;
  const std::size_t colon = text.find(':');
  const std::string_view scheme = text.substr(0, colon);
  if (colon == std::string_view::npos || (scheme != "redis" && scheme != "rediss"))
    return invalid("the scheme must be redis or rediss");
  out.tls = scheme == "rediss";
  if (text.substr(colon).substr(0, 3) != "://") return invalid("expected // after the scheme");
  const std::optional<Url> url = parse_url(text);
  if (!url) return invalid("not a URL (a bad host or port?)");
  if (url->query) return invalid("a query is not allowed");
  if (url->fragment) return invalid("a fragment is not allowed");
  if (!url->host || url->host->kind == UrlHostKind::Empty) return invalid("a host is required");
  switch (url->host->kind) {
    case UrlHostKind::Ipv6: {
      const std::string shown = serialize_host(*url->host);
      // Cuts the first and last character, the brackets: "[::1]" becomes "::1".
      out.host = shown.substr(1, shown.size() - 2);
      out.host_is_ip = true;
      break;
    }
    case UrlHostKind::Ipv4:
      out.host = serialize_host(*url->host);
      out.host_is_ip = true;
      break;
    default:
      out.host = url->host->name;
      if (out.host.find('%') != std::string::npos) return invalid("the host holds a percent-encoded byte");
      // An IPv4 address can arrive as a plain name; it is read again so that host_is_ip is set for
      // it too.
      if (const auto v4 = parse_host(out.host, false); v4 && v4->kind == UrlHostKind::Ipv4) {
        out.host = serialize_host(*v4);
        out.host_is_ip = true;
      }
      break;
  }
  if (url->port) {
    if (*url->port == 0) return invalid("the port must be 1 to 65535");
    out.port = *url->port;
  }
  out.user = percent_decode(url->username);
  out.password = percent_decode(url->password);
  // Checked after decoding, since "%FF" is plain ASCII in the URL but decodes to a byte that is
  // not UTF-8.
  if (!is_valid_utf8(out.user) || !is_valid_utf8(out.password))
    return invalid("the user information is not UTF-8 after percent-decoding");
  const auto& segments = url->path.segments;
  if (url->path.opaque || segments.size() > 1) return invalid("the path must be empty or /DB");
  // "/" has one empty segment and leaves database at 0; "/3" selects 3.
  if (segments.size() == 1 && !segments[0].empty()) {
    const std::string& db = segments[0];
    std::uint32_t n = 0;
    const auto [end, error] = std::from_chars(db.data(), db.data() + db.size(), n);
    // The length limit refuses zero-padded text such as "00000000003", which would otherwise read
    // as 3; a sign already fails in from_chars.
    if (error != std::errc() || end != db.data() + db.size() || db.size() > 10 || n > 2147483647u)
      return invalid("the database must be a decimal number");
    out.database = n;
  }
  return out;
}

}  // namespace nilvo

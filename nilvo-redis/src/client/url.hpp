#pragma once

// A Redis URL: "redis://[USER:PASS@]HOST[:PORT][/DB]" or "rediss://…" (TLS).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

struct RedisUrl {
  bool tls = false;          // "rediss"
  std::string host;          // a name, an IPv4 address, or an IPv6 address without brackets
  bool host_is_ip = false;   // an address literal: no SNI, the address is checked
  std::uint16_t port = 6379;
  std::string user;          // percent-decoded, UTF-8; empty: none
  std::string password;      // percent-decoded, UTF-8; empty: none (no AUTH)
  std::uint32_t database = 0;  // SELECT only when not 0

  // "host:port" ("[v6]:port"): how failures name the server.
  std::string endpoint() const;
};

// Scheme exactly "redis" or "rediss"; host required; port 1-65535 (default
// 6379); path empty, "/" or "/N"; no query, no fragment. Failures are
// "invalid URL: {reason}", never holding the URL or any part of it.
std::expected<RedisUrl, std::string> parse_redis_url(std::string_view url);

}  // namespace nilvo

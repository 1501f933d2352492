#pragma once

// The URL component: parsing after the WHATWG URL Standard's basic parser (no
// state override) and its serialiser. Host names go through UTS #46 IDNA.
// Inputs the component does not cover fail to parse instead of giving a wrong URL.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

enum class UrlHostKind : std::uint8_t { Domain, Ipv4, Ipv6, Opaque, Empty };

struct UrlHost {
  UrlHostKind kind = UrlHostKind::Empty;
  std::string name;  // Domain (ASCII form) and Opaque (percent-encoded)
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};

  friend bool operator==(const UrlHost&, const UrlHost&) = default;
};

struct UrlPath {
  bool opaque = false;
  std::string opaque_text;            // when opaque ("x@y" of "mailto:x@y")
  std::vector<std::string> segments;  // otherwise

  friend bool operator==(const UrlPath&, const UrlPath&) = default;
};

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<UrlHost> host;  // none: no authority at all
  std::optional<std::uint16_t> port;  // none also when it is the scheme's default
  UrlPath path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  friend bool operator==(const Url&, const Url&) = default;
};

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The input read as an absolute URL, or as a reference against `base`.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

std::string serialize_url(const Url& url, bool exclude_fragment = false);
std::string serialize_host(const UrlHost& host);

// A host text as the URL parser reads it (domain, "[v6]", IPv4 number forms, or an
// opaque host when `opaque`).
std::optional<UrlHost> parse_host(std::string_view input, bool opaque);

}  // namespace nilvo

#pragma once

// Targets: the locations a query opens, compared, resolved and shown. URLs go through the
// URL component (the WHATWG basic parser state by state, its serialiser, hosts through UTS
// #46 IDNA, internal percent-encoding in url_encoding.hpp); every other location is a path.
// Canonical texts make one place one text. Redaction keeps secrets (passwords, sheet keys)
// out of every text a source shows or stores.
// Invariants: canonicalising never fails (what cannot be canonicalised comes back
// unchanged); the parser refuses what it does not cover instead of giving a wrong URL; a
// shown target never carries its password.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- locations
// Locations compared as text: one place, one canonical text. URLs go through the
// URL component (WHATWG parsing and serialisation, IDNA host names); everything
// else is a path. None of these fails: what cannot be canonicalised comes back
// unchanged.

// Parses as an absolute URL that has a host or is opaque (no "/" after the
// scheme's colon), and contains ":". "file:///x" and "/x" are not absolute.
bool is_absolute_url(std::string_view text);

// An absolute URL: its serialisation without the fragment. A text beginning with
// "/": its dot segments and doubled slashes resolved. Anything else unchanged.
std::string normalize_url(std::string_view text);

// The reference read against the base (a URL or an absolute path), canonicalised.
std::string resolve_url(std::string_view reference, std::optional<std::string_view> base);

// A mount's path as an absolute location: URLs normalised, absolute paths
// normalised, "./x", "../x", "." and ".." joined to the working directory, any other
// text joined only when something exists at it (else returned unchanged); the
// text unchanged too when the working directory cannot be read.
std::string absolutize_location(std::string_view text);

// "/" and the names of the path with "." and empty segments dropped and ".."
// applied; a trailing "/" kept when `written` ends with one.
std::string normalize_path_text(std::string_view path, std::string_view written);

// ---------------------------------------------------------------- redaction
// Targets as they may be shown or stored: never with a secret in them, whatever
// characters it holds. Each rule hides more than the secret rather than less.
// Secrets are: the password of user information, which runs from "://" (or the
// start) to the last "@" of the target; the value of a key-value connection
// setting with a secret's name (`password=`, `PassWd = '...'`), to the next white
// space or its closing quote; the value of an option with a secret's name after
// "?", "&" or ";" (`token=`, `key=`, `sas=`), to the next "&". Each becomes "***".

// Whether an option or setting of this name holds a secret: password, passwd,
// pwd, secret, token, key, sas, sig and the like, in any case, "_" and "-" ignored.
bool is_secret_option_name(std::string_view name);

// Every secret of the target hidden; user information is looked for in any text.
std::string redact_target_password(std::string_view target);

// What a source shows of its target: the same, but user information only after
// a scheme ("redis://", "kafka:"); a file path keeps what only looks like it.
std::string redact_target(std::string_view target);

// ---------------------------------------------------------------- the URL component
// The URL component: parsing after the WHATWG URL Standard's basic parser (no
// state override) and its serialiser. Host names go through UTS #46 IDNA.
// Inputs the component does not cover fail to parse instead of giving a wrong URL.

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

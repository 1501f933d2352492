#pragma once

// Targets: the locations a query opens, compared, resolved and shown. URLs go through the
// URL component (the WHATWG basic parser state by state, its serialiser, hosts through UTS
// #46 IDNA, internal percent-encoding in url_encoding.hpp); every other location is a path.
// Canonical texts make one place one text. Redaction keeps secrets (passwords, sheet keys)
// out of every text a source shows or stores; the endpoint check keeps keys and tokens off
// plain http to other hosts. A target's options after "?" split into their pieces here.
// Invariants: canonicalising never fails (what cannot be canonicalised comes back
// unchanged); the parser refuses what it does not cover instead of giving a wrong URL; a
// shown target never carries its password; no source sends a credential to an endpoint
// `check_credential_endpoint` refuses.

#include <array>
#include <cstdint>
#include <expected>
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
// setting with a secret's name (`password=`, `PassWd = '...'`), to the white space
// before the next setting or its closing quote; the value of an option with a secret's name after
// "?", "&" or ";" (`token=`, `key=`, `sas=`), to the next "&". Each becomes "***". On the graph
// routes (age, memgraph, neo4j, falkor, neptune) `key=` names a node property and is shown.

// Whether an option or setting of this name holds a secret: password, passwd,
// pwd, secret, token, key, sas, sig and the like, in any case, "_" and "-" ignored.
bool is_secret_option_name(std::string_view name);

// Every secret of the target hidden; user information is looked for in any text.
std::string redact_target_password(std::string_view target);

// What a source shows of its target: the same, but user information only after
// a scheme ("redis://", "kafka:"); a file path keeps what only looks like it.
std::string redact_target(std::string_view target);

// ---------------------------------------------------------------- credentials in texts read back
// A server's error reply or a tool's message may quote a credential the module gave
// it (an AUTH password, the URL git was handed). `CredentialMask` holds every
// credential one source was given -- the target's secrets and values read from the
// environment -- and hides each, as written and percent-decoded, wherever it stands in
// a text before the text is shown. Longer credentials are hidden first, so one that
// holds another is hidden whole; an empty one is never looked for. One shorter than
// eight bytes is hidden only where it stands apart (no ASCII letter or digit on
// either side), so a password "p" leaves the "p" of other words.
class CredentialMask {
 public:
  CredentialMask() = default;
  // The target's secrets: the password of its user information and the values of
  // options and settings with a secret's name, as `redact_target_password` finds them.
  explicit CredentialMask(std::string_view target) { add_target(target); }

  void add_target(std::string_view target);
  void add(std::string_view secret);
  // The variable's value, when it is set.
  void add_environment(const char* variable);

  // The text with each credential "***".
  std::string apply(std::string_view text) const;
  bool empty() const noexcept { return secrets_.empty(); }

 private:
  std::vector<std::string> secrets_;  // longest first
};

// ---------------------------------------------------------------- schemes, options, endpoints

// Whether the URL parser reads a scheme at the start: after its own trimming of C0
// controls and spaces and its removal of tabs and line breaks, a letter, then
// letters, digits, "+", "-" or ".", then ":". Without one a text is a relative
// reference or a path, never an absolute URL.
bool starts_with_url_scheme(std::string_view text) noexcept;

// One piece of a query or of a target's options between "&": the piece as written,
// split at its first "="; `has_value` is false for a piece without "=" (its value
// empty). Nothing is decoded.
struct QueryPair {
  std::string_view piece;
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

// The pieces between "&", in order; empty ones only when `keep_empty` (for the
// routes to which an empty piece is an unknown option, "" is then one empty piece).
std::vector<QueryPair> split_query_pairs(std::string_view query, bool keep_empty = false);

// The value of the first piece between "&" that begins with "NAME="; a piece
// without "=" never matches; nothing is decoded. Later pieces are not read.
std::optional<std::string_view> target_option(std::string_view options, std::string_view name);

// A target's "USER[:PASS]@REST" split at its last "@" (so a password may hold
// "@" and ":"): the user runs to the first ":" before it, the password after
// that ":". Without an "@" there is no user part and `rest` is the whole text.
// Nothing is decoded; the views point into the text.
struct UserInformation {
  std::string_view user;
  std::optional<std::string_view> password;
};
struct UserInformationSplit {
  std::optional<UserInformation> user_information;
  std::string_view rest;
};
UserInformationSplit split_user_information(std::string_view text) noexcept;

// A target part (user, password, path) percent-decoded: "%" and two hexadecimal
// digits become that byte, and with `allow_plus_hex` "%+" and one digit too; any
// other byte stays, so decoding never fails. The bytes are read as UTF-8 with
// each invalid sequence U+FFFD.
std::string decode_target_part(std::string_view text, bool allow_plus_hex);

// Whether a base URL may be sent keys, tokens or signatures: an "https" URL with a
// host, or an "http" URL whose host is a loopback one (127.0.0.0/8, ::1 or
// "localhost"; the host as the URL parser reads it, so user information in front of
// it does not count). Anything else fails with "endpoint={}: must be https (http
// only to a loopback host)", the endpoint shown redacted. Every source whose
// endpoint carries a credential calls it before the credential is read.
std::expected<void, std::string> check_credential_endpoint(std::string_view endpoint);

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

// 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_host(const UrlHost& host);

// A host text as the URL parser reads it (domain, "[v6]", IPv4 number forms, or an
// opaque host when `opaque`).
std::optional<UrlHost> parse_host(std::string_view input, bool opaque);

}  // namespace nilvo

#include "nilvo-base/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- locations

namespace {

bool starts_with_slash(std::string_view text) { return !text.empty() && text.front() == '/'; }

bool has_host(const Url& url) { return url.host && url.host->kind != UrlHostKind::Empty; }

// The URL when the text is an absolute URL in the sense of `is_absolute_url`.
std::optional<Url> absolute_url(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  if (has_host(*url)) return url;
  // No host: absolute only when the serialisation does not go on with "/" after
  // "scheme:" (opaque URLs such as urn:x, or "c:\x").
  const std::string serialized = serialize_url(*url);
  const std::size_t after_colon = url->scheme.size() + 1;
  if (after_colon < serialized.size() && serialized[after_colon] == '/') return std::nullopt;
  return url;
}

}  // namespace

bool is_absolute_url(std::string_view text) { return absolute_url(text).has_value(); }

std::string normalize_url(std::string_view text) {
  if (const auto url = absolute_url(text)) return serialize_url(*url, true);
  if (starts_with_slash(text)) return normalize_path_text(text, text);
  return std::string(text);
}

std::string resolve_url(std::string_view reference, std::optional<std::string_view> base) {
  if (!base || is_absolute_url(reference)) return normalize_url(reference);
  if (const auto base_url = absolute_url(*base)) {
    if (const auto resolved = parse_url(reference, &*base_url)) return serialize_url(*resolved, true);
    return normalize_url(reference);
  }
  if (starts_with_slash(*base)) {
    if (starts_with_slash(reference)) return normalize_url(reference);
    const std::string_view directory = base->back() == '/' ? *base : base->substr(0, base->rfind('/') + 1);
    std::string joined(directory);
    joined += reference;
    return normalize_url(joined);
  }
  return normalize_url(reference);
}

std::string absolutize_location(std::string_view text) {
  if (is_absolute_url(text) || starts_with_slash(text)) return normalize_url(text);
  const bool dotted = text == "." || text == ".." || text.starts_with("./") || text.starts_with("../");
  std::error_code error;
  if (!dotted) {
    const bool exists = std::filesystem::exists(std::filesystem::path(text), error);
    if (error || !exists) return std::string(text);
  }
  // Rooting the text at "/" when the working directory is unreadable would name
  // another place; the text as written is the honest answer, as for a missing entry.
  error.clear();
  std::string joined = std::filesystem::current_path(error).string();
  if (error) return std::string(text);
  joined.push_back('/');
  joined += text;
  return normalize_path_text(joined, text);
}

std::string normalize_path_text(std::string_view path, std::string_view written) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    if (segment == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!segment.empty() && segment != ".") {
      names.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out = "/";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += names[i];
  }
  if (!written.empty() && written.back() == '/' && out.back() != '/') out.push_back('/');
  return out;
}

// ---------------------------------------------------------------- schemes, options, endpoints

bool starts_with_url_scheme(std::string_view text) noexcept {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  bool seen_letter = false;
  for (std::size_t i = first; i < last; ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!seen_letter) {
      if (!is_ascii_letter(c)) return false;
      seen_letter = true;
      continue;
    }
    if (c == ':') return true;
    if (!(is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

std::optional<std::string_view> target_option(std::string_view options, std::string_view name) {
  while (true) {
    const std::size_t end = options.find('&');
    const std::string_view piece = options.substr(0, end);
    if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=')
      return piece.substr(name.size() + 1);
    if (end == std::string_view::npos) return std::nullopt;
    options.remove_prefix(end + 1);
  }
}

std::string decode_target_part(std::string_view text, bool allow_plus_hex) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      const char first = text[at + 1];
      const int low = ascii_hex_value(static_cast<unsigned char>(text[at + 2]));
      const int high = allow_plus_hex && first == '+' ? 0 : ascii_hex_value(static_cast<unsigned char>(first));
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        at += 2;
        continue;
      }
    }
    bytes.push_back(text[at]);
  }
  return decode_utf8_replacing(bytes);
}

std::vector<QueryPair> split_query_pairs(std::string_view query, bool keep_empty) {
  std::vector<QueryPair> pairs;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (keep_empty || !piece.empty()) {
      const std::size_t eq = piece.find('=');
      QueryPair pair{piece, piece.substr(0, eq), {}, eq != std::string_view::npos};
      if (pair.has_value) pair.value = piece.substr(eq + 1);
      pairs.push_back(pair);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

bool is_loopback_host(const UrlHost& host) {
  switch (host.kind) {
    case UrlHostKind::Ipv4:
      return (host.ipv4 >> 24) == 127;
    case UrlHostKind::Ipv6:
      return host.ipv6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
    case UrlHostKind::Domain:
      return host.name == "localhost";
    default:
      return false;
  }
}

std::expected<void, std::string> check_credential_endpoint(std::string_view endpoint) {
  if (const auto url = parse_url(endpoint); url && url->host && url->host->kind != UrlHostKind::Empty) {
    if (url->scheme == "https") return {};
    if (url->scheme == "http" && is_loopback_host(*url->host)) return {};
  }
  return std::unexpected("endpoint=" + redact_target(endpoint) + ": must be https (http only to a loopback host)");
}

// ---------------------------------------------------------------- redaction
//
// The rules only ever hide more than the secret, never less: user information
// runs to the last "@" of the target (a path holding "@" loses a piece to it), a
// key-value value to the white space before the next setting, an option value to
// the next "&".

namespace {

constexpr std::string_view kHidden = "***";

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

}  // namespace

bool is_secret_option_name(std::string_view name) {
  // Compared in lower case without "_", "-" and ".": "API_KEY", "api-key" and "apikey" are one name.
  std::string folded;
  for (char c : name) {
    if (c != '_' && c != '-' && c != '.') folded.push_back(lower_ascii(c));
  }
  static constexpr std::string_view kExact[] = {
      "pass",      "pwd",        "key",        "sas",         "sig",       "auth",
      "apikey",    "accesskey",  "secretkey",  "accountkey",  "sharedkey", "privatekey",
      "masterkey", "sessionkey", "credential", "credentials", "signature", "passphrase",
  };
  for (std::string_view exact : kExact) {
    if (folded == exact) return true;
  }
  static constexpr std::string_view kEndings[] = {"password", "passwd", "secret", "token"};
  for (std::string_view ending : kEndings) {
    if (folded.ends_with(ending)) return true;
  }
  return false;
}

namespace {

// User information from `start` to the last "@": the part after its first ":" hidden.
std::string redact_user_information(std::string_view target, std::size_t start,
                                    std::vector<std::string>* hidden = nullptr) {
  const UserInformationSplit split = split_user_information(target.substr(start));
  if (!split.user_information || !split.user_information->password) return std::string(target);
  const std::string_view password = *split.user_information->password;
  if (hidden != nullptr) hidden->emplace_back(password);
  std::string out(target.substr(0, static_cast<std::size_t>(password.data() - target.data())));
  out += kHidden;
  out += target.substr(static_cast<std::size_t>(password.data() - target.data()) + password.size());
  return out;
}

// Whether white space starts at `at` and is followed by a "name=" setting.
bool starts_next_setting(std::string_view text, std::size_t at) {
  if (!is_space(text[at])) return false;
  while (at < text.size() && is_space(text[at])) ++at;
  const std::size_t name = at;
  while (at < text.size() && is_name_char(text[at])) ++at;
  if (at == name) return false;
  while (at < text.size() && is_space(text[at])) ++at;
  return at < text.size() && text[at] == '=';
}

// The graph routes whose `key=` option names the property that names a node,
// not a credential; their schemes as the opener's route table matches them.
bool key_option_names_a_property(std::string_view target) {
  static constexpr std::string_view kSchemes[] = {"age://",     "memgraph://", "memgraph+s://", "neo4j://",
                                                  "neo4j+s://", "falkor://",   "falkors://",    "neptune://"};
  for (std::string_view scheme : kSchemes)
    if (target.starts_with(scheme)) return true;
  return false;
}

// Every `name=value` whose name is a secret's, with the value hidden. A name
// after the start or white space is a key-value connection setting: its value
// runs to the white space before the next setting, or is quoted ('...' or "...", "\" escaping). A name after
// "?", "&" or ";" is an option: its value runs to the next "&".
std::string redact_secret_settings(std::string_view text, std::vector<std::string>* hidden = nullptr) {
  const bool key_is_property = key_option_names_a_property(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const bool setting = i == 0 || is_space(text[i - 1]);
    const bool option = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&' || text[i - 1] == ';');
    if ((!setting && !option) || !is_name_char(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_name_char(text[end])) ++end;
    std::size_t eq = end;
    if (setting) {
      while (eq < text.size() && is_space(text[eq])) ++eq;
    }
    const std::string_view name = text.substr(i, end - i);
    const bool secret = is_secret_option_name(name) && !(key_is_property && option && name == "key");
    if (eq >= text.size() || text[eq] != '=' || !secret) {
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    std::size_t value = eq + 1;
    if (setting) {
      while (value < text.size() && is_space(text[value])) ++value;
    }
    out.append(text.substr(i, value - i));
    std::size_t value_end = value;
    if (setting && value < text.size() && (text[value] == '\'' || text[value] == '"')) {
      const char quote = text[value];
      value_end = value + 1;
      while (value_end < text.size() && text[value_end] != quote) value_end += text[value_end] == '\\' ? 2 : 1;
      value_end = std::min(value_end + 1, text.size());
    } else if (setting) {
      // Unquoted, the value may have meant to hold white space: it runs on to the
      // white space before the next "name=".
      while (value_end < text.size() && !starts_next_setting(text, value_end)) ++value_end;
    } else {
      value_end = std::min(text.find('&', value), text.size());
    }
    if (hidden != nullptr) {
      std::string_view secret = text.substr(value, value_end - value);
      if (secret.size() >= 2 && (secret.front() == '\'' || secret.front() == '"') && secret.back() == secret.front())
        secret = secret.substr(1, secret.size() - 2);
      hidden->emplace_back(secret);
    }
    out += kHidden;
    i = value_end;
  }
  return out;
}

// "scheme:" of two or more characters; a drive letter ("C:") is no scheme.
std::size_t scheme_length(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return 0;
  const char first = lower_ascii(target[0]);
  if (first < 'a' || first > 'z') return 0;
  for (char c : target.substr(0, colon)) {
    const char l = lower_ascii(c);
    if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '+' || l == '-' || l == '.')) return 0;
  }
  return colon + 1;
}

}  // namespace

UserInformationSplit split_user_information(std::string_view text) noexcept {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return UserInformationSplit{std::nullopt, text};
  const std::string_view user_part = text.substr(0, at);
  const std::size_t colon = user_part.find(':');
  UserInformation info{user_part.substr(0, colon), std::nullopt};
  if (colon != std::string_view::npos) info.password = user_part.substr(colon + 1);
  return UserInformationSplit{info, text.substr(at + 1)};
}

std::string redact_target_password(std::string_view target) {
  const std::size_t marker = target.find("://");
  const std::size_t start = marker == std::string_view::npos ? 0 : marker + 3;
  return redact_secret_settings(redact_user_information(target, start));
}

std::string redact_target(std::string_view target) {
  const std::size_t marker = target.find("://");
  std::size_t start = marker == std::string_view::npos ? scheme_length(target) : marker + 3;
  // File paths keep what only looks like user information.
  const std::string shown = start == 0 ? std::string(target) : redact_user_information(target, start);
  return redact_secret_settings(shown);
}

// ---------------------------------------------------------------- credentials in texts read back

void CredentialMask::add(std::string_view secret) {
  for (const std::string& form : {std::string(secret), decode_target_part(secret, false)}) {
    if (form.empty() || std::find(secrets_.begin(), secrets_.end(), form) != secrets_.end()) continue;
    secrets_.push_back(form);
  }
  std::stable_sort(secrets_.begin(), secrets_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void CredentialMask::add_target(std::string_view target) {
  std::vector<std::string> hidden;
  const std::size_t marker = target.find("://");
  redact_secret_settings(redact_user_information(target, marker == std::string_view::npos ? 0 : marker + 3, &hidden),
                         &hidden);
  // User information runs to the target's last "@"; the URL parser's password
  // (to the authority's end) is the one a client sends.
  if (auto url = parse_url(target); url && !url->password.empty()) hidden.push_back(url->password);
  for (const std::string& secret : hidden) {
    if (secret == kHidden) continue;
    add(secret);
  }
}

void CredentialMask::add_environment(const char* variable) {
  if (const char* value = std::getenv(variable); value != nullptr) add(value);
}

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string CredentialMask::apply(std::string_view text) const {
  constexpr std::size_t kShort = 8;
  std::string out(text);
  for (const std::string& secret : secrets_) {
    std::string next;
    std::size_t kept = 0;
    for (std::size_t found = out.find(secret); found != std::string::npos; found = out.find(secret, found + 1)) {
      if (found < kept) continue;
      const std::size_t end = found + secret.size();
      if (secret.size() < kShort && ((found > 0 && is_ascii_alnum(out[found - 1])) ||
                                     (end < out.size() && is_ascii_alnum(out[end]))))
        continue;
      next.append(out, kept, found - kept);
      next += kHidden;
      kept = end;
    }
    if (kept == 0) continue;
    next.append(out, kept);
    out = std::move(next);
  }
  return out;
}

}  // namespace nilvo

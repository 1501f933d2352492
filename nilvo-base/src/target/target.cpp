#include "nilvo-base/src/target/target.hpp"

#include <cstddef>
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
    const std::string_view directory =
        base->back() == '/' ? *base : base->substr(0, base->rfind('/') + 1);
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

// ---------------------------------------------------------------- redaction

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Every `key=` value of the query replaced by "***".
std::string redact_key_parameter(std::string_view target) {
  const std::size_t question = target.find_first_of("?#");
  if (question == std::string_view::npos || target[question] != '?') return std::string(target);
  std::size_t query_end = target.find('#', question);
  if (query_end == std::string_view::npos) query_end = target.size();
  std::string out(target.substr(0, question + 1));
  std::size_t start = question + 1;
  while (start <= query_end) {
    std::size_t amp = target.find('&', start);
    if (amp == std::string_view::npos || amp > query_end) amp = query_end;
    const std::string_view pair = target.substr(start, amp - start);
    if (pair.starts_with("key=")) out += "key=***";
    else out += pair;
    if (amp < query_end) out.push_back('&');
    start = amp + 1;
  }
  out += target.substr(query_end);
  return out;
}

}  // namespace

std::string redact_target_password(std::string_view target) {
  const std::size_t marker = target.find("://");
  const std::size_t rest_at = marker == std::string_view::npos ? 0 : marker + 3;
  const std::string_view rest = target.substr(rest_at);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(target);
  const std::string_view userinfo = authority.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, rest_at));
  out += userinfo.substr(0, colon);
  out += ":***@";
  out += rest.substr(at + 1);
  return out;
}

std::string redact_target(std::string_view target) {
  if (target.find("://") == std::string_view::npos) return std::string(target);
  std::string redacted = redact_target_password(target);
  if (starts_with_ignoring_case(redacted, "gsheet://")) return redact_key_parameter(redacted);
  return redacted;
}

}  // namespace nilvo

/*
 * Sorts a location text into absolute URL, rooted path or anything else, and canonicalises it by
 * that kind. `absolute_url` makes the first decision for the other functions by parsing the text
 * and checking the result, and it is tried before the leading "/" test. URLs then go through the
 * serialiser without their fragment, while paths end in `normalize_path_text`, which works on text
 * alone and never reads the file system. Only `absolutize_location` touches the disk. No state is
 * kept between calls.
 */
#include "nilvo-base/src/target/url.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "nilvo-base/src/target/whatwg_url.hpp"

namespace nilvo {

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
  // An absolute reference has already returned, so only relative ones are joined here. One that
  // does not parse against this base is canonicalised alone.
  if (const auto base_url = absolute_url(*base)) {
    if (const auto resolved = parse_url(reference, &*base_url)) return serialize_url(*resolved, true);
    return normalize_url(reference);
  }
  if (starts_with_slash(*base)) {
    if (starts_with_slash(reference)) return normalize_url(reference);
    // Everything up to the last "/" is the directory: base "/a/b" with reference "c" gives "/a/c",
    // and "/a/b/" gives "/a/b/c". The base begins with "/", so `rfind` always finds one.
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
    // The overload taking `error` reports a failed lookup through it instead of throwing, and such
    // a failure counts as not existing.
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

// Names act as a stack: "/a/./b//../c/" pushes a and b, pops b and pushes c, giving "/a/c/". A
// ".." with nothing left to pop is dropped, so the result never climbs above "/".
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
  // The check on `out` keeps a bare root from becoming "//".
  if (!written.empty() && written.back() == '/' && out.back() != '/') out.push_back('/');
  return out;
}

}  // namespace nilvo

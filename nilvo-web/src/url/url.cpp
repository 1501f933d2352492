/*
 * Reads a saved page's declared URL, maps page URLs to stored file paths and supplies small
 * helpers for names and ids. A URL is first reduced to a path below the site's base, and that path
 * is then widened into the file names that may hold the page. The functions keep no state, and
 * most report input that does not fit as an empty optional.
 */
#include "nilvo-web/src/url/url.hpp"

#include "nilvo-text-html/src/html/html.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

// Looks only at the first match: if it lacks an href, the result is none even when a later link
// has one.
std::optional<Url> link_href_url(const HtmlTree& tree, const std::vector<NodeId>& links) {
  if (links.empty()) return std::nullopt;
  const HtmlElements html(tree);
  const auto href = html.attribute(links.front(), "href");
  if (!href) return std::nullopt;
  std::string text(trim_white_space(*href));
  if (text.size() >= 2 && text.starts_with("//")) text.insert(0, "https:");
  return parse_url(text);
}

// Only the text is folded, so the suffix must already be lower case.
bool ascii_ends_with_folded(std::string_view text, std::string_view lower_suffix) noexcept {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t at = 0; at < tail.size(); ++at) {
    char c = tail[at];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[at]) return false;
  }
  return true;
}

}  // namespace

// The second relation is also tried when a canonical link exists but its href is missing or does
// not parse.
std::optional<Url> canonical_link(const HtmlTree& tree, const HtmlHeadMatches& matches) {
  if (auto url = link_href_url(tree, matches.canonical)) return url;
  return link_href_url(tree, matches.version_of);
}

std::optional<Url> canonical_link(const HtmlTree& tree) { return canonical_link(tree, match_head_elements(tree)); }

std::string serialized_url_path(const Url& url) {
  if (url.path.opaque) return url.path.opaque_text;
  std::string out;
  // Each segment brings its own slash: segments "a" and "" give "/a/", and no segments give an
  // empty string.
  for (const std::string& segment : url.path.segments) out.append("/").append(segment);
  return out;
}

std::optional<std::string> url_host_text(const Url& url) {
  if (!url.host || url.host->kind == UrlHostKind::Empty) return std::nullopt;
  return serialize_host(*url.host);
}

// With base path /docs/ the prefix is /docs. A page path of /docs/a%20b/ decodes to /docs/a b/ and
// gives "a b/index.html"; /docs itself gives "index.html".
std::optional<std::string> stored_path_for_url(const Url& page, const Url& base) {
  // Two URLs without a host compare equal here, since both host texts are none.
  if (page.scheme != base.scheme || url_host_text(page) != url_host_text(base)) return std::nullopt;
  const std::string decoded = decode_utf8_replacing(percent_decode(serialized_url_path(page)));
  const std::string base_path = serialized_url_path(base);
  std::string_view prefix = base_path;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (!std::string_view(decoded).starts_with(prefix)) return std::nullopt;
  const std::string_view remainder = std::string_view(decoded).substr(prefix.size());
  std::string_view stripped = remainder;
  while (stripped.starts_with('/')) stripped.remove_prefix(1);
  std::string out(stripped);
  // Tests the remainder rather than the stripped text, which has already lost its leading slashes:
  // "/" is a directory form too.
  if (remainder.empty() || remainder.ends_with('/')) out += "index.html";
  return out;
}

std::vector<std::string> path_candidates(std::string_view path) {
  std::vector<std::string> out{std::string(path)};
  constexpr std::string_view kIndex = "/index.html";
  if (path.ends_with(kIndex)) {
    out.emplace_back(path.substr(0, path.size() - kIndex.size()));
    return out;
  }
  if (path == "index.html") return out;
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Only the last segment is tested, so v1.2/notes still gains both forms while wiki/a.txt stays
  // alone.
  if (last.find('.') == std::string_view::npos) {
    out.push_back(std::string(path) + ".html");
    out.push_back(std::string(path) + std::string(kIndex));
  }
  return out;
}

std::optional<std::string> url_folder_key(const Url& base) {
  if (!is_special_scheme(base.scheme) || base.scheme == "file" || base.path.opaque) return std::nullopt;
  // Works on a copy and drops what a relative path does not read: bases with paths /a/b?q and /a/c
  // both end in /a and share a key.
  Url folder = base;
  folder.query.reset();
  folder.fragment.reset();
  if (!folder.path.segments.empty()) folder.path.segments.pop_back();
  return serialize_url(folder);
}

bool is_folder_reference(std::string_view href) noexcept {
  if (href.empty()) return false;
  // As a signed char, a byte above 0x7F would be negative and wrongly fall under the 0x20 test.
  const auto first = static_cast<unsigned char>(href.front());
  if (first <= 0x20 || first == '/' || first == '\\' || first == '?' || first == '#') return false;
  return href.find_first_of(":\t\n\r") == std::string_view::npos;
}

bool has_html_extension(std::string_view name) noexcept {
  return ascii_ends_with_folded(name, ".html") || ascii_ends_with_folded(name, ".htm");
}

// Takes the list by value, so moving the found name out touches only this function's copy.
std::optional<std::string> first_html_name(std::vector<std::string> names) {
  for (std::string& name : names)
    if (has_html_extension(name)) return std::move(name);
  return std::nullopt;
}

Value text_list_value(std::span<const std::string> texts) {
  List items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::text(text));
  return list_value(std::move(items));
}

IdPositions id_positions(std::span<const std::int64_t> ids) {
  IdPositions out;
  out.reserve(ids.size());
  // Assignment lets a later duplicate win: ids 7, 9, 7 give 7 at position 2 and 9 at position 1.
  for (std::size_t at = 0; at < ids.size(); ++at) out[ids[at]] = at;
  return out;
}

}  // namespace nilvo

#pragma once

// Page URLs and stored paths: the canonical URL a saved page declares, the
// mapping from a page URL to the path of its saved file under a site's base
// URL (other name: site_relative_path) and the paths that may hold it, and
// three small helpers the stores share (the HTML name test of a listing,
// other name find_html_path; a list value of names; the position index of
// ids).
// Invariants: pure functions without state; nothing fails: what does not
// parse or match is none; URLs are compared only by scheme, host text and
// serialized path, byte for byte.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-text-html/src/meta/meta.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// The first link with rel exactly "canonical", else the first with rel
// exactly "dc:isVersionOf": its trimmed href ("//" taken as "https://")
// parsed as an absolute URL. Only the first matching element is looked at.
std::optional<Url> canonical_link(const HtmlTree& tree, const HtmlHeadMatches& matches);
std::optional<Url> canonical_link(const HtmlTree& tree);

// The path as the URL serialises it, without query and fragment.
std::string serialized_url_path(const Url& url);
// The host text; none for a URL without a host (or with an empty one).
std::optional<std::string> url_host_text(const Url& url);

// The page's path below the base's (characters, not segments), percent-decoded,
// "index.html" for a directory form; none for another scheme or host or a
// path outside the base's.
std::optional<std::string> stored_path_for_url(const Url& page, const Url& base);

// The path, then the directory an ".../index.html" names, or the ".html" and
// "/index.html" forms of an extension-less last segment.
std::vector<std::string> path_candidates(std::string_view path);

// Pages of one folder share the resolution of their common links: against a
// base of a special scheme other than file, a relative path reference reads
// only the base's scheme, user information, host, port and path without its
// last segment. The key is that part of the base as text (equal keys, equal
// resolutions); none for a base of another scheme. A folder reference is not
// empty, has no ":" (so no scheme), no tab or line break, and does not begin
// with "/", "\\", "?", "#" or anything the parser trims.
std::optional<std::string> url_folder_key(const Url& base);
bool is_folder_reference(std::string_view href) noexcept;

// ASCII case folded ends with ".html" or ".htm".
bool has_html_extension(std::string_view name) noexcept;
// The first name with an HTML extension, unchanged.
std::optional<std::string> first_html_name(std::vector<std::string> names);

Value text_list_value(std::span<const std::string> texts);

using IdPositions = std::unordered_map<std::int64_t, std::size_t, KeyedWordHash>;
// Each id to its last position in the list.
IdPositions id_positions(std::span<const std::int64_t> ids);

}  // namespace nilvo

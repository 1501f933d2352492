#pragma once

// Locations compared as text: one place, one canonical text. URLs go through the
// URL component (WHATWG parsing and serialisation, IDNA host names); everything
// else is a path. None of these fails: what cannot be canonicalised comes back
// unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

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

}  // namespace nilvo

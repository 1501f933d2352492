#pragma once

// The entry of the OFD reader: the package opened over its bytes, "OFD.xml"
// read for its documents and the first document body's metadata, each
// document for its pages, templates, default page size, bookmarks and outline,
// then every page's content with its templates' runs ahead of its own. The
// reading is all or nothing. Members are looked up by their exact stored name
// within the zip reader's bound; no name from the package reaches the file
// system. A template used by several pages is parsed once per open.

#include "nilvo-text-ofd/src/error/ofd_error.hpp"
#include "nilvo-text-ofd/src/source/ofd_text.hpp"

#include "nilvo-zip/src/zip/zip.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The member's text; none when it is absent or cannot be opened; the failure
// of reading it is "{member}: {the zip reader's text}".
std::expected<std::optional<std::string>, std::string> read_ofd_member(const ZipArchive& zip, std::string_view member);

// A member name: `name` trimmed, package-absolute when it begins with '/',
// else under `directory` with one leading "./" dropped.
std::string join_package_path(std::string_view directory, std::string_view name);

std::expected<OfdText, OfdError> ofd_text(std::string_view bytes);

}  // namespace nilvo

#pragma once

// Format words: which reader builds which source from a whole decoded text,
// and which word a file's extension stands for.

#include "nilvo-python/src/document/document_source.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo::py {

// The source the text reads as under `format` (matched exactly), or the
// message: "unknown format: {format}", a reader's failure behind its prefix,
// or "not yet supported: format '{format}'" for a word whose reader has not
// landed.
std::expected<DocumentSource, std::string> parse_input_as_format(std::string_view text, std::string_view format);

// The format word for the path's extension (ASCII letters folded), or none.
std::optional<std::string> infer_format_from_extension(std::string_view path);

// The last path component that counts: trailing separators and "." parts are
// skipped; none for an empty path, a root, or a lone ".".
std::optional<std::string_view> last_path_component(std::string_view path);

}  // namespace nilvo::py

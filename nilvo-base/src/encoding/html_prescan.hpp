#pragma once

// The charset an HTML document declares about itself, found before the bytes
// are decoded: an XML declaration at the very start, else a `meta` element in
// the first 1,024 bytes. The label comes back as written, not checked against
// the known encodings; a `meta` label is lower case. The fallbacks when
// nothing is declared belong to the decoder.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// Never fails: whatever does not read as a declaration gives none.
std::optional<std::string> sniff_html_charset(std::string_view bytes);

// `text` starts with `quote`: what follows it up to the next `quote` (or the
// end), trimmed of White_Space.
std::string quoted_text(std::string_view text, char quote);

}  // namespace nilvo

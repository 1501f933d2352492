#pragma once

// Escaping of text for markup output.

#include <string>
#include <string_view>

namespace nilvo {

// "&", "<" and ">" as entities; quotes stay. Element content only.
std::string escape_markup(std::string_view text);

// "&", "<", ">", the double quote and the apostrophe as entities ("&apos;"):
// safe as element content and as an attribute value.
std::string escape_html_text(std::string_view text);

}  // namespace nilvo

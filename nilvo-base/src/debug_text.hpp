#pragma once

// The quoted debug form of a text, as error messages and debug renderings
// show a field value: double quotes around it, escapes inside.

#include <string>
#include <string_view>

namespace nilvo {

// `\"`, `\\`, `\t`, `\r`, `\n` and `\0` escaped; every other non-printable
// character (controls, format characters, separators other than the plain
// space, unassigned and private-use code points, grapheme extenders) as
// `\u{hex}`. A byte that is not part of valid UTF-8 is written `\xhh`.
std::string debug_quote(std::string_view text);

// Appends the quoted form to `out`.
void append_debug_quote(std::string& out, std::string_view text);

}  // namespace nilvo

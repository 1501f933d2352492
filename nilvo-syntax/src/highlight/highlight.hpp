#pragma once

// ANSI colours for query text. A scanner of its own, not the lexer: it never
// fails, keeps every input byte in order and only decides each span's colour.

#include <string>
#include <string_view>

namespace nilvo {

std::string highlight_query(std::string_view text);

}  // namespace nilvo

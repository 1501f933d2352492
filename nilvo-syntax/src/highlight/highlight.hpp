#pragma once

// ANSI colours for query text (the module's `highlight`). A scanner of its own,
// not the lexer: span by span it takes white space, a quoted text, a sigil name
// ("$x", "%y", "@z"), a number with its unit, a push name (".name"), a word, a
// path operator or the first spelling of its operator table that the text starts
// with, and colours built-in words (the catalogue's, with the keywords), texts,
// numbers, operators, paths and names, each coloured span closed by a reset.
// Invariants: it never fails, even on text the lexer refuses; it keeps every
// input byte in order, so the text without the colour codes is the input; it
// only decides each span's colour.

#include <string>
#include <string_view>

namespace nilvo {

std::string highlight_query(std::string_view text);

}  // namespace nilvo

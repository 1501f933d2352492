#pragma once

// The LaTeX reader: a LaTeX source as the text model. One forward scan over
// the source with no macro expansion: sectioning commands become sections,
// blank lines end paragraphs, quote, list, verse, verbatim and bibliography
// environments their blocks, and notes, cross-references, links, citations,
// index terms and labels their inline events; every other command keeps the
// text of its first braced argument or vanishes by a fixed table. Mathematics
// is kept as its source text. Files named by \input or \include are not read.
// Invariants: never fails; every piece is cut next to an ASCII delimiter, so
// valid UTF-8 in gives valid UTF-8 out; arguments read inside arguments nest
// at most `latex_inline_depth` deep (deeper ones keep their raw words), so the
// work is linear in the text times that bound and the stack stays bounded.

#include "nilvo-text/src/model/model.hpp"

#include <cstddef>
#include <string_view>

namespace nilvo {

// How deep arguments read inside arguments are read as LaTeX.
inline constexpr std::size_t latex_inline_depth = 64;

// The model of a LaTeX source (`read_document`, then the builder).
TextModel latex_text(std::string_view text);

// The reader's events for a LaTeX source.
ReaderDocument read_document(std::string_view text);

}  // namespace nilvo

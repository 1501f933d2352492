#pragma once

// The LaTeX reader: a LaTeX source as the text model. One forward scan over
// the source: sectioning commands become sections, blank lines end
// paragraphs, quote, list, verse, verbatim and bibliography environments their
// blocks, tabular environments tables (with the caption of their table float),
// figures and table floats are read in place (a caption a paragraph of its own
// where no tabular takes it), and notes, cross-references, links (\hyperlink
// and \hyperref inside the document, their targets no text), citations, index
// terms and labels their
// inline events, wherever they stand (a note inside \emph, a link's text, a
// heading, an item's label or a caption is called from the block that holds
// it); a note's body is read as blocks (its paragraphs, lists and quotes);
// every other command keeps the text of its first braced argument
// (\texorpdfstring its first only) or vanishes by a fixed table; \thanks is a
// note and \date the document's date. Macros defined by \newcommand,
// \renewcommand, \providecommand and \def are expanded where they are used,
// their arguments put in. Between \documentclass and \begin{document} only
// definitions and the title are read. An environment whose end never comes is
// its \begin as text, and reading goes on. Mathematics ($, \( \), \[ \] and
// the display environments) is kept as its source text. Every scan for a
// closing brace, bracket or \end steps over comments and \verb. Files named
// by \input or \include are not read.
// Invariants: fails only when macro expansion passes its bounds
// (`latex_macro_depth` expansions inside one another, arguments read inside a
// macro's expansion past `latex_inline_depth`, `latex_expansion_bound` bytes or
// `latex_expansion_count` expansions in all); every piece is cut next to an ASCII delimiter, so valid UTF-8
// in gives valid UTF-8 out; arguments read inside arguments nest at most
// `latex_inline_depth` deep (deeper ones keep their raw words), so the work is
// linear in the text (and the expansions) times that bound and the stack
// stays bounded.

#include "nilvo-text/src/model/model.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// How deep arguments read inside arguments are read as LaTeX.
inline constexpr std::size_t latex_inline_depth = 64;
// Macro expansions inside one another, and the bytes all expansions may produce.
inline constexpr std::size_t latex_macro_depth = 64;
inline constexpr std::uint64_t latex_expansion_bound = std::uint64_t{64} << 20;
// Expansions in all: a macro whose every level calls it twice stays within the
// depth and makes few bytes a call, yet its calls double at each level.
inline constexpr std::uint64_t latex_expansion_count = std::uint64_t{1} << 20;

// Why a source is refused: its macros expand too deep or too far ("line N: "
// first, the line of the call that began the expansion).
struct LatexError {
  std::string detail;
  const std::string& text() const noexcept { return detail; }
};

// The model of a LaTeX source (`read_document`, then the builder); its title
// the first \title's, its authors every \author's names.
std::expected<TextModel, LatexError> latex_text(std::string_view text);

// The reader's events for a LaTeX source.
std::expected<ReaderDocument, LatexError> read_document(std::string_view text);

}  // namespace nilvo

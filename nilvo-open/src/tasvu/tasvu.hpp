#pragma once

// The "tasvu:" route: a document read through a gemsu import. The target's
// options are checked first (format=, encoding=, references=), then the
// reading is chosen by format=, else by the DSL dictionary name, else by the
// extension (an XML file by the vocabulary it declares); a format gemsu
// cannot import is refused with the reading that would work. The importers
// are not in this build: a chosen reading refuses with "not yet supported:
// gemsu import '{format}'" once its input has been read.
// Invariants: nothing is read before the options parse, nor for the PDF, OFD
// and no-import refusals; the reference standard of an earlier target never
// survives into this one.

#include "nilvo-open/src/entry/open_entry.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// The whole route on the target after "tasvu:".
OpenResult<OpenedSource> import_into_gemsu(std::string_view target, TargetOptions& options);

// The reading a path's name chooses (the DSL dictionary name, else the
// extension, an XML file by the vocabulary it declares), as the route does
// without format=; the text route hands its gemsu documents here.
OpenResult<OpenedSource> open_tasvu_document(std::string_view path, TargetOptions& options);

// read_text_source with one leading UTF-8 byte-order mark dropped.
OpenResult<std::string> read_text_without_bom(std::string_view path, TargetOptions& options);

}  // namespace nilvo

#pragma once

// The "tasvu:" route: a document read through a gemsu import. The target's
// options are checked first (format=, encoding=, references=, and memory=,
// the reading's memory budget in bytes with an optional k/M/G or Ki/Mi/Gi
// unit, by default `gemsu::default_document_memory`), then the
// reading is chosen by format=, else by the file name's usual extension
// (`import_word_by_name`: ".tei", ".osis.xml", ".bib", ".dsl.dz", …), a bare
// ".xml" by the vocabulary it declares (a double extension such as ".tei.xml"
// decides where it declares none); a format no gemsu import reads (PDF, OFD,
// CoNLL-U, the rest) is refused with the route that reads it. The chosen
// reading gives a text model (nilvo-text-tasvu's readings) or fails under a
// context naming the path: "reading {} as an gemsu document" for gvx files,
// "importing {} through gemsu as {}" when format= chose, "importing {}
// through gemsu" otherwise, "importing {} as a Lingvo DSL dictionary" for a
// dictionary found by its name.
// Invariants: nothing is read before the options parse, nor for the
// refusals; the reference standard of an earlier target never survives into
// this one.

#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// The whole route on the target after "tasvu:"; the caller applies
// references= (kept in `options`) and boxes the model.
OpenResult<TextModel> import_into_gemsu(std::string_view target, TargetOptions& options);

// The reading a path's name chooses (the DSL dictionary name, else the
// extension, an XML file by the vocabulary it declares), as the route does
// without format=; the text and corpus routes hand their gemsu documents here.
OpenResult<TextModel> open_tasvu_model(std::string_view path, TargetOptions& options);

// read_text_source with one leading UTF-8 byte-order mark dropped.
OpenResult<std::string> read_text_without_bom(std::string_view path, TargetOptions& options);

}  // namespace nilvo

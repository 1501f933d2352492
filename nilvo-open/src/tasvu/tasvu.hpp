#pragma once

// The "tasvu:" route: a document read through a gemsu import. The target's
// options are checked first (format=, encoding=, references=, and memory=,
// the reading's memory budget in bytes with an optional k/M/G or Ki/Mi/Gi
// unit, by default `gemsu::default_document_memory`), then the
// reading is chosen by format=, else by the file name's usual extension
// (`import_word_by_name`: ".tei", ".osis.xml", ".bib", ".dsl.dz", …), a bare
// ".xml" by the vocabulary it declares (a double extension such as ".tei.xml"
// decides where it declares none); a format no gemsu import reads (PDF, OFD,
// CoNLL-U, the rest) is refused with the route that reads it. Every file is
// priced before it is read (`file_past_budget`): one whose reading the budget
// cannot hold is refused unread. The chosen
// reading gives a text model (nilvo-text-tasvu's readings) or fails under a
// context naming the path: "reading {} as an gemsu document" for gvx files,
// "importing {} through gemsu as {}" when format= chose, "importing {}
// through gemsu" otherwise, "importing {} as a Lingvo DSL dictionary" for a
// dictionary found by its name.
// A path that goes on inside an archive ("plays.zip/play.tei") reads that
// member, as the lit: and corpus: routes do, and a step below a member that is
// itself an archive goes on inside it ("box.zip/inner.tar.gz/play.tei").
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

// What a reading of XML holds per byte of its file before its import charges
// its own (the text, and the markup library's tree beside it); a reading of
// another text holds its text, one byte a byte.
inline constexpr unsigned xml_held_per_byte = 2;
// The bound of the budget in force when a file's reading cannot fit it (its
// size times `held_per_byte`): every route asks this before it reads the
// file, which is then refused unread. None for a member of an archive, which
// `read_archive_member` asks by its directory's size, nor for a file past
// `whole_file_bound`, whose read refuses it whatever the budget.
std::optional<std::uint64_t> file_past_budget(std::string_view path, unsigned held_per_byte);

// read_text_source with one leading UTF-8 byte-order mark dropped.
OpenResult<std::string> read_text_without_bom(std::string_view path, TargetOptions& options);

// Where a path goes on inside an archive file ("plays.zip/play.tei"): the
// length of the archive's path; none when no leading part of it is one.
std::optional<std::size_t> archive_part_of(std::string_view path);
// A path that goes on inside an archive file ("plays.zip/play.tei"): the
// member's decoded text, or with `bytes` its own bytes; none when no leading
// part of the path is an archive (the reading of the path itself then says
// what is wrong with it). A step below a file member opens that member as an
// archive from its bytes (what `open_archive_bytes` reads) and goes on inside
// it, up to `nested_archive_depth_bound` archives inside the outermost, every
// level under one budget of decompressed bytes and with its member's size and
// held bytes asked of the memory budget, as the member at the end is. A member
// an archive does not hold (or a step into one that is no archive) is refused
// "reading {path}: {archive} holds no member {member}", the archive named by
// its nested path ("box.zip/inner.tar.gz"), as is an inner archive that cannot
// be opened ("reading {path}: {archive}: {reason}") and one past the bound.
std::optional<OpenResult<std::string>> read_archive_member(std::string_view path, TargetOptions& into, bool bytes);
// The member's text (its byte-order mark dropped) when the path goes on
// inside an archive, else `read_text_without_bom`.
OpenResult<std::string> read_document_text(std::string_view path, TargetOptions& options);

}  // namespace nilvo

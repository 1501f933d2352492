#pragma once

// What a document is before it is read: the vocabulary an XML text declares
// (its "XML identity": the root's default namespace, else the DOCTYPE, else
// the root's name), the import a file name's usual extension stands for, and
// whether a file name is a DSL dictionary's.
// Invariants: the identity scan reads only up to the root's start tag and
// never fails; malformed input gives none.

#include <optional>
#include <string_view>

namespace nilvo {

// One of "tei", "docbook", "jats", "usx", "osis", "fb2", "rnc",
// "opencorpora", "proiel"; none when the text declares none of them.
std::optional<std::string_view> detect_xml_identity(std::string_view text);

// The final path component, ASCII letters lowered, ends in ".dsl" or
// ".dsl.dz"; false without a final component or when it is not UTF-8.
bool is_dsl_path(std::string_view path);

// The import word the final path component's usual extension stands for,
// ASCII letters lowered: "tei" (.tei, .tei.xml), "osis" (.osis, .osis.xml),
// "usx", "usfm" (.usfm, .sfm), "docbook" (.docbook, .dbk, .docbook.xml),
// "jats" (.jats, .nxml, .jats.xml), "fb2", "bib", "dsl" (.dsl, .dsl.dz),
// "gvx" (.gvx, .gvk), "docx" and the markup words "md" (.md, .markdown),
// "djot" (.dj, .djot), "html" (.htm, .html), "rst", "org". None for a bare
// ".xml", whose text decides, and for every other name.
std::optional<std::string_view> import_word_by_name(std::string_view path);

}  // namespace nilvo

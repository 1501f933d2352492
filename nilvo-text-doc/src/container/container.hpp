#pragma once

// The Word 97 container: the compound file's streams, the File Information
// Block, the piece table of the table stream and the pieces' text decoded to
// one character stream (main story, then footnotes, ...), the footnote and
// endnote reference and text positions, the text boxes (their stretches of the
// text-box story and where their shapes stand), the paragraph properties the reader
// needs for structure (table cells and rows, list membership, style), the
// heading styles and list kinds, and the summary property set as metadata.
// Streams come from the archive package's compound-file reader by name.
// A Word 6/95 file saved whole is read as its one run of 8-bit text, each
// run in its font's character set; a fast-saved one and Word 2 files are
// named and refused, never guessed at.
// Invariants: every offset, count and size read from the file is checked
// against the stream it points into (sums in 64 bits, so none wraps); ranges
// past a stream's end are cut; nothing is reserved from a declared size, so
// the character stream never holds more characters than the pieces' bytes.
// Only the `DocError`s end a reading; a missing or damaged summary stream
// gives fewer metadata, never an error.

#include "nilvo-archive/src/cfb/cfb.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// What a paragraph mark carries for the reader: its style, table and list place.
struct DocParagraphProps {
  std::uint16_t istd = 0;
  bool in_table = false;
  bool row_end = false;         // the mark closes a table row, not a cell
  bool header_row = false;      // the row it closes repeats as the table's header (sprmTTableHeader)
  std::uint32_t table_depth = 0;  // 1 for an outer table's paragraphs
  bool inner_row_end = false;
  std::uint16_t ilfo = 0;       // 0: not a list paragraph
  std::uint8_t ilvl = 0;
};

// A run of file positions [fc_start, fc_end) whose paragraph marks share their properties.
struct DocParagraphRun {
  std::uint32_t fc_start = 0;
  std::uint32_t fc_end = 0;
  DocParagraphProps props;
};

// Where a piece's characters sit in the WordDocument stream.
struct DocPiece {
  std::uint32_t cp_start = 0;
  std::uint32_t cp_end = 0;
  std::uint32_t fc = 0;  // byte offset of the first character
  bool compressed = false;
};

// A text box: its characters' positions in the stream, and the main-story position of the shape holding it
// (none when no shape of the main story names it).
struct DocTextBox {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::optional<std::uint32_t> anchor;
};

struct DocStories {
  std::u32string chars;  // every piece's characters, in piece-table order
  std::uint32_t main_length = 0;
  std::uint32_t footnote_length = 0;
  std::uint32_t comment_start = 0;  // the comment story's first position (after headers and macros)
  std::uint32_t comment_length = 0;
  std::uint32_t endnote_start = 0;  // the endnote story's first position (after headers and comments)
  std::uint32_t endnote_length = 0;
  std::vector<std::uint32_t> comment_bounds;   // relative to the comment story's start
  std::vector<std::uint32_t> footnote_bounds;  // relative to the footnote story's start
  std::vector<std::uint32_t> endnote_bounds;   // relative to the endnote story's start
  // Main-story positions of the reference marks, in note order; none read when
  // the tables are absent (every mark is then a footnote, numbered in order).
  std::optional<std::vector<std::uint32_t>> footnote_refs;
  std::optional<std::vector<std::uint32_t>> endnote_refs;
  std::vector<DocTextBox> text_boxes;  // in the text-box story's order
  std::vector<DocPiece> pieces;             // by position
  std::vector<DocParagraphRun> paragraph_runs;  // by file position; empty when the file has none
  std::vector<std::uint8_t> heading_levels;  // by style index: 1-9 for the built-in headings, else 0
  std::vector<std::pair<std::int32_t, std::vector<bool>>> list_kinds;  // by list id: per level, numbered
  std::vector<std::int32_t> list_ids;       // by list-override index - 1
  TextMetadata metadata;

  // The properties of the paragraph whose mark stands at `cp`; none without paragraph runs.
  std::optional<DocParagraphProps> paragraph_props(std::uint32_t cp) const;
  // The heading level (1-9) of a style index, 0 when it is no heading.
  std::uint8_t heading_level(std::uint16_t istd) const noexcept;
  // Whether level `ilvl` of the list an override names is numbered (not bulleted).
  bool numbered_list(std::uint16_t ilfo, std::uint8_t ilvl) const noexcept;
};

enum class DocErrorKind : std::uint8_t {
  NotCompound,
  NoWordDocument,
  BadFib,
  MissingTable,
  BadPieceTable,
  Encrypted,
  OldWord,         // the Word 6/95 ident under a FIB of another version
  FastSavedWord6,  // a Word 6/95 document kept in pieces
  Word2,    // a Word for Windows 1 or 2 file (no compound file)
};

struct DocError {
  DocErrorKind kind = DocErrorKind::NotCompound;
  std::string detail;      // the compound-file error, the table stream's name or the piece-table detail
  std::uint16_t ident = 0;  // BadFib
  std::string message() const;
};

// A stream directly under the root, given as "/" and its name, read whole;
// none when it is missing or its reading fails (the cause is dropped).
std::optional<std::string> read_stream(const CompoundFile& file, std::string_view path);

// The code page a Word language identifier stands for.
std::string_view word_code_page_label(std::uint16_t lid) noexcept;

// Decodes one byte of compressed (8-bit) text: in Word 97 the fixed mapping
// of 0x82-0x9F first (Word 6/95 has none), else the code page; a byte the code
// page cannot decode alone is
// U+FFFD. Of an East Asian code page, such a byte is a lead byte (`lead`,
// asked first where 8-bit text may hold pairs), and `pair` decodes it with
// its trail byte.
class CompressedDecoder {
 public:
  CompressedDecoder(Encoding encoding, bool word97);
  char32_t operator()(unsigned char byte) const noexcept { return table_[byte]; }
  bool lead(unsigned char byte) const noexcept { return lead_[byte]; }
  // The character of a lead and trail byte; none when they make none.
  std::optional<char32_t> pair(unsigned char lead, unsigned char trail) const;

 private:
  char32_t table_[256] = {};
  bool lead_[256] = {};
  Encoding encoding_;
  bool multi_byte_ = false;
};

// Title, subject, author, keywords and comments of the summary property set,
// and the date of the user-defined properties;
// type-30 strings without a code-page property decode with `fallback`.
TextMetadata read_summary_metadata(const CompoundFile& file, Encoding fallback);

// The file is a Word for Windows 1 or 2 document: a flat file, not a compound one.
bool is_word2_file(std::string_view bytes) noexcept;

// The whole reading of a document held in memory.
std::expected<DocStories, DocError> read_doc_stories(std::string bytes);

}  // namespace nilvo

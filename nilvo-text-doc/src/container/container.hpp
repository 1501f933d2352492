#pragma once

// The Word 97 container: the compound file's streams, the File Information
// Block, the piece table of the table stream and the pieces' text decoded to
// one character stream (main story, then footnotes, ...), the footnote-text
// positions, and the summary property set as metadata. Streams come from the
// archive package's compound-file reader by name.
// Invariants: every offset, count and size read from the file is checked
// against the stream it points into (sums in 64 bits, so none wraps); ranges
// past a stream's end are cut; nothing is reserved from a declared size, so
// the character stream never holds more characters than the pieces' bytes.
// Only the six `DocError`s end a reading; a missing or damaged summary stream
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

struct DocStories {
  std::u32string chars;  // every piece's characters, in piece-table order
  std::uint32_t main_length = 0;
  std::uint32_t footnote_length = 0;
  std::vector<std::uint32_t> footnote_bounds;  // relative to the footnote story's start
  TextMetadata metadata;
};

enum class DocErrorKind : std::uint8_t {
  NotCompound,
  NoWordDocument,
  BadFib,
  MissingTable,
  BadPieceTable,
  Encrypted,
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

// Decodes one byte of compressed (8-bit) text: the fixed mapping of 0x82-0x9F
// first, else the code page; a byte the code page cannot decode alone is U+FFFD.
class CompressedDecoder {
 public:
  explicit CompressedDecoder(Encoding encoding);
  char32_t operator()(unsigned char byte) const noexcept { return table_[byte]; }

 private:
  char32_t table_[256] = {};
};

// Title, subject, author, keywords and comments of the summary property set;
// type-30 strings without a code-page property decode with `fallback`.
TextMetadata read_summary_metadata(const CompoundFile& file, Encoding fallback);

// The whole reading of a document held in memory.
std::expected<DocStories, DocError> read_doc_stories(std::string bytes);

}  // namespace nilvo

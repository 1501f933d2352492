#pragma once

// The HWP 5 reader: a compound file of tagged record streams into the content
// records the HWPX reader also makes, and so into the text model. The file
// header is checked (signature, compressed, password and distribution bits: a
// password is refused by name; a distribution document's sections are its
// ViewText streams, decrypted as the format documents them, or it is refused
// by name when they do not decrypt to records), the document
// information gives the paragraph shapes and numbering definitions, each body
// text section (in section number order) is inflated, split into records and
// walked paragraph by paragraph (text with its control codes, notes, tables,
// hyperlinks, bookmarks), and the summary properties give the metadata.
// Invariants: records view the section buffer, nothing is reserved from a
// declared size; a stream inflates into at most `hwp5_inflate_bound` bytes
// (past it, the output so far) and splits into at most `hwp5_record_bound`
// records (more fail the reading: 24 bytes a view); note bodies and table cells are walked at most
// `hwp5_nesting_bound` deep (deeper ones are skipped); a column span or a row
// number counts as at most 1,024; the summary reader looks at 64 entries; only
// the four container faults and a stream of too many records fail a reading.

#include "nilvo-archive/src/cfb/cfb.hpp"
#include "nilvo-text-hwpx/src/content/content.hpp"
#include "nilvo-text-hwpx/src/hwpx/hwpx.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// Record tags after the format's names.
inline constexpr std::uint16_t hwptag_numbering = 23;
inline constexpr std::uint16_t hwptag_para_shape = 25;
inline constexpr std::uint16_t hwptag_para_header = 66;
inline constexpr std::uint16_t hwptag_para_text = 67;
inline constexpr std::uint16_t hwptag_ctrl_header = 71;
inline constexpr std::uint16_t hwptag_list_header = 72;

inline constexpr std::uint64_t hwp5_inflate_bound = 256ull << 20;
inline constexpr std::size_t hwp5_record_bound = std::size_t{1} << 22;
inline constexpr std::uint32_t hwp5_nesting_bound = 512;
inline constexpr std::uint32_t hwp5_span_bound = 1024;

struct HwpRecord {
  std::uint16_t tag = 0;
  std::uint16_t level = 0;
  // The records after it of a greater level, up to the first that is not:
  // its extent, found once when the stream is split, so no walk rescans it.
  std::uint32_t descendants = 0;
  std::string_view data;  // a view of the stream, maybe shorter than declared
};

struct HwpFieldRange {
  std::size_t start = 0;  // bytes into the paragraph's UTF-8 text
  std::optional<std::size_t> end;  // none while open
};

// What every paragraph walk of one reading shares.
struct Hwp5Walk {
  const HwpParagraphStyles& styles;
  std::vector<HwpNote>& notes;
  std::uint64_t note_counter = 0;
  std::uint32_t depth = 0;  // note bodies and cells being walked now
};

// At most `hwp5_record_bound` + 1 records: one more than the bound says the
// stream holds too many, and no more are made.
std::vector<HwpRecord> split_records(std::string_view bytes);
// Appends one paragraph text record's text and field ranges.
void decode_para_text(std::string_view data, std::string& text, std::vector<HwpFieldRange>& field_ranges);
// The string whose 16-bit unit count stands at `offset`; none when it does not fit.
std::optional<std::string> read_wchar_string(std::string_view data, std::size_t offset);
// The paragraphs of every paragraph header no other one claims (a section, a
// note body, a table cell), one nesting level deeper for the walk.
std::vector<HwpParagraph> walk_record_list(std::span<const HwpRecord> records, Hwp5Walk& walk);
// The paragraph whose header is records[index], then its table paragraphs;
// and the index after its descendants.
std::pair<std::vector<HwpParagraph>, std::size_t> walk_paragraph(std::span<const HwpRecord> records, std::size_t index,
                                                                 Hwp5Walk& walk);

std::expected<HwpContent, HwpxError> read_hwp5(std::string_view bytes);
bool is_hwp5(std::string_view bytes);
std::optional<std::string> read_hwp5_stream(const CompoundFile& file, std::string_view path);
// Raw deflate when `compressed`; a stream that fails keeps its partial output,
// or its own bytes when nothing came out.
std::string inflate_if_compressed(std::string bytes, bool compressed);
// A distribution document's ViewText stream without its encryption: the key
// is made from the 256-byte record it opens with, the rest is AES-128 (ECB).
std::expected<std::string, HwpxError> decrypt_view_text(std::string_view stream);
// Every stream's path, in the directory's order.
std::vector<std::string> list_streams(const CompoundFile& file);
// The summary property set's title, subject, creator, keyword and description.
HwpMetadataPairs read_hwp_summary(std::string_view stream);

// The whole file into the model.
std::expected<TextModel, HwpxError> hwp_text(std::string_view bytes);

}  // namespace nilvo

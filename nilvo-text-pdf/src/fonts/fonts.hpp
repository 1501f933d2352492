#pragma once

// PDF font decoders: what turns the character codes of a shown string into
// text. A font with a ToUnicode map decodes through that map (its "bfchar" and
// "bfrange" sections, read by hand, and the "cidchar" and "cidrange" ones some
// writers put there, a decimal code point for a destination); a map with no
// usable line counts as none. A simple font without one decodes by its
// declared encoding: /WinAnsiEncoding, /MacRomanEncoding, /StandardEncoding,
// or a dictionary's /BaseEncoding with /Differences whose glyph names read
// through the Adobe Glyph List (glyphs.hpp); the Symbol font without an
// encoding by its own. A simple font that declares none gives its printable
// ASCII bytes (printable ASCII is also the base under /Differences without a
// /BaseEncoding). A composite ("Type0") font without a map gives no text at
// all, unless its predefined CMap's codes are
// Unicode (UniJIS-UCS2-H, UniGB-UTF16-H, …: read as UTF-16, UTF-8 or UTF-32),
// or its codes are CIDs of an Adobe CJK collection (Japan1, GB1, CNS1,
// Korea1) by Identity or by another predefined CMap (90ms-RKSJ-H, GBK-EUC-H,
// …: codes of one to four bytes): read through the collection's characters,
// cid.hpp; or it is an Identity font of another collection that embeds a
// TrueType program: read by its CID-to-glyph map and the program's Unicode
// cmap, each glyph its lowest character.
//
// Kept true:
// - Nothing fails: an unreadable font, resource dictionary or map reduces to a
//   smaller table or map.
// - Every PDF object is read through the object reader (nilvo-pdf).
// - A map's sections are read as tokens, whatever their line breaks: pairs
//   (source, destination) in "bfchar", threes (low, high, destination or an
//   array of destinations, one per code) in "bfrange".
// - A map holds at most 65,792 range keys (every one- and two-byte code) plus
//   one key per character pair; ranges are applied last-first, each code written
//   once, so the work is bounded by the keys plus the pairs, whatever the ranges
//   claim. A destination's text comes from at most its own token's bytes.

#include "nilvo-pdf/src/reader/reader.hpp"
#include "nilvo-text-pdf/src/fonts/cid.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// Byte strings as keys, looked up by view without a copy.
struct PdfBytesHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using PdfCodeMap = std::unordered_map<std::string, std::string, PdfBytesHash, std::equal_to<>>;

// A ToUnicode map read: bytes per code (at least 1) and code → UTF-8 text.
struct PdfToUnicodeMap {
  std::size_t code_width = 1;
  PdfCodeMap code_map;
};

// `unicode`: a composite font whose predefined CMap's codes are Unicode
// (the Uni…-UCS2, -UTF16, -UTF8 and -UTF32 CMaps), read as that form.
// `collection`: a composite font whose codes are CIDs of an Adobe CJK
// collection (Identity, or a predefined CMap's), read CID by CID through the
// collection's characters.
enum class PdfFontDecoderKind : std::uint8_t { cmap, printable_ascii, encoding, unicode, collection, none };

enum class PdfUnicodeForm : std::uint8_t { utf16be, utf8, utf32be };

// Widths of a composite font's glyphs: CIDs lo to hi, in thousandths of the font size.
struct PdfWidthRange {
  std::uint32_t lo;
  std::uint32_t hi;
  double width;
};

struct PdfFontDecoder {
  PdfFontDecoderKind kind = PdfFontDecoderKind::none;
  std::size_t code_width = 1;  // cmap only
  PdfCodeMap code_map;         // cmap only
  std::vector<std::string> byte_texts;  // encoding only: the text of each byte, 256 of them
  PdfUnicodeForm form = PdfUnicodeForm::utf16be;  // unicode only
  const PdfCidCollection* collection = nullptr;   // collection only
  const PdfPredefinedCmap* predefined = nullptr;  // collection only: codes to CIDs (Identity where none)

  // Glyph widths, thousandths of the font size, for placing what follows a
  // shown string. None known: a simple font without /Widths that is no
  // standard font, or vertical writing.
  bool widths_known = false;
  bool composite = false;            // codes are CIDs (through `predefined`, else read big-endian)
  std::vector<double> byte_widths;   // simple fonts: 256
  std::vector<PdfWidthRange> cid_widths;  // composite fonts: sorted by lo
  double default_width = 0;          // a code without a width of its own
};

// The advance of one code (its bytes), thousandths of the font size.
double pdf_code_width(const PdfFontDecoder& decoder, std::string_view code);

// How many bytes the code at the start of `bytes` (not empty) spans: by the
// predefined CMap's code space, else the decoder's code width (1 for a
// simple font); never past the end.
std::size_t pdf_code_length(const PdfFontDecoder& decoder, std::string_view bytes);

// A page's fonts by resource name (the key's bytes, without the slash).
using PdfFontTable = std::unordered_map<std::string, std::shared_ptr<const PdfFontDecoder>, PdfBytesHash, std::equal_to<>>;

// Decoders of indirect font objects, kept for one extraction so a font shared
// by pages is analysed once (the answer depends on the font object alone).
using PdfFontCache = std::map<PdfObjectId, std::shared_ptr<const PdfFontDecoder>>;

// The width and code map of a ToUnicode CMap text (UTF-8).
PdfToUnicodeMap parse_to_unicode_cmap(std::string_view text);

// The text of each byte (256) under a simple font's declared encoding; none
// when it declares none that is read (nor is the Symbol font).
std::optional<std::vector<std::string>> encoding_texts(const PdfDocument& document, const PdfObject& font);

// Fills the decoder's widths from the font: /Widths with /FirstChar (and the
// descriptor's /MissingWidth) or a standard font's metrics for a simple font;
// /W and /DW of the descendant of a composite font written horizontally by
// Identity-H or another predefined CMap.
void read_widths(const PdfDocument& document, const PdfObject& font, PdfFontDecoder& decoder);

// The decoder of one font dictionary (or a stream's dictionary).
PdfFontDecoder pdf_font_decoder(const PdfDocument& document, const PdfObject& font);

// The page's font table: its own in-place resources, else the first resource
// dictionary it or a page-tree node above refers to. Empty when nothing reads.
PdfFontTable build_pdf_font_table(const PdfDocument& document, PdfObjectId page, PdfFontCache* cache = nullptr);

// The font table of a resource dictionary (a form XObject's /Resources).
PdfFontTable pdf_resource_fonts(const PdfDocument& document, const PdfObject& resources, PdfFontCache* cache = nullptr);

// The text of a shown string; none for the none decoder.
std::optional<std::string> decode_pdf_string(const PdfFontDecoder& decoder, std::string_view bytes);

}  // namespace nilvo

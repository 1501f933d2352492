#pragma once

// PDF font decoders: what turns the character codes of a shown string into
// text. A font with a ToUnicode map decodes through that map (its "bfchar" and
// "bfrange" sections, read by hand, and the "cidchar" and "cidrange" ones some
// writers put there, a decimal code point for a destination); a map with no
// usable line counts as none, and a simple font's codes its map leaves out
// read by the font's encoding. A simple font without one decodes by its
// declared encoding: /WinAnsiEncoding, /MacRomanEncoding, /StandardEncoding,
// or a dictionary's /BaseEncoding with /Differences whose glyph names read
// through the Adobe Glyph List (glyphs.hpp); where it declares none (or no
// base), by its own: the Symbol font's, Standard for the Latin standard
// fonts, an embedded Type 1 program's built-in encoding (its clear text's
// "dup 12 /fi put"). A Type 3 font's glyphs named by number ("a65", as pdfTeX
// names a bitmap font's) read as the codes of the TeX encoding the numbers
// show (T1 or OT1), else as the characters of their numbers. A simple font
// that declares none gives its printable
// ASCII bytes (printable ASCII is also the base under /Differences without a
// /BaseEncoding). A composite ("Type0") font without a map gives no text at
// all, unless its predefined CMap's codes are
// Unicode (UniJIS-UCS2-H, UniGB-UTF16-H, …: read as UTF-16, UTF-8 or UTF-32),
// or its codes are CIDs of an Adobe CJK collection (Japan1, GB1, CNS1,
// Korea1) by Identity or by another predefined CMap (90ms-RKSJ-H, GBK-EUC-H,
// …: codes of one to four bytes): read through the collection's characters,
// cid.hpp; or it is an Identity font of another collection that embeds a
// TrueType program: read by its CID-to-glyph map and the program's Unicode
// cmap, each glyph its lowest character. A composite font whose map gives
// Arabic letters, over an embedded TrueType program, keeps for each such
// code whether its glyph is the program's own for the letter (its cmap's)
// or a joining form: what the page's lines learn of whether a run was shaped.
//
// Kept true:
// - Nothing fails: an unreadable font, resource dictionary or map reduces to a
//   smaller table or map. Only the fonts' bound refuses (`PdfFontCache`).
// - Every PDF object is read through the object reader (nilvo-pdf).
// - A map's sections are read as tokens, whatever their line breaks: pairs
//   (source, destination) in "bfchar", threes (low, high, destination or an
//   array of destinations, one per code) in "bfrange".
// - A map keeps its ranges as ranges: overlapping ones are cut to the codes
//   no later one takes (later entries win, ranges over characters), in work
//   and memory by the statements, whatever codes they claim; a code is found
//   by binary search. A destination's text comes from at most its own
//   token's bytes.
// - A map is read once per stream, an embedded program once per program,
//   however many fonts name it; a program's built-in encoding is one copy for
//   every font that reads it unchanged. A font is read once, whether an
//   indirect object or written in place; what the cache holds is charged to
//   its bound.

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

// A run of one- or two-byte codes, lo to hi, mapped alike; `k` below is a
// code's place in the statement it came from (lo's is `first`).
// - `unit`: UTF-16 unit `value` + k (16 bits), an unpaired surrogate U+FFFD;
// - `bump`: `texts[value]` (UTF-16BE bytes) with its last byte increased by k;
// - `item`: `texts[value + k]` (UTF-8);
// - `code_point`: the character `value` + k.
struct PdfCodeRange {
  enum class Kind : std::uint8_t { unit, bump, item, code_point };
  std::uint32_t lo;
  std::uint32_t hi;
  std::uint32_t first;
  std::uint32_t value;
  std::uint8_t length;
  Kind kind;
};

// A ToUnicode map read: bytes per code (at least 1), its ranges as ranges
// (disjoint, by length then lo, looked up by binary search) and its single
// codes (by code, UTF-8 text); a range wins over a single code.
struct PdfToUnicodeMap {
  std::size_t code_width = 1;
  std::vector<PdfCodeRange> ranges;
  std::vector<std::string> texts;
  std::vector<std::pair<std::string, std::string>> chars;

  bool empty() const noexcept { return ranges.empty() && chars.empty(); }
  // Appends the code's text; false where the map has none for it.
  bool append(std::string_view code, std::string& out) const;
  // What the map holds in memory, bytes.
  std::uint64_t held_bytes() const noexcept;
  // Every code mapped and its text, by code (for checks: as large as the codes).
  std::vector<std::pair<std::string, std::string>> entries() const;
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
  std::shared_ptr<const PdfToUnicodeMap> map;  // cmap only
  // encoding: the text of each byte, 256 of them; cmap (a simple font's):
  // the encoding's, for the codes its map leaves out, else none. An embedded
  // program's built-in encoding, read unchanged, is the one copy every font
  // naming the program shares (`shared_texts`: held and counted by the cache).
  std::shared_ptr<const std::vector<std::string>> byte_texts;
  bool shared_texts = false;
  PdfUnicodeForm form = PdfUnicodeForm::utf16be;  // unicode only
  const PdfCidCollection* collection = nullptr;   // collection only
  const PdfPredefinedCmap* predefined = nullptr;  // collection only: codes to CIDs (Identity where none)

  // Glyph widths, thousandths of the font size, for placing what follows a
  // shown string. None known: a simple font without /Widths that is no
  // standard font, or vertical writing.
  bool widths_known = false;
  // A composite font by a ToUnicode map over an embedded TrueType program:
  // its codes of one Arabic letter each, by code, and whether the code's
  // glyph is the program's own for the letter alone (its cmap's) rather than
  // a joining form. Letters that join drawn so were not shaped, so neither
  // were they turned to the page's order (a shaper's work). Empty elsewhere.
  std::vector<std::pair<std::uint16_t, bool>> arabic_codes;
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

// What the fonts of one document may hold in memory (decoders, maps, tables).
inline constexpr std::uint64_t pdf_document_font_limit = std::uint64_t{256} << 20;

// What one extraction has read of its fonts, each once: decoders of indirect
// font objects (the answer depends on the font object alone) and of direct
// ones (by the object that holds them and their resource name), maps by their
// ToUnicode stream, by their embedded program and CID-to-glyph map, and the
// built-in encodings of embedded Type 1 programs; with the bytes they hold.
// Past `limit`, `past_limit` says so and nothing more is kept.
struct PdfFontCache {
  std::map<PdfObjectId, std::shared_ptr<const PdfFontDecoder>> fonts;
  std::map<std::pair<PdfObjectId, std::string>, std::shared_ptr<const PdfFontDecoder>> direct;
  std::map<PdfObjectId, std::shared_ptr<const PdfToUnicodeMap>> maps;
  std::map<std::pair<PdfObjectId, PdfObjectId>, std::shared_ptr<const PdfToUnicodeMap>> programs;
  std::map<PdfObjectId, std::shared_ptr<const std::vector<std::string>>> built_in;
  std::uint64_t held = 0;
  std::uint64_t limit = pdf_document_font_limit;
  bool over = false;  // a table being built passed the bound

  bool past_limit() const noexcept { return over || held > limit; }
  void charge(std::uint64_t bytes) noexcept { held += bytes; }
};

// The refusal of a document whose fonts hold more than `limit` bytes.
std::string pdf_font_limit_message(std::uint64_t limit);

// The width and code map of a ToUnicode CMap text (UTF-8).
PdfToUnicodeMap parse_to_unicode_cmap(std::string_view text);

// The text of each byte (256) under a simple font's declared encoding; none
// when it declares none that is read (nor is the Symbol font). `shared`, where
// given, says the texts are an embedded program's built-in encoding the cache
// holds (and has counted).
std::shared_ptr<const std::vector<std::string>> encoding_texts(const PdfDocument& document, const PdfObject& font,
                                                               PdfFontCache* cache = nullptr, bool* shared = nullptr);

// Fills the decoder's widths from the font: /Widths with /FirstChar (and the
// descriptor's /MissingWidth) or a standard font's metrics for a simple font;
// /W and /DW of the descendant of a composite font written horizontally by
// Identity-H or another predefined CMap.
void read_widths(const PdfDocument& document, const PdfObject& font, PdfFontDecoder& decoder);

// The decoder of one font dictionary (or a stream's dictionary); its maps
// and programs read through the cache where one is given.
PdfFontDecoder pdf_font_decoder(const PdfDocument& document, const PdfObject& font, PdfFontCache* cache = nullptr);

// What a decoder holds in memory, bytes (a shared map or built-in encoding not counted).
std::uint64_t pdf_decoder_bytes(const PdfFontDecoder& decoder) noexcept;

// The page's font table: its own in-place resources, else the first resource
// dictionary it or a page-tree node above refers to. Empty when nothing reads.
PdfFontTable build_pdf_font_table(const PdfDocument& document, PdfObjectId page, PdfFontCache* cache = nullptr);

// What one entry of a font table holds in memory (a node: key, shared pointer, link, hash; its bucket).
inline constexpr std::uint64_t pdf_font_entry_bytes = 96;

// What a font table holds in memory, bytes (its decoders not counted).
std::uint64_t pdf_font_table_bytes(const PdfFontTable& table) noexcept;

// The font table of a resource dictionary (a form XObject's /Resources);
// with a cache, building stops once the cache is past its bound.
PdfFontTable pdf_resource_fonts(const PdfDocument& document, const PdfObject& resources, PdfFontCache* cache = nullptr);

// What a shown string's Arabic letters say of the glyphs they are drawn
// by: one of them is the program's own for the letter (1), one is another
// (2), both (3); none known (0).
unsigned pdf_arabic_glyphs(const PdfFontDecoder& decoder, std::string_view bytes);

// The text of a shown string; none for the none decoder.
std::optional<std::string> decode_pdf_string(const PdfFontDecoder& decoder, std::string_view bytes);

}  // namespace nilvo

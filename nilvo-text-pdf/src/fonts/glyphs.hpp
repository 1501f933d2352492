#pragma once

// The character tables of simple fonts: glyph names to Unicode (the Adobe
// Glyph List, sorted by name for a binary search) and the built-in encodings
// as a code point per byte (0 where the encoding leaves the byte undefined),
// and the standard fonts' glyph widths.
// The data is generated (scripts/gen_pdf_encodings.py).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

// The name's characters are `size` bytes at `offset` in pdf_glyph_name_text:
// a table of pointers would be relocated, its pages written, at every load of
// the library, PDF or not.
struct PdfGlyphName {
  std::uint16_t offset;
  std::uint8_t size;
  char32_t first;
  char32_t second;  // 0 for a name of one character

  std::string_view name() const noexcept;
};

extern const char pdf_glyph_name_text[];
extern const PdfGlyphName pdf_glyph_names[];
extern const std::size_t pdf_glyph_name_count;

inline std::string_view PdfGlyphName::name() const noexcept { return {pdf_glyph_name_text + offset, size}; }
extern const char32_t pdf_standard_encoding[256];
extern const char32_t pdf_win_ansi_encoding[256];
extern const char32_t pdf_mac_roman_encoding[256];
extern const char32_t pdf_symbol_encoding[256];

// A standard font's glyph widths (thousandths of the font size) by code
// point, ascending.
struct PdfGlyphWidth {
  char32_t code_point;
  unsigned short width;
};

struct PdfStandardFont {
  std::string_view name;
  const PdfGlyphWidth* widths;
  std::size_t count;
};

extern const PdfStandardFont pdf_standard_fonts[];
extern const std::size_t pdf_standard_font_count;

// The text a glyph name stands for: up to the first period, each part between
// underscores by the list, or "uniXXXX…" (four hex digits a character) or
// "uXXXX" to "uXXXXXX"; ligatures of f (U+FB00 to U+FB04) as their letters, so
// words read whole. Empty for a name none of these reads.
std::string pdf_glyph_text(std::string_view name);

// Appends one code point of a simple font's character, a ligature of f as its letters.
void append_pdf_glyph_code_point(std::string& out, char32_t code_point);

}  // namespace nilvo

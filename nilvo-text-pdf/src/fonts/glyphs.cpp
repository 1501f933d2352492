/*
 * Reads a glyph name as UTF-8: pdf_glyph_text drops any suffix from the first period and hands the
 * parts between underscores to append_part. That tries the name table first, then the hex forms. A
 * part that fails adds nothing, and the parts after it are still read.
 */
#include "nilvo-text-pdf/src/fonts/glyphs.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <optional>

namespace nilvo {
namespace {

std::optional<char32_t> hex_number(std::string_view digits) {
  char32_t n = 0;
  for (char c : digits) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) return std::nullopt;
    // Cannot overflow: callers pass four to six digits, so n stays within 24 bits.
    n = n * 16 + static_cast<char32_t>(v);
  }
  return n;
}

bool scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void append_part(std::string& out, std::string_view part) {
  const PdfGlyphName* begin = pdf_glyph_names;
  const PdfGlyphName* end = pdf_glyph_names + pdf_glyph_name_count;
  const PdfGlyphName* hit =
      std::lower_bound(begin, end, part, [](const PdfGlyphName& g, std::string_view n) { return g.name() < n; });
  if (hit != end && hit->name() == part) {
    append_pdf_glyph_code_point(out, hit->first);
    if (hit->second != 0) append_utf8(out, hit->second);
    return;
  }
  if (part.size() >= 7 && part.starts_with("uni") && (part.size() - 3) % 4 == 0) {
    // Collected apart, so a bad group late in the name leaves out untouched: "uni0041D800" adds
    // nothing, not "A".
    std::string text;
    for (std::size_t at = 3; at < part.size(); at += 4) {
      const auto c = hex_number(part.substr(at, 4));
      if (!c || !scalar(*c)) return;
      append_pdf_glyph_code_point(text, *c);
    }
    out += text;
    return;
  }
  if (part.size() >= 5 && part.size() <= 7 && part.front() == 'u') {
    if (const auto c = hex_number(part.substr(1)); c && scalar(*c)) append_pdf_glyph_code_point(out, *c);
  }
}

}  // namespace

void append_pdf_glyph_code_point(std::string& out, char32_t code_point) {
  static constexpr std::string_view ligatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
  if (code_point >= 0xFB00 && code_point <= 0xFB04) {
    // 0xFB03 gives index 3, "ffi"; the array must stay in code point order.
    out += ligatures[code_point - 0xFB00];
    return;
  }
  append_utf8(out, code_point);
}

std::string pdf_glyph_text(std::string_view name) {
  name = name.substr(0, name.find('.'));
  std::string out;
  while (!name.empty()) {
    const std::size_t cut = name.find('_');
    append_part(out, name.substr(0, cut));
    // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever.
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace nilvo

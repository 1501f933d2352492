#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-text-pdf/src/fonts/glyphs.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include <vector>

namespace nilvo {
namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text inside one "<...>": byte pairs of two hex digits, or "+" and one
// digit; any other pair is skipped and a lone last byte dropped.
std::string hex_token(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi >= 0 && lo >= 0)
      out += static_cast<char>(hi * 16 + lo);
    else if (text[i] == '+' && lo >= 0)
      out += static_cast<char>(lo);
  }
  return out;
}

// One token of a map section: a hex string, an array of them, or anything
// else (a name, a number, a word: its text), which fits no bf mapping.
struct MapToken {
  enum class Kind : std::uint8_t { hex, array, other } kind = Kind::other;
  std::string bytes;
  std::vector<std::string> items;
};

bool map_delimiter(char c) { return c == '<' || c == '>' || c == '[' || c == ']' || c == '/'; }
bool map_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The tokens of a section in order, whatever its line breaks.
std::vector<MapToken> section_tokens(std::string_view section) {
  std::vector<MapToken> out;
  std::size_t at = 0;
  const auto hex_at = [&]() {
    const std::size_t close = section.find('>', at + 1);
    const std::string_view inside = section.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
    at = close == std::string_view::npos ? section.size() : close + 1;
    return hex_token(inside);
  };
  while (at < section.size()) {
    const char c = section[at];
    if (map_space(c)) {
      ++at;
    } else if (c == '<') {
      out.push_back({MapToken::Kind::hex, hex_at(), {}});
    } else if (c == '[') {
      MapToken array{MapToken::Kind::array, {}, {}};
      ++at;
      while (at < section.size() && section[at] != ']') {
        if (section[at] == '<') {
          array.items.push_back(hex_at());
        } else {
          // Only hex strings count inside; anything else makes the array unusable.
          if (!map_space(section[at])) array.kind = MapToken::Kind::other;
          ++at;
        }
      }
      ++at;
      out.push_back(std::move(array));
    } else {
      // A name or a word up to the next space or delimiter (a number's digits are kept).
      const std::size_t start = at++;
      while (at < section.size() && !map_space(section[at]) && !map_delimiter(section[at])) ++at;
      out.push_back({MapToken::Kind::other, std::string(section.substr(start, at - start)), {}});
    }
  }
  return out;
}

// Calls `each` with every section between `begin` and `end`.
template <typename Each>
void for_each_section(std::string_view text, std::string_view begin, std::string_view end, Each&& each) {
  std::size_t at = text.find(begin);
  while (at != std::string_view::npos) {
    const std::size_t start = at + begin.size();
    const std::size_t next = text.find(begin, start);
    std::string_view section = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    each(section.substr(0, section.find(end)));
    at = next;
  }
}

std::string utf16be_text(std::string_view bytes) {
  std::string marked = "\xFE\xFF";
  marked += bytes;
  return pdf_text_string(marked);
}

std::uint32_t big_endian(std::string_view bytes) noexcept {
  std::uint32_t n = 0;
  for (char c : bytes) n = (n << 8) | static_cast<unsigned char>(c);
  return n;
}

// A decimal number token's value as the two bytes of a UTF-16 unit; none
// for another token or a value past the Basic Multilingual Plane.
std::optional<std::string> unit_of_number(const MapToken& token) {
  if (token.kind != MapToken::Kind::other || token.bytes.empty() || token.bytes.size() > 5) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : token.bytes) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n > 0xFFFF) return std::nullopt;
  return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}

// One range statement: codes lo to hi of one length, each its destination.
struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
  std::uint8_t length;
  PdfCodeRange::Kind kind;
  std::uint32_t value;
};

// The UTF-16 unit `n` as text: an unpaired surrogate is U+FFFD.
void append_unit(std::string& out, std::uint32_t n) {
  append_utf8(out, n >= 0xD800 && n <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(n));
}

bool by_code(const std::pair<std::string, std::string>& a, std::string_view code) { return a.first < code; }

}  // namespace

bool PdfToUnicodeMap::append(std::string_view code, std::string& out) const {
  if (code.size() == 1 || code.size() == 2) {
    const std::uint32_t c = big_endian(code);
    const auto length = static_cast<std::uint8_t>(code.size());
    const auto hit = std::upper_bound(ranges.begin(), ranges.end(), std::pair{length, c},
                                      [](const std::pair<std::uint8_t, std::uint32_t>& key, const PdfCodeRange& r) {
                                        return key.first != r.length ? key.first < r.length : key.second < r.lo;
                                      });
    if (hit != ranges.begin()) {
      const PdfCodeRange& r = *std::prev(hit);
      if (r.length == length && c <= r.hi) {
        const std::uint32_t k = r.first + (c - r.lo);
        switch (r.kind) {
          case PdfCodeRange::Kind::unit:
            append_unit(out, (r.value + k) & 0xFFFF);
            break;
          case PdfCodeRange::Kind::bump: {
            std::string dst = texts[r.value];
            dst.back() = static_cast<char>(static_cast<unsigned char>(dst.back()) + k);
            out += utf16be_text(dst);
            break;
          }
          case PdfCodeRange::Kind::item:
            out += texts[r.value + k];
            break;
          case PdfCodeRange::Kind::code_point:
            append_utf8(out, static_cast<char32_t>(r.value + k));
            break;
        }
        return true;
      }
    }
  }
  const auto hit = std::lower_bound(chars.begin(), chars.end(), code, by_code);
  if (hit == chars.end() || hit->first != code) return false;
  out += hit->second;
  return true;
}

std::uint64_t PdfToUnicodeMap::held_bytes() const noexcept {
  // A string's own bytes past its in-place buffer count besides its place.
  const auto heap = [](const std::string& s) -> std::uint64_t { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
  std::uint64_t bytes = sizeof(*this) + ranges.capacity() * sizeof(PdfCodeRange) +
                        texts.capacity() * sizeof(std::string) + chars.capacity() * sizeof(chars[0]);
  for (const std::string& t : texts) bytes += heap(t);
  for (const auto& [code, text] : chars) bytes += heap(code) + heap(text);
  return bytes;
}

std::vector<std::pair<std::string, std::string>> PdfToUnicodeMap::entries() const {
  std::map<std::string, std::string> all(chars.begin(), chars.end());
  for (const PdfCodeRange& r : ranges)
    for (std::uint32_t c = r.lo; c <= r.hi; ++c) {
      std::string code = r.length == 1 ? std::string(1, static_cast<char>(c))
                                       : std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      std::string text;
      append(code, text);
      all.insert_or_assign(std::move(code), std::move(text));
    }
  return {all.begin(), all.end()};
}

PdfToUnicodeMap parse_to_unicode_cmap(std::string_view text) {
  PdfToUnicodeMap out;
  std::vector<std::pair<std::string, std::string>> chars;
  using Kind = MapToken::Kind;
  // Character mappings in pairs (source, destination), as many as a section holds.
  for_each_section(text, "beginbfchar", "endbfchar", [&](std::string_view section) {
    auto tokens = section_tokens(section);
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
      if (tokens[i].kind != Kind::hex || tokens[i + 1].kind != Kind::hex) continue;
      out.code_width = std::max(out.code_width, tokens[i].bytes.size());
      chars.emplace_back(std::move(tokens[i].bytes), std::move(tokens[i + 1].bytes));
    }
  });
  // Some writers map codes to Unicode with the CID operators, a decimal
  // number standing for the code point: read as the bf ones would be.
  for_each_section(text, "begincidchar", "endcidchar", [&](std::string_view section) {
    auto tokens = section_tokens(section);
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
      auto unit = unit_of_number(tokens[i + 1]);
      if (tokens[i].kind != Kind::hex || !unit) continue;
      out.code_width = std::max(out.code_width, tokens[i].bytes.size());
      chars.emplace_back(std::move(tokens[i].bytes), std::move(*unit));
    }
  });
  // Range mappings in threes (low, high, destination or array of destinations).
  std::vector<Range> ranges;
  const auto add_range = [&](MapToken& lo_token, MapToken& hi_token, MapToken& dst) {
    if (lo_token.kind != Kind::hex || hi_token.kind != Kind::hex || dst.kind == Kind::other) return;
    if (lo_token.bytes.size() != hi_token.bytes.size() || lo_token.bytes.size() >= 3) return;
    out.code_width = std::max(out.code_width, lo_token.bytes.size());
    const std::uint32_t lo = big_endian(lo_token.bytes);
    std::uint32_t hi = big_endian(hi_token.bytes);
    if (lo > hi) return;
    const std::uint8_t length = lo_token.bytes.size() == 1 ? 1 : 2;
    const auto value = static_cast<std::uint32_t>(out.texts.size());
    if (dst.kind == Kind::array) {
      // Codes past the array's end have no destination.
      if (dst.items.empty()) return;
      hi = std::min<std::uint32_t>(hi, lo + static_cast<std::uint32_t>(dst.items.size() - 1));
      for (std::uint32_t k = 0; k <= hi - lo; ++k) out.texts.push_back(utf16be_text(dst.items[k]));
      ranges.push_back({lo, hi, length, PdfCodeRange::Kind::item, value});
    } else if (dst.bytes.size() < 3) {
      ranges.push_back({lo, hi, length, PdfCodeRange::Kind::unit, big_endian(dst.bytes)});
    } else {
      out.texts.push_back(std::move(dst.bytes));
      ranges.push_back({lo, hi, length, PdfCodeRange::Kind::bump, value});
    }
  };
  for_each_section(text, "beginbfrange", "endbfrange", [&](std::string_view section) {
    auto tokens = section_tokens(section);
    for (std::size_t i = 0; i + 2 < tokens.size(); i += 3) add_range(tokens[i], tokens[i + 1], tokens[i + 2]);
  });
  for_each_section(text, "begincidrange", "endcidrange", [&](std::string_view section) {
    auto tokens = section_tokens(section);
    for (std::size_t i = 0; i + 2 < tokens.size(); i += 3) {
      auto unit = unit_of_number(tokens[i + 2]);
      if (!unit) continue;
      MapToken dst{Kind::hex, std::move(*unit), {}};
      add_range(tokens[i], tokens[i + 1], dst);
    }
  });

  // Later entries win and ranges win over characters: ranges last-first,
  // each keeping the codes no later one took (the taken codes kept as
  // merged runs, so the work follows the ranges, not their codes).
  std::map<std::uint32_t, std::uint32_t> taken[2];  // by length: lo → hi
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    auto& runs = taken[r->length - 1];
    std::uint32_t lo = r->lo;
    std::uint32_t hi = r->hi;
    const auto keep = [&](std::uint32_t a, std::uint32_t b) {
      out.ranges.push_back({a, b, a - r->lo, r->value, r->length, r->kind});
    };
    auto at = runs.upper_bound(lo);
    if (at != runs.begin() && std::prev(at)->second >= lo) --at;
    std::uint32_t from = lo;
    bool covered = false;
    while (at != runs.end() && at->first <= r->hi) {
      if (at->first > from) keep(from, at->first - 1);
      lo = std::min(lo, at->first);
      hi = std::max(hi, at->second);
      if (at->second >= r->hi) covered = true;
      else from = at->second + 1;
      at = runs.erase(at);
    }
    if (!covered) keep(from, r->hi);
    runs.emplace(lo, hi);
  }
  std::sort(out.ranges.begin(), out.ranges.end(), [](const PdfCodeRange& a, const PdfCodeRange& b) {
    return a.length != b.length ? a.length < b.length : a.lo < b.lo;
  });
  // Among characters the later wins: a stable sort keeps their order, the last of each code kept.
  std::stable_sort(chars.begin(), chars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i + 1 < chars.size() && chars[i + 1].first == chars[i].first) continue;
    out.chars.emplace_back(std::move(chars[i].first), utf16be_text(chars[i].second));
  }
  out.ranges.shrink_to_fit();
  out.texts.shrink_to_fit();
  out.chars.shrink_to_fit();
  return out;
}

namespace {

std::optional<std::string> name_of(const PdfObject& object) {
  return object.is(PdfObjectKind::name) ? object.bytes() : std::nullopt;
}

// The font's /BaseFont without a subset's tag ("ABCDEF+"), which is not part of the name.
std::string base_font_name(const PdfObject& font) {
  std::string base = name_of(font.get("BaseFont")).value_or(std::string());
  if (base.size() > 7 && base[6] == '+') base.erase(0, 7);
  return base;
}

const char32_t* named_encoding(std::string_view name) {
  if (name == "WinAnsiEncoding") return pdf_win_ansi_encoding;
  if (name == "MacRomanEncoding") return pdf_mac_roman_encoding;
  if (name == "StandardEncoding") return pdf_standard_encoding;
  return nullptr;
}

// The font's own encoding where it declares none, known for the standard
// fonts: Symbol's, and Standard for the Latin ones. Others (an embedded
// program's own) are unknown.
const char32_t* built_in_encoding(const PdfObject& font) {
  const std::string base = base_font_name(font);
  if (base == "Symbol") return pdf_symbol_encoding;
  const auto subtype = name_of(font.get("Subtype"));
  if (subtype != "Type1" || !font.get("FontDescriptor").is(PdfObjectKind::unusable)) return nullptr;
  static constexpr std::string_view latin[] = {
      "Courier",   "Courier-Bold",      "Courier-Oblique",    "Courier-BoldOblique", "Helvetica",
      "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
      "Times-Italic",   "Times-BoldItalic"};
  for (std::string_view name : latin)
    if (base == name) return pdf_standard_encoding;
  return nullptr;
}

// What 256 byte texts hold in memory, bytes.
std::uint64_t texts_bytes(const std::vector<std::string>& texts) noexcept {
  std::uint64_t bytes = texts.capacity() * sizeof(std::string);
  for (const std::string& text : texts) bytes += text.capacity() > 15 ? text.capacity() + 1 : 0;
  return bytes;
}

std::vector<std::string> texts_of(const char32_t* table) {
  std::vector<std::string> out(256);
  for (std::size_t b = 0; b < 256; ++b) {
    if (table == nullptr) {
      if (b >= 32 && b <= 126) out[b] = std::string(1, static_cast<char>(b));
    } else if (table[b] != 0) {
      append_pdf_glyph_code_point(out[b], table[b]);
    }
  }
  return out;
}

// The glyph names of TeX's text encodings, a code each from 0: OT1 (128
// codes) and T1 (256).
constexpr std::string_view tex_ot1_names =
    "Gamma Delta Theta Lambda Xi Pi Sigma Upsilon Phi Psi Omega ff fi fl ffi ffl dotlessi dotlessj "
    "grave acute caron breve macron ring cedilla germandbls ae oe oslash AE OE Oslash space exclam "
    "quotedblright numbersign dollar percent ampersand quoteright parenleft parenright asterisk plus "
    "comma hyphen period slash zero one two three four five six seven eight nine colon semicolon "
    "exclamdown equal questiondown question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft quotedblleft bracketright circumflex dotaccent quoteleft a b c d e f g h i j k l m n o "
    "p q r s t u v w x y z endash emdash hungarumlaut tilde dieresis ";
constexpr std::string_view tex_t1_names =
    "grave acute circumflex tilde dieresis hungarumlaut ring caron breve macron dotaccent cedilla "
    "ogonek quotesinglbase guilsinglleft guilsinglright quotedblleft quotedblright quotedblbase "
    "guillemotleft guillemotright endash emdash cwm perthousandzero dotlessi dotlessj ff fi fl ffi ffl "
    "visiblespace exclam quotedbl numbersign dollar percent ampersand quoteright parenleft parenright "
    "asterisk plus comma hyphen period slash zero one two three four five six seven eight nine colon "
    "semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft backslash bracketright asciicircum underscore quoteleft a b c d e f g h i j k l m n o "
    "p q r s t u v w x y z braceleft bar braceright asciitilde hyphen Abreve Aogonek Cacute Ccaron "
    "Dcaron Ecaron Eogonek Gbreve Lacute Lcaron Lslash Nacute Ncaron Eng Ohungarumlaut Racute Rcaron "
    "Sacute Scaron Scedilla Tcaron Tcedilla Uhungarumlaut Uring Ydieresis Zacute Zcaron Zdotaccent IJ "
    "Idotaccent dcroat section abreve aogonek cacute ccaron dcaron ecaron eogonek gbreve lacute lcaron "
    "lslash nacute ncaron eng ohungarumlaut racute rcaron sacute scaron scedilla tcaron tcedilla "
    "uhungarumlaut uring ydieresis zacute zcaron zdotaccent ij exclamdown questiondown sterling Agrave "
    "Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave "
    "Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis OE Oslash "
    "Ugrave Uacute Ucircumflex Udieresis Yacute Thorn Germandbls agrave aacute acircumflex atilde "
    "adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex "
    "idieresis eth ntilde ograve oacute ocircumflex otilde odieresis oe oslash ugrave uacute "
    "ucircumflex udieresis yacute thorn germandbls ";

std::string_view nth_name(std::string_view names, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0 && at != std::string_view::npos; --n) {
    at = names.find(' ', at);
    if (at != std::string_view::npos) ++at;
  }
  if (at == std::string_view::npos || at >= names.size()) return {};
  return names.substr(at, names.find(' ', at) - at);
}

// The number a bitmap font's glyph name stands for ("a65", "g12", "C233":
// one or two letters, then decimal digits); none for another name.
std::optional<std::uint32_t> numbered_glyph(std::string_view name) {
  std::size_t letters = 0;
  while (letters < name.size() && letters < 2 && ((name[letters] | 0x20) >= 'a' && (name[letters] | 0x20) <= 'z'))
    ++letters;
  if (letters == 0 || letters == name.size() || name.size() - letters > 3) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : name.substr(letters)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n <= 255 ? std::optional(n) : std::nullopt;
}

// The texts of a bitmap TeX font's numbered glyphs, each number a code of
// the font's TeX encoding: T1 where the codes used are T1's own (its dashes
// and ligatures below 32, letters above 127), OT1 where they are OT1's (its
// ligatures at 11 to 15, its dashes at 123 and 124); else each number the
// character it is, those below 32 and from 127 to 159 none. Only a font with
// letters is a text font: a symbol font's codes (pdfTeX's bullet from the
// math symbols is glyph 136) say nothing of a text encoding.
void read_numbered_glyphs(const std::vector<std::pair<std::size_t, std::uint32_t>>& numbered,
                          std::vector<std::string>& texts) {
  int t1 = 0;
  int ot1 = 0;
  bool letters = false;
  for (const auto& [code, n] : numbered) {
    t1 += n == 0x15 || n == 0x16 || (n >= 0x1B && n <= 0x1F) || n >= 0x80;
    ot1 += (n >= 0x0B && n <= 0x0F) || n == 0x7B || n == 0x7C;
    letters = letters || (n >= 'A' && n <= 'Z') || (n >= 'a' && n <= 'z');
  }
  if (!letters) t1 = ot1 = 0;
  for (const auto& [code, n] : numbered) {
    if (t1 > ot1)
      texts[code] = pdf_glyph_text(nth_name(tex_t1_names, n));
    else if (ot1 > t1 && n < 128)
      texts[code] = pdf_glyph_text(nth_name(tex_ot1_names, n));
    else if ((n >= 32 && n < 127) || n >= 160)
      append_utf8(texts[code], static_cast<char32_t>(n));
  }
}

// The encoding an embedded Type 1 program declares in its clear text:
// "/Encoding StandardEncoding def", or "/Encoding 256 array … dup 12 /fi put
// … readonly def", each glyph name read through the list; none for another
// program, or one that declares neither.
std::optional<std::vector<std::string>> program_encoding(std::string_view program) {
  const std::size_t clear_end = std::min(program.find("eexec"), program.size());
  const std::string_view clear = program.substr(0, clear_end);
  const std::size_t at = clear.find("/Encoding");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = clear.substr(at + 9);
  const std::size_t first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(first);
  if (rest.starts_with("StandardEncoding")) return texts_of(pdf_standard_encoding);
  const std::size_t end = rest.find(" def");
  rest = rest.substr(0, end);
  std::vector<std::string> texts(256);
  bool any = false;
  // "dup <code> /<name> put", whatever the spaces between.
  for (std::size_t dup = rest.find("dup"); dup != std::string_view::npos; dup = rest.find("dup", dup + 3)) {
    std::size_t i = dup + 3;
    while (i < rest.size() && map_space(rest[i])) ++i;
    std::uint32_t code = 0;
    const std::size_t digits = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && code < 256) code = code * 10 + static_cast<std::uint32_t>(rest[i++] - '0');
    if (i == digits || code > 255) continue;
    while (i < rest.size() && map_space(rest[i])) ++i;
    if (i >= rest.size() || rest[i] != '/') continue;
    const std::size_t name = ++i;
    while (i < rest.size() && !map_space(rest[i]) && !map_delimiter(rest[i])) ++i;
    texts[code] = pdf_glyph_text(rest.substr(name, i - name));
    any = true;
  }
  if (!any) return std::nullopt;
  return texts;
}

// The built-in encoding of an embedded Type 1 program (/FontFile), read
// once per program and counted whole: every font naming the program shares it.
std::shared_ptr<const std::vector<std::string>> embedded_type1_encoding(const PdfDocument& document,
                                                                         const PdfObject& font, PdfFontCache* cache) {
  const PdfObject descriptor = document.resolve(font.get("FontDescriptor"));
  const PdfObject entry = descriptor.get("FontFile");
  const auto id = entry.reference();
  if (id && cache)
    if (auto hit = cache->built_in.find(*id); hit != cache->built_in.end()) return hit->second;
  const PdfObject program = document.resolve(entry);
  if (!program.is(PdfObjectKind::stream)) return nullptr;
  std::shared_ptr<const std::vector<std::string>> read;
  // The clear text is the program's first /Length1 bytes (all of it where that is missing).
  const std::uint64_t clear = document.resolve(program.get("Length1")).integer().value_or(0);
  if (auto bytes = document.decoded_stream_data(program)) {
    const std::string_view text = clear > 0 ? std::string_view(*bytes).substr(0, clear) : std::string_view(*bytes);
    if (auto texts = program_encoding(text)) read = std::make_shared<const std::vector<std::string>>(std::move(*texts));
  }
  if (id && cache) {
    cache->built_in.emplace(*id, read);
    cache->charge((read ? texts_bytes(*read) : 0) + 64);
  }
  return read;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> encoding_texts(const PdfDocument& document, const PdfObject& font,
                                                               PdfFontCache* cache, bool* shared) {
  using Texts = std::vector<std::string>;
  if (shared) *shared = false;
  const PdfObject encoding = document.resolve(font.get("Encoding"));
  if (auto name = name_of(encoding)) {
    if (const char32_t* table = named_encoding(*name)) return std::make_shared<const Texts>(texts_of(table));
  }
  const auto subtype = name_of(font.get("Subtype"));
  // An embedded Type 1 program's own encoding stands where the font names none.
  const auto program = [&]() -> std::shared_ptr<const Texts> {
    return subtype == "Type1" ? embedded_type1_encoding(document, font, cache) : nullptr;
  };
  const auto built_in = [&]() -> std::optional<Texts> {
    if (const char32_t* table = built_in_encoding(font)) return texts_of(table);
    if (auto texts = program()) return *texts;
    return std::nullopt;
  };
  if (!encoding.is(PdfObjectKind::dictionary)) {
    if (const char32_t* table = built_in_encoding(font)) return std::make_shared<const Texts>(texts_of(table));
    auto texts = program();
    // The cache holds the program's encoding: the font takes it as it is.
    if (shared && texts && cache) *shared = true;
    return texts;
  }
  Texts texts;
  if (const char32_t* base = named_encoding(name_of(encoding.get("BaseEncoding")).value_or(std::string())))
    texts = texts_of(base);
  else
    texts = built_in().value_or(texts_of(nullptr));
  // [code /name /name … code /name …]: each name at the next code; a code
  // out of the byte range places none of the names after it.
  const PdfObject differences = document.resolve(encoding.get("Differences"));
  std::vector<std::pair<std::size_t, std::uint32_t>> numbered;
  std::int64_t code = -1;
  for (const PdfObject& item : differences.items()) {
    if (auto n = item.integer()) {
      code = *n >= 0 && *n < 256 ? *n : -1;
    } else if (auto glyph = name_of(item)) {
      if (code < 0) continue;
      auto& text = texts[static_cast<std::size_t>(code)];
      text = pdf_glyph_text(*glyph);
      if (text.empty() && subtype == "Type3")
        if (auto number = numbered_glyph(*glyph)) numbered.emplace_back(static_cast<std::size_t>(code), *number);
      code = code < 255 ? code + 1 : -1;
    }
  }
  // A bitmap font's glyphs may be named by their numbers alone (pdfTeX's "a65").
  if (!numbered.empty()) read_numbered_glyphs(numbered, texts);
  return std::make_shared<const Texts>(std::move(texts));
}

namespace {

const PdfStandardFont* standard_font(const PdfObject& font) {
  const std::string base = base_font_name(font);
  for (std::size_t i = 0; i < pdf_standard_font_count; ++i)
    if (pdf_standard_fonts[i].name == base) return &pdf_standard_fonts[i];
  return nullptr;
}

double standard_width(const PdfStandardFont& font, char32_t code_point) {
  const PdfGlyphWidth* end = font.widths + font.count;
  const PdfGlyphWidth* hit = std::lower_bound(font.widths, end, code_point,
                                              [](const PdfGlyphWidth& g, char32_t c) { return g.code_point < c; });
  return hit != end && hit->code_point == code_point ? hit->width : 0;
}

// The character whose width a byte's text has: its first, or the f-ligature
// it was read from (U+FB00 to U+FB04 are read as their letters); 0 for none.
char32_t width_code_point(const std::string& text) {
  static constexpr std::string_view ligatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
  for (std::size_t i = 0; i < std::size(ligatures); ++i)
    if (text == ligatures[i]) return static_cast<char32_t>(0xFB00 + i);
  if (text.empty()) return 0;
  std::size_t at = 0;
  return next_code_point(text, at);
}

void read_composite_widths(const PdfDocument& document, const PdfObject& font, PdfFontDecoder& decoder) {
  const auto encoding = name_of(font.get("Encoding"));
  // Identity codes are their CIDs, a predefined CMap's are looked up;
  // vertical writing is not placed along x.
  if (encoding != "Identity-H" && !(decoder.predefined && encoding && encoding->ends_with("-H"))) return;
  const PdfObject descendants = document.resolve(font.get("DescendantFonts"));
  const PdfObject cid_font = document.resolve(descendants.item(0));
  if (!cid_font.is(PdfObjectKind::dictionary)) return;
  decoder.composite = true;
  decoder.widths_known = true;
  decoder.default_width = document.resolve(cid_font.get("DW")).number().value_or(1000);
  // [c [w1 w2 …]  c_first c_last w  …]
  const std::vector<PdfObject> items = document.resolve(cid_font.get("W")).items();
  for (std::size_t i = 0; i < items.size();) {
    const auto first = items[i].integer();
    if (!first || *first < 0 || *first > 0xFFFFFFFF) break;
    const PdfObject next = i + 1 < items.size() ? document.resolve(items[i + 1]) : PdfObject{};
    if (next.is(PdfObjectKind::array)) {
      std::uint32_t cid = static_cast<std::uint32_t>(*first);
      for (const PdfObject& w : next.items()) {
        if (auto width = w.number()) decoder.cid_widths.push_back({cid, cid, *width});
        if (cid == 0xFFFFFFFF) break;
        ++cid;
      }
      i += 2;
      continue;
    }
    const auto last = next.integer();
    const auto width = i + 2 < items.size() ? document.resolve(items[i + 2]).number() : std::nullopt;
    if (!last || !width || *last < *first || *last > 0xFFFFFFFF) break;
    decoder.cid_widths.push_back({static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last), *width});
    i += 3;
  }
  std::stable_sort(decoder.cid_widths.begin(), decoder.cid_widths.end(),
                   [](const PdfWidthRange& a, const PdfWidthRange& b) { return a.lo < b.lo; });
}

}  // namespace

void read_widths(const PdfDocument& document, const PdfObject& font, PdfFontDecoder& decoder) {
  const auto subtype = name_of(font.get("Subtype"));
  if (subtype == "Type0") {
    read_composite_widths(document, font, decoder);
    return;
  }
  const std::vector<PdfObject> widths = document.resolve(font.get("Widths")).items();
  if (!widths.empty()) {
    const PdfObject descriptor = document.resolve(font.get("FontDescriptor"));
    // A Type 3 font's widths are in its glyph space: its matrix makes them text space.
    double scale = 1;
    if (subtype == "Type3") {
      const auto a = document.resolve(document.resolve(font.get("FontMatrix")).item(0)).number();
      scale = a && std::isfinite(*a) && *a != 0 ? *a * 1000 : 1;
    }
    const double missing = document.resolve(descriptor.get("MissingWidth")).number().value_or(0) * scale;
    const std::int64_t first = document.resolve(font.get("FirstChar")).integer().value_or(0);
    decoder.byte_widths.assign(256, missing);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::int64_t code = first + static_cast<std::int64_t>(i);
      if (code < 0) continue;
      if (code > 255) break;
      if (auto w = document.resolve(widths[i]).number()) decoder.byte_widths[static_cast<std::size_t>(code)] = *w * scale;
    }
  } else if (const PdfStandardFont* standard = standard_font(font)) {
    decoder.byte_widths.assign(256, 0);
    for (std::size_t b = 0; b < 256; ++b) {
      const char32_t cp = decoder.kind == PdfFontDecoderKind::encoding ? width_code_point((*decoder.byte_texts)[b])
                                                                        : static_cast<char32_t>(b);
      decoder.byte_widths[b] = standard_width(*standard, cp);
    }
  } else {
    return;
  }
  decoder.widths_known = true;
}

double pdf_code_width(const PdfFontDecoder& decoder, std::string_view code) {
  if (!decoder.composite) {
    if (decoder.byte_widths.size() != 256 || code.empty()) return decoder.default_width;
    return decoder.byte_widths[static_cast<unsigned char>(code.back())];
  }
  std::uint32_t cid = 0;
  if (decoder.predefined)
    cid = pdf_cmap_cid(*decoder.predefined, code);
  else
    for (char c : code) cid = (cid << 8) | static_cast<unsigned char>(c);
  const auto hit = std::upper_bound(decoder.cid_widths.begin(), decoder.cid_widths.end(), cid,
                                    [](std::uint32_t c, const PdfWidthRange& r) { return c < r.lo; });
  if (hit != decoder.cid_widths.begin() && std::prev(hit)->hi >= cid) return std::prev(hit)->width;
  return decoder.default_width;
}

std::size_t pdf_code_length(const PdfFontDecoder& decoder, std::string_view bytes) {
  if (decoder.predefined) return pdf_cmap_code_length(*decoder.predefined, bytes);
  const bool wide = decoder.kind == PdfFontDecoderKind::cmap || decoder.kind == PdfFontDecoderKind::collection;
  return std::min(wide ? std::max<std::size_t>(decoder.code_width, 1) : 1, bytes.size());
}

namespace {

std::uint32_t u16_of(std::string_view bytes, std::uint64_t at) {
  return at + 2 <= bytes.size() ? big_endian(bytes.substr(at, 2)) : 0;
}
std::uint32_t u32_of(std::string_view bytes, std::uint64_t at) {
  return at + 4 <= bytes.size() ? big_endian(bytes.substr(at, 4)) : 0;
}

// Each glyph's character by an embedded TrueType program's Unicode cmap (its
// 3,10 or 0,4 subtable of format 12, else its 3,1 or 0,* one of format 4): the
// lowest character that maps to a glyph; glyphs past 65,535 are not kept, a
// format 12 table's groups name at most the Unicode range between them and a
// format 4 table's segments twice the codes.
std::vector<char32_t> glyph_characters(std::string_view font) {
  std::vector<char32_t> out;
  const std::uint32_t tables = u16_of(font, 4);
  std::uint64_t cmap = 0;
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::uint64_t record = 12 + 16ull * i;
    if (record + 16 > font.size()) break;
    if (font.substr(record, 4) == "cmap") cmap = u32_of(font, record + 8);
  }
  if (cmap == 0 || cmap >= font.size()) return out;
  std::uint64_t best = 0;
  int rank = 0;
  const std::uint32_t subtables = u16_of(font, cmap + 2);
  for (std::uint32_t i = 0; i < subtables; ++i) {
    const std::uint64_t record = cmap + 4 + 8ull * i;
    if (record + 8 > font.size()) break;
    const std::uint32_t platform = u16_of(font, record), encoding = u16_of(font, record + 2);
    const std::uint64_t at = cmap + u32_of(font, record + 4);
    const std::uint32_t format = u16_of(font, at);
    int r = 0;
    if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0)) r = 3;
    else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0)) r = 2;
    if (r > rank) {
      rank = r;
      best = at;
    }
  }
  if (rank == 0) return out;
  const auto keep = [&](std::uint32_t glyph, std::uint32_t c) {
    if (glyph == 0 || glyph > 0xFFFF || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    if (out.size() <= glyph) out.resize(glyph + 1, 0);
    if (out[glyph] == 0 || c < out[glyph]) out[glyph] = static_cast<char32_t>(c);
  };
  if (rank == 3) {
    const std::uint32_t groups = u32_of(font, best + 12);
    std::uint64_t budget = 0x110000;
    for (std::uint32_t g = 0; g < groups && budget > 0; ++g) {
      const std::uint64_t at = best + 16 + 12ull * g;
      if (at + 12 > font.size()) break;
      const std::uint32_t first = u32_of(font, at), last = std::min<std::uint32_t>(u32_of(font, at + 4), 0x10FFFF);
      const std::uint32_t glyph = u32_of(font, at + 8);
      // Glyphs past 65,535 are not kept: a group is walked only over the glyphs it can give.
      if (glyph > 0xFFFF || first > last) continue;
      const std::uint32_t end = std::min<std::uint64_t>(last, std::uint64_t{first} + (0xFFFF - glyph));
      for (std::uint32_t c = first; c <= end && budget > 0; ++c, --budget) keep(glyph + (c - first), c);
    }
    return out;
  }
  const std::uint32_t segments = u16_of(font, best + 6) / 2;
  const std::uint64_t ends = best + 14, starts = ends + 2ull * segments + 2, deltas = starts + 2ull * segments,
                      offsets = deltas + 2ull * segments;
  // Segments may overlap in a hostile table: at most every code twice is looked at.
  std::uint64_t budget = 0x20000;
  for (std::uint32_t k = 0; k < segments && budget > 0; ++k) {
    const std::uint32_t last = u16_of(font, ends + 2ull * k), first = u16_of(font, starts + 2ull * k);
    const std::uint32_t delta = u16_of(font, deltas + 2ull * k);
    const std::uint64_t offset_at = offsets + 2ull * k;
    const std::uint32_t offset = u16_of(font, offset_at);
    for (std::uint32_t c = first; c <= last && c != 0xFFFF && budget > 0; ++c, --budget) {
      std::uint32_t glyph = 0;
      if (offset == 0) {
        glyph = (c + delta) & 0xFFFF;
      } else if (const std::uint32_t stored = u16_of(font, offset_at + offset + 2ull * (c - first)); stored != 0) {
        glyph = (stored + delta) & 0xFFFF;
      }
      keep(glyph, c);
    }
  }
  return out;
}

// A composite font by Identity whose CIDs no Adobe collection names: its
// codes through the CID-to-glyph map (Identity, or a stream of two bytes a
// CID) to the embedded TrueType program's characters; none where it has no
// such program or cmap.
std::shared_ptr<const PdfToUnicodeMap> embedded_truetype_map(const PdfDocument& document, const PdfObject& cid_font,
                                                             PdfFontCache* cache) {
  const PdfObject descriptor = document.resolve(cid_font.get("FontDescriptor"));
  const PdfObject program_entry = descriptor.get("FontFile2");
  const PdfObject program = document.resolve(program_entry);
  if (!program.is(PdfObjectKind::stream)) return nullptr;
  const PdfObject gid_entry = cid_font.get("CIDToGIDMap");
  const PdfObject gid_map = document.resolve(gid_entry);
  // Many fonts may name one program: it is read once.
  std::optional<std::pair<PdfObjectId, PdfObjectId>> key;
  if (const auto id = program_entry.reference(); id && cache) {
    key.emplace(*id, gid_map.is(PdfObjectKind::stream) ? gid_entry.reference().value_or(PdfObjectId{}) : PdfObjectId{});
    if (auto hit = cache->programs.find(*key); hit != cache->programs.end()) return hit->second;
  }
  const auto read = [&]() -> std::shared_ptr<const PdfToUnicodeMap> {
    const auto bytes = document.decoded_stream_data(program);
    if (!bytes) return nullptr;
    const std::vector<char32_t> characters = glyph_characters(*bytes);
    if (characters.empty()) return nullptr;
    std::optional<std::string> to_glyph;
    if (gid_map.is(PdfObjectKind::stream)) {
      to_glyph = document.decoded_stream_data(gid_map);
      if (!to_glyph) return nullptr;
    }
    // Codes whose characters follow each other make one range.
    auto map = std::make_shared<PdfToUnicodeMap>();
    map->code_width = 2;
    for (std::uint32_t cid = 0; cid <= 0xFFFF; ++cid) {
      if (to_glyph && 2ull * cid + 2 > to_glyph->size()) break;
      const std::uint32_t glyph = to_glyph ? u16_of(*to_glyph, 2ull * cid) : cid;
      if (glyph >= characters.size() || characters[glyph] == 0) continue;
      const char32_t c = characters[glyph];
      if (!map->ranges.empty()) {
        PdfCodeRange& last = map->ranges.back();
        if (last.hi + 1 == cid && last.value + (cid - last.lo) == c) {
          last.hi = cid;
          continue;
        }
      }
      map->ranges.push_back({cid, cid, 0, static_cast<std::uint32_t>(c), 2, PdfCodeRange::Kind::code_point});
    }
    if (map->empty()) return nullptr;
    map->ranges.shrink_to_fit();
    return map;
  }();
  if (key) {
    cache->programs.emplace(*key, read);
    if (read) cache->charge(read->held_bytes());
  }
  return read;
}

// A composite font's codes of one Arabic letter each (by its map), each
// with whether the embedded TrueType program draws it by its own glyph for
// the letter, the one its cmap gives (through the CID-to-glyph map): a
// joining form is another glyph, of no letter or of a presentation form.
// None where the map gives no such code, or the program or its cmap cannot be read.
std::vector<std::pair<std::uint16_t, bool>> arabic_codes_of(const PdfDocument& document, const PdfObject& font,
                                                            const PdfToUnicodeMap& map) {
  std::vector<std::pair<std::uint16_t, char32_t>> letters;
  const auto note = [&](std::uint32_t code, std::string_view text) {
    std::size_t at = 0;
    if (text.empty()) return;
    const char32_t c = next_code_point(text, at);
    if (at == text.size() && c >= 0x0620 && c <= 0x064A) letters.emplace_back(static_cast<std::uint16_t>(code), c);
  };
  // Only the codes whose texts can be Arabic letters are looked at one by one.
  for (const auto& [code, text] : map.chars) {
    const auto lead = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    if (code.size() == 2 && (lead == 0xD8 || lead == 0xD9)) note(big_endian(code), text);
  }
  std::uint64_t budget = 0x10000;
  for (const PdfCodeRange& r : map.ranges) {
    if (r.length != 2) continue;
    if (r.kind == PdfCodeRange::Kind::code_point || r.kind == PdfCodeRange::Kind::unit) {
      const std::uint64_t lo = std::uint64_t{r.value} + r.first, hi = lo + (r.hi - r.lo);
      if (hi < 0x0620 || lo > 0x064A) continue;
    } else if (r.kind == PdfCodeRange::Kind::bump) {
      continue;  // texts of two units or more: no one letter of the Basic Multilingual Plane
    }
    for (std::uint32_t c = r.lo; c <= r.hi && budget > 0; ++c, --budget) {
      const std::string code{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      std::string text;
      if (map.append(code, text)) note(c, text);
    }
  }
  if (letters.empty()) return {};
  const PdfObject cid_font = document.resolve(document.resolve(font.get("DescendantFonts")).item(0));
  const PdfObject program = document.resolve(document.resolve(cid_font.get("FontDescriptor")).get("FontFile2"));
  if (!program.is(PdfObjectKind::stream)) return {};
  const auto bytes = document.decoded_stream_data(program);
  if (!bytes) return {};
  const std::vector<char32_t> characters = glyph_characters(*bytes);
  if (characters.empty()) return {};
  const PdfObject gid_map = document.resolve(cid_font.get("CIDToGIDMap"));
  std::optional<std::string> to_glyph;
  if (gid_map.is(PdfObjectKind::stream) && !(to_glyph = document.decoded_stream_data(gid_map))) return {};
  std::vector<std::pair<std::uint16_t, bool>> out;
  out.reserve(letters.size());
  for (const auto& [code, letter] : letters) {
    const bool mapped = !to_glyph || 2ull * code + 2 <= to_glyph->size();
    const std::uint32_t glyph = !mapped ? 0 : to_glyph ? u16_of(*to_glyph, 2ull * code) : code;
    out.emplace_back(code, mapped && glyph < characters.size() && characters[glyph] == letter);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            out.end());
  return out;
}

}  // namespace

namespace {

// A font's ToUnicode map, read once per stream; none where it names none, or
// one with no usable line.
std::shared_ptr<const PdfToUnicodeMap> to_unicode_map(const PdfDocument& document, const PdfObject& entry,
                                                      PdfFontCache* cache) {
  const auto id = entry.reference();
  if (id && cache)
    if (auto hit = cache->maps.find(*id); hit != cache->maps.end()) return hit->second;
  const PdfObject map = document.resolve(entry);
  if (!map.is(PdfObjectKind::stream)) return nullptr;
  std::optional<std::string> bytes;
  if (!map.get("Filter").is(PdfObjectKind::unusable))
    bytes = document.decoded_stream_data(map);
  else
    bytes = document.raw_stream_data(map);
  auto parsed = parse_to_unicode_cmap(decode_utf8_replacing(bytes.value_or(std::string())));
  std::shared_ptr<const PdfToUnicodeMap> read;
  if (!parsed.empty()) read = std::make_shared<const PdfToUnicodeMap>(std::move(parsed));
  if (id && cache) {
    cache->maps.emplace(*id, read);
    if (read) cache->charge(read->held_bytes());
  }
  return read;
}

}  // namespace

PdfFontDecoder pdf_font_decoder(const PdfDocument& document, const PdfObject& font, PdfFontCache* cache) {
  PdfFontDecoder decoder;
  if (auto map = to_unicode_map(document, font.get("ToUnicode"), cache)) {
    const bool simple = name_of(font.get("Subtype")) != "Type0";
    decoder.kind = PdfFontDecoderKind::cmap;
    // A simple font's codes are single bytes, whatever code space its map
    // declares (one writer's are <0000> to <FFFF>, its codes <008b>).
    decoder.code_width = simple ? 1 : map->code_width;
    decoder.map = std::move(map);
    // A simple font's codes its map leaves out read by its encoding.
    if (simple) decoder.byte_texts = encoding_texts(document, font, cache, &decoder.shared_texts);
    else if (decoder.code_width == 2) decoder.arabic_codes = arabic_codes_of(document, font, *decoder.map);
    read_widths(document, font, decoder);
    return decoder;
  }
  // A map with no usable line (empty, or not a map) says nothing: the font's
  // encoding or collection still does.
  const PdfObject subtype = font.get("Subtype");
  const bool type0 = subtype.is(PdfObjectKind::name) && subtype.bytes() == "Type0";
  if (type0) {
    decoder.kind = PdfFontDecoderKind::none;
    // "Uni" + collection + "-UCS2-H" and its kin: the codes are Unicode.
    const std::string cmap = name_of(font.get("Encoding")).value_or(std::string());
    if (cmap.starts_with("Uni") && (cmap.ends_with("-H") || cmap.ends_with("-V"))) {
      const std::string_view form = std::string_view(cmap).substr(0, cmap.size() - 2);
      if (form.ends_with("-UCS2") || form.ends_with("-UTF16")) {
        decoder.kind = PdfFontDecoderKind::unicode;
        decoder.form = PdfUnicodeForm::utf16be;
      } else if (form.ends_with("-UTF8")) {
        decoder.kind = PdfFontDecoderKind::unicode;
        decoder.form = PdfUnicodeForm::utf8;
      } else if (form.ends_with("-UTF32")) {
        decoder.kind = PdfFontDecoderKind::unicode;
        decoder.form = PdfUnicodeForm::utf32be;
      }
    } else if (const PdfPredefinedCmap* predefined = pdf_predefined_cmap(cmap)) {
      // 90ms-RKSJ-H and its kin: codes to CIDs of the CMap's own collection.
      if (const PdfCidCollection* collection = pdf_cid_collection(predefined->ordering)) {
        decoder.kind = PdfFontDecoderKind::collection;
        decoder.collection = collection;
        decoder.predefined = predefined;
        read_widths(document, font, decoder);
      }
    } else if (cmap == "Identity-H" || cmap == "Identity-V") {
      const PdfObject cid_font = document.resolve(document.resolve(font.get("DescendantFonts")).item(0));
      const PdfObject info = document.resolve(cid_font.get("CIDSystemInfo"));
      const auto registry = document.resolve(info.get("Registry")).bytes();
      const auto ordering = document.resolve(info.get("Ordering")).bytes();
      if (registry == "Adobe" && ordering) {
        if (const PdfCidCollection* collection = pdf_cid_collection(*ordering)) {
          decoder.kind = PdfFontDecoderKind::collection;
          decoder.collection = collection;
          decoder.code_width = 2;
          read_widths(document, font, decoder);
        }
      }
      if (decoder.kind == PdfFontDecoderKind::none) {
        if (auto map = embedded_truetype_map(document, cid_font, cache)) {
          decoder.kind = PdfFontDecoderKind::cmap;
          decoder.code_width = 2;
          decoder.map = std::move(map);
          read_widths(document, font, decoder);
        }
      }
    }
    return decoder;
  }
  if (auto texts = encoding_texts(document, font, cache, &decoder.shared_texts)) {
    decoder.kind = PdfFontDecoderKind::encoding;
    decoder.byte_texts = std::move(texts);
  } else {
    decoder.kind = PdfFontDecoderKind::printable_ascii;
  }
  read_widths(document, font, decoder);
  return decoder;
}

namespace {

// A dictionary, or a stream's dictionary; unusable otherwise.
PdfObject dictionary_of(const PdfObject& object) {
  if (object.is(PdfObjectKind::dictionary) || object.is(PdfObjectKind::stream)) return object.dictionary();
  return {};
}

}  // namespace

PdfFontTable build_pdf_font_table(const PdfDocument& document, PdfObjectId page, PdfFontCache* cache) {
  const auto resources = document.page_resources(page);
  if (!resources) return {};
  return pdf_resource_fonts(document, resources->inherited, cache);
}

PdfFontTable pdf_resource_fonts(const PdfDocument& document, const PdfObject& dictionary, PdfFontCache* cache) {
  PdfFontTable table;
  if (!dictionary.is(PdfObjectKind::dictionary)) return table;
  const PdfObject fonts = dictionary_of(document.resolve(dictionary.get("Font")));
  if (fonts.is(PdfObjectKind::unusable)) return table;
  for (auto& entry : document.entries(fonts)) {
    // The table itself counts while it is built: a font dictionary of
    // millions of names for one font stops at the bound.
    if (cache && (cache->past_limit() || cache->held + (table.size() + 1) * pdf_font_entry_bytes > cache->limit)) {
      cache->over = true;
      break;
    }
    // A font written in place is known by the object that holds it and its
    // name there: a resource dictionary many pages share reads it once.
    const auto id = entry.value.reference();
    const auto owner = id ? std::nullopt : entry.value.owner();
    if (cache && id) {
      if (auto hit = cache->fonts.find(*id); hit != cache->fonts.end()) {
        table.insert_or_assign(std::move(entry.key), hit->second);
        continue;
      }
    } else if (cache && owner) {
      if (auto hit = cache->direct.find(std::pair(*owner, entry.key)); hit != cache->direct.end()) {
        table.insert_or_assign(std::move(entry.key), hit->second);
        continue;
      }
    }
    const PdfObject font = dictionary_of(document.resolve(entry.value));
    if (font.is(PdfObjectKind::unusable)) continue;
    auto decoder = std::make_shared<const PdfFontDecoder>(pdf_font_decoder(document, font, cache));
    if (cache) {
      cache->charge(pdf_decoder_bytes(*decoder));
      if (id) {
        cache->fonts.emplace(*id, decoder);
      } else if (owner) {
        cache->direct.emplace(std::pair(*owner, entry.key), decoder);
        cache->charge(pdf_font_entry_bytes + entry.key.size());
      }
    }
    table.insert_or_assign(std::move(entry.key), std::move(decoder));
  }
  return table;
}

std::uint64_t pdf_font_table_bytes(const PdfFontTable& table) noexcept {
  std::uint64_t bytes = table.size() * pdf_font_entry_bytes;
  for (const auto& [key, decoder] : table) bytes += key.capacity() > 15 ? key.capacity() + 1 : 0;
  return bytes;
}

std::uint64_t pdf_decoder_bytes(const PdfFontDecoder& decoder) noexcept {
  std::uint64_t bytes = sizeof(decoder) + decoder.byte_widths.capacity() * sizeof(double) +
                        decoder.cid_widths.capacity() * sizeof(PdfWidthRange) +
                        decoder.arabic_codes.capacity() * sizeof(decoder.arabic_codes.front());
  if (decoder.byte_texts && !decoder.shared_texts) bytes += texts_bytes(*decoder.byte_texts);
  return bytes;
}

std::string pdf_font_limit_message(std::uint64_t limit) {
  return "the document's fonts hold more than " + std::to_string(limit) + " bytes";
}

unsigned pdf_arabic_glyphs(const PdfFontDecoder& decoder, std::string_view bytes) {
  unsigned out = 0;
  if (decoder.arabic_codes.empty()) return out;
  for (std::size_t at = 0; at + 2 <= bytes.size() && out != 3; at += 2) {
    const auto code = static_cast<std::uint16_t>(big_endian(bytes.substr(at, 2)));
    const auto hit = std::lower_bound(decoder.arabic_codes.begin(), decoder.arabic_codes.end(),
                                      std::pair<std::uint16_t, bool>{code, false});
    if (hit != decoder.arabic_codes.end() && hit->first == code) out |= hit->second ? 1 : 2;
  }
  return out;
}

std::optional<std::string> decode_pdf_string(const PdfFontDecoder& decoder, std::string_view bytes) {
  std::string out;
  switch (decoder.kind) {
    case PdfFontDecoderKind::none:
      return std::nullopt;
    case PdfFontDecoderKind::printable_ascii:
      for (char c : bytes)
        if (c >= 32 && c <= 126) out += c;
      return out;
    case PdfFontDecoderKind::encoding: {
      if (!decoder.byte_texts || decoder.byte_texts->size() != 256) return out;
      const std::vector<std::string>& texts = *decoder.byte_texts;
      // Written in place while every byte's text is at most one byte (the
      // common case), appended from the first longer one on.
      out.resize(bytes.size());
      std::size_t n = 0;
      std::size_t at = 0;
      for (; at < bytes.size(); ++at) {
        const std::string& text = texts[static_cast<unsigned char>(bytes[at])];
        if (text.size() > 1) break;
        if (text.size() == 1) out[n++] = text[0];
      }
      out.resize(n);
      for (; at < bytes.size(); ++at) out += texts[static_cast<unsigned char>(bytes[at])];
      return out;
    }
    case PdfFontDecoderKind::collection:
      if (decoder.collection == nullptr) return out;
      if (decoder.predefined) {
        for (std::size_t at = 0; at < bytes.size();) {
          const std::size_t length = pdf_cmap_code_length(*decoder.predefined, bytes.substr(at));
          const std::uint32_t cid = pdf_cmap_cid(*decoder.predefined, bytes.substr(at, length));
          if (const char32_t c = cid == 0 ? 0 : pdf_cid_code_point(*decoder.collection, cid)) append_utf8(out, c);
          at += length;
        }
        return out;
      }
      for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2)
        if (const char32_t c = pdf_cid_code_point(*decoder.collection, big_endian(bytes.substr(at, 2)))) append_utf8(out, c);
      return out;
    case PdfFontDecoderKind::unicode:
      switch (decoder.form) {
        case PdfUnicodeForm::utf16be: return utf16be_text(bytes);
        case PdfUnicodeForm::utf8: return decode_utf8_replacing(bytes);
        case PdfUnicodeForm::utf32be:
          for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            const std::uint32_t c = big_endian(bytes.substr(at, 4));
            append_utf8(out, c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? static_cast<char32_t>(c) : U'\uFFFD');
          }
          return out;
      }
      return out;
    case PdfFontDecoderKind::cmap: {
      const bool fallback = decoder.byte_texts && decoder.byte_texts->size() == 256;
      // One-byte codes in a map of two-byte ones: its key is the byte after a zero.
      const bool padded = decoder.code_width == 1 && decoder.map && decoder.map->code_width == 2;
      for (std::size_t at = 0; at < bytes.size(); at += decoder.code_width) {
        const std::string_view code = bytes.substr(at, decoder.code_width);
        if (decoder.map && decoder.map->append(code, out)) continue;
        if (padded && decoder.map->append(std::string{'\0', code[0]}, out)) continue;
        if (fallback && code.size() == 1) out += (*decoder.byte_texts)[static_cast<unsigned char>(code[0])];
      }
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace nilvo

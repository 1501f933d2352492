#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-text-pdf/src/fonts/glyphs.hpp"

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

// The tokens of a line, up to `most` + 1 of them (a line with more is unused
// anyway, so the rest is not read).
std::vector<std::string> line_tokens(std::string_view line, std::size_t most) {
  std::vector<std::string> tokens;
  std::size_t at = line.find('<');
  while (at != std::string_view::npos && tokens.size() <= most) {
    const std::size_t next = line.find('<', at + 1);
    std::string_view part = line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    part = part.substr(0, part.find('>'));
    if (!part.empty()) tokens.push_back(hex_token(part));
    at = next;
  }
  return tokens;
}

// Calls `each` with every line of every section between `begin` and `end`.
template <typename Each>
void for_each_section_line(std::string_view text, std::string_view begin, std::string_view end, Each&& each) {
  std::size_t at = text.find(begin);
  while (at != std::string_view::npos) {
    const std::size_t start = at + begin.size();
    const std::size_t next = text.find(begin, start);
    std::string_view section = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    section = section.substr(0, section.find(end));
    while (true) {
      const std::size_t lf = section.find('\n');
      std::string_view line = section.substr(0, lf);
      if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      each(line);
      if (lf == std::string_view::npos) break;
      section.remove_prefix(lf + 1);
    }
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

struct Range {
  std::uint32_t lo;
  std::uint32_t hi;
  std::string dst;
  bool one_byte;
};

// The next code at or after `c` not yet written, over one code space; written
// codes point past themselves, and a walk shortens the path it took.
struct Unset {
  std::vector<std::uint32_t> next;
  explicit Unset(std::uint32_t size) : next(size + 1) {
    for (std::uint32_t i = 0; i <= size; ++i) next[i] = i;
  }
  std::uint32_t find(std::uint32_t c) {
    std::uint32_t root = c;
    while (next[root] != root) root = next[root];
    while (next[c] != root) {
      const std::uint32_t up = next[c];
      next[c] = root;
      c = up;
    }
    return root;
  }
  void take(std::uint32_t c) { next[c] = c + 1; }
};

}  // namespace

PdfToUnicodeMap parse_to_unicode_cmap(std::string_view text) {
  PdfToUnicodeMap out;
  std::vector<std::pair<std::string, std::string>> chars;
  for_each_section_line(text, "beginbfchar", "endbfchar", [&](std::string_view line) {
    auto tokens = line_tokens(line, 2);
    if (tokens.size() != 2) return;
    out.code_width = std::max(out.code_width, tokens[0].size());
    chars.emplace_back(std::move(tokens[0]), std::move(tokens[1]));
  });
  std::vector<Range> ranges;
  for_each_section_line(text, "beginbfrange", "endbfrange", [&](std::string_view line) {
    auto tokens = line_tokens(line, 3);
    if (tokens.size() != 3 || tokens[0].size() != tokens[1].size() || tokens[0].size() >= 3) return;
    out.code_width = std::max(out.code_width, tokens[0].size());
    const std::uint32_t lo = big_endian(tokens[0]);
    const std::uint32_t hi = big_endian(tokens[1]);
    if (lo > hi) return;
    ranges.push_back({lo, hi, std::move(tokens[2]), tokens[0].size() == 1});
  });

  // Later entries win and ranges win over characters: apply ranges last-first,
  // then characters last-first, each code written only while unset.
  std::optional<Unset> one_byte;
  std::optional<Unset> two_byte;
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    auto& space = r->one_byte ? one_byte : two_byte;
    if (!space) space.emplace(r->one_byte ? 0x100 : 0x10000);
    const bool short_dst = r->dst.size() < 3;
    const std::uint32_t dst_number = short_dst ? big_endian(r->dst) : 0;
    for (std::uint32_t c = space->find(r->lo); c <= r->hi; c = space->find(c)) {
      space->take(c);
      const std::uint32_t k = c - r->lo;
      std::string source;
      if (r->one_byte) {
        source = std::string(1, static_cast<char>(c));
      } else {
        source = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      }
      std::string dst;
      if (short_dst) {
        const std::uint32_t n = (dst_number + k) & 0xFFFF;
        dst = {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
      } else {
        dst = r->dst;
        dst.back() = static_cast<char>(static_cast<unsigned char>(dst.back()) + k);
      }
      out.code_map.insert_or_assign(std::move(source), utf16be_text(dst));
    }
  }
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
    if (out.code_map.contains(c->first)) continue;
    out.code_map.emplace(std::move(c->first), utf16be_text(c->second));
  }
  return out;
}

namespace {

std::optional<std::string> name_of(const PdfObject& object) {
  return object.is(PdfObjectKind::name) ? object.bytes() : std::nullopt;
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
  std::string base = name_of(font.get("BaseFont")).value_or(std::string());
  // A subset's tag ("ABCDEF+") is not part of the name.
  if (base.size() > 7 && base[6] == '+') base.erase(0, 7);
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

}  // namespace

std::optional<std::vector<std::string>> encoding_texts(const PdfDocument& document, const PdfObject& font) {
  const PdfObject encoding = document.resolve(font.get("Encoding"));
  if (auto name = name_of(encoding)) {
    if (const char32_t* table = named_encoding(*name)) return texts_of(table);
  }
  if (!encoding.is(PdfObjectKind::dictionary)) {
    if (const char32_t* table = built_in_encoding(font)) return texts_of(table);
    return std::nullopt;
  }
  const char32_t* base = named_encoding(name_of(encoding.get("BaseEncoding")).value_or(std::string()));
  if (base == nullptr) base = built_in_encoding(font);
  std::vector<std::string> texts = texts_of(base);
  // [code /name /name … code /name …]: each name at the next code.
  const PdfObject differences = document.resolve(encoding.get("Differences"));
  std::int64_t code = -1;
  for (const PdfObject& item : differences.items()) {
    if (auto n = item.integer()) {
      code = *n;
    } else if (auto glyph = name_of(item)) {
      if (code >= 0 && code < 256) texts[static_cast<std::size_t>(code)] = pdf_glyph_text(*glyph);
      if (code >= 0) ++code;
    }
  }
  return texts;
}

PdfFontDecoder pdf_font_decoder(const PdfDocument& document, const PdfObject& font) {
  PdfFontDecoder decoder;
  const PdfObject map = document.resolve(font.get("ToUnicode"));
  if (map.is(PdfObjectKind::stream)) {
    std::optional<std::string> bytes;
    if (!map.get("Filter").is(PdfObjectKind::unusable))
      bytes = document.decoded_stream_data(map);
    else
      bytes = document.raw_stream_data(map);
    auto read = parse_to_unicode_cmap(decode_utf8_replacing(bytes.value_or(std::string())));
    if (!read.code_map.empty()) {
      decoder.kind = PdfFontDecoderKind::cmap;
      decoder.code_width = read.code_width;
      decoder.code_map = std::move(read.code_map);
    }
    return decoder;
  }
  const PdfObject subtype = font.get("Subtype");
  const bool type0 = subtype.is(PdfObjectKind::name) && subtype.bytes() == "Type0";
  if (type0) {
    decoder.kind = PdfFontDecoderKind::none;
    return decoder;
  }
  if (auto texts = encoding_texts(document, font)) {
    decoder.kind = PdfFontDecoderKind::encoding;
    decoder.byte_texts = std::move(*texts);
    return decoder;
  }
  decoder.kind = PdfFontDecoderKind::printable_ascii;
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
  PdfFontTable table;
  const auto resources = document.page_resources(page);
  if (!resources) return table;
  const PdfObject dictionary = resources->inherited;
  if (!dictionary.is(PdfObjectKind::dictionary)) return table;
  const PdfObject fonts = dictionary_of(document.resolve(dictionary.get("Font")));
  if (fonts.is(PdfObjectKind::unusable)) return table;
  for (auto& entry : document.entries(fonts)) {
    const auto id = entry.value.reference();
    if (id && cache) {
      if (auto hit = cache->find(*id); hit != cache->end()) {
        table.insert_or_assign(std::move(entry.key), hit->second);
        continue;
      }
    }
    const PdfObject font = dictionary_of(document.resolve(entry.value));
    if (font.is(PdfObjectKind::unusable)) continue;
    auto decoder = std::make_shared<const PdfFontDecoder>(pdf_font_decoder(document, font));
    if (id && cache) cache->emplace(*id, decoder);
    table.insert_or_assign(std::move(entry.key), std::move(decoder));
  }
  return table;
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
    case PdfFontDecoderKind::encoding:
      if (decoder.byte_texts.size() != 256) return out;
      for (char c : bytes) out += decoder.byte_texts[static_cast<unsigned char>(c)];
      return out;
    case PdfFontDecoderKind::cmap:
      for (std::size_t at = 0; at < bytes.size(); at += decoder.code_width) {
        auto hit = decoder.code_map.find(bytes.substr(at, decoder.code_width));
        if (hit != decoder.code_map.end()) out += hit->second;
      }
      return out;
  }
  return std::nullopt;
}

}  // namespace nilvo

/*
 * Turns UTF-16 text in either byte order into UTF-8. The stepping decoder joins surrogate pairs
 * and reports a surrogate without its partner as unpaired; the whole-text decoder reads plain
 * units itself and asks the stepper for the rest. Both work on one decoder state: the bytes not
 * yet read, and at most one unit held over, which has to be used before more bytes are read.
 */
#include "gemsu/src/dsl/dsl.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

std::optional<std::uint16_t> dsl_read_unit(Utf16Decoder& d) noexcept {
  // Fewer than two bytes give no unit, so an odd last byte yields no character.
  if (d.remaining.size() < 2) return std::nullopt;
  const auto a = static_cast<unsigned char>(d.remaining[0]);
  const auto b = static_cast<unsigned char>(d.remaining[1]);
  d.remaining.remove_prefix(2);
  return static_cast<std::uint16_t>(d.little_endian ? (b << 8) | a : (a << 8) | b);
}

}  // namespace

Utf16Step next_utf16_char(Utf16Decoder& decoder) noexcept {
  std::optional<std::uint16_t> unit = decoder.pending;
  decoder.pending.reset();
  if (!unit) unit = dsl_read_unit(decoder);
  if (!unit) return {};
  const std::uint16_t u = *unit;
  if (u < 0xD800 || u > 0xDFFF) return {Utf16Step::Kind::Character, u, 0};
  if (u >= 0xDC00) return {Utf16Step::Kind::Unpaired, 0, u};
  const std::optional<std::uint16_t> low = dsl_read_unit(decoder);
  if (!low) return {Utf16Step::Kind::Unpaired, 0, u};
  // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (*low >= 0xDC00 && *low <= 0xDFFF)
    return {Utf16Step::Kind::Character, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{*low} - 0xDC00), 0};
  // The unit after a lone high surrogate may be a character or open a pair itself, so it is held
  // for the next call: D800 0041 gives an unpaired D800, then "A".
  decoder.pending = *low;
  return {Utf16Step::Kind::Unpaired, 0, u};
}

std::string decode_utf16_source(std::string_view bytes, bool little_endian) {
  // Each unit gives at most 3 bytes and a pair 4, so 3 bytes per 2 in is room
  // enough: the text is written in place and cut to its length.
  Utf16Decoder decoder(bytes, little_endian);
  std::string out(bytes.size() / 2 * 3, '\0');
  char* w = out.data();
  while (true) {
    char32_t c = 0;
    // Units outside the surrogates are the common case and read here; the
    // decoder takes pairs and what is left pending.
    if (!decoder.pending && decoder.remaining.size() >= 2) {
      const auto a = static_cast<unsigned char>(decoder.remaining[0]);
      const auto b = static_cast<unsigned char>(decoder.remaining[1]);
      c = little_endian ? (char32_t{b} << 8) | a : (char32_t{a} << 8) | b;
      if (c < 0xD800 || c > 0xDFFF) {
        decoder.remaining.remove_prefix(2);
      } else {
        // One past the last code point, so this mark for "ask the stepper" can't be confused with
        // a character.
        c = 0x110000;
      }
    } else {
      c = 0x110000;
    }
    if (c == 0x110000) {
      const Utf16Step step = next_utf16_char(decoder);
      if (step.kind == Utf16Step::Kind::End) break;
      c = step.kind == Utf16Step::Kind::Character ? step.character : replacement_character;
    }
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *w++ = static_cast<char>(0xC0 | (c >> 6));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *w++ = static_cast<char>(0xE0 | (c >> 12));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *w++ = static_cast<char>(0xF0 | (c >> 18));
      *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

}  // namespace nilvo::gemsu

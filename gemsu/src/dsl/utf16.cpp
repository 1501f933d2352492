#include "gemsu/src/dsl/dsl.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

std::optional<std::uint16_t> dsl_read_unit(Utf16Decoder& d) noexcept {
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
  if (*low >= 0xDC00 && *low <= 0xDFFF)
    return {Utf16Step::Kind::Character, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{*low} - 0xDC00), 0};
  decoder.pending = *low;
  return {Utf16Step::Kind::Unpaired, 0, u};
}

std::string decode_utf16_source(std::string_view bytes, bool little_endian) {
  Utf16Decoder decoder(bytes, little_endian);
  std::string out;
  out.reserve(bytes.size());
  while (true) {
    const Utf16Step step = next_utf16_char(decoder);
    if (step.kind == Utf16Step::Kind::End) break;
    append_utf8(out, step.kind == Utf16Step::Kind::Character ? step.character : replacement_character);
  }
  return out;
}

}  // namespace nilvo::gemsu

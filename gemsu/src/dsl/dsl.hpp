#pragma once

// What the DSL dictionary import needs of the gemsu library below it: the
// UTF-16 decoding of a source that begins with a byte-order mark. The mark is
// not passed in; the bytes after it are decoded in one pass, never refused:
// an unpaired surrogate becomes U+FFFD, an odd last byte is dropped, and a
// second mark stays as U+FEFF.
//
// Example:
//   decode_utf16_source("\x41\x00", true) == "A"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo::gemsu {

struct Utf16Decoder {
  std::string_view remaining;  // an even number of bytes
  bool little_endian = true;
  std::optional<std::uint16_t> pending;

  Utf16Decoder(std::string_view bytes, bool little) noexcept
      : remaining(bytes.substr(0, bytes.size() & ~std::size_t{1})), little_endian(little) {}
};

struct Utf16Step {
  enum class Kind : std::uint8_t { Character, Unpaired, End };
  Kind kind = Kind::End;
  char32_t character = 0;  // Character only
  std::uint16_t unit = 0;  // Unpaired only
};

Utf16Step next_utf16_char(Utf16Decoder& decoder) noexcept;
std::string decode_utf16_source(std::string_view bytes, bool little_endian);

}  // namespace nilvo::gemsu

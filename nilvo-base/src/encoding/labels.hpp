#pragma once

// The text encodings that charset labels name, and the lookup of a label.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nilvo {

// Every encoding a label can select. The "replacement" encoding is absent on
// purpose: its labels are refused like unknown ones.
enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The canonical name, such as "UTF-8", "windows-1251" or "Shift_JIS".
std::string_view canonical_name(Encoding encoding) noexcept;

// The encoding a label names: surrounding Unicode white space is ignored and
// ASCII letters match in either case. Unknown labels and labels of the
// "replacement" encoding give none.
std::optional<Encoding> encoding_for_label(std::string_view label) noexcept;

}  // namespace nilvo

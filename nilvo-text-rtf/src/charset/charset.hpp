#pragma once

// The character set an RTF document declares for its 8-bit text: the ANSI code
// page of "\ansicpg", else "\mac", else "\ansi" or "\pc", read from the first
// 512 bytes only; and the code page a font's "\fcharset" or "\cpg" names. The reader decodes its byte runs with it; the charset sniffer
// of the composed and opened documents asks it for files named ".rtf".
// Invariants: never fails, reads no byte past the window, and answers a label
// of the Encoding Standard or none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// How many leading bytes the declaration is looked for in.
inline constexpr std::size_t rtf_charset_window = 512;

// The label the document declares, or none when its head names no character set.
std::optional<std::string> rtf_charset_label(std::string_view bytes);

// The label of a font's "\fcharset": the Windows and Mac character sets that
// name a code page of their own (Mac Japanese, 78, reads as Shift-JIS); none for
// ANSI, default, symbol and the OEM sets, whose bytes the document's page decodes.
std::optional<std::string_view> rtf_font_charset_label(std::int32_t charset);

// The label of a Windows or Mac code page ("\ansicpg", a font's "\cpg"); an
// unknown page reads as windows-1252.
std::string rtf_code_page_label(std::uint32_t page);

}  // namespace nilvo

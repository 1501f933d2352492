#pragma once

// Whether a file's bytes are a Word 97 document, asked before the reader is:
// a ".doc" that is really RTF or plain text is left to the markup reading.
// Invariants: looks at the first 8 bytes only and never fails.

#include <cstddef>
#include <string_view>

namespace nilvo {

// How many leading bytes the probe needs.
inline constexpr std::size_t word97_probe_bytes = 8;

// The bytes open with the compound-file signature D0 CF 11 E0 A1 B1 1A E1, or
// with a Word 2 file's identifier (which the reader refuses by name).
bool looks_like_word97(std::string_view bytes);

}  // namespace nilvo

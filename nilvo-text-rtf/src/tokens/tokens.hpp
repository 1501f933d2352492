#pragma once

// The RTF reader's lexical layer: the raw bytes cut into one flat list of
// tokens (groups, control words and symbols, byte runs, ASCII text runs) that
// the interpreter walks by index, and the decoding of a byte run under the
// document's code page. Nothing is decoded while tokenizing.
// Invariants: tokenizing never fails and is one pass; a text run is one token
// (CR and LF dropped inside it; a backslash before a line end is the control
// word "par"), consecutive 8-bit bytes one token; the data
// of "\binN" is skipped whole, never tokenized; a parameter is a checked
// signed 32-bit number or absent.

#include "nilvo-base/src/encoding/encoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

enum class RtfTokenKind : std::uint8_t { GroupStart, GroupEnd, ControlWord, ControlSymbol, Byte, Text };

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::Text;
  // ControlWord: its name; Byte: the run's bytes (8-bit text, escaped or raw);
  // Text: the run (ASCII); ControlSymbol: the one byte after the backslash.
  std::string text;
  std::optional<std::int32_t> parameter;  // ControlWord only

  bool operator==(const RtfToken&) const = default;
};

// A toggle word's state: on, except with parameter 0.
inline bool rtf_flag_on(const RtfToken& token) { return !token.parameter || *token.parameter != 0; }

// Every token of the input, header included.
std::vector<RtfToken> tokenize_rtf(std::string_view bytes);

// The document's encoding: the declared label when the Encoding Standard knows
// it, else windows-1252.
Encoding rtf_document_encoding(std::string_view bytes);

// A byte run as text: a leading UTF-8 or UTF-16 byte-order mark picks that
// encoding, else the document's; malformed input becomes U+FFFD.
std::string decode_rtf_bytes(std::string_view run, Encoding encoding);

}  // namespace nilvo

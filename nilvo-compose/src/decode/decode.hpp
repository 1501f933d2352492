#pragma once

// How a document's bytes become text wherever a file of a container or a
// mounted document is read: the label the mount gave (checked once, kept as
// written) and the sniffer that reads the charset a document declares about
// itself, chosen by its name: the XML declaration, the HTML meta charset or
// the RTF code page.
// Invariants: the sniffer reads at most the HTML prescan's 1,024 bytes, RTF's
// 512 or the XML declaration, never fails, and answers the label as the
// document wrote it.

#include "nilvo-base/src/encoding/encoding.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The charset the document declares, by the extension of `name` (a path, a
// member name or an extension; without a "." the whole last component counts),
// ASCII letters lowered: the XML names read the XML declaration, html and htm
// the meta charset, rtf the code page, every other name the XML declaration
// and then the meta charset.
std::optional<std::string> sniff_document_charset(std::string_view name, std::string_view bytes);

// No label, or the given one as written once it names an encoding; the
// sniffer is always `sniff_document_charset`. A label that names no encoding
// (or the replacement encoding) is the unknown-label error.
std::expected<DecodeOptions, TextDecodeError> text_decode_options(std::optional<std::string_view> label);

}  // namespace nilvo

#pragma once

// How a document's bytes become text wherever a file of a container or a
// mounted document is read: the label the mount gave (checked once, kept as
// written) and the sniffer that reads the charset a document declares about
// itself, chosen by its name: the XML declaration, the HTML meta charset or
// the RTF code page; and the one bounded whole-file read that documents of a
// directory and single text files go through.
// Invariants: the sniffer reads at most the HTML prescan's 1,024 bytes, RTF's
// 512 or the XML declaration, never fails, and answers the label as the
// document wrote it.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

// The extension key of a name (a path, a member name): the text after the
// last "." of its last component, or that whole component without a ".";
// ASCII letters lowered. A name ending in "." has the empty key.
std::string document_extension_key(std::string_view name);
// Whether the name is one compressed file ("notes.md.gz"), not a compressed
// tar ("box.tar.gz"): its bytes hold no members.
bool names_lone_compression(std::string_view name);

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

// What decoding a document chose: the encoding's name and how many malformed
// sequences it replaced.
struct DecodeReport {
  std::string encoding;
  std::uint64_t replaced = 0;

  friend bool operator==(const DecodeReport&, const DecodeReport&) = default;
};

// A document file read whole, at most `fs_text_limit` bytes (the file-system
// source's own limit, so one directory has one).
enum class DocumentFileStatus : std::uint8_t {
  read = 0,       // `bytes` holds the whole file
  absent = 1,     // no such file, a directory, or not a regular file
  too_large = 2,  // past the limit; not read
  failed = 3,     // another error of the system, which may pass
};

struct DocumentFileRead {
  DocumentFileStatus status = DocumentFileStatus::absent;
  std::string bytes;
  int error = 0;  // the system's error number, when there is one
};

// The size is taken from the opened file, and the read stops one byte past
// the limit, so a file that grows meanwhile is caught too.
DocumentFileRead read_document_file(std::string_view path);

struct DecodedFile {
  std::string text;
  DecodeReport report;
};

// Reading a single file as text: the system's error (a file past the limit is
// EFBIG), the label's error, or the decoding's.
struct ReadTextFileError {
  std::variant<IoError, TextDecodeError> variant;

  std::string message() const;
};

// The whole file decoded with the label, else by a byte-order mark, the
// charset the document declares (sniffed by the path's extension) or strict UTF-8.
std::expected<DecodedFile, ReadTextFileError> read_text_file(std::string_view path,
                                                             std::optional<std::string_view> label);

}  // namespace nilvo

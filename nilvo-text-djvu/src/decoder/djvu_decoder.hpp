#pragma once

// The DjVu decoder: a document's bytes walked as IFF85 chunks and decoded at
// once into what the text source needs — the pages with their size and
// resolution, their hidden text layers as flat zone lists, the component
// directory, the bookmarks and the document metadata.
//
// DjVu is hostile input: every chunk length, count and text span is checked
// against the bytes that hold it before use, zones nest at most
// `djvu_max_zone_depth` deep (deeper ones are read past, never kept), nothing is
// reserved from a declared count, and image chunks are skipped by length.
// Failures are texts; the source shows them under "not a DjVu document: {}".
//
// Text, annotation, bookmark and directory chunks compressed with BZZ are
// decoded as they are met; what one document decompresses stays within
// `djvu_max_decompressed`, and a stream that does not decode refuses the
// document naming its chunk. An indirect document's components are read from
// its base directory, only by plain names directly inside it; a component that
// is missing there, or named otherwise, leaves its pages without text.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <initializer_list>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

inline constexpr std::size_t djvu_max_zone_depth = 64;

// What all the compressed chunks of one document may decompress to, together.
inline constexpr std::size_t djvu_max_decompressed = std::size_t{256} << 20;

// A failure text: `text` with each "{}" filled in order.
inline std::string djvu_reason(std::string_view text, std::initializer_list<std::string_view> args) {
  return fill_template(text, args.begin(), args.size());
}

// A byte, and a big-endian 24-bit number, at an offset already checked.
inline unsigned djvu_byte(std::string_view data, std::size_t at) { return static_cast<unsigned char>(data[at]); }
inline std::uint32_t djvu_be24(std::string_view data, std::size_t at) {
  return (djvu_byte(data, at) << 16) | (djvu_byte(data, at + 1) << 8) | djvu_byte(data, at + 2);
}

// The zone's own text: its span of the layer's text.
struct DjvuZone;
struct DjvuTextLayer;
std::string_view djvu_zone_text(const DjvuTextLayer& layer, const DjvuZone& zone) noexcept;

// The seven zone types, numbered as the file numbers them.
enum class DjvuZoneType : std::uint8_t { page = 1, column, region, paragraph, line, word, character };

// One zone of a text layer; `children` index the layer's zone list.
struct DjvuZone {
  DjvuZoneType type = DjvuZoneType::page;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;  // y from the page's bottom edge
  std::uint32_t text_start = 0, text_length = 0;      // the zone's span of the layer's text
  std::vector<std::uint32_t> children;
};

struct DjvuTextLayer {
  std::string text;                       // the page's whole text
  std::vector<DjvuZone> zones;            // every zone kept
  std::vector<std::uint32_t> top_level;   // the zones at the top, in order
};

struct DjvuPageInfo {
  std::uint16_t width = 0, height = 0, dpi = 0;
};

struct DjvuPage {
  DjvuPageInfo info;
  // Absent without a text chunk; a failure text when the chunk cannot be decoded.
  std::optional<std::expected<DjvuTextLayer, std::string>> text;
};

enum class DjvuComponentKind : std::uint8_t { page, include, shared_annotation, thumbnails };

struct DjvuComponent {
  std::string id;
  DjvuComponentKind kind = DjvuComponentKind::page;
  std::string file;  // the name it is saved under: its own name when it has one, else its id
};

struct DjvuBookmark {
  std::string title;
  std::string target;
  std::vector<DjvuBookmark> children;
};

struct DjvuMetadata {
  std::optional<std::string> title, author, subject, publisher, year, keywords;
  std::vector<std::pair<std::string, std::string>> others;
};

struct DjvuDocument {
  std::vector<DjvuPage> pages;
  std::expected<std::vector<DjvuComponent>, std::string> components = std::vector<DjvuComponent>{};
  std::vector<DjvuBookmark> bookmarks;
  std::optional<std::expected<DjvuMetadata, std::string>> metadata;
};

// The whole document decoded from its bytes; `base_directory` is where an
// indirect document's components would be read from.
std::expected<DjvuDocument, std::string> decode_djvu_document(std::string_view bytes,
                                                              std::string_view base_directory);

// The bytes of one BZZ stream (a compressed chunk's whole payload), at most
// `limit` of them; a failure text for a corrupt, cut or oversized stream.
std::expected<std::string, std::string> decode_djvu_bzz(std::string_view stream, std::size_t limit);

// The component list of a directory's decompressed part, `count` as its
// plain header gives it.
std::expected<std::vector<DjvuComponent>, std::string> decode_djvu_directory(std::string_view data,
                                                                             std::size_t count);

// The bookmark tree of a decompressed NAVM chunk; bookmarks nested deeper
// than `djvu_max_bookmark_depth` are kept at that depth, in their order.
inline constexpr std::size_t djvu_max_bookmark_depth = 255;
std::expected<std::vector<DjvuBookmark>, std::string> decode_djvu_bookmarks(std::string_view data);

// One text chunk's layer (the uncompressed TXTa form).
std::expected<DjvuTextLayer, std::string> decode_djvu_text_layer(std::string_view chunk);

// The metadata forms of one uncompressed annotation chunk (ANTa); none when it has none.
std::expected<std::optional<DjvuMetadata>, std::string> decode_djvu_metadata(std::string_view chunk);

}  // namespace nilvo

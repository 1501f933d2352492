// The IFF85 walk of a DjVu file: the FORM at the top, a bundled document's
// directory and components, and each page's INFO, text and annotation chunks.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include <string>

namespace nilvo {

namespace {

struct Chunk {
  std::string_view id;         // four bytes
  std::string_view form_type;  // FORM chunks only
  std::string_view data;       // a FORM's data follows its form type
};

std::uint32_t be32(std::string_view at) {
  return (std::uint32_t{static_cast<unsigned char>(at[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(at[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(at[2])} << 8) | std::uint32_t{static_cast<unsigned char>(at[3])};
}

std::uint16_t be16(std::string_view at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(at[0]) << 8) | static_cast<unsigned char>(at[1]));
}

// The chunks inside `region`, which begins at `offset` in the file: chunks start
// on even file offsets, so an odd-sized one is followed by a pad byte.
std::expected<std::vector<Chunk>, std::string> read_chunks(std::string_view region, std::size_t offset,
                                                           std::string_view within) {
  std::vector<Chunk> out;
  std::size_t at = 0;
  while (at < region.size()) {
    if ((offset + at) % 2 == 1) {
      ++at;
      continue;
    }
    if (region.size() - at < 8) return std::unexpected(djvu_reason("a chunk header cut short in {}", {within}));
    Chunk chunk;
    chunk.id = region.substr(at, 4);
    const std::uint32_t size = be32(region.substr(at + 4, 4));
    const std::size_t left = region.size() - at - 8;
    if (size > left)
      return std::unexpected(djvu_reason("chunk {} runs past its {} ({} bytes declared, {} left)", {chunk.id, within, std::to_string(size), std::to_string(left)}));
    chunk.data = region.substr(at + 8, size);
    if (chunk.id == "FORM") {
      if (size < 4) return std::unexpected(djvu_reason("a FORM in {} without its type", {within}));
      chunk.form_type = chunk.data.substr(0, 4);
      chunk.data = chunk.data.substr(4);
    }
    out.push_back(chunk);
    at += 8 + std::size_t{size};
  }
  return out;
}

// The FORM chunk whose header begins at `offset` of the file.
std::expected<Chunk, std::string> form_at(std::string_view file, std::size_t offset) {
  if (offset % 2 == 1 || offset > file.size() || file.size() - offset < 12 || file.substr(offset, 4) != "FORM")
    return std::unexpected(djvu_reason("no FORM at directory offset {}", {std::to_string(offset)}));
  auto chunks = read_chunks(file.substr(offset, 8 + std::size_t{be32(file.substr(offset + 4, 4))}), offset, "file");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  return chunks->front();
}

std::size_t offset_in(std::string_view file, std::string_view part) {
  return static_cast<std::size_t>(part.data() - file.data());
}

DjvuPageInfo page_info(std::string_view data) {
  DjvuPageInfo info;
  if (data.size() >= 4) {
    info.width = be16(data.substr(0, 2));
    info.height = be16(data.substr(2, 2));
  }
  // The resolution is stored low byte first.
  if (data.size() >= 8)
    info.dpi = static_cast<std::uint16_t>(static_cast<unsigned char>(data[6]) |
                                          (static_cast<unsigned char>(data[7]) << 8));
  return info;
}

std::string compressed_refusal(std::string_view id) {
  return djvu_reason("chunk {} is BZZ-compressed, which this reader does not decode", {id});
}

// A page's info and first text chunk; image chunks are passed over by length.
std::expected<DjvuPage, std::string> read_page(std::string_view file, const Chunk& form) {
  auto chunks = read_chunks(form.data, offset_in(file, form.data), "page");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  DjvuPage page;
  for (const Chunk& chunk : *chunks) {
    if (chunk.id == "INFO") page.info = page_info(chunk.data);
    if (page.text) continue;
    if (chunk.id == "TXTa") page.text = decode_djvu_text_layer(chunk.data);
    if (chunk.id == "TXTz") return std::unexpected(compressed_refusal(chunk.id));
  }
  return page;
}

using MetadataRead = std::optional<std::expected<DjvuMetadata, std::string>>;

// The metadata of the annotation chunks of one component: none when it has
// none, a failure for a malformed one; a compressed one refuses the document,
// whose metadata would otherwise be lost without a word.
std::expected<MetadataRead, std::string> component_metadata(std::string_view file, const Chunk& form) {
  auto chunks = read_chunks(form.data, offset_in(file, form.data), "component");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  for (const Chunk& chunk : *chunks) {
    if (chunk.id == "ANTz") return std::unexpected(compressed_refusal(chunk.id));
    if (chunk.id != "ANTa") continue;
    auto metadata = decode_djvu_metadata(chunk.data);
    if (!metadata) return MetadataRead(std::unexpected(std::move(metadata.error())));
    if (*metadata) return MetadataRead(std::move(**metadata));
  }
  return MetadataRead{};
}

std::expected<DjvuDocument, std::string> read_bundled(std::string_view file, const Chunk& top) {
  auto chunks = read_chunks(top.data, offset_in(file, top.data), "FORM:DJVM");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  if (chunks->empty() || chunks->front().id != "DIRM")
    return std::unexpected(std::string("a multi-page document without its DIRM directory"));
  const std::string_view dirm = chunks->front().data;
  if (dirm.size() < 3) return std::unexpected(std::string("a DIRM directory cut short"));
  const bool bundled = (static_cast<unsigned char>(dirm[0]) & 0x80) != 0;
  if (!bundled)
    return std::unexpected(
        std::string("an indirect document, whose DIRM names its components in a BZZ-compressed part, which this "
                    "reader does not decode"));
  const std::size_t count = be16(dirm.substr(1, 2));
  if (count > (dirm.size() - 3) / 4)
    return std::unexpected(djvu_reason("DIRM count {} past its data ({} bytes)", {std::to_string(count), std::to_string(dirm.size())}));
  // Bookmarks are always compressed: a document with them is refused rather
  // than shown without its sections.
  for (const Chunk& chunk : *chunks)
    if (chunk.id == "NAVM") return std::unexpected(compressed_refusal(chunk.id));
  DjvuDocument doc;
  // The identifiers live in the compressed part of the directory.
  doc.components = std::unexpected(compressed_refusal("DIRM"));
  MetadataRead first_page_metadata;
  // Components follow one another: an offset into an earlier one would have
  // the same bytes decoded again and again.
  std::size_t free_from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = be32(dirm.substr(3 + 4 * i, 4));
    if (offset < free_from)
      return std::unexpected(djvu_reason("DIRM offset {} inside the component before it", {std::to_string(offset)}));
    auto form = form_at(file, offset);
    if (!form) return std::unexpected(std::move(form.error()));
    free_from = offset_in(file, form->data) + form->data.size();
    if (form->form_type == "DJVU") {
      auto page = read_page(file, *form);
      if (!page) return std::unexpected(std::move(page.error()));
      auto metadata = component_metadata(file, *form);
      if (!metadata) return std::unexpected(std::move(metadata.error()));
      if (doc.pages.empty()) first_page_metadata = std::move(*metadata);
      doc.pages.push_back(std::move(*page));
    } else if (form->form_type == "DJVI") {
      auto metadata = component_metadata(file, *form);
      if (!metadata) return std::unexpected(std::move(metadata.error()));
      if (!doc.metadata) doc.metadata = std::move(*metadata);
    }
  }
  if (!doc.metadata) doc.metadata = std::move(first_page_metadata);
  return doc;
}

}  // namespace

std::expected<DjvuDocument, std::string> decode_djvu_document(std::string_view bytes,
                                                              std::string_view base_directory) {
  // Only an indirect document would read beside the file, and it is refused above.
  (void)base_directory;
  if (bytes.size() < 4 || bytes.substr(0, 4) != "AT&T") return std::unexpected(std::string("no AT&T magic"));
  const std::string_view file = bytes;
  auto chunks = read_chunks(file.substr(4), 4, "file");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  if (chunks->empty() || chunks->front().id != "FORM")
    return std::unexpected(std::string("no FORM chunk after the magic"));
  const Chunk& top = chunks->front();
  if (top.form_type == "DJVM") return read_bundled(file, top);
  if (top.form_type != "DJVU") return std::unexpected(djvu_reason("a FORM:{} at the top", {top.form_type}));
  auto page = read_page(file, top);
  if (!page) return std::unexpected(std::move(page.error()));
  auto metadata = component_metadata(file, top);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  DjvuDocument doc;
  doc.metadata = std::move(*metadata);
  doc.pages.push_back(std::move(*page));
  return doc;
}

}  // namespace nilvo

// The IFF85 walk of a DjVu file: the FORM at the top, a bundled document's
// directory and components (in the file, or beside it for an indirect one),
// its bookmarks, and each page's INFO, text and annotation chunks.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include "nilvo-base/src/files/files.hpp"

#include <filesystem>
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

// The compressed chunks of one document decoded against one shared budget.
class Inflater {
 public:
  // The chunk's bytes, or a refusal naming the chunk and where it lies.
  std::expected<std::string, std::string> operator()(const Chunk& chunk, std::string_view where,
                                                     std::size_t skip = 0) {
    auto out = decode_djvu_bzz(chunk.data.substr(skip), left_);
    if (!out) return std::unexpected(djvu_reason("chunk {} of {}: {}", {chunk.id, where, out.error()}));
    left_ -= out->size();
    return out;
  }

 private:
  std::size_t left_ = djvu_max_decompressed;
};

using MetadataRead = std::optional<std::expected<DjvuMetadata, std::string>>;

// One component: its page's info and first text layer, and the metadata of its
// first annotation chunk that has some. Image chunks are passed over by length.
struct ComponentRead {
  DjvuPage page;
  MetadataRead metadata;
};

std::expected<ComponentRead, std::string> read_component(std::string_view file, const Chunk& form,
                                                         std::string_view where, Inflater& inflate) {
  auto chunks = read_chunks(form.data, offset_in(file, form.data), "component");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  ComponentRead out;
  for (const Chunk& chunk : *chunks) {
    if (chunk.id == "INFO") out.page.info = page_info(chunk.data);
    if (!out.page.text && (chunk.id == "TXTa" || chunk.id == "TXTz")) {
      if (chunk.id == "TXTa") {
        out.page.text = decode_djvu_text_layer(chunk.data);
      } else {
        auto bytes = inflate(chunk, where);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        out.page.text = decode_djvu_text_layer(*bytes);
      }
    }
    if (!out.metadata && (chunk.id == "ANTa" || chunk.id == "ANTz")) {
      std::expected<std::optional<DjvuMetadata>, std::string> metadata;
      if (chunk.id == "ANTa") {
        metadata = decode_djvu_metadata(chunk.data);
      } else {
        auto bytes = inflate(chunk, where);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        metadata = decode_djvu_metadata(*bytes);
      }
      if (!metadata)
        out.metadata = MetadataRead(std::unexpected(std::move(metadata.error())));
      else if (*metadata)
        out.metadata = MetadataRead(std::move(**metadata));
    }
  }
  return out;
}

// Where a component read belongs: pages in order, the first shared metadata
// wins over the first page's.
struct Gathered {
  DjvuDocument doc;
  MetadataRead first_page_metadata;

  std::optional<std::string> add(std::string_view file, const Chunk& form, std::string_view where,
                                 Inflater& inflate) {
    if (form.form_type != "DJVU" && form.form_type != "DJVI") return std::nullopt;
    auto read = read_component(file, form, where, inflate);
    if (!read) return std::move(read.error());
    if (form.form_type == "DJVU") {
      if (doc.pages.empty()) first_page_metadata = std::move(read->metadata);
      doc.pages.push_back(std::move(read->page));
    } else if (!doc.metadata) {
      doc.metadata = std::move(read->metadata);
    }
    return std::nullopt;
  }

  DjvuDocument finish() {
    if (!doc.metadata) doc.metadata = std::move(first_page_metadata);
    return std::move(doc);
  }
};

std::string page_place(std::size_t pages_before) { return "page " + std::to_string(pages_before + 1); }

// Where a fault in a bundled component lies: a page by its number, any other
// component (shared annotations, an include) by the name the directory gives it.
std::string bundled_place(const Chunk& form, std::size_t pages_before,
                          const std::expected<std::vector<DjvuComponent>, std::string>& components, std::size_t at) {
  if (form.form_type == "DJVU" || !components || at >= components->size()) return page_place(pages_before);
  return (*components)[at].file;
}

// Only a plain name directly inside the base directory is ever opened.
bool plain_component_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> read_component_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<DjvuDocument, std::string> read_multipage(std::string_view file, const Chunk& top,
                                                        std::string_view base_directory) {
  auto chunks = read_chunks(top.data, offset_in(file, top.data), "FORM:DJVM");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  if (chunks->empty() || chunks->front().id != "DIRM")
    return std::unexpected(std::string("a multi-page document without its DIRM directory"));
  const Chunk& dirm = chunks->front();
  if (dirm.data.size() < 3) return std::unexpected(std::string("a DIRM directory cut short"));
  const bool bundled = (static_cast<unsigned char>(dirm.data[0]) & 0x80) != 0;
  const std::size_t count = be16(dirm.data.substr(1, 2));
  const std::size_t offsets = bundled ? 4 * count : 0;
  if (offsets > dirm.data.size() - 3)
    return std::unexpected(djvu_reason("DIRM count {} past its data ({} bytes)",
                                       {std::to_string(count), std::to_string(dirm.data.size())}));
  Inflater inflate;
  auto listed = inflate(dirm, "the document", 3 + offsets);
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto components = decode_djvu_directory(*listed, count);
  Gathered gathered;
  for (const Chunk& chunk : *chunks) {
    if (chunk.id != "NAVM") continue;
    auto marks = inflate(chunk, "the document");
    if (!marks) return std::unexpected(std::move(marks.error()));
    auto bookmarks = decode_djvu_bookmarks(*marks);
    if (!bookmarks) return std::unexpected(djvu_reason("chunk NAVM: {}", {bookmarks.error()}));
    gathered.doc.bookmarks = std::move(*bookmarks);
    break;
  }
  if (bundled) {
    // Components follow one another: an offset into an earlier one would have
    // the same bytes decoded again and again.
    std::size_t free_from = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t offset = be32(dirm.data.substr(3 + 4 * i, 4));
      if (offset < free_from)
        return std::unexpected(djvu_reason("DIRM offset {} inside the component before it", {std::to_string(offset)}));
      auto form = form_at(file, offset);
      if (!form) return std::unexpected(std::move(form.error()));
      free_from = offset_in(file, form->data) + form->data.size();
      const std::string place = bundled_place(*form, gathered.doc.pages.size(), components, i);
      if (auto fault = gathered.add(file, *form, place, inflate)) return std::unexpected(std::move(*fault));
    }
    gathered.doc.components = std::move(components);
    return gathered.finish();
  }
  // An indirect document: without its directory no component can be found.
  if (!components) return std::unexpected(djvu_reason("chunk DIRM: {}", {components.error()}));
  const std::string directory = base_directory.empty() ? std::string() : std::string(base_directory) + "/";
  for (const DjvuComponent& component : *components) {
    if (component.kind == DjvuComponentKind::thumbnails) continue;
    const bool page = component.kind == DjvuComponentKind::page;
    std::optional<std::string> bytes;
    if (plain_component_name(component.file)) bytes = read_component_file(directory + component.file);
    if (!bytes) {
      // Missing: its page stays, without text.
      if (page) gathered.doc.pages.emplace_back();
      continue;
    }
    const std::string_view where = component.file;
    const std::string_view own = *bytes;
    if (own.size() < 4 || own.substr(0, 4) != "AT&T")
      return std::unexpected(djvu_reason("component {}: no AT&T magic", {where}));
    auto inner = read_chunks(own.substr(4), 4, "component");
    if (!inner) return std::unexpected(djvu_reason("component {}: {}", {where, inner.error()}));
    if (inner->empty() || inner->front().id != "FORM")
      return std::unexpected(djvu_reason("component {}: no FORM chunk after the magic", {where}));
    const Chunk& form = inner->front();
    if (page && form.form_type != "DJVU")
      return std::unexpected(djvu_reason("component {}: a page holding a FORM:{}", {where, form.form_type}));
    // A page's fault is placed by its file and its number, another component's by its name.
    if (!page) {
      if (auto fault = gathered.add(own, form, where, inflate)) return std::unexpected(std::move(*fault));
      continue;
    }
    if (auto fault = gathered.add(own, form, page_place(gathered.doc.pages.size()), inflate))
      return std::unexpected(djvu_reason("component {}: {}", {where, *fault}));
  }
  gathered.doc.components = std::move(*components);
  return gathered.finish();
}

}  // namespace

std::expected<DjvuDocument, std::string> decode_djvu_document(std::string_view bytes,
                                                              std::string_view base_directory) {
  if (bytes.size() < 4 || bytes.substr(0, 4) != "AT&T") return std::unexpected(std::string("no AT&T magic"));
  const std::string_view file = bytes;
  auto chunks = read_chunks(file.substr(4), 4, "file");
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  if (chunks->empty() || chunks->front().id != "FORM")
    return std::unexpected(std::string("no FORM chunk after the magic"));
  const Chunk& top = chunks->front();
  if (top.form_type == "DJVM") return read_multipage(file, top, base_directory);
  if (top.form_type != "DJVU") return std::unexpected(djvu_reason("a FORM:{} at the top", {top.form_type}));
  Inflater inflate;
  Gathered gathered;
  if (auto fault = gathered.add(file, top, "page 1", inflate)) return std::unexpected(std::move(*fault));
  return gathered.finish();
}

}  // namespace nilvo

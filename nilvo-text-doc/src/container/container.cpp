#include "nilvo-text-doc/src/container/container.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <unordered_map>
#include <cstdio>
#include <list>

namespace nilvo {

namespace {

std::uint32_t u16_at(std::string_view b, std::uint64_t at) noexcept {
  if (at + 2 > b.size()) return 0;
  return static_cast<unsigned char>(b[at]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}

std::uint32_t u32_at(std::string_view b, std::uint64_t at) noexcept {
  if (at + 4 > b.size()) return 0;
  return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

// The bytes [at, at + length) cut at the end of `b`; empty when `at` lies past it.
std::string_view cut_range(std::string_view b, std::uint64_t at, std::uint64_t length) noexcept {
  if (at >= b.size()) return {};
  return b.substr(at, std::min<std::uint64_t>(length, b.size() - at));
}

// UTF-16LE code units to code points, an unpaired surrogate as U+FFFD; an odd last byte is dropped.
template <typename Sink>
void each_utf16le(std::string_view bytes, Sink&& sink) {
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = u16_at(bytes, 2 * i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = u16_at(bytes, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        sink(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    sink(unit >= 0xD800 && unit <= 0xDFFF ? replacement_character : unit);
  }
}

// The UTF-16LE text up to its first zero unit, as UTF-8.
std::string utf16le_until_zero(std::string_view bytes) {
  std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i)
    if (u16_at(bytes, 2 * i) == 0) units = i;
  std::string out;
  each_utf16le(bytes.substr(0, 2 * units), [&](char32_t c) { append_utf8(out, c); });
  return out;
}

Encoding encoding_or(std::string_view label, Encoding fallback) noexcept {
  return encoding_for_label(label).value_or(fallback);
}

struct CompressedMapping {
  unsigned char byte;
  char32_t character;
};

// The characters Word 97 gives these bytes of compressed text whatever the
// code page; Word 6/95 leaves them to the code page.
constexpr CompressedMapping kCompressedMapping[] = {
    {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021},
    {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9F, 0x0178},
};

std::expected<std::string_view, DocError> piece_table_error(std::string_view detail) {
  return std::unexpected(DocError{DocErrorKind::BadPieceTable, std::string(detail)});
}

// The PlcPcd of the first Pcdt in the CLX.
std::expected<std::string_view, DocError> find_plc_pcd(std::string_view table, std::uint64_t fc_clx,
                                                       std::uint64_t lcb_clx) {
  if (fc_clx + lcb_clx > table.size()) return piece_table_error("CLX out of range");
  if (lcb_clx == 0) return piece_table_error("no Pcdt");
  const std::string_view clx = table.substr(fc_clx, lcb_clx);
  std::uint64_t at = 0;
  while (at < clx.size()) {
    const auto type = static_cast<unsigned char>(clx[at]);
    if (type == 1) {
      if (at + 3 > clx.size()) return piece_table_error("Prc truncated");
      at += 3 + u16_at(clx, at + 1);
      if (at >= clx.size()) return piece_table_error("no Pcdt");
      continue;
    }
    if (type != 2) return piece_table_error("no Pcdt");
    if (at + 5 > clx.size()) return piece_table_error("Pcdt truncated");
    const std::uint64_t size = u32_at(clx, at + 1);
    if (at + 5 + size > clx.size()) return piece_table_error("PlcPcd out of range");
    if (size < 4 || (size - 4) % 12 != 0) return piece_table_error("PlcPcd size");
    return clx.substr(at + 5, size);
  }
  return piece_table_error("no Pcdt");
}

// Every piece's text, decoded in one pass onto `chars`; `decoders.at(fc)` is
// the decoder of the 8-bit character at that file position.
template <typename Decoders>
std::expected<void, DocError> decode_pieces(std::string_view plc, std::string_view word, Decoders& decoders,
                                            std::u32string& chars, std::vector<DocPiece>& spans) {
  const std::uint64_t pieces = (plc.size() - 4) / 12;
  const std::uint64_t descriptors = 4 * (pieces + 1);
  // Pieces may overlap in a hostile file; no document holds more characters than its stream has bytes.
  const std::size_t limit = word.size();
  auto push = [&](char32_t c) {
    if (chars.size() < limit) chars.push_back(c);
  };
  for (std::uint64_t i = 0; i < pieces && chars.size() < limit; ++i) {
    // Cannot fail for a size the walk accepted; kept so the descriptor's read is checked where it happens.
    const std::uint64_t fc_at = descriptors + 8 * i + 2;
    if (fc_at + 4 > plc.size()) return std::unexpected(DocError{DocErrorKind::BadPieceTable, "Pcd truncated"});
    const std::uint32_t start = u32_at(plc, 4 * i), end = u32_at(plc, 4 * (i + 1));
    const std::uint64_t count = end >= start ? end - start : 0;
    const std::uint32_t fc_compressed = u32_at(plc, fc_at);
    const bool packed = (fc_compressed & 0x40000000u) != 0;
    const std::uint32_t fc_first = packed ? (fc_compressed >> 1) & 0x1FFFFFFFu : fc_compressed & 0x3FFFFFFFu;
    if (count > 0) spans.push_back(DocPiece{start, end, fc_first, packed});
    if (packed) {
      const std::uint64_t fc = (fc_compressed >> 1) & 0x1FFFFFFFu;
      std::uint64_t at = fc;
      for (const char byte : cut_range(word, fc, count)) push(decoders.at(at++)(static_cast<unsigned char>(byte)));
    } else {
      const std::uint64_t fc = fc_compressed & 0x3FFFFFFFu;
      each_utf16le(cut_range(word, fc, 2 * count), push);
    }
  }
  return {};
}

// Property values of a property set's section, listed as (identifier, value offset).
struct PropertyEntry {
  std::uint32_t id = 0;
  std::uint64_t value = 0;
};

constexpr std::uint32_t kPropertyLimit = 64;

std::vector<PropertyEntry> property_entries(std::string_view set, std::uint64_t section) {
  const std::uint32_t declared = section + 8 <= set.size() ? u32_at(set, section + 4) : 0;
  const std::uint32_t count = std::min(declared, kPropertyLimit);
  std::vector<PropertyEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = section + 8 + 8ull * i;
    if (at + 8 > set.size()) continue;
    entries.push_back({u32_at(set, at), section + u32_at(set, at + 4)});
  }
  return entries;
}

// The offset of the section whose format identifier is `format`; none when the set lists no such section.
std::optional<std::uint64_t> property_section(std::string_view set, std::string_view format) {
  const std::uint32_t sections = std::min<std::uint32_t>(u32_at(set, 24), 8);
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::uint64_t at = 28 + 20ull * i;
    if (at + 20 > set.size()) break;
    if (set.substr(at, 16) == format) return u32_at(set, at + 16);
  }
  return std::nullopt;
}

// A type-30 string under the set's code page; a byte-order mark overrules it.
std::string decode_narrow_string(std::string_view data, Encoding encoding) {
  if (encoding == Encoding::Utf16Le) {  // cut at a zero unit, not a zero byte
    if (data.starts_with("\xFF\xFE")) data.remove_prefix(2);
    return utf16le_until_zero(data);
  }
  data = data.substr(0, data.find('\0'));
  if (data.starts_with("\xEF\xBB\xBF")) return decode_with_encoding(data.substr(3), Encoding::Utf8, DetectedBy::ByteOrderMark).text;
  if (data.starts_with("\xFF\xFE")) return decode_with_encoding(data.substr(2), Encoding::Utf16Le, DetectedBy::ByteOrderMark).text;
  if (data.starts_with("\xFE\xFF")) return decode_with_encoding(data.substr(2), Encoding::Utf16Be, DetectedBy::ByteOrderMark).text;
  return decode_with_encoding(data, encoding, DetectedBy::Declared).text;
}

std::string_view summary_key(std::uint32_t id) noexcept {
  switch (id) {
    case 2: return "title";
    case 3: return "subject";
    case 4: return "author";
    case 5: return "keywords";
    case 6: return "description";
    default: return {};
  }
}

void set_summary_value(TextMetadata& metadata, std::string_view key, std::string text) {
  if (key == "author") {
    push_metadata_authors(metadata, text);
    return;
  }
  push_metadata_value(metadata.entries, key, text);
  if (key == "title") {
    metadata.title = std::move(text);
  } else if (key == "subject") {
    metadata.category = std::move(text);
  } else if (key == "description") {
    metadata.description = std::move(text);
  } else {
    std::string_view rest = text;
    while (true) {
      const std::size_t cut = rest.find_first_of(";,");
      push_metadata_tag(metadata, rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
}


// A FIB field of the fc/lcb array; 0 when the file's array does not reach it.
std::uint32_t fib_pair_field(std::string_view word, std::uint32_t index, bool length) noexcept {
  constexpr std::uint64_t kPairsAt = 154;
  if (index >= u16_at(word, 152)) return 0;
  return u32_at(word, kPairsAt + 8ull * index + (length ? 4 : 0));
}

enum : std::uint32_t {
  kStshf = 1,
  kPlcffndRef = 2,
  kPlcfandTxt = 5,
  kPlcfBteChpx = 12,
  kPlcfBtePapx = 13,
  kSttbfFfn = 15,
  kPlcfendRef = 46,
  kPlcfendTxt = 47,
  kPlcSpaMom = 40,
  kPlcftxbxTxt = 56,
  kPlfLst = 73,
  kPlfLfo = 74,
};

std::string_view table_range(std::string_view word, std::string_view table, std::uint32_t index) noexcept {
  const std::uint64_t fc = fib_pair_field(word, index, false), lcb = fib_pair_field(word, index, true);
  if (lcb == 0 || fc + lcb > table.size()) return {};
  return table.substr(fc, lcb);
}

// The positions of a PLC whose entries are `data_size` bytes; the final
// position (the end of the last entry) is left out when `drop_last` holds.
std::vector<std::uint32_t> plc_positions(std::string_view plc, std::uint64_t data_size, bool drop_last) {
  std::vector<std::uint32_t> out;
  if (plc.size() < 4) return out;
  const std::uint64_t n = (plc.size() - 4) / (4 + data_size);
  for (std::uint64_t i = 0; i < n + (drop_last ? 0 : 1); ++i) out.push_back(u32_at(plc, 4 * i));
  return out;
}

// The text boxes of the story at `story` (`length` characters): the boxes' bounds and their shapes' ids
// (FTXBXS, 22 bytes, the id at 14), each anchored where the main story's shape of that id (FSPA, 26
// bytes, the id first) stands.
std::vector<DocTextBox> read_text_boxes(std::string_view boxes, std::string_view shapes, std::uint64_t story,
                                        std::uint32_t length) {
  constexpr std::uint64_t kBoxData = 22, kShapeData = 26;
  std::vector<DocTextBox> out;
  if (boxes.size() < 4 || length == 0) return out;
  std::unordered_map<std::uint32_t, std::uint32_t> anchors;
  if (shapes.size() >= 4) {
    const std::uint64_t count = (shapes.size() - 4) / (4 + kShapeData);
    for (std::uint64_t k = 0; k < count; ++k)
      anchors.try_emplace(u32_at(shapes, 4 * (count + 1) + kShapeData * k), u32_at(shapes, 4 * k));
  }
  const std::uint64_t count = (boxes.size() - 4) / (4 + kBoxData);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t from = std::min(u32_at(boxes, 4 * i), length);
    const std::uint64_t to = std::min(u32_at(boxes, 4 * (i + 1)), length);
    if (from >= to || story + to > UINT32_MAX) continue;
    DocTextBox box{static_cast<std::uint32_t>(story + from), static_cast<std::uint32_t>(story + to), std::nullopt};
    if (const auto found = anchors.find(u32_at(boxes, 4 * (count + 1) + kBoxData * i + 14)); found != anchors.end())
      box.anchor = found->second;
    out.push_back(box);
  }
  return out;
}

// Each sprm of a property list, by its opcode and operand; stops at the first that does not fit.
template <typename Each>
void each_sprm(std::string_view list, Each&& each) {
  std::uint64_t at = 0;
  while (at + 2 <= list.size()) {
    const std::uint32_t op = u16_at(list, at);
    at += 2;
    std::uint64_t length = 0;
    switch (op >> 13) {
      case 0: case 1: length = 1; break;
      case 2: case 4: case 5: length = 2; break;
      case 3: length = 4; break;
      case 7: length = 3; break;
      default:
        if (op == 0xD608) {  // a table definition counts its size in two bytes
          if (at + 2 > list.size()) return;
          length = u16_at(list, at);
          at += 2;
          length = length > 0 ? length - 1 : 0;
        } else {
          if (at >= list.size()) return;
          length = static_cast<unsigned char>(list[at]);
          ++at;
          if (op == 0xC615 && length == 255) return;  // the long tab form ends the walk
        }
    }
    if (at + length > list.size()) return;
    each(op, list.substr(at, length));
    at += length;
  }
}

DocParagraphProps paragraph_props_of(std::string_view istd_and_sprms) {
  DocParagraphProps props;
  if (istd_and_sprms.size() < 2) return props;
  props.istd = static_cast<std::uint16_t>(u16_at(istd_and_sprms, 0));
  each_sprm(istd_and_sprms.substr(2), [&](std::uint32_t op, std::string_view operand) {
    const unsigned first = operand.empty() ? 0 : static_cast<unsigned char>(operand[0]);
    switch (op) {
      case 0x2416: props.in_table = first != 0; break;
      case 0x2417: props.row_end = first != 0; break;
      case 0x3404: props.header_row = first != 0; break;
      case 0x6649: props.table_depth = u32_at(operand, 0); break;
      case 0x244C: props.inner_row_end = first != 0; break;
      case 0x460B: props.ilfo = static_cast<std::uint16_t>(u16_at(operand, 0)); break;
      case 0x260A: props.ilvl = static_cast<std::uint8_t>(first); break;
      default: break;
    }
  });
  if (props.in_table && props.table_depth == 0) props.table_depth = 1;
  if (!props.in_table) props.table_depth = 0;
  return props;
}

// Each whole 512-byte page a bin table names, each read once: Word 97's page
// numbers are four bytes wide, Word 6's two.
template <typename Each>
void each_bin_page(std::string_view word, std::string_view bins, std::uint64_t number_width, Each&& each) {
  if (bins.size() < 8 + number_width) return;
  const std::uint64_t n = (bins.size() - 4) / (4 + number_width);
  std::vector<bool> seen(word.size() / 512 + 1, false);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = 4 * (n + 1) + number_width * i;
    const std::uint64_t page_number = number_width == 4 ? u32_at(bins, at) & 0x3FFFFFu : u16_at(bins, at);
    if (page_number >= seen.size() || seen[page_number]) continue;
    seen[page_number] = true;
    const std::string_view page = cut_range(word, page_number * 512, 512);
    if (page.size() == 512) each(page);
  }
}

// The paragraph runs of every PAPX page the bin table names, each page read once.
std::vector<DocParagraphRun> read_paragraph_runs(std::string_view word, std::string_view bins) {
  std::vector<DocParagraphRun> runs;
  each_bin_page(word, bins, 4, [&](std::string_view page) {
    const unsigned runs_in_page = static_cast<unsigned char>(page[511]);
    if (4ull * (runs_in_page + 1) + 13ull * runs_in_page > 511) return;
    for (unsigned r = 0; r < runs_in_page; ++r) {
      DocParagraphRun run{u32_at(page, 4 * r), u32_at(page, 4 * (r + 1)), {}};
      const std::uint64_t offset = 2ull * static_cast<unsigned char>(page[4 * (runs_in_page + 1) + 13 * r]);
      if (offset != 0 && offset < 511) {
        const unsigned cb = static_cast<unsigned char>(page[offset]);
        const std::string_view papx = cb != 0 ? cut_range(page, offset + 1, 2ull * cb - 1)
                                     : offset + 1 < 511 ? cut_range(page, offset + 2, 2ull * static_cast<unsigned char>(page[offset + 1]))
                                                        : std::string_view{};
        run.props = paragraph_props_of(papx.substr(0, std::min<std::size_t>(papx.size(), 511)));
      }
      if (run.fc_start < run.fc_end) runs.push_back(run);
    }
  });
  std::sort(runs.begin(), runs.end(), [](const DocParagraphRun& a, const DocParagraphRun& b) { return a.fc_start < b.fc_start; });
  return runs;
}

// The heading level of every style: the built-in heading styles are identifiers 1 to 9.
std::vector<std::uint8_t> read_heading_levels(std::string_view stsh) {
  std::vector<std::uint8_t> levels;
  if (stsh.size() < 4) return levels;
  const std::uint64_t header = u16_at(stsh, 0);
  const std::uint32_t styles = u16_at(stsh, 2);
  std::uint64_t at = 2 + header;
  for (std::uint32_t i = 0; i < styles && at + 2 <= stsh.size(); ++i) {
    const std::uint64_t size = u16_at(stsh, at);
    at += 2;
    const std::uint32_t sti = size >= 2 && at + 2 <= stsh.size() ? u16_at(stsh, at) & 0x0FFFu : 0;
    levels.push_back(sti >= 1 && sti <= 9 ? static_cast<std::uint8_t>(sti) : 0);
    at += size;
  }
  return levels;
}

// Per list id, whether each level is numbered: bullets (23) and no number (255) are not.
std::vector<std::pair<std::int32_t, std::vector<bool>>> read_list_kinds(std::string_view lists) {
  std::vector<std::pair<std::int32_t, std::vector<bool>>> kinds;
  if (lists.size() < 2) return kinds;
  const std::uint64_t count = std::min<std::uint64_t>(u16_at(lists, 0) & 0x7FFF, (lists.size() - 2) / 28);
  std::uint64_t at = 2 + 28 * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t lstf = 2 + 28 * i;
    const auto id = static_cast<std::int32_t>(u32_at(lists, lstf));
    const bool simple = (static_cast<unsigned char>(lists[lstf + 26]) & 1) != 0;
    std::vector<bool> numbered;
    for (int level = 0; level < (simple ? 1 : 9) && at + 28 <= lists.size(); ++level) {
      const unsigned nfc = static_cast<unsigned char>(lists[at + 4]);
      numbered.push_back(nfc != 23 && nfc != 255);
      at += 28 + static_cast<unsigned char>(lists[at + 24]) + static_cast<unsigned char>(lists[at + 25]);
      at += 2 + 2ull * u16_at(lists, at);
    }
    kinds.emplace_back(id, std::move(numbered));
  }
  return kinds;
}

std::vector<std::int32_t> read_list_overrides(std::string_view overrides) {
  std::vector<std::int32_t> ids;
  if (overrides.size() < 4) return ids;
  const std::uint64_t count = std::min<std::uint64_t>(u32_at(overrides, 0), (overrides.size() - 4) / 16);
  for (std::uint64_t i = 0; i < count; ++i) ids.push_back(static_cast<std::int32_t>(u32_at(overrides, 4 + 16 * i)));
  return ids;
}

}  // namespace

std::optional<DocParagraphProps> DocStories::paragraph_props(std::uint32_t cp) const {
  if (paragraph_runs.empty()) return std::nullopt;
  auto piece = std::upper_bound(pieces.begin(), pieces.end(), cp,
                                [](std::uint32_t at, const DocPiece& p) { return at < p.cp_start; });
  if (piece == pieces.begin()) return DocParagraphProps{};
  --piece;
  if (cp >= piece->cp_end) return DocParagraphProps{};
  const std::uint64_t fc = piece->fc + std::uint64_t{cp - piece->cp_start} * (piece->compressed ? 1 : 2);
  auto run = std::upper_bound(paragraph_runs.begin(), paragraph_runs.end(), fc,
                              [](std::uint64_t at, const DocParagraphRun& r) { return at < r.fc_start; });
  if (run == paragraph_runs.begin()) return DocParagraphProps{};
  --run;
  return fc < run->fc_end ? run->props : DocParagraphProps{};
}

std::uint8_t DocStories::heading_level(std::uint16_t istd) const noexcept {
  return istd < heading_levels.size() ? heading_levels[istd] : 0;
}

bool DocStories::numbered_list(std::uint16_t ilfo, std::uint8_t ilvl) const noexcept {
  if (ilfo == 0 || ilfo > list_ids.size()) return false;
  const std::int32_t id = list_ids[ilfo - 1];
  for (const auto& [list, numbered] : list_kinds)
    if (list == id) return ilvl < numbered.size() && numbered[ilvl];
  return false;
}

bool is_word2_file(std::string_view bytes) noexcept {
  // wIdent 0xA5DB, then a file-format number below Word 6's, whose high byte is zero.
  return bytes.size() >= 4 && bytes.substr(0, 2) == "\xDB\xA5" && bytes[3] == '\0' &&
         static_cast<unsigned char>(bytes[2]) < 0x65;
}

std::string DocError::message() const {
  switch (kind) {
    case DocErrorKind::NotCompound: return "not an OLE2 compound file: " + detail;
    case DocErrorKind::NoWordDocument: return "no WordDocument stream \u2014 not a Word document";
    case DocErrorKind::BadFib: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(ident));
      return "the FIB is not Word's (ident 0x" + std::string(hex) + ")";
    }
    case DocErrorKind::MissingTable: return "the table stream " + detail + " is missing";
    case DocErrorKind::BadPieceTable: return "the piece table is malformed: " + detail;
    case DocErrorKind::Encrypted: return "the document is password-protected (its streams are encrypted)";
    case DocErrorKind::OldWord: return "a Word 6/95 document: only Word 97 and later are read";
    case DocErrorKind::FastSavedWord6: return "a fast-saved Word 6/95 document: only one saved whole is read";
    case DocErrorKind::Word2: return "a Word 2 document: only Word 97 and later are read";
  }
  return {};
}

std::optional<std::string> read_stream(const CompoundFile& file, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  const auto index = file.find_stream(path.substr(1));
  if (!index) return std::nullopt;
  auto bytes = file.read(*index);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string_view word_code_page_label(std::uint16_t lid) noexcept {
  switch (lid & 0x3FF) {
    case 0x01: case 0x20: case 0x29:
      return "windows-1256";
    case 0x1A:  // Croatian, Serbian and Bosnian: Latin script but for the Cyrillic sublanguages
      return lid == 0x0C1A || lid == 0x1C1A || lid == 0x201A || lid == 0x281A || lid == 0x301A ? "windows-1251"
                                                                                                 : "windows-1250";
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x28: case 0x2F: case 0x3F: case 0x40:
    case 0x43: case 0x44: case 0x46: case 0x50:
      return "windows-1251";
    case 0x04:
      return lid == 0x0804 || lid == 0x1004 ? "gbk" : "big5";
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24:
      return "windows-1250";
    case 0x08: return "windows-1253";
    case 0x0D: return "windows-1255";
    case 0x11: return "shift_jis";
    case 0x12: return "euc-kr";
    case 0x1E: return "windows-874";
    case 0x1F: return "windows-1254";
    case 0x25: case 0x26: case 0x27:
      return "windows-1257";
    case 0x2A: return "windows-1258";
    default: return "windows-1252";
  }
}

CompressedDecoder::CompressedDecoder(Encoding encoding, bool word97) : encoding_(encoding) {
  multi_byte_ = encoding == Encoding::ShiftJis || encoding == Encoding::Gbk || encoding == Encoding::Gb18030 ||
                encoding == Encoding::Big5 || encoding == Encoding::EucKr || encoding == Encoding::EucJp;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char one = static_cast<char>(byte);
    const std::string text = decode_with_encoding(std::string_view(&one, 1), encoding, DetectedBy::Declared).text;
    const std::u32string points = to_code_points(text);
    table_[byte] = points.size() == 1 ? points[0] : replacement_character;
    lead_[byte] = multi_byte_ && byte >= 0x80 && table_[byte] == replacement_character;
  }
  if (word97)
    for (const CompressedMapping& row : kCompressedMapping) table_[row.byte] = row.character;
}

std::optional<char32_t> CompressedDecoder::pair(unsigned char lead, unsigned char trail) const {
  const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::u32string points =
      to_code_points(decode_with_encoding(std::string_view(two, 2), encoding_, DetectedBy::Declared).text);
  if (points.size() != 1 || points[0] == replacement_character) return std::nullopt;
  return points[0];
}

namespace {

std::uint32_t property_type(std::string_view set, const PropertyEntry& entry) noexcept {
  return entry.value + 4 <= set.size() ? u32_at(set, entry.value) : 0;
}

// The section's code page (property 1), `fallback` without one.
Encoding section_encoding(std::string_view set, const std::vector<PropertyEntry>& entries, Encoding fallback) {
  Encoding narrow = fallback;
  for (const PropertyEntry& entry : entries) {
    if (entry.id != 1 || property_type(set, entry) != 2) continue;
    const std::uint32_t page = entry.value + 6 <= set.size() ? u16_at(set, entry.value + 4) : 1252;
    const std::string label = page == 1200 ? "utf-16le" : page == 65001 ? "utf-8" : "windows-" + std::to_string(page);
    narrow = encoding_or(label, fallback);
  }
  return narrow;
}

// A type-30 or type-31 string value, normalized; none for a value of another type.
std::optional<std::string> property_text(std::string_view set, const PropertyEntry& entry, Encoding narrow) {
  const std::uint32_t type = property_type(set, entry);
  if (type != 30 && type != 31) return std::nullopt;
  const std::uint64_t size = entry.value + 8 <= set.size() ? u32_at(set, entry.value + 4) : 0;
  const std::string text = type == 31 ? utf16le_until_zero(cut_range(set, entry.value + 8, 2 * size))
                                      : decode_narrow_string(cut_range(set, entry.value + 8, size), narrow);
  return normalize_text_run(text);
}

// The identifier the section's dictionary (property 0) gives the name `wanted`.
std::optional<std::uint32_t> dictionary_id(std::string_view set, const std::vector<PropertyEntry>& entries,
                                           Encoding narrow, std::string_view wanted) {
  const auto dictionary = std::ranges::find(entries, 0u, &PropertyEntry::id);
  if (dictionary == entries.end()) return std::nullopt;
  const bool wide = narrow == Encoding::Utf16Le;
  std::uint64_t at = dictionary->value + 4;
  const std::uint32_t count = std::min(u32_at(set, dictionary->value), kPropertyLimit);
  for (std::uint32_t i = 0; i < count && at + 8 <= set.size(); ++i) {
    const std::uint32_t id = u32_at(set, at);
    const std::uint64_t length = std::uint64_t{u32_at(set, at + 4)} * (wide ? 2 : 1);
    if (length > set.size()) break;
    const std::string name = decode_narrow_string(cut_range(set, at + 8, length), narrow);
    if (name == wanted) return id;
    at += 8 + (wide ? (length + 3) / 4 * 4 : length);  // wide names are padded to four bytes
  }
  return std::nullopt;
}

}  // namespace

TextMetadata read_summary_metadata(const CompoundFile& file, Encoding fallback) {
  TextMetadata metadata;
  const std::optional<std::string> stream = read_stream(file, "/\x05SummaryInformation");
  if (stream && stream->size() >= 48) {
    const std::string_view set = *stream;
    const std::vector<PropertyEntry> entries = property_entries(set, u32_at(set, 44));
    const Encoding narrow = section_encoding(set, entries, fallback);
    for (const PropertyEntry& entry : entries) {
      const std::string_view key = summary_key(entry.id);
      if (key.empty()) continue;
      std::optional<std::string> text = property_text(set, entry, narrow);
      if (text && !text->empty()) set_summary_value(metadata, key, std::move(*text));
    }
  }
  // The document's own date, as a user-defined property named "date" (LibreOffice keeps pandoc's so).
  const std::optional<std::string> document = read_stream(file, "/\x05" "DocumentSummaryInformation");
  constexpr std::string_view kUserDefined{"\x05\xD5\xCD\xD5\x9C\x2E\x1B\x10\x93\x97\x08\x00\x2B\x2C\xF9\xAE", 16};
  if (document)
    if (const auto section = property_section(*document, kUserDefined)) {
      const std::vector<PropertyEntry> entries = property_entries(*document, *section);
      const Encoding narrow = section_encoding(*document, entries, fallback);
      if (const auto id = dictionary_id(*document, entries, narrow, "date"))
        for (const PropertyEntry& entry : entries)
          if (entry.id == *id)
            if (const auto text = property_text(*document, entry, narrow)) push_metadata_date(metadata, *text);
    }
  return metadata;
}

// The operand length of a Word 6 character sprm (-1: a length byte leads
// it); 0 for an opcode this reader does not know, which ends the walk.
int word6_sprm_length(unsigned op) noexcept {
  switch (op) {
    case 82: case 83: return -2;  // no operand
    case 65: case 66: case 67: case 71: case 75: case 85: case 86: case 87: case 88: case 89: case 90:
    case 91: case 92: case 94: case 98: case 100: case 101: case 102: case 104: case 117: case 118:
      return 1;
    case 69: case 72: case 80: case 93: case 96: case 97: case 99: case 107: case 109: case 110:
      return 2;
    case 73: case 95: return 3;
    case 70: return 4;
    case 68: case 74: case 81: case 103: case 105: case 106: case 108: return -1;
    default: return 0;
  }
}

// The font (sprmCFtc) a Word 6 run's properties set; none when they set none.
std::optional<std::uint16_t> word6_run_font(std::string_view grpprl) {
  std::optional<std::uint16_t> font;
  std::uint64_t at = 0;
  while (at < grpprl.size()) {
    const unsigned op = static_cast<unsigned char>(grpprl[at++]);
    int length = word6_sprm_length(op);
    if (length == 0) break;
    if (length == -2) continue;
    if (length == -1) {
      if (at >= grpprl.size()) break;
      length = static_cast<unsigned char>(grpprl[at++]);
    }
    if (at + static_cast<std::uint64_t>(length) > grpprl.size()) break;
    if (op == 93) font = static_cast<std::uint16_t>(u16_at(grpprl, at));
    at += static_cast<std::uint64_t>(length);
  }
  return font;
}

// The font (sprmCRgFtc0, its ASCII font) a Word 97 run's properties set.
std::optional<std::uint16_t> word97_run_font(std::string_view grpprl) {
  std::optional<std::uint16_t> font;
  each_sprm(grpprl, [&](std::uint32_t op, std::string_view operand) {
    if (op == 0x4A4F) font = static_cast<std::uint16_t>(u16_at(operand, 0));
  });
  return font;
}

// A run of file positions whose characters share one font.
struct FontRun {
  std::uint32_t fc_start = 0;
  std::uint32_t fc_end = 0;
  std::uint16_t font = 0;
};

// The character runs of every CHPX page a bin table names (page numbers
// `number_width` bytes wide), each page read once, sorted by position; a run
// whose properties name no font has the document's default.
template <typename RunFont>
std::vector<FontRun> read_font_runs(std::string_view word, std::string_view bins, std::uint64_t number_width,
                                    std::uint16_t fallback, RunFont&& run_font) {
  std::vector<FontRun> runs;
  each_bin_page(word, bins, number_width, [&](std::string_view page) {
    const unsigned count = static_cast<unsigned char>(page[511]);
    if (5ull * count + 4 > 511) return;
    for (unsigned r = 0; r < count; ++r) {
      FontRun run{u32_at(page, 4 * r), u32_at(page, 4 * (r + 1)), fallback};
      const std::uint64_t offset = 2ull * static_cast<unsigned char>(page[4 * (count + 1) + r]);
      if (offset != 0 && offset < 511) {
        const std::string_view chpx = cut_range(page, offset + 1, static_cast<unsigned char>(page[offset]));
        run.font = run_font(chpx.substr(0, std::min<std::size_t>(chpx.size(), 511 - offset))).value_or(fallback);
      }
      if (run.fc_start < run.fc_end) runs.push_back(run);
    }
  });
  std::sort(runs.begin(), runs.end(), [](const FontRun& a, const FontRun& b) { return a.fc_start < b.fc_start; });
  return runs;
}

// The character set of each font of a font table, by font number: Word 6's
// opens with its size in bytes, Word 97's with its count (and a second word).
std::vector<std::uint8_t> read_font_charsets(std::string_view fonts, bool word97) {
  std::vector<std::uint8_t> charsets;
  if (fonts.size() < 4) return charsets;
  const std::uint64_t end = word97 ? fonts.size() : std::min<std::uint64_t>(u16_at(fonts, 0), fonts.size());
  const std::uint64_t count = word97 ? u16_at(fonts, 0) : end;
  for (std::uint64_t at = word97 ? 4 : 2; at + 5 <= end && charsets.size() < count;) {
    charsets.push_back(static_cast<unsigned char>(fonts[at + 4]));
    at += 1ull + static_cast<unsigned char>(fonts[at]);
  }
  return charsets;
}

// The default font: the style sheet's first standard font.
std::uint16_t default_font_of(std::string_view style_sheet) noexcept {
  return style_sheet.size() >= 16 && u16_at(style_sheet, 0) >= 14 ? static_cast<std::uint16_t>(u16_at(style_sheet, 14))
                                                                   : 0;
}

// The decoder of each byte of 8-bit text by the run it stands in: its
// font's character set where that names a code page, else the document's.
class RunDecoders {
 public:
  RunDecoders(Encoding document, std::vector<FontRun> runs, std::vector<std::uint8_t> charsets, bool word97)
      : document_(document), runs_(std::move(runs)), charsets_(std::move(charsets)), word97_(word97) {
    // Only a font that names another code page makes a run worth looking up.
    bool other = false;
    for (const std::uint8_t charset : charsets_) other = other || font_charset_label(charset).has_value();
    if (!other) runs_.clear();
  }

  const CompressedDecoder& at(std::uint64_t fc) {
    if (runs_.empty()) return decoder(document_);
    if (run_ >= runs_.size() || runs_[run_].fc_start > fc) {  // a piece that goes back, or the first ask
      const auto after = std::upper_bound(runs_.begin(), runs_.end(), fc,
                                          [](std::uint64_t at, const FontRun& r) { return at < r.fc_start; });
      run_ = after == runs_.begin() ? 0 : static_cast<std::size_t>(after - runs_.begin() - 1);
    }
    while (run_ < runs_.size() && runs_[run_].fc_end <= fc) ++run_;
    if (run_ == runs_.size() || runs_[run_].fc_start > fc || runs_[run_].font >= charsets_.size())
      return decoder(document_);
    const auto label = font_charset_label(charsets_[runs_[run_].font]);
    return decoder(label ? encoding_or(*label, document_) : document_);
  }

 private:
  const CompressedDecoder& decoder(Encoding wanted) {
    for (const auto& [own, decoder] : decoders_)
      if (own == wanted) return decoder;
    return decoders_.emplace_back(wanted, CompressedDecoder(wanted, word97_)).second;
  }

  Encoding document_;
  std::vector<FontRun> runs_;
  std::vector<std::uint8_t> charsets_;
  bool word97_;
  std::size_t run_ = 0;
  // A few encodings at most; a decoder stays where it was made, so what `at` gave holds.
  std::list<std::pair<Encoding, CompressedDecoder>> decoders_;
};

// Word 6/95 (its own FIB: fcMin at 24, fcMac at 28, the stories' lengths from
// 52): a file saved whole keeps its text as one run of 8-bit characters,
// main story first, then the footnotes, headers, macros and comments. Each
// run decodes in its font's character set where that names a code page,
// else in the code page of the document's language; an East Asian code
// page's lead byte takes its trail byte, so the stories' positions (bytes)
// are mapped onto characters. Its other formatting is not read: paragraphs
// only, each note story one note. A fast-saved file (pieces) is refused.
std::expected<DocStories, DocError> read_word6_stories(const CompoundFile& file, std::string_view word) {
  const std::uint32_t flags = u16_at(word, 10);
  if ((flags & 0x0100u) != 0) return std::unexpected(DocError{DocErrorKind::Encrypted});
  if ((flags & 0x0004u) != 0) return std::unexpected(DocError{DocErrorKind::FastSavedWord6, {}, 0xA5DC});
  const Encoding encoding =
      encoding_or(word_code_page_label(static_cast<std::uint16_t>(u16_at(word, 6))), Encoding::Windows1252);
  const std::uint16_t default_font = default_font_of(cut_range(word, u32_at(word, 0x60), u32_at(word, 0x64)));
  RunDecoders decoders(encoding,
                       read_font_runs(word, cut_range(word, u32_at(word, 0xB8), u32_at(word, 0xBC)), 2, default_font,
                                      word6_run_font),
                       read_font_charsets(cut_range(word, u32_at(word, 0xD0), u32_at(word, 0xD4)), false), false);

  DocStories stories;
  const std::uint32_t fc_min = u32_at(word, 24), fc_mac = u32_at(word, 28);
  const std::string_view text = cut_range(word, fc_min, fc_mac >= fc_min ? fc_mac - fc_min : 0);
  // The character each byte position begins or lies in; one past the last at the end.
  std::vector<std::uint32_t> character_at(text.size() + 1, 0);
  for (std::size_t at = 0; at < text.size();) {
    const CompressedDecoder& decode = decoders.at(std::uint64_t{fc_min} + at);
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto index = static_cast<std::uint32_t>(stories.chars.size());
    character_at[at] = index;
    if (decode.lead(byte)) {
      // A lead byte without its trail is no character.
      const auto pair = at + 1 < text.size() ? decode.pair(byte, static_cast<unsigned char>(text[at + 1])) : std::nullopt;
      stories.chars.push_back(pair.value_or(replacement_character));
      if (pair) character_at[++at] = index;
      ++at;
      continue;
    }
    stories.chars.push_back(decode(byte));
    ++at;
  }
  const auto length = static_cast<std::uint32_t>(stories.chars.size());
  character_at[text.size()] = length;
  // A position in bytes as a position in characters; past the text, the end.
  const auto clamp = [&](std::uint64_t n) { return n < character_at.size() ? character_at[n] : length; };
  stories.main_length = clamp(u32_at(word, 52));
  const std::uint64_t footnote_end = std::uint64_t{u32_at(word, 52)} + u32_at(word, 56);
  stories.footnote_length = clamp(footnote_end) - stories.main_length;
  const std::uint64_t comment_start = footnote_end + u32_at(word, 60) + u32_at(word, 64);
  stories.comment_start = clamp(comment_start);
  stories.comment_length = clamp(comment_start + u32_at(word, 68)) - stories.comment_start;
  if (length > 0) stories.pieces.push_back(DocPiece{0, length, fc_min, true});
  stories.metadata = read_summary_metadata(file, encoding);
  return stories;
}

std::expected<DocStories, DocError> read_doc_stories(std::string bytes) {
  if (is_word2_file(bytes)) return std::unexpected(DocError{DocErrorKind::Word2, {}});
  auto file = CompoundFile::open(std::move(bytes));
  if (!file) return std::unexpected(DocError{DocErrorKind::NotCompound, std::move(file.error())});
  const std::optional<std::string> word_stream = read_stream(*file, "/WordDocument");
  if (!word_stream) return std::unexpected(DocError{DocErrorKind::NoWordDocument});
  const std::string_view word = *word_stream;
  const auto ident = static_cast<std::uint16_t>(u16_at(word, 0));
  if (ident == 0xA5DC) {
    // Word 6 and 95 write versions 101 to 104; a later version under the old
    // ident is no file of theirs, whose layout could be read.
    const std::uint32_t version = u16_at(word, 2);
    if (version < 101 || version > 104) return std::unexpected(DocError{DocErrorKind::OldWord, {}, ident});
    return read_word6_stories(*file, word);
  }
  if (ident != 0xA5EC) return std::unexpected(DocError{DocErrorKind::BadFib, {}, ident});
  const std::uint32_t flags = u16_at(word, 10);
  if ((flags & 0x0100u) != 0) return std::unexpected(DocError{DocErrorKind::Encrypted});

  const bool one_table = (flags & 0x0200u) != 0;
  const std::string_view first = one_table ? "1Table" : "0Table", second = one_table ? "0Table" : "1Table";
  std::optional<std::string> table_stream = read_stream(*file, "/" + std::string(first));
  if (!table_stream) table_stream = read_stream(*file, "/" + std::string(second));
  if (!table_stream) return std::unexpected(DocError{DocErrorKind::MissingTable, std::string(first)});
  const std::string_view table = *table_stream;

  const Encoding encoding =
      encoding_or(word.size() >= 8 ? word_code_page_label(static_cast<std::uint16_t>(u16_at(word, 6))) : "windows-1252",
                  Encoding::Windows1252);
  DocStories stories;
  stories.main_length = u32_at(word, 76);
  stories.footnote_length = u32_at(word, 80);
  const std::uint64_t fc_footnotes = u32_at(word, 178), lcb_footnotes = u32_at(word, 182);
  const std::uint64_t fc_clx = u32_at(word, 418), lcb_clx = u32_at(word, 422);

  const auto plc = find_plc_pcd(table, fc_clx, lcb_clx);
  if (!plc) return std::unexpected(plc.error());
  RunDecoders decoders(encoding,
                       read_font_runs(word, table_range(word, table, kPlcfBteChpx), 4,
                                      default_font_of(table_range(word, table, kStshf)), word97_run_font),
                       read_font_charsets(table_range(word, table, kSttbfFfn), true), true);
  if (auto decoded = decode_pieces(*plc, word, decoders, stories.chars, stories.pieces); !decoded)
    return std::unexpected(decoded.error());

  if (fc_footnotes + lcb_footnotes <= table.size()) {
    const std::string_view bounds = table.substr(fc_footnotes, lcb_footnotes);
    for (std::size_t at = 0; at + 4 <= bounds.size(); at += 4) stories.footnote_bounds.push_back(u32_at(bounds, at));
  }
  // Stories follow one another: main, footnotes, headers, macros, comments, endnotes.
  const std::uint64_t comment_start =
      std::uint64_t{stories.main_length} + stories.footnote_length + u32_at(word, 84) + u32_at(word, 88);
  stories.comment_start = static_cast<std::uint32_t>(std::min<std::uint64_t>(comment_start, UINT32_MAX));
  stories.comment_length = u32_at(word, 92);
  stories.comment_bounds = plc_positions(table_range(word, table, kPlcfandTxt), 0, false);
  const std::uint64_t endnote_start = comment_start + stories.comment_length;
  stories.endnote_start = static_cast<std::uint32_t>(std::min<std::uint64_t>(endnote_start, UINT32_MAX));
  stories.endnote_length = u32_at(word, 96);
  if (const std::string_view refs = table_range(word, table, kPlcffndRef); !refs.empty())
    stories.footnote_refs = plc_positions(refs, 2, true);
  if (const std::string_view refs = table_range(word, table, kPlcfendRef); !refs.empty())
    stories.endnote_refs = plc_positions(refs, 2, true);
  stories.endnote_bounds = plc_positions(table_range(word, table, kPlcfendTxt), 0, false);
  // The text-box story follows the endnotes.
  stories.text_boxes = read_text_boxes(table_range(word, table, kPlcftxbxTxt), table_range(word, table, kPlcSpaMom),
                                       endnote_start + stories.endnote_length, u32_at(word, 100));
  std::sort(stories.pieces.begin(), stories.pieces.end(),
            [](const DocPiece& a, const DocPiece& b) { return a.cp_start < b.cp_start; });
  stories.paragraph_runs = read_paragraph_runs(word, table_range(word, table, kPlcfBtePapx));
  stories.heading_levels = read_heading_levels(table_range(word, table, kStshf));
  stories.list_kinds = read_list_kinds(table_range(word, table, kPlfLst));
  stories.list_ids = read_list_overrides(table_range(word, table, kPlfLfo));
  stories.metadata = read_summary_metadata(*file, encoding);
  return stories;
}

}  // namespace nilvo

#include "nilvo-text-hwpx/src/hwp5/hwp5.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

constexpr std::string_view kSignature = "HWP Document File";
constexpr std::string_view kSectionPrefix = "/BodyText/Section";
constexpr std::string_view kViewSectionPrefix = "/ViewText/Section";
constexpr std::uint16_t kDistributionDataTag = 28;
constexpr std::uint32_t kLongSize = 4095;

std::uint16_t le16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    (static_cast<unsigned char>(data[at + 1]) << 8));
}
std::uint32_t le32(std::string_view data, std::size_t at) {
  return static_cast<std::uint32_t>(le16(data, at)) | (static_cast<std::uint32_t>(le16(data, at + 2)) << 16);
}
// A word that lies wholly inside the data, else none.
std::optional<std::uint32_t> word_at(std::string_view data, std::uint64_t at) {
  if (at > data.size() || data.size() - at < 4) return std::nullopt;
  return le32(data, static_cast<std::size_t>(at));
}

std::string utf16_text(std::string_view units) {
  return decode_with_encoding(units, Encoding::Utf16Le, DetectedBy::Declared).text;
}

HwpxError message(std::string text) { return HwpxError{HwpxError::Hwp5{std::move(text)}}; }

// The stream's records, or the reading's failure when it holds too many.
std::expected<std::vector<HwpRecord>, HwpxError> stream_records(std::string_view bytes, std::string_view path) {
  std::vector<HwpRecord> records = split_records(bytes);
  if (records.size() > hwp5_record_bound)
    return std::unexpected(message(std::string(path.substr(1)) + " holds more than " +
                                   std::to_string(hwp5_record_bound) + " records"));
  return records;
}

bool one_unit_control(std::uint16_t code) { return code == 0 || code == 10 || code == 13 || code >= 24; }

bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::string control_id(std::string_view data) {
  if (data.size() < 4) return {};
  return {data[3], data[2], data[1], data[0]};
}

std::size_t extent_end(std::span<const HwpRecord> records, std::size_t at) {
  return std::min<std::size_t>(records.size(), at + 1 + records[at].descendants);
}

void read_note(std::span<const HwpRecord> extent, NoteKind kind, Hwp5Walk& walk, HwpParagraph& paragraph) {
  ++walk.note_counter;
  std::string label = "n" + std::to_string(walk.note_counter);
  std::vector<HwpParagraph> body = walk_record_list(extent, walk);
  const std::size_t offset = trim_white_space_end(paragraph.text).size();
  paragraph.inlines.emplace_back(hwp_inline::NoteAnchor{
      label, static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX)), kind});
  walk.notes.push_back(HwpNote{std::move(label), kind, std::move(body)});
}

void read_hyperlink(std::string_view control, const std::vector<HwpFieldRange>& ranges, std::size_t& field_index,
                    HwpParagraph& paragraph) {
  const std::string target = link_target_from_command(read_wchar_string(control, 9).value_or(""));
  if (!target.empty()) {
    std::string covered;
    if (field_index < ranges.size()) {
      const std::size_t start = ranges[field_index].start;
      const std::size_t end = ranges[field_index].end.value_or(paragraph.text.size());
      const std::string_view text = paragraph.text;
      if (start <= end && end <= text.size() && on_boundary(text, start) && on_boundary(text, end))
        covered = std::string(trim_white_space(text.substr(start, end - start)));
    }
    const bool internal = target.starts_with('#');
    paragraph.inlines.emplace_back(hwp_inline::Link{target, std::move(covered), internal});
  }
  ++field_index;
}

void read_bookmark(std::span<const HwpRecord> extent, HwpParagraph& paragraph) {
  for (const HwpRecord& record : extent) {
    const std::string_view data = record.data;
    for (std::size_t p = 6; p <= 14 && p + 4 <= data.size(); p += 2) {
      const std::uint16_t n = le16(data, p + 2);
      if (le16(data, p) != 1 || n == 0 || p + 4 + 2 * static_cast<std::size_t>(n) > data.size()) continue;
      if (auto name = read_wchar_string(data, p + 2)) {
        paragraph.inlines.emplace_back(hwp_inline::Bookmark{std::move(*name)});
        return;
      }
    }
  }
}

void read_table(std::span<const HwpRecord> extent, Hwp5Walk& walk, std::vector<HwpParagraph>& tables) {
  if (extent.empty()) return;
  const std::uint16_t cell_level = extent.front().level;
  std::vector<std::vector<std::string>> rows;
  bool first_row_header = true;
  bool first_row_cells = false;
  for (std::size_t k = 0; k < extent.size();) {
    if (extent[k].tag != hwptag_list_header || extent[k].level != cell_level) {
      ++k;
      continue;
    }
    // The next cell's header: a record of the cell's level or deeper holds
    // none below it, so its extent is passed at once.
    std::size_t end = k + 1;
    while (end < extent.size() && !(extent[end].tag == hwptag_list_header && extent[end].level == cell_level))
      end = extent[end].level >= cell_level ? extent_end(extent, end) : end + 1;
    const std::string_view head = extent[k].data;
    const bool header = head.size() >= 6 && (static_cast<unsigned char>(head[2]) & 0x80) != 0;
    std::size_t row = head.size() >= 10 ? le16(head, 8) : 0;
    std::uint32_t span = head.size() >= 12 ? le16(head, 10) : 1;
    // A span pads empty cells and a row number empty rows: neither past the bound at once.
    span = std::clamp<std::uint32_t>(span, 1, hwp5_span_bound);
    row = std::min<std::size_t>(row, rows.size() + hwp5_span_bound - 1);
    std::string text;
    for (const HwpParagraph& paragraph : walk_record_list(extent.subspan(k + 1, end - k - 1), walk)) {
      const std::string_view kept = trim_white_space(paragraph.text);
      if (kept.empty()) continue;
      if (!text.empty()) text.push_back(' ');
      text.append(kept);
    }
    if (rows.size() < row + 1) rows.resize(row + 1);
    if (row == 0) {
      first_row_cells = true;
      first_row_header = first_row_header && header;
    }
    rows[row].push_back(std::move(text));
    rows[row].resize(rows[row].size() + span - 1);
    k = end;
  }
  std::optional<std::vector<std::string>> header;
  if (rows.size() >= 2 && first_row_cells && first_row_header) {
    header = std::move(rows.front());
    rows.erase(rows.begin());
  }
  if (!rows.empty()) tables.push_back(hwp_table_paragraph(header, rows));
}

}  // namespace

std::vector<HwpRecord> split_records(std::string_view bytes) {
  std::vector<HwpRecord> records;
  std::size_t p = 0;
  while (bytes.size() - p >= 4 && records.size() <= hwp5_record_bound) {
    const std::uint32_t header = le32(bytes, p);
    std::size_t start = p + 4;
    std::uint64_t size = header >> 20;
    if (size == kLongSize) {
      if (bytes.size() - start < 4) break;
      size = le32(bytes, start);
      start += 4;
    }
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - start));
    records.push_back(HwpRecord{static_cast<std::uint16_t>(header & 0x3FF),
                                static_cast<std::uint16_t>((header >> 10) & 0x3FF), 0, bytes.substr(start, length)});
    p = start + length;
    if (header == 0) break;
  }
  // Each record's extent in one pass: a record ends the extents of the open
  // records of its level or deeper.
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < records.size(); ++i) {
    while (!open.empty() && records[open.back()].level >= records[i].level) {
      records[open.back()].descendants = static_cast<std::uint32_t>(i - open.back() - 1);
      open.pop_back();
    }
    open.push_back(static_cast<std::uint32_t>(i));
  }
  for (const std::uint32_t at : open) records[at].descendants = static_cast<std::uint32_t>(records.size() - at - 1);
  return records;
}

void decode_para_text(std::string_view data, std::string& text, std::vector<HwpFieldRange>& field_ranges) {
  const std::size_t units = data.size() / 2;
  // The open fields, innermost last, so each end finds its field at once.
  std::vector<std::size_t> open;
  for (std::size_t r = 0; r < field_ranges.size(); ++r)
    if (!field_ranges[r].end) open.push_back(r);
  for (std::size_t i = 0; i < units;) {
    const std::uint16_t unit = le16(data, 2 * i);
    if (unit >= 32) {
      std::size_t j = i + 1;
      while (j < units && le16(data, 2 * j) >= 32) ++j;
      text += utf16_text(data.substr(2 * i, 2 * (j - i)));
      i = j;
      continue;
    }
    switch (unit) {
      case 3:
        open.push_back(field_ranges.size());
        field_ranges.push_back(HwpFieldRange{text.size(), std::nullopt});
        break;
      case 4:
        if (!open.empty()) {
          field_ranges[open.back()].end = text.size();
          open.pop_back();
        }
        break;
      case 9:
        text.push_back('\t');
        break;
      case 10:
      case 31:
        text.push_back(' ');
        break;
      case 24:
        text.push_back('-');
        break;
      case 30:
        text += "\u00A0";
        break;
      default:
        break;
    }
    i += one_unit_control(unit) ? 1 : 8;
  }
}

std::optional<std::string> read_wchar_string(std::string_view data, std::size_t offset) {
  if (offset >= data.size() || data.size() - offset < 2) return std::nullopt;
  const std::size_t n = le16(data, offset);
  if (data.size() - offset - 2 < 2 * n) return std::nullopt;
  return utf16_text(data.substr(offset + 2, 2 * n));
}

std::vector<HwpParagraph> walk_record_list(std::span<const HwpRecord> records, Hwp5Walk& walk) {
  std::vector<HwpParagraph> out;
  ++walk.depth;
  for (std::size_t i = 0; i < records.size();) {
    if (records[i].tag != hwptag_para_header) {
      ++i;
      continue;
    }
    auto [paragraphs, next] = walk_paragraph(records, i, walk);
    for (HwpParagraph& paragraph : paragraphs) out.push_back(std::move(paragraph));
    i = next;
  }
  --walk.depth;
  return out;
}

std::pair<std::vector<HwpParagraph>, std::size_t> walk_paragraph(std::span<const HwpRecord> records, std::size_t index,
                                                                 Hwp5Walk& walk) {
  const HwpRecord& head = records[index];
  std::vector<HwpParagraph> out(1);
  HwpParagraph& paragraph = out.front();
  const std::uint16_t style = head.data.size() >= 10 ? le16(head.data, 8) : 0;
  const auto found = walk.styles.find(std::to_string(style));
  paragraph.heading = found == walk.styles.end() ? hwp_unknown_heading : found->second;
  std::vector<HwpFieldRange> ranges;
  std::size_t field_index = 0;
  std::vector<HwpParagraph> tables;
  std::size_t j = index + 1;
  while (j < records.size()) {
    const HwpRecord& record = records[j];
    if (record.level <= head.level) break;
    if (record.level != head.level + 1) {
      j = extent_end(records, j);  // deeper records count only through their control
      continue;
    }
    if (record.tag == hwptag_para_text) {
      decode_para_text(record.data, paragraph.text, ranges);
      ++j;
      continue;
    }
    if (record.tag != hwptag_ctrl_header) {
      ++j;
      continue;
    }
    const std::size_t end = extent_end(records, j);
    const std::span<const HwpRecord> extent = records.subspan(j + 1, end - j - 1);
    const std::string id = control_id(record.data);
    // Note bodies and cells deeper than the bound are skipped whole.
    const bool nested_ok = walk.depth < hwp5_nesting_bound;
    if (id == "tbl ") {
      if (nested_ok) read_table(extent, walk, tables);
    } else if (id == "fn  " || id == "en  ") {
      if (nested_ok) read_note(extent, id == "fn  " ? NoteKind::footnote : NoteKind::endnote, walk, paragraph);
    } else if (id == "%hlk") {
      read_hyperlink(record.data, ranges, field_index, paragraph);
    } else if (id == "bokm") {
      read_bookmark(extent, paragraph);
    } else if (id.size() == 4 && id.front() == '%') {
      ++field_index;
    }
    j = end;
  }
  for (HwpParagraph& table : tables) out.push_back(std::move(table));
  return {std::move(out), j};
}

std::optional<std::string> read_hwp5_stream(const CompoundFile& file, std::string_view path) {
  const auto index = file.find_path(path);
  if (!index || file.entries()[*index].type != 2) return std::nullopt;
  auto bytes = file.read(*index);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string inflate_if_compressed(std::string bytes, bool compressed) {
  if (!compressed) return bytes;
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return bytes;
  std::string out;
  std::string chunk(1 << 16, '\0');
  std::size_t fed = 0;
  int status = Z_OK;
  while (out.size() < hwp5_inflate_bound) {
    if (stream.avail_in == 0 && fed < bytes.size()) {
      const std::size_t more = std::min<std::size_t>(bytes.size() - fed, std::numeric_limits<uInt>::max());
      stream.next_in = reinterpret_cast<Bytef*>(bytes.data() + fed);
      stream.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = ::inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    // Z_BUF_ERROR: the input ended before the stream did.
    if (status != Z_OK) break;
  }
  ::inflateEnd(&stream);
  // Past the bound the output so far; data that is no deflate stream stays as it is.
  if (out.size() > hwp5_inflate_bound) out.resize(hwp5_inflate_bound);
  if (status != Z_STREAM_END && out.empty()) return bytes;
  return out;
}

std::vector<std::string> list_streams(const CompoundFile& file) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < file.entries().size(); ++i)
    if (file.entries()[i].type == 2)
      if (auto path = file.path(i)) paths.push_back(std::move(*path));
  return paths;
}

HwpMetadataPairs read_hwp_summary(std::string_view stream) {
  HwpMetadataPairs pairs;
  if (stream.size() <= 47) return pairs;
  const std::uint64_t section = le32(stream, 44);
  if (section + 8 > stream.size()) return pairs;
  const std::uint32_t count = std::min<std::uint32_t>(le32(stream, static_cast<std::size_t>(section) + 4), 64);
  static constexpr std::string_view kKeys[] = {"title", "subject", "creator", "keyword", "description"};
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto id = word_at(stream, section + 8 + 8ull * i);
    const auto value_offset = word_at(stream, section + 12 + 8ull * i);
    if (!id || !value_offset) break;
    if (*id < 2 || *id > 6) continue;
    const std::uint64_t v = section + *value_offset;
    const std::uint32_t type = word_at(stream, v).value_or(0);
    const std::uint64_t n = word_at(stream, v + 4).value_or(0);
    const std::uint64_t from = v + 8;
    std::string text;
    if (type == 30) {
      if (from > stream.size()) continue;
      std::string_view bytes = stream.substr(from, std::min<std::uint64_t>(n, stream.size() - from));
      bytes = bytes.substr(0, bytes.find('\0'));
      text = decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::Declared).text;
    } else if (type == 31) {
      if (from > stream.size()) continue;
      std::string_view bytes = stream.substr(from, std::min<std::uint64_t>(2 * n, stream.size() - from));
      std::size_t units = bytes.size() / 2;
      for (std::size_t u = 0; u < units; ++u)
        if (le16(bytes, 2 * u) == 0) units = u;
      text = utf16_text(bytes.substr(0, 2 * units));
    } else {
      continue;
    }
    const std::string_view kept = trim_white_space(text);
    if (!kept.empty()) pairs.emplace_back(std::string(kKeys[*id - 2]), std::string(kept));
  }
  return pairs;
}

bool is_hwp5(std::string_view bytes) {
  if (bytes.size() < 8 || !is_compound_file(bytes.substr(0, 8))) return false;
  auto file = CompoundFile::open(std::string(bytes));
  if (!file) return false;
  const auto header = read_hwp5_stream(*file, "/FileHeader");
  return header && header->starts_with(kSignature);
}

namespace {

constexpr std::string_view kUndecryptable = "a distribution document (read-only) whose text could not be decrypted";

}  // namespace

std::expected<std::string, HwpxError> decrypt_view_text(std::string_view stream) {
  // The stream opens with a record of 256 bytes from which the key is made.
  if (stream.size() < 4 + 256) return std::unexpected(message(std::string(kUndecryptable)));
  const std::uint32_t header = le32(stream, 0);
  if ((header & 0x3FF) != kDistributionDataTag || (header >> 20) != 256)
    return std::unexpected(message(std::string(kUndecryptable)));
  const std::string_view data = stream.substr(4, 256);
  const std::uint32_t seed = le32(data, 0);
  // The C runtime's rand() from the seed: a byte, then how many times it repeats.
  std::uint32_t state = seed;
  auto next = [&state]() -> std::uint32_t {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  std::string decoded(data);
  for (std::size_t at = 0; at < decoded.size();) {
    const auto value = static_cast<unsigned char>(next() & 0xFF);
    const std::uint32_t count = (next() & 0x0F) + 1;
    for (std::uint32_t i = 0; i < count && at < decoded.size(); ++i, ++at)
      decoded[at] = static_cast<char>(static_cast<unsigned char>(decoded[at]) ^ value);
  }
  const std::string_view key = std::string_view(decoded).substr(4 + (seed & 0x0F), 16);
  std::string_view body = stream.substr(4 + 256);
  body = body.substr(0, body.size() - body.size() % 16);
  auto plain = aes128_ecb_decrypt(key, body);
  if (!plain) return std::unexpected(message(std::string(kUndecryptable) + ": " + plain.error()));
  return std::move(*plain);
}

std::expected<HwpContent, HwpxError> read_hwp5(std::string_view bytes) {
  auto file = CompoundFile::open(std::string(bytes));
  if (!file) return std::unexpected(message("not a compound file: " + file.error()));
  const auto header = read_hwp5_stream(*file, "/FileHeader");
  if (!header) return std::unexpected(message("no FileHeader stream"));
  if (!header->starts_with(kSignature)) return std::unexpected(message("FileHeader carries no HWP signature"));
  const unsigned properties = header->size() >= 40 ? static_cast<unsigned char>((*header)[36]) : 0;
  if ((properties & 2) != 0) return std::unexpected(message("the document is encrypted (a password is needed)"));
  // A distribution document keeps its text encrypted in ViewText streams for
  // viewing only; its BodyText, where present, holds a cover notice.
  const bool distribution = (properties & 4) != 0;
  const std::string_view prefix = distribution ? kViewSectionPrefix : kSectionPrefix;
  const bool compressed = (properties & 1) != 0;

  HwpContent content;
  if (auto info = read_hwp5_stream(*file, "/DocInfo")) {
    const std::string inflated = inflate_if_compressed(std::move(*info), compressed);
    std::uint32_t numberings = 0;
    std::uint64_t shapes = 0;
    auto records = stream_records(inflated, "/DocInfo");
    if (!records) return std::unexpected(std::move(records.error()));
    for (const HwpRecord& record : *records) {
      if (record.tag == hwptag_numbering) {
        content.numbering_starts.insert_or_assign(++numberings, 1);
      } else if (record.tag == hwptag_para_shape) {
        ParaHeading heading;
        if (record.data.size() >= 4) {
          const std::uint32_t word = le32(record.data, 0);
          heading.kind = static_cast<std::uint8_t>((word >> 23) & 0x3);
          heading.level = static_cast<std::uint8_t>((word >> 25) & 0x7);
        }
        if (record.data.size() >= 32) heading.list_id = le16(record.data, 30);
        content.paragraph_styles.insert_or_assign(std::to_string(shapes++), heading);
      }
    }
  }

  std::vector<std::pair<std::uint32_t, std::string>> sections;
  for (std::string& path : list_streams(*file)) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    const auto number = parse_unsigned(std::string_view(path).substr(prefix.size()));
    if (!number || *number > UINT32_MAX) continue;
    sections.emplace_back(static_cast<std::uint32_t>(*number), std::move(path));
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  if (auto summary = read_hwp5_stream(*file, "/\x05HwpSummaryInformation")) content.metadata = read_hwp_summary(*summary);

  // One section inflated and walked at a time; the notes and their counter run across them.
  Hwp5Walk walk{content.paragraph_styles, content.notes};
  if (distribution && sections.empty()) return std::unexpected(message(std::string(kUndecryptable)));
  for (const auto& [number, path] : sections) {
    auto stream = read_hwp5_stream(*file, path);
    if (!stream) continue;
    if (distribution) {
      auto plain = decrypt_view_text(*stream);
      if (!plain) return std::unexpected(std::move(plain.error()));
      *stream = std::move(*plain);
    }
    const std::string inflated = inflate_if_compressed(std::move(*stream), compressed);
    auto records = stream_records(inflated, path);
    if (!records) return std::unexpected(std::move(records.error()));
    // A wrong key gives noise, not a section: a section opens with a paragraph header.
    if (distribution && (records->empty() || records->front().tag != hwptag_para_header || records->front().level != 0))
      return std::unexpected(message(std::string(kUndecryptable)));
    for (HwpParagraph& paragraph : walk_record_list(*records, walk))
      content.paragraphs.push_back(std::move(paragraph));
  }
  return content;
}

std::expected<TextModel, HwpxError> hwp_text(std::string_view bytes) {
  auto content = read_hwp5(bytes);
  if (!content) return std::unexpected(std::move(content.error()));
  DraftConverter converter(content->numbering_starts);
  for (HwpParagraph& paragraph : content->paragraphs) convert_paragraph(converter, std::move(paragraph));
  close_all_lists(converter);
  emit_notes(converter, std::move(content->notes));
  TextModel model = build_text_model(std::move(converter.blocks));
  replace_text_metadata(model, map_hwp_metadata(content->metadata));
  return model;
}

}  // namespace nilvo

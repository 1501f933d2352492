// The legacy binary workbook: the "Workbook" stream of a compound file, a
// walk of BIFF8 records. The globals give the sheets, the shared strings, the
// number formats, the cell formats and the 1904 flag; each sheet's records
// are walked once, from its BOF to its EOF, straight into its rectangle.
// Every count and length is checked against the bytes at hand.

#include "nilvo-xlsx/src/reader/reader.hpp"
#include "nilvo-xlsx/src/reader/binary.hpp"

#include "nilvo-archive/src/cfb/cfb.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <cstring>
#include <unordered_map>

namespace nilvo {

namespace {
// Named apart: the package is built as one unit with its other readers.
namespace biff {

enum : std::uint16_t {
  rec_formula = 0x0006,
  rec_eof = 0x000A,
  rec_datemode = 0x0022,
  rec_filepass = 0x002F,
  rec_continue = 0x003C,
  rec_boundsheet = 0x0085,
  rec_mulrk = 0x00BD,
  rec_rstring = 0x00D6,
  rec_xf = 0x00E0,
  rec_sst = 0x00FC,
  rec_labelsst = 0x00FD,
  rec_number = 0x0203,
  rec_label = 0x0204,
  rec_boolerr = 0x0205,
  rec_string = 0x0207,
  rec_rk = 0x027E,
  rec_format = 0x041E,
  rec_bof = 0x0809,
};

// Characters stored one byte each (the high byte left out) or as UTF-16.
void append_chars(std::string& out, std::string_view bytes, bool high) {
  if (high) {
    out += decode_with_encoding(bytes, Encoding::Utf16Le, DetectedBy::Declared).text;
  } else {
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  }
}

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t offset = 0;
};

// Records one after another from an offset; a header or body past the
// stream's end is an error.
class RecordWalker {
 public:
  RecordWalker(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
  bool at_end() const { return at_ >= stream_.size(); }
  std::expected<Record, std::string> next() {
    if (at_ + 4 > stream_.size()) return std::unexpected("the record at offset " + std::to_string(at_) + " is cut short");
    Record record{binary_u16(stream_, at_), {}, at_};
    const std::size_t length = binary_u16(stream_, at_ + 2);
    if (at_ + 4 + length > stream_.size())
      return std::unexpected("the record at offset " + std::to_string(at_) + " runs past the stream");
    record.data = stream_.substr(at_ + 4, length);
    at_ += 4 + length;
    return record;
  }
  // The CONTINUE records that follow, consumed.
  std::vector<std::string_view> continues() {
    std::vector<std::string_view> parts;
    while (at_ + 4 <= stream_.size() && binary_u16(stream_, at_) == rec_continue) {
      auto record = next();
      if (!record) break;
      parts.push_back(record->data);
    }
    return parts;
  }

 private:
  std::string_view stream_;
  std::size_t at_;
};

// A record's body with its CONTINUE records: a string's characters that cross
// into the next part start that part with a fresh one-byte flag.
class ContinuedBytes {
 public:
  explicit ContinuedBytes(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}
  bool bytes(std::size_t count, std::string* out) {
    while (count > 0) {
      if (!settle()) return false;
      const std::size_t take = std::min(count, parts_[part_].size() - at_);
      if (out) out->append(parts_[part_].substr(at_, take));
      at_ += take;
      count -= take;
    }
    return true;
  }
  bool u8(std::uint8_t& v) {
    std::string b;
    if (!bytes(1, &b)) return false;
    v = static_cast<unsigned char>(b[0]);
    return true;
  }
  bool u16(std::uint16_t& v) {
    std::string b;
    if (!bytes(2, &b)) return false;
    v = binary_u16(b, 0);
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::string b;
    if (!bytes(4, &b)) return false;
    v = binary_u32(b, 0);
    return true;
  }
  bool chars(std::size_t count, bool high, std::string& out) {
    while (count > 0) {
      if (at_ >= parts_[part_].size()) {
        if (part_ + 1 >= parts_.size()) return false;
        ++part_;
        at_ = 0;
        std::uint8_t flag = 0;
        if (!u8(flag)) return false;
        high = flag & 1;
      }
      const std::size_t width = high ? 2 : 1;
      const std::size_t take = std::min(count, (parts_[part_].size() - at_) / width);
      if (take == 0) return false;
      append_chars(out, parts_[part_].substr(at_, take * width), high);
      at_ += take * width;
      count -= take;
    }
    return true;
  }
  // An unformatted or rich, extended string (the SST's and STRING's form).
  bool unicode_string(std::string& out, bool rich_form) {
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    if (!u16(count) || !u8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t extension = 0;
    if (rich_form && (flags & 8) && !u16(runs)) return false;
    if (rich_form && (flags & 4) && !u32(extension)) return false;
    if (!chars(count, flags & 1, out)) return false;
    return bytes(std::size_t{runs} * 4, nullptr) && bytes(extension, nullptr);
  }

 private:
  bool settle() {
    while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
      if (part_ + 1 >= parts_.size()) return false;
      ++part_;
      at_ = 0;
    }
    return part_ < parts_.size();
  }
  std::vector<std::string_view> parts_;
  std::size_t part_ = 0, at_ = 0;
};

// XLUnicodeString in one record: a 16-bit count, a flag byte, the characters.
bool plain_string(std::string_view data, std::size_t at, std::string& out) {
  if (at + 3 > data.size()) return false;
  const std::size_t count = binary_u16(data, at);
  const bool high = data[at + 2] & 1;
  const std::size_t size = count * (high ? 2 : 1);
  if (at + 3 + size > data.size()) return false;
  append_chars(out, data.substr(at + 3, size), high);
  return true;
}

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint8_t type = 0;
};

struct Globals {
  std::vector<SheetEntry> sheets;
  std::vector<std::string> shared_strings;
  std::vector<bool> date_styles;  // by cell-format index
  bool date1904 = false;
};

std::string cut_short(const Record& record) {
  return "record 0x" + [&] {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(record.type >> shift) & 0xF];
    return hex;
  }() + " at offset " + std::to_string(record.offset) + " is cut short";
}

std::expected<void, std::string> check_bof(const Record& bof) {
  if (bof.type != rec_bof) {
    if (bof.type == 0x0009 || bof.type == 0x0209 || bof.type == 0x0409)
      return std::unexpected(std::string("the workbook is older than BIFF8 and is not read"));
    return std::unexpected("no BOF record at offset " + std::to_string(bof.offset));
  }
  if (bof.data.size() < 4) return std::unexpected(cut_short(bof));
  if (binary_u16(bof.data, 0) != 0x0600) return std::unexpected(std::string("the workbook is older than BIFF8 and is not read"));
  return {};
}

std::expected<Globals, std::string> read_globals(std::string_view stream) {
  RecordWalker walker(stream, 0);
  auto bof = walker.next();
  if (!bof) return std::unexpected(bof.error());
  if (auto checked = check_bof(*bof); !checked) return std::unexpected(checked.error());
  Globals globals;
  std::unordered_map<std::uint16_t, bool> custom_formats;
  std::vector<std::uint16_t> xf_formats;
  while (true) {
    auto record = walker.next();
    if (!record) return std::unexpected(record.error());
    const std::string_view d = record->data;
    switch (record->type) {
      case rec_eof: {
        for (std::uint16_t format : xf_formats) {
          const auto custom = custom_formats.find(format);
          globals.date_styles.push_back(custom != custom_formats.end() ? custom->second
                                                                       : is_builtin_date_format(format));
        }
        return globals;
      }
      case rec_filepass:
        return std::unexpected(std::string("the workbook is encrypted; no password is tried"));
      case rec_datemode:
        if (d.size() < 2) return std::unexpected(cut_short(*record));
        globals.date1904 = binary_u16(d, 0) == 1;
        break;
      case rec_boundsheet: {
        if (d.size() < 8) return std::unexpected(cut_short(*record));
        SheetEntry sheet{{}, binary_u32(d, 0), static_cast<std::uint8_t>(d[5])};
        const std::size_t count = static_cast<unsigned char>(d[6]);
        const bool high = d[7] & 1;
        if (8 + count * (high ? 2 : 1) > d.size()) return std::unexpected(cut_short(*record));
        append_chars(sheet.name, d.substr(8, count * (high ? 2 : 1)), high);
        globals.sheets.push_back(std::move(sheet));
        break;
      }
      case rec_format: {
        std::string code;
        if (d.size() < 2 || !plain_string(d, 2, code)) return std::unexpected(cut_short(*record));
        custom_formats[binary_u16(d, 0)] = is_date_format_code(code);
        break;
      }
      case rec_xf:
        if (d.size() < 4) return std::unexpected(cut_short(*record));
        xf_formats.push_back(binary_u16(d, 2));
        break;
      case rec_sst: {
        if (d.size() < 8) return std::unexpected(cut_short(*record));
        const std::uint32_t unique = binary_u32(d, 4);
        std::vector<std::string_view> parts{d.substr(8)};
        for (std::string_view part : walker.continues()) parts.push_back(part);
        ContinuedBytes bytes(std::move(parts));
        // The count is only believed as far as the bytes go.
        for (std::uint32_t i = 0; i < unique; ++i) {
          std::string text;
          if (!bytes.unicode_string(text, true))
            return std::unexpected("the shared strings end after " + std::to_string(i) + " of " +
                                   std::to_string(unique));
          globals.shared_strings.push_back(std::move(text));
        }
        break;
      }
      default:
        break;
    }
  }
}

class XlsReader final : public SpreadsheetReader {
 public:
  XlsReader(std::string stream, Globals globals) : stream_(std::move(stream)), globals_(std::move(globals)) {}

  std::expected<void, std::string> read_sheets(const SheetVisitor& visit) override {
    for (const SheetEntry& sheet : globals_.sheets) {
      if (sheet.type == 6) continue;  // a macro module, not a sheet
      visit(sheet.name, read_sheet(sheet));
    }
    return {};
  }

 private:
  SheetCell number_cell(double number, std::uint16_t style) const {
    SheetCell cell;
    const bool date = style < globals_.date_styles.size() && globals_.date_styles[style];
    cell.kind = date ? CellKind::date_serial : CellKind::float_number;
    // A 1904 workbook counts its days from 1904-01-01, 1462 days after 1899-12-30.
    cell.number = date && globals_.date1904 ? number + 1462 : number;
    return cell;
  }

  std::expected<SheetRectangle, std::string> read_sheet(const SheetEntry& sheet) const {
    RectangleBuilder cells;
    if (sheet.type == 2) return cells.finish();  // a chart holds no cells
    if (sheet.offset >= stream_.size())
      return std::unexpected("its records would start at offset " + std::to_string(sheet.offset) + ", past the stream");
    RecordWalker walker(stream_, sheet.offset);
    auto bof = walker.next();
    if (!bof) return std::unexpected(bof.error());
    if (auto checked = check_bof(*bof); !checked) return std::unexpected(checked.error());
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string;
    auto place = [&](std::uint64_t row, std::uint64_t column, SheetCell cell) -> std::expected<void, std::string> {
      if (!cells.add(row, column, std::move(cell))) return std::unexpected(cells.reason());
      return {};
    };
    while (true) {
      auto record = walker.next();
      if (!record) return std::unexpected(record.error());
      const std::string_view d = record->data;
      const std::uint16_t type = record->type;
      if (type == rec_eof) return cells.finish();
      if (type == rec_string) {
        if (!pending_string) continue;
        std::vector<std::string_view> parts{d};
        for (std::string_view part : walker.continues()) parts.push_back(part);
        ContinuedBytes bytes(std::move(parts));
        SheetCell cell;
        cell.kind = CellKind::string;
        if (!bytes.unicode_string(cell.text, false)) return std::unexpected(cut_short(*record));
        if (auto placed = place(pending_string->first, pending_string->second, std::move(cell)); !placed)
          return std::unexpected(placed.error());
        pending_string.reset();
        continue;
      }
      const bool is_cell = type == rec_number || type == rec_rk || type == rec_mulrk || type == rec_labelsst ||
                           type == rec_label || type == rec_rstring || type == rec_boolerr || type == rec_formula;
      if (!is_cell) continue;
      pending_string.reset();
      if (d.size() < 6) return std::unexpected(cut_short(*record));
      const std::uint16_t row = binary_u16(d, 0), column = binary_u16(d, 2), style = binary_u16(d, 4);
      std::expected<void, std::string> placed;
      switch (type) {
        case rec_number:
          if (d.size() < 14) return std::unexpected(cut_short(*record));
          placed = place(row, column, number_cell(binary_double(d, 6), style));
          break;
        case rec_rk:
          if (d.size() < 10) return std::unexpected(cut_short(*record));
          placed = place(row, column, number_cell(binary_rk_number(binary_u32(d, 6)), style));
          break;
        case rec_mulrk: {
          // Column first, then (format, RK) pairs, then the last column.
          if (d.size() < 6 || (d.size() - 6) % 6 != 0) return std::unexpected(cut_short(*record));
          const std::size_t count = (d.size() - 6) / 6;
          for (std::size_t i = 0; i < count && placed; ++i)
            placed = place(row, std::uint64_t{column} + i, number_cell(binary_rk_number(binary_u32(d, 4 + 6 * i + 2)), binary_u16(d, 4 + 6 * i)));
          break;
        }
        case rec_labelsst: {
          if (d.size() < 10) return std::unexpected(cut_short(*record));
          const std::uint32_t index = binary_u32(d, 6);
          if (index >= globals_.shared_strings.size())
            return std::unexpected("cell in row " + std::to_string(row + 1) + ": no shared string '" +
                                   std::to_string(index) + "'");
          SheetCell cell;
          cell.kind = CellKind::string;
          cell.text = globals_.shared_strings[index];
          placed = place(row, column, std::move(cell));
          break;
        }
        case rec_label:
        case rec_rstring: {
          SheetCell cell;
          cell.kind = CellKind::string;
          if (!plain_string(d, 6, cell.text)) return std::unexpected(cut_short(*record));
          placed = place(row, column, std::move(cell));
          break;
        }
        case rec_boolerr: {
          if (d.size() < 8) return std::unexpected(cut_short(*record));
          SheetCell cell;
          if (d[7]) {
            cell.kind = CellKind::error;
            cell.text = binary_error_text(static_cast<std::uint8_t>(d[6]));
          } else {
            cell.kind = CellKind::boolean;
            cell.boolean = d[6] != 0;
          }
          placed = place(row, column, std::move(cell));
          break;
        }
        case rec_formula: {
          // Never evaluated: the cached result is the value.
          if (d.size() < 14) return std::unexpected(cut_short(*record));
          if (binary_u16(d, 12) != 0xFFFF) {
            placed = place(row, column, number_cell(binary_double(d, 6), style));
            break;
          }
          SheetCell cell;
          switch (static_cast<std::uint8_t>(d[6])) {
            case 0:  // the text follows in a STRING record
              pending_string.emplace(row, column);
              continue;
            case 1:
              cell.kind = CellKind::boolean;
              cell.boolean = d[8] != 0;
              break;
            case 2:
              cell.kind = CellKind::error;
              cell.text = binary_error_text(static_cast<std::uint8_t>(d[8]));
              break;
            case 3:
              cell.kind = CellKind::string;
              break;
            default:
              continue;
          }
          placed = place(row, column, std::move(cell));
          break;
        }
        default:
          break;
      }
      if (!placed) return std::unexpected(placed.error());
    }
  }

  std::string stream_;
  Globals globals_;
};

}  // namespace biff
}  // namespace

ReaderOrError open_xls_workbook(std::string bytes) {
  using namespace biff;
  auto file = CompoundFile::open(std::move(bytes));
  if (!file) return std::unexpected(file.error());
  std::optional<std::size_t> stream = file->find_stream("Workbook");
  if (!stream) {
    if (file->find_stream("Book"))
      return std::unexpected(std::string("the workbook is older than BIFF8 and is not read"));
    return std::unexpected(std::string("the compound file holds no 'Workbook' stream"));
  }
  auto workbook = file->read(*stream);
  if (!workbook) return std::unexpected(workbook.error());
  auto globals = read_globals(*workbook);
  if (!globals) return std::unexpected(globals.error());
  return std::make_unique<XlsReader>(std::move(*workbook), std::move(*globals));
}

}  // namespace nilvo

// The binary Office Open XML workbook: the same package as xlsx, its parts
// BIFF12 records (a variable-length type and size, then the body). The
// workbook part gives the sheets and the 1904 flag; the shared strings and
// the date formats of the cell formats are read once; each sheet's records
// are walked once into its rectangle.

#include "nilvo-xlsx/src/reader/reader.hpp"
#include "nilvo-xlsx/src/reader/binary.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <unordered_map>

namespace nilvo {

namespace {
// Named apart: the package is built as one unit with its other readers.
namespace brt {

// The record types acted on by the walks below; a record of another type is stepped over by its
// size. The row header, type 0, has no name here and is matched by its bare number.
enum : std::uint32_t {
  cell_blank = 1,
  cell_rk = 2,
  cell_error = 3,
  cell_bool = 4,
  cell_real = 5,
  cell_st = 6,
  cell_isst = 7,
  fmla_string = 8,
  fmla_num = 9,
  fmla_bool = 10,
  fmla_error = 11,
  sst_item = 19,
  fmt = 44,
  xf = 47,
  cell_rstring = 62,
  begin_sheet_data = 145,
  end_sheet_data = 146,
  wb_prop = 153,
  bundle_sh = 156,
  begin_cell_xfs = 617,
  end_cell_xfs = 618,
};

// `data` is a view into the bytes of the part, so a record must not outlive the string its walker
// was made on.
struct Record {
  std::uint32_t type = 0;
  std::string_view data;
};

// Records of one part in order; a record running past the part is an error.
class RecordWalker {
 public:
  // The part is viewed, not copied: its bytes have to stay alive and unchanged while the walker
  // and its records are in use. The name is copied for the error texts.
  RecordWalker(std::string_view part, std::string_view name) : part_(part), name_(name) {}
  bool at_end() const { return at_ >= part_.size(); }
  std::expected<Record, std::string> next() {
    const std::size_t start = at_;
    Record record;
    std::uint32_t size = 0;
    // A type takes at most two bytes (14 bits), a size at most four (28 bits), and they must be
    // read in this order because both calls move at_. varint never moves at_ beyond the end, so
    // the subtraction cannot wrap.
    if (!varint(2, record.type) || !varint(4, size) || size > part_.size() - at_)
      return std::unexpected(name_ + ": the record at offset " + std::to_string(start) + " runs past the part");
    record.data = part_.substr(at_, size);
    at_ += size;
    return record;
  }

 private:
  // Seven bits a byte, the high bit saying another follows.
  bool varint(int most, std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < most; ++i) {
      if (at_ >= part_.size()) return false;
      const auto byte = static_cast<unsigned char>(part_[at_++]);
      // The lowest seven bits come first: the bytes 0x91 0x01 give 0x11 + (1 << 7) = 17 + 128 =
      // 145, begin_sheet_data.
      out |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
      if (!(byte & 0x80)) return true;
    }
    // The last permitted byte ends the number even with its high bit set; the byte after it
    // belongs to the next field.
    return true;
  }
  std::string_view part_;
  std::string name_;
  std::size_t at_ = 0;
};

// A 32-bit count of UTF-16 characters and the characters; the null string
// (count 0xFFFFFFFF) reads as empty.
bool wide_string(std::string_view data, std::size_t& at, std::string& out) {
  // On success `at` stands just after the string, so strings lying one after another are read by
  // repeated calls. A null string leaves `out` as it was, which is why callers pass in an empty
  // one.
  if (at + 4 > data.size()) return false;
  const std::uint32_t count = binary_u32(data, at);
  at += 4;
  if (count == 0xFFFFFFFFu) return true;
  // The bytes left are halved rather than the count doubled, so a huge count cannot overflow. With
  // 7 bytes left a count of 3 fits and 4 does not.
  if (count > (data.size() - at) / 2) return false;
  out = decode_with_encoding(data.substr(at, std::size_t{count} * 2), Encoding::Utf16Le, DetectedBy::Declared).text;
  at += std::size_t{count} * 2;
  return true;
}

// What the sheets share, filled while the workbook is opened. Both vectors are looked up by
// position: shared_strings by the index in a cell_isst record, date_styles by the format index in
// a cell.
struct Parts {
  std::vector<std::string> shared_strings;
  std::vector<bool> date_styles;
  bool date1904 = false;
};

std::string cut_short(std::string_view part, std::uint32_t type) {
  return std::string(part) + ": record " + std::to_string(type) + " is cut short";
}

// Holds the shared tables beside the sheet list. read_part is const and keeps its walking state in
// locals, so one sheet's rectangle does not depend on another having been read.
class XlsbReader final : public ZipSheetsReader {
 public:
  XlsbReader(std::shared_ptr<const WorkbookZip> zip, std::vector<std::pair<std::string, std::string>> sheets,
             Parts parts)
      : ZipSheetsReader(std::move(zip), std::move(sheets)), parts_(std::move(parts)) {}

 private:
  std::expected<SheetRectangle, std::string> read_part(const std::string& member,
                                                       const std::string& bytes) const override {
    RectangleBuilder cells;
    RecordWalker walker(bytes, member);
    // Counted from zero and carried from the last row header to the cells after it, since a cell
    // record names only its column.
    std::uint64_t row = 0;
    bool in_data = false, ended = false;
    // The walk ends with the sheet data, so whatever follows it in the part is not even checked
    // for a record running past the end.
    while (!walker.at_end() && !ended) {
      auto record = walker.next();
      if (!record) return std::unexpected(record.error());
      const std::string_view d = record->data;
      // In this switch `continue` moves on to the next record; only the cell types break out, to
      // the decoding below.
      switch (record->type) {
        case 0:  // BrtRowHdr
          if (d.size() < 4) return std::unexpected(cut_short(member, record->type));
          row = binary_u32(d, 0);
          continue;
        case begin_sheet_data:
          in_data = true;
          continue;
        case end_sheet_data:
          ended = true;
          continue;
        case cell_blank:
        case cell_rk:
        case cell_error:
        case cell_bool:
        case cell_real:
        case cell_st:
        case cell_isst:
        case cell_rstring:
        case fmla_string:
        case fmla_num:
        case fmla_bool:
        case fmla_error:
          break;
        default:
          continue;
      }
      // Every cell starts with its column and its format (24 bits) and flags.
      if (d.size() < 8) return std::unexpected(cut_short(member, record->type));
      const std::uint64_t column = binary_u32(d, 0);
      const std::uint32_t style = binary_u32(d, 4) & 0xFFFFFF;
      SheetCell cell;
      std::size_t at = 8;
      // Tells a date from a plain number by the cell's format; a format index beyond the table
      // means a plain number. Only dates are shifted: in a 1904 workbook 43830 becomes 45292,
      // which is 2024-01-01, while a plain 43830 stays.
      auto number = [&](double value) {
        const bool date = style < parts_.date_styles.size() && parts_.date_styles[style];
        cell.kind = date ? CellKind::date_serial : CellKind::float_number;
        // A 1904 workbook counts its days from 1904-01-01, 1462 days after 1899-12-30.
        cell.number = date && parts_.date1904 ? value + 1462 : value;
      };
      switch (record->type) {
        // A blank cell carries only formatting, so it is not added and cannot widen the rectangle.
        case cell_blank:
          continue;
        case cell_rk:
          if (d.size() < 12) return std::unexpected(cut_short(member, record->type));
          number(binary_rk_number(binary_u32(d, 8)));
          break;
        case cell_real:
        case fmla_num:
          if (d.size() < 16) return std::unexpected(cut_short(member, record->type));
          number(binary_double(d, 8));
          break;
        case cell_error:
        case fmla_error:
          if (d.size() < 9) return std::unexpected(cut_short(member, record->type));
          cell.kind = CellKind::error;
          cell.text = binary_error_text(static_cast<std::uint8_t>(d[8]));
          break;
        case cell_bool:
        case fmla_bool:
          if (d.size() < 9) return std::unexpected(cut_short(member, record->type));
          cell.kind = CellKind::boolean;
          cell.boolean = d[8] != 0;
          break;
        // Here one byte lies between the common 8 and the text, so the string is read from 9
        // instead of 8.
        case cell_rstring:
          ++at;  // the rich-text flags; the runs after the text are left
          [[fallthrough]];
        case cell_st:
        case fmla_string:
          cell.kind = CellKind::string;
          if (!wide_string(d, at, cell.text)) return std::unexpected(cut_short(member, record->type));
          break;
        case cell_isst: {
          if (d.size() < 12) return std::unexpected(cut_short(member, record->type));
          const std::uint32_t index = binary_u32(d, 8);
          // Without a shared strings part the table is empty, and any index ends here. The message
          // counts rows from one, as a spreadsheet shows them.
          if (index >= parts_.shared_strings.size())
            return std::unexpected(member + ": cell in row " + std::to_string(row + 1) + ": no shared string '" +
                                   std::to_string(index) + "'");
          cell.kind = CellKind::string;
          // Copied, not moved: other cells and other sheets may name the same string.
          cell.text = parts_.shared_strings[index];
          break;
        }
        default:
          continue;
      }
      // The builder refuses a cell that would make the rectangle too large, and the whole sheet
      // then fails with its reason.
      if (!cells.add(row, column, std::move(cell))) return std::unexpected(cells.reason());
    }
    // Only data that was begun must also be ended; a part without any sheet data passes.
    if (in_data && !ended) return std::unexpected(member + ": the sheet data ends early");
    return cells.finish();
  }

  Parts parts_;
};

}  // namespace brt
}  // namespace

// Reads all that the cells depend on before the reader is made: the sheet list and date flag, then
// the strings, then the formats. A package without shared strings or styles still opens, with that
// table left empty.
ReaderOrError open_xlsb_workbook(std::shared_ptr<const WorkbookZip> zip) {
  using namespace brt;
  auto package = read_workbook_package(*zip, ".bin");
  if (!package) return std::unexpected(package.error());
  if (!package->workbook.ends_with(".bin"))
    return std::unexpected("the workbook part '" + package->workbook + "' is not binary");
  auto workbook = zip->read(package->workbook);
  if (!workbook) return std::unexpected(workbook.error());

  Parts parts;
  std::vector<std::pair<std::string, std::string>> sheets;
  RecordWalker walker(*workbook, package->workbook);
  while (!walker.at_end()) {
    auto record = walker.next();
    if (!record) return std::unexpected(record.error());
    const std::string_view d = record->data;
    if (record->type == wb_prop) {
      if (d.size() < 4) return std::unexpected(cut_short(package->workbook, record->type));
      parts.date1904 = binary_u32(d, 0) & 1;
    } else if (record->type == bundle_sh) {
      std::size_t at = 8;
      std::string relationship, name;
      // The relationship id comes before the sheet name, and each call moves `at`, so the two
      // cannot be swapped.
      if (d.size() < 8 || !wide_string(d, at, relationship) || !wide_string(d, at, name))
        return std::unexpected(cut_short(package->workbook, record->type));
      const auto found = package->targets.find(relationship);
      // A sheet whose relationship has no target stays in the list with an empty member name;
      // opening does not fail on it.
      sheets.emplace_back(std::move(name), found == package->targets.end() ? std::string() : found->second);
    }
  }
  if (package->shared_strings) {
    auto bytes = zip->read(*package->shared_strings);
    if (!bytes) return std::unexpected(bytes.error());
    RecordWalker strings(*bytes, *package->shared_strings);
    while (!strings.at_end()) {
      auto record = strings.next();
      if (!record) return std::unexpected(record.error());
      if (record->type != sst_item) continue;
      // The rich-text flags, then the text; runs and phonetics after it are left.
      std::size_t at = 1;
      std::string text;
      if (record->data.empty() || !wide_string(record->data, at, text))
        return std::unexpected(cut_short(*package->shared_strings, record->type));
      // One entry for each item, in part order, empty texts included: leaving one out would shift
      // every later index.
      parts.shared_strings.push_back(std::move(text));
    }
  }
  if (package->styles) {
    auto bytes = zip->read(*package->styles);
    if (!bytes) return std::unexpected(bytes.error());
    RecordWalker styles(*bytes, *package->styles);
    std::unordered_map<std::uint32_t, bool> custom;
    // Format ids in the order of the cell formats. They are resolved after the walk, so a custom
    // format counts wherever its record stands in the part.
    std::vector<std::uint32_t> formats;
    bool in_cell_xfs = false;
    while (!styles.at_end()) {
      auto record = styles.next();
      if (!record) return std::unexpected(record.error());
      const std::string_view d = record->data;
      if (record->type == fmt) {
        std::size_t at = 2;
        std::string code;
        if (d.size() < 2 || !wide_string(d, at, code)) return std::unexpected(cut_short(*package->styles, record->type));
        custom[binary_u16(d, 0)] = is_date_format_code(code);
      } else if (record->type == begin_cell_xfs) {
        in_cell_xfs = true;
      } else if (record->type == end_cell_xfs) {
        in_cell_xfs = false;
      } else if (record->type == xf && in_cell_xfs) {
        if (d.size() < 4) return std::unexpected(cut_short(*package->styles, record->type));
        formats.push_back(binary_u16(d, 2));
      }
    }
    for (std::uint32_t format : formats) {
      const auto found = custom.find(format);
      // A format the workbook defines itself decides, even when it is not a date; the built-in ids
      // are asked only for an id it leaves undefined.
      parts.date_styles.push_back(found != custom.end() ? found->second : is_builtin_date_format(format));
    }
  }
  // The strings and flags are owned by `parts`, so the part bytes read above can go when this
  // returns.
  return std::make_unique<XlsbReader>(std::move(zip), std::move(sheets), std::move(parts));
}

}  // namespace nilvo

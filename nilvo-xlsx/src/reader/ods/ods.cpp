// The OpenDocument spreadsheet: every table of content.xml, read in one
// stream; each table's rectangle goes to the visitor when the table ends.
// Repeated rows and cells take no work until content follows them, and
// content repeated is bounded by the rectangle's and the texts' bounds.

#include "nilvo-xlsx/src/reader/reader.hpp"
#include "nilvo-xlsx/src/reader/xml/xml.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace nilvo {

namespace {

// Only parts of the namespace names: `in` looks for them anywhere in an element's namespace.
constexpr std::string_view table_space = "opendocument:xmlns:table";
constexpr std::string_view office_space = "opendocument:xmlns:office";
constexpr std::string_view text_space = "opendocument:xmlns:text";

// A missing, zero, malformed or overflowing count is taken as 1. The whole text must be digits:
// "3" gives 3, "3x" gives 1.
std::uint64_t repeat_count(const char** attributes, std::string_view local) {
  const char* text = xml_attribute(attributes, local, table_space);
  if (!text) return 1;
  std::uint64_t value = 0;
  const std::string_view view(text);
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
  if (result.ec != std::errc() || result.ptr != view.data() + view.size() || value == 0) return 1;
  return value;
}

bool in(XmlName name, std::string_view space, std::string_view local) {
  return name.local == local && name.space.find(space) != std::string_view::npos;
}

// A run of equal cells in the current row, held once however often it repeats; the copies are made
// in `finish_row`. Empty cells never become one.
struct PendingCell {
  std::uint64_t column = 0;
  std::uint64_t repeat = 1;
  SheetCell cell;
};

// Follows the parse as a state machine. `start` opens tables, rows and cells, `text` fills the
// open cell, and `end` closes them: a cell goes to `pending_`, a row into `cells_`, a table to the
// visitor. Once `table_reason_` is set, everything up to the end of that table is skipped. The
// visitor is held by reference and must outlive the handler.
class ContentHandler final : public XmlHandler {
 public:
  explicit ContentHandler(const SheetVisitor& visit) : visit_(visit) {}
  // Lets `read_sheets` tell a break before the first table from a later one. Nested tables are not
  // counted.
  std::size_t tables_started = 0;

  // A failure inside a table leaves that table out; the parse goes no further.
  void leave_out_open_table(const std::string& reason) {
    // A break between two tables has no table to blame, so nothing is reported here.
    if (!in_table_) return;
    in_table_ = false;
    visit_(std::move(table_name_), std::unexpected(reason));
  }

  void start(XmlName name, const char** attributes) override {
    if (in(name, table_space, "table")) {
      // Nested tables are counted even when the outer one has failed; otherwise the inner end tag
      // would be taken for the outer table's end.
      if (in_table_) {
        ++nested_;
        return;
      }
      const char* table = xml_attribute(attributes, "name", table_space);
      in_table_ = true;
      ++tables_started;
      table_name_ = table ? table : "";
      table_reason_.clear();
      annotations_ = 0;
      // A fresh builder also drops the reason of a table that failed before, which would otherwise
      // refuse every cell of this one.
      cells_ = RectangleBuilder();
      row_ = 0;
      text_bytes_ = 0;
      return;
    }
    if (!in_table_ || nested_ > 0 || !table_reason_.empty()) return;
    // A comment on a cell is not its text.
    if (in_cell_ && in(name, office_space, "annotation")) ++annotations_;
    if (annotations_ > 0) return;
    if (in(name, table_space, "table-row")) {
      row_repeat_ = repeat_count(attributes, "number-rows-repeated");
      column_ = 0;
      pending_.clear();
    } else if (in(name, table_space, "table-cell") || in(name, table_space, "covered-table-cell")) {
      start_cell(attributes);
    } else if (in_cell_ && in(name, text_space, "p")) {
      if (paragraphs_++ > 0) cell_.text.push_back('\n');
    } else if (in_cell_ && in(name, text_space, "s")) {
      const char* count = xml_attribute(attributes, "c", text_space);
      // `from_chars` leaves its target alone on failure, so an absent or unreadable count means
      // one space.
      std::uint64_t spaces = 1;
      if (count) {
        const std::string_view view(count);
        std::from_chars(view.data(), view.data() + view.size(), spaces);
      }
      // Must come before the append, as the count is read from the file and could ask for a huge
      // string.
      if (!room_for(spaces)) return;
      cell_.text.append(static_cast<std::size_t>(spaces), ' ');
    } else if (in_cell_ && in(name, text_space, "tab")) {
      append_text("\t");
    } else if (in_cell_ && in(name, text_space, "line-break")) {
      append_text("\n");
    }
  }

  void end(XmlName name) override {
    if (in(name, table_space, "table")) {
      if (nested_ > 0) {
        --nested_;
        return;
      }
      if (!in_table_) return;
      in_table_ = false;
      // A failed table is reported only here, once, with its reason in place of cells. Resetting
      // the builder frees what it had gathered.
      if (!table_reason_.empty()) {
        cells_ = RectangleBuilder();
        return visit_(std::move(table_name_), std::unexpected(table_reason_));
      }
      visit_(std::move(table_name_), cells_.finish());
      return;
    }
    if (!in_table_ || nested_ > 0 || !table_reason_.empty()) return;
    // Inside a comment only its own end tag matters; its paragraphs must not close or change the
    // cell around it.
    if (annotations_ > 0) {
      if (in(name, office_space, "annotation")) --annotations_;
      return;
    }
    if (in(name, table_space, "table-row")) {
      finish_row();
    } else if (in(name, table_space, "table-cell") || in(name, table_space, "covered-table-cell")) {
      finish_cell();
    }
  }

  void text(std::string_view bytes) override {
    // Text before the first paragraph, such as indentation between tags, is ignored.
    // `collect_text_` is off when the value came from an attribute, so a float shown as "1,234.50"
    // does not store its display text.
    if (in_table_ && table_reason_.empty() && in_cell_ && annotations_ == 0 && paragraphs_ > 0 && collect_text_)
      append_text(bytes);
  }

 private:
  bool room_for(std::uint64_t bytes) {
    // The first test keeps the sum in the second from wrapping when the count is huge.
    if (bytes > zip_member_bound || cell_.text.size() + bytes > zip_member_bound) {
      fail_table("a cell's text is longer than " + std::to_string(zip_member_bound) + " bytes");
      return false;
    }
    return true;
  }
  void append_text(std::string_view bytes) {
    if (room_for(bytes.size())) cell_.text.append(bytes);
  }

  // The table is left out when it ends; what it still holds is skipped.
  void fail_table(const std::string& reason) {
    // The first reason stays, even if a later step fails as well.
    if (table_reason_.empty()) table_reason_ = reason;
    pending_.clear();
    in_cell_ = false;
  }

  // Chooses the cell's kind and whether its text comes from an attribute or from the paragraphs
  // that follow. A cell without a known value type stays empty and becomes a gap.
  void start_cell(const char** attributes) {
    in_cell_ = true;
    paragraphs_ = 0;
    collect_text_ = false;
    cell_repeat_ = repeat_count(attributes, "number-columns-repeated");
    cell_ = SheetCell();
    const char* type = xml_attribute(attributes, "value-type", office_space);
    const char* calc_type = xml_attribute(attributes, "value-type", "calcext");
    const std::string_view kind = type ? type : "";
    auto value_of = [&](std::string_view local) -> std::string {
      const char* v = xml_attribute(attributes, local, office_space);
      return v ? v : "";
    };
    // Tested before the ordinary value type, so an error cell is kept as an error whatever other
    // type it carries; its shown text becomes the error text.
    if (calc_type && std::string_view(calc_type) == "error") {
      cell_.kind = CellKind::error;
      collect_text_ = true;
    } else if (kind == "float" || kind == "percentage" || kind == "currency") {
      const std::string text = value_of("value");
      double number = 0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
      // The whole attribute must be a number. Otherwise the kind stays empty and `finish_cell`
      // drops the cell.
      if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        cell_.kind = CellKind::float_number;
        cell_.number = number;
      }
    } else if (kind == "date") {
      cell_.kind = CellKind::date_iso;
      cell_.text = value_of("date-value");
    } else if (kind == "time") {
      cell_.kind = CellKind::duration_iso;
      cell_.text = value_of("time-value");
    } else if (kind == "boolean") {
      cell_.kind = CellKind::boolean;
      cell_.boolean = value_of("boolean-value") == "true";
    } else if (kind == "string") {
      cell_.kind = CellKind::string;
      if (const char* v = xml_attribute(attributes, "string-value", office_space)) {
        cell_.text = v;
      } else {
        collect_text_ = true;
      }
    }
  }

  void finish_cell() {
    in_cell_ = false;
    const std::uint64_t column = column_;
    // The column moves on for empty cells too, so a gap of 1000 cells costs one addition and the
    // next cell still lands in its own column.
    column_ += cell_repeat_;
    if (cell_.kind == CellKind::empty) return;
    // The text of the run counts once per cell it fills.
    const std::uint64_t size = cell_.text.size();
    // Dividing the room that is left avoids a product that could overflow. The subtraction cannot
    // wrap, because `text_bytes_` grows only by amounts that passed such a test.
    if (size > 0 && cell_repeat_ > (zip_member_bound - text_bytes_) / size)
      return fail_table("its texts are longer than " + std::to_string(zip_member_bound) + " bytes");
    text_bytes_ += size * cell_repeat_;
    pending_.push_back(PendingCell{column, cell_repeat_, std::move(cell_)});
  }

  void finish_row() {
    const std::uint64_t row = row_;
    // Rows without content also move the position, so a long run of blank rows costs one addition
    // and leaves the rectangle alone.
    row_ += row_repeat_;
    if (pending_.empty()) return;
    const PendingCell& last = pending_.back();
    // Check the run's far corner once, before any copy is made.
    if (!cells_.extend(row, pending_.front().column) ||
        !cells_.extend(row + row_repeat_ - 1, last.column + last.repeat - 1))
      return fail_table(cells_.reason());
    std::uint64_t row_bytes = 0;
    for (const PendingCell& cell : pending_) row_bytes += cell.cell.text.size() * cell.repeat;
    // `finish_cell` has already counted the row once, so only the repeats are added: a row of 10
    // bytes repeated 3 times adds 20 here.
    if (row_repeat_ > 1 && row_bytes > 0 && row_repeat_ - 1 > (zip_member_bound - text_bytes_) / row_bytes)
      return fail_table("its texts are longer than " + std::to_string(zip_member_bound) + " bytes");
    text_bytes_ += row_bytes * (row_repeat_ - 1);
    // Copies are added row by row and left to right, the order the builder expects, which spares
    // `finish` a sort. Two rows of a run of three cells make six calls.
    for (std::uint64_t r = 0; r < row_repeat_; ++r)
      for (const PendingCell& cell : pending_)
        for (std::uint64_t c = 0; c < cell.repeat; ++c)
          if (!cells_.add(row + r, cell.column + c, cell.cell)) return fail_table(cells_.reason());
    pending_.clear();
  }

  const SheetVisitor& visit_;
  bool in_table_ = false;
  int nested_ = 0;
  // Depth of open comments; while above zero, the cell takes no text.
  int annotations_ = 0;
  std::string table_name_;
  // Not empty once the open table has failed; `start`, `text` and `end` test it to skip the rest.
  std::string table_reason_;
  RectangleBuilder cells_;
  // `row_` and `column_` are the next free place, and `text_bytes_` is the running total for the
  // open table, counting each repeated copy.
  std::uint64_t row_ = 0, row_repeat_ = 1, column_ = 0, cell_repeat_ = 1, text_bytes_ = 0;
  std::vector<PendingCell> pending_;
  bool in_cell_ = false, collect_text_ = false;
  int paragraphs_ = 0;
  SheetCell cell_;
};

class OdsReader final : public SpreadsheetReader {
 public:
  explicit OdsReader(std::shared_ptr<const WorkbookZip> zip) : zip_(std::move(zip)) {}

  std::expected<void, std::string> read_sheets(const SheetVisitor& visit) override {
    auto bytes = zip_->read("content.xml");
    if (!bytes) return std::unexpected(bytes.error());
    ContentHandler handler(visit);
    // The visitor is called during the parse, so tables that ended before a break have already
    // been delivered.
    auto parsed = parse_xml_stream(*bytes, handler);
    if (!parsed) {
      // A break inside a table costs that table; one before any table, the workbook.
      const std::string reason = "content.xml: " + parsed.error();
      handler.leave_out_open_table(reason);
      // Once a table has started, a break still counts as success and the earlier tables are kept.
      if (handler.tables_started == 0) return std::unexpected(reason);
    }
    return {};
  }

 private:
  std::shared_ptr<const WorkbookZip> zip_;
};

}  // namespace

ReaderOrError open_ods_workbook(std::shared_ptr<const WorkbookZip> zip) {
  // The mimetype member is optional, but one that is present must name a spreadsheet. Comparing
  // only the beginning also admits longer types, such as the one for templates.
  if (zip->contains("mimetype")) {
    auto mimetype = zip->read("mimetype");
    if (!mimetype) return std::unexpected(mimetype.error());
    if (!mimetype->starts_with("application/vnd.oasis.opendocument.spreadsheet"))
      return std::unexpected("not a spreadsheet document ('" + mimetype->substr(0, 80) + "')");
  }
  // Checked at open so that a wrong archive fails early; the member itself is read in
  // `read_sheets`.
  if (!zip->contains("content.xml")) return std::unexpected(std::string("no member 'content.xml'"));
  return std::make_unique<OdsReader>(std::move(zip));
}

}  // namespace nilvo

/*
 * Turns sequences of values into text, either as an aligned grid or as delimited lines, and
 * prepares the values that go into them. Cells become text before any line is written, so both
 * layouts work from the same header and rows. A table is first rebuilt as records under its own or
 * numbered column names and then takes the same path. Output is claimed from the caller's tally as
 * lines are finished, and a refused claim gives up the text built so far.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace nilvo {

namespace {

// A byte from 0x80 up stands for the code point of the same number.
std::string delimiter_text(unsigned char delimiter) {
  // The byte 0xA7 comes out as the two bytes C2 A7, because alone it would not be valid UTF-8; a
  // comma stays one byte.
  std::string out;
  append_utf8(out, static_cast<char32_t>(delimiter));
  return out;
}

// Searches for the whole encoded delimiter, so a multi-byte one does not cause quoting by a single
// shared byte. With a comma, the field a,b is written as "a,b" and 5" as "5""", the inner quote
// doubled.
void append_field(std::string_view field, std::string_view delimiter, std::string& out) {
  const bool quote = field.find(delimiter) != std::string_view::npos ||
                     field.find_first_of("\n\r\"") != std::string_view::npos;
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Both widths count graphemes, not bytes, so accented text lines up with plain text. text_width
// must not exceed width: the subtraction is unsigned and would wrap to an enormous fill.
void append_padded(std::string& line, const std::string& text, std::size_t text_width, std::size_t width) {
  line += text;
  line.append(width - text_width, ' ');
}

}  // namespace

std::string record_cell_text(const Value& value) {
  if (value.is_null()) return {};
  if (value.is(ValueTag::Text)) return value.as_text();
  return value_to_text(value);
}

// The header is settled first and decides which cells are taken from each value. The delimited
// branch can then write at once, while the grid must measure every cell before its first line. An
// error carries the limit message and no partial text.
std::expected<std::string, std::string> write_records(const std::vector<Value>& values,
                                                      const std::vector<std::string>& columns, bool delimited,
                                                      unsigned char delimiter, OutputTally& output,
                                                      CellText cell_text) {
  const std::vector<std::string> header = grid_columns(values, columns);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(values.size());
  for (const std::vector<Value>& cells : grid_row_cells(values, header)) {
    std::vector<std::string> texts;
    texts.reserve(cells.size());
    // Null is settled here, so a caller's cell_text is never handed one.
    for (const Value& cell : cells) texts.push_back(cell.is_null() ? std::string() : cell_text(cell));
    rows.push_back(std::move(texts));
  }

  std::string out;
  // A line is counted once written: the aligned grid pads every row to the
  // widest cell of each column, so rows of one long cell multiply it.
  std::size_t counted = 0;
  // Claims just the bytes added since the last claim. If out grows from 40 to 65 bytes, 25 are
  // claimed and counted becomes 65, so no byte is charged twice.
  auto count_written = [&] {
    const bool fits = output.claim(out.size() - counted);
    counted = out.size();
    return fits;
  };
  const auto refusal = [&] {
    return std::unexpected(output_limit_message(delimited ? "csv" : "table", output.limit()));
  };
  if (delimited) {
    const std::string separator = delimiter_text(delimiter);
    auto append_line = [&](const std::vector<std::string>& fields) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        append_field(fields[i], separator, out);
      }
    };
    append_line(header);
    if (!count_written()) return refusal();
    for (const std::vector<std::string>& row : rows) {
      // The line feed goes before the row, which leaves none after the last one and charges it
      // together with its row.
      out += '\n';
      append_line(row);
      if (!count_written()) return refusal();
    }
    return out;
  }

  // Widths first, so each text is measured once and kept beside its row.
  std::vector<std::size_t> widths(header.size());
  std::vector<std::size_t> header_widths(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) widths[i] = header_widths[i] = grapheme_count(header[i]);
  std::vector<std::vector<std::size_t>> cell_widths;
  cell_widths.reserve(rows.size());
  // Each column ends up as wide as its widest text, header included. widths has one entry per
  // header name, so a row must not hold more cells than the header.
  for (const std::vector<std::string>& row : rows) {
    std::vector<std::size_t> measured(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      measured[i] = grapheme_count(row[i]);
      widths[i] = std::max(widths[i], measured[i]);
    }
    cell_widths.push_back(std::move(measured));
  }

  // Builds the line apart from out: trimming out itself could also remove the line feed before a
  // row whose cells are all empty.
  auto write_line = [&](const std::vector<std::string>& texts, const std::vector<std::size_t>& measured) {
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) line += "  ";
      append_padded(line, texts[i], measured[i], widths[i]);
    }
    // Cuts trailing White_Space only: a cell may begin with spaces of its own.
    line.resize(trim_white_space_end(line).size());
    out += line;
  };
  write_line(header, header_widths);
  out += '\n';
  // Columns 2 and 8 wide give two dashes, two spaces and eight dashes, matching the two-space gap
  // of write_line. Header and rule are claimed together below.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out += "  ";
    out.append(widths[i], '-');
  }
  if (!count_written()) return refusal();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += '\n';
    write_line(rows[r], cell_widths[r]);
    if (!count_written()) return refusal();
  }
  return out;
}

}  // namespace nilvo

namespace nilvo {

// Without a header the columns are named 1, 2, 3 and so on, as many as the first row has cells.
// With neither header nor rows there are no names and no records.
std::expected<std::string, std::string> write_table_value(const TableData& table, bool delimited,
                                                          const std::vector<std::string>& columns,
                                                          unsigned char delimiter, OutputTally& output) {
  std::vector<std::string> names;
  if (table.header) {
    names = *table.header;
  } else if (!table.rows.empty()) {
    names.reserve(table.rows.front().size());
    for (std::size_t i = 0; i < table.rows.front().size(); ++i) names.push_back(std::to_string(i + 1));
  }
  std::vector<Value> records;
  records.reserve(table.rows.size());
  for (const std::vector<Value>& row : table.rows) {
    // Pairs names and cells up to the shorter of the two, so neither is read past its end. Three
    // names over a row of two cells give a record of two fields.
    const std::size_t width = std::min(names.size(), row.size());
    Fields fields;
    fields.reserve(width);
    for (std::size_t i = 0; i < width; ++i) fields.push_back(Field{names[i], row[i]});
    records.push_back(Value::record(std::move(fields)));
  }
  return write_records(records, columns, delimited, delimiter, output);
}

// Puts one item or field on each line for a list or record. The two-space indent matches the
// two-character opener, so later items start under the first; an empty list gives @() and an empty
// record %().
std::string pretty_value(const Value& value) {
  std::string out;
  if (value.is(ValueTag::List)) {
    out = "@(";
    bool first = true;
    for (const Value& item : value.as_list()) {
      if (!first) out += ";\n  ";
      first = false;
      out += record_or_list_to_text(item);
    }
    return out + ")";
  }
  if (value.is(ValueTag::Record)) {
    out = "%(";
    bool first = true;
    for (const Field& field : value.as_record()) {
      if (!first) out += ";\n  ";
      first = false;
      out += field_name_literal(field.name);
      out += " = ";
      out += record_or_list_to_text(field.value);
    }
    return out + ")";
  }
  return value_to_text(value);
}

// Replaces tables and library values by their rows, in place and in order. A plain list among the
// values stays one value, since only those two tags are opened.
std::vector<Value> expand_rows(std::vector<Value> values) {
  const bool any = std::any_of(values.begin(), values.end(), [](const Value& v) {
    return v.is(ValueTag::Table) || v.is(ValueTag::LibraryValue);
  });
  if (!any) return values;
  std::vector<Value> out;
  out.reserve(values.size());
  // Takes the list over and moves its items out; a value that yields no list adds nothing.
  auto spread = [&out](Value rows) {
    if (std::optional<List> items = value_into_list(std::move(rows))) {
      out.insert(out.end(), std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
    }
  };
  for (Value& value : values) {
    if (value.is(ValueTag::Table)) {
      spread(table_to_value(value.as_table()));
    } else if (value.is(ValueTag::LibraryValue)) {
      const LibraryHandle& object = value.as_library();
      // The handle may be empty, so it is tested before each use. An object without a value form
      // is shown by its text, and an empty handle becomes an empty text.
      std::optional<Value> rows = object ? object->as_value() : std::nullopt;
      if (!rows) {
        out.push_back(Value::text(object ? object->text() : std::string()));
      } else if (rows->is(ValueTag::List)) {
        spread(std::move(*rows));
      } else if (rows->is(ValueTag::Table)) {
        spread(table_to_value(rows->as_table()));
      } else {
        out.push_back(std::move(*rows));
      }
    } else {
      out.push_back(std::move(value));
    }
  }
  return out;
}

// The first option of that name decides, even when its text is empty, in which case the comma is
// used as it is without the option.
unsigned char delimiter_option(const std::vector<CommandArg>& arguments) {
  for (const CommandArg& argument : arguments) {
    const auto* option = std::get_if<OptionArg>(&argument.node);
    if (option == nullptr || option->name != "delimiter") continue;
    const std::string text = display_text(option->value);
    return text.empty() ? static_cast<unsigned char>(',') : static_cast<unsigned char>(text.front());
  }
  return ',';
}

}  // namespace nilvo

#include "nilvo-csv/src/reader/csv_reader.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

constexpr char quote = '"';

// One pass over the text. The delimiter is tested before the quote and the
// record ends, so a delimiter that is a double quote or a carriage return reads
// as a delimiter and nothing else, and every step consumes at least one byte.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  // The next record's fields; false at the end of the text.
  bool next(std::vector<std::string>& fields) {
    fields.clear();
    skip_empty_lines();
    if (pos_ >= text_.size()) return false;
    start_line_ = line_;
    start_byte_ = pos_;
    for (;;) {
      std::string field;
      read_field(field);
      fields.push_back(std::move(field));
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_];
      if (c == delimiter_) {
        ++pos_;
        continue;
      }
      consume_record_end();
      return true;
    }
  }

  std::uint64_t start_line() const noexcept { return start_line_; }
  std::uint64_t start_byte() const noexcept { return start_byte_; }

 private:
  bool ends_record(char c) const noexcept { return c != delimiter_ && (c == '\n' || c == '\r'); }

  void consume_record_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  void skip_empty_lines() {
    while (pos_ < text_.size() && ends_record(text_[pos_])) consume_record_end();
  }

  // Leaves pos_ at the delimiter or record end that closes the field, or at the end.
  void read_field(std::string& field) {
    if (pos_ < text_.size() && text_[pos_] != delimiter_ && text_[pos_] == quote) {
      ++pos_;
      read_quoted(field);
    }
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] != delimiter_ && !ends_record(text_[pos_])) ++pos_;
    field.append(text_.substr(from, pos_ - from));
  }

  // Between quotes the delimiter and line ends are part of the field; a doubled
  // quote stands for one. An unclosed quote runs to the end of the text.
  void read_quoted(std::string& field) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == quote) {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
          field.push_back(quote);
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      if (c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) ++line_;
      field.push_back(c);
      ++pos_;
    }
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t start_line_ = 1;
  std::uint64_t start_byte_ = 0;
};

}  // namespace

std::string CsvReadError::message() const {
  return "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + "): found record with " + std::to_string(fields) +
         " fields, but the previous record has " + std::to_string(header_fields) + " fields";
}

std::string CsvReadError::debug_text() const {
  return "FieldCount { record: " + std::to_string(record) + ", line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + ", fields: " + std::to_string(fields) +
         ", header_fields: " + std::to_string(header_fields) + " }";
}

ClientError CsvReadError::client_error() const { return ClientError(message(), debug_text()); }

std::expected<CsvAdapter, CsvReadError> read_csv_table(std::string_view text, std::uint8_t delimiter,
                                                       bool decimal_comma) {
  CsvTable table;
  table.decimal_comma = decimal_comma;
  table.delimiter = delimiter;
  RecordReader reader(text, static_cast<char>(delimiter));
  std::vector<std::string> fields;
  if (reader.next(fields)) {
    table.headers.reserve(fields.size());
    for (const std::string& field : fields) table.headers.emplace_back(trim_white_space(field));
  }
  std::uint64_t record = 1;
  while (reader.next(fields)) {
    if (fields.size() != table.headers.size()) {
      return std::unexpected(CsvReadError{.record = record,
                                          .line = reader.start_line(),
                                          .byte = reader.start_byte(),
                                          .fields = fields.size(),
                                          .header_fields = table.headers.size()});
    }
    table.rows.push_back(std::move(fields));
    ++record;
  }
  return CsvAdapter(std::move(table));
}

}  // namespace nilvo

// Reading delimited text: the error catalogue, the option words, the records cut
// in one pass, and the delimiter decided before the rows are read.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------

namespace {

constexpr VariantRow variants[] = {
    {"Csv", "{}"},
    {.name = "Delimiter",
     .message = "the header has no {} but {} throughout; say the delimiter with ?delimiter={}",
     .field_names = {"decided", "found", "name"},
     .quoted = quoted_field(0) | quoted_field(1)},
    {.name = "DelimiterLabel",
     .message = "unknown delimiter {} (a character, or comma, semicolon, tab, pipe)",
     .quoted = quoted_field(0)},
    {.name = "DecimalLabel", .message = "unknown decimal convention {} (point or comma)", .quoted = quoted_field(0)},
};

using V = CsvError::Variant;

}  // namespace

CsvError CsvError::csv(ClientError reader_error) { return {variants, V::Csv, error_field(std::move(reader_error))}; }
CsvError CsvError::delimiter(char32_t decided, char32_t found, std::string name) {
  return {variants, V::Delimiter,
          make_fields(ErrorField::of_character(decided),
                      ErrorField::of_character(found),
                      ErrorField::of_text(std::move(name)))};
}
CsvError CsvError::delimiter_label(std::string label) {
  return {variants, V::DelimiterLabel, text_field(std::move(label))};
}
CsvError CsvError::decimal_label(std::string label) {
  return {variants, V::DecimalLabel, text_field(std::move(label))};
}

// ---- Options ----------------------------------------------------------------

std::expected<std::uint8_t, CsvError> parse_delimiter_option(std::string_view text) {
  if (text == "tab") return std::uint8_t{'\t'};
  if (text == "pipe") return std::uint8_t{'|'};
  if (text == "comma") return std::uint8_t{','};
  if (text == "semicolon") return std::uint8_t{';'};
  if (text.size() == 1) {
    const auto byte = static_cast<unsigned char>(text.front());
    // A line feed always ends a record and a double quote would open quoting.
    if (byte < 0x80 && byte != '\n' && byte != '"') return static_cast<std::uint8_t>(byte);
  }
  return std::unexpected(CsvError::delimiter_label(std::string(text)));
}

std::expected<CsvOptions, CsvError> apply_delimiter_option(CsvOptions options, std::string_view text) {
  auto delimiter = parse_delimiter_option(text);
  if (!delimiter) return std::unexpected(std::move(delimiter.error()));
  options.delimiter = *delimiter;
  return options;
}

std::expected<CsvOptions, CsvError> parse_decimal_option(CsvOptions options, std::string_view text) {
  switch (read_decimal_mark(text)) {
    case DecimalConvention::Point: options.decimal_comma = false; return options;
    case DecimalConvention::Comma: options.decimal_comma = true; return options;
    case DecimalConvention::Unknown: break;
  }
  return std::unexpected(CsvError::decimal_label(std::string(text)));
}

// ---- Records ----------------------------------------------------------------

namespace {

constexpr char quote = '"';

// One pass over the text. The delimiter is tested before the quote and the
// record ends, so a delimiter that is a double quote or a carriage return reads
// as a delimiter and nothing else, and every step consumes at least one byte.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    stops_[static_cast<unsigned char>(delimiter)] = true;
    stops_['\n'] = stops_['\r'] = true;
  }

  // The next record's fields appended to `out`, each field's end (an offset
  // into `out`) in `ends`; false at the end of the text.
  bool next(std::string& out, std::vector<std::size_t>& ends) {
    ends.clear();
    skip_empty_lines();
    if (pos_ >= text_.size()) return false;
    start_line_ = line_;
    start_byte_ = pos_;
    for (;;) {
      read_field(out);
      ends.push_back(out.size());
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
  const char* at() const noexcept { return text_.data() + pos_; }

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
  void read_field(std::string& out) {
    if (pos_ < text_.size() && text_[pos_] != delimiter_ && text_[pos_] == quote) {
      ++pos_;
      read_quoted(out);
    }
    const std::size_t from = pos_;
    while (pos_ < text_.size() && !stops_[static_cast<unsigned char>(text_[pos_])]) ++pos_;
    out.append(text_.substr(from, pos_ - from));
  }

  // Between quotes the delimiter and line ends are part of the field; a doubled
  // quote stands for one. An unclosed quote runs to the end of the text.
  void read_quoted(std::string& out) {
    const std::size_t n = text_.size();
    while (pos_ < n) {
      std::size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) end = n;
      for (std::size_t i = pos_; i < end; ++i) {
        const char c = text_[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= n || text_[i + 1] != '\n'))) ++line_;
      }
      out.append(text_.substr(pos_, end - pos_));
      pos_ = end;
      if (pos_ >= n) return;
      if (pos_ + 1 < n && text_[pos_ + 1] == quote) {
        out.push_back(quote);
        pos_ += 2;
        continue;
      }
      ++pos_;
      return;
    }
  }

  std::string_view text_;
  char delimiter_;
  std::array<bool, 256> stops_{};  // the bytes that end an unquoted run
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t start_line_ = 1;
  std::uint64_t start_byte_ = 0;
};

// Line feeds bound the records, which cannot be more than the text has bytes.
std::size_t record_bound(std::string_view text) {
  std::size_t count = 1;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    at = static_cast<const char*>(found) + 1;
    ++count;
  }
  return count;
}

}  // namespace

std::string CsvReadError::message() const {
  if (too_long)
    return "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
           ", byte: " + std::to_string(byte) + "): found record with more than 4294967295 bytes of cells";
  return "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + "): found record with " + std::to_string(fields) +
         " fields, but the previous record has " + std::to_string(header_fields) + " fields";
}

std::string CsvReadError::debug_text() const {
  if (too_long)
    return "RecordTooLong { record: " + std::to_string(record) + ", line: " + std::to_string(line) +
           ", byte: " + std::to_string(byte) + " }";
  return "FieldCount { record: " + std::to_string(record) + ", line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + ", fields: " + std::to_string(fields) +
         ", header_fields: " + std::to_string(header_fields) + " }";
}

ClientError CsvReadError::client_error() const { return ClientError(message(), debug_text()); }

std::expected<CsvAdapter, CsvReadError> read_csv_table(std::string_view text, std::uint8_t delimiter,
                                                       bool decimal_comma, CsvHeaderNames header_names,
                                                       HeldText* held) {
  CsvTable table;
  table.decimal_comma = decimal_comma;
  table.delimiter = delimiter;
  RecordReader reader(text, static_cast<char>(delimiter));
  std::vector<std::size_t> ends;
  {
    std::string header;
    if (reader.next(header, ends)) {
      table.headers.reserve(ends.size());
      std::size_t from = 0;
      for (std::size_t end : ends) {
        const std::string_view field = std::string_view(header).substr(from, end - from);
        table.headers.emplace_back(header_names == CsvHeaderNames::trimmed ? trim_white_space(field) : field);
        from = end;
      }
    }
  }
  const std::size_t width = table.headers.size();
  // Capacity the rows do not use is never touched, so the bounds cost address
  // space, not memory: the cells are never longer than the text, and there are
  // no more of them than bytes.
  if (width > 0) {
    const std::size_t rows = record_bound(text);
    table.cells.reserve(text.size());
    table.row_starts.reserve(rows);
    const std::size_t cells = text.size() + 1;
    table.cell_ends.reserve(std::min(rows, cells / width) * (width - 1));
  }
  std::uint64_t record = 1;
  for (;;) {
    const std::size_t start = table.cells.size();
    if (!reader.next(table.cells, ends)) break;
    if (ends.size() != width) {
      return std::unexpected(CsvReadError{.record = record,
                                          .line = reader.start_line(),
                                          .byte = reader.start_byte(),
                                          .fields = ends.size(),
                                          .header_fields = width});
    }
    if (table.cells.size() - start > UINT32_MAX) {
      return std::unexpected(
          CsvReadError{.record = record, .line = reader.start_line(), .byte = reader.start_byte(), .too_long = true});
    }
    table.add_row(start, ends);
    if (held != nullptr) held->passed(reader.at());
    ++record;
  }
  return CsvAdapter(std::move(table));
}

// ---- The delimiter ----------------------------------------------------------

namespace {

struct Candidate {
  char byte;
  std::string_view word;
};

// In the order they are tried.
constexpr Candidate candidates[] = {{',', "comma"}, {';', "semicolon"}, {'\t', "tab"}, {'|', "pipe"}};

struct Hint {
  std::uint8_t delimiter;
  std::size_t body_start;  // the byte after the hint line's end
};

// "sep=" and one ASCII character other than a line feed, then at once LF or CR LF.
std::optional<Hint> read_hint(std::string_view text) {
  if (text.size() <= 4 || !text.starts_with("sep=")) return std::nullopt;
  const auto x = static_cast<unsigned char>(text[4]);
  if (x >= 0x80 || x == '\n') return std::nullopt;
  const std::string_view rest = text.substr(5);
  if (rest.starts_with("\n")) return Hint{x, 6};
  if (rest.starts_with("\r\n")) return Hint{x, 7};
  return std::nullopt;
}

// The piece before the line feed at or after `from` (the rest when there is none),
// without one carriage return before that line feed; `from` moves past it.
std::string_view next_line(std::string_view text, std::size_t& from) {
  const std::size_t end = text.find('\n', from);
  std::string_view line;
  if (end == std::string_view::npos) {
    line = text.substr(from);
    from = text.size();
  } else {
    line = text.substr(from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    from = end + 1;
  }
  return line;
}

// The header line holds the candidate, and so does every line that is not blank;
// stops at the first line without it. The piece after a final line feed is no line.
bool found_throughout(std::string_view body, char candidate) {
  std::size_t from = 0;
  while (from < body.size()) {
    const std::string_view line = next_line(body, from);
    if (line.find(candidate) != std::string_view::npos) continue;
    if (!trim_white_space(line).empty()) return false;
  }
  return true;
}

std::string_view header_line(std::string_view body) {
  std::size_t from = 0;
  return next_line(body, from);
}

struct Decision {
  std::string_view body;  // the text after a hint line
  std::uint8_t delimiter;
  const Candidate* mismatch;  // the first candidate found, when the header lacks the delimiter
};

Decision decide(std::string_view text, std::uint8_t default_delimiter, const CsvOptions& options) {
  const std::optional<Hint> hint = read_hint(text);
  Decision d{hint ? text.substr(hint->body_start) : text,
             // An explicit delimiter wins over the hint; the hint line is skipped all the same.
             options.delimiter.value_or(hint ? hint->delimiter : default_delimiter), nullptr};
  const std::string_view header = header_line(d.body);
  // A header line that holds the delimiter is never questioned.
  if (header.find(static_cast<char>(d.delimiter)) != std::string_view::npos) return d;
  for (const Candidate& c : candidates) {
    if (static_cast<std::uint8_t>(c.byte) == d.delimiter) continue;
    if (header.find(c.byte) == std::string_view::npos) continue;
    if (found_throughout(d.body, c.byte)) {
      d.mismatch = &c;
      break;
    }
  }
  return d;
}

}  // namespace

std::expected<CsvAdapter, CsvError> sniff_delimiter(std::string_view text, std::uint8_t default_delimiter,
                                                    const CsvOptions& options, HeldText* held) {
  const Decision d = decide(text, default_delimiter, options);
  if (d.mismatch) {
    return std::unexpected(CsvError::delimiter(static_cast<char32_t>(d.delimiter),
                                               static_cast<char32_t>(static_cast<unsigned char>(d.mismatch->byte)),
                                               std::string(d.mismatch->word)));
  }
  auto table = read_csv_table(d.body, d.delimiter, options.decimal_comma, CsvHeaderNames::trimmed, held);
  if (!table) return std::unexpected(CsvError::csv(table.error().client_error()));
  return std::move(*table);
}

std::expected<CsvAdapter, CsvReadError> parse_delimited(std::string_view text, std::uint8_t default_delimiter,
                                                        HeldText* held) {
  const Decision d = decide(text, default_delimiter, CsvOptions{});
  // A format word names the delimiter: on a mismatch the whole text, a hint line
  // included, is read with the default.
  if (d.mismatch) return read_csv_table(text, default_delimiter, false, CsvHeaderNames::trimmed, held);
  return read_csv_table(d.body, d.delimiter, false, CsvHeaderNames::trimmed, held);
}

std::expected<std::shared_ptr<const CsvAdapter>, CsvError> parse_csv_document(std::string_view text,
                                                                              std::uint8_t default_delimiter,
                                                                              HeldText* held) {
  auto table = parse_delimited(text, default_delimiter, held);
  if (!table) return std::unexpected(CsvError::csv(table.error().client_error()));
  return std::make_shared<const CsvAdapter>(std::move(*table));
}

}  // namespace nilvo

#include "nilvo-csv/src/reader/delimiter.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <optional>
#include <string>

namespace nilvo {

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
                                                    const CsvOptions& options) {
  const Decision d = decide(text, default_delimiter, options);
  if (d.mismatch) {
    return std::unexpected(CsvError::delimiter(static_cast<char32_t>(d.delimiter),
                                               static_cast<char32_t>(static_cast<unsigned char>(d.mismatch->byte)),
                                               std::string(d.mismatch->word)));
  }
  auto table = read_csv_table(d.body, d.delimiter, options.decimal_comma);
  if (!table) return std::unexpected(CsvError::csv(table.error().client_error()));
  return std::move(*table);
}

std::expected<CsvAdapter, CsvReadError> parse_delimited(std::string_view text, std::uint8_t default_delimiter) {
  const Decision d = decide(text, default_delimiter, CsvOptions{});
  // A format word names the delimiter: on a mismatch the whole text, a hint line
  // included, is read with the default.
  if (d.mismatch) return read_csv_table(text, default_delimiter, false);
  return read_csv_table(d.body, d.delimiter, false);
}

std::expected<std::shared_ptr<const CsvAdapter>, CsvError> parse_csv_document(std::string_view text,
                                                                              std::uint8_t default_delimiter) {
  auto table = parse_delimited(text, default_delimiter);
  if (!table) return std::unexpected(CsvError::csv(table.error().client_error()));
  return std::make_shared<const CsvAdapter>(std::move(*table));
}

}  // namespace nilvo

// The block-wise reader against a plain one that takes a byte at a time, on
// generated texts: quoting with delimiters, line ends and doubled quotes inside,
// empty fields and lines, CR / LF / CR LF, a byte-order mark, ragged rows,
// fields around the 16-byte steps and rows past 64 KiB, and delimiters that are
// also a quote or a carriage return. Every table, error and position agrees, and
// so do the rows cut in stretches over threads, however the stretches fall.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

struct Outcome {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::optional<CsvReadError> error;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The reading rules one byte at a time: the delimiter before the quote and the
// record ends; quoting only at a field's start; an unclosed quote to the end.
Outcome plain_reading(std::string_view text, char delimiter) {
  Outcome outcome;
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::uint64_t line = 1;
  const auto ends_record = [&](char c) { return c != delimiter && (c == '\n' || c == '\r'); };
  const auto end_record = [&] {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    ++at;
    ++line;
  };
  for (std::uint64_t record = 0;; ++record) {
    while (at < text.size() && ends_record(text[at])) end_record();
    if (at >= text.size()) return outcome;
    const std::uint64_t start_line = line;
    const std::uint64_t start_byte = at;
    std::vector<std::string> fields(1);
    for (;;) {
      std::string& field = fields.back();
      if (at < text.size() && text[at] != delimiter && text[at] == '"') {
        ++at;
        while (at < text.size()) {
          const char c = text[at];
          if (c == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          if (c == '\n' || (c == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'))) ++line;
          field += c;
          ++at;
        }
      }
      while (at < text.size() && text[at] != delimiter && text[at] != '\n' && text[at] != '\r') field += text[at++];
      if (at >= text.size()) break;
      if (text[at] == delimiter) {
        ++at;
        fields.emplace_back();
        continue;
      }
      end_record();
      break;
    }
    if (record == 0) {
      for (const std::string& f : fields) outcome.headers.emplace_back(trim_white_space(f));
      continue;
    }
    if (fields.size() != outcome.headers.size()) {
      outcome.error = CsvReadError{.record = record,
                                   .line = start_line,
                                   .byte = start_byte,
                                   .fields = fields.size(),
                                   .header_fields = outcome.headers.size()};
      outcome.rows.clear();
      outcome.headers.clear();
      return outcome;
    }
    outcome.rows.push_back(std::move(fields));
  }
}

Outcome table_outcome(std::expected<CsvAdapter, CsvReadError> table) {
  Outcome outcome;
  if (!table) {
    outcome.error = table.error();
    return outcome;
  }
  outcome.headers = table->headers();
  outcome.rows = table->rows();
  return outcome;
}

Outcome table_reading(std::string_view text, char delimiter) {
  return table_outcome(read_csv_table(text, static_cast<std::uint8_t>(delimiter), false));
}

Outcome stretched_reading(std::string_view text, char delimiter, std::size_t stretches) {
  return table_outcome(read_csv_table_in_stretches(text, static_cast<std::uint8_t>(delimiter), stretches, 4));
}

std::string described(const Outcome& outcome) {
  return outcome.error ? outcome.error->message() : "a table of " + std::to_string(outcome.rows.size()) + " rows";
}

// Texts built of records with the given delimiter, most of them as wide as the
// header; bytes that matter to the reader are common in them.
class TextMaker {
 public:
  explicit TextMaker(std::uint32_t seed) : random_(seed) {}

  std::string text(char delimiter, std::size_t most_records = 12) {
    std::string out;
    if (chance(10)) out += "\xEF\xBB\xBF";
    const std::size_t width = 1 + pick(6);
    const std::size_t records = pick(most_records);
    for (std::size_t r = 0; r < records; ++r) {
      if (chance(8)) out += line_end();
      std::size_t fields = width;
      if (chance(12)) fields = 1 + pick(8);
      for (std::size_t f = 0; f < fields; ++f) {
        if (f > 0) out += delimiter;
        out += field(delimiter);
      }
      if (r + 1 < records || chance(2)) out += line_end();
    }
    // Now and then a byte anywhere turned into one the reader stops at.
    if (!out.empty() && chance(4)) out[pick(out.size())] = "\"\r\n,;"[pick(5)];
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  bool chance(std::size_t one_in) { return pick(one_in) == 0; }

  std::string line_end() {
    switch (pick(4)) {
      case 0: return "\r\n";
      case 1: return "\r";
      default: return "\n";
    }
  }

  std::size_t length() {
    switch (pick(8)) {
      case 0: return 0;
      case 1: return 15 + pick(3);
      case 2: return 31 + pick(3);
      case 3: return chance(40) ? 65536 + pick(8000) : 40 + pick(60);
      default: return pick(10);
    }
  }

  std::string field(char delimiter) {
    const std::size_t n = length();
    std::string plain;
    const bool quoted = chance(4);
    for (std::size_t i = 0; i < n; ++i) {
      if (quoted && chance(6)) {
        static constexpr std::string_view inner[] = {"\"\"", "\n", "\r\n", "\r", ",", ";", "\t"};
        plain += inner[pick(std::size(inner))];
      } else {
        plain += static_cast<char>('a' + pick(26));
        if (!quoted && chance(40)) plain += '"';  // a quote inside a plain field is text
      }
    }
    if (!quoted) {
      // A plain field holds no delimiter; a leading quote would open quoting.
      std::erase(plain, delimiter);
      if (!plain.empty() && plain.front() == '"') plain.front() = 'q';
      return plain;
    }
    std::string out = "\"" + plain;
    if (!chance(20)) out += '"';  // else unclosed: it runs to the end
    if (chance(10)) out += "tail";
    return out;
  }

  std::mt19937 random_;
};

TEST(CsvReaderRandom, AgreesWithThePlainReadingOnGeneratedTexts) {
  static constexpr char delimiters[] = {',', ';', '\t', '|', '"', '\r'};
  TextMaker maker(20261219);
  std::size_t tables = 0;
  std::size_t errors = 0;
  for (int i = 0; i < 4000; ++i) {
    const char delimiter = delimiters[static_cast<std::size_t>(i) % std::size(delimiters)];
    const std::string text = maker.text(delimiter);
    const Outcome want = plain_reading(text, delimiter);
    const Outcome got = table_reading(text, delimiter);
    (want.error ? errors : tables) += 1;
    if (got != want) {
      ADD_FAILURE() << "text " << i << " (delimiter " << static_cast<int>(delimiter) << ", " << text.size()
                    << " bytes): " << (want.error ? want.error->message() : "a table of " +
                                                   std::to_string(want.rows.size()) + " rows")
                    << " wanted, " << (got.error ? got.error->message() : "a table of " +
                                                  std::to_string(got.rows.size()) + " rows")
                    << " read\n" << (text.size() < 400 ? text : text.substr(0, 400));
      return;
    }
  }
  // Both kinds of outcome were met often.
  EXPECT_GT(tables, 1000u);
  EXPECT_GT(errors, 300u);
}

// Longer texts, their rows cut in stretches of a few bytes to a few records: edges
// inside quoted fields, in CR LF pairs and runs of empty lines, next to quotes inside
// plain fields (which misjudge the quote count), and errors far into the rows.
TEST(CsvReaderRandom, StretchesOverThreadsAgreeWithOnePass) {
  static constexpr char delimiters[] = {',', ';', '\t', '|', '"', '\r'};
  static constexpr std::size_t stretch_counts[] = {2, 3, 7, 31, 400};
  TextMaker maker(20261229);
  std::size_t tables = 0;
  std::size_t errors = 0;
  for (int i = 0; i < 1500; ++i) {
    const char delimiter = delimiters[static_cast<std::size_t>(i) % std::size(delimiters)];
    const std::string text = maker.text(delimiter, i % 3 == 0 ? 12 : 120);
    const Outcome want = plain_reading(text, delimiter);
    (want.error ? errors : tables) += 1;
    for (const std::size_t stretches : stretch_counts) {
      const Outcome got = stretched_reading(text, delimiter, stretches);
      if (got != want) {
        ADD_FAILURE() << "text " << i << " (delimiter " << static_cast<int>(delimiter) << ", " << text.size()
                      << " bytes, " << stretches << " stretches): " << described(want) << " wanted, "
                      << described(got) << " read\n"
                      << (text.size() < 400 ? text : text.substr(0, 400));
        return;
      }
    }
  }
  EXPECT_GT(tables, 300u);
  EXPECT_GT(errors, 300u);
}

// Texts made to put a stretch's edge where it is hard to place.
TEST(CsvReaderRandom, StretchEdgesAtTheHardPlaces) {
  const auto repeated = [](std::string_view row, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += row;
    return out;
  };
  const std::string cases[] = {
      // a quoted field with line ends on every row
      "a,b\n" + repeated("1,\"x\ny\n\nz\"\n", 50),
      // CR LF rows, a BOM, and a last row without its line end
      "\xEF\xBB\xBF" "a,b\r\n" + repeated("1,2\r\n", 60) + "3,4",
      // empty fields and runs of empty lines
      "a,b,c\n" + repeated(",,\n\n\r\n\r", 40),
      // quotes inside plain fields, so counting quotes misplaces the edges
      "a,b\n" + repeated("x\"y,\"p\nq\"\n", 45),
      // doubled quotes and a delimiter inside quotes
      "a,b\n" + repeated("\"\"\"\",\"1,\"\"2\"\"\n3\"\n", 40),
      // a ragged row far in: its record, line and byte
      "a,b\n" + repeated("1,\"2\n\"\n", 70) + "1,2,3\n" + repeated("1,2\n", 5),
      // a quote left open near the end
      "a,b\n" + repeated("1,2\n", 80) + "3,\"4\n5,6\n",
      // lone CRs as record ends
      "a,b\r" + repeated("1,2\r", 70),
  };
  for (const std::string& text : cases) {
    const Outcome want = plain_reading(text, ',');
    for (std::size_t stretches = 2; stretches < 70; stretches += 3) {
      const Outcome got = stretched_reading(text, ',', stretches);
      EXPECT_EQ(got, want) << stretches << " stretches: " << described(want) << " wanted, " << described(got)
                           << " read\n" << text.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace nilvo

// Reading delimited text: the error catalogue, the option words, the records cut
// in one pass, and the delimiter decided before the rows are read.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/parallel/parallel.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes a run of a field stops at, sixteen at a time.
struct Stops {
#if defined(__SSE2__)
  explicit Stops(char stop) : stop(_mm_set1_epi8(stop)), lf(_mm_set1_epi8('\n')), cr(_mm_set1_epi8('\r')) {}
  // The bit of every byte of `block` that is the stop byte or a line end.
  unsigned mask(__m128i block) const noexcept {
    const __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(block, stop), _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
  __m128i stop, lf, cr;
#else
  explicit Stops(char) {}
#endif
};

// Copies from `at` to `out` up to the first stop byte or line end, or the end;
// returns past the copy. Sixteen bytes are stored at once while sixteen remain
// to be read.
inline char* copy_until(const char*& at, const char* end, char* out, const Stops& stops, char stop) {
#if defined(__SSE2__)
  while (end - at >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    if (const unsigned mask = stops.mask(block); mask != 0) {
      const auto run = static_cast<std::size_t>(std::countr_zero(mask));
      at += run;
      return out + run;
    }
    at += 16;
    out += 16;
  }
#else
  (void)stops;
#endif
  while (at != end && *at != stop && *at != '\n' && *at != '\r') *out++ = *at++;
  return out;
}

// A quoted field's inside from `at` (past the opening quote) to `out`: the
// delimiter and line ends are part of it, a doubled quote stands for one, and
// an unclosed quote runs to the end of the text. Line ends inside are counted.
char* copy_quoted(const char*& at, const char* end, char* out, std::uint64_t& line, const Stops& quotes) {
  for (;;) {
    out = copy_until(at, end, out, quotes, quote);
    if (at == end) return out;
    const char c = *at;
    if (c == quote) {
      if (at + 1 != end && at[1] == quote) {
        *out++ = quote;
        at += 2;
        continue;
      }
      ++at;
      return out;
    }
    if (c == '\n' || (c == '\r' && (at + 1 == end || at[1] != '\n'))) ++line;
    *out++ = c;
    ++at;
  }
}

// One pass over the text, each record's fields written one after the other
// into a buffer. The delimiter is tested before the quote and the record ends,
// so a delimiter that is a double quote or a carriage return reads as a
// delimiter and nothing else, and every step consumes at least one byte. A
// field never takes more bytes than it consumes (delimiters, quotes and line
// ends are dropped), so a buffer as long as the text holds every record, and
// its last sixteen bytes are never passed.
class RecordCutter {
 public:
  RecordCutter(std::string_view text, char delimiter)
      : RecordCutter(text.data(), text.data(), text.data() + text.size(), delimiter, 1) {
    if (text.starts_with("\xEF\xBB\xBF")) at_ += 3;
  }
  // A stretch [at, end) of the text that starts at `begin`, its first line counted as `line`.
  RecordCutter(const char* begin, const char* at, const char* end, char delimiter, std::uint64_t line)
      : begin_(begin), at_(at), end_(end), delimiter_(delimiter), run_stops_(delimiter), quote_stops_(quote),
        line_(line) {}

  // The next record's fields written from `out` on, which moves past them; each
  // field's end (an offset from `base`) in `ends`, which grows when a record has
  // more fields than it holds, and their count in `fields`. False at the end of
  // the text. Works on copies of the members, which the writes could alias.
  bool next(char*& out, const char* base, std::vector<std::size_t>& ends, std::size_t& fields) {
    skip_record_ends();
    const char* at = at_;
    const char* const end = end_;
    if (at == end) return false;
    const char delimiter = delimiter_;
    std::uint64_t line = line_;
    start_line_ = line;
    start_byte_ = static_cast<std::uint64_t>(at - begin_);
    const bool quoting = delimiter != quote;
    char* o = out;
    std::size_t* e = ends.data();
    std::size_t count = 0;
    std::size_t room = ends.size();
    ran_out_ = false;
    for (;;) {
      if (quoting && at != end && *at == quote) o = copy_quoted(++at, end, o, line, quote_stops_);
      o = copy_until(at, end, o, run_stops_, delimiter);
      if (count == room) {
        // A record of many short fields holds a cut per field, many times its bytes.
        if (const auto bound = memory_budget_passed((room * 2 + 8) * sizeof(std::size_t))) {
          refused_ = bound;
          return false;
        }
        ends.resize(room * 2 + 8);
        e = ends.data();
        room = ends.size();
      }
      e[count++] = static_cast<std::size_t>(o - base);
      if (at == end) {
        ran_out_ = true;
        break;
      }
      if (*at == delimiter) {
        ++at;
        continue;
      }
      consume_record_end(at, line);
      break;
    }
    at_ = at;
    line_ = line;
    out = o;
    fields = count;
    return true;
  }

  // Past the record ends (empty lines) before the next record, each line counted.
  void skip_record_ends() noexcept {
    const char* at = at_;
    std::uint64_t line = line_;
    while (at != end_ && ends_record(*at)) consume_record_end(at, line);
    at_ = at;
    line_ = line;
  }

  bool ends_record(char c) const noexcept { return c != delimiter_ && (c == '\n' || c == '\r'); }

  // The budget's bound, when a record's cuts would have passed it.
  std::optional<std::uint64_t> refused() const noexcept { return refused_; }

  std::uint64_t start_line() const noexcept { return start_line_; }
  std::uint64_t start_byte() const noexcept { return start_byte_; }
  std::uint64_t line() const noexcept { return line_; }
  const char* at() const noexcept { return at_; }
  // Whether the last record ran to the end of the stretch rather than a record end.
  bool ran_out() const noexcept { return ran_out_; }

 private:
  void consume_record_end(const char*& at, std::uint64_t& line) const noexcept {
    if (*at == '\r' && at + 1 != end_ && at[1] == '\n') ++at;
    ++at;
    ++line;
  }

  const char* begin_;
  const char* at_;
  const char* end_;
  char delimiter_;
  std::optional<std::uint64_t> refused_;  // the budget's bound, once a record's cuts passed it
  Stops run_stops_;    // an unquoted run ends at the delimiter or a line end
  Stops quote_stops_;  // a quoted one is looked at again at a quote or a line end
  std::uint64_t line_ = 1;
  std::uint64_t start_line_ = 1;
  std::uint64_t start_byte_ = 0;
  bool ran_out_ = false;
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
  if (memory_bound != 0) return document_memory_message(memory_bound);
  if (too_long)
    return "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
           ", byte: " + std::to_string(byte) + "): found record with more than 4294967295 bytes of cells";
  return "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + "): found record with " + std::to_string(fields) +
         " fields, but the previous record has " + std::to_string(header_fields) + " fields";
}

std::string CsvReadError::debug_text() const {
  if (memory_bound != 0) return "MemoryBudget { bound: " + std::to_string(memory_bound) + " }";
  if (too_long)
    return "RecordTooLong { record: " + std::to_string(record) + ", line: " + std::to_string(line) +
           ", byte: " + std::to_string(byte) + " }";
  return "FieldCount { record: " + std::to_string(record) + ", line: " + std::to_string(line) +
         ", byte: " + std::to_string(byte) + ", fields: " + std::to_string(fields) +
         ", header_fields: " + std::to_string(header_fields) + " }";
}

ClientError CsvReadError::client_error() const { return ClientError(message(), debug_text()); }

namespace {

enum class RunStop : std::uint8_t {
  end,      // the stretch is cut to its end
  failed,   // a record of another width (or too long): `failure`
  ran_out,  // a record ran into the end of a stretch that is not the text's end
  reached,  // the cutter stands at or past the mark it was given, between records
};

struct RunResult {
  RunStop stop = RunStop::end;
  char* out = nullptr;  // past the last row's cells
  std::uint64_t records = 0;
  std::optional<CsvReadError> failure;
};

// Records cut into rows of `rows` until the stretch ends, a record fails, or (with
// `until`) the next record would start at or past `until`. Cells are written from
// `out`, their offsets counted from `base`; records are numbered from `first`.
// `whole`: the stretch ends where the text does, so a record may run to its end.
RunResult cut_rows(RecordCutter& cutter, char* out, const char* base, std::size_t width, std::uint64_t first,
                   std::vector<std::size_t>& ends, CsvTable& rows, const char* until, bool whole, HeldText* held) {
  RunResult result;
  std::size_t fields = 0;
  for (;;) {
    char* const row = out;
    result.out = row;
    if (until != nullptr) {
      cutter.skip_record_ends();
      if (cutter.at() >= until) {
        result.stop = RunStop::reached;
        return result;
      }
    }
    if (!cutter.next(out, base, ends, fields)) {
      if (const auto bound = cutter.refused()) {
        result.stop = RunStop::failed;
        result.failure = CsvReadError{.memory_bound = *bound};
      }
      return result;
    }
    if (cutter.ran_out() && !whole) {
      result.stop = RunStop::ran_out;
      return result;
    }
    const std::uint64_t record = first + result.records;
    if (fields != width) {
      result.stop = RunStop::failed;
      result.failure = CsvReadError{.record = record,
                                    .line = cutter.start_line(),
                                    .byte = cutter.start_byte(),
                                    .fields = fields,
                                    .header_fields = width};
      return result;
    }
    if (static_cast<std::size_t>(out - row) > UINT32_MAX) {
      result.stop = RunStop::failed;
      result.failure = CsvReadError{
          .record = record, .line = cutter.start_line(), .byte = cutter.start_byte(), .too_long = true};
      return result;
    }
    rows.add_row(static_cast<std::size_t>(row - base), std::span(ends).first(width));
    ++result.records;
    if (held != nullptr) held->passed(cutter.at());
  }
}

// Whether [at, end) holds an odd count of double quotes, sixteen bytes at a time:
// the quotes' bits folded together, their parity taken once.
bool odd_quotes(const char* at, const char* end) noexcept {
  unsigned folded = 0;
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8(quote);
  while (end - at >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    folded ^= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quotes)));
    at += 16;
  }
#endif
  for (; at != end; ++at) folded ^= *at == quote ? 1u : 0u;
  folded ^= folded >> 8;
  folded ^= folded >> 4;
  folded ^= folded >> 2;
  folded ^= folded >> 1;
  return (folded & 1u) != 0;
}

// One stretch of the rows, cut on a thread of its own, its cells where its bytes
// begin (never more cells than bytes, so no stretch writes into the next one's),
// counted from there.
struct RowStretch {
  const char* from = nullptr;
  const char* to = nullptr;
  char* out = nullptr;
  CsvTable rows;
  RunResult result;
  std::uint64_t lines = 0;        // line ends from `from` to where the cutter stopped
  const char* resume = nullptr;   // ran out: the record read again in order
  std::uint64_t resume_line = 0;  // its line, counted from `from`
  // Its first cells, kept: reading in order up to `from` may store a block over them.
  std::array<char, 16> head{};
};

struct CutPlan {
  std::size_t stretches = 1;
  std::size_t workers = 1;
  // Stretches cut at a time, at first: the text behind those joined goes back before
  // the next are cut, so the text and the cells are not held whole together. Cells
  // take about nine tenths of their text, so a wave may grow to a ninth of those
  // joined without text and cells passing what they held at the first wave.
  std::size_t wave = 1;
};

// Rows of at least this many bytes a thread are cut over threads.
constexpr std::size_t bytes_a_worker = std::size_t{1} << 20;

CutPlan plan_for(std::size_t bytes) {
  const std::size_t workers = workers_for(bytes, bytes_a_worker);
  // Two stretches a thread each time, so one slowed down leaves its share to the
  // others, and many stretches, so what is cut ahead of the join stays small.
  return CutPlan{workers == 1 ? 1 : workers * 16, workers, workers * 2};
}

// Where stretches of the rows in [from, end) begin: after the line ends that close a
// record as far as the quotes tell (an even count of them since `from`), near even
// shares of the bytes. A start the quotes misjudge (a quote inside a plain field) is
// found out when the rows are joined and read again in order, so this only has to be
// right most of the time.
std::vector<const char*> stretch_starts(const char* from, const char* end, char delimiter, const CutPlan& plan,
                                        const RecordCutter& rules) {
  const std::size_t pieces = std::clamp<std::size_t>(plan.stretches, 1, std::max<std::ptrdiff_t>(end - from, 1));
  const std::size_t share = static_cast<std::size_t>(end - from) / pieces;
  std::vector<const char*> starts{from};
  if (share == 0 || pieces == 1) {
    starts.push_back(end);
    return starts;
  }
  const bool quoting = delimiter != quote;
  std::vector<std::uint8_t> odd(pieces, 0);
  if (quoting) {
    run_tasks(pieces, plan.workers, [&](std::size_t k) {
      odd[k] = odd_quotes(from + k * share, k + 1 == pieces ? end : from + (k + 1) * share) ? 1 : 0;
    });
  }
  bool inside = false;
  for (std::size_t k = 1; k < pieces; ++k) {
    inside ^= odd[k - 1] != 0;
    const char* at = from + k * share;
    const char* const limit = from + (k + 1) * share;
    bool quoted = inside;
    while (at < limit && (quoted || !rules.ends_record(*at))) {
      if (quoting && *at == quote) quoted = !quoted;
      ++at;
    }
    if (at >= limit) continue;
    while (at < end && rules.ends_record(*at)) ++at;
    if (at < end && at > starts.back()) starts.push_back(at);
  }
  starts.push_back(end);
  return starts;
}

// The whole pages of [from, to) back to the system: they read as zeros again.
void give_back_between(char* from, const char* to) noexcept {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// The rows from `from` (a record's start on line `line`) to the text's end, cut in
// stretches over threads a wave at a time, then joined in order into `table`, their
// cells left where they were cut in `buffer` (the table notes each gap) and the text
// behind them given back to `held`; where a stretch did not begin at a record's start
// (its predecessor ended elsewhere), the rows are read again in order from where the
// last good stretch stopped, up to a stretch that does begin there. Answers as one
// pass would.
RunResult cut_rows_in_stretches(std::string_view text, const char* from, std::uint64_t line, char* buffer,
                                std::size_t width, char delimiter, CsvTable& table, std::vector<std::size_t>& ends,
                                const CutPlan& plan, HeldText* held) {
  const char* const end = text.data() + text.size();
  const RecordCutter rules(text.data(), from, end, delimiter, 0);
  const std::vector<const char*> starts = stretch_starts(from, end, delimiter, plan, rules);
  const std::size_t count = starts.size() - 1;
  std::vector<RowStretch> stretches(count);
  const auto cut_stretch = [&](std::size_t k) {
    RowStretch& s = stretches[k];
    s.from = starts[k];
    s.to = starts[k + 1];
    s.out = buffer + (s.from - from);
    RecordCutter cutter(text.data(), s.from, s.to, delimiter, 0);
    std::vector<std::size_t> own(width + 1);
    // A record takes a byte per field at least, so this bounds the rows; what they
    // do not use is address space, never touched.
    const std::size_t bytes = static_cast<std::size_t>(s.to - s.from);
    const std::size_t most = bytes / width + 1;
    s.rows.marks.reserve(most / CsvTable::mark_every + 1);
    s.rows.narrow_cell_ends.reserve(most * width);
    s.result = cut_rows(cutter, s.out, s.out, width, 0, own, s.rows, nullptr, s.to == end, nullptr);
    s.lines = cutter.line();
    std::memcpy(s.head.data(), s.out, std::min<std::size_t>(s.head.size(), static_cast<std::size_t>(s.result.out - s.out)));
    if (s.result.stop == RunStop::ran_out) {
      s.resume = text.data() + cutter.start_byte();
      s.resume_line = cutter.start_line();
    }
  };
  // Stretches are cut a wave at a time from the first one the join needs; those it
  // passed over are never cut (reading in order has written over them).
  std::size_t cut_upto = 0;
  const auto ensure_cut = [&](std::size_t k) {
    if (k < cut_upto) return;
    const std::size_t last = std::min(count, k + std::max<std::size_t>({plan.wave, k / 9, 1}));
    run_tasks(last - k, plan.workers, [&](std::size_t i) { cut_stretch(k + i); });
    cut_upto = last;
  };
  // As the stretches' own: bounds that cost address space only.
  const std::size_t bytes = static_cast<std::size_t>(end - from);
  const std::size_t most = bytes / width + 1;
  table.marks.reserve(most / CsvTable::mark_every + count + 1);
  table.runs.reserve(count + 1);
  table.narrow_cell_ends.reserve(most * width);
  RunResult joined;
  std::uint64_t records = 0;  // rows so far
  std::size_t written = 0;    // their cells' bytes
  const char* at = from;
  std::size_t k = 0;
  const auto fail = [&](std::optional<CsvReadError> failure) {
    joined.stop = RunStop::failed;
    joined.failure = std::move(failure);
    return joined;
  };
  for (;;) {
    while (k < count && starts[k] < at) ++k;
    if (k < count && starts[k] == at) {
      ensure_cut(k);
      RowStretch& s = stretches[k];
      const std::size_t cells = static_cast<std::size_t>(s.result.out - s.out);
      std::memcpy(s.out, s.head.data(), std::min(s.head.size(), cells));
      // The cells stay where they were cut (a run of their own); the bytes between
      // go back.
      const auto offset = static_cast<std::size_t>(s.out - buffer);
      if (offset != written && s.rows.row_count() != 0) {
        give_back_between(buffer + written, s.out);
        written = offset;
      }
      table.append_rows(s.rows, written);
      written += cells;
      if (s.result.stop == RunStop::failed) {
        CsvReadError failure = *s.result.failure;
        failure.record += records + 1;
        failure.line += line;
        return fail(failure);
      }
      records += s.result.records;
      ++k;
      s.rows = CsvTable();
      if (s.result.stop == RunStop::end) {
        at = s.to;
        line += s.lines;
        if (held != nullptr) held->passed(at);
        if (at == end) break;
        continue;
      }
      at = s.resume;
      line += s.resume_line;
      if (held != nullptr) held->passed(at);
    }
    // In order from `at`, until the cutter stands where a stretch begins.
    RecordCutter cutter(text.data(), at, end, delimiter, line);
    for (;;) {
      const char* until = k < count ? starts[k] : nullptr;
      RunResult run = cut_rows(cutter, buffer + written, buffer, width, records + 1, ends, table, until, true, nullptr);
      records += run.records;
      written = static_cast<std::size_t>(run.out - buffer);
      if (run.stop == RunStop::failed) return fail(std::move(run.failure));
      if (run.stop == RunStop::end) {
        joined.out = buffer + written;
        joined.records = records;
        return joined;
      }
      while (k < count && starts[k] < cutter.at()) ++k;
      if (k < count && starts[k] == cutter.at()) break;
    }
    at = cutter.at();
    line = cutter.line();
  }
  joined.out = buffer + written;
  joined.records = records;
  return joined;
}

std::expected<CsvAdapter, CsvReadError> read_table(std::string_view text, std::uint8_t delimiter,
                                                   bool decimal_comma, CsvHeaderNames header_names,
                                                   HeldText* held, std::optional<CutPlan> plan) {
  // Charged to the reading open on this thread, or to one of its own: the cells
  // are bounded by the text, but a header of many short names holds a name and a
  // cut each, many times its bytes.
  const MemoryBudget reading(document_memory_bound());
  MemoryCharge charge;
  const auto over_budget = [&](std::uint64_t held) -> std::optional<CsvReadError> {
    charge.settle(held);
    if (const auto bound = memory_budget_passed()) return CsvReadError{.memory_bound = *bound};
    return std::nullopt;
  };
  CsvTable table;
  table.decimal_comma = decimal_comma;
  table.delimiter = delimiter;
  RecordCutter cutter(text, static_cast<char>(delimiter));
  std::vector<std::size_t> ends;
  std::size_t fields = 0;
  std::optional<CsvReadError> failure;
  // The header is cut into the buffer's start too, then the rows over it.
  table.cells.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t) -> std::size_t {
    advise_large_block(buffer, text.size());
    char* out = buffer;
    if (!cutter.next(out, buffer, ends, fields)) {
      if (const auto bound = cutter.refused()) failure = CsvReadError{.memory_bound = *bound};
      return 0;
    }
    if ((failure = over_budget(fields * (sizeof(std::string) + sizeof(std::size_t)) +
                               static_cast<std::size_t>(out - buffer))))
      return 0;
    table.headers.reserve(fields);
    std::size_t from = 0;
    for (std::size_t end : std::span(ends).first(fields)) {
      const std::string_view field(buffer + from, end - from);
      table.headers.emplace_back(header_names == CsvHeaderNames::trimmed ? trim_white_space(field) : field);
      from = end;
    }
    const std::size_t width = table.headers.size();
    if (ends.size() < width + 1) ends.resize(width + 1);
    cutter.skip_record_ends();
    const auto rest = static_cast<std::size_t>(text.data() + text.size() - cutter.at());
    const CutPlan chosen = plan ? *plan : plan_for(rest);
    // A delimiter that is a line end would make a stretch's edge depend on the byte past it.
    if (chosen.stretches > 1 && delimiter != '\n' && delimiter != '\r') {
      RunResult run = cut_rows_in_stretches(text, cutter.at(), cutter.line(), buffer, width,
                                            static_cast<char>(delimiter), table, ends, chosen, held);
      if (held != nullptr) held->passed(text.data() + text.size());
      // The stretches' rows were freed in their threads' heaps, which keep them.
      release_free_heap();
      if (run.stop == RunStop::failed) {
        failure = std::move(run.failure);
        return 0;
      }
      return static_cast<std::size_t>(run.out - buffer);
    }
    // Capacity the rows do not use is never touched, so the bounds cost address
    // space, not memory: there are no more cells than bytes.
    const std::size_t rows = record_bound(text);
    table.marks.reserve(rows / CsvTable::mark_every + 1);
    const std::size_t stored = std::min(rows, (text.size() + 1) / width) * width;
    table.narrow_cell_ends.reserve(stored);
    advise_large_block(table.narrow_cell_ends.data(), stored);
    RunResult run = cut_rows(cutter, buffer, buffer, width, 1, ends, table, nullptr, true, held);
    if (run.stop == RunStop::failed) {
      failure = std::move(run.failure);
      return 0;
    }
    return static_cast<std::size_t>(run.out - buffer);
  });
  if (failure) return std::unexpected(*failure);
  return CsvAdapter(std::move(table));
}

}  // namespace

std::expected<CsvAdapter, CsvReadError> read_csv_table(std::string_view text, std::uint8_t delimiter,
                                                       bool decimal_comma, CsvHeaderNames header_names,
                                                       HeldText* held) {
  return read_table(text, delimiter, decimal_comma, header_names, held, std::nullopt);
}

std::expected<CsvAdapter, CsvReadError> read_csv_table_in_stretches(std::string_view text, std::uint8_t delimiter,
                                                                    std::size_t stretches, std::size_t workers) {
  return read_table(text, delimiter, false, CsvHeaderNames::trimmed, nullptr,
                    CutPlan{std::max<std::size_t>(stretches, 1), std::max<std::size_t>(workers, 1),
                            2 * std::max<std::size_t>(workers, 1)});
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

#pragma once

// The built-in catalogue: one constant row per built-in function of the query
// language, never built or changed at run time. A row carries what the parser
// checks a call against (the name, the operand form, whether the name stands
// after "@|", after "|" or both) and how the engine answers the call on one
// capsa (the handler). The parser, the highlighter and the stage checks read
// the first columns; the engine's dispatcher of per-capsa calls reads the
// handler and keeps one body per handler, never a list of names.
// Invariants: names are unique and matched by their exact bytes; the order is
// fixed, positions being part of the interface; every handler has exactly one
// body in the engine; a name outside the catalogue is handled as None.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nilvo {

// Byte values are fixed; 0xff (not 5) marks a function that is no stage of its own.
enum class BuiltinKind : std::uint8_t {
  PerCapsa = 0xff,
  PairedMeasure = 0,
  LabelMeasure = 1,
  Aggregate = 2,
  ContextTransform = 3,
  Keyed = 4,
};

// What the parenthesised operands of a call hold.
enum class BuiltinArgForm : std::uint8_t {
  Plain = 0,
  Retired = 1,
  KeyList = 2,
  CountOrRange = 3,
  SchemeWord = 4,
  ModeOrPair = 5,
};

// How a call on one capsa is answered. The first values are routes several
// rows share; from LayOut on, each value names one body. A body of plain
// values never sees a table or a library value: the dispatcher refuses those
// first. The values carry no meaning outside this table and the engine's.
enum class BuiltinHandler : std::uint8_t {
  None,          // no per-capsa body: refused as having no implementation, the topic kept
  Later,         // a body of plain values still to come: "not yet supported", the topic kept
  RenderTable,   // csv, table: a table topic written as text, any other refused
  RenderPretty,  // pretty: a table as the grid, any other value pretty-printed
  // Bodies that read any topic.
  LayOut,  // "#": the topic read or laid out as a table
  Rows,         // "@", "rows"
  Columns,      // "%", "columns"
  Keys,
  Values,
  Flatten,
  Transpose,
  Header,
  Dim,
  Types,
  Cell,
  Position,     // "[]"
  RowToHeader,
  HeaderToRow,
  Pivot,
  Melt,
  // Bodies of text.
  Upper,
  Lower,
  Title,
  Trim,
  Ltrim,
  Rtrim,
  Alpha,
  Digit,
  Alnum,
  Cc,
  Bc,
  Wc,
  Lc,
  Gc,
  Lines,
  Words,
  Split,
  Tokens,
  Ngrams,
  Pad,
  Lpad,
  Rpad,
  Repeat,
  Indent,
  Nfc,
  Nfd,
  Stem,
  Substitute,
  // Bodies of numbers and quantities.
  Number,
  Round,
  Floor,
  Ceil,
  Abs,
  Log,
  Log2,
  Log10,
  Exp,
  Sqrt,
  Pow,
  Haversine,
  Quantity,
  Convert,
  // Bodies of keyness and collocation scores.
  Loglik,
  Chi2,
  Mi,
  TScore,
  LogDice,
  Dice,
  // Bodies of time values and periods.
  Datetime,
  Epoch,
  Year,
  Month,
  Day,
  Hour,
  Minute,
  Second,
  Weekday,
  Date,
  Isoformat,
  Isodate,
  Isomonth,
  Isoweek,
  Seconds,
  Minutes,
  Hours,
  Days,
  Duration,
  Strptime,
  Strftime,
  Period,
  Grain,
  TimeAnchor,
  // Bodies of encodings.
  Sha256,
  Base64,
  Base64Url,
  Base32,
  Crockford32,
  Hex,
  Decode,
  Timex,
  Vowels,
  Stress,
  StressAt,
  Unstress,
  Accent,
  Casefold,
  Deaccent,
  Translit,
  Modernize,
  Substr,
  Bibref,
  // Bodies of sentences and text similarity.
  Sentences,
  Sc,
  Levenshtein,
  JaroWinkler,
};

inline constexpr std::size_t builtin_handler_count = static_cast<std::size_t>(BuiltinHandler::JaroWinkler) + 1;

struct BuiltinEntry {
  std::string_view name;
  std::string_view description;
  // Option names with their leading dashes; empty for all but a few rows.
  std::span<const std::string_view> options;
  BuiltinKind kind = BuiltinKind::PerCapsa;
  BuiltinArgForm arg_form = BuiltinArgForm::Plain;
  // 1 when callable on each capsa's topic (after "|"), 0 when only on a context.
  std::uint8_t per_capsa = 0;
  BuiltinHandler handler = BuiltinHandler::None;
};

inline constexpr std::size_t builtin_count = 190;

// Every row, in table order.
std::span<const BuiltinEntry> builtin_table() noexcept;

// The first row whose name has exactly these bytes (no folding, no prefixes).
const BuiltinEntry* find_builtin(std::string_view name) noexcept;

// Kind PairedMeasure or LabelMeasure.
bool builtin_is_paired_measure(std::string_view name) noexcept;
bool builtin_is_label_measure(std::string_view name) noexcept;
bool builtin_is_keyed(std::string_view name) noexcept;
// Any kind but PerCapsa: the name may stand after "@|".
bool builtin_is_pipeline_stage(std::string_view name) noexcept;
// The row's per-capsa byte; 0 for an unknown name.
std::uint8_t builtin_per_topic_flag(std::string_view name) noexcept;
// The row's handler; None for an unknown name.
BuiltinHandler builtin_handler(std::string_view name) noexcept;

}  // namespace nilvo

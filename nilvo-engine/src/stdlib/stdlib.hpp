#pragma once

// The stdlib folder: the bodies of the built-in functions and the value rules
// the commands share with them. Every call goes in through `call_builtin`, so
// the library behind it can be swapped in one place; the call is routed by its
// catalogue row's handler to the one body bound to that handler, and the
// families of bodies (text, numbers, table readings) each bind their handlers
// in a table of their own (bodies.hpp, the folder's internal header). Beside
// the calls: the words messages name a value's shape by, the rules of `+|`
// over lists, records and tables, and the one writer of record sequences as
// aligned or delimited text. Invariants: a body never fails and never throws;
// a refusal is recorded with `record_source_error` and the capsa answers Null
// (or its topic unchanged), so the other capsae of the stage still run; each
// handler is bound exactly once, and only the table readings, renderings and
// reshapings see a table or a library value as their topic.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- calls

// Runs the built-in the call names on the topic; the source serves as the
// literal and unit reader. Expression arguments arrive already replaced by
// literals. Never fails: a refusal is recorded with `record_source_error` and
// the answer is then Null, or the topic unchanged for a name without a
// handler, so the other capsae of the stage still run.
std::vector<Value> call_builtin(const Call& call, const Value& topic, const Adapter& source);

using BuiltinCaller = std::vector<Value> (*)(const Call& call, const Value& topic, const Adapter& source);

// Installs the function behind `call_builtin` and answers the one it replaced.
// For tests: process-wide and not guarded.
BuiltinCaller replace_builtin_caller(BuiltinCaller caller) noexcept;

// ---------------------------------------------------------------- document readers

// decode's document schemes ("json", "yaml", "toml", "xml") read through
// readers that live above the engine, with the structured decoders; the
// process installs them once before it runs queries. Until then those schemes
// give Null, like any text they cannot read.
using DocumentValueReader = std::optional<Value> (*)(std::string_view text);
struct DocumentValueReaders {
  DocumentValueReader json = nullptr;
  DocumentValueReader yaml = nullptr;
  DocumentValueReader toml = nullptr;
  DocumentValueReader xml = nullptr;
};

// `readers` must outlive every later run; installing again replaces them.
void install_document_value_readers(const DocumentValueReaders* readers) noexcept;
// Runs the built-in the call names over a whole context's values (after
// "@|"), consuming them, and answers the values of the new context. Never
// fails: a refusal is recorded and answered by one Null. A table or library
// value among the values is refused but by the readings and renderers, which
// see a table as its rows; the aggregates answer one value, the readings
// spread a list result into values, and a name that is no aggregate gives the
// values back unchanged.
std::vector<Value> call_context_builtin(const Call& call, std::vector<Value> values, const Adapter& source);

using ContextBuiltinCaller = std::vector<Value> (*)(const Call& call, std::vector<Value> values,
                                                    const Adapter& source);

// Installs the function behind `call_context_builtin` and answers the one it
// replaced. For tests: process-wide and not guarded.
ContextBuiltinCaller replace_context_builtin_caller(ContextBuiltinCaller caller) noexcept;

// "sum", "mean"/"avg", "min" and "max" over numbers taken one at a time, for
// a caller that holds no list of them: the value `call_context_builtin`
// answers for the same Integer and Float values in the same order. `takes`
// is false for another name, arguments, or a caller installed by a test;
// `add_real` is false for "min" and "max" (a float's order and equality go
// the general road). `first_extreme` is, for "min" and "max", the position of
// the first number equal to the answer.
class NumberFold {
 public:
  explicit NumberFold(const Call& call);
  bool takes() const noexcept { return kind_ != Kind::none; }
  void add_integer(std::int64_t x) noexcept;
  bool add_real(double x) noexcept;
  std::size_t count() const noexcept { return count_; }
  Value result() const;
  std::size_t first_extreme() const noexcept { return first_at_; }

 private:
  enum class Kind : std::uint8_t { none, sum, mean, min, max };
  Kind kind_ = Kind::none;
  std::size_t count_ = 0;
  bool integers_ = true;
  bool overflow_ = false;
  std::int64_t total_ = 0;
  double real_total_ = 0;
  std::int64_t extreme_ = 0;
  std::size_t first_at_ = 0;
};

// The values without their Nulls, in order, in the list's own storage.
std::vector<Value> drop_null_values(std::vector<Value> values);

// ---------------------------------------------------------------- shape words

// The words with which messages name the shape of a value: "null", "a boolean",
// "a number", "text", "a list", "a record", "an instant", "a duration", "a
// period", "a quantity"; a table as "a frame" (it has a header) or "an array",
// a blank and rows "×" columns; a library value by its own kind word. Used
// inside messages as it is.
std::string describe_value_shape(const Value& value);

// ---------------------------------------------------------------- indexing

// One index between brackets: a position, a range of positions or a name.
using IndexSpec = std::variant<std::int64_t, IndexSlice, std::string>;

// Brackets after a value: an item or a run of items of a list, a field or a
// run of fields of a record, a row, a column, a cell or a block of a table
// (the second index picks the columns). Positions count from 1, negative ones
// from the end; a position outside the items is Null and a range is clamped
// and never fails. Refused, with the message alone: a text, a value of no
// index, a name where positions are asked, a second index on a list or a
// record, and a column the table does not have. Only what is selected is
// copied; the value is only read.
std::expected<Value, std::string> index_table_or_list(const Value& value, const IndexSpec& row,
                                                      const std::optional<IndexSpec>& column);

// The stretch of a context that the count or range argument of "first",
// "last", "top" and "bottom" keeps: [begin, end), 0-based, within `count`.
// None for no argument, or one that is neither an integer nor a range literal
// (the caller keeps its default). Positions are 1-based, a negative one counts
// from the end; with `from_end` they count from the back ("last"), and the
// kept capsae stay in context order. Bounds are worked out in 128 bits before
// clamping, so no 64-bit count overflows.
struct IndexStretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const IndexStretch&, const IndexStretch&) = default;
};
std::optional<IndexStretch> index_range_bounds(const CommandArg* arg, std::size_t count, bool from_end);

// ---------------------------------------------------------------- collation

// A locale's collation: an order of two texts, -1, 0 or 1, read forward or
// a tergo (from the end of each text backwards) as the collator was made.
class Collator {
 public:
  virtual ~Collator();
  virtual int compare(std::string_view a, std::string_view b) const = 0;
};

// A comparison of two texts an ordering command's arguments select: a
// locale's collator (forward or a tergo), or else code points read from the end.
struct TextComparator {
  const Collator* collator = nullptr;
  static const TextComparator codepoints_from_end;
};
inline constexpr TextComparator TextComparator::codepoints_from_end{};

// -1, 0 or 1.
int compare_texts_with(TextComparator comparator, std::string_view a, std::string_view b);

// The comparator the literal arguments of an ordering command ask for: the
// first literal that is not "atergo" names a locale, "atergo" anywhere asks
// for reading from the end. A locale gives its collator (approximate
// tailorings allowed, case order off), a tergo with "atergo". A locale the
// registry does not know, or marks unsupported, records "{command}: no
// collation for locale "{locale}"" (the locale in its debug quotes) and counts
// as absent, so "atergo" beside it gives code points from the end and
// anything else none. Collators are built once per tailoring and process.
std::optional<TextComparator> lookup_collator(std::string_view command, std::span<const CommandArg> args);

// The collator of the run's locale, or none without one. A run locale that
// builds no collator falls back to the root order, without a message.
const Collator* default_collator();

// The natural order of two values; two texts that both sort as plain text are
// compared by the collator when one is given.
std::strong_ordering compare_with_collation(const Value& a, const Value& b, const UnitResolver& units,
                                            const Collator* collator);

// "sort" over values, the stage's and the aggregate's: the comparator the
// call's arguments ask for, on display texts (Null's is empty); else the
// run's collator over the natural order. Each of the `count` values
// (`value_at(i)`, asked once each) is keyed or written out once into one flat
// list that is sorted itself, ties kept in input order. Answers the
// positions the values had, in their new order, for the places [begin, end)
// of that order only (a window is selected, not every value sorted).
std::vector<std::size_t> sort_positions(const Call& call, std::size_t count,
                                        const std::function<const Value&(std::size_t)>& value_at,
                                        const UnitResolver& units, std::size_t begin, std::size_t end);

// For each of `count` values, the first position whose value has an equal
// sort key (its own when none before it): "unique"'s runs, found by one sort
// of the same flat keys instead of a hash per value.
std::vector<std::size_t> first_equal_positions(std::size_t count,
                                               const std::function<const Value&(std::size_t)>& value_at,
                                               const UnitResolver& units);

// ---------------------------------------------------------------- orders of decorated values
// The orders of the sorts over decorated values (the "sort" command and
// built-in, `frequencies`): each value keyed once before the sort, the test
// reading only the keys. Each is a strict weak order.

// "sort" by value: the sort keys' order; when a collator is given and both
// values are texts keyed as text, the collator decides. -1, 0 or 1.
int sort_key_order(const Collator* collator, const SortKey& a, const SortKey& b);

// `frequencies`: the larger count first, equal counts by the values' natural
// order (read through `units`).
bool frequency_pair_less(const std::pair<Value, std::uint64_t>& a, const std::pair<Value, std::uint64_t>& b,
                         const UnitResolver& units);

// ---------------------------------------------------------------- appending

// What `+|` does to a topic: the shape of the left side decides what may be
// appended to it. The new value, or the refusal message (without the stage's
// "+|: ").
using AppendResult = std::expected<Value, std::string>;

// `+| %(…)`: a written item list appended to a topic, as one row of a table or
// as one record of named fields.
struct AppendItem {
  std::optional<std::string> name;  // absent for a positional item
  Value value;
};

// A table takes the items as one new row: positional items fill the columns
// in order, named ones a frame's column of that name (a new name adds a column
// at the end). Any other left side takes only named items, as one record, by
// `append_shape_rules`. The left side is taken by value: a table held once is
// rebuilt in its own storage, a shared one is copied first; a refusal
// discards the whole append.
AppendResult table_append(Value left, std::vector<AppendItem> items, bool overwrite);

// `+|` (`overwrite` false) or `+|!` with the values the right-hand side
// yielded. A list takes each right value as an item, a list's items one level
// deep; a record takes the fields of right records, a name already there only
// under `overwrite` (it keeps its place); a table takes a record as a row
// (`record_to_row`) and a table's rows, a frame's by column name, an array's
// by position, padded to its width; anything else is refused. The left
// side is taken by value: a list or table held once is changed in its own
// storage, a shared one is copied first. A refusal discards the whole append.
AppendResult append_shape_rules(Value left, std::vector<Value> right, bool overwrite);

// One table row of named values, row number `row_number` in messages. A
// frame places each by column name, a name it lacks adding a column at the
// end (its header and every row gathered grow by one); an array by position,
// a name that reads as 1 to its width ("2", "+2"). A later field naming the
// same cell wins. Refused: a cell that nests, or a name that is no array column.
std::expected<std::vector<Value>, std::string> record_to_row(TableData& table, std::vector<Field> fields,
                                                             std::size_t row_number);

// ---------------------------------------------------------------- record text

// The one writer of record sequences as text: the aligned grid of `pretty`
// and `table`, or delimited text with RFC 4180-style quoting for `csv`.
using CellText = std::string (*)(const Value&);

// Null is empty, a Text is itself, anything else its value_to_text.
std::string record_cell_text(const Value& value);

// ---------------------------------------------------------------- value collectors

// What the aggregates and the context commands gather from their values, in
// input order, skipping what does not qualify.

// Each value read as a duration (`value_as_duration`: an Integer is seconds, a
// finite Float floor seconds and a clamped fraction, a Text parsed, a Duration
// itself); none as soon as one does not read.
std::optional<std::vector<SecondsNanos>> values_as_durations(std::span<const Value> values);

// The values that read as a float (`value_as_f64`); the others are skipped.
std::vector<double> numeric_values(std::span<const Value> values);

// The present entries' numbers.
std::vector<double> present_numbers(std::span<const std::optional<double>> numbers);

// References to the values that are not Null, and to those that are Quantities.
std::vector<const Value*> non_null_values(std::span<const Value> values);
std::vector<const Value*> quantity_values(std::span<const Value> values);

// The cells of the first row in column order, then the second row's, and so
// on, each copied (nested lists and tables stay shared handles).
std::vector<Value> table_cells_in_row_order(std::span<const std::vector<Value>> rows);

// ---------------------------------------------------------------- context computations

// What the context stages compute once they have read one number or one pair
// per capsa. Sums run in the order given, so results follow the context order;
// a result that is not finite is Null.

// One value per entry: (x - mean) / deviation for each present number, Null
// for the others. Every entry is Null with fewer than two numbers, a variance
// of 0 or a deviation that is not finite. `sample` divides by n - 1, else n.
std::vector<Value> standard_scores(std::span<const std::optional<double>> numbers, bool sample);

// One (depth, number) per entry: depth is the entry's level less the
// shallowest present one, clamped to 0..64 (an absent level sits at 0), and
// number the running counters at that depth joined by "." ("2.1.1").
struct OutlineNumber {
  std::uint64_t depth = 0;
  std::string number;
};
std::vector<OutlineNumber> outline_numbers(std::span<const std::optional<std::int64_t>> levels);

// The rank of each value from 1, ties sharing the mean of their places. Places
// follow the IEEE total order (a stable sort of positions); ties are IEEE
// equal, so -0.0 ties with 0.0 and a NaN with nothing.
std::vector<double> average_ranks(std::span<const double> values);

// "corr", "spearman", "cosine", "delta", "dp" over (x, y) pairs; Null for
// fewer than two pairs, a degenerate spread and any other name.
Value paired_numeric_measure(std::string_view name, std::span<const std::pair<double, double>> pairs);

// "kappa" over the display texts, "precision", "recall" and (any other name)
// "f1" with the first value as truth, the second as prediction, by
// truthiness. Null for no pairs and a zero denominator.
Value paired_label_measure(std::string_view name, std::span<const std::pair<Value, Value>> pairs);

// The time text of a value: a Text itself; a Record by its first "value" field
// (none without one); anything else its period written at its grain, none when
// it reads as no period.
std::optional<std::string> value_field_text(const Value& value);

// Whether some literal argument of the call is the text "sample".
bool has_sample_word(const Call& call);

class OutputTally;  // the run's output count (exec/run/run_frame.hpp)

// Empty `columns` means none were named: the columns come from the values.
// No final line feed. Each line counts against the run's output tally; past
// its cap, "table: …" (or "csv: …") "the run's output would exceed N bytes".
std::expected<std::string, std::string> write_records(const std::vector<Value>& values,
                                                      const std::vector<std::string>& columns, bool delimited,
                                                      unsigned char delimiter, OutputTally& output,
                                                      CellText cell_text = record_cell_text);

}  // namespace nilvo

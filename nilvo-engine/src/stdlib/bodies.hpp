#pragma once

// The stdlib folder's internal header, included only by its own sources and
// tests: what a body gets and how it reads its operands, the families' tables
// of bindings, and the readings and text transforms the bodies share.

#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- what a body gets

struct BuiltinCall {
  const Call& call;
  const Value& topic;
  const std::string& topic_text;  // the topic's display text, "" for Null and for a body of any topic
  const Adapter& source;          // the run's literal and unit reader
};

using BuiltinResult = std::optional<std::vector<Value>>;
using BuiltinBody = std::vector<Value> (*)(const BuiltinCall& call);

// A handler's body. A body of plain values (`any_topic` false) runs only
// after the dispatcher has refused a table or a library value topic.
struct BuiltinBinding {
  BuiltinHandler handler;
  bool any_topic;
  BuiltinBody body;
};

// The binding of the handler, from whichever family binds it; null for none.
const BuiltinBinding* builtin_binding(BuiltinHandler handler) noexcept;

// The body of the call's row when one of `family` binds its handler; none
// otherwise, so a family answers only for its own rows.
BuiltinResult run_family_body(std::span<const BuiltinBinding> family, const BuiltinCall& call);

// "not yet supported: built-in '{name}'" recorded; the topic passes unchanged.
std::vector<Value> not_yet_supported(const BuiltinCall& call);

// The result of a built-in that answers one value.
inline std::vector<Value> one(Value value) {
  std::vector<Value> out;
  out.push_back(std::move(value));
  return out;
}

// A refusal of a reading or an append, with its message.
inline std::unexpected<std::string> unexpected_text(std::string message) { return std::unexpected(std::move(message)); }

// ---------------------------------------------------------------- operand readers

// The word with which refusals name an operand: "a boolean", "a number",
// "text", "a value", "an expression", "a range", "an option", "a pairwise field".
std::string_view operand_kind_word(const CommandArg& argument) noexcept;

// The operand at `position` (from 0) as an integer literal; none when absent or
// a null literal. Any other operand records "{name}: argument {n} must be an
// integer, not {kind}" and gives none.
std::optional<std::int64_t> integer_argument(const Call& call, std::size_t position);

// The text of a text literal; the default when absent or a null literal. Any
// other operand records "{name}: argument {n} must be text, not {kind}".
std::string text_argument(const Call& call, std::size_t position, std::string_view default_text);

// The first operand as an integer literal; none without operands. Anything
// else, a null literal too, records "{name}: the digits must be an integer,
// not {kind}".
std::optional<std::int64_t> digits_argument(const Call& call);

// ---------------------------------------------------------------- the families

// The number and quantity built-ins: reading numbers under a locale, rounding,
// magnitudes, logarithms and powers, great-circle distances and quantities,
// one capsa at a time. All of plain values.
std::span<const BuiltinBinding> number_bindings() noexcept;
// Answers none for a name whose row is not a number or quantity built-in's.
BuiltinResult number_builtin(const BuiltinCall& call);

// The text built-ins: case, trimming, character classes, counts, segmentation,
// padding, normalisation, stemming and substitution, one capsa at a time. All
// of plain values.
std::span<const BuiltinBinding> text_bindings() noexcept;
// Answers none for a name whose row is not a text built-in's.
BuiltinResult text_builtin(const BuiltinCall& call);

// The time built-ins: instants read and taken apart, ISO texts, durations in
// units, the pattern built-ins' locale check, periods at a grain and anchored
// time values. All of plain values.
std::span<const BuiltinBinding> time_bindings() noexcept;

// The keyness (loglik, chi2) and collocation (mi, t_score, log_dice, dice)
// scores of counts. All of plain values.
std::span<const BuiltinBinding> keyness_bindings() noexcept;

// The encoders of the topic's text and decode/dec. All of plain values.
std::span<const BuiltinBinding> encoding_bindings() noexcept;

// The word forms: vowels, stress, accents, case folding, transliteration,
// spelling and code-point ranges. All of plain values.
std::span<const BuiltinBinding> word_form_bindings() noexcept;

// levenshtein and jaro_winkler: the topic's text against the first operand's.
std::span<const BuiltinBinding> similarity_bindings() noexcept;

// The body of "#", of any topic.
std::span<const BuiltinBinding> table_reading_bindings() noexcept;
// The row, column and property readings, cells and header moves, of any topic.
std::span<const BuiltinBinding> row_reading_bindings() noexcept;
// Claims the table-reading rows of a per-capsa stage and none other. A
// refusal is recorded as "{name}: {message}" and gives Null.
BuiltinResult table_reading_builtin(const BuiltinCall& call);

// ---------------------------------------------------------------- aggregates

// What a context's values are as quantities: none of them a quantity; a
// quantity beside a value that reads as none, or two dimensions; or one
// dimension throughout.
enum class QuantityColumnKind : std::uint8_t { NotQuantities, MixedQuantities, OneDimension };

// The unit a column was written in, kept only while every quantity shares it
// (and none was written as 0); `factor` takes the written unit to SI.
struct QuantityWrittenUnit {
  std::string unit;
  double factor = 1;
};

struct QuantityColumn {
  QuantityColumnKind kind = QuantityColumnKind::NotQuantities;
  std::string unit;                // the SI expansion, for one dimension
  std::vector<double> magnitudes;  // in SI, one per value, in order
  std::optional<QuantityWrittenUnit> written;
};

// Each value read once: a quantity as itself, a text as the quantity it
// writes; anything else beside a quantity makes the column mixed.
QuantityColumn read_quantity_column(std::span<const Value> values, const UnitResolver& units);

// "sum", "product", "mean" and "avg": quantities of one dimension in their
// unit, durations exactly, integers while they do not overflow, else floats;
// Null where the values do not add up. Only two quantities in a product are
// refused with a message.
Value sum_values(std::span<const Value> values, const UnitResolver& units);
Value product_values(std::span<const Value> values);
Value mean_values(std::span<const Value> values, const UnitResolver& units);

// "min" (less) and "max" (greater): one of the values itself, of those that
// read as a number, a time or a quantity; of equal ones the last.
Value extreme_value(std::vector<Value> values, std::strong_ordering wanted, const UnitResolver& units);

// The percentile of sorted numbers at a fraction from 0 to 1, linear between
// the closest ranks; `exact` when the rank falls on an element. None for none.
struct Percentile {
  double value = 0;
  bool exact = false;
};
std::optional<Percentile> interpolated_percentile(std::span<const double> sorted, double fraction) noexcept;

// "median", "percentile", "std" (`square_root`) and "var": over a column of
// one dimension its SI magnitudes (median and percentile then answer in its
// unit), else the values that read as numbers. A duration beside a value that
// is none gives Null; durations themselves never read as numbers.
Value median_value(std::span<const Value> values, const UnitResolver& units);
Value percentile_value(std::span<const Value> values, double fraction, const UnitResolver& units);
Value std_value(std::span<const Value> values, std::size_t ddof, bool square_root, const UnitResolver& units);

// ---------------------------------------------------------------- sequences

// The sequence aggregates and the context renderings over a whole context's
// values. A count of "first" or "last" is an integer argument, 1 without one
// and 0 when negative; "last" keeps context order.
std::vector<Value> first_values(const Call& call, std::vector<Value> values, bool from_end);

// "join", "json", "jsonl" and "tulm": one text value of all the values (a
// tulm refusal is the text itself, nothing recorded); Null once a text that
// would pass the run's output cap is refused.
Value joined_values(const Call& call, const std::vector<Value>& values);
Value json_values(const Call& call, const std::vector<Value>& values, bool lines);
Value tulm_values(const Call& call, const std::vector<Value>& values);

// ---------------------------------------------------------------- lexical statistics
// Sameness is the sort key's but for mtld, which compares display texts; Null
// takes no part but in mtld. Sums run in the order given.

// The Shannon entropy in bits of positive counts; Null for none or a total
// that is not positive, or a result that is not finite.
Value entropy_of_counts(std::span<const double> counts);
// How often each distinct non-Null value occurs, in first-occurrence order.
std::vector<double> count_distribution(std::span<const Value> values, const UnitResolver& units);
// The values that read as numbers greater than 0, in order.
std::vector<double> positive_counts(std::span<const Value> values);
// Yule's K of the counts of the types; Null for none.
Value yule_k_of_counts(std::span<const double> counts);
// MTLD at the type-token ratio `threshold` (between 0 and 1), both ways;
// Null when no factor completes either way.
Value mtld_value(std::span<const Value> values, double threshold);

// "entropy": the values as counts when every non-Null one reads as a number,
// else as tokens. "ttr": distinct over all non-Null values. "hapax": those
// that occur once, in order. "jaccard": against the other set its literal
// arguments make (a list's items); a non-literal one is refused. "mtld": the
// threshold is a float literal strictly between 0 and 1, 0.72 without one.
Value entropy_value(std::span<const Value> values, const UnitResolver& units);
Value ttr_value(std::span<const Value> values, const UnitResolver& units);
std::vector<Value> hapax_values(std::vector<Value> values, const UnitResolver& units);
Value jaccard_value(const Call& call, std::span<const Value> values, const UnitResolver& units);
Value mtld_of_call(const Call& call, std::span<const Value> values);

// ---------------------------------------------------------------- grams and frequencies

// The most values the generators put into their grams and combinations
// together; past it the call is refused before anything is built.
inline constexpr std::uint64_t most_generated_values = 16777216;

// Every full window of `size` adjacent values, as a list each.
std::vector<Value> adjacent_windows(std::span<const Value> values, std::size_t size);
// Appends every gram of `size` values that starts at `start` and skips at most
// `budget` positions in all, depth first by the following positions, with
// `gram` holding what comes before (empty at the top).
void skip_grams_from(std::span<const Value> values, std::size_t start, std::size_t size, std::size_t budget,
                     List& gram, std::vector<Value>& out);
// Every choice of `size` distinct non-Null values, the values sorted first,
// in lexicographic order of their positions.
std::vector<Value> value_combinations(std::vector<Value> values, std::size_t size, const UnitResolver& units);
// %(value; n) of each distinct non-Null value, the most frequent first (ties
// in the natural order), kept by the call's count or range.
std::vector<Value> value_frequencies(std::vector<Value> values, const Call& call, const UnitResolver& units);

// "ngrams", "bigrams", "trigrams", "skipgrams", "combinations", "pairs" and
// "triples" with their sizes read from the call; a result past
// `most_generated_values` is refused as one Null.
std::vector<Value> generated_grams(const Call& call, std::vector<Value> values, const UnitResolver& units);

// ---------------------------------------------------------------- readings

// A reading's value, or the message the dispatcher records after "{name}: ".
using ReadingResult = std::expected<Value, std::string>;

// A per-capsa reading's answer: its value, or Null once its refusal is
// recorded after the call's name.
std::vector<Value> reading_answer(const std::string& name, ReadingResult result);

// Whether the value nests (a list, a record, a table or a library value):
// a table's cell holds none of these.
bool is_nested_value(const Value& value) noexcept;

// The row reading of a value ("@", "rows"): a record of equal-length lists
// becomes a list of records, a table its rows, a library value what it exports.
ReadingResult read_rows(const Value& value);

// The rows a library value exports; "{kind} exports no rows" when it has none.
ReadingResult export_library_rows(const Value& library);

// A list of records as a frame, a list of lists as an array, a list of plain
// values as a sample, a record of lists by its rows; a table is itself. Every
// other value, and any nested cell, is refused with a message.
ReadingResult read_table(const Value& value);

// "#": without operands `read_table`; with a column count or a header list
// it cuts a flat list into rows.
ReadingResult lay_out_table(const std::vector<CommandArg>& arguments, const Value& value);

// "{name}: {shape} is a table; '| @' reads its rows, '| %' its columns".
std::string table_refusal_message(const Value& table, std::string_view name);

// A table of the rows under the header (none: the array face), short rows
// padded with Nulls and every column given its one type.
Value make_table(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows);

// The readings of rows, columns, names and items (one value in, one value or
// the message out): "%" and "columns" by column, "keys" the names, "values"
// the values, "flatten" nested lists opened (`arguments`: the level count),
// "transpose" an array's rows and columns exchanged.
ReadingResult read_columns(const Value& value);
ReadingResult read_keys(const Value& value);
ReadingResult read_values(const Value& value);
ReadingResult flatten_value(const std::vector<CommandArg>& arguments, const Value& value);
ReadingResult transpose_value(const Value& value);

// "header", "dim" and "types" of the value read as a table (`name` one of them).
ReadingResult read_table_property(const Value& value, std::string_view name);
// "cell(i; j)": one cell, or a run, of a table value.
ReadingResult read_cell(const std::vector<CommandArg>& arguments, const Value& value);
// "[]": the item or row at a position, or a run of them, of a list or a table.
ReadingResult select_value_by_position(const std::vector<CommandArg>& arguments, const Value& value);
// "header-to-row" and "row-to-header" (`name`) of the value read as a table.
ReadingResult move_header(std::string_view name, const Value& value);

// A table reading run by its name on one value ("#", "@", "%", "[]", "dim",
// …); none for a name that is no reading.
using NamedReading = ReadingResult (*)(const std::vector<CommandArg>& arguments, const Value& value);
NamedReading reading_named(std::string_view name) noexcept;

// ---------------------------------------------------------------- reshaping

// The records a reshaping makes, or its refusal, which carries its own name.
using RecordsResult = std::expected<std::vector<Value>, std::string>;

// The field names a call writes: its text literals and the texts of its
// literal lists, in order; anything else is passed over.
std::vector<std::string> literal_field_names(const std::vector<CommandArg>& arguments);

// The text of the first option of that name ("--name"): its value's display
// text, empty when written without one; none when the call has no such option.
std::optional<std::string> option_text(const std::vector<CommandArg>& arguments, std::string_view name);

// "pivot(row; column; value)": one record per row key (display texts, in
// first-seen order) with a field per column key. "melt(id; …)": one record per
// field that is no id, as the ids, then its name and value ("--name",
// "--value"). The first refusal ends either; nothing partial is returned.
RecordsResult pivot_records(const std::vector<CommandArg>& arguments, std::span<const Value> values);
RecordsResult melt_records(const std::vector<CommandArg>& arguments, std::span<const Value> values);

// ---------------------------------------------------------------- record text

// A table's rows as records (on the array face named "1", "2", … after its
// first row's cells), written by `write_records`.
std::expected<std::string, std::string> write_table_value(const TableData& table, bool delimited,
                                                          const std::vector<std::string>& columns,
                                                          unsigned char delimiter, OutputTally& output);

// "pretty" of a value that is no table: a list one item per line, a record
// one field per line, anything else its text.
std::string pretty_value(const Value& value);

// The values with each table replaced by its rows and each library value by
// what it exports (its text when it exports nothing).
std::vector<Value> expand_rows(std::vector<Value> values);

// csv's delimiter: the first byte of its "delimiter" option, else a comma.
unsigned char delimiter_option(const std::vector<CommandArg>& arguments);

// ---------------------------------------------------------------- text transforms

// (The White_Space trims, `trim_white_space_start` and `trim_white_space_end`,
// are nilvo-time's.)

// Full Unicode case mappings: "ß" uppercases to "SS"; lowering picks the
// final sigma where a capital sigma ends a word.
std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);

// Each run of letters with its first letter uppercased and the rest lowered.
std::string title_text(std::string_view text);

// The normal forms of UTF-8 text.
std::string nfc_text(std::string_view text);
std::string nfd_text(std::string_view text);

// Word stemming with the Snowball stemmers, one per language per thread.
// The stemmer's algorithm for a two-letter language code ("en" → "english");
// null for a code it does not ship.
const char* stemmer_algorithm(std::string_view language) noexcept;

// The text with each word-boundary segment that holds a letter replaced by its
// stem; the refusal's message for an unknown language or stemmers that could
// not be loaded.
std::expected<std::string, std::string> stem_words(std::string_view text, std::string_view language);

// Why a substitution gave no text.
enum class SubstituteFailure : std::uint8_t { bad_pattern = 0, too_long = 1 };

// Regular-expression substitution: the text with the first match (every match
// under "g") replaced; "i" matches without case. The replacement expands
// $0…$n and ${n} or ${name} to the groups and $$ to a dollar sign. Fails when
// the pattern does not compile, or as soon as the text would pass `most_bytes`.
std::expected<std::string, SubstituteFailure> substitute_text(std::string_view text, std::string_view pattern,
                                                              std::string_view replacement,
                                                              std::string_view modifiers, std::uint64_t most_bytes);

}  // namespace nilvo

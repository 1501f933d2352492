#pragma once

// The stdlib folder's internal header, included only by its own sources and
// tests: what a body gets and how it reads its operands, the families' tables
// of bindings, and the readings and text transforms the bodies share.

#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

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

// The bodies of "#" and of the readings still to come, all of any topic.
std::span<const BuiltinBinding> table_reading_bindings() noexcept;
// Claims the table-reading rows of a per-capsa stage and none other. A
// refusal is recorded as "{name}: {message}" and gives Null.
BuiltinResult table_reading_builtin(const BuiltinCall& call);

// ---------------------------------------------------------------- readings

// A reading's value, or the message the dispatcher records after "{name}: ".
using ReadingResult = std::expected<Value, std::string>;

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

// ---------------------------------------------------------------- text transforms

// The text without leading, or without trailing, White_Space characters (UTF-8).
std::string_view trim_white_space_start(std::string_view text) noexcept;
std::string_view trim_white_space_end(std::string_view text) noexcept;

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
// stem; none for an unknown language.
std::optional<std::string> stem_words(std::string_view text, std::string_view language);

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

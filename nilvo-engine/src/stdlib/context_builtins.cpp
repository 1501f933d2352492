/*
 * Runs the built-ins that take the whole list of context values at once, such as a sum, a sort or
 * a table rendering, and answers with a new list. `call_context_builtin` goes through a
 * replaceable function pointer that starts at `dispatch_context_builtin`, which turns tables away
 * from names that do not read them and then tests the name branch by branch. A refusal is recorded
 * as a source error and answered with one Null. `NumberFold` reaches sum, mean, min and max one
 * number at a time without a list; it has to agree with the dispatcher, so it stays idle while
 * another caller is installed.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The names that read a table or a library value themselves; any other meets
// one with the table guard's refusal.
constexpr std::string_view whole_table_names[] = {
    "#",     "%",     "@",      "[]",     "dim",     "csv",     "rows",      "cell",          "keys",
    "json",  "tulm",  "last",   "types",  "jsonl",   "table",   "count",     "first",         "header",
    "values", "pretty", "columns", "flatten", "reverse", "transpose", "row-to-header", "header-to-row",
};

// The renderers, which see a table as its rows.
constexpr std::string_view rendering_names[] = {"json", "jsonl", "tulm", "csv", "pretty", "table"};

// The generators of grams and combinations.
constexpr std::string_view gram_names[] = {
    "ngrams", "bigrams", "trigrams", "skipgrams", "combinations", "pairs", "triples",
};

std::vector<Value> context_null() { return std::vector<Value>(1); }

// The answer is one Null and not an empty list; what tells it from a genuine Null result is the
// recorded error.
std::vector<Value> refuse_context(std::string message) {
  record_source_error(std::move(message));
  return context_null();
}

// The first table or library value of the context, and the refusal it gives
// a call that does not read one.
std::optional<std::string> whole_table_refusal(std::string_view name, const std::vector<Value>& values) {
  for (const Value& value : values) {
    if (value.is(ValueTag::Table)) return table_refusal_message(value, name);
    if (value.is(ValueTag::LibraryValue)) return library_value_refusal(name, value);
  }
  return std::nullopt;
}

// A literal number from 0 to 100 as the fraction it stands for; none otherwise.
std::optional<double> percentile_fraction(const Call& call) {
  // Only the first argument is read, and it must be a literal: anything else gives none, which the
  // dispatcher turns into a refusal. Both ends are allowed, so 0 gives 0.0, 90 gives 0.9 and 100
  // gives 1.0.
  if (call.args.empty()) return std::nullopt;
  const Value* p = literal_of(call.args.front());
  if (p == nullptr) return std::nullopt;
  double x = 0;
  if (p->is(ValueTag::Integer)) x = static_cast<double>(p->as_int());
  else if (p->is(ValueTag::Float)) x = p->as_float();
  else return std::nullopt;
  if (!(x >= 0 && x <= 100)) return std::nullopt;  // a NaN fails too
  return x / 100;
}

std::vector<Value> written_records(const Call& call, const std::vector<Value>& values) {
  const bool delimited = call.name == "csv";
  const std::vector<std::string> columns = literal_text_arguments(call.args);
  // Only `csv` looks for a delimiter option; `pretty` and `table` pass a plain comma along with
  // `delimited` false.
  const unsigned char delimiter = delimited ? delimiter_option(call.args) : static_cast<unsigned char>(',');
  // Written against what the run may still produce, then claimed.
  OutputTally room(run_output_room());
  std::expected<std::string, std::string> text = write_records(values, columns, delimited, delimiter, room);
  // `!text` is tested first because a failed write has no size to claim. The claim has to follow
  // the write, as the size is known only then, and a failure of either gives the same refusal.
  if (!text || !claim_run_output(text->size())) return refuse_context(run_output_refusal(delimited ? "csv" : "table"));
  return {Value::text(std::move(*text))};
}

std::vector<Value> reshaped(const Call& call, const std::vector<Value>& values) {
  // Any name but `pivot` is melted, so the dispatcher must send only `pivot` and `melt` here.
  RecordsResult records = call.name == "pivot" ? pivot_records(call.args, values) : melt_records(call.args, values);
  if (!records) return refuse_context(std::move(records.error()));
  return std::move(*records);
}

// What a reading reads: one record, table or library value as it is ("[]":
// one value of any kind), else the list of all the values.
Value reading_subject(std::string_view name, std::vector<Value> values) {
  // A lone plain value is still wrapped for names other than "[]": a context of just 5 is read as
  // a list holding 5, and an empty context as an empty list.
  if (values.size() == 1) {
    const Value& only = values.front();
    if (name == "[]" || only.is(ValueTag::Record) || only.is(ValueTag::Table) || only.is(ValueTag::LibraryValue))
      return std::move(values.front());
  }
  return list_value(List(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end())));
}

std::vector<Value> read_whole_context(const Call& call, NamedReading reading, std::vector<Value> values) {
  ReadingResult result = reading(call.args, reading_subject(call.name, std::move(values)));
  if (!result) return refuse_context(call.name + ": " + result.error());
  // A list answer is spread, so each item becomes a context value of its own: a reading that gives
  // a list of 1 and 2 leaves two values, and an empty list leaves none. Any other answer stays one
  // value.
  if (!result->is(ValueTag::List)) return {std::move(*result)};
  std::optional<List> items = value_into_list(std::move(*result));
  return std::vector<Value>(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
}

std::vector<Value> sorted_values(const Call& call, std::vector<Value> values, const UnitResolver& units) {
  // The sort works on positions and reads the values by reference through the lambda, so `values`
  // must stay untouched until the order is complete; only then are they moved.
  std::vector<std::size_t> order =
      sort_positions(call, values.size(), [&](std::size_t i) -> const Value& { return values[i]; }, units, 0,
                     values.size());
  move_into_order(values, std::move(order));
  return values;
}

std::vector<Value> dispatch_context_builtin(const Call& call, std::vector<Value> values, const Adapter& source) {
  const std::string& name = call.name;
  // Has to come before the branches, which do not look for tables themselves: `sum` over a list
  // holding a table stops here, while `count` goes on.
  if (!is_one_of(name, whole_table_names)) {
    if (std::optional<std::string> refusal = whole_table_refusal(name, values)) return refuse_context(std::move(*refusal));
  }
  // Each of these names is also in `whole_table_names`; a renderer listed only in
  // `rendering_names` would have its tables refused above before their rows could be expanded.
  if (is_one_of(name, rendering_names)) values = expand_rows(std::move(values));

  const literal_parser units(source);
  // Counts the values as they arrive: a Null still in the list counts, and a table counts as one
  // because `count` is no renderer.
  if (name == "count") return {Value::integer(static_cast<std::int64_t>(values.size()))};
  if (name == "sum") return {sum_values(values, units)};
  if (name == "product") return {product_values(values)};
  if (name == "mean" || name == "avg") return {mean_values(values, units)};
  if (name == "min") return {extreme_value(std::move(values), std::strong_ordering::less, units)};
  if (name == "max") return {extreme_value(std::move(values), std::strong_ordering::greater, units)};
  if (name == "median") return {median_value(values, units)};
  if (name == "percentile") {
    const std::optional<double> fraction = percentile_fraction(call);
    if (!fraction) return refuse_context("percentile takes a number from 0 to 100 \u2014 percentile(90)");
    return {percentile_value(values, *fraction, units)};
  }
  if (name == "std" || name == "stddev" || name == "var" || name == "variance") {
    // The four names share one computation: `root` is true for `std` and `stddev` only, and the
    // word `sample` among the arguments passes 1 in place of 0.
    const bool root = name == "std" || name == "stddev";
    return {std_value(values, has_sample_word(call) ? 1 : 0, root, units)};
  }
  if (name == "csv" || name == "pretty" || name == "table") return written_records(call, values);
  if (name == "pivot" || name == "melt") return reshaped(call, values);
  // The order of the tests matters here: a name that `reading_named` knows is answered at this
  // point and never reaches the branches below.
  if (const NamedReading reading = reading_named(name)) return read_whole_context(call, reading, std::move(values));
  if (name == "entropy") return {entropy_value(values, units)};
  if (name == "ttr") return {ttr_value(values, units)};
  if (name == "hapax") return hapax_values(std::move(values), units);
  if (name == "jaccard") return {jaccard_value(call, values, units)};
  if (name == "yule_k") return {yule_k_of_counts(positive_counts(values))};
  if (name == "mtld") return {mtld_of_call(call, values)};
  if (is_one_of(name, gram_names)) return generated_grams(call, std::move(values), units);
  if (name == "frequencies") return value_frequencies(std::move(values), call, units);
  if (name == "unique") return keep_first_occurrences(std::move(values), units);
  if (name == "reverse") {
    std::reverse(values.begin(), values.end());
    return values;
  }
  if (name == "first" || name == "last") return first_values(call, std::move(values), name == "last");
  if (name == "sort") return sorted_values(call, std::move(values), units);
  if (name == "join") return {joined_values(call, values)};
  if (name == "json" || name == "jsonl") return {json_values(call, values, name == "jsonl")};
  if (name == "tulm") return {tulm_values(call, values)};
  // A name that no branch takes is no error: the values come back unchanged.
  return values;
}

// Must never be null, since `call_context_builtin` calls through it without a test;
// `replace_context_builtin_caller` keeps that rule.
ContextBuiltinCaller installed_context_caller = &dispatch_context_builtin;

}  // namespace

std::vector<Value> call_context_builtin(const Call& call, std::vector<Value> values, const Adapter& source) {
  return installed_context_caller(call, std::move(values), source);
}

ContextBuiltinCaller replace_context_builtin_caller(ContextBuiltinCaller caller) noexcept {
  const ContextBuiltinCaller previous = installed_context_caller;
  // Null brings the built-in dispatcher back. The previous caller is returned so that whoever
  // installs one for a while can put the old one back afterwards.
  installed_context_caller = caller != nullptr ? caller : &dispatch_context_builtin;
  return previous;
}

NumberFold::NumberFold(const Call& call) {
  // A call with arguments, or one that an installed replacement would answer, is left to the list
  // path; `kind_` then keeps its initial value.
  if (!call.args.empty() || installed_context_caller != &dispatch_context_builtin) return;
  if (call.name == "sum") kind_ = Kind::sum;
  else if (call.name == "mean" || call.name == "avg") kind_ = Kind::mean;
  else if (call.name == "min") kind_ = Kind::min;
  else if (call.name == "max") kind_ = Kind::max;
}

void NumberFold::add_integer(std::int64_t x) noexcept {
  // As `sum_values` adds: integers while they do not overflow, and every
  // number as a float left to right for when they do or a float comes.
  overflow_ = overflow_ || __builtin_add_overflow(total_, x, &total_);
  // Kept up even while the integers fit, because a later overflow or float needs the sum of all
  // numbers so far, and the earlier ones are not stored.
  real_total_ += static_cast<double>(x);
  // As `keep_extreme` keeps: a later number replaces the held one unless the
  // held one is already beyond it, so of equal ones the last is kept, and
  // the answer's sample is the first equal one's.
  const bool replaces = count_ == 0 || (kind_ == Kind::max ? extreme_ <= x : extreme_ >= x);
  // For `max` over 3, 5, 5 the second number sets `first_at_` to 1; the third replaces the equal 5
  // but leaves `first_at_` at 1.
  if (replaces) {
    if (count_ == 0 || x != extreme_) first_at_ = count_;
    extreme_ = x;
  }
  ++count_;
}

bool NumberFold::add_real(double x) noexcept {
  // Min and max are held as integers only, so a float is turned down with the fold unchanged, and
  // the caller has to answer another way. On true the number has been taken in.
  if (kind_ == Kind::min || kind_ == Kind::max) return false;
  integers_ = false;
  real_total_ += x;
  ++count_;
  return true;
}

Value NumberFold::result() const {
  // Covers mean as well, which would otherwise divide by zero.
  if (count_ == 0) return Value::null();
  switch (kind_) {
    case Kind::sum:
      // The integer total holds only if no float came and no addition overflowed: 1 and 2 give the
      // Integer 3, while 1 and 2.5 give the float 3.5.
      if (integers_ && !overflow_) return Value::integer(total_);
      return Value::real(real_total_);
    case Kind::mean: return Value::real(real_total_ / static_cast<double>(count_));
    case Kind::min:
    case Kind::max: return Value::integer(extreme_);
    case Kind::none: break;
  }
  return Value::null();
}

std::vector<Value> drop_null_values(std::vector<Value> values) {
  // The values that remain keep their order; a list of Nulls alone becomes empty.
  values.erase(std::remove_if(values.begin(), values.end(), [](const Value& value) { return value.is_null(); }),
               values.end());
  return values;
}

}  // namespace nilvo

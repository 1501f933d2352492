/*
 * Computes sums, products, means, extremes, percentiles and dispersion over a list of values that
 * may mix numbers, texts, durations and quantities. Except for the product, each aggregate first
 * has read_quantity_column decide whether the list is one column of quantities, a mixture that
 * answers Null, or holds no quantity. One-dimension columns are computed on SI magnitudes. Other
 * lists go on to durations, where the aggregate handles them, and then to plain numbers. The order
 * statistics and the dispersion share that choice through statistic_input, and sort or reduce the
 * doubles it returns.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

constexpr std::int64_t nanos_per_second = 1'000'000'000;

// One quantity as the column reads it: its SI magnitude and unit, and the
// number and unit it was written with (an empty unit for none).
struct ColumnEntry {
  double magnitude = 0;
  std::string unit;
  double written_number = 0;
  std::string written_unit;
};

// A quantity without a written form keeps number 0 and an empty unit, which read_quantity_column
// takes as "no written unit". None, as for a plain number, makes the whole column mixed.
std::optional<ColumnEntry> column_entry(const Value& value, const UnitResolver& units) {
  if (value.is(ValueTag::Quantity)) {
    const Quantity& q = value.as_quantity();
    ColumnEntry entry{q.magnitude, q.unit, 0, {}};
    if (q.written) {
      entry.written_number = q.written->number;
      entry.written_unit = q.written->unit;
    }
    return entry;
  }
  if (value.is(ValueTag::Text)) {
    if (std::optional<QuantityParts> parts = split_quantity_text(value.as_text(), units))
      return ColumnEntry{parts->magnitude, std::move(parts->unit), parts->written_number,
                         std::move(parts->written_unit)};
  }
  return std::nullopt;
}

// Looks at the tag alone: a text that could be read as a quantity does not start a column, it can
// only join one.
bool any_quantity(std::span<const Value> values) noexcept {
  return std::any_of(values.begin(), values.end(), [](const Value& v) { return v.is(ValueTag::Quantity); });
}

// True for an empty list, so callers rule out emptiness first.
bool all_integers(std::span<const Value> values) noexcept {
  return std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is(ValueTag::Integer); });
}

bool any_duration(std::span<const Value> values) noexcept {
  return std::any_of(values.begin(), values.end(), [](const Value& v) { return v.is(ValueTag::Duration); });
}

// Strictly left to right, so results follow the context order.
double float_total(std::span<const double> numbers) noexcept {
  // Floating-point addition depends on order, so reordering or splitting this loop could change
  // the last digits of a result.
  double total = 0;
  for (double x : numbers) total += x;
  return total;
}

// A quantity of the column's unit at this SI magnitude, written in the
// column's written unit when it kept one.
Value column_quantity(const QuantityColumn& column, double magnitude) {
  Quantity q{magnitude, column.unit, std::nullopt};
  // The factor is SI magnitude per written unit. With a first entry of magnitude 1000 written as
  // 1, it is 1000, and a result of 2500 is written as 2.5.
  if (column.written) q.written = WrittenForm{magnitude / column.written->factor, column.written->unit};
  return Value::quantity(std::move(q));
}

// `nanos` must lie in 0 to 999,999,999, as the cast to unsigned would turn a negative value into a
// huge one; callers carry or borrow seconds first.
Value duration_value(std::int64_t seconds, std::int64_t nanos) {
  return Value::duration(Duration{seconds, static_cast<std::uint32_t>(nanos)});
}

// Sorted by the IEEE total order; stable.
std::vector<double> sorted_numbers(std::vector<double> numbers) {
  // Comparing the bits gives NaN a fixed place. With plain `<` a NaN would break the ordering that
  // stable_sort requires.
  std::stable_sort(numbers.begin(), numbers.end(),
                   [](double a, double b) { return total_order_bits(a) < total_order_bits(b); });
  return numbers;
}

// What the order statistics and the dispersion read: the column's magnitudes,
// or the values that read as numbers. None where the answer is Null at once:
// quantities mixed with other values, or a duration mixed with a value that
// is no duration.
struct StatisticInput {
  // For a column these are its SI magnitudes, moved out of it.
  std::vector<double> numbers;
  std::optional<QuantityColumn> column;  // a column of one dimension
};

std::optional<StatisticInput> statistic_input(std::span<const Value> values, const UnitResolver& units) {
  QuantityColumn column = read_quantity_column(values, units);
  if (column.kind == QuantityColumnKind::MixedQuantities) return std::nullopt;
  if (column.kind == QuantityColumnKind::OneDimension) {
    StatisticInput input{std::move(column.magnitudes), std::nullopt};
    // A moved-from vector has no specified content, so it is emptied. The column is kept for its
    // unit and written form alone.
    column.magnitudes.clear();
    input.column = std::move(column);
    return input;
  }
  if (any_duration(values) && !values_as_durations(values)) return std::nullopt;
  return StatisticInput{numeric_values(values), std::nullopt};
}

// The statistic as a value: a quantity for a column, an integer when `exact`
// and every value is an integer, else a float.
Value statistic_value(const StatisticInput& input, double x, bool exact, std::span<const Value> values) {
  // The column comes first, so a quantity never loses its unit here. `exact` says that `x` is one
  // of the inputs and not a value between two; without it integers give a float.
  if (input.column) return column_quantity(*input.column, x);
  if (exact && all_integers(values)) return Value::integer(saturating_f64_to_i64(x));
  return Value::real(x);
}

// A text counts when it reads as a number, an instant, an ISO duration or a quantity. Values that
// do not count are passed over by extreme_value and do not make its result Null.
bool is_orderable(const Value& value, const UnitResolver& units) {
  switch (value.tag()) {
    case ValueTag::Integer:
    case ValueTag::Float:
    case ValueTag::Instant:
    case ValueTag::Period:
    case ValueTag::Duration:
    case ValueTag::Quantity:
      return true;
    case ValueTag::Text: {
      const std::string& text = value.as_text();
      return value_as_f64(value).has_value() || parse_instant(text).has_value() ||
             parse_iso_duration(text).has_value() || split_quantity_text(text, units).has_value();
    }
    default:
      return false;
  }
}

}  // namespace

// One actual quantity is enough to make the list a column, and then each value must read as a
// quantity of the same SI unit; the first that does not ends the reading as mixed.
QuantityColumn read_quantity_column(std::span<const Value> values, const UnitResolver& units) {
  QuantityColumn column;
  // Returned with its default kind, which sends callers on to durations and numbers.
  if (!any_quantity(values)) return column;
  column.magnitudes.reserve(values.size());
  bool keeps_written = true;
  for (const Value& value : values) {
    std::optional<ColumnEntry> entry = column_entry(value, units);
    if (!entry) return QuantityColumn{QuantityColumnKind::MixedQuantities, {}, {}, std::nullopt};
    // An empty list of magnitudes marks the first entry, which sets the unit that the others are
    // compared with.
    if (column.magnitudes.empty()) {
      column.unit = entry->unit;
      // A written number of 0 would divide by zero, so no factor is taken from it.
      if (!entry->written_unit.empty() && entry->written_number != 0)
        column.written = QuantityWrittenUnit{entry->written_unit, entry->magnitude / entry->written_number};
    } else if (entry->unit != column.unit) {
      return QuantityColumn{QuantityColumnKind::MixedQuantities, {}, {}, std::nullopt};
    }
    // The written unit survives only if all entries share it. Entries written in two units of one
    // dimension still form a column, but its results have no written form.
    keeps_written = keeps_written && column.written && !entry->written_unit.empty() && entry->written_number != 0 &&
                    entry->written_unit == column.written->unit;
    column.magnitudes.push_back(entry->magnitude);
  }
  if (!keeps_written) column.written.reset();
  column.kind = QuantityColumnKind::OneDimension;
  return column;
}

// An empty list gives Null, not 0. Integers are summed exactly while they fit in 64 bits.
Value sum_values(std::span<const Value> values, const UnitResolver& units) {
  const QuantityColumn column = read_quantity_column(values, units);
  if (column.kind == QuantityColumnKind::OneDimension) return column_quantity(column, float_total(column.magnitudes));
  if (column.kind == QuantityColumnKind::MixedQuantities || values.empty()) return Value::null();
  if (any_duration(values)) {
    const std::optional<std::vector<SecondsNanos>> durations = values_as_durations(values);
    if (!durations) return Value::null();
    std::int64_t seconds = 0;
    std::uint64_t nanos = 0;  // each part below 10^9: no count of values held in memory overflows it
    for (const SecondsNanos& d : *durations) {
      if (__builtin_add_overflow(seconds, d.seconds, &seconds)) return Value::null();
      nanos += d.nanos;
    }
    // Whole seconds are carried out of the nanoseconds: 1 s 700,000,000 ns plus 2 s 600,000,000 ns
    // holds 3 s and 1,300,000,000 ns, which becomes 4 s 300,000,000 ns.
    const auto carry = static_cast<std::int64_t>(nanos / nanos_per_second);
    if (__builtin_add_overflow(seconds, carry, &seconds)) return Value::null();
    const auto rest = static_cast<std::int64_t>(nanos % nanos_per_second);
    return duration_value(seconds, rest);
  }
  const std::vector<double> numbers = numeric_values(values);
  if (numbers.empty()) return Value::null();
  if (all_integers(values)) {
    std::int64_t total = 0;
    bool overflow = false;
    // After the first overflow nothing more is added and the float total below answers instead,
    // even if later negative values would bring the sum back into range.
    for (const Value& v : values) overflow = overflow || __builtin_add_overflow(total, v.as_int(), &total);
    if (!overflow) return Value::integer(total);
  }
  return Value::real(float_total(numbers));
}

// An empty list gives 1, the neutral factor, where the sum gives Null. At most one quantity may
// take part, scaled by the plain numbers.
Value product_values(std::span<const Value> values) {
  if (values.empty()) return Value::integer(1);
  if (numeric_values(values).empty()) return Value::null();
  const std::vector<const Value*> quantities = quantity_values(values);
  if (quantities.size() >= 2) {
    record_source_error(
        "product: two quantities would multiply their units, which the unital fragment does not combine; take the "
        "magnitudes first");
    return Value::null();
  }
  // As in the sum, an overflow leaves the exact path and the product is computed again in doubles.
  if (quantities.empty() && all_integers(values)) {
    std::int64_t product = 1;
    bool overflow = false;
    for (const Value& v : values) overflow = overflow || __builtin_mul_overflow(product, v.as_int(), &product);
    if (!overflow) return Value::integer(product);
  }
  double product = 1.0;
  for (const Value& v : values) {
    // The quantity is left out of the plain factor, as its magnitude is multiplied in below. A
    // value that gives no number is skipped.
    if (v.is(ValueTag::Quantity)) continue;
    if (std::optional<double> x = value_as_f64(v)) product *= *x;
  }
  if (quantities.empty()) return Value::real(product);
  Quantity scaled = quantities.front()->as_quantity();
  // Both forms are scaled by the same factor so that they still agree: magnitude 2000 written as
  // 2, times 3, becomes 6000 written as 6.
  scaled.magnitude *= product;
  if (scaled.written) scaled.written->number *= product;
  return Value::quantity(std::move(scaled));
}

Value mean_values(std::span<const Value> values, const UnitResolver& units) {
  const QuantityColumn column = read_quantity_column(values, units);
  if (column.kind == QuantityColumnKind::OneDimension) {
    // The size cannot be 0, because a one-dimension column holds at least one quantity.
    return column_quantity(column, float_total(column.magnitudes) / static_cast<double>(column.magnitudes.size()));
  }
  if (column.kind == QuantityColumnKind::MixedQuantities) return Value::null();
  if (any_duration(values)) {
    const std::optional<std::vector<SecondsNanos>> durations = values_as_durations(values);
    if (!durations) return Value::null();
    // Exact in 128 bits: 2^64 durations of 2^63 seconds stay within range.
    __int128 total = 0;
    for (const SecondsNanos& d : *durations) total += static_cast<__int128>(d.seconds) * nanos_per_second + d.nanos;
    const __int128 mean = total / static_cast<__int128>(durations->size());
    __int128 seconds = mean / nanos_per_second;
    __int128 nanos = mean % nanos_per_second;
    // Division truncates toward zero, so a negative mean leaves negative nanoseconds, and one
    // second is borrowed. For -1 s and 0.5 s the mean is -250,000,000 ns, which becomes -1 s and
    // 750,000,000 ns.
    if (nanos < 0) {
      nanos += nanos_per_second;
      seconds -= 1;
    }
    // The mean lies between the smallest and the largest duration, so it fits.
    return duration_value(static_cast<std::int64_t>(seconds), static_cast<std::int64_t>(nanos));
  }
  const std::vector<double> numbers = numeric_values(values);
  if (numbers.empty()) return Value::null();
  // The mean of integers is a float too: 1, 2 and 3 give 2.0.
  return Value::real(float_total(numbers) / static_cast<double>(numbers.size()));
}

// Takes its own copy of the list, since values are moved out of it. Null when nothing in it can be
// ordered, which covers an empty list.
Value extreme_value(std::vector<Value> values, std::strong_ordering wanted, const UnitResolver& units) {
  if (read_quantity_column(values, units).kind == QuantityColumnKind::MixedQuantities) return Value::null();
  const auto first = std::find_if(values.begin(), values.end(),
                                  [&](const Value& v) { return is_orderable(v, units); });
  if (first == values.end()) return Value::null();
  Value current = std::move(*first);
  // The search starts behind `first`: the values before it were found not orderable, and `*first`
  // itself has been moved from.
  return keep_extreme(std::move(current), std::span<Value>(first + 1, values.end()),
                      [&](const Value& v) { return is_orderable(v, units); }, wanted, units);
}

// `sorted` must be in ascending order. The rank counts the gaps between elements: for 10, 20, 30,
// 40 and fraction 0.5 it is 1.5, so i is 1, f is 0.5 and the result 25, not exact. Fraction 1
// gives rank 3 and exactly 40.
std::optional<Percentile> interpolated_percentile(std::span<const double> sorted, double fraction) noexcept {
  // Tested first because size() - 1 would wrap around on an empty span.
  if (sorted.empty()) return std::nullopt;
  const double rank = fraction * static_cast<double>(sorted.size() - 1);
  const double floor_rank = std::floor(rank);
  // A negative double must not be cast to an unsigned index, so ranks below zero start at the
  // first element.
  std::size_t i = floor_rank <= 0 ? 0 : static_cast<std::size_t>(floor_rank);
  if (i >= sorted.size()) i = sorted.size() - 1;
  const double f = rank - static_cast<double>(i);
  if (f != 0 && i + 1 < sorted.size()) return Percentile{sorted[i] + (sorted[i + 1] - sorted[i]) * f, false};
  return Percentile{sorted[i], f == 0};
}

Value median_value(std::span<const Value> values, const UnitResolver& units) {
  std::optional<StatisticInput> input = statistic_input(values, units);
  if (!input || input->numbers.empty()) return Value::null();
  const std::vector<double> sorted = sorted_numbers(std::move(input->numbers));
  const std::size_t n = sorted.size();
  if (n % 2 == 0) {
    // The middle pair gives a float even for integers: 1, 2, 3, 4 gives 2.5, and 1, 3 gives 2.0.
    // An odd count returns the middle element itself, so integers stay integers.
    const double middle = (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
    return input->column ? column_quantity(*input->column, middle) : Value::real(middle);
  }
  return statistic_value(*input, sorted[n / 2], true, values);
}

Value percentile_value(std::span<const Value> values, double fraction, const UnitResolver& units) {
  std::optional<StatisticInput> input = statistic_input(values, units);
  if (!input) return Value::null();
  const std::vector<double> sorted = sorted_numbers(std::move(input->numbers));
  // Empty input needs no test of its own, as interpolated_percentile answers none for it.
  const std::optional<Percentile> p = interpolated_percentile(sorted, fraction);
  if (!p) return Value::null();
  return statistic_value(*input, p->value, p->exact, values);
}

// Dispersion around the mean: the sum of squared distances divided by n - `ddof`, as a variance
// or, with `square_root`, a standard deviation. For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and the
// sum 32; `ddof` 0 gives 4, and its root 2.
Value std_value(std::span<const Value> values, std::size_t ddof, bool square_root, const UnitResolver& units) {
  const std::optional<StatisticInput> input = statistic_input(values, units);
  if (!input) return Value::null();
  const std::vector<double>& x = input->numbers;
  // Keeps the unsigned n - `ddof` below from being zero or wrapping around; with `ddof` 0 it also
  // catches an empty list.
  if (x.size() <= ddof) return Value::null();
  const double mean = float_total(x) / static_cast<double>(x.size());
  double ss = 0;
  for (double v : x) ss += (v - mean) * (v - mean);
  double result = ss / static_cast<double>(x.size() - ddof);
  if (square_root) result = std::sqrt(result);
  // An overflow to infinity or a NaN among the inputs ends as Null.
  return std::isfinite(result) ? Value::real(result) : Value::null();
}

}  // namespace nilvo

/*
 * Computes statistics over columns and pairs of values, along with outline numbers, average ranks
 * and the text form of a value. `paired_numeric_measure` and `paired_label_measure` choose a
 * formula by name and check the number of pairs first, so the helpers can divide by that count.
 * Where a formula has no answer, as for a constant column or a zero total, the result is Null and
 * not an error. Spearman has no formula of its own: it is Pearson's r over the output of
 * `average_ranks`. Nothing is kept between calls.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include "nilvo-base/src/hash/hash.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Bounds the depth in `outline_numbers`, so a huge level cannot grow the counters past 65 entries.
constexpr std::uint64_t deepest_outline_level = 64;

// The last gate of the measures: a NaN or an infinity that came out of the arithmetic becomes
// Null.
Value measure_or_null(double x) { return std::isfinite(x) ? Value::real(x) : Value(); }

// Pearson's r of the two columns; Null for a constant column.
Value pearson_measure(std::span<const double> x, std::span<const double> y) {
  // Needs two columns of equal length, at least one long. The means take a first pass because the
  // second sums products of deviations from them: 1, 2, 3 against 2, 4, 6 gives 4 / sqrt(2 * 8) =
  // 1.
  const auto n = static_cast<double>(x.size());
  double sum_x = 0;
  double sum_y = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum_x += x[i];
    sum_y += y[i];
  }
  const double mean_x = sum_x / n;
  const double mean_y = sum_y / n;
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - mean_x;
    const double dy = y[i] - mean_y;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx == 0 || syy == 0) return Value();
  return measure_or_null(sxy / std::sqrt(sxx * syy));
}

Value cosine_measure(std::span<const std::pair<double, double>> pairs) {
  double dot = 0;
  double nx = 0;
  double ny = 0;
  for (const auto& [x, y] : pairs) {
    dot += x * y;
    nx += x * x;
    ny += y * y;
  }
  // A side of zeros alone has no direction, and the division below would be by zero.
  if (nx == 0 || ny == 0) return Value();
  return measure_or_null(dot / (std::sqrt(nx) * std::sqrt(ny)));
}

Value delta_measure(std::span<const std::pair<double, double>> pairs) {
  double sum = 0;
  for (const auto& [x, y] : pairs) sum += std::fabs(x - y);
  // The mean absolute difference: the pairs (1, 4) and (5, 3) give (3 + 2) / 2 = 2.5.
  return measure_or_null(sum / static_cast<double>(pairs.size()));
}

Value deviation_of_proportions(std::span<const std::pair<double, double>> pairs) {
  double total_x = 0;
  double total_y = 0;
  for (const auto& [x, y] : pairs) {
    // A negative number cannot be part of a share, so one of them makes the whole measure Null.
    if (x < 0 || y < 0) return Value();
    total_x += x;
    total_y += y;
  }
  // Written as a negated test so that a NaN total is caught along with zero.
  if (!(total_x > 0) || !(total_y > 0)) return Value();
  double sum = 0;
  // Each side is scaled to shares of its own total, so columns of different sizes compare: (1, 3)
  // and (3, 1) have totals of 4 and give 0.5 * (0.5 + 0.5) = 0.5.
  for (const auto& [x, y] : pairs) sum += std::fabs(x / total_x - y / total_y);
  return measure_or_null(0.5 * sum);
}

Value kappa_measure(std::span<const std::pair<Value, Value>> pairs) {
  // Per distinct label, in order of first appearance (a1, b1, a2, b2, ...):
  // how often it is the first value and how often the second. One keyed map
  // keeps this linear in the pairs, however many labels there are.
  struct Counts {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
  };
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index;
  std::vector<Counts> counts;
  // The reference points into `counts` and may dangle once another label is added, so each use
  // must end within its own statement, as the two below do.
  auto slot = [&](std::string label) -> Counts& {
    const auto [at, fresh] = index.try_emplace(std::move(label), counts.size());
    if (fresh) counts.emplace_back();
    return counts[at->second];
  };
  std::uint64_t agreement = 0;
  for (const auto& [a, b] : pairs) {
    // Labels are compared by their display text, so two values that display alike are one label.
    // The comparison must come before the strings are moved into `slot`.
    std::string first = display_text(a);
    std::string second = display_text(b);
    if (first == second) ++agreement;
    ++slot(std::move(first)).first;
    ++slot(std::move(second)).second;
  }
  const auto n = static_cast<double>(pairs.size());
  const double po = static_cast<double>(agreement) / n;
  double pe = 0;
  // Agreement expected by chance. For (a, a), (a, b), (b, b), (b, b) `po` is 0.75 and `pe` is 0.5
  // * 0.25 + 0.5 * 0.75 = 0.5, so kappa is 0.25 / 0.5 = 0.5.
  for (const Counts& c : counts) pe += (static_cast<double>(c.first) / n) * (static_cast<double>(c.second) / n);
  // Happens when both sides hold one and the same label throughout; the quotient would be 0 / 0.
  if (std::fabs(1 - pe) < std::numeric_limits<double>::epsilon()) return Value();
  return measure_or_null((po - pe) / (1 - pe));
}

}  // namespace

std::vector<Value> standard_scores(std::span<const std::optional<double>> numbers, bool sample) {
  // One result per input position, Null until filled, so missing numbers keep their place: 1,
  // missing, 3 gives -1, Null, 1 without `sample`.
  std::vector<Value> out(numbers.size());
  const std::vector<double> present = present_numbers(numbers);
  if (present.size() < 2) return out;
  double sum = 0;
  for (double x : present) sum += x;
  const double mean = sum / static_cast<double>(present.size());
  double squares = 0;
  for (double x : present) squares += (x - mean) * (x - mean);
  // The early return for fewer than two numbers keeps the sample divisor at 1 or more.
  const double variance = squares / static_cast<double>(sample ? present.size() - 1 : present.size());
  const double deviation = std::sqrt(variance);
  if (variance == 0 || !std::isfinite(deviation)) return out;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i]) out[i] = measure_or_null((*numbers[i] - mean) / deviation);
  return out;
}

std::vector<OutlineNumber> outline_numbers(std::span<const std::optional<std::int64_t>> levels) {
  std::optional<std::int64_t> base;
  for (const std::optional<std::int64_t>& level : levels)
    if (level && (!base || *level < *base)) base = level;
  // Depth is counted from the shallowest level present, so levels 2, 3, 3, 2 are numbered 1, 1.1,
  // 1.2, 2. With no level present the base is 0.
  const std::int64_t shallowest = base.value_or(0);

  std::vector<OutlineNumber> out;
  out.reserve(levels.size());
  std::vector<std::uint64_t> counters;
  counters.reserve(deepest_outline_level + 1);
  for (const std::optional<std::int64_t>& level : levels) {
    // The difference of two int64 can pass the range: saturate before clamping.
    std::int64_t spread = 0;
    if (level && __builtin_sub_overflow(*level, shallowest, &spread)) spread = std::numeric_limits<std::int64_t>::max();
    // A missing level has a spread of 0 and is numbered like the shallowest one.
    const std::uint64_t depth = spread <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(spread),
                                                                           deepest_outline_level);
    if (depth < counters.size()) {
      // Cutting off the deeper counters makes them start again at 1 when that depth is next
      // reached.
      counters.resize(depth + 1);
      ++counters[depth];
    } else {
      // Levels that were skipped are opened at 1 too: level 1 followed by level 3 gives 1 and then
      // 1.1.1.
      counters.resize(depth + 1, 1);
    }
    std::string number;
    for (std::size_t i = 0; i < counters.size(); ++i) {
      if (i != 0) number.push_back('.');
      number += std::to_string(counters[i]);
    }
    out.push_back(OutlineNumber{depth, std::move(number)});
  }
  return out;
}

std::vector<double> average_ranks(std::span<const double> values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts on the keys from `total_order_bits` because `<` on doubles is no valid sort order once a
  // NaN is among them.
  std::stable_sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) {
    return total_order_bits(values[a]) < total_order_bits(values[b]);
  });
  std::vector<double> ranks(values.size());
  std::size_t first = 0;
  while (first < order.size()) {
    // Ties are found with `==`, so 0.0 and -0.0 share a rank. For 10, 20, 20, 30 the tie spans
    // places 1 to 2 and gets 3 * 0.5 + 1 = 2.5; the ranks are 1, 2.5, 2.5, 4.
    std::size_t last = first;
    while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
    const double rank = static_cast<double>(first + last) * 0.5 + 1.0;
    for (std::size_t place = first; place <= last; ++place) ranks[order[place]] = rank;
    first = last + 1;
  }
  return ranks;
}

Value paired_numeric_measure(std::string_view name, std::span<const std::pair<double, double>> pairs) {
  // A single pair is too few for any of these measures, `delta` and `cosine` included; an unknown
  // name gives Null as well.
  if (pairs.size() < 2) return Value();
  if (name == "corr" || name == "spearman") {
    std::vector<double> x;
    std::vector<double> y;
    x.reserve(pairs.size());
    y.reserve(pairs.size());
    for (const auto& [a, b] : pairs) {
      x.push_back(a);
      y.push_back(b);
    }
    if (name == "spearman") return pearson_measure(average_ranks(x), average_ranks(y));
    return pearson_measure(x, y);
  }
  if (name == "cosine") return cosine_measure(pairs);
  if (name == "delta") return delta_measure(pairs);
  if (name == "dp") return deviation_of_proportions(pairs);
  return Value();
}

Value paired_label_measure(std::string_view name, std::span<const std::pair<Value, Value>> pairs) {
  if (pairs.empty()) return Value();
  if (name == "kappa") return kappa_measure(pairs);
  std::uint64_t tp = 0;
  std::uint64_t fp = 0;
  std::uint64_t fn = 0;
  // The first value of a pair is the truth and the second the prediction, both read as true or
  // false. Pairs false on both sides are not counted, as no ratio below uses them.
  for (const auto& [truth, prediction] : pairs) {
    const bool t = value_truthy(truth);
    const bool p = value_truthy(prediction);
    if (t && p) ++tp;
    else if (p) ++fp;
    else if (t) ++fn;
  }
  const auto ratio = [](std::uint64_t a, std::uint64_t b) { return static_cast<double>(a) / static_cast<double>(b); };
  if (name == "precision") return tp + fp == 0 ? Value() : measure_or_null(ratio(tp, tp + fp));
  if (name == "recall") return tp + fn == 0 ? Value() : measure_or_null(ratio(tp, tp + fn));
  // Any name not matched above ends here, with the harmonic mean of precision and recall: `tp` 2,
  // `fp` 1, `fn` 2 gives 2/3 and 1/2, and so 4/7.
  if (tp + fp == 0 || tp + fn == 0) return Value();
  const double precision = ratio(tp, tp + fp);
  const double recall = ratio(tp, tp + fn);
  // Reached when `tp` is 0 while both sides hold some true values: a real score of 0, unlike the
  // undefined cases above.
  if (precision + recall == 0) return Value::real(0.0);
  return measure_or_null(2 * precision * recall / (precision + recall));
}

std::optional<std::string> value_field_text(const Value& value) {
  if (value.is(ValueTag::Text)) return value.as_text();
  // Points at the value itself or at its `value` field. Only one record is unwrapped; what lies
  // inside must be text or convert to a period, else there is no text.
  const Value* inner = &value;
  if (value.is(ValueTag::Record)) {
    const Fields& fields = value.as_record();
    const auto field = std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.name == "value"; });
    if (field == fields.end()) return std::nullopt;
    if (field->value.is(ValueTag::Text)) return field->value.as_text();
    inner = &field->value;
  }
  const std::optional<Period> period = value_as_period(*inner);
  if (!period) return std::nullopt;
  return format_period(*period);
}

bool has_sample_word(const Call& call) {
  // The views are used only within this call. The word may stand anywhere among the literal text
  // arguments but has to match exactly.
  const std::vector<std::string_view> words = literal_text_argument_views(call.args);
  return std::find(words.begin(), words.end(), "sample") != words.end();
}

}  // namespace nilvo

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

using DistinctKeys = std::unordered_set<SortKey, SortKeyListHash, SortKeyListEqual>;

Value statistic_or_null(double x) { return std::isfinite(x) ? Value::real(x) : Value(); }

// The sort keys of the non-Null values.
DistinctKeys distinct_keys(std::span<const Value> values, const UnitResolver& units) {
  DistinctKeys keys;
  keys.reserve(values.size());
  for (const Value& value : values)
    if (!value.is_null()) keys.insert(value_sort_key(value, units));
  return keys;
}

// One direction of MTLD: how many factors the tokens complete, the last one
// in part.
double mtld_factors(std::span<const std::string> tokens, double threshold, bool backward) {
  std::unordered_set<std::string_view, KeyedTextHash, std::equal_to<>> segment;
  double factors = 0;
  double ratio = 1;
  std::size_t length = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    segment.insert(tokens[backward ? tokens.size() - 1 - i : i]);
    ++length;
    ratio = static_cast<double>(segment.size()) / static_cast<double>(length);
    if (ratio <= threshold) {
      factors += 1;
      segment.clear();
      length = 0;
      ratio = 1;
    }
  }
  if (length > 0) factors += (1 - ratio) / (1 - threshold);
  return factors;
}

}  // namespace

Value entropy_of_counts(std::span<const double> counts) {
  double total = 0;
  for (double count : counts) total += count;
  if (counts.empty() || !(total > 0)) return Value();
  // Subtracting from +0 keeps a single count at 0.0, not -0.0.
  double entropy = 0;
  for (double count : counts) {
    const double p = count / total;
    entropy -= p * std::log2(p);
  }
  return statistic_or_null(entropy);
}

std::vector<double> count_distribution(std::span<const Value> values, const UnitResolver& units) {
  // First-occurrence order, so the sums over the counts do not depend on the hash keys.
  std::unordered_map<SortKey, std::size_t, SortKeyListHash, SortKeyListEqual> slot;
  std::vector<double> counts;
  for (const Value& value : values) {
    if (value.is_null()) continue;
    const auto [at, fresh] = slot.try_emplace(value_sort_key(value, units), counts.size());
    if (fresh) counts.push_back(0);
    counts[at->second] += 1;
  }
  return counts;
}

std::vector<double> positive_counts(std::span<const Value> values) {
  std::vector<double> counts;
  for (const Value& value : values) {
    const std::optional<double> count = value_as_f64(value);
    if (count && *count > 0) counts.push_back(*count);
  }
  return counts;
}

Value yule_k_of_counts(std::span<const double> counts) {
  double total = 0;
  double squares = 0;
  for (double count : counts) {
    total += count;
    squares += count * count;
  }
  if (counts.empty() || !(total > 0)) return Value();
  return statistic_or_null((squares - total) * 10000 / (total * total));
}

Value mtld_value(std::span<const Value> values, double threshold) {
  if (values.empty()) return Value();
  std::vector<std::string> tokens;
  tokens.reserve(values.size());
  for (const Value& value : values) tokens.push_back(display_text(value));
  const double n = static_cast<double>(tokens.size());
  const auto measure = [&](bool backward) {
    const double factors = mtld_factors(tokens, threshold, backward);
    return factors > 0 ? n / factors : std::numeric_limits<double>::infinity();
  };
  const double forward = measure(false);
  const double backward = measure(true);
  if (!std::isfinite(forward) || !std::isfinite(backward)) return Value();
  return statistic_or_null((forward + backward) * 0.5);
}

Value entropy_value(std::span<const Value> values, const UnitResolver& units) {
  bool counts = false;
  for (const Value& value : values) {
    if (value.is_null()) continue;
    counts = value_as_f64(value).has_value();
    if (!counts) break;
  }
  return entropy_of_counts(counts ? positive_counts(values) : count_distribution(values, units));
}

Value ttr_value(std::span<const Value> values, const UnitResolver& units) {
  std::size_t kept = 0;
  for (const Value& value : values) kept += value.is_null() ? 0 : 1;
  if (kept == 0) return Value();
  return Value::real(static_cast<double>(distinct_keys(values, units).size()) / static_cast<double>(kept));
}

std::vector<Value> hapax_values(std::vector<Value> values, const UnitResolver& units) {
  SortKeyCounts counts;
  counts.reserve(values.size());
  for (const Value& value : values)
    if (!value.is_null()) ++counts[value_sort_key(value, units)];
  return keep_single_occurrences(std::move(values), counts, units);
}

Value jaccard_value(const Call& call, std::span<const Value> values, const UnitResolver& units) {
  std::vector<Value> other;
  for (const CommandArg& arg : call.args) {
    const Value* literal = literal_of(arg);
    if (literal == nullptr) {
      record_source_error("jaccard takes the other set as a list \u2014 jaccard(@(\"a\"; \"b\"))");
      return Value();
    }
    if (literal->is(ValueTag::List)) {
      const List& items = literal->as_list();
      other.insert(other.end(), items.begin(), items.end());
    } else {
      other.push_back(*literal);
    }
  }
  const DistinctKeys a = distinct_keys(values, units);
  const DistinctKeys b = distinct_keys(other, units);
  std::size_t shared = 0;
  for (const SortKey& key : b) shared += a.contains(key) ? 1 : 0;
  const std::size_t either = a.size() + b.size() - shared;
  if (either == 0) return Value();
  return Value::real(static_cast<double>(shared) / static_cast<double>(either));
}

Value mtld_of_call(const Call& call, std::span<const Value> values) {
  double threshold = 0.72;
  if (!call.args.empty()) {
    const Value* literal = literal_of(call.args.front());
    // An integer literal is no ratio, not even 0 or 1 written bare.
    if (literal == nullptr || !literal->is(ValueTag::Float) || !(literal->as_float() > 0 && literal->as_float() < 1)) {
      record_source_error("mtld takes a type-token ratio between 0 and 1 \u2014 mtld(0.72)");
      return Value();
    }
    threshold = literal->as_float();
  }
  return mtld_value(values, threshold);
}

}  // namespace nilvo

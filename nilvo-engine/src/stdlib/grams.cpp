#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Counts that stop just past the bound, so no product or sum of them wraps.
constexpr std::uint64_t past_bound = most_generated_values + 1;

std::uint64_t capped_count(unsigned __int128 n) { return n > past_bound ? past_bound : static_cast<std::uint64_t>(n); }

std::uint64_t capped_sum(std::uint64_t a, std::uint64_t b) { return capped_count(static_cast<unsigned __int128>(a) + b); }

std::uint64_t capped_product(std::uint64_t a, std::uint64_t b) {
  return capped_count(static_cast<unsigned __int128>(a) * b);
}

// C(n, k), stopping at `past_bound`; each step is exact, as C(n, i + 1) =
// C(n, i) (n - i) / (i + 1), and the binomials grow until the middle.
std::uint64_t capped_binomial(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  k = std::min(k, n - k);
  unsigned __int128 c = 1;
  for (std::uint64_t i = 0; i < k; ++i) {
    c = c * (n - i) / (i + 1);
    if (c >= past_bound) return past_bound;
  }
  return static_cast<std::uint64_t>(c);
}

// How many values the skip-grams of `size` with at most `budget` skipped
// positions hold: a gram from p chooses its gaps, together at most the
// budget and the room left after p, in C(room + size - 1, size - 1) ways.
std::uint64_t skip_gram_values(std::size_t count, std::uint64_t size, std::uint64_t budget) {
  if (size > count) return 0;
  std::uint64_t grams = 0;
  for (std::size_t p = 0; p + size <= count && grams < past_bound; ++p) {
    const std::uint64_t room = std::min<std::uint64_t>(budget, count - p - size);
    grams = capped_sum(grams, capped_binomial(room + size - 1, size - 1));
  }
  return capped_product(grams, size);
}

std::vector<Value> refuse_size(const Call& call) {
  record_source_error(call.name + ": the result would exceed " + std::to_string(most_generated_values) + " values");
  return std::vector<Value>(1);
}

// An integer argument at `position` with its default, raised to `least`.
std::uint64_t size_argument(const Call& call, std::size_t position, std::int64_t fallback, std::int64_t least) {
  return static_cast<std::uint64_t>(std::max(integer_argument(call, position).value_or(fallback), least));
}

}  // namespace

std::vector<Value> adjacent_windows(std::span<const Value> values, std::size_t size) {
  std::vector<Value> windows;
  if (size == 0 || size > values.size()) return windows;
  windows.reserve(values.size() - size + 1);
  for (std::size_t i = 0; i + size <= values.size(); ++i)
    windows.push_back(list_value(List(values.begin() + static_cast<std::ptrdiff_t>(i),
                                      values.begin() + static_cast<std::ptrdiff_t>(i + size))));
  return windows;
}

void skip_grams_from(std::span<const Value> values, std::size_t start, std::size_t size, std::size_t budget,
                     List& gram, std::vector<Value>& out) {
  const std::size_t count = values.size();
  const std::size_t base = gram.size();
  // A gram that cannot be filled from what is left is never begun, so the
  // walk does no more work than the grams it emits.
  if (start >= count || size <= base || count - start < size - base) return;
  struct Step {
    std::size_t position;
    std::size_t budget;
    std::size_t skip;  // the next skip to try from here
  };
  std::vector<Step> stack;
  gram.push_back(values[start]);
  if (gram.size() == size) {
    out.push_back(list_value(gram));
    gram.pop_back();
    return;
  }
  stack.push_back(Step{start, budget, 0});
  while (!stack.empty()) {
    Step& top = stack.back();
    const std::size_t next = top.position + 1 + top.skip;
    if (top.skip > top.budget || next >= count || count - next < size - gram.size()) {
      gram.pop_back();
      stack.pop_back();
      continue;
    }
    const std::size_t left = top.budget - top.skip;
    ++top.skip;
    gram.push_back(values[next]);
    if (gram.size() == size) {
      out.push_back(list_value(gram));
      gram.pop_back();
      continue;
    }
    stack.push_back(Step{next, left, 0});
  }
}

namespace {

// The combinations of values already distinct and without Null.
std::vector<Value> combinations_of_distinct(std::vector<Value> distinct, std::size_t size, const UnitResolver& units) {
  std::vector<std::pair<SortKey, Value>> keyed = sort_key_pairs(std::move(distinct), units);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return compare_sort_keys(a.first, b.first) < 0; });
  const std::size_t m = keyed.size();
  std::vector<Value> out;
  if (size == 0 || size > m) return out;
  std::vector<std::size_t> index(size);
  for (std::size_t j = 0; j < size; ++j) index[j] = j;
  while (true) {
    List combination;
    combination.reserve(size);
    for (std::size_t i : index) combination.push_back(keyed[i].second);
    out.push_back(list_value(std::move(combination)));
    std::size_t j = size;
    while (j > 0 && index[j - 1] >= m - size + (j - 1)) --j;
    if (j == 0) break;
    ++index[j - 1];
    for (std::size_t after = j; after < size; ++after) index[after] = index[after - 1] + 1;
  }
  return out;
}

}  // namespace

std::vector<Value> value_combinations(std::vector<Value> values, std::size_t size, const UnitResolver& units) {
  return combinations_of_distinct(keep_first_non_null_occurrences(std::move(values), units), size, units);
}

std::vector<Value> value_frequencies(std::vector<Value> values, const Call& call, const UnitResolver& units) {
  std::unordered_map<SortKey, std::size_t, SortKeyListHash, SortKeyListEqual> slot;
  std::vector<std::pair<Value, std::uint64_t>> entries;
  for (Value& value : values) {
    if (value.is_null()) continue;
    const auto [at, fresh] = slot.try_emplace(value_sort_key(value, units), entries.size());
    if (fresh) entries.emplace_back(std::move(value), 0);
    ++entries[at->second].second;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& a, const auto& b) { return frequency_pair_less(a, b, units); });
  // A count K is the range 1..K, or K..-1 below 0; resolved in 128 bits, so
  // the least Integer keeps every entry.
  const CommandArg* selection = call.args.empty() ? nullptr : &call.args.front();
  if (const std::optional<IndexStretch> kept = index_range_bounds(selection, entries.size(), false)) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept->end), entries.end());
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept->begin));
  }
  return frequency_records(std::move(entries));
}

std::vector<Value> generated_grams(const Call& call, std::vector<Value> values, const UnitResolver& units) {
  const std::string& name = call.name;
  const std::uint64_t count = values.size();
  if (name == "ngrams" || name == "bigrams" || name == "trigrams") {
    const std::uint64_t size = name == "bigrams" ? 2 : name == "trigrams" ? 3 : size_argument(call, 0, 2, 1);
    if (size > count) return {};
    if (capped_product(count - size + 1, size) > most_generated_values) return refuse_size(call);
    return adjacent_windows(values, static_cast<std::size_t>(size));
  }
  if (name == "skipgrams") {
    const std::uint64_t size = size_argument(call, 0, 2, 1);
    const std::uint64_t budget = size_argument(call, 1, 0, 0);
    if (size > count) return {};
    if (skip_gram_values(values.size(), size, budget) > most_generated_values) return refuse_size(call);
    // A budget past the values skips no more than they hold.
    const auto fitted_budget = static_cast<std::size_t>(std::min<std::uint64_t>(budget, count));
    std::vector<Value> out;
    List gram;
    for (std::size_t start = 0; start < values.size(); ++start)
      skip_grams_from(values, start, static_cast<std::size_t>(size), fitted_budget, gram, out);
    return out;
  }
  // combinations, pairs, triples
  const std::uint64_t size = name == "pairs" ? 2 : name == "triples" ? 3 : size_argument(call, 0, 2, 0);
  std::vector<Value> distinct = keep_first_non_null_occurrences(std::move(values), units);
  if (capped_product(capped_binomial(distinct.size(), size), size) > most_generated_values) return refuse_size(call);
  return combinations_of_distinct(std::move(distinct), static_cast<std::size_t>(size), units);
}

}  // namespace nilvo

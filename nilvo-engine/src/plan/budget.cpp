#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace nilvo {

// A budget's text.

namespace {

std::string general_error(std::string_view piece) {
  return "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got '" + std::string(piece) + "'";
}

std::optional<std::uint64_t> unit_multiplier(std::string_view unit) {
  static constexpr std::pair<std::string_view, std::uint64_t> units[] = {
      {"", 1ULL},
      {"k", 1000ULL},
      {"K", 1000ULL},
      {"M", 1000000ULL},
      {"G", 1000000000ULL},
      {"T", 1000000000000ULL},
      {"Ki", 1024ULL},
      {"Mi", 1048576ULL},
      {"Gi", 1073741824ULL},
      {"Ti", 1099511627776ULL},
  };
  for (const auto& [name, factor] : units) {
    if (name == unit) return factor;
  }
  return std::nullopt;
}

// Splits at every comma and walks the pieces; `any_piece` tells whether one
// was not blank.
std::expected<Budget, std::string> parse_pieces(std::string_view text, bool& any_piece) {
  Budget budget;
  any_piece = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trim_white_space(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    any_piece = true;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (piece != "strict") return std::unexpected(general_error(piece));
      budget.strict = true;
      continue;
    }
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value = piece.substr(eq + 1);
    if (key == "nodes" || key == "rows") {
      auto count = read_budget_count("nodes", value);
      if (!count) return std::unexpected(std::move(count.error()));
      budget.nodes = *count;
    } else if (key == "bytes") {
      auto count = read_budget_count("bytes", value);
      if (!count) return std::unexpected(std::move(count.error()));
      budget.bytes = *count;
    } else if (key == "requests") {
      auto count = read_budget_count("requests", value);
      if (!count) return std::unexpected(std::move(count.error()));
      if (*count > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected("budget requests: '" + std::string(value) + "' is beyond u32");
      }
      budget.requests = static_cast<std::uint32_t>(*count);
    } else {
      return std::unexpected(general_error(piece));
    }
  }
  return budget;
}

}  // namespace

std::expected<std::uint64_t, std::string> read_budget_count(std::string_view key, std::string_view value) {
  const std::string_view v = trim_white_space(value);
  std::size_t digits_end = 0;
  while (digits_end < v.size() && v[digits_end] >= '0' && v[digits_end] <= '9') ++digits_end;
  std::string_view unit = trim_white_space(v.substr(digits_end));
  while (!unit.empty() && (unit.back() == 'b' || unit.back() == 'B')) unit.remove_suffix(1);
  const auto multiplier = unit_multiplier(unit);
  if (!multiplier) {
    return std::unexpected("budget " + std::string(key) +
                           ": a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '" + std::string(v) + "'");
  }
  if (digits_end == 0)
    return std::unexpected("budget " + std::string(key) + ": a count is needed; got '" + std::string(v) + "'");
  // Digits past u64 are as much too large as a unit that carries them past it.
  const std::string beyond = "budget " + std::string(key) + ": '" + std::string(v) + "' is beyond u64";
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < digits_end; ++i) {
    const auto digit = static_cast<std::uint64_t>(v[i] - '0');
    if (__builtin_mul_overflow(number, 10ULL, &number) || __builtin_add_overflow(number, digit, &number)) {
      return std::unexpected(beyond);
    }
  }
  std::uint64_t count = 0;
  if (__builtin_mul_overflow(number, *multiplier, &count)) return std::unexpected(beyond);
  return count;
}

std::expected<Budget, std::string> parse_budget(std::string_view text) {
  bool any_piece = false;
  return parse_pieces(text, any_piece);
}

std::expected<std::optional<Budget>, std::string> parse_budget_text(std::string_view text) {
  bool any_piece = false;
  auto budget = parse_pieces(text, any_piece);
  if (!budget) return std::unexpected(std::move(budget.error()));
  if (!any_piece) return std::optional<Budget>{};
  return std::optional<Budget>{*budget};
}

// A priced plan held against a budget.

namespace {

std::string count(std::uint64_t n) { return std::to_string(n); }

std::optional<std::string> check_range(const std::string& unit, std::optional<std::uint64_t> cap,
                                       const CountRange& range, bool strict) {
  if (!cap) return std::nullopt;
  const std::string allows = "; the budget allows " + count(*cap);
  if (*cap < range.low) {
    if (range.low == range.high) return "the plan estimates " + count(range.low) + " " + unit + allows;
    return "the plan reaches at least " + count(range.low) + " " + unit + allows;
  }
  if (range.high == unbounded_count) {
    // Without strictness an open upper end passes: the estimator could not count
    // that far, which is no evidence the cap is passed.
    if (strict) return "the plan's " + unit + " are unbounded (at least " + count(range.low) + ") and the budget is strict";
    return std::nullopt;
  }
  if (*cap < range.high) return "the plan estimates up to " + count(range.high) + " " + unit + allows;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_budget_total(const Budget& budget, const std::optional<CostEstimate>& total) {
  if (!total) {
    if (budget.strict) return std::string("the plan's cost is unknown (no estimator answers) and the budget is strict");
    return std::nullopt;
  }
  if (auto refusal = check_range("nodes", budget.nodes, total->nodes, budget.strict)) return refusal;
  if (total->bytes) {
    if (auto refusal = check_range("bytes", budget.bytes, *total->bytes, budget.strict)) return refusal;
  }
  if (budget.requests && total->requests && *total->requests > *budget.requests)
    return "the plan makes " + count(*total->requests) + " requests; the budget allows " + count(*budget.requests);
  return std::nullopt;
}

std::optional<std::string> check_budget(const Budget& budget, const PricedPlan& plan) {
  return check_budget_total(budget, total_estimate(plan));
}

}  // namespace nilvo

// Keyness and collocation scores from counts: the topic is the first count,
// the operands the others. Too few operands is the one refusal; a count that
// is no number, an impossible table and a result that is not finite are Null.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace nilvo {

namespace {

std::vector<Value> score_or_null(double score) { return one(std::isfinite(score) ? Value::real(score) : Value::null()); }

// The count an operand holds; an operand that is not a literal holds none.
std::optional<double> count_operand(const Call& call, std::size_t position) {
  if (position >= call.args.size()) return std::nullopt;
  const Value* literal = literal_of(call.args[position]);
  return literal == nullptr ? std::nullopt : value_as_f64(*literal);
}

// The topic and the first `needed` operands as counts, in order; none when one
// is no number.
template <std::size_t N>
std::optional<std::array<double, N>> score_counts(const BuiltinCall& call) {
  std::array<double, N> counts{};
  const std::optional<double> first = value_as_f64(call.topic);
  if (!first) return std::nullopt;
  counts[0] = *first;
  for (std::size_t i = 1; i < N; ++i) {
    const std::optional<double> next = count_operand(call.call, i - 1);
    if (!next) return std::nullopt;
    counts[i] = *next;
  }
  return counts;
}

bool keyness_table_holds(double a, double na, double b, double nb) {
  return a <= na && b <= nb && a >= 0 && b >= 0 && na > 0 && nb > 0 && a + b != 0;
}

// Positive when the word is at least as frequent, relatively, in the study corpus.
double keyness_sign(double a, double na, double b, double nb) { return b / nb <= a / na ? 1.0 : -1.0; }

std::vector<Value> keyness_of(const BuiltinCall& call, bool chi_squared) {
  const std::string& name = call.call.name;
  if (call.call.args.size() < 3) {
    record_source_error(name + ": takes the corpus size, then the other count and size \u2014 " + name +
                        "(na; b; nb), " + name + "(::a; ::na; ::b; ::nb)");
    return one(Value::null());
  }
  const auto counts = score_counts<4>(call);
  if (!counts) return one(Value::null());
  const auto [a, na, b, nb] = *counts;
  if (!keyness_table_holds(a, na, b, nb)) return one(Value::null());
  const double sign = keyness_sign(a, na, b, nb);
  if (chi_squared) {
    const double rest = (na - a) + (nb - b);
    if (rest == 0) return one(Value::null());
    const double cross = a * (nb - b) - (na - a) * b;
    return score_or_null(sign * (na + nb) * cross * cross / ((a + b) * rest * na * nb));
  }
  const double e1 = na * (a + b) / (na + nb);
  const double e2 = nb * (a + b) / (na + nb);
  const double term_a = a > 0 ? a * std::log(a / e1) : 0.0;
  const double term_b = b > 0 ? b * std::log(b / e2) : 0.0;
  return score_or_null(sign * 2 * (term_a + term_b));
}

enum class Collocation : std::uint8_t { Mi, TScore, LogDice, Dice };

std::vector<Value> collocation_of(const BuiltinCall& call, Collocation measure) {
  const std::string& name = call.call.name;
  const bool dice_family = measure == Collocation::LogDice || measure == Collocation::Dice;
  if (call.call.args.size() < (dice_family ? 2u : 3u)) {
    if (measure == Collocation::LogDice) {
      record_source_error("log_dice takes the two words' counts \u2014 log_dice(fx; fy), log_dice(::fxy; ::fx; ::fy)");
    } else {
      record_source_error(name + " takes the two words' counts and the corpus size \u2014 " + name + "(fx; fy; n), " +
                          name + "(::fxy; ::fx; ::fy; ::n)");
    }
    return one(Value::null());
  }
  if (dice_family) {
    const auto counts = score_counts<3>(call);
    if (!counts) return one(Value::null());
    const auto [fxy, fx, fy] = *counts;
    if (!(fxy > 0 && fx > 0 && fy > 0 && fxy <= fx && fxy <= fy)) return one(Value::null());
    const double dice = 2 * fxy / (fx + fy);
    return score_or_null(measure == Collocation::Dice ? dice : 14 + std::log2(dice));
  }
  const auto counts = score_counts<4>(call);
  if (!counts) return one(Value::null());
  const auto [fxy, fx, fy, n] = *counts;
  if (!(fxy > 0 && fx > 0 && fy > 0 && n > 0 && fxy <= fx && fxy <= fy)) return one(Value::null());
  if (measure == Collocation::Mi) return score_or_null(std::log2(n * fxy / (fx * fy)));
  return score_or_null((fxy - fx * fy / n) / std::sqrt(fxy));
}

using H = BuiltinHandler;

constexpr BuiltinBinding keyness_binding_rows[] = {
    {H::Loglik, false, [](const BuiltinCall& call) { return keyness_of(call, false); }},
    {H::Chi2, false, [](const BuiltinCall& call) { return keyness_of(call, true); }},
    {H::Mi, false, [](const BuiltinCall& call) { return collocation_of(call, Collocation::Mi); }},
    {H::TScore, false, [](const BuiltinCall& call) { return collocation_of(call, Collocation::TScore); }},
    {H::LogDice, false, [](const BuiltinCall& call) { return collocation_of(call, Collocation::LogDice); }},
    {H::Dice, false, [](const BuiltinCall& call) { return collocation_of(call, Collocation::Dice); }},
};

}  // namespace

std::span<const BuiltinBinding> keyness_bindings() noexcept { return keyness_binding_rows; }

}  // namespace nilvo

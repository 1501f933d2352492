/*
 * Computes a collocation score and reads a duration from text, both as pure functions that answer
 * with Null or an empty optional instead of an error.
 */
#include "nilvo-syntax/src/parser/builtin_scores.hpp"

#include <cmath>

#include "nilvo-time/src/temporal/quantity_duration.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

namespace nilvo {

Value mutual_information_score(std::int64_t selector, Value fallback, double fxy, double fx, double fy, double n) {
  if (selector != 1) return fallback;
  // Written as "not above 0" so that NaN counts are refused too.
  if (!(fxy > 0) || !(fx > 0) || !(fy > 0) || !(n > 0)) return Value::null();
  if (fxy > fx || fxy > fy) return Value::null();
  // With n 100, fxy 8, fx 10 and fy 10 this is log2(800 / 100) = 3. An overflowing fx * fy gives
  // minus infinity, refused below.
  const double score = std::log2(n * fxy / (fx * fy));
  if (!std::isfinite(score)) return Value::null();
  return Value::real(score);
}

std::optional<Duration> duration_fallback(const std::optional<Duration>& first, const Value& argument,
                                          const UnitResolver& units) {
  if (first) return first;
  if (argument.tag() != ValueTag::Text) return std::nullopt;
  return duration_from_quantity_text(argument.as_text(), duration_unit_reader(units));
}

}  // namespace nilvo

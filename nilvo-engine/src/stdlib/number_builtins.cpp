#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/number/number.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// Below 2^63 with room to spare, so the conversion never saturates by surprise.
constexpr double integer_bound = 9.2e18;
// The largest double below one half: halves round away from zero, and
// 0.49999999999999994 itself does not round up as adding 0.5 would make it.
constexpr double below_half = 0.49999999999999994;
constexpr double degree = 0.017453292519943295;
constexpr double earth_diameter_km = 12742.0;

std::vector<Value> none_value() { return one(Value::null()); }

// The float as an Integer when whole-valued and small enough, else as it is.
Value integer_or_float(double r) {
  if (std::fabs(r) < integer_bound) return Value::integer(saturating_f64_to_i64(r));
  return Value::real(r);
}

// A finite result as a Float; infinities and NaN as null.
Value finite_or_null(double r) { return std::isfinite(r) ? Value::real(r) : Value::null(); }

double round_half_away(double x) { return std::copysign(std::trunc(std::fabs(x) + below_half), x); }

// The numeric reading of a literal operand; none for any other operand.
std::optional<double> literal_number(const Call& call, std::size_t position) {
  if (position >= call.args.size()) return std::nullopt;
  const auto* literal = std::get_if<LiteralArg>(&call.args[position].node);
  if (literal == nullptr) return std::nullopt;
  return value_as_f64(literal->value);
}

std::vector<Value> number_of(const BuiltinCall& call) {
  const std::string locale = text_argument(call.call, 0, "");
  DecimalConvention convention = DecimalConvention::Point;
  if (!locale.empty()) {
    convention = decimal_mark_for_locale(locale);
    if (convention == DecimalConvention::Unknown) {
      record_source_error("number: no number conventions for locale " + locale);
      return none_value();
    }
  }
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Integer) || topic.is(ValueTag::Float)) return one(topic);
  if (!topic.is(ValueTag::Text)) return none_value();
  std::optional<Value> read = read_number(topic.as_text(), convention);
  return one(read ? std::move(*read) : Value::null());
}

// x rounded to `digits` decimal places (clamped to -30..30), halves away from
// zero; x itself when scaling it overflows.
double round_to_digits(double x, std::int64_t digits) {
  const std::int64_t d = std::clamp<std::int64_t>(digits, -30, 30);
  double factor = 1;
  double base = 10;
  for (std::int64_t n = d < 0 ? -d : d; n > 0; n >>= 1) {
    if (n & 1) factor *= base;
    base *= base;
  }
  if (d < 0) factor = 1 / factor;
  const double y = x * factor;
  if (!std::isfinite(y)) return x;
  return round_half_away(y) / factor;
}

// round, floor and ceil of a quantity work on its written number, in its
// written unit (the SI expansion when it has none), and keep its dimension.
enum class QuantityRounding : std::uint8_t { Round, Floor, Ceil };

std::vector<Value> round_quantity(const BuiltinCall& call, QuantityRounding how) {
  const Quantity& q = call.topic.as_quantity();
  double value = q.written ? q.written->number : q.magnitude;
  std::string unit = q.written ? q.written->unit : q.unit;
  switch (how) {
    case QuantityRounding::Round: {
      const std::optional<std::int64_t> digits = digits_argument(call.call);
      value = digits ? round_to_digits(value, *digits) : round_half_away(value);
      break;
    }
    case QuantityRounding::Floor: value = std::floor(value); break;
    case QuantityRounding::Ceil: value = std::ceil(value); break;
  }
  const literal_parser units(call.source);
  const std::optional<UnitResolution> factor = units.resolve(unit);
  Quantity rounded{factor ? factor->factor * value : value, q.unit, WrittenForm{value, std::move(unit)}};
  return one(Value::quantity(std::move(rounded)));
}

std::vector<Value> round_of(const BuiltinCall& call) {
  if (call.topic.is(ValueTag::Quantity)) return round_quantity(call, QuantityRounding::Round);
  std::optional<double> x = value_as_f64(call.topic);
  if (!x) return none_value();
  std::optional<std::int64_t> digits = digits_argument(call.call);
  if (!digits) return one(integer_or_float(round_half_away(*x)));
  return one(Value::real(round_to_digits(*x, *digits)));
}

std::vector<Value> floor_or_ceil(const BuiltinCall& call, bool up) {
  if (call.topic.is(ValueTag::Quantity))
    return round_quantity(call, up ? QuantityRounding::Ceil : QuantityRounding::Floor);
  std::optional<double> x = value_as_f64(call.topic);
  if (!x) return none_value();
  return one(integer_or_float(up ? std::ceil(*x) : std::floor(*x)));
}

std::vector<Value> abs_of(const BuiltinCall& call) {
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Integer)) {
    const std::int64_t i = topic.as_int();
    if (i == std::numeric_limits<std::int64_t>::min()) return one(Value::real(9223372036854775808.0));
    return one(Value::integer(i < 0 ? -i : i));
  }
  if (topic.is(ValueTag::Quantity)) return none_value();
  std::optional<double> x = value_as_f64(topic);
  return one(x ? Value::real(std::fabs(*x)) : Value::null());
}

enum class Unary : std::uint8_t { Log, Log2, Log10, Exp, Sqrt };

std::vector<Value> unary_of(const BuiltinCall& call, Unary which) {
  if (call.topic.is(ValueTag::Quantity)) return none_value();
  std::optional<double> x = value_as_f64(call.topic);
  if (!x) return none_value();
  switch (which) {
    case Unary::Log2: return one(finite_or_null(std::log2(*x)));
    case Unary::Log10: return one(finite_or_null(std::log10(*x)));
    case Unary::Exp: return one(finite_or_null(std::exp(*x)));
    case Unary::Sqrt: return one(finite_or_null(std::sqrt(*x)));
    case Unary::Log: break;
  }
  if (call.call.args.empty()) return one(finite_or_null(std::log(*x)));
  std::optional<double> base = literal_number(call.call, 0);
  if (!base || !(*base > 0) || *base == 1) return none_value();
  return one(finite_or_null(std::log(*x) / std::log(*base)));
}

// base^exponent by repeated squaring; none as soon as a needed step overflows.
std::optional<std::int64_t> exact_power(std::int64_t base, std::uint64_t exponent) {
  std::int64_t result = 1;
  while (exponent > 0) {
    if (exponent & 1) {
      if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
    }
    exponent >>= 1;
    // The square after the last bit is never used; it must not count as an overflow.
    if (exponent > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

std::vector<Value> pow_of(const BuiltinCall& call) {
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Integer) && !call.call.args.empty()) {
    const auto* literal = std::get_if<LiteralArg>(&call.call.args.front().node);
    if (literal != nullptr && literal->value.is(ValueTag::Integer) && literal->value.as_int() >= 0) {
      const std::int64_t e = literal->value.as_int();
      if (e < (std::int64_t{1} << 32)) {
        if (std::optional<std::int64_t> exact = exact_power(topic.as_int(), static_cast<std::uint64_t>(e)))
          return one(Value::integer(*exact));
      }
      return one(finite_or_null(std::pow(static_cast<double>(topic.as_int()), static_cast<double>(e))));
    }
  }
  if (topic.is(ValueTag::Quantity)) return none_value();
  std::optional<double> e = literal_number(call.call, 0);
  if (!e) {
    record_source_error("pow takes the exponent \u2014 pow(2), pow(::a; ::b)");
    return none_value();
  }
  std::optional<double> x = value_as_f64(topic);
  if (!x) return none_value();
  return one(finite_or_null(std::pow(*x, *e)));
}

double squared_sine_of_half(double delta) {
  const double s = std::sin(delta * degree * 0.5);
  return s * s;
}

std::vector<Value> haversine_of(const BuiltinCall& call) {
  const Call& c = call.call;
  std::optional<double> lat1, lon1, lat2, lon2;
  if (c.args.size() >= 4) {
    lat1 = literal_number(c, 0);
    lon1 = literal_number(c, 1);
    lat2 = literal_number(c, 2);
    lon2 = literal_number(c, 3);
  } else {
    lat1 = value_as_f64(call.topic);
    lon1 = literal_number(c, 0);
    lat2 = literal_number(c, 1);
    lon2 = literal_number(c, 2);
  }
  if (!lat1 || !lon1 || !lat2 || !lon2) return none_value();
  double h = squared_sine_of_half(*lat2 - *lat1) +
             std::cos(*lat1 * degree) * std::cos(*lat2 * degree) * squared_sine_of_half(*lon2 - *lon1);
  // Rounding can lift h just above 1 near antipodal points, where asin would give NaN.
  if (h > 1) h = 1;
  if (h < 0) h = 0;
  return one(Value::real(std::asin(std::sqrt(h)) * earth_diameter_km));
}

std::vector<Value> quantity_of(const BuiltinCall& call) {
  const Value& topic = call.topic;
  if (topic.is(ValueTag::Quantity)) return one(topic);
  if (!topic.is(ValueTag::Text)) return none_value();
  const literal_parser units(call.source);
  std::optional<QuantityParts> parts = split_quantity_text(topic.as_text(), units);
  if (!parts) return none_value();
  return one(Value::quantity(quantity_from_parts(std::move(*parts))));
}

// The quantity in the unit the operand spells, the dimension kept.
std::vector<Value> convert_of(const BuiltinCall& call) {
  const std::string target = text_argument(call.call, 0, "");
  const Value& topic = call.topic;
  const literal_parser units(call.source);
  std::optional<Quantity> read;
  if (topic.is(ValueTag::Quantity)) {
    read = topic.as_quantity();
  } else if (topic.is(ValueTag::Text)) {
    if (std::optional<QuantityParts> parts = split_quantity_text(topic.as_text(), units))
      read = quantity_from_parts(std::move(*parts));
  }
  if (!read) return none_value();
  const std::optional<UnitResolution> to = units.resolve(target);
  if (!to || to->unit != read->unit || !(to->factor != 0)) return none_value();
  const double written = read->magnitude / to->factor;
  read->written = WrittenForm{written, target};
  return one(Value::quantity(std::move(*read)));
}

using H = BuiltinHandler;

constexpr BuiltinBinding number_binding_rows[] = {
    {H::Number, false, &number_of},
    {H::Round, false, &round_of},
    {H::Floor, false, [](const BuiltinCall& call) { return floor_or_ceil(call, false); }},
    {H::Ceil, false, [](const BuiltinCall& call) { return floor_or_ceil(call, true); }},
    {H::Abs, false, &abs_of},
    {H::Log, false, [](const BuiltinCall& call) { return unary_of(call, Unary::Log); }},
    {H::Log2, false, [](const BuiltinCall& call) { return unary_of(call, Unary::Log2); }},
    {H::Log10, false, [](const BuiltinCall& call) { return unary_of(call, Unary::Log10); }},
    {H::Exp, false, [](const BuiltinCall& call) { return unary_of(call, Unary::Exp); }},
    {H::Sqrt, false, [](const BuiltinCall& call) { return unary_of(call, Unary::Sqrt); }},
    {H::Pow, false, &pow_of},
    {H::Haversine, false, &haversine_of},
    {H::Quantity, false, &quantity_of},
    {H::Convert, false, &convert_of},
};

}  // namespace

std::span<const BuiltinBinding> number_bindings() noexcept { return number_binding_rows; }

BuiltinResult number_builtin(const BuiltinCall& call) { return run_family_body(number_binding_rows, call); }

}  // namespace nilvo

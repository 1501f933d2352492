#include "nilvo-engine/src/exec/arith/arith.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

constexpr std::int64_t nanos_per_second = 1'000'000'000;

bool is_temporal(const Value& v) { return v.is(ValueTag::Instant) || v.is(ValueTag::Duration); }

bool is_container(const Value& v) { return v.is(ValueTag::List) || v.is(ValueTag::Record) || v.is(ValueTag::Table); }

// A number for the temporal and quantity rules: an Integer, a Float or a Text
// that reads as a number; a Quantity is none.
std::optional<double> plain_number(const Value& v) {
  if (v.is(ValueTag::Quantity)) return std::nullopt;
  return value_as_f64(v);
}

// Seconds and nanoseconds added with a checked sum of the seconds and one
// carry or borrow; none when the seconds overflow.
std::optional<std::pair<std::int64_t, std::uint32_t>> add_spans(std::int64_t s1, std::uint32_t n1, std::int64_t s2,
                                                                std::int64_t n2) {
  std::int64_t seconds = 0;
  if (__builtin_add_overflow(s1, s2, &seconds)) return std::nullopt;
  std::int64_t nanos = static_cast<std::int64_t>(n1) + n2;
  if (nanos >= nanos_per_second) {
    nanos -= nanos_per_second;
    if (__builtin_add_overflow(seconds, std::int64_t{1}, &seconds)) return std::nullopt;
  } else if (nanos < 0) {
    nanos += nanos_per_second;
    if (__builtin_sub_overflow(seconds, std::int64_t{1}, &seconds)) return std::nullopt;
  }
  return std::pair{seconds, static_cast<std::uint32_t>(nanos)};
}

// -(seconds, nanos) in floor form; none when it does not fit.
std::optional<std::pair<std::int64_t, std::int64_t>> negated_span(std::int64_t seconds, std::uint32_t nanos) {
  if (seconds == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return std::pair{-seconds, -static_cast<std::int64_t>(nanos)};
}

Value duration_of(std::optional<std::pair<std::int64_t, std::uint32_t>> span) {
  if (!span) return Value();
  return Value::duration(Duration{span->first, span->second});
}

Value instant_of(std::optional<std::pair<std::int64_t, std::uint32_t>> span, std::optional<std::int16_t> offset) {
  if (!span) return Value();
  return Value::instant(Instant{span->first, span->second, offset});
}

Value scaled_duration(double total) {
  if (std::isnan(total)) return Value::duration(Duration{0, 0});
  const double floor = std::floor(total);
  const std::int64_t seconds = saturating_f64_to_i64(floor);
  double nanos = (total - floor) * 1e9;
  if (!(nanos >= 0)) nanos = 0;
  if (nanos > 4294967295.0) nanos = 4294967295.0;
  return Value::duration(Duration{seconds, static_cast<std::uint32_t>(nanos)});
}

double duration_seconds(const Duration& d) { return static_cast<double>(d.seconds) + d.nanos / 1e9; }

// The pairings of instants and durations; none when the pair has no temporal
// rule and the later scalar steps decide.
std::optional<Value> temporal_pairing(ArithOp op, const Value& l, const Value& r) {
  const bool li = l.is(ValueTag::Instant), ld = l.is(ValueTag::Duration);
  const bool ri = r.is(ValueTag::Instant), rd = r.is(ValueTag::Duration);
  if (!(li || ld || ri || rd)) return std::nullopt;
  if (li && ri && op == ArithOp::Sub) {
    const Instant& a = l.as_instant();
    const Instant& b = r.as_instant();
    const auto neg = negated_span(b.seconds, b.nanos);
    if (!neg) return Value();
    return duration_of(add_spans(a.seconds, a.nanos, neg->first, neg->second));
  }
  if (li && rd && (op == ArithOp::Add || op == ArithOp::Sub)) {
    const Instant& a = l.as_instant();
    const Duration& d = r.as_duration();
    if (op == ArithOp::Add) return instant_of(add_spans(a.seconds, a.nanos, d.seconds, d.nanos), a.offset);
    const auto neg = negated_span(d.seconds, d.nanos);
    if (!neg) return Value();
    return instant_of(add_spans(a.seconds, a.nanos, neg->first, neg->second), a.offset);
  }
  if (ld && ri && op == ArithOp::Add) {
    const Duration& d = l.as_duration();
    const Instant& b = r.as_instant();
    return instant_of(add_spans(b.seconds, b.nanos, d.seconds, d.nanos), b.offset);
  }
  if (ld && rd && (op == ArithOp::Add || op == ArithOp::Sub)) {
    const Duration& a = l.as_duration();
    const Duration& b = r.as_duration();
    if (op == ArithOp::Add) return duration_of(add_spans(a.seconds, a.nanos, b.seconds, b.nanos));
    const auto neg = negated_span(b.seconds, b.nanos);
    if (!neg) return Value();
    return duration_of(add_spans(a.seconds, a.nanos, neg->first, neg->second));
  }
  if (op == ArithOp::Mul && (ld || rd) && !(li || ri)) {
    const Duration& d = ld ? l.as_duration() : r.as_duration();
    const std::optional<double> factor = plain_number(ld ? r : l);
    if (!factor) return std::nullopt;
    return scaled_duration(duration_seconds(d) * *factor);
  }
  if (op == ArithOp::Div && ld && !(ri || rd)) {
    const std::optional<double> divisor = plain_number(r);
    if (!divisor) return std::nullopt;
    if (*divisor == 0) return Value();
    const Duration& d = l.as_duration();
    return scaled_duration(duration_seconds(d) / *divisor);
  }
  return Value();
}

// A text beside a temporal value read as an instant, an ISO duration or a
// number with a time unit.
std::optional<Value> coerce_to_temporal(const Value& v, const UnitResolver& units) {
  if (is_temporal(v)) return v;
  if (!v.is(ValueTag::Text)) return std::nullopt;
  return read_temporal_text(v.as_text(), units);
}

std::optional<Value> apply_temporal_arithmetic(ArithOp op, const Value& l, const Value& r, const UnitResolver& units) {
  const bool lt = is_temporal(l), rt = is_temporal(r);
  if (!lt && !rt) return std::nullopt;
  if (lt != rt) {
    const bool reads = op == ArithOp::Add || op == ArithOp::Sub || op == ArithOp::Idiv || op == ArithOp::Mod ||
                       (op == ArithOp::Div && rt);
    if (reads) {
      if (std::optional<Value> other = coerce_to_temporal(lt ? r : l, units)) {
        return lt ? temporal_pairing(op, l, *other) : temporal_pairing(op, *other, r);
      }
    }
  }
  return temporal_pairing(op, l, r);
}

// Quantities: products and quotients by a number, sums and differences of
// the same unit; everything else Null.
Value quantity_arithmetic(ArithOp op, const Value& l, const Value& r, const UnitResolver& units) {
  const bool lq = l.is(ValueTag::Quantity);
  switch (op) {
    case ArithOp::Mul: {
      if (lq && r.is(ValueTag::Quantity)) return Value();
      const std::optional<double> factor = plain_number(lq ? r : l);
      if (!factor) return Value();
      Quantity q = lq ? l.as_quantity() : r.as_quantity();
      q.magnitude *= *factor;
      if (q.written) q.written->number *= *factor;
      return Value::quantity(std::move(q));
    }
    case ArithOp::Div: {
      if (!lq) return Value();
      const std::optional<double> divisor = plain_number(r);
      if (!divisor || *divisor == 0) return Value();
      const double reciprocal = 1.0 / *divisor;
      Quantity q = l.as_quantity();
      q.magnitude *= reciprocal;
      if (q.written) q.written->number *= reciprocal;
      return Value::quantity(std::move(q));
    }
    case ArithOp::Add:
    case ArithOp::Sub: {
      auto read = [&](const Value& v) -> std::optional<std::pair<std::string, double>> {
        if (v.is(ValueTag::Quantity)) return std::pair{v.as_quantity().unit, v.as_quantity().magnitude};
        if (v.is(ValueTag::Text)) {
          if (std::optional<QuantityParts> parts = split_quantity_text(v.as_text(), units)) {
            return std::pair{std::move(parts->unit), parts->magnitude};
          }
        }
        return std::nullopt;
      };
      const auto a = read(l);
      const auto b = read(r);
      if (!a || !b || a->first != b->first) return Value();
      return Value::quantity(
          Quantity{op == ArithOp::Add ? a->second + b->second : a->second - b->second, a->first, std::nullopt});
    }
    default:
      return Value();
  }
}

Value integer_arithmetic(ArithOp op, std::int64_t a, std::int64_t b) {
  const double fa = static_cast<double>(a), fb = static_cast<double>(b);
  std::int64_t out = 0;
  switch (op) {
    case ArithOp::Add:
      return __builtin_add_overflow(a, b, &out) ? Value::real(fa + fb) : Value::integer(out);
    case ArithOp::Sub:
      return __builtin_sub_overflow(a, b, &out) ? Value::real(fa - fb) : Value::integer(out);
    case ArithOp::Mul:
      return __builtin_mul_overflow(a, b, &out) ? Value::real(fa * fb) : Value::integer(out);
    case ArithOp::Div:
      return Value::real(fa / fb);
    case ArithOp::Idiv:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return Value::real(9223372036854775808.0);
      return Value::integer(a / b);
    case ArithOp::Mod:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return Value::integer(0);
      return Value::integer(a % b);
    default:
      return Value();
  }
}

Value float_arithmetic(ArithOp op, double a, double b) {
  switch (op) {
    case ArithOp::Add:
      return Value::real(a + b);
    case ArithOp::Sub:
      return Value::real(a - b);
    case ArithOp::Mul:
      return Value::real(a * b);
    case ArithOp::Div:
      return Value::real(a / b);
    case ArithOp::Idiv: {
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      const double q = std::trunc(a / b);
      if (std::isnan(q) || std::fabs(q) > 9223372036854775808.0) return Value::real(q);
      return Value::integer(saturating_f64_to_i64(q));
    }
    case ArithOp::Mod:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      return Value::real(std::fmod(a, b));
    default:
      return Value();
  }
}

std::optional<Value> arith_number_of(const Value& v) {
  if (v.is(ValueTag::Integer) || v.is(ValueTag::Float)) return v;
  if (v.is(ValueTag::Text)) return read_number(v.as_text(), DecimalConvention::Point);
  return std::nullopt;
}

}  // namespace

Value apply_scalar_arithmetic(ArithOp op, const Value& left, const Value& right, const UnitResolver& units) {
  if (std::optional<Value> temporal = apply_temporal_arithmetic(op, left, right, units)) return std::move(*temporal);
  if (left.is(ValueTag::Quantity) || right.is(ValueTag::Quantity)) return quantity_arithmetic(op, left, right, units);
  const std::optional<Value> a = arith_number_of(left);
  const std::optional<Value> b = arith_number_of(right);
  if (!a || !b) return Value();
  if (a->is(ValueTag::Integer) && b->is(ValueTag::Integer)) return integer_arithmetic(op, a->as_int(), b->as_int());
  return float_arithmetic(op, *value_as_f64(*a), *value_as_f64(*b));
}

std::expected<Value, std::string> apply_arithmetic(ArithOp op, const Value& left, const Value& right,
                                                   const UnitResolver& units) {
  if (op == ArithOp::Times) {
    if (is_container(left) || is_container(right)) {
      return std::unexpected(std::string("not yet supported: the matrix product 'x' over lists and tables"));
    }
    return std::unexpected(
        "x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list of numbers) "
        "on each side, not " +
        describe_value_shape(left) + " and " + describe_value_shape(right));
  }
  if (is_container(left) || is_container(right)) {
    return std::unexpected("not yet supported: '" + std::string(arith_op_text(op)) +
                           "' over lists, records and tables");
  }
  return apply_scalar_arithmetic(op, left, right, units);
}

}  // namespace nilvo

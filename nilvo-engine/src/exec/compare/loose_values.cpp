/*
 * Compares two single values by one chain of rules, in which the kind found on either side decides
 * how the other side is read. Once a temporal or quantity rule applies, a side that cannot be read
 * that way ends the comparison as Incomparable instead of falling through to a later rule.
 * Equality and order share the chain, and the Ask flag matters only at its end.
 */
#include "nilvo-engine/src/exec/compare/loose_values.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

namespace {

// Equality and order share every rule but the last: Null and Booleans are
// equal to their like but have no order.
enum class Ask : std::uint8_t { equality, order };

// NaN fails all three tests, so 1.5 against NaN falls through to the last return instead of
// passing for Equal.
template <typename T>
LooseOrder order_of(const T& a, const T& b) {
  if (a < b) return LooseOrder::Less;
  if (b < a) return LooseOrder::Greater;
  if (a == b) return LooseOrder::Equal;
  return LooseOrder::Incomparable;  // NaN
}

// Nanos decide only when the seconds tie: 5 s and 900 ns is Less than 6 s and 0 ns.
LooseOrder order_of(const SecondsNanos& a, const SecondsNanos& b) {
  if (a.seconds != b.seconds) return order_of(a.seconds, b.seconds);
  return order_of(a.nanos, b.nanos);
}

LooseOrder order_of(std::strong_ordering o) {
  if (o < 0) return LooseOrder::Less;
  if (o > 0) return LooseOrder::Greater;
  return LooseOrder::Equal;
}

void refuse_library_comparison(const Value& library) {
  record_source_error(library_value_refusal("a comparison", library));
}

// An ISO 8601 duration, else a number with a time unit word; the quantity reader
// alone refuses every time unit, so the duration reader backs it.
std::optional<SecondsNanos> read_duration(const Value& v, const UnitResolver& units) {
  if (std::optional<SecondsNanos> d = value_as_duration(v)) return d;
  if (!v.is(ValueTag::Text)) return std::nullopt;
  const std::optional<Duration> d = duration_from_quantity_text(v.as_text(), duration_unit_reader(units));
  if (!d) return std::nullopt;
  return SecondsNanos{d->seconds, d->nanos};
}

// A plain number stands for a magnitude in whatever unit the other side has.
LooseOrder quantity_order(const Value& a, const Value& b, const UnitResolver& units) {
  const std::optional<QuantityReading> qa = read_quantity(a, units);
  const std::optional<QuantityReading> qb = read_quantity(b, units);
  // Units are checked before magnitudes: 3 of one unit against 3 of another is Incomparable,
  // neither equal nor ordered.
  if (qa && qb) return qa->unit == qb->unit ? order_of(qa->magnitude, qb->magnitude) : LooseOrder::Incomparable;
  if (qa) {
    const std::optional<double> y = value_as_f64(b);
    return y ? order_of(qa->magnitude, *y) : LooseOrder::Incomparable;
  }
  if (qb) {
    const std::optional<double> x = value_as_f64(a);
    return x ? order_of(*x, qb->magnitude) : LooseOrder::Incomparable;
  }
  return LooseOrder::Incomparable;
}

LooseOrder number_order(const Value& x, const Value& y) {
  // Two Integers stay out of double, which cannot hold every value above 2^53: 9007199254740993
  // and 9007199254740992 would both become 9007199254740992.0 and tie. A mixed pair does take that
  // rounding.
  if (x.is(ValueTag::Integer) && y.is(ValueTag::Integer)) return order_of(x.as_int(), y.as_int());
  const double fx = x.is(ValueTag::Integer) ? static_cast<double>(x.as_int()) : x.as_float();
  const double fy = y.is(ValueTag::Integer) ? static_cast<double>(y.as_int()) : y.as_float();
  return order_of(fx, fy);
}

LooseOrder loose_relation(const Value& a, const Value& b, const UnitResolver& units, Ask ask) {
  auto either = [&](ValueTag tag) { return a.is(tag) || b.is(tag); };

  const bool a_library = a.is(ValueTag::LibraryValue);
  const bool b_library = b.is(ValueTag::LibraryValue);
  if (a_library && b_library) return a.as_library() == b.as_library() ? LooseOrder::Equal : LooseOrder::Incomparable;
  // Settled before any reader runs, so a library value never reaches the conversions below. The
  // recorded error names whichever side holds it.
  if (a_library || b_library) {
    refuse_library_comparison(a_library ? a : b);
    return LooseOrder::Incomparable;
  }

  // Tested before Instant, so a Period against an Instant is read as two periods. Since overlap
  // counts as equal, this equality is not transitive: days 1 to 3 equal days 2 to 5, and those
  // equal days 4 to 6, yet the first and last differ.
  if (either(ValueTag::Period)) {
    const std::optional<Period> pa = value_as_period(a);
    const std::optional<Period> pb = value_as_period(b);
    if (!pa || !pb) return LooseOrder::Incomparable;
    return order_of(compare_periods(*pa, *pb));
  }
  if (either(ValueTag::Instant)) {
    const std::optional<SecondsNanos> ia = value_as_instant(a);
    const std::optional<SecondsNanos> ib = value_as_instant(b);
    if (!ia || !ib) return LooseOrder::Incomparable;
    return order_of(*ia, *ib);
  }
  if (either(ValueTag::Duration)) {
    const std::optional<SecondsNanos> da = read_duration(a, units);
    const std::optional<SecondsNanos> db = read_duration(b, units);
    if (!da || !db) return LooseOrder::Incomparable;
    return order_of(*da, *db);
  }
  if (either(ValueTag::Quantity)) return quantity_order(a, b, units);

  // No tag is tested here, so two Texts are tried as numbers too and reach the byte comparison
  // only when at least one has no number. If both read, "10" is Greater than "9", while by bytes
  // it would be Less.
  if (std::optional<Value> x = value_as_number(a)) {
    if (std::optional<Value> y = value_as_number(b)) return number_order(*x, *y);
  }

  if (a.is(ValueTag::Text) && b.is(ValueTag::Text)) return order_of(a.as_text().compare(b.as_text()) <=> 0);
  // Only equality enters here. Unequal Booleans and pairs of lists, records or tables share a tag
  // but still drop to Incomparable.
  if (ask == Ask::equality && a.tag() == b.tag()) {
    if (a.is(ValueTag::Null)) return LooseOrder::Equal;
    if (a.is(ValueTag::Boolean) && a.as_bool() == b.as_bool()) return LooseOrder::Equal;
  }
  return LooseOrder::Incomparable;
}

}  // namespace

// Incomparable counts as unequal, so false does not tell a caller whether the pair could be
// compared at all.
bool loose_values_equal(const Value& a, const Value& b, const UnitResolver& units) {
  return loose_relation(a, b, units, Ask::equality) == LooseOrder::Equal;
}

LooseOrder loose_values_order(const Value& a, const Value& b, const UnitResolver& units) {
  return loose_relation(a, b, units, Ask::order);
}

}  // namespace nilvo

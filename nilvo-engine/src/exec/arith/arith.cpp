/*
 * Works out an arithmetic operator on two values. apply_arithmetic enters arith_at, which sends
 * the matrix product one way, two scalars to apply_scalar_arithmetic and other pairs to a helper
 * for their container kinds; helpers that meet nested containers call back into arith_at one depth
 * level further down. Scalars are tried as times, then as quantities, then as numbers. A scalar
 * pair without a rule gives Null, while containers whose shapes do not fit give an error text that
 * travels up and ends the whole operation. Operands are read by reference and results are built
 * anew.
 */
#include "nilvo-engine/src/exec/arith/arith.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/tabula/table_rows.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// Nanosecond parts are kept from zero up to just below this, the seconds carrying the sign: minus
// 0.3 seconds is seconds -1 and nanos 700000000.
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
  // Expects n1 in [0, 1e9) and n2 strictly between -1e9 and 1e9, so a single step brings the sum
  // back into range. 1 s 700000000 plus 2 s 500000000 gives nanos 1200000000, which becomes 4 s
  // 200000000; 5 s 200000000 plus (-3 s, -500000000) gives 2 s and -300000000, which becomes 1 s
  // 700000000.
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
  // Both parts change sign, so the nanos come out zero or negative and add_spans settles them with
  // its borrow. They are widened to a signed type first, since negating an unsigned number would
  // wrap.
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
  // A fraction that rounds up to a whole second carries into the seconds.
  if (std::optional<SecondsNanos> split = float_seconds(total)) {
    return Value::duration(Duration{split->seconds, split->nanos});
  }
  return Value::duration(Duration{saturating_f64_to_i64(total), 0});
}

double duration_seconds(const Duration& d) { return static_cast<double>(d.seconds) + d.nanos / 1e9; }

// The pairings of instants and durations; none when the pair has no temporal
// rule and the later scalar steps decide.
std::optional<Value> temporal_pairing(ArithOp op, const Value& l, const Value& r) {
  const bool li = l.is(ValueTag::Instant), ld = l.is(ValueTag::Duration);
  const bool ri = r.is(ValueTag::Instant), rd = r.is(ValueTag::Duration);
  // Two kinds of refusal leave here: none lets the caller try its later steps, while a Null value
  // is final.
  if (!(li || ld || ri || rd)) return std::nullopt;
  // Offsets play no part in the difference, which is taken between the seconds and nanos alone. 10
  // s 200000000 minus 8 s 500000000 is 2 s and -300000000 before the borrow, so 1 s 700000000.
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
  // A sum may be written either way round; a duration minus an instant has no branch and ends as
  // Null.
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
    // A partner that is no number is handed back as none, so the caller's quantity step can still
    // look at the pair.
    if (!factor) return std::nullopt;
    return scaled_duration(duration_seconds(d) * *factor);
  }
  if (op == ArithOp::Div && ld && !(ri || rd)) {
    const std::optional<double> divisor = plain_number(r);
    if (!divisor) return std::nullopt;
    // Without this check the quotient would be infinite or NaN, and scaled_duration would pass it
    // off as a clamped or zero length.
    if (*divisor == 0) return Value();
    const Duration& d = l.as_duration();
    return scaled_duration(duration_seconds(d) / *divisor);
  }
  // Pairs with a time on some side and no branch above, such as instant plus instant or an integer
  // division or remainder, are settled as Null.
  return Value();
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
      // The number as written is scaled together with the magnitude so the two keep telling the
      // same amount: magnitude 5000 written as 5, times 3, becomes 15000 written as 15.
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
      // A Text counts when it splits into a number and a unit under the resolver, so a quantity
      // can be added to its written form. A bare Integer or Float carries no unit and reads as
      // none, which makes the whole sum Null.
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
  // Doubles stand ready for results that leave the 64-bit range: the largest integer plus 1
  // overflows and comes back as the Float 9223372036854775808.0 instead of wrapping.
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
      // Plain division gives a Float even when it comes out even, 6 / 2 being 3.0; dividing by
      // zero follows IEEE, with an infinity, or NaN for 0 / 0.
      return Value::real(fa / fb);
    case ArithOp::Idiv:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      // The one quotient that does not fit: negating the smallest integer overflows and is
      // undefined in C++, so the value is given as a Float.
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return Value::real(9223372036854775808.0);
      // C++ cuts toward zero, so -7 by 2 is -3, and the remainder below takes the sign of the left
      // side, -1.
      return Value::integer(a / b);
    case ArithOp::Mod:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      // The remainder is 0 by arithmetic, but C++ leaves the % undefined when its quotient
      // overflows.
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
      // Tested before dividing, so integer division by zero is NaN for floats as it is for
      // integers, and not the infinity that plain division can give.
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      const double q = std::trunc(a / b);
      // A NaN, as from infinity by infinity, or a quotient above 2^63 in magnitude stays a Float;
      // others become an Integer, 7.5 by 2 going from 3.75 to 3.
      if (std::isnan(q) || std::fabs(q) > 9223372036854775808.0) return Value::real(q);
      return Value::integer(saturating_f64_to_i64(q));
    }
    case ArithOp::Mod:
      if (b == 0) return Value::real(std::numeric_limits<double>::quiet_NaN());
      // Like the integer remainder, fmod keeps the sign of the left side: -7.5 by 2 is -1.5.
      return Value::real(std::fmod(a, b));
    default:
      return Value();
  }
}

// Kinds other than these three, Null among them, give none, which apply_scalar_arithmetic turns
// into Null. A Text is read with the point as decimal sign.
std::optional<Value> arith_number_of(const Value& v) {
  if (v.is(ValueTag::Integer) || v.is(ValueTag::Float)) return v;
  if (v.is(ValueTag::Text)) return read_number(v.as_text(), DecimalConvention::Point);
  return std::nullopt;
}

}  // namespace

std::optional<Value> apply_temporal_arithmetic(ArithOp op, const Value& l, const Value& r, const UnitResolver& units) {
  const bool lt = is_temporal(l), rt = is_temporal(r);
  if (!lt && !rt) return std::nullopt;
  // With a time on one side, the other may be a Text that spells a time. Multiplication, and
  // division of a time, want a number there, so they skip the reading and leave a Text such as "2"
  // to plain_number.
  if (lt != rt) {
    const bool reads = op == ArithOp::Add || op == ArithOp::Sub || op == ArithOp::Idiv || op == ArithOp::Mod ||
                       (op == ArithOp::Div && rt);
    if (reads) {
      if (std::optional<Value> other = to_time_value(lt ? r : l, units)) {
        return lt ? temporal_pairing(op, l, *other) : temporal_pairing(op, *other, r);
      }
    }
  }
  return temporal_pairing(op, l, r);
}

std::optional<Value> to_time_value(const Value& v, const UnitResolver& units) {
  if (is_temporal(v)) return v;
  if (!v.is(ValueTag::Text)) return std::nullopt;
  return read_temporal_text(v.as_text(), units);
}

Value apply_scalar_arithmetic(ArithOp op, const Value& left, const Value& right, const UnitResolver& units) {
  // A value here, even Null, ends the matter; none means that neither side is a time or that the
  // partner was no number.
  if (std::optional<Value> temporal = apply_temporal_arithmetic(op, left, right, units)) return std::move(*temporal);
  if (left.is(ValueTag::Quantity) || right.is(ValueTag::Quantity)) return quantity_arithmetic(op, left, right, units);
  const std::optional<Value> a = arith_number_of(left);
  const std::optional<Value> b = arith_number_of(right);
  if (!a || !b) return Value();
  // Two Integers stay exact unless they overflow. One Float on either side turns both into
  // doubles, so an integer above 2^53 may be rounded.
  if (a->is(ValueTag::Integer) && b->is(ValueTag::Integer)) return integer_arithmetic(op, a->as_int(), b->as_int());
  return float_arithmetic(op, *value_as_f64(*a), *value_as_f64(*b));
}

std::string record_field_list(const Fields& fields) {
  std::string out;
  for (const Field& f : fields) {
    // The address test covers a first field with an empty name, which leaves the string empty: the
    // names "" and b give ", b".
    if (!out.empty() || &f != &fields.front()) out += ", ";
    out += f.name;
  }
  return out;
}

// Checks the names from the iterator onward and moves the caller's iterator along. On false it
// stands just past the field that was not found, so a caller can call again to look for the next
// one; on true it has reached the end.
bool field_names_all_present(Fields::const_iterator& it, Fields::const_iterator end, const Fields& other) {
  if (it == end) return true;
  if (other.empty()) {
    ++it;
    return false;
  }
  for (; it != end;) {
    const std::string& name = (it++)->name;
    const bool found = std::any_of(other.begin(), other.end(), [&](const Field& f) { return f.name == name; });
    if (!found) return false;
  }
  return true;
}

// The view borrows the table's rows, so the value must outlive it. A header, no rows or an empty
// first row rules a matrix out.
std::optional<MatrixView> numeric_matrix_view(const Value& value) {
  if (!value.is(ValueTag::Table)) return std::nullopt;
  const TableData& table = value.as_table();
  if (table.header || table.rows.empty() || table.rows.front().empty()) return std::nullopt;
  const std::size_t c = table.rows.front().size();
  for (const std::vector<Value>& row : table.rows) {
    // Every row exactly c cells, so a dot product never reads past a short row.
    if (row.size() != c) return std::nullopt;
    for (const Value& cell : row) {
      if (cell.is_null()) return std::nullopt;
    }
  }
  // The first row holds no Null, so its kinds are the column types.
  for (const Value& cell : table.rows.front()) {
    if (!cell.is(ValueTag::Integer) && !cell.is(ValueTag::Float)) return std::nullopt;
  }
  return MatrixView{&table.rows, table.rows.size(), c};
}

// Starts from Integer 0, so integer inputs give an Integer sum unless it overflows: [1, 2, 3] by
// [4, 5, 6] runs 4, 14, 32. Surplus elements of the longer side are ignored, so a caller that
// minds must compare lengths first.
Value dot_product(std::span<const Value> left, std::span<const Value> right, const UnitResolver& units) {
  Value sum = Value::integer(0);
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    sum = apply_scalar_arithmetic(ArithOp::Add, sum, apply_scalar_arithmetic(ArithOp::Mul, left[i], right[i], units),
                                  units);
  }
  return sum;
}

// Relies on the left column count matching the right row count, which matrix_product checks
// beforehand. A 2×3 by a 3×4 matrix gives 2 rows of 4 cells.
std::vector<std::vector<Value>> matrix_product_rows(const MatrixView& left, const MatrixView& right,
                                                    const UnitResolver& units) {
  // The right matrix's columns laid out once as rows.
  const std::vector<std::vector<Value>> columns = transpose_columns(*right.rows, 0, right.column_count);
  std::vector<std::vector<Value>> out;
  out.reserve(left.row_count);
  for (const std::vector<Value>& row : *left.rows) {
    std::vector<Value> cells;
    cells.reserve(columns.size());
    for (const std::vector<Value>& column : columns) cells.push_back(dot_product(row, column, units));
    out.push_back(std::move(cells));
  }
  return out;
}

namespace {

// The kinds that take part when a container meets a scalar. Text is left out even though a lone
// Text may read as a number, so the cell "12" stays text when a table is doubled.
bool is_numeric_member(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
    case ValueTag::Float:
    case ValueTag::Instant:
    case ValueTag::Duration:
    case ValueTag::Quantity:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Combines the scalar with the numeric and time cells and copies the others, Null and nested
// containers included. Row lengths are kept. The flag settles the side of the scalar, which
// matters for 10 - cell against cell - 10.
std::vector<std::vector<Value>> broadcast_rows(const std::vector<std::vector<Value>>& rows, const Value& scalar,
                                               ArithOp op, bool scalar_first, const UnitResolver& units) {
  std::vector<std::vector<Value>> out;
  out.reserve(rows.size());
  for (const std::vector<Value>& row : rows) {
    std::vector<Value> cells;
    cells.reserve(row.size());
    for (const Value& cell : row) {
      if (!is_numeric_member(cell)) {
        cells.push_back(cell);
      } else {
        cells.push_back(scalar_first ? apply_scalar_arithmetic(op, scalar, cell, units)
                                     : apply_scalar_arithmetic(op, cell, scalar, units));
      }
    }
    out.push_back(std::move(cells));
  }
  return out;
}

namespace {

using ArithResult = std::expected<Value, std::string>;

std::string arith_name(ArithOp op) { return std::string(arith_op_text(op)); }

ArithResult arith_at(ArithOp op, const Value& left, const Value& right, const UnitResolver& units,
                     std::size_t depth);

// The one loop of element results: `pair(i)` gives the operands of element i.
template <typename Pair>
std::expected<List, std::string> collect_elements(ArithOp op, std::size_t count, Pair pair,
                                                  const UnitResolver& units, std::size_t depth) {
  List out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The pair holds pointers, so operands are not copied. The first error ends the loop, and the
    // results gathered so far are dropped.
    const auto [l, r] = pair(i);
    ArithResult v = arith_at(op, *l, *r, units, depth);
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

std::expected<List, std::string> arith_pairwise(ArithOp op, const List& left, const List& right, const UnitResolver& units,
                                          std::size_t depth) {
  // Stops at the shorter list. list_against_list turns away unequal lengths before it gets here,
  // while table rows rely on the cut.
  return collect_elements(
      op, std::min(left.size(), right.size()), [&](std::size_t i) { return std::pair{&left[i], &right[i]}; }, units,
      depth);
}

std::expected<List, std::string> against_each(ArithOp op, const List& items, const Value& value, bool value_first,
                                              const UnitResolver& units, std::size_t depth) {
  return collect_elements(
      op, items.size(),
      [&](std::size_t i) { return value_first ? std::pair{&value, &items[i]} : std::pair{&items[i], &value}; },
      units, depth);
}

ArithResult arith_list_of(std::expected<List, std::string> items) {
  if (!items) return std::unexpected(std::move(items.error()));
  return list_value(std::move(*items));
}

bool arith_all_lists(const List& items) {
  // The emptiness test is needed because all_of is true for no items: [] against [1, 2] would
  // otherwise be spread over nothing and give [], where now it reaches the length error.
  return !items.empty() && std::all_of(items.begin(), items.end(), [](const Value& v) { return v.is(ValueTag::List); });
}

bool arith_no_lists(const List& items) {
  return std::none_of(items.begin(), items.end(), [](const Value& v) { return v.is(ValueTag::List); });
}

ArithResult list_against_list(ArithOp op, const List& l, const List& r, const Value& left, const Value& right,
                              const UnitResolver& units, std::size_t depth) {
  // A flat list against a list of lists is applied to each inner list: [[1, 2], [3, 4]] + [10, 20]
  // pairs [10, 20] with both and gives [[11, 22], [13, 24]]. This comes before the length check,
  // because the outer lengths need not agree.
  if (arith_all_lists(l) && arith_no_lists(r)) return arith_list_of(against_each(op, l, right, false, units, depth));
  if (arith_no_lists(l) && arith_all_lists(r)) return arith_list_of(against_each(op, r, left, true, units, depth));
  if (l.size() != r.size()) {
    return std::unexpected(arith_name(op) + ": lists of " + std::to_string(l.size()) + " and " +
                           std::to_string(r.size()) + " elements differ in shape");
  }
  return arith_list_of(arith_pairwise(op, l, r, units, depth));
}

// A member of a list or record beside a scalar: numbers combine, containers
// recurse, anything else stays as it is.
ArithResult member_against_scalar(ArithOp op, const Value& member, const Value& scalar, bool scalar_first,
                                  const UnitResolver& units, std::size_t depth) {
  if (is_container(member)) {
    return scalar_first ? arith_at(op, scalar, member, units, depth) : arith_at(op, member, scalar, units, depth);
  }
  if (!is_numeric_member(member)) return member;
  return scalar_first ? apply_scalar_arithmetic(op, scalar, member, units)
                      : apply_scalar_arithmetic(op, member, scalar, units);
}

// The container is a List or a Record; arith_at deals with tables before calling. [1, "a", [2]]
// times 3 gives [3, "a", [6]].
ArithResult scalar_against_members(ArithOp op, const Value& container, const Value& scalar, bool scalar_first,
                                   const UnitResolver& units, std::size_t depth) {
  if (container.is(ValueTag::List)) {
    const List& items = container.as_list();
    List out;
    out.reserve(items.size());
    for (const Value& item : items) {
      ArithResult v = member_against_scalar(op, item, scalar, scalar_first, units, depth);
      if (!v) return v;
      out.push_back(std::move(*v));
    }
    return list_value(std::move(out));
  }
  const Fields& fields = container.as_record();
  Fields out;
  out.reserve(fields.size());
  for (const Field& f : fields) {
    ArithResult v = member_against_scalar(op, f.value, scalar, scalar_first, units, depth);
    if (!v) return v;
    out.push_back(Field{f.name, std::move(*v)});
  }
  return Value::record(std::move(out));
}

ArithResult record_against_record(ArithOp op, const Fields& l, const Fields& r, const UnitResolver& units,
                                  std::size_t depth) {
  Fields::const_iterator it = l.begin();
  if (l.size() != r.size() || !field_names_all_present(it, l.end(), r)) {
    return std::unexpected(arith_name(op) + ": the records differ in shape, fields " + record_field_list(l) +
                           " and " + record_field_list(r));
  }
  Fields out;
  out.reserve(l.size());
  for (const Field& f : l) {
    // The check above found this name on the right, so the search does not come back empty. Fields
    // pair by name in the left's order: {a: 1, b: 2} + {b: 10, a: 20} gives {a: 21, b: 12}.
    const auto same = std::find_if(r.begin(), r.end(), [&](const Field& g) { return g.name == f.name; });
    ArithResult v = arith_at(op, f.value, same->value, units, depth);
    if (!v) return v;
    out.push_back(Field{f.name, std::move(*v)});
  }
  return Value::record(std::move(out));
}

ArithResult list_against_record(ArithOp op, const List& coords, const Fields& fields, bool list_first,
                                const UnitResolver& units, std::size_t depth) {
  if (coords.size() != fields.size()) {
    return std::unexpected(arith_name(op) + ": a list of " + std::to_string(coords.size()) + " against a record of " +
                           std::to_string(fields.size()) + " fields: a list goes coordinate by field");
  }
  Fields out;
  out.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Value& coord = coords[i];
    const Field& f = fields[i];
    // A Null on either side leaves the field as it is, which is how a caller skips a field: [1,
    // null] + {x: 5, name: "a"} gives {x: 6, name: "a"}.
    if (coord.is_null() || f.value.is_null()) {
      out.push_back(f);
      continue;
    }
    // A real coordinate aimed at a text field is an error, whereas a scalar spread over a record
    // passes such fields by.
    if (!is_container(f.value) && !is_numeric_member(f.value)) {
      return std::unexpected(arith_name(op) + ": field '" + f.name + "' is " + describe_value_shape(f.value) +
                             " and takes no " + arith_name(op));
    }
    ArithResult v =
        list_first ? arith_at(op, coord, f.value, units, depth) : arith_at(op, f.value, coord, units, depth);
    if (!v) return v;
    out.push_back(Field{f.name, std::move(*v)});
  }
  return Value::record(std::move(out));
}

std::string arith_table_shape(const TableData& t) {
  return std::to_string(t.rows.size()) + "\u00d7" + std::to_string(t.column_count());
}

ArithResult table_against_table(ArithOp op, const TableData& l, const TableData& r, const UnitResolver& units,
                                std::size_t depth) {
  const bool same_form = (!l.header && !r.header) || (l.header && r.header && *l.header == *r.header);
  if (!same_form || l.rows.size() != r.rows.size() || l.column_count() != r.column_count()) {
    return std::unexpected(arith_name(op) + ": the tables differ in shape, " + arith_table_shape(l) + " and " +
                           arith_table_shape(r) + (same_form ? "" : " (and in their headers)"));
  }
  TableData out;
  out.header = l.header;
  out.rows.reserve(l.rows.size());
  for (std::size_t i = 0; i < l.rows.size(); ++i) {
    // Rows may differ in length: cells pair as far as both rows reach.
    const std::vector<Value>& a = l.rows[i];
    const std::vector<Value>& b = r.rows[i];
    std::expected<List, std::string> cells = arith_pairwise(op, a, b, units, depth);
    if (!cells) return std::unexpected(std::move(cells.error()));
    out.rows.push_back(std::move(*cells));
  }
  return table_value(std::move(out));
}

constexpr const char* arith_type_words[] = {"boolean", "integer", "float", "instant", "duration", "period", "quantity",
                                      "text"};

ArithResult list_against_table(ArithOp op, const List& coords, const TableData& t, bool list_first,
                               const UnitResolver& units, std::size_t depth) {
  const std::size_t columns = t.column_count();
  if (coords.size() != columns) {
    return std::unexpected(arith_name(op) + ": a list of " + std::to_string(coords.size()) + " against a table of " +
                           std::to_string(columns) + " columns: a list goes coordinate by column");
  }
  const std::vector<std::uint8_t> codes = column_type_codes(t.rows, 0, columns);
  for (std::size_t j = 0; j < columns; ++j) {
    if (coords[j].is_null()) continue;
    const std::uint8_t code = j < codes.size() ? codes[j] : 7;
    // These codes are integer, float, instant, duration and quantity in the word list above, the
    // same kinds is_numeric_member accepts.
    if (code == 1 || code == 2 || code == 3 || code == 4 || code == 6) continue;
    const std::string name = t.header ? (*t.header)[j] : std::to_string(j + 1);
    return std::unexpected(arith_name(op) + ": column '" + name + "' is " + arith_type_words[code < 8 ? code : 7] +
                           " and takes no " + arith_name(op) + "; a null coordinate leaves it as it is");
  }
  TableData out;
  out.header = t.header;
  out.rows.reserve(t.rows.size());
  for (const std::vector<Value>& row : t.rows) {
    std::vector<Value> cells;
    cells.reserve(row.size());
    for (std::size_t j = 0; j < row.size(); ++j) {
      // Cells past the coordinates, under a null coordinate or Null themselves are copied, so the
      // bounds test has to come first.
      if (j >= coords.size() || coords[j].is_null() || row[j].is_null()) {
        cells.push_back(row[j]);
        continue;
      }
      ArithResult v =
          list_first ? arith_at(op, coords[j], row[j], units, depth) : arith_at(op, row[j], coords[j], units, depth);
      if (!v) return v;
      cells.push_back(std::move(*v));
    }
    out.rows.push_back(std::move(cells));
  }
  return table_value(std::move(out));
}

// Borrows the list's items, so the value must outlive the view. One element of another kind, a
// Null included, or an empty list gives none.
std::optional<std::span<const Value>> numeric_vector_view(const Value& v) {
  if (!v.is(ValueTag::List)) return std::nullopt;
  const List& items = v.as_list();
  if (items.empty()) return std::nullopt;
  for (const Value& item : items) {
    if (!item.is(ValueTag::Integer) && !item.is(ValueTag::Float)) return std::nullopt;
  }
  return std::span<const Value>(items);
}

std::string arith_dims(std::size_t r, std::size_t c) { return std::to_string(r) + "\u00d7" + std::to_string(c); }

ArithResult matrix_product(const Value& left, const Value& right, const UnitResolver& units) {
  const std::optional<MatrixView> ml = numeric_matrix_view(left);
  const std::optional<MatrixView> mr = numeric_matrix_view(right);
  // A side is looked at as a vector just when it is no matrix, so of the four combinations below
  // at most one applies.
  const std::optional<std::span<const Value>> vl = ml ? std::nullopt : numeric_vector_view(left);
  const std::optional<std::span<const Value>> vr = mr ? std::nullopt : numeric_vector_view(right);
  if (ml && vr) {
    // Checked here because dot_product would cut to the shorter side without a word. A 2×3 matrix
    // against a vector of 3 gives a list of 2.
    if (ml->column_count != vr->size()) {
      return std::unexpected("x: a matrix of " + arith_dims(ml->row_count, ml->column_count) + " against a vector of " +
                             std::to_string(vr->size()) + ": the inner dimensions differ (" +
                             std::to_string(ml->column_count) + " and " + std::to_string(vr->size()) + ")");
    }
    List out;
    out.reserve(ml->row_count);
    for (const std::vector<Value>& row : *ml->rows) out.push_back(dot_product(row, *vr, units));
    return list_value(std::move(out));
  }
  if (ml && mr) {
    if (ml->column_count != mr->row_count) {
      return std::unexpected("x: matrices of " + arith_dims(ml->row_count, ml->column_count) + " and " +
                             arith_dims(mr->row_count, mr->column_count) + ": the inner dimensions differ (" +
                             std::to_string(ml->column_count) + " and " + std::to_string(mr->row_count) + ")");
    }
    return table_value(TableData{matrix_product_rows(*ml, *mr, units), std::nullopt});
  }
  if (vl && mr) {
    if (vl->size() != mr->row_count) {
      return std::unexpected("x: a vector of " + std::to_string(vl->size()) + " against a matrix of " +
                             arith_dims(mr->row_count, mr->column_count) + ": the inner dimensions differ (" +
                             std::to_string(vl->size()) + " and " + std::to_string(mr->row_count) + ")");
    }
    // The vector meets the columns, so the matrix is turned once; a vector of 2 against a 2×3
    // matrix gives a list of 3.
    const std::vector<std::vector<Value>> columns = transpose_columns(*mr->rows, 0, mr->column_count);
    List out;
    out.reserve(columns.size());
    for (const std::vector<Value>& column : columns) out.push_back(dot_product(*vl, column, units));
    return list_value(std::move(out));
  }
  if (vl && vr) {
    if (vl->size() != vr->size()) {
      return std::unexpected("x: vectors of " + std::to_string(vl->size()) + " and " + std::to_string(vr->size()) +
                             ": the lengths differ");
    }
    return dot_product(*vl, *vr, units);
  }
  return std::unexpected(
      "x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list of numbers) "
      "on each side, not " +
      describe_value_shape(left) + " and " + describe_value_shape(right));
}

ArithResult arith_at(ArithOp op, const Value& left, const Value& right, const UnitResolver& units,
                     std::size_t depth) {
  // Taken before the scalar test, so x between two plain numbers ends in the matrix error instead
  // of a product.
  if (op == ArithOp::Times) return matrix_product(left, right, units);
  const bool lc = is_container(left), rc = is_container(right);
  if (!lc && !rc) return apply_scalar_arithmetic(op, left, right, units);
  // Queries can build nesting past the parser's bound: refuse instead of
  // recursing without end.
  if (depth >= arith_depth_limit) {
    return std::unexpected(arith_name(op) + ": the values are nested deeper than " +
                           std::to_string(arith_depth_limit) + " levels");
  }
  const std::size_t next = depth + 1;
  const ValueTag lt = left.tag(), rt = right.tag();
  using T = ValueTag;
  if ((lt == T::Record && rt == T::Table) || (lt == T::Table && rt == T::Record)) {
    return std::unexpected(arith_name(op) +
                           ": a record against a table has no rule; a list goes coordinate by column, a record of "
                           "one shape against a record");
  }
  if (lt == T::Table && rt == T::Table) return table_against_table(op, left.as_table(), right.as_table(), units, next);
  if (lt == T::List && rt == T::Table) return list_against_table(op, left.as_list(), right.as_table(), true, units, next);
  if (lt == T::Table && rt == T::List) {
    return list_against_table(op, right.as_list(), left.as_table(), false, units, next);
  }
  // With tables, lists and records on the other side handled, what faces the table here is a
  // scalar.
  if (lt == T::Table || rt == T::Table) {
    const bool scalar_first = rt == T::Table;
    const TableData& t = scalar_first ? right.as_table() : left.as_table();
    return table_value(
        TableData{broadcast_rows(t.rows, scalar_first ? left : right, op, scalar_first, units), t.header});
  }
  if (lt == T::List && rt == T::Record) {
    return list_against_record(op, left.as_list(), right.as_record(), true, units, next);
  }
  if (lt == T::Record && rt == T::List) {
    return list_against_record(op, right.as_list(), left.as_record(), false, units, next);
  }
  if (lt == T::Record && rt == T::Record) return record_against_record(op, left.as_record(), right.as_record(), units, next);
  if (!lc) return scalar_against_members(op, right, left, true, units, next);
  if (!rc) return scalar_against_members(op, left, right, false, units, next);
  // Two lists are what remains. They are passed both as items and as whole values, because a flat
  // list may be applied whole to each inner list.
  return list_against_list(op, left.as_list(), right.as_list(), left, right, units, next);
}

}  // namespace

std::expected<Value, std::string> apply_arithmetic(ArithOp op, const Value& left, const Value& right,
                                                   const UnitResolver& units) {
  return arith_at(op, left, right, units, 0);
}

std::expected<List, std::string> elementwise_arithmetic(ArithOp op, const List& left, const List& right,
                                                        const UnitResolver& units) {
  // Unlike apply_arithmetic on two lists, this pairs by position up to the shorter length, with no
  // length error and no spreading over inner lists at this level.
  return arith_pairwise(op, left, right, units, 0);
}

std::expected<List, std::string> elementwise_arithmetic(ArithOp op, const List& items, const Value& value,
                                                        bool value_first, const UnitResolver& units) {
  // The value is combined whole with each item, so a list as value is not paired off against the
  // items at this level. A Text item goes to the scalar rules and may read as a number, where
  // apply_arithmetic with a scalar would leave it as it is.
  return against_each(op, items, value, value_first, units, 0);
}

}  // namespace nilvo

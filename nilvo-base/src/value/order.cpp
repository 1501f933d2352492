/*
 * Gives values two separate relations. The sort order reduces a value to a SortKey, a class number
 * with the payload for that class, and then compares and hashes keys alone; equality and its hash
 * work on the values themselves, tags included. So Integer 1 and Float 1.0 tie in compare_values
 * but are not values_equal. Each hash has to stay in step with its own relation: what compares
 * equal must feed the same bytes.
 */
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/src/value/equality_hash.hpp"

#include "nilvo-base/src/number/number.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <cstdio>
#include <vector>

namespace nilvo {

namespace {

// The integer a double stands for, or 0 when it has none: 3.0 gives 3, 2.5 gives 0. The bound lies
// just under 2^63, about 9.223e18, so the conversion stays in range; NaN and the infinities fail
// the first test.
std::int64_t exact_of(double x) {
  if (std::fabs(x) < 9.2e18 && std::trunc(x) == x) return saturating_f64_to_i64(x);
  return 0;
}

// Class 2 is shared by integers, floats, quantities, instants, durations and texts that read as
// one of these, so they all sort on one numeric scale.
SortKey number_key(double approx) {
  SortKey k;
  k.cls = 2;
  k.approx = approx;
  k.exact = exact_of(approx);
  return k;
}

// One second and 500000000 nanos give 1.5.
double seconds_of(std::int64_t seconds, std::uint32_t nanos) {
  return static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
}

// Tries the readings in a fixed order and the first that succeeds decides the key. The text "10"
// therefore sorts after "9" as a number, and a quantity text is ordered by its magnitude alone.
// Text that fits no reading becomes class 4 and sorts by its bytes.
SortKey text_key(const std::string& text, const UnitResolver& resolver) {
  if (std::optional<Value> n = read_number(text, DecimalConvention::Point)) {
    return number_key(n->is(ValueTag::Integer) ? static_cast<double>(n->as_int()) : n->as_float());
  }
  if (std::optional<QuantityParts> q = split_quantity_text(text, resolver)) return number_key(q->magnitude);
  if (std::optional<Duration> d = parse_iso_duration(text)) return number_key(seconds_of(d->seconds, d->nanos));
  if (std::optional<Instant> i = parse_instant(text)) return number_key(seconds_of(i->seconds, i->nanos));
  SortKey k;
  k.cls = 4;
  k.text = text;
  return k;
}

}  // namespace

// Maps a double to an integer whose signed order is the numeric order. Negative doubles have bit
// patterns that grow with magnitude, so all bits but the sign are flipped: -2.0 then falls below
// -1.0. -0.0 becomes -1, just under the 0 of 0.0, and a NaN gets a definite place too.
std::int64_t total_order_bits(double x) noexcept {
  auto k = std::bit_cast<std::int64_t>(x);
  if (k < 0) k ^= std::numeric_limits<std::int64_t>::max();
  return k;
}

// The class numbers fix the order between kinds: null, booleans, numbers, periods, plain text,
// lists, and last records, tables and library values. The resolver matters only for text, which
// may hold a quantity.
SortKey value_sort_key(const Value& v, const UnitResolver& resolver) {
  SortKey k;
  switch (v.tag()) {
    case ValueTag::Null:
      return k;
    case ValueTag::Boolean:
      k.cls = 1;
      k.boolean = v.as_bool();
      return k;
    case ValueTag::Integer:
      k.cls = 2;
      k.approx = static_cast<double>(v.as_int());
      // Keeps what the double loses: 9007199254740993 and 9007199254740992 have the same approx
      // and differ only here.
      k.exact = v.as_int();
      return k;
    case ValueTag::Float:
      return number_key(v.as_float());
    case ValueTag::Text:
      return text_key(v.as_text(), resolver);
    case ValueTag::List:
      k.cls = 5;
      k.text = display_text(v);
      return k;
    case ValueTag::Record:
      k.cls = 6;
      k.text = display_text(v);
      return k;
    case ValueTag::Table:
      k.cls = 6;
      // The leading zero byte keeps tables and library values apart from records, whose display
      // text shares class 6. It is built as a one-character string because a zero inside a literal
      // would end it.
      k.text = std::string(1, '\0') + "table:" + table_literal_text(v.as_table());
      return k;
    case ValueTag::Instant:
      return number_key(seconds_of(v.as_instant().seconds, v.as_instant().nanos));
    case ValueTag::Duration:
      return number_key(seconds_of(v.as_duration().seconds, v.as_duration().nanos));
    case ValueTag::Period:
      k.cls = 3;
      k.start = v.as_period().start;
      k.grain = static_cast<std::uint8_t>(v.as_period().grain);
      return k;
    case ValueTag::Quantity:
      // The unit is not part of the key, so quantities with equal magnitudes tie whatever their
      // units.
      return number_key(v.as_quantity().magnitude);
    case ValueTag::LibraryValue: {
      char address[32];
      // The key is the object's address: two handles to one object tie, and the order between
      // objects says nothing about their contents and may change from run to run.
      std::snprintf(address, sizeof address, "%p", static_cast<const void*>(v.as_library().get()));
      k.cls = 6;
      k.text = std::string(1, '\0') + "foreign:" + address;
      return k;
    }
  }
  return k;
}

std::strong_ordering compare_sort_keys(const SortKey& a, const SortKey& b) {
  // Payloads are compared only within one class; across classes the other members hold nothing
  // comparable.
  if (a.cls != b.cls) return a.cls <=> b.cls;
  switch (a.cls) {
    case 0:
      return std::strong_ordering::equal;
    case 1:
      return a.boolean <=> b.boolean;
    case 2: {
      // total_order_bits would put -0.0 below 0.0; this makes the two zeros tie.
      if (a.approx == 0 && b.approx == 0) return a.exact <=> b.exact;
      const auto order = total_order_bits(a.approx) <=> total_order_bits(b.approx);
      if (order != 0) return order;
      // Reached when both doubles are identical, so that large integers rounded to the same double
      // still order by their true values.
      return a.exact <=> b.exact;
    }
    case 3:
      if (a.start != b.start) return a.start <=> b.start;
      return a.grain <=> b.grain;
    default: {
      // Byte order of unsigned bytes, then length.
      const int c = a.text.compare(b.text);
      return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
  }
}

std::strong_ordering compare_values(const Value& a, const Value& b, const UnitResolver& resolver) {
  return compare_sort_keys(value_sort_key(a, resolver), value_sort_key(b, resolver));
}

bool values_equal_key(const SortKey& a, const SortKey& b) { return compare_sort_keys(a, b) == 0; }

// Feeds the members that compare_sort_keys looks at for the class, and no others, so keys that tie
// give the same bytes.
void feed_sort_key(SipHash13& hash, const SortKey& key) noexcept {
  hash.write_byte(key.cls);
  switch (key.cls) {
    case 0:
      return;
    case 1:
      hash.write_byte(key.boolean ? 1 : 0);
      return;
    case 2: {
      // -0.0 and 0 compare equal, so they must share a bucket.
      const double approx = key.approx == 0 ? 0.0 : key.approx;
      hash.write_u64(std::bit_cast<std::uint64_t>(approx));
      hash.write_u64(static_cast<std::uint64_t>(key.exact));
      return;
    }
    case 3:
      hash.write_u64(static_cast<std::uint64_t>(key.start));
      hash.write_byte(key.grain);
      return;
    default:
      hash.write(key.text);
      // An end mark after the text, using a byte that UTF-8 never contains, so neighbouring keys
      // in a list do not run together.
      hash.write_byte(0xFF);
      return;
  }
}

// The length goes in first, and the keys follow in order, so the hash depends on position as
// SortKeyListEqual does.
std::size_t SortKeyListHash::operator()(std::span<const SortKey> list) const noexcept {
  SipHash13 hash(keys);
  hash.write_u64(list.size());
  for (const SortKey& key : list) feed_sort_key(hash, key);
  return static_cast<std::size_t>(hash.finish());
}

bool SortKeyListEqual::operator()(const std::vector<SortKey>& a, const std::vector<SortKey>& b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!values_equal_key(a[i], b[i])) return false;
  return true;
}

namespace {

bool same_optional_offset(const Instant& a, const Instant& b) { return a.offset == b.offset; }

// Compares the payloads of two values of the same variant; pushes the pairs
// of children still to compare.
bool shallow_equal(const Value& a, const Value& b, std::vector<std::pair<const Value*, const Value*>>& todo) {
  // Values of different variants are never equal, even Integer 1 and Float 1.0.
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Null:
      return true;
    case ValueTag::Boolean:
      return a.as_bool() == b.as_bool();
    case ValueTag::Integer:
      return a.as_int() == b.as_int();
    case ValueTag::Float:
      // Plain double comparison: 0.0 equals -0.0, and a NaN equals nothing.
      return a.as_float() == b.as_float();
    case ValueTag::Text:
      return a.as_text() == b.as_text();
    case ValueTag::List: {
      const List& x = a.as_list();
      const List& y = b.as_list();
      // Shared storage settles it without queuing any items.
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) todo.emplace_back(&x[i], &y[i]);
      return true;
    }
    case ValueTag::Record: {
      const Fields& x = a.as_record();
      const Fields& y = b.as_record();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Fields are matched by position, so the same fields in another order make a different
        // record.
        if (x[i].name != y[i].name) return false;
        todo.emplace_back(&x[i].value, &y[i].value);
      }
      return true;
    }
    case ValueTag::Table: {
      const TableData& x = a.as_table();
      const TableData& y = b.as_table();
      if (&x == &y) return true;
      if (x.header != y.header) return false;
      if (x.rows.size() != y.rows.size()) return false;
      for (std::size_t r = 0; r < x.rows.size(); ++r) {
        if (x.rows[r].size() != y.rows[r].size()) return false;
        for (std::size_t c = 0; c < x.rows[r].size(); ++c) todo.emplace_back(&x.rows[r][c], &y.rows[r][c]);
      }
      return true;
    }
    case ValueTag::Instant:
      // Instants with the same seconds and nanos but different offsets are unequal here, although
      // their sort keys tie.
      return a.as_instant().seconds == b.as_instant().seconds && a.as_instant().nanos == b.as_instant().nanos &&
             same_optional_offset(a.as_instant(), b.as_instant());
    case ValueTag::Duration:
      return a.as_duration() == b.as_duration();
    case ValueTag::Period:
      return a.as_period() == b.as_period();
    case ValueTag::Quantity:
      return quantities_equal(a.as_quantity(), b.as_quantity());
    case ValueTag::LibraryValue:
      // Compares the handles, not what the library objects contain.
      return a.as_library() == b.as_library();
  }
  return false;
}

}  // namespace

// Works through a list of pairs instead of recursing, so deep nesting costs heap and not call
// stack. The pairs point into `a` and `b`, and the first mismatch ends the walk.
bool values_equal(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> todo;
  todo.emplace_back(&a, &b);
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (!shallow_equal(*x, *y, todo)) return false;
  }
  return true;
}

namespace {

// What `values_equal` compares of a value without looking into its items;
// lists, records and tables give their tag and size only.
void feed_shallow(SipHash13& hash, const Value& value) noexcept {
  // The tag goes in first, which matches equality: values of different variants never need the
  // same hash.
  hash.write_byte(static_cast<unsigned char>(value.tag()));
  switch (value.tag()) {
    case ValueTag::Null:
    case ValueTag::Duration:
    case ValueTag::Period:
    case ValueTag::LibraryValue:
      // These give their tag alone, so all values of one such variant share a hash at this level
      // and equality tells them apart.
      return;
    case ValueTag::Boolean:
      hash.write_byte(value.as_bool() ? 1 : 0);
      return;
    case ValueTag::Integer:
      hash.write_u64(static_cast<std::uint64_t>(value.as_int()));
      return;
    case ValueTag::Float: {
      // -0.0 equals 0.0 and must share its bucket.
      const double x = value.as_float() == 0 ? 0.0 : value.as_float();
      hash.write_u64(std::bit_cast<std::uint64_t>(x));
      return;
    }
    case ValueTag::Text:
      hash.write_u64(value.as_text().size());
      hash.write(value.as_text());
      return;
    case ValueTag::List:
      hash.write_u64(value.as_list().size());
      return;
    case ValueTag::Record:
      hash.write_u64(value.as_record().size());
      return;
    case ValueTag::Table:
      // Only the row count is fed; header and cells are left to equality.
      hash.write_u64(value.as_table().rows.size());
      return;
    case ValueTag::Instant:
      hash.write_u64(static_cast<std::uint64_t>(value.as_instant().seconds));
      hash.write_u64(value.as_instant().nanos);
      return;
    case ValueTag::Quantity:
      // The magnitude is left out, so quantities of one unit collide and quantities_equal decides
      // between them.
      hash.write_u64(value.as_quantity().unit.size());
      hash.write(value.as_quantity().unit);
      return;
  }
}

}  // namespace

// Adds one level of items for lists and records; nested containers inside them give just tag and
// size, so [[1]] and [[2]] collide. Hashes can be compared only between hashers holding the same
// keys.
std::size_t ValueEqualityHash::operator()(const Value& value) const noexcept {
  SipHash13 hash(keys);
  feed_shallow(hash, value);
  if (value.is(ValueTag::List)) {
    for (const Value& item : value.as_list()) feed_shallow(hash, item);
  } else if (value.is(ValueTag::Record)) {
    for (const Field& field : value.as_record()) {
      // The length before the name marks where it ends, so bytes cannot shift between a name and
      // what follows.
      hash.write_u64(field.name.size());
      hash.write(field.name);
      feed_shallow(hash, field.value);
    }
  }
  return static_cast<std::size_t>(hash.finish());
}

// Gives both magnitudes in the order of the arguments when at least one side is a quantity. A
// plain number takes the other side's unit: 5 kg against 3 gives 5 and 3. Two different units, a
// side that is not a number, or no quantity at all give nothing, and no unit is converted.
std::optional<std::pair<double, double>> quantity_operands(const Value& a, const Value& b,
                                                           const UnitResolver& resolver) {
  std::optional<QuantityReading> qa = read_quantity(a, resolver);
  std::optional<QuantityReading> qb = read_quantity(b, resolver);
  if (!qa && !qb) return std::nullopt;
  if (qa && qb) {
    if (qa->unit != qb->unit) return std::nullopt;
    return std::pair{qa->magnitude, qb->magnitude};
  }
  if (qa) {
    std::optional<double> other = value_as_f64(b);
    if (!other) return std::nullopt;
    return std::pair{qa->magnitude, *other};
  }
  std::optional<double> other = value_as_f64(a);
  if (!other) return std::nullopt;
  return std::pair{*other, qb->magnitude};
}

// Accepts a Quantity value or a text that splits into magnitude and unit under the resolver; any
// other kind gives nothing.
std::optional<QuantityReading> read_quantity(const Value& v, const UnitResolver& resolver) {
  if (v.is(ValueTag::Quantity)) return QuantityReading{v.as_quantity().unit, v.as_quantity().magnitude};
  if (v.is(ValueTag::Text)) {
    if (std::optional<QuantityParts> q = split_quantity_text(v.as_text(), resolver)) {
      return QuantityReading{std::move(q->unit), q->magnitude};
    }
  }
  return std::nullopt;
}

}  // namespace nilvo

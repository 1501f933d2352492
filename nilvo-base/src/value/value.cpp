/*
 * Gives the dynamic value its teardown, its copy-on-write access, its conversions to numbers,
 * times and lists, and a few helpers for origins and references. The destructor calls
 * `take_apart`, which empties nested lists, records and tables through a work list instead of the
 * call stack. Lists and tables sit behind shared handles, so both teardown and mutation look at
 * the holder count before touching the contents. The `value_as_*` conversions switch on the tag,
 * hand texts to the matching parser and answer `nullopt` for kinds they do not take.
 */
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/src/number/number.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace nilvo {

// ---------------------------------------------------------------- the value

namespace {

// Moves the children of `v` onto `stack` when `v` is their last holder, so
// that destroying `v` itself recurses no further.
void detach_children(Value& v, std::vector<Value>& stack) {
  auto& s = v.storage();
  if (auto* list = std::get_if<ListHandle>(&s)) {
    // A moved-from value keeps its tag but has an empty handle, hence the null test. A list with
    // other holders is left alone, since moving its items out would empty it for them too.
    if (*list && list->use_count() == 1) {
      for (Value& item : **list) stack.push_back(std::move(item));
      (*list)->clear();
    }
  } else if (auto* fields = std::get_if<Fields>(&s)) {
    // Fields are stored inline, so this value is their sole holder and no count is needed.
    for (Field& f : *fields) stack.push_back(std::move(f.value));
    fields->clear();
  } else if (auto* table = std::get_if<TableHandle>(&s)) {
    if (*table && table->use_count() == 1) {
      for (auto& row : (*table)->rows) {
        for (Value& cell : row) stack.push_back(std::move(cell));
      }
      (*table)->rows.clear();
    }
  }
}

// The conditions mirror the branches of `detach_children`. If one changes, change the other, or
// nested values would fall back to recursive destruction.
bool has_nested_children(const Value& v) {
  const auto& s = v.storage();
  if (auto* list = std::get_if<ListHandle>(&s)) return *list && list->use_count() == 1 && !(*list)->empty();
  if (auto* fields = std::get_if<Fields>(&s)) return !fields->empty();
  if (auto* table = std::get_if<TableHandle>(&s)) return *table && table->use_count() == 1 && !(*table)->rows.empty();
  return false;
}

}  // namespace

// The destructor tells the holders of values by their places in the storage.
static_assert(std::is_same_v<std::variant_alternative_t<5, Value::Storage>, ListHandle> &&
              std::is_same_v<std::variant_alternative_t<6, Value::Storage>, Fields> &&
              std::is_same_v<std::variant_alternative_t<7, Value::Storage>, TableHandle>);

void Value::take_apart() noexcept {
  // Each `top` below runs the destructor again at the end of its pass. By then its children are
  // detached or shared, so this test ends that inner call at once and the depth of calls stays
  // constant.
  if (!has_nested_children(*this)) return;
  std::vector<Value> stack;
  detach_children(*this, stack);
  while (!stack.empty()) {
    // Moved out before the pop because `detach_children` pushes onto the same vector, which may
    // reallocate and would invalidate a reference to its back.
    Value top = std::move(stack.back());
    stack.pop_back();
    detach_children(top, stack);
    // `top` now holds no children of its own and is destroyed flat.
  }
}

Value Value::quantity(Quantity q) {
  return Value(Storage(std::in_place_index<11>, std::make_shared<const Quantity>(std::move(q))));
}

// Returns a list held by this value alone; another tag throws `std::bad_variant_access`. Copying
// the value afterwards shares the list again, so a reference kept from before would then write
// into both; call this again before further changes.
List& Value::mutable_list() {
  ListHandle& handle = std::get<5>(storage_);
  if (!handle) {
    handle = std::make_shared<List>();
  } else if (handle.use_count() != 1) {
    // The copy is one level deep: nested lists and tables still share their handles and are copied
    // only when they are mutated in turn.
    handle = std::make_shared<List>(*handle);
  }
  return *handle;
}

TableData& Value::mutable_table() {
  TableHandle& handle = std::get<7>(storage_);
  if (!handle) {
    handle = std::make_shared<TableData>();
  } else if (handle.use_count() != 1) {
    handle = std::make_shared<TableData>(*handle);
  }
  return *handle;
}

std::size_t TableData::column_count() const {
  // A header that is present decides even when it is empty, giving 0 whatever the rows hold.
  if (header) return header->size();
  if (!rows.empty()) return rows.front().size();
  return 0;
}

Value list_value(List items) { return Value::list(std::make_shared<List>(std::move(items))); }

Value table_value(TableData table) { return Value::table(std::make_shared<TableData>(std::move(table))); }

Value byte_size_value(std::int64_t n) {
  Quantity q;
  // Counts beyond 2^53 may round to the nearest double.
  q.magnitude = static_cast<double>(n);
  q.unit = "B";
  return Value::quantity(std::move(q));
}

void record_push_field(Fields& fields, std::string name, Value value) {
  // Appends without looking for the name, so a repeated name yields two fields.
  fields.push_back(Field{std::move(name), std::move(value)});
}

std::int64_t saturating_f64_to_i64(double x) noexcept {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. In-range
  // values are cut toward zero: -2.7 gives -2.
  if (std::isnan(x)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

std::optional<SecondsNanos> float_seconds(double x) noexcept {
  if (!std::isfinite(x)) return std::nullopt;
  // Floor, not truncation, keeps the nanoseconds non-negative for times before zero: -1.25 gives
  // seconds -2 and nanos 750000000, as -2 + 0.75 is -1.25.
  const double whole = std::floor(x);
  SecondsNanos out;
  out.seconds = saturating_f64_to_i64(whole);
  double nanos = std::trunc((x - whole) * 1e9);
  if (nanos < 0) nanos = 0;
  // For example, -1e-20 has floor -1, and its fraction rounds to exactly 1.0, so the carry gives 0
  // seconds and 0 nanos.
  if (nanos >= 1e9) {
    // A fraction that rounds up to a whole second (x just below an integer)
    // carries into the seconds, so nanos stays below 10^9.
    if (out.seconds != std::numeric_limits<std::int64_t>::max()) out.seconds += 1;
    out.nanos = 0;
    return out;
  }
  out.nanos = static_cast<std::uint32_t>(nanos);
  return out;
}

std::optional<Value> value_as_number(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
    case ValueTag::Float:
      return v;
    case ValueTag::Text:
      return read_number(v.as_text(), DecimalConvention::Point);
    default:
      return std::nullopt;
  }
}

std::optional<double> value_as_f64(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
      return static_cast<double>(v.as_int());
    case ValueTag::Float:
      return v.as_float();
    case ValueTag::Text: {
      std::optional<Value> n = read_number(v.as_text(), DecimalConvention::Point);
      if (!n) return std::nullopt;
      return n->is(ValueTag::Integer) ? static_cast<double>(n->as_int()) : n->as_float();
    }
    case ValueTag::Quantity:
      // The unit is dropped, so callers that care about it must check it themselves.
      // `value_as_number` refuses quantities altogether.
      return v.as_quantity().magnitude;
    default:
      return std::nullopt;
  }
}

std::optional<SecondsNanos> value_as_instant(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
      // A plain number counts as seconds here, while `value_as_period` reads an Integer as a year:
      // 2024 is 2024 seconds in one and a whole year in the other.
      return SecondsNanos{v.as_int(), 0};
    case ValueTag::Float:
      return float_seconds(v.as_float());
    case ValueTag::Text: {
      std::optional<Instant> i = parse_instant(v.as_text());
      if (!i) return std::nullopt;
      return SecondsNanos{i->seconds, i->nanos};
    }
    case ValueTag::Instant:
      return SecondsNanos{v.as_instant().seconds, v.as_instant().nanos};
    case ValueTag::Period:
      // A period stands for the moment it starts.
      return SecondsNanos{v.as_period().start, 0};
    default:
      return std::nullopt;
  }
}

std::optional<SecondsNanos> value_as_duration(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
      return SecondsNanos{v.as_int(), 0};
    case ValueTag::Float:
      return float_seconds(v.as_float());
    case ValueTag::Text: {
      std::optional<Duration> d = parse_iso_duration(v.as_text());
      if (!d) return std::nullopt;
      return SecondsNanos{d->seconds, d->nanos};
    }
    case ValueTag::Duration:
      return SecondsNanos{v.as_duration().seconds, v.as_duration().nanos};
    default:
      return std::nullopt;
  }
}

std::optional<Period> value_as_period(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
      return period_from_civil(v.as_int(), 1, 1, 0, 0, 0, Grain::Year);
    case ValueTag::Text: {
      // The period reading goes first, so a text both parsers accept keeps its period; the instant
      // is only the fallback.
      if (std::optional<Period> p = parse_period(v.as_text())) return p;
      std::optional<Instant> i = parse_instant(v.as_text());
      if (!i) return std::nullopt;
      return period_of_instant(i->seconds, i->nanos, i->offset.has_value());
    }
    case ValueTag::Instant: {
      const Instant& i = v.as_instant();
      return period_of_instant(i.seconds, i.nanos, i.offset.has_value());
    }
    case ValueTag::Period:
      return v.as_period();
    default:
      return std::nullopt;
  }
}

// The local handle and `v` together hold the list twice until `v` is reset. A caller that moves
// its only value in gets the items moved out; one that passes a copy still holds the list, so the
// items are copied.
std::optional<List> value_into_list(Value v) {
  if (!v.is(ValueTag::List)) return std::nullopt;
  ListHandle handle = v.list_handle();
  v = Value();  // drop the value's own hold, so a sole holder can move the items
  if (handle.use_count() == 1) return std::move(*handle);
  return List(*handle);
}

// ---------------------------------------------------------------- library values

std::string library_value_refusal(std::string_view subject, const Value& library) {
  std::string out(subject);
  out += ": ";
  // An empty handle still names what it stands for.
  out += library.is(ValueTag::LibraryValue) && library.as_library() ? library.as_library()->kind()
                                                                     : std::string("library");
  out += " is a library value; '| @' exports its rows, '| %' its columns";
  return out;
}

// ---------------------------------------------------------------- origins

std::optional<Instant> modification_instant(std::int64_t seconds, std::int64_t nanos) {
  // The range is checked while nanos is still 64-bit, because narrowing first could wrap a bad
  // value into a valid one. Second 0 itself is accepted.
  if (seconds < 0 || nanos < 0 || nanos > 999'999'999) return std::nullopt;
  return Instant{seconds, static_cast<std::uint32_t>(nanos), std::int16_t{0}};
}

bool is_empty_origin(const OriginRecord& record) {
  // Tests presence, not content: a source holding an empty text still makes an origin.
  return !record.source && !record.dpid && !record.instant;
}

// ---------------------------------------------------------------- shared lookups

ExternalReference split_at_hash(std::string_view text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return {std::string(text), std::nullopt};
  ExternalReference reference{std::string(text.substr(0, hash)), std::nullopt};
  // Later hashes stay in the fragment: "a#b#c" gives "a" and "b#c", while "a#" gives "a" with no
  // fragment.
  if (hash + 1 < text.size()) reference.fragment = std::string(text.substr(hash + 1));
  return reference;
}

std::optional<std::string> find_named_entry(std::span<const std::pair<std::string, std::string>> fields,
                                            std::string_view name) {
  for (const auto& [field, value] : fields) {
    // The first match wins over later duplicates, and the caller receives a copy.
    if (field == name) return value;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> owned_reference_fields(
    std::span<const std::pair<std::string, std::string>> fields) {
  return {fields.begin(), fields.end()};
}

}  // namespace nilvo

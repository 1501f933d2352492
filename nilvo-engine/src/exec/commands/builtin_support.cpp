/*
 * Filters, compares and repackages lists of values, mostly by moving them out of their input.
 * Equality and order between values go through the sort key that value_sort_key makes with the
 * caller's unit resolver, so one resolver has to serve a whole comparison. The occurrence filters
 * share one compacting loop and differ in the predicate they hand it, while the record builders
 * move values into fields and wrap these in a record.
 */
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"

#include <cstddef>
#include <compare>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

using SortKeySet = std::unordered_set<SortKey, SortKeyListHash, SortKeyListEqual>;

// Keeps the values `keep` accepts, closing them up in the same storage.
template <class Keep>
std::vector<Value> keep_values(std::vector<Value> values, Keep keep) {
  // Slots below `kept` hold accepted values, and `kept` never passes `i`, so a move lands on a
  // slot already judged. With [a, b, c] and b refused, c moves from slot 2 to slot 1 and the list
  // is cut to 2.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!keep(values[i])) continue;
    // Until the first refusal both indexes agree; the test keeps a value from being moved onto
    // itself.
    if (kept != i) values[kept] = std::move(values[i]);
    ++kept;
  }
  values.resize(kept);
  return values;
}

std::vector<Value> keep_first_keys(std::vector<Value> values, const UnitResolver& units, bool drop_null) {
  SortKeySet seen;
  // Room for the case where no two keys are equal, so the set need not rehash while it fills.
  seen.reserve(values.size());
  return keep_values(std::move(values), [&](const Value& value) {
    if (drop_null && value.is_null()) return false;
    // Relies on being asked once per value in list order: the insertion succeeds for the first
    // holder of a key and fails for later ones, so 3, 5, 3 leaves 3, 5.
    return seen.insert(value_sort_key(value, units)).second;
  });
}

// The order of two integers or two floats as `compare_sort_keys` gives it
// for their keys (zeros of either sign are equal, floats by their total
// order); none for any other pair.
std::optional<std::strong_ordering> same_kind_number_order(const Value& a, const Value& b) noexcept {
  if (a.is(ValueTag::Integer) && b.is(ValueTag::Integer)) return a.as_int() <=> b.as_int();
  if (a.is(ValueTag::Float) && b.is(ValueTag::Float)) {
    const double x = a.as_float();
    const double y = b.as_float();
    // The bit patterns of 0.0 and -0.0 differ, so zeros are settled before the total order could
    // rank them apart.
    if (x == 0 && y == 0) return std::strong_ordering::equal;
    // A plain <=> on doubles is a partial order without an answer for NaN; the mapped bits always
    // give a strong one.
    return total_order_bits(x) <=> total_order_bits(y);
  }
  return std::nullopt;
}

// Copies the characters, so the value does not depend on the storage behind the view.
Value optional_word(std::optional<std::string_view> word) {
  return word ? Value::text(std::string(*word)) : Value::null();
}

}  // namespace

std::vector<Value> type_words(std::vector<std::uint8_t> codes) {
  std::vector<Value> words;
  words.reserve(codes.size());
  for (std::uint8_t code : codes) words.push_back(Value::text(std::string(scalar_kind_word(static_cast<ScalarKind>(code)))));
  return words;
}

Value keep_extreme(Value current, std::vector<Value> rest, const std::function<bool(const Value&)>& takes_part,
                   std::strong_ordering wanted, const UnitResolver& units) {
  // The explicit span selects the other overload; passing `rest` itself would call this one again
  // without end.
  return keep_extreme(std::move(current), std::span<Value>(rest), takes_part, wanted, units);
}

// With `wanted` less, current 4 and rest 7, 2: 4 against 7 is less, so 4 stays; 4 against 2 is
// greater, so 2 takes over. A value of `rest` that took over is left moved-from, the others
// untouched.
Value keep_extreme(Value current, std::span<Value> rest, const std::function<bool(const Value&)>& takes_part,
                   std::strong_ordering wanted, const UnitResolver& units) {
  // Two integers or two floats compare as their keys would, without keying;
  // the holder is keyed once another kind meets it, not at every comparison.
  std::optional<SortKey> held;
  for (Value& value : rest) {
    if (!takes_part(value)) continue;
    if (const std::optional<std::strong_ordering> order = same_kind_number_order(current, value)) {
      if (*order != wanted) {
        current = std::move(value);
        // `held` is either empty or the key of `current`. Kept here, it would set the next value
        // of another kind against the former holder.
        held.reset();
      }
      continue;
    }
    if (!held) held = value_sort_key(current, units);
    SortKey key = value_sort_key(value, units);
    if (compare_sort_keys(*held, key) != wanted) {
      current = std::move(value);
      // Made before its value was moved, this key still describes the new holder and saves keying
      // it again.
      held = std::move(key);
    }
  }
  return current;
}

std::vector<std::pair<SortKey, Value>> sort_key_pairs(std::vector<Value> values, const UnitResolver& units) {
  std::vector<std::pair<SortKey, Value>> pairs;
  pairs.reserve(values.size());
  for (Value& value : values) {
    SortKey key = value_sort_key(value, units);
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

// `counts` has to be built with keys from the same units, since a key it lacks drops the value
// just as a count above 1 does. For 5, 5, 7 the counts are 2 and 1, and 7 is left.
std::vector<Value> keep_single_occurrences(std::vector<Value> values, const SortKeyCounts& counts,
                                           const UnitResolver& units) {
  return keep_values(std::move(values), [&](const Value& value) {
    if (value.is_null()) return false;
    const auto found = counts.find(value_sort_key(value, units));
    return found != counts.end() && found->second == 1;
  });
}

std::vector<Value> keep_first_occurrences(std::vector<Value> values, const UnitResolver& units) {
  return keep_first_keys(std::move(values), units, false);
}

std::vector<Value> keep_first_non_null_occurrences(std::vector<Value> values, const UnitResolver& units) {
  return keep_first_keys(std::move(values), units, true);
}

std::vector<Value> frequency_records(std::vector<std::pair<Value, std::uint64_t>> counted) {
  constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::vector<Value> records;
  records.reserve(counted.size());
  for (auto& [value, count] : counted) {
    Fields fields;
    fields.reserve(2);
    fields.push_back(Field{"value", std::move(value)});
    // The cap is applied while the count is unsigned: 2^63 cast directly would turn negative, here
    // it gives 2^63 - 1.
    fields.push_back(Field{"n", Value::integer(static_cast<std::int64_t>(count < largest ? count : largest))});
    records.push_back(Value::record(std::move(fields)));
  }
  return records;
}

// The first pass settles names and columns, the second moves the values. Records (a=1, b=2) and
// (b=3, b=4) give a = [1, Null] and b = [2, 3]. Without any field the result is an empty record.
Value columns_of_records(List records) {
  // Column by name, in first-seen order, and for each column the last record
  // that filled it, so a record's later field of a name is passed over.
  std::unordered_map<std::string_view, std::size_t, KeyedTextHash, std::equal_to<>> column_of;
  std::vector<std::string_view> names;
  for (const Value& record : records) {
    if (!record.is(ValueTag::Record)) continue;
    for (const Field& field : record.as_record())
      if (column_of.try_emplace(field.name, names.size()).second) names.push_back(field.name);
  }
  // One past the last row, so it equals no row and marks a column as not yet filled.
  const std::size_t none = records.size();
  // Starting from Null in each row keeps the columns aligned: an item that is no record still
  // takes up its row.
  std::vector<List> columns(names.size(), List(records.size(), Value::null()));
  std::vector<std::size_t> filled_by(names.size(), none);
  for (std::size_t row = 0; row < records.size(); ++row) {
    if (!records[row].is(ValueTag::Record)) continue;
    for (Field& field : records[row].as_record()) {
      // The lookup cannot miss, as the first pass entered each name met here.
      const std::size_t column = column_of.find(field.name)->second;
      if (filled_by[column] == row) continue;
      filled_by[column] = row;
      columns[column][row] = std::move(field.value);
    }
  }
  Fields fields;
  fields.reserve(names.size());
  // The names still point into the records, whose names were not moved.
  for (std::size_t column = 0; column < names.size(); ++column)
    fields.push_back(Field{std::string(names[column]), list_value(std::move(columns[column]))});
  return Value::record(std::move(fields));
}

std::vector<Value> timex_records(std::vector<TimexMatch> matches) {
  std::vector<Value> records;
  records.reserve(matches.size());
  for (TimexMatch& match : matches) {
    Fields fields;
    fields.reserve(5);
    fields.push_back(Field{"text", Value::text(std::move(match.text))});
    fields.push_back(Field{"at", Value::integer(match.at)});
    fields.push_back(Field{"kind", optional_word(timex_kind_word(match.kind))});
    fields.push_back(Field{"value", match.value ? Value::text(std::move(*match.value)) : Value::null()});
    fields.push_back(Field{"grain", optional_word(timex_grain_word(match.grain))});
    records.push_back(Value::record(std::move(fields)));
  }
  return records;
}

// `fields` is this function's own list, filtered in place and then moved out to the caller.
std::vector<Field> drop_named_fields(std::vector<Field> fields, std::span<const std::optional<std::string>> names) {
  // The markup walk's filter, keyed by name, so many fields against many names stay linear.
  drop_child_named_properties(fields, names);
  return fields;
}

}  // namespace nilvo

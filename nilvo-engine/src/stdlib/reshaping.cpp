/*
 * Reshapes records between long and wide form. The pivot turns each distinct row key into one
 * record and each distinct column key into a field, while the melt goes the other way and makes
 * one record per field that is not an identifier. Both read their operands through the same two
 * argument readers, and both stop with a message naming the position, counted from 1, of the first
 * value that is not a record.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// A pivot's cells are a product of its keys: past this many the input asks
// for more than it holds, and the run is refused instead.
constexpr std::uint64_t most_pivot_cells = std::uint64_t{1} << 24;

using KeyIndex = std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>>;

// The position of the key, added at the end when it is new; `added` tells which.
std::size_t key_position(KeyIndex& index, std::vector<std::string>& keys, std::string key, bool& added) {
  // Emplaces a copy of the key, so the string is still whole when it is moved into keys. Index and
  // list stay in step: after a and b, a new c gets position 2, and a second a answers 0 with added
  // false.
  const auto [at, inserted] = index.try_emplace(key, keys.size());
  added = inserted;
  if (inserted) keys.push_back(std::move(key));
  return at->second;
}

// With duplicate names the first field wins. The pointer leads into fields and lasts no longer
// than they do; null means no such field.
const Value* first_field(const Fields& fields, std::string_view name) noexcept {
  for (const Field& field : fields)
    if (field.name == name) return &field.value;
  return nullptr;
}

std::string position_text(std::size_t p) { return std::to_string(p + 1); }

std::unexpected<std::string> not_a_record(std::string_view name, std::size_t p, const Value& value) {
  return unexpected_text(std::string(name) + ": value " + position_text(p) + " is " + describe_value_shape(value) +
                         ", not a record");
}

}  // namespace

// Collects names from text operands and from lists of texts alike, so three texts and one list of
// three texts read the same. Operands and items of other kinds are passed over without an error.
std::vector<std::string> literal_field_names(const std::vector<CommandArg>& arguments) {
  std::vector<std::string> names;
  for (const CommandArg& argument : arguments) {
    const Value* value = literal_of(argument);
    if (value == nullptr) continue;
    if (value->is(ValueTag::Text)) {
      names.push_back(value->as_text());
    } else if (value->is(ValueTag::List)) {
      for (const Value& item : value->as_list())
        if (item.is(ValueTag::Text)) names.push_back(item.as_text());
    }
  }
  return names;
}

// An absent option gives none, while one without a value, or with a value that is not a literal,
// gives an empty string. A caller's value_or default therefore applies only when the option is
// absent.
std::optional<std::string> option_text(const std::vector<CommandArg>& arguments, std::string_view name) {
  for (const CommandArg& argument : arguments) {
    if (const auto* option = std::get_if<OptionArg>(&argument.node); option != nullptr && option->name == name)
      return display_text(option->value);
    const auto* segment = std::get_if<SegmentOptionArg>(&argument.node);
    if (segment == nullptr || segment->name != name) continue;
    if (!segment->value) return std::string();
    if (const auto* literal = std::get_if<ExprLiteral>(&segment->value->node)) return display_text(literal->value);
    return std::string();
  }
  return std::nullopt;
}

// Runs in two passes: the first gives every row and column key a position and files each value
// under the pair, the second writes the full rectangle. Rows and columns keep first-seen order.
// Empty input gives no records.
RecordsResult pivot_records(const std::vector<CommandArg>& arguments, std::span<const Value> values) {
  const std::vector<std::string> names = literal_field_names(arguments);
  if (!names.empty() && names.size() != 3) {
    return unexpected_text(
        "pivot takes the row, column and value fields (pivot(row; column; value)), or no operand to read the first "
        "three fields by position");
  }
  std::string row_field;
  std::vector<std::string> row_keys;
  std::vector<Value> row_values;
  std::vector<std::string> column_keys;
  KeyIndex row_index;
  KeyIndex column_index;
  // (row << 32 | column) to the value; both positions are below the count of values.
  std::unordered_map<std::uint64_t, Value, KeyedWordHash> cells;
  for (std::size_t p = 0; p < values.size(); ++p) {
    const Value& value = values[p];
    if (!value.is(ValueTag::Record)) return not_a_record("pivot", p, value);
    const Fields& fields = value.as_record();
    const Value* parts[3] = {nullptr, nullptr, nullptr};
    if (!names.empty()) {
      for (std::size_t i = 0; i < 3; ++i) {
        parts[i] = first_field(fields, names[i]);
        if (parts[i] == nullptr)
          return unexpected_text("pivot: record " + position_text(p) + " has no field '" + names[i] + "'");
      }
      if (p == 0) row_field = names[0];
    } else {
      if (fields.size() < 3) {
        return unexpected_text("pivot: record " + position_text(p) + " has " + std::to_string(fields.size()) +
                               " field(s); three are needed (row, column, value)");
      }
      // Without names the fields are read by position in every record, whatever they are called
      // there; the first record alone names the row field.
      for (std::size_t i = 0; i < 3; ++i) parts[i] = &fields[i].value;
      if (p == 0) row_field = fields[0].name;
    }
    bool added = false;
    // Keys are compared by their display text, so values that display alike share a row. The row's
    // original value is kept from its first appearance, and the output gets that value rather than
    // its text.
    const std::size_t row = key_position(row_index, row_keys, display_text(*parts[0]), added);
    if (added) row_values.push_back(*parts[0]);
    const std::size_t column = key_position(column_index, column_keys, display_text(*parts[1]), added);
    // Row 2, column 3 packs to 2 * 4294967296 + 3 = 8589934595.
    const std::uint64_t cell = (static_cast<std::uint64_t>(row) << 32) | column;
    const auto [at, inserted] = cells.try_emplace(cell, *parts[2]);
    // try_emplace leaves the earlier value in place, so the message can show both.
    if (!inserted) {
      return unexpected_text("pivot: two values for row '" + row_keys[row] + "', column '" + column_keys[column] +
                             "' (" + display_text(at->second) + " and " + display_text(*parts[2]) +
                             "); aggregate before the pivot");
    }
  }
  // Tested before any record is built, because few values can ask for many cells: 5000 records
  // with all keys distinct would need 25,000,000. A pivot of 4096 by 4096 is exactly at the limit
  // and passes.
  const std::uint64_t wanted = static_cast<std::uint64_t>(row_keys.size()) * column_keys.size();
  if (wanted > most_pivot_cells) {
    return unexpected_text("pivot: " + std::to_string(row_keys.size()) + " rows of " +
                           std::to_string(column_keys.size()) + " columns would make more than " +
                           std::to_string(most_pivot_cells) + " cells; aggregate before the pivot");
  }
  std::vector<Value> records;
  records.reserve(row_keys.size());
  for (std::size_t row = 0; row < row_keys.size(); ++row) {
    Fields fields;
    fields.reserve(column_keys.size() + 1);
    fields.push_back(Field{row_field, std::move(row_values[row])});
    for (std::size_t column = 0; column < column_keys.size(); ++column) {
      // Each pair is visited once, so its value can be moved out. A pair that had no value becomes
      // Null, which gives every record the same fields.
      auto found = cells.find((static_cast<std::uint64_t>(row) << 32) | column);
      fields.push_back(Field{column_keys[column], found != cells.end() ? std::move(found->second) : Value()});
    }
    records.push_back(Value::record(std::move(fields)));
  }
  return records;
}

// A record with id 1, a 2 and b 3, melted on id, gives two records: id 1, name a, value 2, then id
// 1, name b, value 3. A record holding nothing but identifiers gives none.
RecordsResult melt_records(const std::vector<CommandArg>& arguments, std::span<const Value> values) {
  const std::vector<std::string> ids = literal_field_names(arguments);
  const std::string name_field = option_text(arguments, "--name").value_or("name");
  const std::string value_field = option_text(arguments, "--value").value_or("value");
  // The set holds views into ids, which must stay alive and unchanged while it is used.
  const std::unordered_set<std::string_view, KeyedTextHash> id_set(ids.begin(), ids.end());
  std::vector<Value> records;
  for (std::size_t p = 0; p < values.size(); ++p) {
    const Value& value = values[p];
    if (!value.is(ValueTag::Record)) return not_a_record("melt", p, value);
    const Fields& fields = value.as_record();
    Fields id_fields;
    id_fields.reserve(ids.size());
    for (const std::string& id : ids) {
      // Identifiers come out in the order they were asked for, and a missing one is Null, so all
      // output records have the same layout.
      const Value* found = first_field(fields, id);
      id_fields.push_back(Field{id, found != nullptr ? *found : Value()});
    }
    for (const Field& field : fields) {
      if (id_set.contains(field.name)) continue;
      Fields out = id_fields;
      out.push_back(Field{name_field, Value::text(field.name)});
      out.push_back(Field{value_field, field.value});
      records.push_back(Value::record(std::move(out)));
    }
  }
  return records;
}

}  // namespace nilvo

/*
 * Decides by the tag of the left value how right-hand values are appended, and changes only lists
 * and records; other left sides get a refusal message. The left value travels by move into the
 * helper for its shape and comes back as the result. Since the helpers own it, a refusal after
 * some values went in returns none of them.
 */
#include "nilvo-engine/src/stdlib/append_rules.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/value_shape.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Order is kept across plain values and opened lists: 1 followed by the list (2, 3) adds three
// items.
AppendResult append_to_list(Value left, std::vector<Value> right, bool overwrite) {
  if (overwrite) return append_refusal("'+|!' overwrites a record's fields; a list takes '+|'");
  if (right.empty()) return left;
  List& items = left.mutable_list();
  for (Value& value : right) {
    if (value.is(ValueTag::List)) {
      // One level deep: a list among its items stays one item.
      if (!value.list_handle()) continue;
      // The items are moved out of a list taken over from the value, which must not be read
      // afterwards.
      if (std::optional<List> inner = value_into_list(std::move(value))) {
        items.insert(items.end(), std::make_move_iterator(inner->begin()), std::make_move_iterator(inner->end()));
      }
      continue;
    }
    items.push_back(std::move(value));
  }
  return left;
}

// The index maps a name to a position, which stays valid when the fields are reallocated by
// growth.
AppendResult append_to_record(Value left, std::vector<Value> right, bool overwrite) {
  Fields& fields = left.as_record();
  // First field of each name; appended names join it, so a name that comes
  // twice among the right records is present at its second occurrence.
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index;
  index.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) index.emplace(fields[i].name, i);

  for (Value& value : right) {
    if (!value.is(ValueTag::Record)) {
      return append_refusal("a record appends fields; " + describe_value_shape(value) + " has no name to be one");
    }
    for (Field& field : value.as_record()) {
      auto found = index.find(field.name);
      if (found == index.end()) {
        // Must come before the move, which empties the field's name; the current size is the
        // position the field is about to take.
        index.emplace(field.name, fields.size());
        fields.push_back(std::move(field));
      } else if (overwrite) {
        // Without overwrite, even a name that an earlier right record added is refused; with it,
        // the later value replaces the earlier one in the same place.
        fields[found->second].value = std::move(field.value);
      } else {
        return append_refusal("'" + field.name + "' is already a field of the record; '+|' never overwrites ('+|!' does)");
      }
    }
  }
  return left;
}

}  // namespace

// The overwrite flag is passed on because each shape treats it differently: a list refuses it, a
// record replaces values.
AppendResult append_shape_rules(Value left, std::vector<Value> right, bool overwrite) {
  switch (left.tag()) {
    case ValueTag::List:
      return append_to_list(std::move(left), std::move(right), overwrite);
    case ValueTag::Record:
      return append_to_record(std::move(left), std::move(right), overwrite);
    case ValueTag::Table:
      if (overwrite) return append_refusal("'+|!' overwrites a record's fields; a table takes '+|'");
      // Rows from records and tables come with the append stage's table rules.
      return append_refusal("not yet supported: appending values to a table with '+|'");
    default:
      return append_refusal(describe_value_shape(left) +
                    " takes no append: the left side of '+|' is a list, a record or a table, which gives the shape");
  }
}

}  // namespace nilvo

#include "nilvo-engine/src/exec/value_members.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The member of a value that is not a List.
Value member_of_item(Value value, std::string_view name) {
  switch (value.tag()) {
    case ValueTag::Record:
      for (Field& field : value.as_record()) {
        if (field.name == name) return std::move(field.value);
      }
      return Value();
    case ValueTag::Table: {
      std::optional<Value> column = table_column_value(value.as_table(), name);
      return column ? std::move(*column) : Value();
    }
    default:
      return Value();
  }
}

// One list being mapped: its items, the next to take, the members so far.
struct ListFrame {
  List items;
  std::size_t next = 0;
  List members;
};

}  // namespace

Value member_of_value(Value value, std::string_view name) {
  if (!value.is(ValueTag::List)) return member_of_item(std::move(value), name);
  // Lists nest as deep as the data does: mapped with a stack of our own.
  std::vector<ListFrame> stack;
  stack.push_back(ListFrame{std::move(*value_into_list(std::move(value))), 0, {}});
  for (;;) {
    ListFrame& top = stack.back();
    if (top.next == top.items.size()) {
      Value done = list_value(std::move(top.members));
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().members.push_back(std::move(done));
      continue;
    }
    Value item = std::move(top.items[top.next++]);
    if (item.is(ValueTag::List)) {
      List inner = std::move(*value_into_list(std::move(item)));
      ListFrame frame{std::move(inner), 0, {}};
      frame.members.reserve(frame.items.size());
      stack.push_back(std::move(frame));  // `top` is not used past this point
      continue;
    }
    top.members.push_back(member_of_item(std::move(item), name));
  }
}

}  // namespace nilvo

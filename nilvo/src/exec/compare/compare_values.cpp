#include "nilvo/src/exec/compare/compare_values.hpp"

#include "nilvo/src/exec/compare/text_list.hpp"
#include "nilvo/src/exec/run/context.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

bool is_list(const Value& v) { return v.is(ValueTag::List); }

void refuse_library_comparison(const Value& library) {
  const std::string kind = library.as_library() ? library.as_library()->kind() : std::string("library");
  record_source_error("a comparison: " + kind + " is a library value; '| @' exports its rows, '| %' its columns");
}

// The time and quantity readings come later; until then such a pair is
// refused rather than called unequal by the rules below.
std::optional<std::string_view> later_kind(const Value& a, const Value& b) {
  auto either = [&](ValueTag tag) { return a.is(tag) || b.is(tag); };
  if (either(ValueTag::Period)) return "a period";
  if (either(ValueTag::Instant)) return "an instant";
  if (either(ValueTag::Duration)) return "a duration";
  if (either(ValueTag::Quantity)) return "a quantity";
  return std::nullopt;
}

bool numbers_equal(const Value& a, const Value& b) {
  if (a.is(ValueTag::Integer) && b.is(ValueTag::Integer)) return a.as_int() == b.as_int();
  const double x = a.is(ValueTag::Integer) ? static_cast<double>(a.as_int()) : a.as_float();
  const double y = b.is(ValueTag::Integer) ? static_cast<double>(b.as_int()) : b.as_float();
  return x == y;  // NaN equals nothing
}

// Two single values under an operator.
bool compare_single(const Value& left, CompareOp op, const Value& right, const UnitResolver& units) {
  switch (op) {
    case CompareOp::Eq:
      return loose_values_equal(left, right, units);
    case CompareOp::Ne:
      return !loose_values_equal(left, right, units);
    default:
      record_source_error("not yet supported: the '" + std::string(compare_op_text(op)) + "' comparison");
      return false;
  }
}

// "!=" against a list: no item is loosely equal to the other side.
bool no_item_equal(const List& items, const Value& other, const UnitResolver& units) {
  for (const Value& item : items) {
    if (loose_values_equal(item, other, units)) return false;
  }
  return true;
}

// A text among a long list of texts, through the per-thread set. Only where
// the set answers as the item-by-item comparison would: a text that reads as
// a number may equal an item of other spelling ("10" and "10.0"), or not
// even equal itself ("nan"), so it is compared item by item.
std::optional<bool> text_membership(const Value& text, const ListHandle& list) {
  if (list->size() < text_list_set_threshold) return std::nullopt;
  if (value_as_number(text)) return std::nullopt;
  switch (text_in_text_list(text.as_text(), list)) {
    case TextListAnswer::found:
      return true;
    case TextListAnswer::not_found:
      return false;
    case TextListAnswer::no_answer:
      break;
  }
  return std::nullopt;
}

// Some item of `list`, nested lists entered in place, satisfies the operator
// against the single value `other`. `list_on_left` keeps the sides in order.
// Nested lists are walked with a stack of their own, however deep they are.
bool some_item_holds(const Value& list, CompareOp op, const Value& other, bool list_on_left,
                     const UnitResolver& units) {
  struct Level {
    const List* items;
    std::size_t next;
  };
  std::vector<Level> levels{{&list.as_list(), 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items->size()) {
      levels.pop_back();
      continue;
    }
    const Value& item = (*level.items)[level.next++];
    if (is_list(item)) {
      // A text against a long list of texts asks the set first, as at the top.
      if (!list_on_left && op == CompareOp::Eq && other.is(ValueTag::Text)) {
        if (std::optional<bool> member = text_membership(other, item.list_handle())) {
          if (*member) return true;
          continue;
        }
      }
      levels.push_back({&item.as_list(), 0});
      continue;
    }
    // Only an operator other than "=" and "!=" meets a list on the other side here.
    const bool holds = is_list(other) ? (list_on_left ? compare_values_op(item, op, other, units)
                                                      : compare_values_op(other, op, item, units))
                                      : (list_on_left ? compare_single(item, op, other, units)
                                                      : compare_single(other, op, item, units));
    if (holds) return true;
  }
  return false;
}

bool lists_compare(const List& left, CompareOp op, const List& right, const UnitResolver& units) {
  const bool equal_wanted = op == CompareOp::Eq;
  if (left.size() != right.size()) return !equal_wanted;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!loose_values_equal(left[i], right[i], units)) return !equal_wanted;
  }
  return equal_wanted;  // also two empty lists
}

}  // namespace

bool compare_values_op(const Value& left, CompareOp op, const Value& right, const UnitResolver& units) {
  const bool equality = op == CompareOp::Eq || op == CompareOp::Ne;
  if (is_list(left)) {
    if (equality && is_list(right)) return lists_compare(left.as_list(), op, right.as_list(), units);
    if (op == CompareOp::Ne) return no_item_equal(left.as_list(), right, units);
    return some_item_holds(left, op, right, true, units);
  }
  if (is_list(right)) {
    if (equality && left.is(ValueTag::Text)) {
      if (std::optional<bool> member = text_membership(left, right.list_handle())) {
        return op == CompareOp::Eq ? *member : !*member;
      }
    }
    if (op == CompareOp::Ne) return no_item_equal(right.as_list(), left, units);
    return some_item_holds(right, op, left, false, units);
  }
  return compare_single(left, op, right, units);
}

bool loose_values_equal(const Value& a, const Value& b, [[maybe_unused]] const UnitResolver& units) {
  const bool a_library = a.is(ValueTag::LibraryValue);
  const bool b_library = b.is(ValueTag::LibraryValue);
  if (a_library && b_library) return a.as_library() == b.as_library();
  if (a_library || b_library) {
    refuse_library_comparison(a_library ? a : b);
    return false;
  }
  if (std::optional<std::string_view> kind = later_kind(a, b)) {
    record_source_error("not yet supported: comparing " + std::string(*kind));
    return false;
  }
  std::optional<Value> x = value_as_number(a);
  if (x) {
    if (std::optional<Value> y = value_as_number(b)) return numbers_equal(*x, *y);
  }
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Null:
      return true;
    case ValueTag::Boolean:
      return a.as_bool() == b.as_bool();
    case ValueTag::Text:
      return a.as_text() == b.as_text();
    default:
      return false;
  }
}

}  // namespace nilvo

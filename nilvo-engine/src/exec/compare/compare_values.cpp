#include "nilvo-engine/src/exec/compare/compare_values.hpp"

#include "nilvo-engine/src/exec/compare/text_list.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <re2/re2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

namespace {

bool is_list(const Value& v) { return v.is(ValueTag::List); }

// "==" as a truth; none when the pattern does not compile.
std::optional<bool> pattern_found(const Value& left, const Value& right) {
  std::string pattern;
  display_value(right, pattern);
  const RegexHandle regex = cached_regex(pattern);
  if (!regex) return std::nullopt;
  std::string text;
  display_value(left, text);
  return RE2::PartialMatch(text, *regex);
}

bool contains_text(const Value& left, const Value& right) {
  std::string text;
  display_value(left, text);
  std::string part;
  display_value(right, part);
  return text.find(part) != std::string::npos;
}

// Two single values under an operator.
bool compare_single(const Value& left, CompareOp op, const Value& right, const UnitResolver& units) {
  switch (op) {
    case CompareOp::Eq:
      return loose_values_equal(left, right, units);
    case CompareOp::Ne:
      return !loose_values_equal(left, right, units);
    case CompareOp::Lt:
      return loose_values_order(left, right, units) == LooseOrder::Less;
    case CompareOp::Le: {
      const LooseOrder order = loose_values_order(left, right, units);
      return order == LooseOrder::Less || order == LooseOrder::Equal;
    }
    case CompareOp::Gt:
      return loose_values_order(left, right, units) == LooseOrder::Greater;
    case CompareOp::Ge: {
      const LooseOrder order = loose_values_order(left, right, units);
      return order == LooseOrder::Greater || order == LooseOrder::Equal;
    }
    case CompareOp::Match:
      if (left.is_null() || right.is_null()) return false;
      return pattern_found(left, right).value_or(false);
    case CompareOp::NotMatch: {
      if (left.is_null() || right.is_null()) return true;
      const std::optional<bool> found = pattern_found(left, right);
      return found.has_value() && !*found;
    }
    case CompareOp::Contains:
      if (left.is_null() || right.is_null()) return false;
      return contains_text(left, right);
  }
  return false;  // a byte outside the nine operators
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

}  // namespace nilvo

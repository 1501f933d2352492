#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstring>
#include <re2/re2.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace nilvo {

bool value_truthy(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return false;
    case ValueTag::Boolean:
      return v.as_bool();
    case ValueTag::Integer:
      return v.as_int() != 0;
    case ValueTag::Float:
      return v.as_float() != 0.0;
    case ValueTag::Text:
      return !v.as_text().empty();
    case ValueTag::List:
      return !v.as_list().empty();
    case ValueTag::Record:
      return !v.as_record().empty();
    case ValueTag::Table:
      return !v.as_table().rows.empty();
    case ValueTag::Instant:
    case ValueTag::Period:
      return true;
    case ValueTag::Duration:
      return v.as_duration().seconds != 0 || v.as_duration().nanos != 0;
    case ValueTag::Quantity:
      return v.as_quantity().magnitude != 0.0;
    case ValueTag::LibraryValue:
      record_source_error(library_value_refusal("a predicate", v));
      return false;
  }
  return false;
}

namespace {

// Equality and order share every rule but the last: Null and Booleans are
// equal to their like but have no order.
enum class Ask : std::uint8_t { equality, order };

template <typename T>
LooseOrder order_of(const T& a, const T& b) {
  if (a < b) return LooseOrder::Less;
  if (b < a) return LooseOrder::Greater;
  if (a == b) return LooseOrder::Equal;
  return LooseOrder::Incomparable;  // NaN
}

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

// The readings of the last right-side text, each taken when first asked. A
// predicate's literal is the same text for every candidate, so it is read
// once; any other text is read as it comes. Readings through units are kept
// for the source that gave them, by its serial, which no other source ever
// has: a source reads a literal the same way all its life. Units of any other
// kind are not kept.
class RightSideText {
 public:
  static RightSideText& of(std::string_view text) {
    thread_local RightSideText last;
    // Sizes first: most texts asked in turn differ in size or not at all.
    if (!last.filled_ || last.text_.size() != text.size() ||
        (!text.empty() && std::memcmp(last.text_.data(), text.data(), text.size()) != 0)) {
      last.text_.assign(text);
      last.filled_ = true;
      last.number_.reset();
      last.instant_.reset();
      last.period_.reset();
      last.units_key_.reset();
      last.duration_.reset();
      last.quantity_.reset();
    }
    return last;
  }

  const std::optional<Value>& number(const Value& v) { return fill(number_, [&] { return value_as_number(v); }); }
  const std::optional<SecondsNanos>& instant(const Value& v) {
    return fill(instant_, [&] { return value_as_instant(v); });
  }
  const std::optional<Period>& period(const Value& v) { return fill(period_, [&] { return value_as_period(v); }); }

  std::optional<SecondsNanos> duration(const Value& v, const UnitResolver& units) {
    if (!same_units(units)) return read_duration(v, units);
    return fill(duration_, [&] { return read_duration(v, units); });
  }
  std::optional<QuantityReading> quantity(const Value& v, const UnitResolver& units) {
    if (!same_units(units)) return read_quantity(v, units);
    return fill(quantity_, [&] { return read_quantity(v, units); });
  }

 private:
  template <class T, class Read>
  static const std::optional<T>& fill(std::optional<std::optional<T>>& slot, Read read) {
    if (!slot) slot.emplace(read());
    return *slot;
  }

  // Whether the kept unit readings were taken with these units, or none were
  // taken yet; false for units that cannot be told apart.
  bool same_units(const UnitResolver& units) {
    std::uint64_t key = 0;  // serials start at 1
    if (const auto* parser = dynamic_cast<const literal_parser*>(&units)) {
      key = parser->source().source_serial();
    } else if (&units != &standard_unit_resolver()) {
      return false;
    }
    if (units_key_ == key) return true;
    units_key_ = key;
    duration_.reset();
    quantity_.reset();
    return true;
  }

  std::string text_;
  bool filled_ = false;
  std::optional<std::optional<Value>> number_;
  std::optional<std::optional<SecondsNanos>> instant_;
  std::optional<std::optional<Period>> period_;
  std::optional<std::uint64_t> units_key_;
  std::optional<std::optional<SecondsNanos>> duration_;
  std::optional<std::optional<QuantityReading>> quantity_;
};

// The right side's readings: a text's from the kept ones.
std::optional<Value> right_side_number(const Value& v) {
  if (!v.is(ValueTag::Text)) return value_as_number(v);
  return RightSideText::of(v.as_text()).number(v);
}

std::optional<SecondsNanos> right_side_instant(const Value& v) {
  if (!v.is(ValueTag::Text)) return value_as_instant(v);
  return RightSideText::of(v.as_text()).instant(v);
}

std::optional<Period> right_side_period(const Value& v) {
  if (!v.is(ValueTag::Text)) return value_as_period(v);
  return RightSideText::of(v.as_text()).period(v);
}

std::optional<SecondsNanos> right_side_duration(const Value& v, const UnitResolver& units) {
  if (!v.is(ValueTag::Text)) return read_duration(v, units);
  return RightSideText::of(v.as_text()).duration(v, units);
}

std::optional<QuantityReading> right_side_quantity(const Value& v, const UnitResolver& units) {
  if (!v.is(ValueTag::Text)) return read_quantity(v, units);
  return RightSideText::of(v.as_text()).quantity(v, units);
}

// A plain number stands for a magnitude in whatever unit the other side has.
LooseOrder quantity_order(const Value& a, const Value& b, const UnitResolver& units) {
  const std::optional<QuantityReading> qa = read_quantity(a, units);
  const std::optional<QuantityReading> qb = right_side_quantity(b, units);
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
  if (a_library || b_library) {
    refuse_library_comparison(a_library ? a : b);
    return LooseOrder::Incomparable;
  }

  if (either(ValueTag::Period)) {
    const std::optional<Period> pa = value_as_period(a);
    const std::optional<Period> pb = right_side_period(b);
    if (!pa || !pb) return LooseOrder::Incomparable;
    return order_of(compare_periods(*pa, *pb));
  }
  if (either(ValueTag::Instant)) {
    const std::optional<SecondsNanos> ia = value_as_instant(a);
    const std::optional<SecondsNanos> ib = right_side_instant(b);
    if (!ia || !ib) return LooseOrder::Incomparable;
    return order_of(*ia, *ib);
  }
  if (either(ValueTag::Duration)) {
    const std::optional<SecondsNanos> da = read_duration(a, units);
    const std::optional<SecondsNanos> db = right_side_duration(b, units);
    if (!da || !db) return LooseOrder::Incomparable;
    return order_of(*da, *db);
  }
  if (either(ValueTag::Quantity)) return quantity_order(a, b, units);

  // Two numbers already: read in place, without the copies a text would need.
  const auto is_number = [](const Value& v) { return v.is(ValueTag::Integer) || v.is(ValueTag::Float); };
  if (is_number(a) && is_number(b)) return number_order(a, b);
  if (std::optional<Value> x = value_as_number(a)) {
    if (std::optional<Value> y = right_side_number(b)) return number_order(*x, *y);
  }

  if (a.is(ValueTag::Text) && b.is(ValueTag::Text)) return order_of(a.as_text().compare(b.as_text()) <=> 0);
  if (ask == Ask::equality && a.tag() == b.tag()) {
    if (a.is(ValueTag::Null)) return LooseOrder::Equal;
    if (a.is(ValueTag::Boolean) && a.as_bool() == b.as_bool()) return LooseOrder::Equal;
  }
  return LooseOrder::Incomparable;
}

// The order of a Text and the literal of a `TextComparison`, as `loose_relation` reads them.
LooseOrder text_literal_order(std::string_view left, const Value& literal, const std::optional<Value>& number) {
  if (number) {
    // A sign and digits in range read as that Integer, without a Value.
    if (const std::optional<std::int64_t> x = read_signed_integer_text(left)) {
      if (number->is(ValueTag::Integer)) return order_of(*x, number->as_int());
      return order_of(static_cast<double>(*x), number->as_float());
    }
    if (std::optional<Value> x = read_number(left, DecimalConvention::Point)) return number_order(*x, *number);
  }
  if (literal.is(ValueTag::Text)) return order_of(left.compare(literal.as_text()) <=> 0);
  return LooseOrder::Incomparable;
}

}  // namespace

bool loose_values_equal(const Value& a, const Value& b, const UnitResolver& units) {
  return loose_relation(a, b, units, Ask::equality) == LooseOrder::Equal;
}

LooseOrder loose_values_order(const Value& a, const Value& b, const UnitResolver& units) {
  return loose_relation(a, b, units, Ask::order);
}

namespace {

using TextSet = std::unordered_set<std::string, KeyedTextHash, std::equal_to<>>;

// Holds the list weakly: a freed list never matches again, and while the
// weak reference lives its allocation cannot be handed to a new list.
struct TextSetCache {
  std::weak_ptr<List> list;
  const List* address = nullptr;
  TextSet texts;
  std::uint64_t built = 0;
};

TextSetCache& text_set_cache() {
  thread_local TextSetCache cache;
  return cache;
}

bool is_cached(const TextSetCache& cache, const ListHandle& list) {
  return cache.address == list.get() && !cache.list.expired() && !cache.list.owner_before(list) &&
         !list.owner_before(cache.list);
}

}  // namespace

TextListAnswer text_in_text_list(std::string_view text, const ListHandle& list) {
  if (!list) return TextListAnswer::not_found;
  TextSetCache& cache = text_set_cache();
  if (!is_cached(cache, list)) {
    TextSet texts;  // fresh keys for every set
    texts.reserve(list->size());
    for (const Value& item : *list) {
      if (!item.is(ValueTag::Text)) return TextListAnswer::no_answer;  // the cell keeps what it had
      texts.insert(item.as_text());
    }
    cache.list = list;
    cache.address = list.get();
    cache.texts = std::move(texts);
    ++cache.built;
  }
  if (cache.texts.empty()) return TextListAnswer::not_found;
  return cache.texts.find(text) != cache.texts.end() ? TextListAnswer::found : TextListAnswer::not_found;
}

std::uint64_t text_set_build_count() noexcept { return text_set_cache().built; }

namespace {

bool is_list(const Value& v) { return v.is(ValueTag::List); }

// "==" as a truth; none when the pattern does not compile (the run's error).
std::optional<bool> pattern_found(const Value& left, const Value& right) {
  std::string pattern;
  display_value(right, pattern);
  const RegexHandle regex = reported_regex(pattern);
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

std::optional<TextComparison> TextComparison::of(CompareOp op, const Value& literal) {
  switch (op) {
    case CompareOp::Eq:
    case CompareOp::Ne:
    case CompareOp::Lt:
    case CompareOp::Le:
    case CompareOp::Gt:
    case CompareOp::Ge:
      break;
    default:
      return std::nullopt;
  }
  if (literal.is(ValueTag::Integer) || literal.is(ValueTag::Float)) return TextComparison(op, literal, literal);
  if (literal.is(ValueTag::Text)) return TextComparison(op, literal, value_as_number(literal));
  return std::nullopt;
}

bool TextComparison::holds(std::string_view left) const { return holds_order(text_literal_order(left, *literal_, number_)); }

// Two numbers meet as `loose_relation` has them meet, by `number_order`.
std::optional<bool> TextComparison::holds_number(const Value& left) const {
  if (!literal_->is(ValueTag::Integer) && !literal_->is(ValueTag::Float)) return std::nullopt;
  return holds_order(number_order(left, *literal_));
}

bool TextComparison::holds_order(LooseOrder order) const {
  switch (op_) {
    case CompareOp::Eq:
      return order == LooseOrder::Equal;
    case CompareOp::Ne:
      return order != LooseOrder::Equal;
    case CompareOp::Lt:
      return order == LooseOrder::Less;
    case CompareOp::Le:
      return order == LooseOrder::Less || order == LooseOrder::Equal;
    case CompareOp::Gt:
      return order == LooseOrder::Greater;
    case CompareOp::Ge:
      return order == LooseOrder::Greater || order == LooseOrder::Equal;
    default:
      return false;
  }
}

}  // namespace nilvo

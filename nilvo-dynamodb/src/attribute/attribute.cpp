/*
 * Converts DynamoDB's tagged JSON values into the source's attributes, and lookup values back into
 * tagged JSON. Control starts at convert_attribute, which picks a case by tag and calls itself for
 * list elements; for maps it goes through convert_members, which calls it again per member. Number
 * strings pass through parse_number_text, and item_key_text reuses the same conversion so that a
 * key's text matches how its attribute displays. The functions share no state, and malformed data
 * yields an empty or null value rather than an error.
 */
#include "nilvo-dynamodb/src/attribute/attribute.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace nilvo {

namespace {

DynamodbAttr scalar(Value value) {
  DynamodbAttr attr;
  attr.scalar = std::move(value);
  return attr;
}

// The view borrows from the document. Data of another kind reads as empty, so {"S":5} becomes an
// empty text and not a null.
std::string_view string_or_empty(const Document& data) {
  return data.is(DocumentKind::String) ? data.as_string() : std::string_view{};
}

// An element that is no string keeps its place as an empty text, so ["1",2,"2.5"] with numbers set
// gives Integer 1, empty text, Float 2.5.
DynamodbAttr text_list(const Document& data, bool numbers) {
  DynamodbAttr attr;
  attr.kind = DynamodbAttr::Kind::List;
  if (!data.is(DocumentKind::Array)) return attr;
  for (const Document& element : data.as_array()) {
    std::string_view text = string_or_empty(element);
    attr.elements.push_back(scalar(numbers && element.is(DocumentKind::String) ? parse_number_text(text)
                                                                                 : Value::text(std::string(text))));
  }
  return attr;
}

}  // namespace

DynamodbAttr convert_attribute(const Document& value) {
  // A default attribute is a scalar null; it also answers for the NULL tag and for unknown tags at
  // the end.
  if (!value.is(DocumentKind::Object) || value.as_object().empty()) return {};
  const DocumentMember& first = value.as_object().front();
  const std::string_view tag = first.name.view();
  const Document& data = first.value;
  // Binary data stays the text it arrived as: {"B":"AAEC"} gives the text AAEC, with no decoding.
  if (tag == "S" || tag == "B") return scalar(Value::text(std::string(string_or_empty(data))));
  if (tag == "N") return scalar(parse_number_text(string_or_empty(data)));
  if (tag == "BOOL") return scalar(Value::boolean(data.is(DocumentKind::Boolean) && data.as_bool()));
  if (tag == "M") {
    DynamodbAttr attr;
    attr.kind = DynamodbAttr::Kind::Map;
    if (data.is(DocumentKind::Object)) attr.members = convert_members(data);
    return attr;
  }
  if (tag == "L") {
    DynamodbAttr attr;
    attr.kind = DynamodbAttr::Kind::List;
    if (data.is(DocumentKind::Array))
      for (const Document& element : data.as_array()) attr.elements.push_back(convert_attribute(element));
    return attr;
  }
  if (tag == "SS" || tag == "BS") return text_list(data, false);
  if (tag == "NS") return text_list(data, true);
  return {};
}

std::vector<DynamodbMember> convert_members(const Document& object) {
  std::vector<DynamodbMember> members;
  if (!object.is(DocumentKind::Object)) return members;
  members.reserve(object.as_object().size());
  for (const DocumentMember& member : object.as_object())
    members.push_back(DynamodbMember{member.name.str(), convert_attribute(member.value)});
  // Stability matters when a name occurs twice: the members then keep their received order.
  std::stable_sort(members.begin(), members.end(),
                   [](const DynamodbMember& a, const DynamodbMember& b) { return a.name < b.name; });
  return members;
}

Value parse_number_text(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // The sign is stripped just for this test, and a lone sign or an empty text fails it.
  const bool integral =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::string_view unsigned_text = text.starts_with('+') ? text.substr(1) : text;
  // Integers are tried before floats to stay exact: 9007199254740993 would lose its last digit as
  // a double. An integral text past 64 bits fails here and falls through to the float attempt.
  if (integral) {
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), n);
    if (error == std::errc{} && end == unsigned_text.data() + unsigned_text.size()) return Value::integer(n);
  }
  // from_chars takes no "+"; a second sign after it is no number.
  if (!unsigned_text.empty() && !(text.starts_with('+') && unsigned_text.starts_with('-'))) {
    double x = 0;
    auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), x);
    // The whole text must be consumed, otherwise "12abc" would pass as 12.
    if (end == unsigned_text.data() + unsigned_text.size()) {
      if (error == std::errc{}) return Value::real(x);
      if (error == std::errc::result_out_of_range) {
        // Past the range: the nearest float, as strtod rounds it.
        const std::string copy(unsigned_text);
        return Value::real(std::strtod(copy.c_str(), nullptr));
      }
    }
  }
  return Value::text(std::string(text));
}

// The first member of that name decides, even if a later one repeats it. The text is that of the
// converted value, not the raw one, so a stored "1.50" yields the key text 1.5.
std::string item_key_text(const Document& item, std::string_view key_name) {
  if (!item.is(DocumentKind::Object)) return {};
  for (const DocumentMember& member : item.as_object()) {
    if (member.name != key_name) continue;
    DynamodbAttr attr = convert_attribute(member.value);
    if (attr.kind != DynamodbAttr::Kind::Scalar || attr.scalar.is_null()) return {};
    std::string out;
    display_value(attr.scalar, out);
    return out;
  }
  return {};
}

std::optional<std::string> key_attribute_json(const Value& key) {
  switch (key.tag()) {
    case ValueTag::Boolean: return std::string(key.as_bool() ? "{\"BOOL\":true}" : "{\"BOOL\":false}");
    case ValueTag::Integer: return "{\"N\":\"" + std::to_string(key.as_int()) + "\"}";
    case ValueTag::Float: {
      const double x = key.as_float();
      if (!std::isfinite(x)) return std::nullopt;
      // Fixed notation writes out every zero: the largest doubles take 309 digits and the tiniest
      // a little under 330 characters, so 400 leaves room.
      std::array<char, 400> buffer{};
      auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
      if (error != std::errc{}) return std::nullopt;
      return "{\"N\":\"" + std::string(buffer.data(), end) + "\"}";
    }
    // Values of the remaining tags are looked up as strings by their display text.
    default: {
      std::string text;
      display_value(key, text);
      return "{\"S\":" + json_quote(text) + "}";
    }
  }
}

}  // namespace nilvo

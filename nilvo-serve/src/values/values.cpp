/*
 * Turns the decoded JSON of a served program's reply into node ids, texts, fields, links and
 * engine values, keeping no state between calls. Readers of objects look members up through
 * reply_member and take a null pointer as absent. Values are decoded by two functions that call
 * each other: reply_to_value takes apart an array or a {"t", "v"} object, and typed_reply_value
 * picks the form by type name and sends list elements back. read_plain_node_list stands apart: it
 * scans the raw line, and its empty result means either read the line as JSON or, with too_many
 * set, refuse the list.
 */
#include "nilvo-serve/src/values/values.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace nilvo {

namespace {

bool is_reply_number(const Document& d) noexcept {
  return d.is(DocumentKind::Integer) || d.is(DocumentKind::Unsigned) || d.is(DocumentKind::Float);
}

double reply_number(const Document& d) noexcept {
  if (d.is(DocumentKind::Integer)) return static_cast<double>(d.as_int());
  if (d.is(DocumentKind::Unsigned)) return static_cast<double>(d.as_uint());
  return d.as_float();
}

// A signed integer, or an unsigned one within the signed range.
std::optional<std::int64_t> reply_signed(const Document* d) noexcept {
  if (d == nullptr) return std::nullopt;
  if (d->is(DocumentKind::Integer)) return d->as_int();
  // 2^63 - 1 is the largest unsigned value taken. 2^63 gives none, since the cast would turn it
  // negative, and an "int" holding it then reads as 0.
  if (d->is(DocumentKind::Unsigned) && d->as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(d->as_uint());
  return std::nullopt;
}

// Seconds and nanoseconds of a time value's "v"; a missing field counts as 0.
std::pair<std::int64_t, std::uint32_t> reply_time_fields(const Document& v) noexcept {
  const std::int64_t seconds = reply_signed(reply_member(v, "secs")).value_or(0);
  const Document* nanos = reply_member(v, "nanos");
  // reply_node_id serves here as a reader of non-negative integers, so nanoseconds of -5 or 1.5
  // count as 0, while negative seconds are kept.
  const std::optional<std::uint64_t> count = nanos != nullptr ? reply_node_id(*nanos) : std::nullopt;
  return {seconds, static_cast<std::uint32_t>(count.value_or(0))};
}

Value typed_reply_value(std::string_view type, const Document& v) {
  // Once the type name is known, a "v" of the wrong kind gives that type's default, not Null:
  // {"t":"int","v":2.5} is 0 and {"t":"bool","v":"true"} is false.
  if (type == "int") return Value::integer(reply_signed(&v).value_or(0));
  if (type == "float") return Value::real(is_reply_number(v) ? reply_number(v) : 0.0);
  if (type == "str") return Value::text(v.is(DocumentKind::String) ? std::string(v.as_string()) : std::string());
  if (type == "bool") return Value::boolean(v.is(DocumentKind::Boolean) && v.as_bool());
  if (type == "list") {
    List items;
    if (v.is(DocumentKind::Array)) {
      items.reserve(v.as_array().size());
      for (const Document& item : v.as_array()) items.push_back(reply_to_value(item));
    }
    return list_value(std::move(items));
  }
  if (type == "instant") {
    const auto [seconds, nanos] = reply_time_fields(v);
    Instant instant{seconds, nanos, std::nullopt};
    if (const auto offset = reply_signed(reply_member(v, "offset_min")))
      instant.offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(*offset)));
    return Value::instant(instant);
  }
  if (type == "duration") {
    const auto [seconds, nanos] = reply_time_fields(v);
    return Value::duration(Duration{seconds, nanos});
  }
  if (type == "quantity") {
    Quantity quantity;
    const Document* magnitude = reply_member(v, "value");
    quantity.magnitude = magnitude != nullptr && is_reply_number(*magnitude) ? reply_number(*magnitude) : 0.0;
    const Document* base = reply_member(v, "base");
    // Without a text base the unit stays as Quantity sets it, and the quantity is still returned.
    if (base != nullptr && base->is(DocumentKind::String)) quantity.unit = std::string(base->as_string());
    if (const Document* written = reply_member(v, "written")) quantity.written = read_written_form(*written);
    return Value::quantity(std::move(quantity));
  }
  return Value();
}

}  // namespace

const Document* reply_member(const Document& reply, std::string_view key) noexcept {
  if (!reply.is(DocumentKind::Object)) return nullptr;
  // The first member of that name wins. The pointer leads into the reply itself, so it must not
  // outlive the document.
  for (const DocumentMember& member : reply.as_object())
    if (member.name.view() == key) return &member.value;
  return nullptr;
}

// The kind decides, not the numeric value: 7 is an id, but 7.0 is a Float and gives none.
std::optional<NodeId> reply_node_id(const Document& value) noexcept {
  if (value.is(DocumentKind::Unsigned)) return value.as_uint();
  if (value.is(DocumentKind::Integer) && value.as_int() >= 0) return static_cast<NodeId>(value.as_int());
  return std::nullopt;
}

Value reply_to_value(const Document& value) {
  switch (value.kind()) {
    case DocumentKind::Array: {
      List items;
      items.reserve(value.as_array().size());
      for (const Document& item : value.as_array()) items.push_back(reply_to_value(item));
      return list_value(std::move(items));
    }
    case DocumentKind::Object: {
      const Document* type = reply_member(value, "t");
      if (type == nullptr || !type->is(DocumentKind::String)) return Value();
      const Document* v = reply_member(value, "v");
      // A missing "v" gives Null, but a "v" that is present and null goes on to the typed reader,
      // so {"t":"int","v":null} becomes 0.
      if (v == nullptr) return Value();
      return typed_reply_value(type->as_string(), *v);
    }
    default:
      // Scalars as the document model converts them: an unsigned number past
      // the signed range is the nearest Float.
      return document_to_value(value, false);
  }
}

std::optional<WrittenForm> read_written_form(const Document& value) {
  const Document* number = reply_member(value, "value");
  const Document* unit = reply_member(value, "unit");
  if (number == nullptr || !is_reply_number(*number) || unit == nullptr || !unit->is(DocumentKind::String))
    return std::nullopt;
  return WrittenForm{reply_number(*number), std::string(unit->as_string())};
}

std::vector<NodeId> reply_node_ids(const Document& array) {
  std::vector<NodeId> ids;
  if (!array.is(DocumentKind::Array)) return ids;
  for (const Document& item : array.as_array())
    if (const auto id = reply_node_id(item)) ids.push_back(*id);
  return ids;
}

std::vector<std::string> reply_texts(const Document& array) {
  std::vector<std::string> texts;
  if (!array.is(DocumentKind::Array)) return texts;
  for (const Document& item : array.as_array())
    if (item.is(DocumentKind::String)) texts.emplace_back(item.as_string());
  return texts;
}

std::vector<Field> read_property_items(const Document& array) {
  std::vector<Field> fields;
  if (!array.is(DocumentKind::Array)) return fields;
  for (const Document& item : array.as_array()) {
    const Document* name = reply_member(item, "name");
    const Document* value = reply_member(item, "value");
    // The test is on the pointer: a member holding JSON null stays and becomes a Null field, while
    // an absent one drops the item.
    if (name == nullptr || !name->is(DocumentKind::String) || value == nullptr) continue;
    fields.push_back(Field{std::string(name->as_string()), reply_to_value(*value)});
  }
  return fields;
}

std::vector<Link> read_link_items(const Document& array) {
  std::vector<Link> links;
  if (!array.is(DocumentKind::Array)) return links;
  for (const Document& item : array.as_array()) {
    const Document* label = reply_member(item, "label");
    const Document* node = reply_member(item, "node");
    if (label == nullptr || !label->is(DocumentKind::String) || node == nullptr) continue;
    if (const auto id = reply_node_id(*node)) links.push_back(Link{std::string(label->as_string()), *id});
  }
  return links;
}

std::optional<std::vector<NodeId>> read_plain_node_list(std::string_view line, std::size_t most, bool& too_many) {
  // Reset first, because the caller tells two empty results apart by it.
  too_many = false;
  std::size_t at = 0;
  auto blank = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n' || line[at] == '\r')) ++at;
  };
  auto take = [&](std::string_view token) {
    blank();
    // `at` moves past a token only when it matches whole, so it stays within the line and substr
    // cannot throw.
    if (line.substr(at, token.size()) != token) return false;
    at += token.size();
    return true;
  };
  if (!take("{") || !take("\"nodes\"") || !take(":") || !take("[")) return std::nullopt;
  const std::size_t start = at;
  // Plain ids hold no bracket, so the first one closes the list. In {"nodes":["]"]} this stops
  // inside the text, and the number scan below then turns the line down.
  const std::size_t close = line.find(']', start);
  if (close == std::string_view::npos) return std::nullopt;
  // Commas plus one: 3,4 has one comma and counts 2. Counting before the reserve means an overlong
  // list costs no memory for ids.
  std::size_t count = std::count(line.begin() + static_cast<std::ptrdiff_t>(start),
                                 line.begin() + static_cast<std::ptrdiff_t>(close), ',') + 1;
  blank();
  // An empty list has no comma either and would otherwise count as 1.
  if (at == close) count = 0;
  if (count > most) {
    too_many = true;
    return std::nullopt;
  }
  std::vector<NodeId> ids;
  ids.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    if (n > 0 && !take(",")) return std::nullopt;
    blank();
    const std::size_t first = at;
    // JSON's own form: no sign, no leading zero.
    if (at < line.size() && line[at] == '0' && at + 1 < line.size() && line[at + 1] >= '0' && line[at + 1] <= '9')
      return std::nullopt;
    NodeId id = 0;
    // from_chars stops at the first non-digit and reports a number past NodeId's range as an
    // error. For 4.5 it reads 4, and the next take fails on the point, so the line is left to the
    // JSON reader.
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + close, id);
    if (error != std::errc() || end == line.data() + first) return std::nullopt;
    at = static_cast<std::size_t>(end - line.data());
    ids.push_back(id);
  }
  // A second member after the list, or a fifth element where four were counted, fails here, and
  // the ids read so far are discarded.
  if (!take("]") || !take("}")) return std::nullopt;
  blank();
  if (at != line.size()) return std::nullopt;
  return ids;
}

}  // namespace nilvo

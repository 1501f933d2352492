/*
 * Turns reply cells into values and entities by one recursive walk. The entry points split a cell
 * into type and payload, `typed_value` picks the reading by type, and arrays, paths and maps come
 * back through `falkor_value` for the cells inside them. One `FalkorDecoding` goes by reference
 * through the whole walk; `named` sets its flag for an id past the schema and nothing here clears
 * it, so after a call it covers every nested part visited.
 */
#include "nilvo-falkordb/src/reply/reply.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <charconv>
#include <cmath>

namespace nilvo {

namespace {

using ReplyKind = RedisReply::Kind;

// An optional sign and digits only, within the signed range.
std::optional<std::int64_t> whole_integer(std::string_view text) {
  std::string_view digits = text;
  // Takes off one sign at most, so in "+-5" the "-" stays and fails the digit check.
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t out = 0;
  // `std::from_chars` reads a leading "-" but refuses "+", so only the plus is cut.
  // "9223372036854775808" passes the digit check and is refused below as out of range.
  const std::string_view signed_text = text.starts_with('+') ? text.substr(1) : text;
  const auto read = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), out);
  if (read.ec != std::errc() || read.ptr != signed_text.data() + signed_text.size()) return std::nullopt;
  return out;
}

// The standard grammar: an optional sign, digits with a point, a fraction
// and an exponent, or inf, infinity, nan in any case. The whole text.
std::optional<double> whole_float(std::string_view text) {
  std::string_view body = text;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    // With the plus gone, "+-1" would otherwise be read as -1.
    if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double out = 0;
  const auto read = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::general);
  // The end pointer must reach the end of the text: "2.5x" stops at the "x" and gives none. A
  // number outside double's range is none as well.
  if (read.ec != std::errc() || read.ptr != body.data() + body.size()) return std::nullopt;
  return out;
}

// A cell's type and value; none when it is not [integer, value].
std::optional<std::pair<std::int64_t, const RedisReply*>> cell_parts(const RedisReply& cell) {
  if (cell.kind != ReplyKind::Array || cell.elements.size() != 2 || cell.elements[0].kind != ReplyKind::Integer)
    return std::nullopt;
  return std::pair{cell.elements[0].integer, &cell.elements[1]};
}

std::optional<std::string> text_of(const RedisReply& reply) {
  switch (reply.kind) {
    case ReplyKind::Integer: return std::to_string(reply.integer);
    case ReplyKind::BulkString: return decode_utf8_replacing(reply.text);
    case ReplyKind::SimpleString: return reply.text;
    default: return std::nullopt;
  }
}

// The name of an id in one of the schema's tables.
std::optional<std::string> named(const std::vector<std::string>& names, const RedisReply& id, FalkorDecoding& decoding) {
  // A negative or non-integer id is malformed, not new, so it leaves `unknown_id` alone: reading
  // the schema again could not name it.
  if (id.kind != ReplyKind::Integer || id.integer < 0) return std::nullopt;
  // Ids count from 0, so with two names id 1 is the last known and id 2 sets the flag.
  if (static_cast<std::uint64_t>(id.integer) >= names.size()) {
    decoding.unknown_id = true;
    return std::nullopt;
  }
  return names[static_cast<std::size_t>(id.integer)];
}

Value typed_value(std::int64_t type, const RedisReply& value, FalkorDecoding& decoding);

// [[key id, type, value]…] of a node or a relationship.
std::vector<std::pair<std::string, Value>> properties_of(const RedisReply& list, FalkorDecoding& decoding) {
  std::vector<std::pair<std::string, Value>> out;
  if (list.kind != ReplyKind::Array) return out;
  for (const RedisReply& item : list.elements) {
    if (item.kind != ReplyKind::Array || item.elements.size() != 3 || item.elements[1].kind != ReplyKind::Integer)
      continue;
    std::optional<std::string> name = named(decoding.schema.keys, item.elements[0], decoding);
    // A property whose key has no name is dropped before its value is decoded, so ids inside that
    // value are not looked up.
    if (!name) continue;
    out.emplace_back(std::move(*name), typed_value(item.elements[1].integer, item.elements[2], decoding));
  }
  return out;
}

Value entity_record(const FalkorEntity& entity) {
  Fields fields;
  fields.reserve(entity.properties.size());
  for (const auto& [name, value] : entity.properties) fields.push_back(Field{name, value});
  return Value::record(std::move(fields));
}

std::optional<FalkorEntity> node_of(const RedisReply& value, FalkorDecoding& decoding) {
  if (value.kind != ReplyKind::Array || value.elements.size() != 3 || value.elements[0].kind != ReplyKind::Integer ||
      value.elements[0].integer < 0)
    return std::nullopt;
  FalkorEntity entity;
  entity.id = value.elements[0].integer;
  // Labels keep the reply's order, not the schema's. One without a name is left out and the node
  // is still returned, with `unknown_id` telling the caller it is incomplete.
  if (value.elements[1].kind == ReplyKind::Array)
    for (const RedisReply& label : value.elements[1].elements)
      if (auto name = named(decoding.schema.labels, label, decoding)) entity.labels.push_back(std::move(*name));
  entity.properties = properties_of(value.elements[2], decoding);
  return entity;
}

std::optional<FalkorEntity> relationship_of(const RedisReply& value, FalkorDecoding& decoding) {
  if (value.kind != ReplyKind::Array || value.elements.size() != 5 || value.elements[0].kind != ReplyKind::Integer ||
      value.elements[0].integer < 0)
    return std::nullopt;
  FalkorEntity entity;
  entity.id = value.elements[0].integer;
  // The type may stay empty when its id has no name. Elements 2 and 3, the two end nodes' ids, are
  // checked for presence by the size test but not kept.
  entity.type = named(decoding.schema.types, value.elements[1], decoding);
  entity.properties = properties_of(value.elements[4], decoding);
  return entity;
}

Value typed_value(std::int64_t type, const RedisReply& value, FalkorDecoding& decoding) {
  // The enum has a fixed underlying type, so casting any integer is defined; a number without a
  // case here leaves the switch for the text fallback at the end.
  switch (static_cast<FalkorType>(type)) {
    case FalkorType::null: return Value::null();
    case FalkorType::string: {
      auto text = text_of(value);
      return text ? Value::text(std::move(*text)) : Value::null();
    }
    case FalkorType::integer:
      if (value.kind == ReplyKind::Integer) return Value::integer(value.integer);
      // An integer may also come as text: "42" gives 42, while "4.2" fails `whole_integer` and
      // gives Null.
      if (auto text = text_of(value))
        if (auto integer = whole_integer(*text)) return Value::integer(*integer);
      return Value::null();
    case FalkorType::boolean:
      // Only the exact texts "true" and "false" count; an Integer reply of 1 gives Null.
      if (value.kind == ReplyKind::BulkString || value.kind == ReplyKind::SimpleString) {
        if (value.text == "true") return Value::boolean(true);
        if (value.text == "false") return Value::boolean(false);
      }
      return Value::null();
    case FalkorType::real:
      if (value.kind == ReplyKind::Integer) return Value::real(static_cast<double>(value.integer));
      if (auto text = text_of(value))
        if (auto real = whole_float(*text)) return Value::real(*real);
      return Value::null();
    case FalkorType::array:
    case FalkorType::path: {
      // A path is [[array of nodes], [array of relationships]]: two Lists.
      if (value.kind != ReplyKind::Array) return Value::null();
      List items;
      items.reserve(value.elements.size());
      // Each element is a [type, value] cell of its own. A malformed one becomes Null instead of
      // being skipped, so the others keep their positions.
      for (const RedisReply& element : value.elements) items.push_back(falkor_value(element, decoding));
      return list_value(std::move(items));
    }
    case FalkorType::map: {
      if (value.kind != ReplyKind::Array) return Value::null();
      Fields fields;
      // Keys and values alternate, the key bare and the value a cell. Testing `i + 1` ignores a
      // last key without a value: five elements give two fields at most.
      for (std::size_t i = 0; i + 1 < value.elements.size(); i += 2)
        if (auto key = text_of(value.elements[i]))
          fields.push_back(Field{std::move(*key), falkor_value(value.elements[i + 1], decoding)});
      return Value::record(std::move(fields));
    }
    case FalkorType::point: {
      if (value.kind != ReplyKind::Array || value.elements.size() != 2) return Value::null();
      Fields fields;
      const char* names[] = {"latitude", "longitude"};
      for (std::size_t i = 0; i < 2; ++i) {
        std::optional<double> coordinate;
        // Coordinates are bare replies, not cells, so they are read without `cell_parts`. One that
        // is no number leaves its field Null and the record keeps both names.
        if (auto text = text_of(value.elements[i])) coordinate = whole_float(*text);
        fields.push_back(Field{names[i], coordinate ? Value::real(*coordinate) : Value::null()});
      }
      return Value::record(std::move(fields));
    }
    case FalkorType::node:
      if (auto entity = node_of(value, decoding)) return entity_record(*entity);
      return Value::null();
    case FalkorType::edge:
      if (auto entity = relationship_of(value, decoding)) return entity_record(*entity);
      return Value::null();
  }
  // A type this reader does not know: its text, when it has one.
  if (auto text = text_of(value)) return Value::text(std::move(*text));
  return Value::null();
}

}  // namespace

std::optional<std::string> falkor_text(const RedisReply& cell) {
  auto parts = cell_parts(cell);
  if (!parts) return std::nullopt;
  const auto type = static_cast<FalkorType>(parts->first);
  // These two types hold no schema ids, which is why this function needs no decoding state.
  if (type != FalkorType::string && type != FalkorType::integer) return std::nullopt;
  return text_of(*parts->second);
}

Value falkor_value(const RedisReply& cell, FalkorDecoding& decoding) {
  auto parts = cell_parts(cell);
  if (!parts) return Value::null();
  return typed_value(parts->first, *parts->second, decoding);
}

std::optional<FalkorEntity> decode_node(const RedisReply& cell, FalkorDecoding& decoding) {
  auto parts = cell_parts(cell);
  // The type is checked before the payload, so a relationship cell is refused here whatever its
  // shape.
  if (!parts || static_cast<FalkorType>(parts->first) != FalkorType::node) return std::nullopt;
  return node_of(*parts->second, decoding);
}

std::optional<FalkorEntity> decode_relationship(const RedisReply& cell, FalkorDecoding& decoding) {
  auto parts = cell_parts(cell);
  if (!parts || static_cast<FalkorType>(parts->first) != FalkorType::edge) return std::nullopt;
  return relationship_of(*parts->second, decoding);
}

std::vector<RedisReply> graph_rows(RedisReply reply) {
  std::vector<RedisReply> rows;
  // Fewer than three elements means there is no row section to read, and the result is empty
  // rather than an error.
  if (reply.kind != ReplyKind::Array || reply.elements.size() < 3 || reply.elements[1].kind != ReplyKind::Array) return rows;
  for (RedisReply& row : reply.elements[1].elements)
    if (row.kind == ReplyKind::Array) rows.push_back(std::move(row));
  return rows;
}

}  // namespace nilvo

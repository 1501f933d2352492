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
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t out = 0;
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
    if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double out = 0;
  const auto read = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != body.data() + body.size()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> falkor_text(const RedisReply& reply) {
  switch (reply.kind) {
    case ReplyKind::Integer: return std::to_string(reply.integer);
    case ReplyKind::BulkString: return decode_utf8_replacing(reply.text);
    case ReplyKind::SimpleString: return reply.text;
    default: return std::nullopt;
  }
}

Value falkor_value(const RedisReply& reply) {
  switch (reply.kind) {
    case ReplyKind::NullBulk:
    case ReplyKind::NullArray: return Value::null();
    case ReplyKind::Integer: return Value::integer(reply.integer);
    case ReplyKind::BulkString: {
      std::string text = decode_utf8_replacing(reply.text);
      if (auto integer = whole_integer(text)) return Value::integer(*integer);
      if (auto real = whole_float(text)) return Value::real(*real);
      if (text == "true") return Value::boolean(true);
      if (text == "false") return Value::boolean(false);
      return Value::text(std::move(text));
    }
    case ReplyKind::Array: {
      List items;
      items.reserve(reply.elements.size());
      for (const RedisReply& element : reply.elements) items.push_back(falkor_value(element));
      return list_value(std::move(items));
    }
    case ReplyKind::SimpleString: return Value::text(reply.text);
    case ReplyKind::Error: return Value::text(reply.text);
  }
  return Value::null();
}

std::optional<FalkorEntity> decode_entity(const RedisReply& reply) {
  if (reply.kind != ReplyKind::Array) return std::nullopt;
  FalkorEntity entity;
  bool has_id = false;
  for (const RedisReply& pair : reply.elements) {
    if (pair.kind != ReplyKind::Array) continue;
    if (pair.elements.empty()) return std::nullopt;
    const std::optional<std::string> key = falkor_text(pair.elements[0]);
    if (!key) return std::nullopt;
    if (pair.elements.size() < 2) continue;
    const RedisReply& value = pair.elements[1];
    if (*key == "id" && value.kind == ReplyKind::Integer) {
      entity.id = value.integer;
      has_id = true;
    } else if (*key == "type") {
      entity.type = falkor_text(value);
    } else if (*key == "labels" && value.kind == ReplyKind::Array) {
      entity.labels.clear();
      for (const RedisReply& label : value.elements)
        if (auto text = falkor_text(label)) entity.labels.push_back(std::move(*text));
    } else if (*key == "properties" && value.kind == ReplyKind::Array) {
      for (const RedisReply& item : value.elements) {
        if (item.kind != ReplyKind::Array || item.elements.size() < 2) continue;
        std::optional<std::string> name = falkor_text(item.elements[0]);
        if (!name) continue;
        entity.properties.emplace_back(std::move(*name), falkor_value(item.elements[1]));
      }
    }
  }
  if (!has_id || entity.id < 0) return std::nullopt;
  return entity;
}

std::vector<RedisReply> graph_rows(RedisReply reply) {
  std::vector<RedisReply> rows;
  if (reply.kind != ReplyKind::Array || reply.elements.size() < 3 || reply.elements[1].kind != ReplyKind::Array) return rows;
  for (RedisReply& row : reply.elements[1].elements)
    if (row.kind == ReplyKind::Array) rows.push_back(std::move(row));
  return rows;
}

}  // namespace nilvo

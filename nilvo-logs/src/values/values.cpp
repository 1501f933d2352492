/*
 * Converts a parsed JSON document into a tree of log values by recursion, strings passing through
 * the date-time check on the way. The two lookups at the end work on the document itself, before
 * or without conversion, and tell a missing member apart by a null pointer or an empty optional.
 */
#include "nilvo-logs/src/values/values.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"

#include <variant>

namespace nilvo {

// Scans in stored order without testing the kind: a scalar or array made here has no members and
// gives null. The pointer leads into this value and lasts only while its members stay put.
const LogValue* LogValue::member(std::string_view name) const noexcept {
  for (const LogMember& m : members)
    if (m.name == name) return &m.value;
  return nullptr;
}

Value log_field_value(std::string_view text) {
  auto read = instant_or_text(text);
  if (const Instant* instant = std::get_if<Instant>(&read)) return Value::instant(*instant);
  return Value::text(std::string(text));
}

LogValue json_to_value(const Document& json) {
  switch (json.kind()) {
    case DocumentKind::Null: return LogValue::of(Value::null());
    case DocumentKind::Boolean: return LogValue::of(Value::boolean(json.as_bool()));
    case DocumentKind::Integer: return LogValue::of(Value::integer(json.as_int()));
    case DocumentKind::Unsigned:
      // 9223372036854775807 still fits and stays an integer; 18446744073709551615 does not and
      // becomes the Float 18446744073709551616.
      if (json.as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
        return LogValue::of(Value::integer(static_cast<std::int64_t>(json.as_uint())));
      return LogValue::of(Value::real(static_cast<double>(json.as_uint())));
    case DocumentKind::Float: return LogValue::of(Value::real(json.as_float()));
    case DocumentKind::String: return LogValue::of(log_field_value(json.as_string()));
    case DocumentKind::DateTime: return LogValue::of(log_field_value(json.as_date_time()));
    case DocumentKind::Array: {
      LogValue out;
      out.kind = LogValue::Kind::Array;
      out.items.reserve(json.as_array().size());
      for (const Document& item : json.as_array()) out.items.push_back(json_to_value(item));
      return out;
    }
    case DocumentKind::Object: {
      LogValue out;
      out.kind = LogValue::Kind::Object;
      out.members.reserve(json.as_object().size());
      for (const DocumentMember& m : json.as_object()) out.members.push_back({m.name.str(), json_to_value(m.value)});
      return out;
    }
  }
  return LogValue{};
}

std::optional<Value> log_value_scalar(const LogValue& value) {
  // A JSON null is a scalar too, so it comes back as a held null value, not as none.
  if (value.kind != LogValue::Kind::Scalar) return std::nullopt;
  return value.scalar;
}

const Document* json_member(const Document& object, std::string_view name) noexcept {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& m : object.as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

// A member of another kind counts as missing: the number 5 gives none, not "5".
std::optional<std::string> json_string_member(const Document& object, std::string_view name) {
  const Document* value = json_member(object, name);
  if (value == nullptr || !value->is(DocumentKind::String)) return std::nullopt;
  return std::string(value->as_string());
}

}  // namespace nilvo

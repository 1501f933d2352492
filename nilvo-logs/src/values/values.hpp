#pragma once

// Fetched JSON as log entries hold it: a scalar value, or an object of
// members in their written order, or an array. Strings that read as
// date-times (an upper-case "T" and an instant `parse_instant` accepts)
// become Instants; an integer past the signed range becomes the nearest
// Float. Conversion never fails: the reader has bounded the nesting.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct LogMember;

struct LogValue {
  enum class Kind : std::uint8_t { Scalar, Object, Array };
  Kind kind = Kind::Scalar;
  Value scalar;                    // Scalar
  std::vector<LogMember> members;  // Object
  std::vector<LogValue> items;     // Array

  static LogValue of(Value value) {
    LogValue out;
    out.scalar = std::move(value);
    return out;
  }
  bool is_object() const noexcept { return kind == Kind::Object; }
  // The first member of this name (objects only).
  const LogValue* member(std::string_view name) const noexcept;
};

struct LogMember {
  std::string name;
  LogValue value;
};

// An Instant for a date-time text, else the text as Text.
Value log_field_value(std::string_view text);
LogValue json_to_value(const Document& json);
// A copy of a scalar's value; none for an object or an array.
std::optional<Value> log_value_scalar(const LogValue& value);

// Reading fetched JSON by exact member name: the member (none when the
// value is no object or has none of that name), or its string.
const Document* json_member(const Document& object, std::string_view name) noexcept;
std::optional<std::string> json_string_member(const Document& object, std::string_view name);

}  // namespace nilvo

#include "nilvo-memgraph/src/values/values.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace nilvo {

namespace {

#define NILVO_ZONE_FUNCTIONS(X) X(nilvo_zone_offset)
NILVO_LIBRARY_TABLE(ZoneFunctions, NILVO_ZONE_FUNCTIONS)

// libicui18n, loaded by the first Memgraph source (load_zone_rules).
NILVO_LIBRARY_ACCESS(ZoneFunctions, zone_rules, "zones", "time zone")

using BoltKind = BoltValue::Kind;

constexpr std::int64_t day_seconds = 86400;
constexpr std::int64_t day_nanos = day_seconds * 1000000000;
constexpr std::int64_t max_offset = 86399;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return a < 0 ? std::numeric_limits<std::int64_t>::min()
                                                      : std::numeric_limits<std::int64_t>::max();
  return out;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                                                  : std::numeric_limits<std::int64_t>::max();
  return out;
}

bool integers(const BoltValue& value, std::size_t count) {
  if (value.items.size() != count) return false;
  for (const BoltValue& item : value.items)
    if (item.kind != BoltKind::Integer) return false;
  return true;
}

void two_digits(std::int64_t n, std::string& out) {
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// YYYY-MM-DD of days since 1970-01-01; years 0 to 9999 only.
bool write_date(std::int64_t days, std::string& out) {
  if (days < -719528 || days > 2932896) return false;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  out += buffer;
  return true;
}

// HH:MM:SS and the fraction: none, 3, 6 or 9 digits.
bool write_time(std::int64_t nanos, std::string& out) {
  if (nanos < 0 || nanos >= day_nanos) return false;
  const std::int64_t seconds = nanos / 1000000000;
  const std::int64_t fraction = nanos % 1000000000;
  two_digits(seconds / 3600, out);
  out.push_back(':');
  two_digits(seconds / 60 % 60, out);
  out.push_back(':');
  two_digits(seconds % 60, out);
  if (fraction == 0) return true;
  char buffer[16];
  if (fraction % 1000000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(fraction / 1000000));
  } else if (fraction % 1000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(fraction / 1000));
  } else {
    std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(fraction));
  }
  out += buffer;
  return true;
}

bool write_offset(std::int64_t offset, std::string& out) {
  if (offset < -max_offset || offset > max_offset) return false;
  out.push_back(offset < 0 ? '-' : '+');
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  two_digits(magnitude / 3600, out);
  out.push_back(':');
  two_digits(magnitude / 60 % 60, out);
  return true;
}

// The local date and time of seconds since the epoch, "T" between.
bool write_date_time(std::int64_t seconds, std::int64_t nanos, std::string& out) {
  if (nanos < 0 || nanos >= 1000000000) return false;
  std::int64_t days = seconds / day_seconds;
  std::int64_t rest = seconds % day_seconds;
  if (rest < 0) rest += day_seconds, --days;
  if (!write_date(days, out)) return false;
  out.push_back('T');
  return write_time(rest * 1000000000 + nanos, out);
}

// The zone's offset in seconds at the instant (UTC seconds, or local ones).
std::optional<std::int64_t> zone_offset(const std::string& zone, std::int64_t seconds, bool local) {
  std::string error;
  const ZoneFunctions* rules = zone_rules(error);
  std::int64_t offset = 0;
  if (rules == nullptr || !rules->nilvo_zone_offset(zone.data(), zone.size(), seconds, local, &offset))
    return std::nullopt;
  return offset;
}

void write_real(double real, std::string& out) {
  if (!std::isfinite(real)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, real);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The temporal text of a structure; nothing for another tag or bad fields.
std::optional<std::string> temporal_text(const BoltValue& value, bool& temporal) {
  temporal = true;
  std::string out;
  const auto& f = value.items;
  switch (value.tag) {
    case 0x44:  // Date: days
      if (!integers(value, 1) || !write_date(f[0].integer, out)) return std::nullopt;
      return out;
    case 0x54:  // Time: nanoseconds, offset (not written)
      if (!integers(value, 2) || f[1].integer < -max_offset || f[1].integer > max_offset) return std::nullopt;
      if (!write_time(f[0].integer, out)) return std::nullopt;
      return out;
    case 0x74:  // LocalTime
      if (!integers(value, 1) || !write_time(f[0].integer, out)) return std::nullopt;
      return out;
    case 0x49:  // DateTime: UTC seconds, nanoseconds, offset
    case 0x46: {  // the older form: local seconds
      if (!integers(value, 3) || f[2].integer < -max_offset || f[2].integer > max_offset) return std::nullopt;
      const std::int64_t local = value.tag == 0x49 ? saturating_add(f[0].integer, f[2].integer) : f[0].integer;
      if (!write_date_time(local, f[1].integer, out) || !write_offset(f[2].integer, out)) return std::nullopt;
      return out;
    }
    case 0x69:  // DateTimeZoneId: UTC seconds, nanoseconds, zone
    case 0x66: {
      if (f.size() != 3 || f[0].kind != BoltKind::Integer || f[1].kind != BoltKind::Integer || f[2].kind != BoltKind::String)
        return std::nullopt;
      const bool utc = value.tag == 0x69;
      const std::optional<std::int64_t> offset = zone_offset(f[2].text, f[0].integer, !utc);
      if (!offset) return std::nullopt;
      const std::int64_t local = utc ? saturating_add(f[0].integer, *offset) : f[0].integer;
      if (!write_date_time(local, f[1].integer, out) || !write_offset(*offset, out)) return std::nullopt;
      return out;
    }
    case 0x64:  // LocalDateTime
      if (!integers(value, 2) || !write_date_time(f[0].integer, f[1].integer, out)) return std::nullopt;
      return out;
    default: temporal = false; return std::nullopt;
  }
}

bool write_json(const BoltValue& value, std::string& out);

bool write_object(const BoltValue* map, std::string& out) {
  out.push_back('{');
  bool first = true;
  if (map != nullptr && map->kind == BoltKind::Map) {
    for (const auto& [name, member] : map->entries) {
      if (!first) out.push_back(',');
      first = false;
      append_json_quote(name, out);
      out.push_back(':');
      if (!write_json(member, out)) return false;
    }
  }
  out.push_back('}');
  return true;
}

bool write_point(const BoltValue& value, std::string& out) {
  static constexpr std::string_view names[] = {"\"sr_id\":", ",\"x\":", ",\"y\":", ",\"z\":"};
  const std::size_t count = value.tag == 0x58 ? 3 : 4;
  if (value.items.size() != count || value.items[0].kind != BoltKind::Integer) return false;
  out.push_back('{');
  out += names[0];
  out += std::to_string(value.items[0].integer);
  for (std::size_t i = 1; i < count; ++i) {
    const BoltValue& axis = value.items[i];
    if (axis.kind != BoltKind::Float) return false;
    out += names[i];
    write_real(axis.real, out);
  }
  out.push_back('}');
  return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> duration_pair(const BoltValue& value) {
  if (!integers(value, 4)) return std::nullopt;
  const auto& f = value.items;
  std::int64_t seconds = saturating_mul(f[0].integer, 2629800);
  seconds = saturating_add(seconds, saturating_mul(f[1].integer, day_seconds));
  seconds = saturating_add(seconds, f[2].integer);
  return std::pair{seconds, f[3].integer};
}

bool write_structure(const BoltValue& value, std::string& out) {
  switch (value.tag) {
    case bolt_node_tag:
    case bolt_relationship_tag:
    case bolt_unbound_relationship_tag: return write_object(bolt_properties(value), out);
    case 0x58:
    case 0x59: return write_point(value, out);
    case 0x45: {
      auto pair = duration_pair(value);
      if (!pair) return false;
      out += "[" + std::to_string(pair->first) + "," + std::to_string(pair->second) + "]";
      return true;
    }
    default: break;
  }
  bool temporal = false;
  std::optional<std::string> text = temporal_text(value, temporal);
  if (!text) return false;
  append_json_quote(*text, out);
  return true;
}

bool write_json(const BoltValue& value, std::string& out) {
  switch (value.kind) {
    case BoltKind::Null: out += "null"; return true;
    case BoltKind::Boolean: out += value.boolean ? "true" : "false"; return true;
    case BoltKind::Integer: out += std::to_string(value.integer); return true;
    case BoltKind::Float: write_real(value.real, out); return true;
    case BoltKind::String: append_json_quote(value.text, out); return true;
    case BoltKind::Bytes:
      out.push_back('[');
      for (std::size_t i = 0; i < value.text.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += std::to_string(static_cast<unsigned char>(value.text[i]));
      }
      out.push_back(']');
      return true;
    case BoltKind::List:
      out.push_back('[');
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out.push_back(',');
        if (!write_json(value.items[i], out)) return false;
      }
      out.push_back(']');
      return true;
    case BoltKind::Map: return write_object(&value, out);
    case BoltKind::Structure: return write_structure(value, out);
  }
  return false;
}

}  // namespace

const BoltValue* bolt_properties(const BoltValue& entity) {
  if (entity.kind != BoltKind::Structure) return nullptr;
  std::size_t at = 0;
  switch (entity.tag) {
    case bolt_node_tag: at = 2; break;
    case bolt_relationship_tag: at = 4; break;
    case bolt_unbound_relationship_tag: at = 2; break;
    default: return nullptr;
  }
  if (entity.items.size() <= at || entity.items[at].kind != BoltKind::Map) return nullptr;
  return &entity.items[at];
}

std::expected<void, std::string> load_zone_rules() {
  std::string error;
  if (zone_rules(error) == nullptr) return std::unexpected(std::move(error));
  return {};
}

std::optional<Value> bolt_property_value(const BoltValue& value) {
  switch (value.kind) {
    case BoltKind::Null: return Value::null();
    case BoltKind::Boolean: return Value::boolean(value.boolean);
    case BoltKind::Integer: return Value::integer(value.integer);
    case BoltKind::Float: return std::isfinite(value.real) ? Value::real(value.real) : Value::null();
    case BoltKind::String: return Value::text(value.text);
    case BoltKind::Bytes: {
      List bytes;
      bytes.reserve(value.text.size());
      for (char byte : value.text) bytes.push_back(Value::integer(static_cast<unsigned char>(byte)));
      return list_value(std::move(bytes));
    }
    case BoltKind::List: {
      List items;
      items.reserve(value.items.size());
      for (const BoltValue& item : value.items) {
        std::optional<Value> converted = bolt_property_value(item);
        if (!converted) return std::nullopt;
        items.push_back(std::move(*converted));
      }
      return list_value(std::move(items));
    }
    case BoltKind::Map: {
      std::string out;
      if (!write_object(&value, out)) return std::nullopt;
      return Value::text(std::move(out));
    }
    case BoltKind::Structure: break;
  }
  if (value.tag == 0x45) {
    auto pair = duration_pair(value);
    if (!pair) return std::nullopt;
    return list_value(List{Value::integer(pair->first), Value::integer(pair->second)});
  }
  bool temporal = false;
  if (std::optional<std::string> text = temporal_text(value, temporal)) return Value::text(std::move(*text));
  if (temporal) return std::nullopt;
  std::string out;
  if (!write_structure(value, out)) return std::nullopt;
  return Value::text(std::move(out));
}

std::optional<std::pair<std::string, Value>> read_bolt_property(const BoltValue& entity, std::string_view name) {
  const BoltValue* properties = bolt_properties(entity);
  if (properties == nullptr) return std::nullopt;
  const BoltValue* found = properties->field(name);
  if (found == nullptr) return std::nullopt;
  std::optional<Value> value = bolt_property_value(*found);
  if (!value) return std::nullopt;
  return std::pair{std::string(name), std::move(*value)};
}

}  // namespace nilvo

/*
 * Writes values as display text, query literals, numbers, matching keys and JSON. Display, literal
 * and JSON forms go through write_value with a mode, while the number, key, table and quoting
 * rules are kept here. Functions named append_ add to the end of out without clearing it; their
 * counterparts that return a string start from an empty one. Keys must come out equal for values
 * that are meant to match, so integers, floats and texts that read as numbers share
 * append_key_of_number.
 */
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/value/writer.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace nilvo {

// ---------------------------------------------------------------- texts

namespace {

// Large enough for the plain form of any binary64 (309 digits before the
// point, or 324 places after it).
constexpr std::size_t kNumberBuffer = 400;

// The result code of to_chars is not looked at because the buffer holds any finite value; the
// caller deals with NaN and infinities first.
void append_plain_decimal(double x, std::string& out) {
  char buf[kNumberBuffer];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// `mantissa` is "[-]d[.ddd]", the value mantissa * 10^exponent, the exponent
// in [-4, 16): the same number written without an exponent.
void append_plain_from_scientific(std::string_view mantissa, int exponent, std::string& out) {
  // At most a sign, 17 digits, 15 zeros and the point: written here, appended once.
  char text[48];
  std::size_t at = 0;
  if (mantissa.front() == '-') {
    text[at++] = '-';
    mantissa.remove_prefix(1);
  }
  char digits[24];
  std::size_t count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[count++] = c;
  }
  // For 1.25 and exponent -3 the loop adds two zeros after the point, then come the digits 125,
  // giving 0.00125.
  if (exponent < 0) {
    text[at++] = '0';
    text[at++] = '.';
    for (int i = -1; i > exponent; --i) text[at++] = '0';
    std::memcpy(text + at, digits, count);
    at += count;
  } else {
    // The exponent plus one is the number of digits before the point. 1.25 with exponent 4 needs
    // five, so 125 is padded to 12500; with exponent 1 it needs two and is split into 12.5.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (count <= whole) {
      std::memcpy(text + at, digits, count);
      at += count;
      for (std::size_t i = count; i < whole; ++i) text[at++] = '0';
    } else {
      std::memcpy(text + at, digits, whole);
      at += whole;
      text[at++] = '.';
      std::memcpy(text + at, digits + whole, count - whole);
      at += count - whole;
    }
  }
  out.append(text, at);
}

// Whether the plain text "[-]ddd[.ddd]" or "[-]0.000ddd" of a nonzero number
// has its first significant digit at an exponent in [-4, 16), where a number
// is written without an exponent.
bool plain_exponent_in_bounds(std::string_view plain) {
  if (plain.front() == '-') plain.remove_prefix(1);
  if (plain.front() != '0') {
    const std::size_t point = plain.find('.');
    const std::size_t whole = point == std::string_view::npos ? plain.size() : point;
    // Sixteen whole digits put the first one at exponent 15, the largest allowed.
    return whole <= 16;
  }
  // "0." and then the zeros before the first significant digit.
  std::size_t zeros = 0;
  while (2 + zeros < plain.size() && plain[2 + zeros] == '0') ++zeros;
  // 0.0001 has three zeros and exponent -4, the smallest allowed; a fourth zero means -5.
  return zeros <= 3;
}

// The bound lies just under 2^63, so what passes fits a signed 64-bit integer. NaN and infinities
// fail, and -0.0 passes.
bool integral_below_bound(double x) { return std::fabs(x) < 9.2e18 && std::trunc(x) == x; }

bool is_identifier_start(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool is_identifier_part(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_bare_field_name(std::string_view name) {
  if (name.empty()) return false;
  // A dot followed by digits, such as .12, is bare too; a lone dot falls to the identifier test
  // and fails.
  if (name.size() >= 2 && name[0] == '.') {
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
  }
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  bool first = true;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT advances i and makes c negative on malformed UTF-8; such a name is then written
    // quoted.
    if (c < 0) return false;
    if (first ? !is_identifier_start(c) : !is_identifier_part(c)) return false;
    first = false;
  }
  return true;
}

// Integer 2 and Float 2.0 both give n:2, since whole floats are written through an integer.
// Fractions and larger floats take plain digits, so no key holds an exponent.
void append_key_of_number(const Value& n, std::string& out) {
  out += "n:";
  if (n.is(ValueTag::Integer)) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n.as_int());
    out.append(buf, r.ptr);
    return;
  }
  const double x = n.as_float();
  if (std::isnan(x)) {
    out += "NaN";
  } else if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
  } else if (integral_below_bound(x)) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, saturating_f64_to_i64(x));
    out.append(buf, r.ptr);
  } else {
    append_plain_decimal(x, out);
  }
}

}  // namespace

void display_value(const Value& v, std::string& out) { write_value(v, WriteMode::Display, out); }

std::string display_text(const Value& v) {
  std::string out;
  display_value(v, out);
  return out;
}

// The exponent of the first digit picks the form: plain from -4 to 15, otherwise scientific.
// 100000 leaves to_chars as 1e+05 and is moved into the plain form, while 1e16 stays 1e+16.
void append_number_text(double x, std::string& out) {
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
    return;
  }
  if (x == 0) {
    out += std::signbit(x) ? "-0" : "0";
    return;
  }
  // The shortest digits in whichever form is shorter: the cheapest conversion
  // of the standard library. Its plain form is kept when the exponent is in
  // bounds; its scientific form is either written or moved into the plain one.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e_at = shortest.find('e');
  if (e_at == std::string_view::npos) {
    if (plain_exponent_in_bounds(shortest)) {
      out.append(shortest);
    } else {
      // Reached by long whole numbers: 2^60 is shorter as 19 plain digits, but its exponent 18 is
      // out of bounds. The call overwrites buf, so shortest must not be read afterwards.
      r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
      out.append(buf, r.ptr);
    }
    return;
  }
  int exponent = 0;
  // Starting at e_at + 2 skips the e and the sign that to_chars always writes, so e+05 gives 5.
  for (std::size_t i = e_at + 2; i < shortest.size(); ++i) exponent = exponent * 10 + (shortest[i] - '0');
  if (shortest[e_at + 1] == '-') exponent = -exponent;
  if (exponent < -4 || exponent >= 16) {
    // The shortest scientific form already writes a signed exponent of at least two digits.
    out.append(shortest);
    return;
  }
  // Between the bounds the shortest plain form has the same digits as the
  // shortest scientific one (the point's place is fixed by the exponent and
  // both take the fewest digits, then the nearest), so they are only moved.
  append_plain_from_scientific(shortest.substr(0, e_at), exponent, out);
}

std::string number_text(double x) {
  std::string out;
  append_number_text(x, out);
  return out;
}

std::string record_or_list_to_text(const Value& v) {
  std::string out;
  write_value(v, WriteMode::Literal, out);
  return out;
}

void append_query_literal(const Value& v, std::string& out) { write_value(v, WriteMode::QueryLiteral, out); }

std::string value_to_text(const Value& v) {
  std::string out;
  append_value_text(v, out);
  return out;
}

void append_value_text(const Value& v, std::string& out) {
  switch (v.tag()) {
    case ValueTag::List:
    case ValueTag::Record:
      write_value(v, WriteMode::Literal, out);
      return;
    case ValueTag::Table:
      out += table_to_text(v.as_table());
      return;
    default:
      display_value(v, out);
  }
}

namespace {

// One entry per line to come: the header as @(a; b), if there is one, then each row as %(1; 2). A
// ragged row is written with just the cells it has.
std::vector<std::string> table_lines(const TableData& table) {
  std::vector<std::string> lines;
  if (table.header) {
    std::string line = "@(";
    for (std::size_t i = 0; i < table.header->size(); ++i) {
      if (i > 0) line += "; ";
      line += field_name_literal((*table.header)[i]);
    }
    line += ")";
    lines.push_back(std::move(line));
  }
  for (const auto& row : table.rows) {
    std::string line = "%(";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "; ";
      write_value(row[i], WriteMode::Literal, line);
    }
    line += ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string table_literal_text(const TableData& table) {
  std::string out;
  write_table_literal(table, out);
  return out;
}

// Two spaces after each line break align the lines behind the opening #(. A table with neither
// header nor rows gives #().
std::string table_to_text(const TableData& table) {
  std::vector<std::string> lines = table_lines(table);
  std::string out = "#(";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ";\n  ";
    out += lines[i];
  }
  out += ")";
  return out;
}

std::string text_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // A dollar sign is escaped only before an opening brace, and an opening parenthesis only
    // before a comma. Line breaks are copied unchanged.
    if (c == '"' || c == '\\' || (c == '$' && next == '{') || (c == '(' && next == ',')) out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string field_name_literal(std::string_view name) {
  if (is_bare_field_name(name)) return std::string(name);
  return text_literal(name);
}

// A text that reads as a number takes the number's key, so "2" and 2 both give n:2. The prefix
// keeps the other types apart: the text true gives s:true, the boolean b:true.
std::optional<std::string> value_key_text(const Value& v) {
  std::string out;
  switch (v.tag()) {
    case ValueTag::Null:
      return std::string("0:");
    case ValueTag::Boolean:
      return std::string(v.as_bool() ? "b:true" : "b:false");
    case ValueTag::Integer:
    case ValueTag::Float:
      append_key_of_number(v, out);
      return out;
    case ValueTag::Text:
      if (std::optional<Value> n = read_number(v.as_text(), DecimalConvention::Point)) {
        append_key_of_number(*n, out);
        return out;
      }
      return "s:" + v.as_text();
    default:
      return std::nullopt;
  }
}

namespace {

// Up to 2^53 in magnitude each integer has its own binary64 value; beyond that, neighbours begin
// to share one.
constexpr std::int64_t exact_float_integer_bound = std::int64_t{1} << 53;

bool beyond_exact_float(const Value& n) {
  if (!n.is(ValueTag::Integer)) return false;
  const std::int64_t i = n.as_int();
  // Compares on both sides because the smallest 64-bit integer has no positive counterpart.
  return i > exact_float_integer_bound || i < -exact_float_integer_bound;
}

}  // namespace

// Integers beyond the bound are keyed by the float they round to, so that they meet a Float of
// that value. 9007199254740993 gives n:9007199254740992, which is also the key of its lower
// neighbour, so equal keys do not prove equal integers. value_key_text keeps the exact digits.
std::optional<std::string> index_key_text(const Value& v) {
  std::optional<Value> number;
  if (v.is(ValueTag::Integer)) {
    number = v;
  } else if (v.is(ValueTag::Text)) {
    number = read_number(v.as_text(), DecimalConvention::Point);
  }
  if (!number || !beyond_exact_float(*number)) return value_key_text(v);
  std::string out;
  append_key_of_number(Value::real(static_cast<double>(number->as_int())), out);
  return out;
}

// The texts stand in the order of the values. One value without a key, such as a list, voids the
// whole result rather than leaving a gap.
std::optional<std::vector<std::string>> collect_join_key_texts(std::span<const Value> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const Value& v : values) {
    std::optional<std::string> key = index_key_text(v);
    if (!key) return std::nullopt;
    texts.push_back(std::move(*key));
  }
  return texts;
}

Value optional_text(std::optional<std::string> text) {
  return text ? Value::text(std::move(*text)) : Value::null();
}

// ---------------------------------------------------------------- JSON text

void append_json_quote(std::string_view text, std::string& out) { append_json_quote(text, out, JsonEscapes::Unicode); }

void append_json_quote(std::string_view text, std::string& out, JsonEscapes escapes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool short_escapes = escapes == JsonEscapes::Short;
  out += '"';
  for (char ch : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not count as below 0x20 and are copied
    // unchanged.
    const auto c = static_cast<unsigned char>(ch);
    // Without short escapes these two reach the default branch and are written as hex escapes.
    if (short_escapes && (c == '\b' || c == '\f')) {
      out += c == '\b' ? "\\b" : "\\f";
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_json_member_name(std::string_view name, std::string& out) {
  append_json_quote(name, out);
  out += ": ";
}

std::vector<std::string> json_member_lines(std::span<const JsonMember> members) {
  std::vector<std::string> lines;
  lines.reserve(members.size());
  for (const JsonMember& member : members) {
    std::string line;
    // The four extra bytes are two quotes, a colon and a space. The member's json is inserted as
    // it is, so it must already be valid JSON.
    line.reserve(member.name.size() + member.json.size() + 4);
    append_json_member_name(member.name, line);
    line += member.json;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_quote(text, out);
  return out;
}

void append_value_json(const Value& v, std::string& out) { write_value(v, WriteMode::Json, out); }

std::string value_to_json(const Value& v) {
  std::string out;
  append_value_json(v, out);
  return out;
}

// List items come back through this function, so a NaN inside a list also turns into null.
// Records, tables, times and quantities become a quoted string of their display text.
void append_value_json_parameter(const Value& v, std::string& out) {
  switch (v.tag()) {
    case ValueTag::Null: out += "null"; return;
    case ValueTag::Boolean: out += v.as_bool() ? "true" : "false"; return;
    case ValueTag::Integer: out += std::to_string(v.as_int()); return;
    case ValueTag::Float:
      // JSON has no number for NaN or infinity.
      if (!std::isfinite(v.as_float())) {
        out += "null";
      } else {
        append_value_json(v, out);
      }
      return;
    case ValueTag::Text: append_json_quote(v.as_text(), out); return;
    case ValueTag::List: {
      out += '[';
      bool first = true;
      for (const Value& item : v.as_list()) {
        if (!first) out += ',';
        first = false;
        append_value_json_parameter(item, out);
      }
      out += ']';
      return;
    }
    default: break;
  }
  std::string shown;
  display_value(v, shown);
  append_json_quote(shown, out);
}

std::string value_to_json_parameter(const Value& v) {
  std::string out;
  append_value_json_parameter(v, out);
  return out;
}

// ---------------------------------------------------------------- line text

void append_value_line_text(const Value& v, std::string& out) {
  // A text by itself is shown without quotes, while a list of texts is shown as JSON. Tables take
  // the display form.
  if (v.is(ValueTag::List) || v.is(ValueTag::Record)) {
    append_value_json(v, out);
  } else {
    display_value(v, out);
  }
}

std::string value_line_text(const Value& v) {
  std::string out;
  append_value_line_text(v, out);
  return out;
}

}  // namespace nilvo

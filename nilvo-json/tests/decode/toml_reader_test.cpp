// The TOML reader: what each rule of the format reads as, the exact error a
// broken rule gives (line, column in characters, the line, the message), and
// inputs that once crashed, wrapped or took quadratic time.

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace nilvo {
namespace {

// A compact form of a document: {"k": v}, [a, b], integers bare, floats with
// their shortest exact digits and a trailing "f", strings quoted with control
// characters as \u escapes, date-time markers as dt"text".
void toml_shape(const Document& d, std::string& out) {
  auto quoted = [&out](std::string_view s) {
    out += '"';
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", u);
        out += buf;
      } else if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else {
        out += c;
      }
    }
    out += '"';
  };
  switch (d.kind()) {
    case DocumentKind::Null:
      out += "null";
      return;
    case DocumentKind::Boolean:
      out += d.as_bool() ? "true" : "false";
      return;
    case DocumentKind::Integer:
      out += std::to_string(d.as_int());
      return;
    case DocumentKind::Unsigned:
      out += "u" + std::to_string(d.as_uint());
      return;
    case DocumentKind::Float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", d.as_float());
      out += buf;
      out += 'f';
      return;
    }
    case DocumentKind::String:
      quoted(d.as_string());
      return;
    case DocumentKind::DateTime:
      out += "dt";
      quoted(d.as_date_time());
      return;
    case DocumentKind::Array: {
      out += '[';
      bool first = true;
      for (const Document& item : d.as_array()) {
        if (!first) out += ", ";
        first = false;
        toml_shape(item, out);
      }
      out += ']';
      return;
    }
    case DocumentKind::Object: {
      out += '{';
      bool first = true;
      for (const DocumentMember& m : d.as_object()) {
        if (!first) out += ", ";
        first = false;
        quoted(m.name);
        out += ": ";
        toml_shape(m.value, out);
      }
      out += '}';
      return;
    }
  }
}

// The shape of what the reader reads, or "error: " and its text.
std::string toml_read(std::string_view text) {
  std::expected<Document, std::string> got = read_toml_document_reporting(text);
  if (!got) return "error: " + got.error();
  std::string out;
  toml_shape(*got, out);
  return out;
}

struct TomlCase {
  std::string text;
  std::string expected;
};

// One row per rule of the format.
TEST(TomlReader, ValidDocuments) {
  const TomlCase cases[] = {
      // keys: bare, quoted, literal, empty quoted, dotted with white space, digits
      {"a-b_1 = 1", R"({"a-b_1": 1})"},
      {"\"a b\" = 1\n'c\\d' = 2\n\"\" = 3", R"({"a b": 1, "c\\d": 2, "": 3})"},
      {"a . \"b\" . c = 1\n1234 = 2\n3.14 = 3", R"({"a": {"b": {"c": 1}}, "1234": 2, "3": {"14": 3}})"},
      {"\"\\u00e9\" = 1", R"({"é": 1})"},
      // basic strings and every escape, 1.1's \x and \e among them
      {R"(s = "\b\t\n\f\r\"\\\e\x41\u00E9\U0001F600")", "{\"s\": \"\\u0008\\u0009\\u000A\\u000C\\u000D\\\"\\\\\\u001BAé😀\"}"},
      {R"(s = "\xff")", R"({"s": "ÿ"})"},
      {"s = 'C:\\x\\y' # comment", R"({"s": "C:\\x\\y"})"},
      // multi-line strings: the first newline dropped, line-ending backslashes, quotes before the end
      {"s = \"\"\"\nab\nc\"\"\"", R"({"s": "ab\u000Ac"})"},
      {"s = \"\"\"a \\  \n\n   b\"\"\"", R"({"s": "a b"})"},
      {"s = \"\"\"\"a\"\"\"\"\"", R"({"s": "\"a\"\""})"},
      {"s = '''\r\nx\r\ny'''", R"({"s": "x\u000D\u000Ay"})"},
      {"s = ''''one'''''", R"({"s": "'one''"})"},
      // integers in four bases with separators, the 64-bit limits
      {"a = +99\nb = -17\nc = 1_000\nd = 0xDEAD_beef\ne = 0o755\nf = 0b1101\ng = -0",
       R"({"a": 99, "b": -17, "c": 1000, "d": 3735928559, "e": 493, "f": 13, "g": 0})"},
      {"a = 9223372036854775807\nb = -9223372036854775808\nc = 0x7fffffffffffffff\nd = 0b" + std::string(63, '1'),
       R"({"a": 9223372036854775807, "b": -9223372036854775808, "c": 9223372036854775807, "d": 9223372036854775807})"},
      // floats: fractions, exponents, separators, inf and nan as null, out of range
      {"a = 1.5\nb = -0.01\nc = 5e+22\nd = 1e06\ne = -2E-2\nf = 6.626e-34\ng = 9_224_617.445_991",
       R"({"a": 1.5f, "b": -0.01f, "c": 4.9999999999999996e+22f, "d": 1000000f, "e": -0.02f, "f": 6.6259999999999998e-34f, "g": 9224617.4459910002f})"},
      {"a = inf\nb = +inf\nc = -nan\nd = 1e400\ne = -1e-400\nf = 0e0", R"({"a": null, "b": null, "c": null, "d": null, "e": -0f, "f": 0f})"},
      // booleans
      {"t = true\nf = false", R"({"t": true, "f": false})"},
      // date-times: offset, local date-time, local date, local time; seconds optional
      {"a = 1979-05-27T07:32:00Z\nb = 1979-05-27T00:32:00.999999-07:00\nc = 1979-05-27 07:32:00\nd = 1979-05-27\ne = 07:32:00.5",
       R"({"a": dt"1979-05-27T07:32:00Z", "b": dt"1979-05-27T00:32:00.999999-07:00", "c": dt"1979-05-27 07:32:00", "d": dt"1979-05-27", "e": dt"07:32:00.5"})"},
      {"t = 07:32\nd = 1979-05-27 07:32Z\nl = 1979-05-27t07:32", R"({"t": dt"07:32:00", "d": dt"1979-05-27 07:32:00Z", "l": dt"1979-05-27t07:32:00"})"},
      {"d = 2000-02-29\nl = 1990-12-31T23:59:60Z", R"({"d": dt"2000-02-29", "l": dt"1990-12-31T23:59:60Z"})"},
      // a date then a comment is a date
      {"d = 1979-05-27 # day", R"({"d": dt"1979-05-27"})"},
      // arrays: mixed, nested, multi-line with comments and a trailing comma
      {"a = [1, 'x', [2.5, []], {b = 1}]", R"({"a": [1, "x", [2.5f, []], {"b": 1}]})"},
      {"a = [\n  1, # one\n  2,\n]\n", R"({"a": [1, 2]})"},
      // inline tables: dotted keys, and 1.1's newlines, comments and trailing comma
      {"t = { a.b = 1, a.c = 2 }", R"({"t": {"a": {"b": 1, "c": 2}}})"},
      {"t = { a = 1, }", R"({"t": {"a": 1}})"},
      {"t = {\n  a = 1, # one\n  b = 2\n}", R"({"t": {"a": 1, "b": 2}})"},
      {"t = {}", R"({"t": {}})"},
      // tables: defined out of order, sub-tables through dotted-key tables, implicit parents
      {"[a.b]\nc = 1\n[a]\nd = 2", R"({"a": {"b": {"c": 1}, "d": 2}})"},
      {"[fruit]\napple.color = 'red'\n[fruit.apple.texture]\nsmooth = true",
       R"({"fruit": {"apple": {"color": "red", "texture": {"smooth": true}}}})"},
      {"[ a . 'b' ]\nx = 1", R"({"a": {"b": {"x": 1}}})"},
      // an implicit table may be extended by dotted keys from its parent's section
      {"[a.b.c]\nz = 1\n[a]\nb.d = 2", R"({"a": {"b": {"c": {"z": 1}, "d": 2}}})"},
      // arrays of tables, their sub-tables and the parent defined after them
      {"[[p]]\nn = 1\n[p.q]\nm = 2\n[[p]]\nn = 3", R"({"p": [{"n": 1, "q": {"m": 2}}, {"n": 3}]})"},
      {"[[a.b]]\nx = 1\n[a]\ny = 2\n", R"({"a": {"b": [{"x": 1}], "y": 2}})"},
      {"[[a]]\n[[a.b]]\nx = 1\n[[a.b]]\nx = 2\n[[a]]", R"({"a": [{"b": [{"x": 1}, {"x": 2}]}, {}]})"},
      // Tables closed by later headers still take sub-tables, in the order written.
      {"[a]\nx = 1\n[b]\n[a.c]\n[b.e]\n[a.d]\ny.z = 2\n[a.c.f]\n",
       R"({"a": {"x": 1, "c": {"f": {}}, "d": {"y": {"z": 2}}}, "b": {"e": {}}})"},
      // line ends: CRLF, a last line without one, blank and comment lines
      {"a = 1\r\n\r\n# c\r\nb = 2", R"({"a": 1, "b": 2})"},
      {" \t# only\n\n", "{}"},
      // UTF-8 in strings and comments
      {"s = \"żółw 🐢\" # ünïcode", R"({"s": "żółw 🐢"})"},
  };
  for (const TomlCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toml_read(c.text), c.expected);
  }
}

// The whole error text: position (the column counted in characters), the line, the message.
TEST(TomlReader, InvalidDocuments) {
  const TomlCase cases[] = {
      // keys and their separator
      {"= 1", "line 1, column 1\n= 1\nexpected a key"},
      {"a b = 1", "line 1, column 3\na b = 1\nexpected `=` after a key"},
      {"a. = 1", "line 1, column 4\na. = 1\nexpected a key"},
      {"\"\"\"k\"\"\" = 1", "line 1, column 1\n\"\"\"k\"\"\" = 1\na key cannot be a multi-line string"},
      {"a\n= 1", "line 1, column 2\na\nexpected `=` after a key"},
      {"a = 1 b = 2", "line 1, column 7\na = 1 b = 2\nexpected the end of the line after a value"},
      {"a =", "line 1, column 4\na =\nexpected a value"},
      {"a = \n1", "line 1, column 5\na = \nexpected a value"},
      {"a = trueish", "line 1, column 5\na = trueish\nexpected a value"},
      // duplicates, tables twice, static arrays and inline tables extended
      {"a = 1\na = 2", "line 2, column 1\na = 2\nduplicate key `a`"},
      {"a.b = 1\na.b = 2", "line 2, column 3\na.b = 2\nduplicate key `a.b`"},
      {"[a]\n[a]", "line 2, column 2\n[a]\ntable `a` already defined"},
      {"[a]\nb.c = 1\n[a.b]", "line 3, column 4\n[a.b]\ntable `a.b` already defined"},
      {"[a.b]\n[a]\nb.c = 1", "line 3, column 1\nb.c = 1\ntable `b` already defined"},
      {"[a.b.c]\nz = 9\n[a]\nb.c.t = 9", "line 4, column 3\nb.c.t = 9\ntable `b.c` already defined"},
      {"[a]\nb = 1\n[a.b]", "line 3, column 4\n[a.b]\nkey `a.b` already defined"},
      {"a = {}\n[a]", "line 2, column 2\n[a]\nkey `a` already defined"},
      {"a = []\n[[a.b]]\n", "line 2, column 3\n[[a.b]]\ncannot extend the static array `a`"},
      {"a = []\n[a.b]\n", "line 2, column 2\n[a.b]\ncannot extend the static array `a`"},
      {"a = []\n[[a]]", "line 2, column 3\n[[a]]\ncannot extend the static array `a`"},
      {"a = [{ b = 1 }]\n[a.c]\nfoo = 1\n", "line 2, column 2\n[a.c]\ncannot extend the static array `a`"},
      {"tab = { inner.table = [{}], inner.table.val = \"bad\" }",
       "line 1, column 35\ntab = { inner.table = [{}], inner.table.val = \"bad\" }\ncannot extend the static array `inner.table`"},
      {"t = { a = 1 }\nt.b = 2", "line 2, column 1\nt.b = 2\ncannot extend the inline table `t`"},
      {"t = { a = 1 }\n[t.b]", "line 2, column 2\n[t.b]\ncannot extend the inline table `t`"},
      {"t = { a = { b = 1 }, a.c = 2 }", "line 1, column 22\nt = { a = { b = 1 }, a.c = 2 }\ncannot extend the inline table `a`"},
      {"t = { a = 1, a = 2 }", "line 1, column 14\nt = { a = 1, a = 2 }\nduplicate key `a`"},
      {"a = 1\n[a.b]", "line 2, column 2\n[a.b]\nkey `a` is not a table"},
      {"[a.b]\n[[a]]", "line 2, column 3\n[[a]]\ntable `a` already defined, not as an array of tables"},
      {"[[a]]\n[a]", "line 2, column 2\n[a]\ntable `a` already defined as an array of tables"},
      {"[[a]]\na.b = 1\n[x]\n[[a]]\n[a]", "line 5, column 2\n[a]\ntable `a` already defined as an array of tables"},
      {"[[x.a]]\n[x]\na.y = 1", "line 3, column 1\na.y = 1\ncannot extend the array of tables `a` with a dotted key"},
      {"\"a\" = 1\n'a' = 2", "line 2, column 1\n'a' = 2\nduplicate key `a`"},
      {"\"a b\" = 1\n\"a b\" = 2", "line 2, column 1\n\"a b\" = 2\nduplicate key `\"a b\"`"},
      // headers
      {"[]", "line 1, column 2\n[]\nexpected a key"},
      {"[a", "line 1, column 3\n[a\nexpected `]` to close the table header"},
      {"[[a]", "line 1, column 4\n[[a]\nexpected `]]` to close the header of an array of tables"},
      {"[a] b = 1", "line 1, column 5\n[a] b = 1\nexpected the end of the line after the table header"},
      // strings
      {"b = 'x", "line 1, column 5\nb = 'x\nunterminated string"},
      {"b = \"x\ny\"", "line 1, column 5\nb = \"x\nunterminated string"},
      {"b = \"\"\"x", "line 1, column 5\nb = \"\"\"x\nunterminated multi-line string"},
      {"b = \"\\q\"", "line 1, column 6\nb = \"\\q\"\ninvalid escape `\\q`"},
      {"b = \"\\x4\"", "line 1, column 6\nb = \"\\x4\"\nthe escape `\\x` takes 2 hexadecimal digits"},
      {"b = \"\\uD800\"", "line 1, column 6\nb = \"\\uD800\"\nthe escape `\\uD800` names no Unicode scalar value"},
      {"b = \"\\U00110000\"", "line 1, column 6\nb = \"\\U00110000\"\nthe escape `\\U00110000` names no Unicode scalar value"},
      {"b = \"\"\"a\\ b\"\"\"", "line 1, column 9\nb = \"\"\"a\\ b\"\"\"\na backslash followed by white space must end its line"},
      {"b = '''a''''''", "line 1, column 14\nb = '''a''''''\nexpected the end of the line after a value"},
      // characters: control characters (columns counted in characters), a bare CR, invalid UTF-8
      {"s = \"é\x01\"", "line 1, column 7\ns = \"é\xE2\x90\x81\"\ncontrol character U+0001 is not allowed in a string"},
      {"s = 'a\tb\x7F'", "line 1, column 9\ns = 'a\tb\xE2\x90\xA1'\ncontrol character U+007F is not allowed in a string"},
      {"# a\x02", "line 1, column 4\n# a\xE2\x90\x82\ncontrol character U+0002 is not allowed in a comment"},
      {"a = 1\rb = 2", "line 1, column 6\na = 1\xE2\x90\x8D" "b = 2\na carriage return must be followed by a line feed"},
      {"s = \"\"\"a\rb\"\"\"", "line 1, column 9\ns = \"\"\"a\xE2\x90\x8D" "b\"\"\"\na carriage return must be followed by a line feed"},
      {"s = \"ab\xC3\x28\"", "line 1, column 8\ns = \"ab\xEF\xBF\xBD(\"\ninvalid UTF-8"},
      {"# \xED\xA0\x80", "line 1, column 3\n# \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\ninvalid UTF-8"},
      {"\xFF = 1", "line 1, column 1\n\xEF\xBF\xBD = 1\ninvalid UTF-8"},
      // the byte-order mark is dropped before the reader is handed the text: one it sees is a second
      {"\xEF\xBB\xBF" "a = 1", "line 1, column 1\n\xEF\xBB\xBF" "a = 1\nexpected a key"},
      {"k\xC3\xA9 = 1", "line 1, column 2\nk\xC3\xA9 = 1\nexpected `=` after a key"},
      // integers
      {"t = 0b" + std::string(64, '1'), "line 1, column 5\nt = 0b" + std::string(64, '1') + "\ninteger out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)"},
      {"t = 9223372036854775808", "line 1, column 5\nt = 9223372036854775808\ninteger out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)"},
      {"t = -9223372036854775809", "line 1, column 5\nt = -9223372036854775809\ninteger out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)"},
      {"t = 0x1_0000_0000_0000_0000", "line 1, column 5\nt = 0x1_0000_0000_0000_0000\ninteger out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)"},
      {"t = 0o1777777777777777777777", "line 1, column 5\nt = 0o1777777777777777777777\ninteger out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)"},
      {"t = 012", "line 1, column 5\nt = 012\nleading zeros are not allowed in a number"},
      {"t = 1__2", "line 1, column 6\nt = 1__2\n`_` must stand between two digits"},
      {"t = 1_", "line 1, column 6\nt = 1_\n`_` must stand between two digits"},
      {"t = +0x1", "line 1, column 5\nt = +0x1\nonly a decimal integer may have a sign"},
      {"t = 0b102", "line 1, column 9\nt = 0b102\ninvalid digit in the integer"},
      {"t = 0x", "line 1, column 7\nt = 0x\nexpected a digit"},
      // floats
      {"t = 1.", "line 1, column 7\nt = 1.\nexpected a digit"},
      {"t = .5", "line 1, column 5\nt = .5\nexpected a value"},
      {"t = 1e", "line 1, column 7\nt = 1e\nexpected a digit"},
      {"t = 1.5.2", "line 1, column 8\nt = 1.5.2\ninvalid number"},
      {"t = infinity", "line 1, column 5\nt = infinity\nexpected a value"},
      // dates and times
      {"d = 1979-13-01", "line 1, column 5\nd = 1979-13-01\ninvalid date: expected YYYY-MM-DD naming a day of the calendar"},
      {"d = 2001-02-29", "line 1, column 5\nd = 2001-02-29\ninvalid date: expected YYYY-MM-DD naming a day of the calendar"},
      {"t = 24:00", "line 1, column 5\nt = 24:00\ninvalid time: expected HH:MM with an hour up to 23 and minutes up to 59"},
      {"t = 07:32:61", "line 1, column 5\nt = 07:32:61\ninvalid time: seconds must be two digits up to 60"},
      {"t = 07:32:00.", "line 1, column 13\nt = 07:32:00.\nexpected digits after the decimal point of the seconds"},
      {"d = 1979-05-27T07:32+7", "line 1, column 21\nd = 1979-05-27T07:32+7\ninvalid offset: expected +HH:MM or -HH:MM"},
      {"t = 07:32Z", "line 1, column 10\nt = 07:32Z\nexpected the end of the line after a value"},
      // arrays and inline tables
      {"a = [1,,2]", "line 1, column 8\na = [1,,2]\nexpected a value"},
      {"a = [,]", "line 1, column 6\na = [,]\nexpected a value"},
      {"a = [1 2]", "line 1, column 8\na = [1 2]\nexpected `,` or `]` after an item of the array"},
      {"x = 1\ny = [1,\n", "line 2, column 5\ny = [1,\nunclosed array: expected `]`"},
      {"t = {,}", "line 1, column 6\nt = {,}\nexpected a key"},
      {"t = { a = 1 b = 2 }", "line 1, column 13\nt = { a = 1 b = 2 }\nexpected `,` or `}` after a key/value pair of the inline table"},
      {"t = { a\n= 1 }", "line 1, column 8\nt = { a\nexpected `=` after a key"},
      {"t = { a = 1", "line 1, column 5\nt = { a = 1\nunclosed inline table: expected `}`"},
  };
  for (const TomlCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toml_read(c.text), "error: TOML parse error at " + c.expected);
  }
}

TEST(TomlReader, DepthIsBoundedWithItsPosition) {
  std::string deep = "a = ";
  for (int i = 0; i < 130; ++i) deep += '[';
  // The root is the first level, so the 127th bracket opens the 128th.
  EXPECT_EQ(toml_read(deep),
            "error: TOML parse error at line 1, column 131\n" + deep + "\nthe document nests more than 127 levels deep");
  std::string dotted = "k";
  for (int i = 1; i < 128; ++i) dotted += ".k";
  const std::string got = toml_read("[x]\n" + dotted + " = 1");
  EXPECT_TRUE(got.starts_with("error: TOML parse error at line 2, column 251\n")) << got.substr(0, 80);
  EXPECT_TRUE(got.ends_with("\nthe document nests more than 127 levels deep")) << got.substr(0, 80);
}

TEST(TomlReader, LongLinesShowAWindowAroundTheError) {
  std::string text = "a = [";
  for (int i = 0; i < 2000; ++i) text += "1, ";
  text += "x]";
  const std::string got = toml_read(text);
  ASSERT_TRUE(got.starts_with("error: TOML parse error at line 1, column 6006\n…")) << got.substr(0, 80);
  EXPECT_TRUE(got.ends_with("1, x]\nexpected a value")) << got.substr(got.size() - 80);
  EXPECT_LT(got.size(), 1000u);
}

// Inputs the earlier reader crashed on, wrapped, refused with the wrong
// message or read in quadratic time.
TEST(TomlReader, FormerFaults) {
  // One line holding 2·10^5 items reads (in linear time; bench/ shows the times).
  std::string line = "a = [";
  for (int i = 0; i < 200000; ++i) line += std::to_string(i % 10) + ", ";
  line += "7]\n";
  std::expected<Document, std::string> long_line = read_toml_document_reporting(line);
  ASSERT_TRUE(long_line.has_value()) << long_line.error().substr(0, 200);
  ASSERT_EQ(long_line->as_object().size(), 1u);
  EXPECT_EQ(long_line->as_object()[0].value.as_array().size(), 200001u);
  EXPECT_EQ(long_line->as_object()[0].value.as_array()[199999].as_int(), 9);
  // A table with many keys: found again by the index, duplicates caught.
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  std::expected<Document, std::string> many = read_toml_document_reporting(wide);
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->as_object().size(), 5000u);
  EXPECT_EQ(many->as_object()[4321].name, "k4321");
  EXPECT_EQ(toml_read(wide + "k2500 = 1\n"), "error: TOML parse error at line 5001, column 1\nk2500 = 1\nduplicate key `k2500`");
  // The sub-tables of a wide table are still reached through it.
  std::string tables;
  for (int i = 0; i < 100; ++i) tables += "[t.s" + std::to_string(i) + "]\n";
  EXPECT_EQ(toml_read(tables + "[t.s42]\n"), "error: TOML parse error at line 101, column 4\n[t.s42]\ntable `t.s42` already defined");
}

TEST(TomlReader, FloatsAreCorrectlyRounded) {
  const TomlCase cases[] = {
      {"x = 0.1", "0x1.999999999999ap-4"},
      {"x = 9007199254740993.0", "0x1p+53"},
      // halfway between two doubles: to even, and just above halfway: up
      {"x = 1.00000000000000011102230246251565404236316680908203125", "0x1p+0"},
      {"x = 1.00000000000000011102230246251565404236316680908203126", "0x1.0000000000001p+0"},
      {"x = 2.2250738585072011e-308", "0x0.fffffffffffffp-1022"},
      {"x = 4.9e-324", "0x0.0000000000001p-1022"},
      {"x = 1.7976931348623157e308", "0x1.fffffffffffffp+1023"},
  };
  for (const TomlCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::expected<Document, std::string> got = read_toml_document_reporting(c.text);
    ASSERT_TRUE(got.has_value()) << got.error();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", got->as_object()[0].value.as_float());
    EXPECT_EQ(std::string(buf), c.expected);
  }
}

}  // namespace
}  // namespace nilvo

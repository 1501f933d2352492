/*
 * Pins down how JSON, TOML, YAML and XML texts become values, and which texts are refused. Most
 * tests feed a text to a reader, turn the result into a compact string with render and compare it
 * with the expected string. The nesting tests build deep input with nested and measure the result
 * with value_depth; the four readers accept 127 levels and refuse 128, though they differ in what
 * counts as a level. The last tests skip the readers and convert hand-built documents to values.
 */
#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace nilvo {
namespace {

// A compact structural rendering: results compare by kind and payload.
//   null true i:5 f:1.5 "text" [a, b] {name: v, ...} instant(s,ns,offset)
void render(const Value& v, std::string& out) {
  // The kind shows in the output, so the integer 1 (i:1), the float 1.0 (f:1) and the text "1"
  // cannot pass for one another. The function calls itself for each nested level, so it suits
  // shallow values.
  switch (v.tag()) {
    case ValueTag::Null:
      out += "null";
      return;
    case ValueTag::Boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case ValueTag::Integer:
      out += "i:" + std::to_string(v.as_int());
      return;
    case ValueTag::Float: {
      char buf[64];
      // Seventeen significant digits tell any two doubles apart. This is why 0.1 is expected as
      // f:0.10000000000000001, and why 1.0 prints as f:1 with no decimal point.
      std::snprintf(buf, sizeof buf, "f:%.17g", v.as_float());
      out += buf;
      return;
    }
    case ValueTag::Text:
      out += '"';
      for (char c : v.as_text()) {
        // Escaping keeps a quote inside a text from looking like its end, and a line break from
        // splitting the expected string.
        if (c == '\n') {
          out += "\\n";
        } else if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else {
          out += c;
        }
      }
      out += '"';
      return;
    case ValueTag::List: {
      out += '[';
      bool first = true;
      for (const Value& item : v.as_list()) {
        if (!first) out += ", ";
        first = false;
        render(item, out);
      }
      out += ']';
      return;
    }
    case ValueTag::Record: {
      out += '{';
      bool first = true;
      for (const Field& f : v.as_record()) {
        if (!first) out += ", ";
        first = false;
        // Names are written bare, without quotes or escapes. A YAML key made from the mapping {k:
        // 1} therefore shows as k: 1: "w".
        out += f.name + ": ";
        render(f.value, out);
      }
      out += '}';
      return;
    }
    case ValueTag::Instant: {
      const Instant& i = v.as_instant();
      // An instant without an offset prints "local", which keeps it apart from one with offset 0.
      out += "instant(" + std::to_string(i.seconds) + "," + std::to_string(i.nanos) + "," +
             (i.offset ? std::to_string(*i.offset) : std::string("local")) + ")";
      return;
    }
    default:
      out += "<other>";
      return;
  }
}

// "none" for an absent result.
std::string rendered(const std::optional<Value>& v) {
  // Absent and Null are different results: for XML, an empty text renders as "null", while the
  // unclosed "<a>" renders as "none".
  if (!v) return "none";
  std::string out;
  render(*v, out);
  return out;
}

struct ReadCase {
  std::string input;
  std::string expected;
};

// Repeats open, then inner once, then close: nested(2, "[", "]", "1") gives [[1]]. When open holds
// two brackets, as in {"a":[, each repeat adds two levels.
std::string nested(std::size_t depth, const char* open, const char* close, const char* inner = "") {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// Depth of the first-item chain of nested Lists and Records.
std::size_t value_depth(const Value& v) {
  // Walks in a loop, not by recursion, so it can measure values 100000 levels deep. It follows the
  // first item or field and ignores deeper siblings.
  std::size_t depth = 0;
  const Value* cur = &v;
  while (true) {
    if (cur->is(ValueTag::List) && !cur->as_list().empty()) {
      cur = &cur->as_list().front();
    } else if (cur->is(ValueTag::Record) && !cur->as_record().empty()) {
      cur = &cur->as_record().front().value;
    } else {
      // An empty container still counts as a level: [[]] steps in once and then adds 1 for the
      // inner list, giving 2. In [[1]] both steps are counted on the way and the scalar adds
      // nothing, also 2.
      return depth + ((cur->is(ValueTag::List) || cur->is(ValueTag::Record)) ? 1 : 0);
    }
    ++depth;
  }
}

// ---- JSON ------------------------------------------------------------------

TEST(ParseJsonValue, Cases) {
  // Integers keep their kind up to the signed 64-bit limits and become floats one step beyond.
  // "-0" is the integer 0, but "-0.0" is a float that keeps its sign. Numbers too small for a
  // double become 0 instead of failing. A repeated key takes the last value but stays where it
  // first appeared, so k, j, k gives k: 3 before j: 2.
  const ReadCase cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"9223372036854775807", "i:9223372036854775807"},
      {"-9223372036854775808", "i:-9223372036854775808"},
      {"9223372036854775808", "f:9.2233720368547758e+18"},
      {"18446744073709551616", "f:1.8446744073709552e+19"},
      {"-9223372036854775809", "f:-9.2233720368547758e+18"},
      {"1.0", "f:1"},
      {"1e2", "f:100"},
      {"0.1", "f:0.10000000000000001"},
      {"-0", "i:0"},
      {"-0.0", "f:-0"},
      {"0.00000e100", "f:0"},
      {"0.000e-320", "f:0"},
      {"1e-400", "f:0"},
      {"2.2250738585072011e-308", "f:2.2250738585072009e-308"},
      {"\"1979-05-27T07:32:00Z\"", "\"1979-05-27T07:32:00Z\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"({"b":1,"a":2,"c":[true,null]})", "{b: i:1, a: i:2, c: [true, null]}"},
      {R"({"k":1,"j":2,"k":3})", "{k: i:3, j: i:2}"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(rendered(parse_json_value(c.input)), c.expected) << c.input;
  // Escaped zero bytes stay inside the text.
  std::optional<Value> z = parse_json_value(R"("a\u0000b")");
  ASSERT_TRUE(z && z->is(ValueTag::Text));
  // The length 3 is given because a std::string built from the bare literal would end at the zero
  // byte.
  EXPECT_EQ(z->as_text(), std::string("a\0b", 3));
}

TEST(ParseJsonValue, MalformedGivesNone) {
  // Overflow is a refusal here, unlike underflow: 1e400 and a 1 followed by 400 zeros do not fit a
  // double, so the whole text gives no value.
  const std::string cases[] = {"",    "   ",     "[1,]",    "{\"a\":1,}",  "[1] 2", "nul",
                               "NaN", "1e400",   "-1e309",  "{'a':1}",  "\"\xff\"", "[1]\x01",
                               "01",  "1." ,     ".5",      "+1",       "1e",    "1" + std::string(400, '0')};
  for (const std::string& c : cases) EXPECT_EQ(rendered(parse_json_value(c)), "none") << c;
  // A zero byte is never valid JSON, also not after the document.
  EXPECT_EQ(rendered(parse_json_value(std::string_view("[1]\0[2]", 7))), "none");
}

TEST(ParseJsonValue, RepeatedKeysInLargeObjectKeepFirstPlace) {
  // Past the size where the builder switches to an index.
  std::string text = "{";
  // Each member ends with a comma, which the two repeated keys appended next depend on. The object
  // then has 22 members but 20 distinct names.
  for (int i = 0; i < 20; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"again\",\"k19\":null}";
  std::optional<Value> v = parse_json_value(text);
  ASSERT_TRUE(v && v->is(ValueTag::Record));
  const Fields& f = v->as_record();
  ASSERT_EQ(f.size(), 20u);
  // The later values for k3 and k19 must land in the original slots 3 and 19, while an untouched
  // neighbour such as k4 keeps its own value.
  EXPECT_EQ(f[3].name, "k3");
  EXPECT_EQ(rendered(f[3].value), "\"again\"");
  EXPECT_EQ(f[19].name, "k19");
  EXPECT_EQ(rendered(f[19].value), "null");
  EXPECT_EQ(rendered(f[4].value), "i:4");
}

TEST(ParseJsonValue, NestingGuard) {
  std::optional<Value> ok = parse_json_value(nested(127, "[", "]"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(value_depth(*ok), 127u);
  // One bracket more than the accepted 127 is refused outright, with no partial value.
  EXPECT_FALSE(parse_json_value(nested(128, "[", "]")).has_value());
  EXPECT_FALSE(parse_json_value(nested(64, "{\"a\":[", "]}", "1")).has_value());  // 128 levels
  EXPECT_TRUE(parse_json_value(nested(63, "{\"a\":[", "]}", "1")).has_value());            // 126 levels
  // Far deeper input fails without exhausting the stack.
  EXPECT_FALSE(parse_json_value(nested(200000, "[", "]")).has_value());
}

// The reporting reading says why, with the byte offset where the reader stopped.
TEST(ReadJsonDocumentReporting, SaysWhyAndWhere) {
  // Offsets count bytes from zero. In "[1," the reader stops at 3, the end of the text; among 128
  // opening brackets it stops at 127, which is the 128th bracket.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "The document is empty. at offset 0"},
      {"<html>", "Invalid value. at offset 0"},
      {"[1,", "Invalid value. at offset 3"},
      {"[1] 2", "The document root must not be followed by other values. at offset 4"},
      {"[1e400]", "Number too big to be stored in double. at offset 1"},
      {nested(128, "[", "]"), "recursion limit exceeded at offset 127"},
      {std::string("[1]\0", 4), "a zero byte at offset 3"},
  };
  for (const auto& c : cases) {
    auto document = read_json_document_reporting(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error(), c.reason) << c.text;
  }
  auto read = read_json_document_reporting(R"({"a": [1, 18446744073709551615]})");
  ASSERT_TRUE(read);
  // The document keeps this number as an unsigned integer without loss. It is the later step to a
  // Value that turns numbers above the signed range into floats.
  EXPECT_EQ(read->as_object()[0].value.as_array()[1].as_uint(), 18446744073709551615u);
}

// ---- TOML ------------------------------------------------------------------

TEST(ParseTomlValue, Cases) {
  // 07:32 UTC and 00:32 at -07:00 are the same moment, so both give 296638320 seconds and differ
  // in the offset, held in minutes (-420). A date alone counts from midnight: 296611200 is 27120
  // seconds, or 7 h 32 min, earlier. A time without a date has no moment to name and stays text.
  // Infinite and nan floats become null.
  const ReadCase cases[] = {
      {"b = 1\na = 2\n", "{b: i:1, a: i:2}"},
      {"d = 1979-05-27T07:32:00Z", "{d: instant(296638320,0,0)}"},
      {"d = 1979-05-27T00:32:00-07:00", "{d: instant(296638320,0,-420)}"},
      {"t = 07:32:00", "{t: \"07:32:00\"}"},
      {"l = 1979-05-27", "{l: instant(296611200,0,local)}"},
      {"x = inf\ny = -inf\nz = nan\nw = 1.5", "{x: null, y: null, z: null, w: f:1.5}"},
      {"max = 9223372036854775807\nmin = -9223372036854775808\nh = 0x7FFF_FFFF_FFFF_FFFF\nb = 0b101",
       "{max: i:9223372036854775807, min: i:-9223372036854775808, h: i:9223372036854775807, b: i:5}"},
      // Beyond the double range a float is infinite, so null; the largest double stays.
      {"big = 1e400\nnbig = -1e400\nmax = 1.7976931348623157e308\ntiny = 1e-400",
       "{big: null, nbig: null, max: f:1.7976931348623157e+308, tiny: f:0}"},
      {"s = 'lit'\nm = \"\"\"\nmulti\"\"\"", "{s: \"lit\", m: \"multi\"}"},
      {"arr = [1, 'two', [3]]", "{arr: [i:1, \"two\", [i:3]]}"},
      {"dates = [1979-05-27T07:32:00Z, 07:32:00]", "{dates: [instant(296638320,0,0), \"07:32:00\"]}"},
      // Tables keep the order in which the document first names them.
      {"z = 0\n[b]\nx = 1\n[a]\ny = 2\n[b.c]\nq = 3\n", "{z: i:0, b: {x: i:1, c: {q: i:3}}, a: {y: i:2}}"},
      {"[[p]]\nn = 1\n[[p]]\nn = 2\n", "{p: [{n: i:1}, {n: i:2}]}"},
      {"k.y = 1\nk.x = 2\ni = { b = 1, a = 2 }", "{k: {y: i:1, x: i:2}, i: {b: i:1, a: i:2}}"},
      {"[[p]]\nd = 1979-05-27 07:32:00.5Z\n[p.q]\ne = 1979-05-27T07:32:00\n",
       "{p: [{d: instant(296638320,500000000,0), q: {e: instant(296638320,0,local)}}]}"},
      {"", "{}"},
      {"# only a comment\n", "{}"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(rendered(parse_toml_value(c.input)), c.expected) << c.input;
}

TEST(ParseTomlValue, ErrorsGiveNone) {
  const char* cases[] = {
      "a = 1\na = 2",         // key defined twice
      "[t]\n[t]",             // table defined twice
      "a = ",                 // no value
      "a = [1, 2",            // unclosed array
      "a = \"unterminated",   // unclosed string
      "= 1",                  // no key
      "a = 1 b = 2",          // two pairs on a line
      "a = {x = 1}\na.y = 2", // inline tables are closed
      // Integers that do not fit 64 bits are errors, not saturated.
      "a = 9223372036854775808",
      "a = -9223372036854775809",
      "a = 0xFFFFFFFFFFFFFFFFFF",
      "a = [1, 99999999999999999999]",
  };
  // One bad entry refuses the whole document. An integer that is too large fails this way, even
  // inside an array, whereas a float that is too large is read as null.
  for (const char* c : cases) EXPECT_EQ(rendered(parse_toml_value(c)), "none") << c;
}

TEST(ParseTomlValue, NestingGuard) {
  // The root table is the first level.
  std::optional<Value> ok = parse_toml_value("a = " + nested(126, "[", "]"));
  ASSERT_TRUE(ok.has_value());
  // The root table is one level and the 126 arrays make up the rest. The same array nesting in
  // JSON could go one deeper, because there the outermost array is itself the first level.
  EXPECT_EQ(value_depth(*ok), 127u);
  EXPECT_FALSE(parse_toml_value("a = " + nested(127, "[", "]")).has_value());
  EXPECT_FALSE(parse_toml_value("a = " + nested(127, "{b = ", "}", "1")).has_value());
  EXPECT_TRUE(parse_toml_value("a = " + nested(125, "{b = ", "}", "1")).has_value());
  // Tables from dotted keys and headers count alike: n parts of a dotted key
  // open n - 1 tables, a header of n parts opens n.
  auto path = [](int parts) {
    // path(3) gives k.k.k.
    std::string p = "k";
    for (int i = 1; i < parts; ++i) p += ".k";
    return p;
  };
  // 127 parts open 126 tables, which with the root makes 127 levels; one more part goes over the
  // limit.
  EXPECT_TRUE(parse_toml_value(path(127) + " = 1").has_value());
  EXPECT_FALSE(parse_toml_value(path(128) + " = 1").has_value());
  // A header opens a table for its last part too, so its longest accepted path is one part shorter
  // than that of a dotted key: 126 tables plus the root.
  EXPECT_TRUE(parse_toml_value("[" + path(126) + "]\nx = 1").has_value());
  EXPECT_FALSE(parse_toml_value("[" + path(127) + "]\nx = 1").has_value());
  EXPECT_FALSE(parse_toml_value("[[" + path(127) + "]]\nx = 1").has_value());
  // Brackets inside strings and comments do not count.
  const std::string brackets(300, '[');
  EXPECT_TRUE(parse_toml_value("s = \"" + brackets + "\"\n# " + brackets + "\nt = '''" + brackets + "'''").has_value());
  // Much deeper input is refused before the reader recurses.
  EXPECT_FALSE(parse_toml_value("a = " + nested(100000, "[", "]")).has_value());
  // Dotted paths nest without any bracket, so long ones need refusing just as deep brackets do.
  EXPECT_FALSE(parse_toml_value(path(100000) + " = 1").has_value());
  EXPECT_FALSE(parse_toml_value("[" + path(100000) + "]").has_value());
}

// ---- YAML ------------------------------------------------------------------

TEST(ParseYamlValue, Cases) {
  // Plain words such as yes and on stay text, as do 0b1 and 1_000, while 0x1F and 0o17 are read as
  // 31 and 15. Quotes or a lone ! force text, and tags like !!int convert even quoted input. An
  // alias takes the latest anchor of its name, so after s is set again *s gives "bye". Keys are
  // named after the value read, not its spelling: 1.50 becomes 1.5 and 0x10 becomes 16.
  const ReadCase cases[] = {
      {"b: 1\na: 2\n", "{b: i:1, a: i:2}"},
      {"a: 1\nb: 2\na: 3\n", "{a: i:3, b: i:2}"},
      {"- ~\n- null\n- true\n- False\n- ''\n-\n", "[null, null, true, false, \"\", null]"},
      {"[0x1F, 0o17, -12, +3, 9223372036854775808, 99999999999999999999]",
       "[i:31, i:15, i:-12, i:3, f:9.2233720368547758e+18, f:1e+20]"},
      {"[1.5, .5, -1e3, .inf, -.Inf, .nan, 1e400]", "[f:1.5, f:0.5, f:-1000, null, null, null, null]"},
      // Out of range by its digits, whatever the exponent's sign says.
      {"[1" + std::string(400, '0') + "e-10, 0." + std::string(400, '0') + "1e10, -1e-400]", "[null, f:0, f:-0]"},
      {"[yes, no, on, 0b1, 1_000, 2024-01-02]", "[\"yes\", \"no\", \"on\", \"0b1\", \"1_000\", \"2024-01-02\"]"},
      {"[\"1\", '2', !!str 3, ! 4, !!float 5, !!int '6', !custom 7]",
       "[\"1\", \"2\", \"3\", \"4\", f:5, i:6, i:7]"},
      {"text: |\n  line one\n  line two\n", "{text: \"line one\\nline two\\n\"}"},
      {"a: &x {k: v}\nb: *x\nc: *x\n", "{a: {k: \"v\"}, b: {k: \"v\"}, c: {k: \"v\"}}"},
      {"- &s hello\n- *s\n- &s bye\n- *s\n", "[\"hello\", \"hello\", \"bye\", \"bye\"]"},
      {"base: &b [1, &i 2]\nuse: [*b, *i]\n", "{base: [i:1, i:2], use: [[i:1, i:2], i:2]}"},
      // Keys of other kinds are named by their text.
      {"1: a\ntrue: b\n~: c\n.inf: d\n.nan: e\n1.50: f\n0x10: g\n",
       "{1: \"a\", true: \"b\", null: \"c\", .inf: \"d\", .nan: \"e\", 1.5: \"f\", 16: \"g\"}"},
      {"? [a, b]\n: v\n? {k: 1}\n: w\n", "{- a\n- b: \"v\", k: 1: \"w\"}"},
      {"---\n42\n...\n", "i:42"},
      {"---\n", "null"},
      {"plain text", "\"plain text\""},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(rendered(parse_yaml_value(c.input)), c.expected) << c.input;
}

TEST(ParseYamlValue, ErrorsGiveNone) {
  const char* cases[] = {
      "",                       // no document
      "a: 1\n---\nb: 2\n",      // two documents
      "a: [1, 2\n",             // unclosed flow sequence
      "a: *missing\n",          // unknown anchor
      "a: &x [1, *x]\n",        // an alias inside its own anchor
      "a: b: c\n",              // bad mapping
      "!!int abc",              // explicit tag that does not fit
      "!!bool 1",
      "\t- tab",                // tab indentation
  };
  // An empty text is a refusal, whereas "---" alone opens a document whose value is null. A tag
  // that does not fit its scalar also refuses the text instead of falling back to plain text.
  for (const char* c : cases) EXPECT_EQ(rendered(parse_yaml_value(c)), "none") << c;
}

TEST(ParseYamlValue, BillionLaughsIsRefused) {
  // The first line holds ten scalars and each further line refers to the previous one ten times.
  // The ninth would therefore expand to 10^9 scalars from a few hundred bytes.
  const std::string text =
      "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n"
      "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
      "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
      "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
      "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n"
      "h: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g, *g]\n"
      "i: &i [*h, *h, *h, *h, *h, *h, *h, *h, *h, *h]\n";
  EXPECT_FALSE(parse_yaml_value(text).has_value());

  // A long text copied many times is held to the same budget.
  std::string wide = "a: &a \"" + std::string(100000, 'x') + "\"\nb: [";
  // With the final one added after the loop, this makes 101 copies of 100000 bytes, over 10 MB.
  // The node count stays near a hundred, so a budget on nodes alone would let it through.
  for (int i = 0; i < 100; ++i) wide += "*a, ";
  wide += "*a]\n";
  EXPECT_FALSE(parse_yaml_value(wide).has_value());
  // Against controls that stay under the budget.
  EXPECT_TRUE(parse_yaml_value(text.substr(0, text.find("f:"))).has_value());  // 10^5 nodes
  // Five copies, about 500 KB on top of the original, remain acceptable. This shows that reuse of
  // a long text is not refused as such.
  std::string narrow = "a: &a \"" + std::string(100000, 'x') + "\"\nb: [*a, *a, *a, *a, *a]\n";
  EXPECT_TRUE(parse_yaml_value(narrow).has_value());

  // Moderate reuse stays within it.
  EXPECT_EQ(rendered(parse_yaml_value("a: &a [1, 2]\nb: &b [*a, *a]\nc: [*b, *b]\n")),
            "{a: [i:1, i:2], b: [[i:1, i:2], [i:1, i:2]], c: [[[i:1, i:2], [i:1, i:2]], [[i:1, i:2], [i:1, i:2]]]}");
}

TEST(ParseYamlValue, NestingGuard) {
  std::optional<Value> ok = parse_yaml_value(nested(127, "[", "]"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(value_depth(*ok), 127u);
  EXPECT_FALSE(parse_yaml_value(nested(128, "[", "]")).has_value());
  // No level is taken by an implied root, so 127 flow mappings pass here although TOML, which
  // counts its root table, refuses 127 inline ones.
  EXPECT_TRUE(parse_yaml_value(nested(127, "{a: ", "}", "1")).has_value());
  EXPECT_FALSE(parse_yaml_value(nested(128, "{a: ", "}", "1")).has_value());
  // Block nesting counts the same.
  std::string block;
  // Each key is indented one space more than the last, so it opens a mapping inside the previous
  // key: 128 levels without a bracket.
  for (int i = 0; i < 128; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  EXPECT_FALSE(parse_yaml_value(block).has_value());
  // Aliases cannot smuggle extra depth in.
  const std::string deep = "a: &x " + nested(120, "[", "]") + "\nb: " + nested(10, "[", "]", "*x") + "\n";
  EXPECT_FALSE(parse_yaml_value(deep).has_value());
  EXPECT_FALSE(parse_yaml_value(nested(100000, "[", "]")).has_value());
}

// ---- XML -------------------------------------------------------------------

TEST(ParseXmlValue, Cases) {
  // The root's own name is dropped. Attributes become @ fields and, beside attributes or children,
  // text becomes #text with its pieces joined: x, y and z around two children give "xyz". Siblings
  // of one name form a list at the place of the first, even with others between them. Blank text
  // is dropped next to children but kept when it is the sole content. A text without any element
  // gives null, not a failure.
  const ReadCase cases[] = {
      {R"(<a x="1"><b>t</b><b>u</b>hi</a>)", R"({@x: "1", b: ["t", "u"], #text: "hi"})"},
      {"<a/><a/>", R"(["", ""])"},
      {"<a>only text</a>", R"("only text")"},
      {"<a>  </a>", R"("  ")"},
      {"<a></a>", R"("")"},
      {"<a>\n  <b>1</b>\n  <c/>\n</a>", R"({b: "1", c: ""})"},
      {"<a>x<b/>y<c/>z</a>", R"({b: "", c: "", #text: "xyz"})"},
      {"<a> lead <b/></a>", R"({b: "", #text: " lead "})"},
      {"<r><i>1</i><i>2</i><i>3</i><j/></r>", R"({i: ["1", "2", "3"], j: ""})"},
      {"<r><i>1</i><j/><i>2</i></r>", R"({i: ["1", "2"], j: ""})"},
      {"<a id='q' xml:lang=\"en\"/>", R"({@id: "q", @xml:lang: "en"})"},
      {"<a p:x=\"1\"><p:b>v</p:b></a>", R"({@p:x: "1", p:b: "v"})"},
      // References: named, decimal and hexadecimal give the same character.
      {"<a>&lt;&#60;&#x3C;&#x3c;&gt;&amp;&apos;&quot;</a>", R"("<<<<>&'\"")"},
      {"<a>&#233;&#x1F600;</a>", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {R"(<a v="&lt;b&gt; &amp; &#65;&#x42;" w='"'/>)", R"({@v: "<b> & AB", @w: "\""})"},
      // An attribute value that cannot be unescaped becomes the empty text.
      {R"(<a v="&nbsp;x" w="ok"/>)", R"({@v: "", @w: "ok"})"},
      // A repeated attribute keeps its first value.
      {R"(<a x="1" x="2"/>)", R"({@x: "1"})"},
      {"<a><![CDATA[<raw> & stuff]]></a>", R"("<raw> & stuff")"},
      {"<a>one<!-- c -->two<?pi x?>three</a>", R"("onetwothree")"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n<!-- ] > -->\n]>\n<a>t</a>\n",
       R"("t")"},
      {"<!DOCTYPE a SYSTEM \"a>b.dtd\"><a/>", R"("")"},
      {"\xEF\xBB\xBF<a>bom</a>", R"("bom")"},
      {"", "null"},
      {" \n\t ", "null"},
      {"<!-- nothing -->", "null"},
      {"<a>1</a>\n", R"("1")"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(rendered(parse_xml_value(c.input)), c.expected) << c.input;
}

TEST(ParseXmlValue, FailuresGiveNone) {
  const char* cases[] = {
      "<a/><b/>",                                                       // two different roots
      "<a>",                                                            // unclosed
      "<a></b>",                                                        // mismatched end tag
      "</a>",                                                           // end tag without element
      "<a/></a>",
      "text<a/>",                                                       // text outside the root
      "<a/>tail",
      "<a>&nbsp;</a>",                                                  // unknown entity
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",                     // entity from the DTD only
      "<a>&#xZZ;</a>",                                                  // malformed references
      "<a>&#;</a>",
      "<a>&#0;</a>",
      "<a>&#x110000;</a>",
      "<a>&#99999999999999999999;</a>",
      "<a>&amp</a>",
      "<a>& b</a>",
      "<a><!-- open </a>",
      "<a><![CDATA[ open </a>",
      "<a x=\"1></a>",
      "< a/>",
      "<a><!BOGUS></a>",
  };
  // An unknown entity in element text refuses the document, while the same one in an attribute
  // merely empties that attribute. Entities declared in the DOCTYPE are not expanded, so using one
  // fails as well.
  for (const char* c : cases) EXPECT_EQ(rendered(parse_xml_value(c)), "none") << c;
}

TEST(ParseXmlValue, NestingGuard) {
  std::optional<Value> ok = parse_xml_value(nested(127, "<e>", "</e>", "x"));
  ASSERT_TRUE(ok.has_value());
  // The limit counts elements, not levels of the result: 127 elements are accepted, yet the value
  // is one level shallower.
  EXPECT_EQ(value_depth(*ok), 126u);  // the root's name is dropped, the innermost is Text
  EXPECT_FALSE(parse_xml_value(nested(128, "<e>", "</e>", "x")).has_value());
  // An empty child element counts like any other, so 126 wrappers plus f reach the limit of 127,
  // and one more wrapper passes it.
  EXPECT_TRUE(parse_xml_value(nested(126, "<e>", "</e>", "<f/>")).has_value());
  EXPECT_FALSE(parse_xml_value(nested(127, "<e>", "</e>", "<f/>")).has_value());
  EXPECT_FALSE(parse_xml_value(nested(100000, "<e>", "</e>")).has_value());
}

TEST(ParseXmlValue, ManySiblingsCollect) {
  std::string text = "<r>";
  // The 2000 children cycle through 50 names, so equal names are never adjacent and each must be
  // gathered into a list of 40.
  for (int i = 0; i < 2000; ++i) text += "<n" + std::to_string(i % 50) + ">" + std::to_string(i) + "</n" +
                                         std::to_string(i % 50) + ">";
  text += "</r>";
  std::optional<Value> v = parse_xml_value(text);
  ASSERT_TRUE(v && v->is(ValueTag::Record));
  ASSERT_EQ(v->as_record().size(), 50u);
  // Fields follow first appearance, which puts n7 at index 7. Its items are 7, 57, 107 and so on,
  // so index 1 holds "57".
  const Field& f7 = v->as_record()[7];
  EXPECT_EQ(f7.name, "n7");
  ASSERT_TRUE(f7.value.is(ValueTag::List));
  ASSERT_EQ(f7.value.as_list().size(), 40u);
  EXPECT_EQ(rendered(f7.value.as_list()[1]), "\"57\"");
}

// ---- The document model ----------------------------------------------------

TEST(DocumentToValue, NumbersAndDateTimes) {
  DocumentArray items;
  // The two numbers straddle the signed 64-bit limit: the first still fits an integer, the second
  // is one above it and becomes a float.
  items.push_back(Document::unsigned_integer(9223372036854775807ULL));
  items.push_back(Document::unsigned_integer(9223372036854775808ULL));
  items.push_back(Document::date_time("1979-05-27T07:32:00Z"));
  items.push_back(Document::date_time("07:32:00"));
  const Document doc = Document::array(std::move(items));
  // The flag turns a date-time into an instant where it has a date. "07:32:00" has none and stays
  // text under either setting.
  EXPECT_EQ(rendered(document_to_value(doc, true)),
            "[i:9223372036854775807, f:9.2233720368547758e+18, instant(296638320,0,0), \"07:32:00\"]");
  // Without the flag a date-time is its text.
  EXPECT_EQ(rendered(document_to_value(doc, false)),
            "[i:9223372036854775807, f:9.2233720368547758e+18, \"1979-05-27T07:32:00Z\", \"07:32:00\"]");
}

TEST(DocumentToValue, DeepTreesConvertAndDestroyWithoutRecursion) {
  Document doc = Document::integer(1);
  // Each pass wraps the document in an object and then an array, so 50000 passes give 100000
  // levels. With recursion, converting or destroying it would take a stack frame or more per
  // level.
  for (int i = 0; i < 50000; ++i) {
    DocumentObject members;
    members.push_back(DocumentMember{"k", std::move(doc)});
    DocumentArray items;
    items.push_back(Document::object(std::move(members)));
    doc = Document::array(std::move(items));
  }
  // Conversion applies no nesting limit of its own; the bound of 127 belongs to the readers.
  const Value v = document_to_value(doc, false);
  // The depth is compared instead of a rendering, because render would recurse once per level.
  // Both deep trees are destroyed when the test ends, which exercises their destructors.
  EXPECT_EQ(value_depth(v), 100000u);
}

}  // namespace
}  // namespace nilvo

// The shortcuts against the general evaluation on generated trees: random
// JSON, XML and CSV documents, random paths over them and whole-context stages
// after them, each query answered with the fast paths off and on. The lines
// (values, node locators, their order) or the failure's text must be the same.
// Seeded, so a failure names a document and a query that repeat.

#include "nilvo-open/src/facade/facade.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

std::string answer_text(const HostResult<std::vector<std::string>>& answer) {
  if (!answer) return "error: " + answer.error().message;
  std::string out;
  for (const std::string& line : answer.value()) out += line + "\n";
  return out;
}

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <class T, std::size_t N>
  const T& pick(const T (&from)[N]) {
    return from[below(N)];
  }

  // Objects whose members repeat a few names (twice in one object now and
  // then), arrays, numbers and texts, at most `depth` levels down.
  std::string json(int depth) {
    static const char* const names[] = {"a", "b", "c", "d"};
    if (depth == 0 || chance(25)) return scalar();
    std::string out;
    const std::size_t count = below(5);
    if (chance(60)) {
      out = "{";
      for (std::size_t i = 0; i < count; ++i)
        out += (i ? ", \"" : "\"") + std::string(pick(names)) + "\": " + json(depth - 1);
      return out + "}";
    }
    out = "[";
    for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + json(depth - 1);
    return out + "]";
  }

  std::string xml(int depth) {
    static const char* const names[] = {"a", "b", "c", "d"};
    const std::string name = pick(names);
    std::string out = "<" + name;
    if (chance(50)) out += " a=\"" + number_text() + "\"";
    if (chance(30)) out += " b=\"w" + std::to_string(below(3)) + "\"";
    out += ">";
    const std::size_t count = depth == 0 ? 0 : below(5);
    if (count == 0) out += std::to_string(below(10));
    for (std::size_t i = 0; i < count; ++i) out += xml(depth - 1);
    return out + "</" + name + ">";
  }

  std::string csv(std::size_t rows) {
    std::string out = "a,b,c\n";
    for (std::size_t i = 0; i < rows; ++i)
      out += csv_cell(number_text()) + ",w" + std::to_string(below(4)) + "," + std::to_string(below(100)) + "\n";
    return out;
  }

  // A path of one to four steps, each a name, an index or a wildcard down one
  // level or any number of levels, some with a predicate or a position; then
  // perhaps a projection and a whole-context stage.
  std::string query() {
    static const char* const tests[] = {"a", "b", "c", "d", "*", "*", "0", "1", "row"};
    static const char* const filters[] = {
        "[::a > 4]", "[::a]", "[/b]", "[2]", "[-1]", "[::b = \"w1\"]", "[::a < 3 && ::c > 10]",
        // The shapes read without the evaluator, and their neighbours that are not.
        "[::a != 4]", "[::a <= 2.5]", "[::a >= -3]", "[::a = \"7\"]", "[::a = 1000]", "[::b < \"w2\"]",
        "[::c >= 50][::a < 5]", "[::x > 1]", "[::x != 1]", "[/b::a > 4]", "[/b::a = \"w1\"]", "[/c::b != \"w0\"]",
        "[/b[2]]", "[/b[-1]]", "[/b[2..3]]", "[/a[3]][::a > 1]", "[/b::a > 4][2]", "[::a > 4 || ::a < 1]",
        "[:::depth > 2]", "[/b/c]", "[//b::a > 4]", "[::a *= \"1\"]",
    };
    static const char* const projections[] = {"::a", "::", "::c", "::b"};
    static const char* const stages[] = {
        " @| count",    " @| sum",         " @| max",          " @| min",
        " @| sort",     " @| first",       " @| last(2)",      " @| sort_by(::a) @| first",
        " @| unique",   " @| group(::a) | count",              " @| group(::b) | \"${$.b} ${count}\"",
        " @| top(2; ::a)", " @| count @| count",
        " @| sum | $_:::elided", " @| max | $_:::path", " @| min | $_:::elided",
        " @| count | $_:::elided", " @| sort_by(::a) @| [1]", " @| sort_by(::c; ::a) @| [-1]",
        " @| sort_by(::b) @| [2..3] | $_:::path", " @| sort_by($_) @| [1]", " @| sort_by(::a) @| [2] @| count",
        " @| group(::b) | count | $_:::elided", " @| group(v = $_) | count",
        " @| group(::b) | .n(count) | \"${$.b} ${$.n}\" @| sort", " @| group(::a) @| ungroup",
        " @| group(::b) | $",   " @| group(::b) | @($.b; $.b:::path; $.b:::elided)",
        " @| group(::a) @| ungroup | @($_; $_:::path)", " @| group(::c; ::b) | count",
        // Readers of a group's members and parts: paths from the members, the
        // topic over them, per-group keyed commands, nested groups, windows,
        // peers and the spread list.
        " @| group(::b) | ::a", " @| group(::b) | ($_ | last)", " @| group(::b) | sort_by(::a) @| ungroup",
        " @| group(::b) @| group(::c) @| ungroup @| ungroup", " @| group(::b) @| window(2) | count",
        " @| group(::b) | \"${$.b} ${count(@*)}\"", " @| group(::b) | ... | $_:::path",
        " @| group(::b) | .s(sum(::a)) | $.s",
        // Paired measures per group over the held members, a member's own
        // value among the operands; ungroup spreading held members.
        " @| group(::b) | corr(::a; ::c)", " @| group(::b) | spearman($_; ::c)", " @| group(::b) | kappa(::b; ::c)",
        " @| group(::c) @| ungroup | @($_; $_:::path)", " @| group(::b) @| ungroup @| count",
        // The ordering commands over a walk's ends, windows after a sort.
        " @| sort @| [1]", " @| sort @| [-2..-1] | @($_; $_:::path)", " @| sort(atergo) @| [2]",
        " @| sort | @($_; $_:::path)", " @| reverse | $_:::path", " @| first(2..3) | $_:::elided",
        " @| last(-2) | $_:::path", " @| unique | @($_; $_:::elided)", " @| sort @| [2] @| count",
        " @| sort(de) @| [1..3]", " @| sort(atergo) | $_:::path",
    };
    std::string out;
    const std::size_t steps = 1 + below(4);
    for (std::size_t i = 0; i < steps; ++i) {
      if (chance(25)) {
        // Now and then the shallowest or the deepest reach.
        out += chance(70) ? "//" : chance(50) ? "//?" : "//!";
      } else {
        out += "/";
      }
      out += pick(tests);
      if (chance(20)) out += pick(filters);
    }
    const bool projected = chance(40);
    if (projected) out += pick(projections);
    if (chance(60)) out += pick(stages);
    return out;
  }

 private:
  // Mostly a digit, now and then a text that reads as a number only some ways
  // (spaced, signed, grouped, a float) or not at all.
  std::string number_text() {
    static const char* const odd[] = {" 5", "5 ", "+7", "-3", "007", "1,000", "2.5", "1e1", "nan", "x", "-0"};
    return chance(25) ? std::string(pick(odd)) : std::to_string(below(10));
  }

  static std::string csv_cell(std::string text) {
    return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
  }

  std::string scalar() {
    switch (below(4)) {
      case 0: return std::to_string(below(10));
      case 1: return "\"w" + std::to_string(below(4)) + "\"";
      case 2: return std::to_string(below(100)) + ".5";
      default: return "null";
    }
  }

  std::mt19937 rng_;
};

// Every query over every document of one format: both answers alike.
void compare_on_generated(const char* format, std::uint32_t seed, int documents, int queries,
                          std::string (*make)(Generator&)) {
  Generator gen(seed);
  int answered = 0;
  for (int d = 0; d < documents; ++d) {
    const std::string text = make(gen);
    auto document = open_text(text, format);
    ASSERT_TRUE(document) << format << " " << text << ": " << document.error().message;
    for (int q = 0; q < queries; ++q) {
      const std::string query = gen.query();
      const auto off = query_lines(*document, query, FastPaths::off);
      const auto on = query_lines(*document, query, FastPaths::on);
      if (off) ++answered;
      EXPECT_EQ(answer_text(off), answer_text(on)) << format << " document " << text << "\nquery " << query;
    }
  }
  // Most generated queries must be answers, not refusals, or the comparison shows little.
  EXPECT_GT(answered, documents * queries / 2) << format;
}

TEST(FastPathsRandom, JsonTreesAnswerAlike) {
  compare_on_generated("json", 961, 120, 25, [](Generator& gen) { return gen.json(5); });
}

TEST(FastPathsRandom, XmlTreesAnswerAlike) {
  compare_on_generated("xml", 962, 80, 25, [](Generator& gen) { return gen.xml(4); });
}

TEST(FastPathsRandom, CsvRowsAnswerAlike) {
  compare_on_generated("csv", 963, 40, 25, [](Generator& gen) { return gen.csv(gen.below(30)); });
}

// A table long enough that its first condition is decided over threads: numbers
// and texts written many ways, a column with an empty cell (left to the engine), a
// missing column, positions and a second condition after the first.
TEST(FastPathsRandom, CsvConditionsOverManyRowsAnswerAlike) {
  Generator gen(965);
  static const char* const cells[] = {"5", " 5", "5 ", "+7", "-3", "007", "2.5", "1e1", "nan", "x", "-0", "w1", "10"};
  std::string text = "a,b,c,e\n";
  constexpr std::size_t rows = 150000;
  for (std::size_t i = 0; i < rows; ++i) {
    text += std::string(gen.pick(cells)) + ",w" + std::to_string(gen.below(4)) + "," + std::to_string(gen.below(100)) +
            "," + (i == rows - 3 ? std::string() : std::to_string(gen.below(10))) + "\n";
  }
  auto document = open_text(text, "csv");
  ASSERT_TRUE(document) << document.error().message;
  static const char* const queries[] = {
      "/row[::a > 4] @| count",          "/row[::a != 5]::c @| sum",         "/row[::a = \"7\"] | $_:::path",
      "/row[::b = \"w1\"][::c > 50] @| count", "/row[::b < \"w2\"]::a @| count", "/row[::a <= 2.5][2..4] | $_:::path",
      "/row[::e > 3] @| count",          "/row[::x > 1] @| count",           "//row[::c >= 99]::a",
      "/row[::a = 1e1] @| count",        "/row[::a >= -3] @| group(::b) | count",
  };
  for (const char* query : queries) {
    const auto off = query_lines(*document, query, FastPaths::off);
    const auto on = query_lines(*document, query, FastPaths::on);
    EXPECT_TRUE(off) << query;
    EXPECT_EQ(answer_text(off), answer_text(on)) << query;
  }
}

// A count whose last hop starts from thousands of paths takes that hop a
// block at a time: the counts across the blocks' edges, with a filter, below
// a "//" and from several levels, are the general walk's and the known ones.
TEST(FastPathsRandom, CountsOverLongFrontiersAnswerAlike) {
  Generator gen(964);
  constexpr std::size_t items = 9000;
  std::size_t with_b = 0;
  std::size_t list_items = 0;
  std::string text = "{\"a\": [";
  for (std::size_t i = 0; i < items; ++i) {
    const std::size_t listed = gen.below(4);
    text += i ? ", {" : "{";
    if (gen.chance(70)) {
      text += "\"b\": " + std::to_string(gen.below(10)) + ", ";
      ++with_b;
    }
    text += "\"c\": [";
    for (std::size_t j = 0; j < listed; ++j) text += (j ? ", {\"b\": " : "{\"b\": ") + std::to_string(j) + "}";
    text += "]}";
    list_items += listed;
  }
  text += "]}";
  auto document = open_text(text, "json");
  ASSERT_TRUE(document) << document.error().message;
  const struct {
    const char* query;
    std::size_t count;  // 0: only the two roads compared
  } cases[] = {
      {"/a/*/b @| count", with_b},
      {"/a/*/c/* @| count", list_items},
      {"/a/*/* @| count", with_b + items},
      {"/a/*/c/*/b @| count", list_items},
      {"/a/*/c/*[::b > 1] @| count", 0},
      {"/a/*[::b > 4]/c/* @| count", 0},
      {"/a/*//b @| count", with_b + list_items},
      {"//c/*/b @| count", list_items},
      {"/a/*/c/1 @| count", 0},
      {"/a/*/c/*::b @| count", list_items},
      // A wildcard then a name is taken in one pass: ends, locators and order.
      {"/*/*/c @| count", items},
      {"/a/*/c/*/b", 0},
      {"/a/*/c/*/b | $_:::path", 0},
      {"/a/*/c/0/b @| count", 0},
      {"/a/*/c/*/0 @| count", 0},
      {"/a/0/c/*/b::", 0},
  };
  for (const auto& c : cases) {
    const auto off = query_lines(*document, c.query, FastPaths::off);
    const auto on = query_lines(*document, c.query, FastPaths::on);
    EXPECT_EQ(answer_text(off), answer_text(on)) << c.query;
    if (c.count != 0) EXPECT_EQ(answer_text(on), std::to_string(c.count) + "\n") << c.query;
  }
}

// A hop whose conditions read one property of each candidate filters the
// children of the whole frontier at once, reading numbers and texts in place:
// every kind of value under the compared name (numbers written in several ways,
// texts that read as numbers or not, a big number, null, a list, an object, the
// name twice or missing) decides as the general evaluation decides it.
TEST(FastPathsRandom, ConditionsOverLongFrontiersAnswerAlike) {
  static const char* const items[] = {
      R"({"n": 5})",         R"({"n": 5.0})",       R"({"n": -0})",       R"({"n": 1e3})",
      R"({"n": 1000})",      R"({"n": 999.5})",     R"({"n": 12345678901234567890})",
      R"({"n": "1000"})",    R"({"n": "1e3"})",     R"({"n": " 5"})",     R"({"n": "nan"})",
      R"({"n": "w1"})",      R"({"n": null})",      R"({"n": true})",     R"({"n": [1, 2000]})",
      R"({"n": {"m": 1}})",  R"({"m": 1000})",      R"({"n": 1, "n": 2000})", R"({"n": 2000, "n": 1})",
  };
  std::string text = "{\"p\": [";
  for (std::size_t i = 0; i < 300; ++i) {
    text += i ? ", {\"q\": [" : "{\"q\": [";
    // Each parent holds a different slice, so runs of candidates differ in length.
    const std::size_t from = i % std::size(items);
    const std::size_t count = 1 + i % 7;
    for (std::size_t j = 0; j < count; ++j) text += (j ? ", " : "") + std::string(items[(from + j) % std::size(items)]);
    text += "]}";
  }
  text += "]}";
  auto document = open_text(text, "json");
  ASSERT_TRUE(document) << document.error().message;
  const struct {
    const char* query;
    bool some;  // the answer must keep something
  } cases[] = {
      {"/p/*/q/*[::n > 999]", true},        {"/p/*/q/*[::n = 1000]", true},   {"/p/*/q/*[::n != 5]", true},
      {"/p/*/q/*[::n <= 5]", true},         {"/p/*/q/*[::n >= 999.5]", true}, {"/p/*/q/*[::n = \"1000\"]", true},
      {"/p/*/q/*[::n < \"w2\"]", true},     {"/p/*/q/*[::n = \"nan\"]", false}, {"/p/*/q/*[::n > 1][::m = 1]", false},
      {"/p/*/q/*[::n > 1 && ::n < 3000]", true}, {"/p/*/q/*[::m = 1000] @| count", true},
      {"/p/*/q/*[::n > 1000000000] @| count", true}, {"/p/*/q/*[/n::m = 1]", true}, {"/p/*/q/*[/n]", true},
      {"/p/*/q/*[::n > 1][2]", true},       {"/p/*/q/*::n[::n > 1]", false},
  };
  for (const auto& c : cases) {
    const auto off = query_lines(*document, c.query, FastPaths::off);
    const auto on = query_lines(*document, c.query, FastPaths::on);
    EXPECT_EQ(answer_text(off), answer_text(on)) << c.query;
    if (c.some) EXPECT_TRUE(on && !on.value().empty() && on.value().front() != "0") << c.query << "\n" << answer_text(on);
  }
}

// A measure over a path's values reads each value where the tree keeps it and
// folds numbers as they come: every kind of column (integers with ties at the
// extreme, a sum past the integers, floats, -0, integers mixed with floats,
// texts that read as numbers or quantities, null, booleans, lists, objects,
// missing members), read by "::" and by "::name", over JSON and XML, answers
// as the general evaluation does, the sample of a min or max included.
TEST(FastPathsRandom, MeasuresOverValuesAnswerAlike) {
  static const char* const columns[] = {
      "3, 9, 1, 9, 4, 1",
      "9223372036854775807, 1, 2",
      "-9223372036854775807, -5, 7",
      "2.5, 0.5, 2.5, -1.25",
      "0, -0.0, 0.0, -0",
      "1, 2.5, 3, 2.5, 1",
      "\"5\", 3, \"12\"",
      "\"5 kg\", \"2 kg\"",
      "1, null, 4",
      "true, 3",
      "[1, 2], 3",
      "{\"m\": 1}, 2",
      "\"w1\", \"w0\"",
      "7",
  };
  static const char* const measures[] = {
      " @| sum", " @| avg", " @| mean", " @| min", " @| max", " @| max | $_:::path", " @| min | $_:::path",
      " @| sum | $_:::elided", " @| max @| count", " @| sort_by(::) @| [1]",
  };
  for (const char* column : columns) {
    // The column as the items' values, and as a member of each item; an item
    // without the member now and then.
    std::string values = "{\"v\": [";
    values += column;
    values += "], \"o\": [";
    std::string rest = column;
    std::size_t at = 0;
    int item = 0;
    while (at <= rest.size()) {
      // Split at the top-level commas only: lists and objects keep theirs.
      std::size_t end = at;
      int depth = 0;
      while (end < rest.size() && (depth > 0 || rest[end] != ',')) {
        if (rest[end] == '[' || rest[end] == '{') ++depth;
        if (rest[end] == ']' || rest[end] == '}') --depth;
        ++end;
      }
      values += (item ? ", " : "") + std::string("{\"n\": ") + rest.substr(at, end - at) + "}";
      if (item++ == 1) values += ", {\"m\": 1}";
      at = end + 1;
    }
    values += "]}";
    auto document = open_text(values, "json");
    ASSERT_TRUE(document) << values << ": " << document.error().message;
    for (const char* measure : measures) {
      for (const char* path : {"/v/*::", "/o/*::n", "/o/*/n::"}) {
        const std::string query = std::string(path) + measure;
        const auto off = query_lines(*document, query, FastPaths::off);
        const auto on = query_lines(*document, query, FastPaths::on);
        EXPECT_EQ(answer_text(off), answer_text(on)) << values << "\nquery " << query;
      }
    }
  }
  // The answers the fold gives, known: a tie keeps the first holder's place,
  // a sum past the integers turns to a float.
  auto document = open_text(R"({"v": [3, 9, 1, 9, 4, 1], "w": [9223372036854775807, 1]})", "json");
  ASSERT_TRUE(document);
  const struct {
    const char* query;
    const char* lines;
  } known[] = {
      {"/v/*:: @| sum", "27\n"},
      {"/v/*:: @| max | $_:::path", "/v/1\n"},
      {"/v/*:: @| min | $_:::path", "/v/2\n"},
      {"/v/*:: @| avg", "4.5\n"},
      {"/w/*:: @| sum", "9.223372036854776e+18\n"},
  };
  for (const auto& c : known) EXPECT_EQ(answer_text(query_lines(*document, c.query, FastPaths::on)), c.lines) << c.query;

  // A window near either end of a long order is kept as the keys come, one
  // further in by a selection over every end: ties, Nulls and texts among
  // 300 values, the windows read by position and by node.
  Generator gen(965);
  std::string text = "{\"v\": [";
  for (std::size_t i = 0; i < 300; ++i) {
    static const char* const odd[] = {"null", "\"w\"", "\"7\"", "2.5", "-0.0"};
    text += (i ? ", " : "") + (gen.chance(15) ? std::string(gen.pick(odd)) : std::to_string(gen.below(40)));
  }
  text += "]}";
  auto long_document = open_text(text, "json");
  ASSERT_TRUE(long_document);
  for (const char* window : {"[1]", "[-1]", "[-3..-1]", "[2..5]", "[60..64]", "[64..66]", "[-66..-64]", "[-70..-60]",
                             "[150..151]", "[299..300]", "[301]"}) {
    for (const char* read : {" | @($_; $_:::path)", " @| count"}) {
      const std::string query = std::string("/v/*:: @| sort_by(::) @| ") + window + read;
      EXPECT_EQ(answer_text(query_lines(*long_document, query, FastPaths::off)),
                answer_text(query_lines(*long_document, query, FastPaths::on)))
          << query;
    }
  }

  // XML: element texts and attributes are texts that read as numbers or not.
  auto xml = open_text(R"(<r><i a="4">3</i><i a="x">9</i><i>9</i><i a=" 2">-1</i><i a="5 kg"> 7 </i></r>)", "xml");
  ASSERT_TRUE(xml);
  for (const char* measure : measures) {
    for (const char* path : {"/r/i::", "/r/i::a", "/r/*::"}) {
      const std::string query = std::string(path) + measure;
      EXPECT_EQ(answer_text(query_lines(*xml, query, FastPaths::off)), answer_text(query_lines(*xml, query, FastPaths::on)))
          << query;
    }
  }
}

// The ordering commands over many values of every kind, duplicates among
// them: numbers written several ways, texts that read as numbers, quantities
// or times, plain and accented texts, Null, booleans, lists and objects. Each
// answers alike with the fast paths off and on (windows, locators, samples);
// and where no Null takes part, "sort" keeps ties in input order as the
// stable "sort_by($_)" does.
TEST(FastPathsRandom, OrderingsOverManyValuesAnswerAlike) {
  static const char* const values[] = {
      "5",       "5.0",     "-0",      "0",        "1e3",       "1000",     "-2.5",        "12345678901234567890",
      "\"10\"",  "\"9\"",   "\" 5\"",  "\"-0\"",   "\"2 km\"",  "\"300 m\"", "\"2024-01-02\"", "\"PT1H\"",
      "\"b\"",   "\"a\"",   "\"B\"",   "\"\u00e4\"", "\"\u00f6l\"", "\"ab\"", "\"ba\"",      "\"\"",
      "true",    "false",   "[1, 2]",  "[1]",      "{\"m\": 1}", "null",
  };
  Generator gen(965);
  std::string text = "{\"v\": [";
  std::string plain = "{\"v\": [";
  for (std::size_t i = 0; i < 3000; ++i) {
    const char* value = gen.pick(values);
    text += (i ? ", " : "") + std::string(value);
    // The same values but those whose value is Null (null, a list, an
    // object), for the comparison with sort_by.
    const bool null_valued = value[0] == 'n' || value[0] == '[' || value[0] == '{';
    plain += (i ? ", " : "") + std::string(null_valued ? "7" : value);
  }
  text += "]}";
  plain += "]}";
  auto document = open_text(text, "json");
  ASSERT_TRUE(document) << document.error().message;
  static const char* const queries[] = {
      "/v/*:: @| sort | @($_; $_:::path)", "/v/*:: @| sort @| [1]", "/v/*:: @| sort @| [1500..1510] | $_:::path",
      "/v/*:: @| sort @| [-3..-1] | @($_; $_:::path)", "/v/*:: @| sort(atergo) | $_:::path",
      "/v/*:: @| sort(atergo) @| [100..105]", "/v/*:: @| sort(de) | $_:::path", "/v/*:: @| sort(sv) @| [-5..-1]",
      "/v/*:: @| sort(cs; atergo) @| [2990..3000] | $_:::path", "/v/*:: @| sort(xx) @| [1]",
      "/v/* @| sort @| [5..8] | $_:::path", "/v/*:: @| unique | @($_; $_:::path; $_:::elided)",
      "/v/*:: @| reverse @| [1..3] | $_:::path", "/v/*:: @| first(10..12) | $_:::elided", "/v/*:: @| last(3)",
      "/v/*:: @| sort @| unique @| count", "/v/*:: @| sort @| count", "/v/*:: @| sort | $_:::elided",
      "/v/*:: @| sort_by(::) | @($_; $_:::path)", "/v/*:: @| sort_by(::) @| count", "/v/* @| sort_by(::) | $_:::path",
      "/v/*:: @| sort_by(::; $_) | $_:::elided",
  };
  for (const char* query : queries) {
    const auto off = query_lines(*document, query, FastPaths::off);
    const auto on = query_lines(*document, query, FastPaths::on);
    EXPECT_EQ(answer_text(off), answer_text(on)) << query;
    EXPECT_TRUE(on.has_value() || std::string(query).find("(xx)") != std::string::npos) << query;
  }
  auto without_null = open_text(plain, "json");
  ASSERT_TRUE(without_null) << without_null.error().message;
  for (const FastPaths paths : {FastPaths::off, FastPaths::on}) {
    const auto sorted = query_lines(*without_null, "/v/*:: @| sort | @($_; $_:::path)", paths);
    const auto keyed = query_lines(*without_null, "/v/*:: @| sort_by($_) | @($_; $_:::path)", paths);
    ASSERT_TRUE(sorted) << sorted.error().message;
    EXPECT_EQ(sorted.value().size(), 3000u);
    EXPECT_EQ(answer_text(sorted), answer_text(keyed));
  }
}

}  // namespace
}  // namespace nilvo

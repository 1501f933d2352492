/*
 * Pins down the pattern language used for types: what a body matches, which fault a bad body
 * gives, how large body, nesting and compiled program may grow, and how much work a match may
 * cost. A body is compiled first, and the resulting program is then run against values.
 * Hand-written tables cover the dialect's own rules, while a generated Python script gives a
 * second opinion on bodies that mean the same in both.
 */
#include "tulm/src/rex/rex.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// A body that doesn't compile adds a failure of its own, so a row that expects no match can't pass
// because of a broken pattern. The test runs on after that, hence the guard before the
// dereference.
bool matches(const char* body, std::string_view value) {
  const auto pattern = compile_type_pattern(body);
  if (!pattern) ADD_FAILURE() << "does not compile: " << body;
  return pattern && type_pattern_is_match(*pattern, value);
}

std::string nested_groups(int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }

// A match may start and end anywhere in the value unless the body is anchored: a{2,3} accepts
// aaaa, while ^a{2,3}$ refuses it.
TEST(TypePattern, Matches) {
  struct Case {
    const char* body;
    const char* value;
    bool match;
  };
  // Some rows look odd but are rules: a ] placed first in a class is a literal, the reversed range
  // [z-a] compiles and matches nothing, and a{+2} means two. The dot takes a whole character, so
  // it covers both bytes of \xC3\xA9. That literal is split before its c because the hex escape
  // would otherwise swallow the c as another digit.
  const Case cases[] = {
      {"abc", "xxabcxx", true},  {"^abc$", "abc", true},     {"^abc$", "abcc", false}, {"^abc$", "xabc", false},
      {"", "", true},            {"", "anything", true},     {"a{2,3}", "a", false},   {"a{2,3}", "aaaa", true},
      {"^a{2,3}$", "aaaa", false}, {"^a{2,3}$", "aaa", true}, {"a{0}", "", true},      {"^a{0}$", "a", false},
      {"[]a]", "]", true},       {"[]a]", "a", true},        {"[]a]", "b", false},     {"[^]a]", "]", false},
      {"[a-]", "a", true},       {"[a-]", "-", true},        {"[a-]", "b", false},     {"[z-a]", "a", false},
      {"[z-a]", "z", false},     {"\\x27", "'", true},       {"(a|)", "", true},       {"^(a|)$", "b", false},
      {"^\\d+$", "0123", true},  {"^\\d+$", "12a", false},   {"[\\d.]", ".", true},    {"^a.c$", "a\xC3\xA9" "c", true},
      {"^[\xC3\xA0-\xC3\xBF]$", "\xC3\xA9", true},           {"^\\/\\.\\\\$", "/.\\", true},
      {"^a{2,}$", "aaaaa", true}, {"^a{+2}$", "aa", true},   {"^$", "", true},         {"^$", "x", false},
      {"a^", "a", false},        {"$a", "a", false},         {"^*a", "a", true},       {"(^a)+", "aa", true},
      {"^(a|b|c)+$", "abcab", true}, {"^(ab)?c$", "c", true}, {"^(ab)?c$", "abc", true}, {"^(ab)?c$", "ac", false},
      {"^[^0-9]*$", "abc", true}, {"^[^0-9]*$", "a1c", false}, {"}", "}", true},       {"]", "]", true},
      {"()*", "", true},         {"(a*)*b", "aab", true},    {"^[\\]]$", "]", true},   {"^[\\x41-\\x43]+$", "ABC", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.body, c.value), c.match) << c.body << " ~ " << c.value;
}

TEST(TypePattern, Refusals) {
  using F = TypePatternFault;
  struct Case {
    std::string body;
    TypePatternFault fault;
  };
  // The kind of fault depends on where reading stops. The count 1025 can be read but is over the
  // limit, while 4294967296, one more than 32 bits can hold, is a bad count. In [] the bracket
  // after the opening one is a literal, so the class is still unclosed, and (?:a) fails because
  // its ? has nothing before it.
  const Case cases[] = {
      {"a{3,2}", F::BadCount},     {"a{,2}", F::BadCount},       {"a{ 2}", F::BadCount},
      {"a{2 }", F::BadCount},      {"a{-1}", F::BadCount},       {"a{+}", F::BadCount},
      {"a{1,2,3}", F::BadCount},   {"a{2", F::BadCount},         {"a{4294967296}", F::BadCount},
      {"a{1025}", F::CountTooLarge}, {"a{1025,}", F::CountTooLarge}, {"a{0,1025}", F::CountTooLarge},
      {"a**", F::NothingToRepeat}, {"*a", F::NothingToRepeat},   {"(?:a)", F::NothingToRepeat},
      {"a|+", F::NothingToRepeat}, {"{2}", F::NothingToRepeat},  {"\\x80", F::BadEscape},
      {"\\w", F::BadEscape},       {"\\s", F::BadEscape},        {"\\n", F::BadEscape},
      {"\\D", F::BadEscape},       {"\\1", F::BadEscape},        {"\\x4", F::BadEscape},
      {"a\\", F::BadEscape},       {"[\\w]", F::BadEscape},      {"[a-\\d]", F::BadEscape},
      {"[\\x80]", F::BadEscape},   {"(a", F::Unclosed},          {"[a", F::Unclosed},
      {"[]", F::Unclosed},         {"[^]", F::Unclosed},         {"a)", F::StrayParen},
      {"\xC3", F::InvalidUtf8},    {"\xED\xA0\x80", F::InvalidUtf8},
  };
  for (const auto& c : cases) {
    const auto compiled = compile_type_pattern_or_fault(c.body);
    ASSERT_FALSE(compiled) << c.body;
    EXPECT_EQ(compiled.error(), c.fault) << c.body;
    EXPECT_FALSE(compile_type_pattern(c.body)) << c.body;
  }
}

TEST(TypePattern, BoundsHold) {
  const std::string longest(max_type_pattern_body, 'a');
  EXPECT_TRUE(compile_type_pattern(longest));
  EXPECT_EQ(compile_type_pattern_or_fault(longest + "a").error(), TypePatternFault::BodyTooLong);

  EXPECT_TRUE(matches(nested_groups(128).c_str(), "a"));
  EXPECT_EQ(compile_type_pattern_or_fault(nested_groups(129)).error(), TypePatternFault::TooDeep);

  EXPECT_TRUE(matches("^a{1024}$", std::string(1024, 'a')));
  EXPECT_FALSE(matches("^a{1024}$", std::string(1023, 'a')));

  // 195 copies of 1,024 literals fit in 200,000 instructions; 196 do not.
  const auto fits = compile_type_pattern("(a{1024}){195}");
  // The product is 199,680 instructions, plus one more for the whole program. With 196 copies it
  // would be 200,704.
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->program.size(), 195U * 1024U + 1U);
  EXPECT_EQ(compile_type_pattern_or_fault("(a{1024}){196}").error(), TypePatternFault::ProgramTooLarge);
  // These counts multiply to 1,073,741,824 literals, so the refusal has to come before such a
  // program is built.
  EXPECT_EQ(compile_type_pattern_or_fault("((a{1024}){1024}){1024}").error(), TypePatternFault::ProgramTooLarge);
}

TEST(TypePattern, MatchingIsLinearInTheValue) {
  // A run of a's can be split into a and aa in exponentially many ways, and without a closing b a
  // backtracking matcher would try them.
  const auto pattern = compile_type_pattern("(a|aa)*b");
  ASSERT_TRUE(pattern);
  std::string value(1 << 20, 'a');
  TypePatternStats stats;
  EXPECT_FALSE(type_pattern_is_match(*pattern, value, &stats));
  // Each instruction is visited at most once per character.
  EXPECT_LE(stats.visits, pattern->program.size() * (value.size() + 1));
  // The lower bound shows that visits were really counted; a counter left at zero would satisfy
  // the upper bound.
  EXPECT_GE(stats.visits, value.size());
  value += 'b';
  EXPECT_TRUE(type_pattern_is_match(*pattern, value));

  // An anchored pattern stops once its threads have died.
  const auto anchored = compile_type_pattern("^ab");
  ASSERT_TRUE(anchored);
  TypePatternStats few;
  // The value starts with aa, so ^ab is lost at the second character, and the million characters
  // after it must not be visited.
  EXPECT_FALSE(type_pattern_is_match(*anchored, value, &few));
  EXPECT_LE(few.visits, 4U);
  EXPECT_TRUE(type_pattern_is_match(*anchored, "abc"));
}

std::string hex(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because a negative char would index outside the digits. The
  // byte \xC3 becomes c3.
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Bodies that mean the same in Python's re and in this dialect, against values
// without line breaks (where "$" would differ).
TEST(TypePattern, AgreesWithPythonRe) {
  // The peer is the system Python, which every machine of this project has.
  ASSERT_EQ(std::system("python3 -c pass"), 0) << "python3 is the peer of this test";
  const char* const bodies[] = {
      "abc",          "^abc$",         "a.c",            "^a.c$",          "[abc]+",      "^[a-c]+$",
      "[]a]",         "[^]a]",         "[a-]",           "^[^a-z]*$",      "a|b|c",       "^(ab|cd)+$",
      "^(a|)b$",      "a{2}",          "^a{2,3}$",       "^a{2,}$",        "^(ab){1,2}c", "x?y",
      "^-?[0-9]+$",   "^\\d{4}-\\d{2}$", "\\x27",        "[\\x41-\\x5a]+", "\\.",         "^\\$\\^$",
      "^[0-9a-fA-F]+$", "(a*)*b",      "^(a|aa)*$",      "\xC3\xA9+",      "^[\xC3\xA0-\xC3\xBF]$", "^$",
      "a+b*c?$",      "[-a]z",
  };
  const char* const values[] = {"",     "abc",    "xabcx", "a.c",  "aXc",       "]",     "a",      "-",
                                "ab",   "abab",   "cd",    "b",    "aaa",       "aaaa",  "12",     "-12",
                                "1a2",  "2024-05", "'",    "HELLO", "$^",       "ff0A",  "aab",    "\xC3\xA9\xC3\xA9",
                                "\xC3\xA0", "abcc", "z",   "-z",   "abababc",  "xyy",   "ababc",  "c"};
  // Bodies and values travel as hex, so their quotes, backslashes and non-ASCII bytes need no
  // escaping in the shell or in Python.
  std::string script = "import re\nbodies = [";
  for (const char* body : bodies) script += "'" + hex(body) + "',";
  script += "]\nvalues = [";
  for (const char* value : values) script += "'" + hex(value) + "',";
  // Python's search, unlike its match, may start anywhere in the value, as this matcher does. The
  // script prints one line for a body, with one digit for a value, in the order of the arrays.
  script +=
      "]\nfor b in bodies:\n"
      "    p = re.compile(bytes.fromhex(b).decode())\n"
      "    print(''.join('1' if p.search(bytes.fromhex(v).decode()) else '0' for v in values))\n";
  // The quoted PEER stops the shell from expanding the script. The script ends with a line break,
  // so the closing PEER stands on a line of its own.
  std::FILE* pipe = popen(("python3 - <<'PEER'\n" + script + "PEER\n").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << out;
  std::size_t line_start = 0;
  for (const char* body : bodies) {
    const std::size_t line_end = out.find('\n', line_start);
    ASSERT_NE(line_end, std::string::npos);
    const std::string peer = out.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    const auto pattern = compile_type_pattern(body);
    ASSERT_TRUE(pattern) << body;
    std::string ours;
    for (const char* value : values) ours += type_pattern_is_match(*pattern, value) ? '1' : '0';
    EXPECT_EQ(ours, peer) << body;
  }
}

}  // namespace
}  // namespace nilvo

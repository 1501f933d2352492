#include "nilvo-jq/src/lib/jq.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

// ---------------------------------------------------------------- helpers

// The tokens as "kind:text@offset", call flags as "(".
std::string tokens_of(std::string_view filter) {
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  static constexpr const char* names[] = {"Dot",     "DotDot", "Pipe",   "LBracket", "RBracket", "LParen", "RParen",
                                          "Colon",   "Comma",  "Question", "Minus",  "Compare",  "And",    "Or",
                                          "Not",     "Number", "String", "Ident",    "Variable"};
  std::string out;
  for (const JqToken& token : *tokens) {
    if (!out.empty()) out += ' ';
    out += names[static_cast<int>(token.kind)];
    if (!token.text.empty()) out += ":" + token.text;
    if (token.call) out += "(";
    out += "@" + std::to_string(token.offset);
  }
  return out;
}

std::string joined(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& note : notes) out += " | " + note;
  return out;
}

// What parse_path writes for a filter that starts with ".", with " sliced"
// when it ends in a slice, then its notes; or the error's display. `written`
// receives the path alone.
std::string path_of(std::string_view filter, std::string* written = nullptr) {
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  JqParser parser(std::move(*tokens));
  std::string out;
  auto sliced = parser.parse_path(out);
  if (!sliced) return sliced.error().display();
  if (written != nullptr) *written = out;
  if (*sliced) out += " sliced";
  return out + joined(parser.notes());
}

// The text of a condition, then its notes; or the error's display.
std::string condition_of(std::string_view filter) {
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  JqParser parser(std::move(*tokens));
  auto condition = parser.parse_condition();
  if (!condition) return condition.error().display();
  return *condition + joined(parser.notes());
}

// The translation, then its notes; or the error's display.
std::string translated(std::string_view filter) {
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  JqParser parser(std::move(*tokens));
  auto query = parser.parse_filter();
  if (!query) return query.error().display();
  return *query + joined(parser.notes());
}

// Empty when the query text parses, else the parser's message.
std::string query_parse_fault(std::string_view query) {
  auto lexed = lex_query(query);
  if (!lexed) return lexed.error().display();
  auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!parsed) return parsed.error().display();
  return "";
}

struct Row {
  std::string_view filter;
  std::string_view expected;
};

constexpr std::string_view optional_note =
    " | ?: a missing key is an empty result in Nilvo (jq yields null, or a type error without ?)";
constexpr std::string_view slice_note = " | slice: Nilvo streams the selected elements; jq boxes them into one array";
constexpr std::string_view truthiness_note = " | select(.key): 0 and \"\" are falsy in Nilvo but truthy in jq";

// ---------------------------------------------------------------- lexer

TEST(JqLexer, TokensKindsTextsAndCharacterOffsets) {
  const Row rows[] = {
      {"", ""},
      {" \t\n\u3000 ", ""},
      {". .. | [ ] ( ) : , ? -", "Dot@0 DotDot@2 Pipe@5 LBracket@7 RBracket@9 LParen@11 RParen@13 Colon@15 Comma@17 "
                                 "Question@19 Minus@21"},
      {"== != < <= > >=", "Compare:==@0 Compare:!=@3 Compare:<@6 Compare:<=@8 Compare:>@11 Compare:>=@13"},
      {"and or not andx", "And@0 Or@4 Not@7 Ident:andx@11"},
      {"map(.a)", "Ident:map(@0 LParen@3 Dot@4 Ident:a@5 RParen@6"},
      {"map (.a)", "Ident:map@0 LParen@4 Dot@5 Ident:a@6 RParen@7"},
      {"1.50 1.a 007", "Number:1.50@0 Number:1@5 Dot@6 Ident:a@7 Number:007@9"},
      {"\"a\\\"b\\\\c\\nd\\te\"", "String:a\"b\\c\nd\te@0"},
      {"\"é\" .ключ_1", "String:é@0 Dot@4 Ident:ключ_1@5"},
      {"$x1 $ ", "Variable:x1@0 Variable@4"},
      {"true null _a", "Ident:true@0 Ident:null@5 Ident:_a@10"},
  };
  for (const Row& row : rows) EXPECT_EQ(tokens_of(row.filter), row.expected) << row.filter;
}

TEST(JqLexer, TokenDisplayTexts) {
  auto tokens = lex_jq(".. \"a b\" $ $v >= 12 select(not");
  ASSERT_TRUE(tokens);
  std::vector<std::string> shown;
  for (const JqToken& token : *tokens) shown.push_back(display_jq_token(token));
  EXPECT_EQ(shown, (std::vector<std::string>{"..", "\"a b\"", "$", "$v", ">=", "12", "select", "(", "not"}));
}

TEST(JqLexer, RefusalsAndStrayCharacters) {
  const Row rows[] = {
      {".a, {b: 1}", "unsupported jq construct: object construction {...}"},
      {".a |= 1", "unsupported jq construct: assignment (=)"},
      {"select(.a == \"\\u00e9\")", "unsupported jq construct: the string escape \\u"},
      {"\"a\\(.b)\"", "unsupported jq construct: string interpolation"},
      {"\"abc", "jq syntax error at offset 0: unterminated string"},
      {"\"abc\\", "jq syntax error at offset 0: unterminated string"},
      {".a // 1", "jq syntax error at offset 3: unexpected '/'"},
      {"if .a then 1 else 2 end", "unsupported jq construct: the if construct"},
      {".[] | reduce .x", "unsupported jq construct: the reduce construct"},
      {"\"é\" #", "jq syntax error at offset 4: unexpected '#'"},
      {".a # x", "jq syntax error at offset 3: unexpected '#'"},
      {".a ! .b", "jq syntax error at offset 3: lone '!'"},
      {"..é } ", "jq syntax error at offset 4: unexpected '}'"},
      {". ١", "jq syntax error at offset 2: unexpected '١'"},
      // The lexer reads the whole filter first: its refusal wins over an earlier parse error.
      {", \"\\q\"", "unsupported jq construct: the string escape \\q"},
  };
  for (const Row& row : rows) EXPECT_EQ(tokens_of(row.filter), row.expected) << row.filter;
}

// ---------------------------------------------------------------- paths

TEST(JqPath, StepsNamesIndexesAndSlices) {
  const std::string sliced = std::string(" sliced") + std::string(slice_note);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {".", ""},
      {".a.b", "/a/b"},
      {".a.b.", "/a/b"},
      {".a..b", "/a"},
      {".a\"b\" c", "/a/b/c"},
      {".\"a b\"", "/'a b'"},
      {".[\"a b\"]", "/'a b'"},
      {".[\"é\"]", "/é"},
      {".[\"\"]", "/''"},
      {".\"x-y.z\"", "/x-y.z"},
      {".[\"a\\\"b\"]", "/'a\"b'"},
      {".[]", "/*"},
      {".a[]", "/a/*"},
      {".a[][]", "/a/*/*"},
      {".[0]", "/0"},
      {".[007]", "/7"},
      {".[-1]", "/*[-1]"},
      {".[2:4]", "/*[3..4]" + sliced},
      {".[:3]", "/*[..3]" + sliced},
      {".[-2:]", "/*[-2..]" + sliced},
      {".[1:-1]", "/*[2..-2]" + sliced},
      {".[0:0]", "/*[1..0]" + sliced},
      {".[:]", "/*[..]" + sliced},
      {".[1:3][]", "/*[2..3]" + std::string(slice_note)},
      {".[1:3] | .a", "/*[2..3]" + sliced},
      {".[-9223372036854775807:]", "/*[-9223372036854775807..]" + sliced},
      {".[:-9223372036854775807]", "/*[..-9223372036854775808]" + sliced},
      {".a?", "/a" + std::string(optional_note)},
      {".a?.b?", "/a/b" + std::string(optional_note) + std::string(optional_note)},
      {".a | .b", "/a"},
      {".a map(.b)", "/a"},
  };
  for (const auto& [filter, expected] : rows) {
    std::string written;
    EXPECT_EQ(path_of(filter, &written), expected) << filter;
    if (!written.empty()) {
      EXPECT_EQ(query_parse_fault(written), "") << written;
    }
  }
}

TEST(JqPath, Refusals) {
  const Row rows[] = {
      {".[1:3][0]", "unsupported jq construct: indexing into a slice (iterate it with [] first)"},
      {".[1:3].a", "unsupported jq construct: indexing into a slice (iterate it with [] first)"},
      {".[1:3][", "unsupported jq construct: indexing into a slice (iterate it with [] first)"},
      {".[1.5]", "unsupported jq construct: the non-integer index 1.5"},
      {".[-1.5]", "unsupported jq construct: the non-integer index 1.5"},
      {".[-x]", "jq syntax error at offset 0: expected a number after '-'"},
      {".[1", "jq syntax error at offset 0: expected ':' or ']' in a bracket segment"},
      {".[x]", "jq syntax error at offset 2: expected ':' or ']' in a bracket segment"},
      {".[\"a\"", "jq syntax error at offset 0: expected ']'"},
      {".[\"a\" 1]", "jq syntax error at offset 6: expected ']'"},
      {".[1:2", "jq syntax error at offset 0: expected ']' to close the slice"},
      {".[99999999999999999999]", "jq syntax error at offset 0: bad number 99999999999999999999"},
      {".[-9223372036854775808]", "jq syntax error at offset 0: bad number 9223372036854775808"},
      {".[9223372036854775807:]", "jq syntax error at offset 0: bad number 9223372036854775807"},
      {".[\"o'brien\"]",
       "unsupported jq construct: a field name containing ' (quote characters cannot be written in a query name)"},
      {".\"it's\"",
       "unsupported jq construct: a field name containing ' (quote characters cannot be written in a query name)"},
  };
  for (const Row& row : rows) EXPECT_EQ(path_of(row.filter), row.expected) << row.filter;
  // The largest start that still fits is written.
  EXPECT_EQ(path_of(".[9223372036854775806:]"), "/*[9223372036854775807..] sliced" + std::string(slice_note));
  EXPECT_EQ(path_of(".[9223372036854775807]"), "/9223372036854775807");
}

// ---------------------------------------------------------------- conditions

TEST(JqCondition, ComparisonsOperandsAndLevels) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {".price > 10", "/price:: > 10"},
      {".a == \"x\"", "/a:: = \"x\""},
      {".a != \"say \\\"hi\\\"\"", "/a:: != 'say \"hi\"'"},
      {". > 3", ":: > 3"},
      {".a > -1", "/a:: > -1"},
      {".a <= 2.50", "/a:: <= 2.50"},
      {"1 == .n", "1 = /n::"},
      {".a.b >= .c", "/a/b:: >= /c::"},
      {".a", "/a::" + std::string(truthiness_note)},
      {".", "::"},
      {"has(\"k\")", "/k"},
      {"has(\"a b\")", "/'a b'"},
      {".a > 1 and .b < 2 or .c", "/a:: > 1 && /b:: < 2 || /c::" + std::string(truthiness_note)},
      {".a or .b", "/a:: || /b::" + std::string(truthiness_note) + std::string(truthiness_note)},
      {"(.a > 1)", "(/a:: > 1)"},
      {"(.a > 1 or .b) and (.c == 2)", "(/a:: > 1 || /b::) && (/c:: = 2)" + std::string(truthiness_note)},
      {".a? == 1", "/a:: = 1" + std::string(optional_note)},
      // A comparison does not chain: the second operator is left to the caller.
      {".a < 1 < 2", "/a:: < 1"},
  };
  for (const auto& [filter, expected] : rows) {
    EXPECT_EQ(condition_of(filter), expected) << filter;
    const std::string shown = condition_of(filter);
    const std::string text = shown.substr(0, shown.find(" | "));
    EXPECT_EQ(query_parse_fault("/x[" + text + "]"), "") << text;
  }
}

TEST(JqCondition, Refusals) {
  const Row rows[] = {
      {".a == null", "unsupported jq construct: the null function in a condition"},
      {"length > 1", "unsupported jq construct: the length function in a condition"},
      {"test(\"a\")", "unsupported jq construct: the test function in a condition"},
      {".a[2:3] == 1", "unsupported jq construct: a slice inside a condition"},
      {".a == \"it's \\\"x\\\"\"", "unsupported jq construct: a literal containing both quote characters"},
      {"has(.k)", "unsupported jq construct: has with a non-literal key"},
      {"has", "unsupported jq construct: the has function in a condition"},
      {"has(\"k\"", "jq syntax error at offset 0: expected ')' to close has"},
      {"has(\"k\" 1", "jq syntax error at offset 8: expected ')' to close has"},
      {"(.a > 1", "jq syntax error at offset 0: expected ')' to close the group"},
      {"- .a", "jq syntax error at offset 0: expected a number after '-'"},
      {"-", "jq syntax error at offset 0: expected a number after '-'"},
      {"", "jq syntax error at offset 0: expected a condition, found end"},
      {".a > ", "jq syntax error at offset 0: expected a condition, found end"},
      {"not", "jq syntax error at offset 0: expected a condition, found not"},
      {".a > \"x\" and |", "jq syntax error at offset 0: expected a condition, found |"},
  };
  for (const Row& row : rows) EXPECT_EQ(condition_of(row.filter), row.expected) << row.filter;
}

}  // namespace
}  // namespace nilvo

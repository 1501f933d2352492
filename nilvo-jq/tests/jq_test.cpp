/*
 * Runs jq filters through the stages of their translation into Nilvo queries and compares the
 * outcome with tables of exact texts. The helpers flatten a stage's result (tokens, path,
 * condition or whole query, with its notes, or the error's display) into a single string, so
 * success and refusal rows are checked by the same equality. Lexing comes first; JqParser then
 * consumes the tokens for paths and conditions, while translate_jq takes the raw filter.
 * Translated text also goes back through the query lexer and parser, so an expected string that
 * matches but isn't a valid query still fails. The helpers share no state, and a row can be added
 * or moved without touching the others.
 */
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
  // A refused filter returns the error's display in place of the token list, which lets the
  // refusal table below use this same helper.
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  // The array is indexed by the enum's integer value, so it must follow the declaration order of
  // the token kinds and hold an entry for each. A kind inserted in the middle of the enum would
  // otherwise shift the names after it, and rows would fail with misleading names.
  static constexpr const char* names[] = {"Dot",     "DotDot", "Pipe",   "LBracket", "RBracket", "LParen", "RParen",
                                          "Colon",   "Comma",  "Question", "Minus",  "Compare",  "And",    "Or",
                                          "Not",     "Number", "String", "Ident",    "Variable"};
  std::string out;
  for (const JqToken& token : *tokens) {
    // The separator goes before a token, not after it, so an empty or all-blank filter yields ""
    // and the last token has no trailing space to account for in the rows.
    if (!out.empty()) out += ' ';
    out += names[static_cast<int>(token.kind)];
    // Tokens without text print the kind alone. That is how a bare "$" shows up as "Variable@4",
    // while "$x1" gives "Variable:x1@0": the sign itself is not part of the text.
    if (!token.text.empty()) out += ":" + token.text;
    // The flag is set when the parenthesis touches the name. "map(.a)" gives "Ident:map(@0" and
    // "map (.a)" gives "Ident:map@0"; the parenthesis is a token of its own in both. The
    // translation depends on the difference, since it refuses the spaced form as an unsupported
    // map function.
    if (token.call) out += "(";
    // Offsets count characters, not bytes. In "\"é\" .ключ_1" the dot stands at 4 (quote, é,
    // quote, space), although é takes two bytes in UTF-8 and a byte count would give 5.
    out += "@" + std::to_string(token.offset);
  }
  return out;
}

// The " | " goes before each note, so an empty list adds nothing and the expected note constants
// can simply be appended to a query. The condition test also relies on this separator to cut the
// notes off again.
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
  // The parser takes over the token vector; `tokens` must not be read after this line.
  JqParser parser(std::move(*tokens));
  std::string out;
  // The path text goes into `out`, and the returned flag tells whether the path ended in a slice.
  // On an error the display is returned instead and whatever `out` holds is dropped.
  auto sliced = parser.parse_path(out);
  if (!sliced) return sliced.error().display();
  // Copied before " sliced" and the notes are added, because the caller hands this text to the
  // query parser, which knows neither. On a refusal the caller's string is left as it was.
  if (written != nullptr) *written = out;
  if (*sliced) out += " sliced";
  return out + joined(parser.notes());
}

// The text of a condition, then its notes; or the error's display.
std::string condition_of(std::string_view filter) {
  auto tokens = lex_jq(filter);
  if (!tokens) return tokens.error().display();
  JqParser parser(std::move(*tokens));
  // The parser stops where the condition ends and does not demand the end of the filter. ".a < 1 <
  // 2" therefore returns the text for ".a < 1" and no error; judging what remains is up to whoever
  // called it.
  auto condition = parser.parse_condition();
  if (!condition) return condition.error().display();
  return *condition + joined(parser.notes());
}

// The translation, then its notes; or the error's display. `query` receives
// the query text alone.
std::string translated(std::string_view filter, std::string* query = nullptr) {
  // No token vector is built here: translate_jq does its own lexing and checks the whole filter,
  // trailing text included. This makes its refusals stricter than those of path_of, which accepts
  // ".a map(.b)" and returns just "/a".
  auto translation = translate_jq(filter);
  if (!translation) return translation.error().display();
  if (query != nullptr) *query = translation->query;
  return translation->query + joined(translation->notes);
}

// Empty when the query text parses, else the parser's message.
std::string query_parse_fault(std::string_view query) {
  // The query must pass two stages, and the parser needs both the tokens and the spans that the
  // lexer produced. The first fault is returned as text, so a comparison with "" prints the
  // parser's own message when a row fails.
  auto lexed = lex_query(query);
  if (!lexed) return lexed.error().display();
  auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!parsed) return parsed.error().display();
  return "";
}

// Both members are views, which suits tables made of string literals. Tables whose expected text
// is put together at run time use pairs of std::string instead, since a view of a concatenated
// temporary would dangle once the row is built.
struct Row {
  std::string_view filter;
  std::string_view expected;
};

// The text starts with " | " just as joined() writes it, so a row can append it directly. The path
// parser reports it per "?": ".a?.b?" carries it twice in the path table, whereas the full
// translation lists it once.
constexpr std::string_view optional_note =
    " | ?: a missing key is an empty result in Nilvo (jq yields null, or a type error without ?)";
constexpr std::string_view slice_note = " | slice: Nilvo streams the selected elements; jq boxes them into one array";

// ---------------------------------------------------------------- lexer

TEST(JqLexer, TokensKindsTextsAndCharacterOffsets) {
  // A number keeps its spelling ("1.50", "007"), and a dot belongs to it only when a digit
  // follows, so "1.a" splits into 1, a dot and a name. String text is stored decoded. Words match
  // whole: "andx" is a name, not "and" plus "x". The constants true and null arrive as plain names
  // too, and U+3000 counts as blank.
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
  // The filter is streamed into the message because the rows share one line number; without it a
  // failure would not tell which row broke. EXPECT rather than ASSERT lets the remaining rows run.
  for (const Row& row : rows) EXPECT_EQ(tokens_of(row.filter), row.expected) << row.filter;
}

// The display form puts back what the token text leaves out: the quotes around a string and the
// "$" of a variable. The call flag is not shown, so "select(" comes back as "select" followed by
// the parenthesis as its own entry.
TEST(JqLexer, TokenDisplayTexts) {
  auto tokens = lex_jq(".. \"a b\" $ $v >= 12 select(not");
  ASSERT_TRUE(tokens);
  std::vector<std::string> shown;
  for (const JqToken& token : *tokens) shown.push_back(display_jq_token(token));
  EXPECT_EQ(shown, (std::vector<std::string>{"..", "\"a b\"", "$", "$v", ">=", "12", "select", "(", "not"}));
}

// Refusals come in two forms. "Unsupported jq construct" names a construct and carries no offset,
// while "jq syntax error" points at a character. For an unterminated string that is its opening
// quote, not the end of the input. A comment counts towards offsets as well: in "\"é\" # x\n!" the
// lone "!" is at 8, after seven characters and the line break.
TEST(JqLexer, RefusalsAndStrayCharacters) {
  const Row rows[] = {
      {".a, {b: 1}", "unsupported jq construct: object construction {...}"},
      {".a |= 1", "unsupported jq construct: assignment (=)"},
      {".[] | select(.a == \"\\u00e9\")", "unsupported jq construct: the string escape \\u"},
      {"\"a\\(.b)\"", "unsupported jq construct: string interpolation"},
      {"\"abc", "jq syntax error at offset 0: unterminated string"},
      {"\"abc\\", "jq syntax error at offset 0: unterminated string"},
      {".a // 1", "unsupported jq construct: the alternative operator //"},
      {".. | .name? // empty", "unsupported jq construct: the alternative operator //"},
      {".a + 1", "unsupported jq construct: arithmetic (+)"},
      {".a / 2", "unsupported jq construct: arithmetic (/)"},
      {".[] | @csv", "unsupported jq construct: the format strings (@csv, @base64, ...)"},
      {"sub(\"a\"; \"b\")", "unsupported jq construct: a function with several arguments (;)"},
      {"if .a then 1 else 2 end", "unsupported jq construct: the if construct"},
      {".[] | reduce .x", "unsupported jq construct: the reduce construct"},
      {"\"é\" # x\n!", "jq syntax error at offset 8: lone '!'"},  // a comment ends at its line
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
  // path_of puts the flag ahead of the notes, so the suffix must have this order. A slice followed
  // by "[]" is iterated and no longer ends the path: that row expects the note without " sliced".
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
      // Names the query lexer would not read back as one word are quoted too.
      {".[\"or\"]", "/'or'"},
      {".[\"..\"]", "/'..'"},
      {".[\".hidden\"]", "/'.hidden'"},
      {".[\"a--b\"]", "/'a--b'"},
      {".[\"_\"]", "/'_'"},
      {".[\"x+y\"]", "/'x+y'"},
      {".[\"2024-01-01\"]", "/2024-01-01"},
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
    // The filter "." writes an empty path, which is no query by itself, so the parse check skips
    // it. For the other rows the check shows that quoting was applied wherever the query lexer
    // needs it.
    if (!written.empty()) {
      EXPECT_EQ(query_parse_fault(written), "") << written;
    }
  }
}

// When the tokens run out, the error has no token to point at and reports offset 0: ".[1" gives 0,
// while ".[x]" gives 2, the place of the x. Errors about a number's value or a missing number
// after "-" report 0 as well.
TEST(JqPath, Refusals) {
  // The limits follow from 64-bit signed integers. A slice start is written one higher, so
  // 9223372036854775807 is refused there. The digits are judged without their minus sign, which is
  // why -9223372036854775808 fails with a message naming the positive number. Indexing into a
  // slice is refused as soon as the second bracket opens, even if that bracket is never completed.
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
  // A single index is written without adding 1, so the largest 64-bit value is accepted here
  // although the same number is refused as a slice start.
  EXPECT_EQ(path_of(".[9223372036854775807]"), "/9223372036854775807");
}

// ---------------------------------------------------------------- conditions

// jq's rank of the value at `path` as the query writes it: null (or missing) 0, false 1,
// true 2, a number 3, a string 4, an array 5, an object 6.
std::string rank_of(const std::string& path) {
  // The doubled "::::" before "type" asks for the type of the value at the path, not for a child
  // named type. With an empty path it refers to the current value, which is how the root rows
  // read.
  const std::string type = path + "::::type";
  // The first test is written as `!= "null"` with 0 in the else branch, not as `= "null"`. A
  // missing key has no type, so the test fails and it lands on 0 together with a real null. Object
  // needs no test of its own, since 6 is what remains after the other types.
  return "((" + type + " != \"null\") ? ((" + type + " = \"boolean\") ? ((" + path + ":: = true) ? 2 : 1) : (" +
         type + " = \"number\") ? 3 : (" + type + " = \"string\") ? 4 : (" + type + " = \"array\") ? 5 : 6) : 0)";
}

// Conditions are compared as exact text, so a change in spacing, bracketing or the order of the
// type tests shows up here even if the meaning stays the same.
TEST(JqCondition, ComparisonsOperandsAndLevels) {
  // jq orders null (a missing key too), false, true, numbers, strings, arrays, objects: the
  // type is tested before the value, and a string compares by its bytes, never as a number.
  const std::string gt_number = "(/price::::type = \"string\" || /price::::type = \"array\" || "
                                "/price::::type = \"object\" || (/price::::type = \"number\" && /price:: > 10))";
  // Types ranked below a number satisfy "<" whatever the value is: null, a missing key and both
  // booleans. Types ranked above it are simply not listed, so they fail. With .a missing, `.a < 1`
  // holds; with .a = "0" it does not, because the type test keeps the text from being compared as
  // a number.
  const std::string lt_number = "(!(/a::::type != \"null\") || /a::::type = \"boolean\" || "
                                "(/a::::type = \"number\" && /a:: < 1))";
  // Both sides get the same "~" in front, which leaves their order unchanged but makes sure that
  // neither reads as a number. For "10" and "9" the comparison is "~10" against "~9", where "10"
  // comes first, as bytes order them; compared as numbers the result would be reversed.
  const std::string le_string = "(!(/a::::type != \"null\") || /a::::type = \"boolean\" || /a::::type = \"number\" || "
                                "(/a::::type = \"string\" && \"~${/a::}\" <= \"~x\"))";
  // The first half drops null and a missing key, the second drops false. Nothing else is excluded,
  // so 0 and an empty string count as true, unlike in many languages.
  const std::string truthy_a = "(/a::::type != \"null\" && /a:: != false)";
  const std::string truthy_b = "(/b::::type != \"null\" && /b:: != false)";
  // A literal on the left is moved to the right and the operator turned, so "10 < .price" gives
  // the same text as ".price > 10". An optional step adds a guard that its parent is an object (an
  // array for an index), null or missing. Without it `.a.b? != 1` would hold for .a = 5, because
  // the negated comparison is true where there is no b. On the right of "or" the guard counts only
  // if the left side fails: for `. == 5 or .a?.b == 1` the input 5 holds and 7 does not.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {".price > 10", gt_number},
      {"10 < .price", "(/price::::type = \"string\" || /price::::type = \"array\" || /price::::type = \"object\" || "
                      "(/price::::type = \"number\" && /price:: > 10))"},
      {".a < 1", lt_number},
      {".a <= \"x\"", le_string},
      {".a == \"x\"", "(/a::::type = \"string\" && \"~${/a::}\" = \"~x\")"},
      {".a != \"say \\\"hi\\\"\"", "!(/a::::type = \"string\" && \"~${/a::}\" = '~say \"hi\"')"},
      {". == -1", "(::::type = \"number\" && :: = -1)"},
      {".a >= 2.50", "(/a::::type = \"string\" || /a::::type = \"array\" || /a::::type = \"object\" || "
                     "(/a::::type = \"number\" && /a:: >= 2.50))"},
      // Two literals are compared here, as jq orders them.
      {"1 < \"a\"", "(1 = 1)"},
      {"\"b\" <= \"a\"", "(1 = 0)"},
      {"2 == 2.0", "(1 = 1)"},
      // Truth: all but null and false; a literal always holds, and is never a position.
      {".a", truthy_a},
      {".", "(::::type != \"null\" && :: != false)"},
      {"1", "(1 = 1)"},
      {"0", "(1 = 1)"},
      {"\"\"", "(1 = 1)"},
      {"has(\"k\")", "/k"},
      {"has(\"a b\")", "/'a b'"},
      {".a < 1 and .b or .a", lt_number + " && " + truthy_b + " || " + truthy_a},
      // "((" would open a node-id anchor: a group that starts with one is spaced.
      {"(.a < 1 or .b) and (.price > 10)", "( " + lt_number + " || " + truthy_b + ") && ( " + gt_number + ")"},
      // ".a?" over what is no object gives jq nothing to test: no value holds there.
      {".a? == 1", "((::::type = \"object\" || !(::::type != \"null\")) && (/a::::type = \"number\" && /a:: = 1))"},
      {".a.b? != 1", "((/a::::type = \"object\" || !(/a::::type != \"null\")) && "
                     "!(/a/b::::type = \"number\" && /a/b:: = 1))"},
      {".[0]? < .b", "((::::type = \"array\" || !(::::type != \"null\")) && (" + rank_of("/0") + " < " +
                     rank_of("/b") + " || (" + rank_of("/0") + " = " + rank_of("/b") + " && ((" + rank_of("/0") +
                     " = 3 && /0:: * 1.0 < /b:: * 1.0) || (" + rank_of("/0") + " = 4 && \"~${/0::}\" < \"~${/b::}\")))))" +
                     " | comparing two paths: two arrays or two objects are neither equal nor ordered here; jq "
                     "compares their contents"},
      // An optional step over the wrong type gives "or" nothing to test: the whole is empty,
      // not the other side's truth.
      {".a?.b == 1 or . == 5", "((::::type = \"object\" || !(::::type != \"null\")) && ( (/a/b::::type = "
                               "\"number\" && /a/b:: = 1) || (::::type = \"number\" && :: = 5)))"},
      {". == 5 or .a?.b == 1", "(( (::::type = \"number\" && :: = 5) || (::::type = \"object\" || !(::::type != "
                               "\"null\"))) && ( (::::type = \"number\" && :: = 5) || (/a/b::::type = \"number\" && "
                               "/a/b:: = 1)))"},
      // A comparison does not chain: the second operator is left to the caller.
      {".a < 1 < 2", lt_number},
  };
  for (const auto& [filter, expected] : rows) {
    EXPECT_EQ(condition_of(filter), expected) << filter;
    const std::string shown = condition_of(filter);
    // The cut is made at the first lone bar between spaces. The "||" inside a condition doesn't
    // match it, and where there are no notes find returns npos, so substr keeps the whole text.
    const std::string text = shown.substr(0, shown.find(" | "));
    // A condition is not a query by itself, so it is placed in the brackets of a dummy step, the
    // position it takes in a real translation.
    EXPECT_EQ(query_parse_fault("/x[" + text + "]"), "") << text;
  }
}

TEST(JqCondition, Refusals) {
  // The constant null is lexed as a name, hence the message about a "null function". A literal
  // holding one kind of quote is written in the other kind, as in '~say "hi"'; one that holds both
  // has no such form and is refused. The bare word "has" is reported as a function, while an
  // unclosed "has(" is a syntax error.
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

// ---------------------------------------------------------------- pipelines

constexpr std::string_view projection_note =
    " | value projection: scalar leaves agree with jq; a container projects as empty here \u2014 pipe it through | json "
    "to serialize the subtree";
constexpr std::string_view map_note = " | map: Nilvo streams the mapped values; jq boxes them into one array";
// The wording says "names", but for an array the values streamed are positions counted from 0,
// which keys_text gets by taking 1 from the index.
constexpr std::string_view keys_note = " | keys: Nilvo streams the names; jq boxes them into one array";
constexpr std::string_view collect_note = " | array collect: Nilvo streams the values; jq boxes them into one array";
constexpr std::string_view missing_note =
    " | a key missing after an iteration: jq yields null for each such value; Nilvo yields nothing";
// The keys of an array are its positions from 0; of an object, its names by their bytes.
constexpr std::string_view keys_text =
    "/* @| sort_by((\\<array>) ? :::index : 0; \"~${:::name}\") | ((\\<array>) ? :::index - 1 : :::name)";
constexpr std::string_view add_note =
    " | add: Nilvo's sum adds numbers, and texts that read as numbers as those numbers; jq's add joins texts and "
    "concatenates arrays and objects (a container sums to null here)";

// The folding follows from order_keys. It tells containers apart by rank alone: any array yields
// 5, 0 and "", any object 6, 0 and "". To unique_by, [1] and [2] are therefore duplicates, whereas
// numbers and strings also bring their value and stay distinct.
constexpr std::string_view unique_note =
    " | unique: arrays and objects project as empty here and fold into one of each kind; jq keeps each distinct one";
// jq's order of values as sort keys: the type's rank, a number's value, a string's bytes (a number has none).
constexpr std::string_view order_keys =
    "((::::type != \"null\") ? ((::::type = \"boolean\") ? ((:: = true) ? 2 : 1) : (::::type = \"number\") ? 3 : "
    "(::::type = \"string\") ? 4 : (::::type = \"array\") ? 5 : 6) : 0); ((::::type = \"number\") ? :: * 1.0 : 0); "
    "((::::type = \"string\") ? \"~${::}\" : \"\")";
// The number of strings among the elements picks the branch. For ["a","b"] the count is 2 and the
// elements are joined to "ab"; for [1,2] it is 0 and they are summed to 3. The test is needed
// because a sum would read texts such as "1" and "2" as numbers and give 3 where jq gives "12".
constexpr std::string_view add_text =
    "(((/*[::::type = \"string\"] @| count) > 0) ? (/*:: @| join(\"\")) : (/*:: @| sum))";
constexpr std::string_view add_node_note =
    " | add: arrays, objects and booleans sum to null here; jq concatenates arrays, merges objects and gives a lone "
    "boolean";
// At equal rank the generated text has a branch for numbers (3) and one for strings (4), and none
// for 5 or 6. Two arrays thus have the same rank and then nothing further that could order them.
constexpr std::string_view compare_note =
    " | comparing two paths: two arrays or two objects are neither equal nor ordered here; jq compares their contents";

std::string empty_note(std::string_view name) {
  return " | " + std::string(name) + ": of an empty array jq yields null; Nilvo yields nothing";
}

// After a path the values under it are taken, an object's too, where jq fails on an object.
std::string object_note(std::string_view name) {
  // This note belongs to functions that read the values directly under a path, such as sort,
  // unique and max. After a slice or an array collect, sort carries no such note, since its values
  // don't come from an object standing in the array's place.
  return " | " + std::string(name) + ": Nilvo takes the values under the path, an object's too; jq takes an array "
         "only (an object fails there)";
}

// Used for a path that has not iterated. Once an iteration comes before the key, missing_note
// takes its place, because there jq yields a null for each value lacking the key and not a single
// one.
constexpr std::string_view absent_note = " | a missing key or index: jq yields null; Nilvo yields nothing";
constexpr std::string_view string_slice_note =
    " | slice: a string or null has no elements here, so its slice is empty; jq slices its characters (null's slice "
    "is null)";
// jq's length by the value's type: null is 0, a number its absolute value as a double.
constexpr std::string_view length_text =
    "((::::type = \"null\") ? 0 : (::::type = \"number\") ? ((abs(::) > 9007199254740992) ? abs(:: * 1.0) : "
    "abs(::)) : ::::length)";
// It goes together with length_text, which tests the value's type. Where length follows a stream,
// as in "keys | length", the translation is "@| count"; no single value is measured and the note
// is absent.
constexpr std::string_view length_note = " | length: a boolean's length is null here; jq fails on it";

// map and keys have constants of their own because their notes speak of "mapped values" and
// "names"; this helper covers functions whose note just says "the values", such as sort, reverse
// and unique.
std::string stream_note(std::string_view name) {
  return " | " + std::string(name) + ": Nilvo streams the values; jq boxes them into one array";
}

// The result owns its text, which matters because several notes passed in are temporaries, such as
// those from stream_note. They live until the end of the full expression containing the call, long
// enough for the views to be copied here.
std::string with(std::string_view query, std::initializer_list<std::string_view> notes) {
  std::string out(query);
  for (std::string_view note : notes) out += note;
  return out;
}

// The notes are part of the compared string, so their order is tested too. It need not follow the
// filter: ".a | keys" gives the keys note before the one about the absent key.
TEST(JqTranslate, WholePipelinesWithTheirNotesInOrder) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {".", with("^::", {projection_note})},
      {" . ", with("^::", {projection_note})},
      {".a.b", with("/a/b::", {absent_note, projection_note})},
      {".items[] | select(.price > 10) | .name", with("/items/*[(/price::::type = \"string\" || /price::::type = \"array\" || /price::::type = \"object\" || (/price::::type = \"number\" && /price:: > 10))]/name::", {missing_note, projection_note})},
      // Over the root a select is a filter stage, and what follows goes on after a pipe.
      {"select(.a > 1)", with("^ | [(/a::::type = \"string\" || /a::::type = \"array\" || /a::::type = \"object\" || (/a::::type = \"number\" && /a:: > 1))] | ::", {projection_note})},
      {". | select(.a) | .b", with("^ | [(/a::::type != \"null\" && /a:: != false)] | /b::", {absent_note, projection_note})},
      {"select(.a) | . | select(.b > 2)", with("^ | [(/a::::type != \"null\" && /a:: != false)][(/b::::type = \"string\" || /b::::type = \"array\" || /b::::type = \"object\" || (/b::::type = \"number\" && /b:: > 2))] | ::", {projection_note})},
      {"select(.a) | .b[] | select(.c)", with("^ | [(/a::::type != \"null\" && /a:: != false)] | /b/*[(/c::::type != \"null\" && /c:: != false)]::", {projection_note})},
      {"select(.a) | map(.b)", with("^ | [(/a::::type != \"null\" && /a:: != false)] | /*/b::", {missing_note, map_note, projection_note})},
      {"select(.a) | keys", with("^ | [(/a::::type != \"null\" && /a:: != false)] | " + std::string(keys_text), {keys_note})},
      {"select(.a) | length", with("^ | [(/a::::type != \"null\" && /a:: != false)] | " + std::string(length_text), {length_note})},
      {"select(.a) | add", with("^ | [(/a::::type != \"null\" && /a:: != false)] | " + std::string(add_text),
                                {add_node_note})},
      {"[select(.a)] | length", with("^ | [(/a::::type != \"null\" && /a:: != false)] | :: @| count", {collect_note, projection_note})},
      {".[] | select(.a > 1) | select(.b < 2)", with("/*[(/a::::type = \"string\" || /a::::type = \"array\" || /a::::type = \"object\" || (/a::::type = \"number\" && /a:: > 1))][(!(/b::::type != \"null\") || /b::::type = \"boolean\" || (/b::::type = \"number\" && /b:: < 2))]::", {projection_note})},
      {"map(.a)", with("/*/a::", {missing_note, map_note, projection_note})},
      {".users | map(.name) | length", with("/users/*:: @| count", {missing_note, map_note})},
      {".[2:4] | map(.a)", with("/*[3..4]/a::", {slice_note, missing_note, map_note, string_slice_note, projection_note})},
      {".[2:4]", with("/*[3..4]::", {slice_note, string_slice_note, projection_note})},
      {".[1:3][] | .a", with("/*[2..3]/a::", {slice_note, missing_note, string_slice_note, projection_note})},
      {".a | keys", with("/a" + std::string(keys_text), {keys_note, absent_note})},
      {"keys", with(std::string(keys_text), {keys_note})},
      {"keys | length", with(std::string(keys_text) + " @| count", {keys_note})},
      {".a | length", with("^ | ((/a | " + std::string(length_text) + ") ?? 0)", {length_note, absent_note})},
      {"length", with("^ | " + std::string(length_text), {length_note})},
      {".[1:3] | length", with("/*[2..3]:: @| count", {slice_note, string_slice_note})},
      {"map(.a) | length", with("/*:: @| count", {missing_note, map_note})},
      // Of a path's array, add joins strings and adds numbers, of each value after an iteration too.
      {"add", with("^ | " + std::string(add_text), {add_node_note})},
      {".[] | add", with("/* | " + std::string(add_text), {add_node_note})},
      {".[] | max", with("/* | ((/* @| sort_by(" + std::string(order_keys) + ") @| [-1] | ::) ?? null)",
                         {object_note("max"), projection_note})},
      {".tags | unique", with("/tags/* @| unique_by(" + std::string(order_keys) + ") @| sort_by(" + std::string(order_keys) + ") | ::", {stream_note("unique"), unique_note, object_note("unique"), projection_note, absent_note})},
      // first and last of a path's array are its elements 0 and -1, null for an empty array.
      {".a | first", with("^ | ((/a | (/0:: ?? null)) ?? null)", {projection_note, absent_note})},
      {"last", with("^ | (/*[-1]:: ?? null)", {projection_note})},
      {".[] | first", with("/* | (/0:: ?? null)", {projection_note})},
      // Of an empty array jq's last is null, and so it is here.
      {"[.a[]] | last", with("^ | ((/a/*:: @| last) ?? null)", {collect_note, projection_note})},
      // first and last of what a command streams are null of none, as jq's of an empty array:
      // a count after the collect counts that null.
      {"[unique | first] | length",
       with("^ | ((/* @| unique_by(" + std::string(order_keys) + ") @| sort_by(" + std::string(order_keys) +
                ") | :: @| first) ?? null) @| count",
            {stream_note("unique"), unique_note, object_note("unique"), projection_note, collect_note})},
      {".a? | keys | last", with("^ | [(::::type = \"object\" || !(::::type != \"null\"))] | ((/a | (" +
                                     std::string(keys_text) + " @| last)) ?? null)",
                                 {optional_note, keys_note, projection_note, absent_note})},
      {"[length] | join(\",\")", with("^ | " + std::string(length_text) + " @| join(\",\")", {length_note, collect_note})},
      // After a select, a missing key before the stream is jq's null, whose first is null;
      // nothing where the select lets nothing through.
      {"select(.b) | .a[1:] | first",
       with("^ | [(/b::::type != \"null\" && /b:: != false)] | ((/a | ((/*[2..]:: @| first) ?? null)) ?? null)",
            {slice_note, projection_note, absent_note, string_slice_note})},
      // A length is its own length: the second is left out.
      {".a | length | length", with("^ | ((/a | " + std::string(length_text) + ") ?? 0)", {length_note, absent_note})},
      {".[1:] | sort", with("/*[2..] @| sort_by(" + std::string(order_keys) + ") | ::", {slice_note, stream_note("sort"), projection_note, string_slice_note})},
      {".a | sort | reverse", with("/a/* @| sort_by(" + std::string(order_keys) + ") | :: @| reverse", {stream_note("sort"), object_note("sort"), projection_note, stream_note("reverse"), absent_note})},
      {"map(.a) | reverse", with("/*/a:: @| reverse", {missing_note, map_note, stream_note("reverse"), projection_note})},
      {".tags | join(\"-\")", with("/tags/* | ((::::type = \"number\") ? \"${:: * 1.0}\" : ::) @| join(\"-\")", {absent_note})},
      {".tags | join(\"${x}\")", with("/tags/* | ((::::type = \"number\") ? \"${:: * 1.0}\" : ::) @| join(\"\\${x}\")", {absent_note})},
      // add of a stream reads its texts as jq does: joined.
      {"[.[] | .n] | add", with("^ | (((/*/n[::::type = \"string\"] @| count) > 0) ? (/*/n:: @| join(\"\")) : "
                                "(/*/n:: @| sum))",
                                {missing_note, collect_note, projection_note, add_node_note})},
      {"[.a[]] | sort | reverse", with("/a/* @| sort_by(" + std::string(order_keys) + ") | :: @| reverse", {collect_note, projection_note, stream_note("sort"), stream_note("reverse")})},
      {"[.a | length]", with("^ | ((/a | " + std::string(length_text) + ") ?? 0)", {length_note, collect_note, absent_note})},
      {"[.a[]] | length", with("/a/*:: @| count", {collect_note, projection_note})},
      {"[.a[]] | join(\", \")", with("/a/* | ((::::type = \"number\") ? \"${:: * 1.0}\" : ::) @| join(\", \")", {collect_note, projection_note})},
      {"[.[] | select(.x == 1)]", with("/*[(/x::::type = \"number\" && /x:: = 1)]::", {collect_note, projection_note})},
      {".a?.b?", with("/a/b::", {optional_note, absent_note, projection_note})},
      {".a? | .b?", with("/a/b::", {optional_note, absent_note, projection_note})},
      // A note is given once, however often its construct comes back.
      {".a? | select(.b) | .c?", with("/a[(/b::::type != \"null\" && /b:: != false)]/c::", {optional_note, absent_note, projection_note})},
      {".a[] | .b? | .c?", with("/a/*/b/c::", {missing_note, optional_note, projection_note})},
      // Keys and indexes after an iteration may be missing; conditions are not noted.
      {".items[].note", with("/items/*/note::", {missing_note, projection_note})},
      {".items[] | .tags[1]", with("/items/*/tags/1::", {missing_note, projection_note})},
      {".items[][\"a b\"]", with("/items/*/'a b'::", {missing_note, projection_note})},
      {".items[] | select(.x > 1)", with("/items/*[(/x::::type = \"string\" || /x::::type = \"array\" || /x::::type = \"object\" || (/x::::type = \"number\" && /x:: > 1))]::", {projection_note})},
      {"map(.tags) | add", with("^ | (((/*/tags[::::type = \"string\"] @| count) > 0) ? (/*/tags:: @| join(\"\")) : "
                                "(/*/tags:: @| sum))",
                                {missing_note, map_note, add_node_note})},
      // map boxes its values, so the functions after it take them whole.
      {".a[] | map(.b)", with("/a/*/*/b::", {missing_note, map_note, projection_note})},
      {".[] | length", with("/* | " + std::string(length_text), {length_note})},
      // A missing key is jq's null, whose length is 0; after "?" only where the parent is
      // of the step's kind (or null): jq gives nothing of ".a?" over a number.
      {".[] | .b.c | length", with("/* | ((/b/c | " + std::string(length_text) + ") ?? 0)",
                                    {missing_note, length_note})},
      {".a? | length", with("^ | [(::::type = \"object\" || !(::::type != \"null\"))] | ((/a | " +
                                std::string(length_text) + ") ?? 0)",
                            {optional_note, length_note, absent_note})},
      // What counts or joins after a select is read of each value the select lets through:
      // none let through gives nothing, as in jq, not a count of nothing.
      {"select(.a == 1) | map(.b) | length",
       with("^ | [(/a::::type = \"number\" && /a:: = 1)] | (/* | :: @| count)", {missing_note, map_note})},
      {".b | select(.c) | join(\",\")",
       with("/b[(/c::::type != \"null\" && /c:: != false)] | (/* | ((::::type = \"number\") ? \"${:: * 1.0}\" : ::) @| join(\",\"))", {absent_note})},
      {"select(.a) | sort | length",
       with("^ | [(/a::::type != \"null\" && /a:: != false)] | (/* @| sort_by(" + std::string(order_keys) +
                ") | :: @| count)",
            {stream_note("sort"), object_note("sort"), projection_note})},
      {"[select(.a) | .b] | length", with("^ | [(/a::::type != \"null\" && /a:: != false)] | :: @| count",
                                          {collect_note, projection_note, absent_note})},
      // An index marked "?" reads an array only: jq gives nothing of an object's last member.
      {".[-1]?", with("/*[-1][\\::::type = \"array\"]::", {optional_note, absent_note, projection_note})},
      {".a[0]?", with("/a/0[\\::::type = \"array\"]::", {optional_note, absent_note, projection_note})},
      {".[\"0\"]?", with("/0[\\::::type = \"object\"]::", {optional_note, absent_note, projection_note})},
      {".[]?", with("/*::", {optional_note, projection_note})},
      // After a ".", a keyword is a field's name; a number may have an exponent.
      {".include.if", with("/include/if::", {absent_note, projection_note})},
      {".and | .not", with("/'and'/'not'::", {absent_note, projection_note})},
      {"select(. > 1e3)",
       with("^ | [(::::type = \"string\" || ::::type = \"array\" || ::::type = \"object\" || (::::type = "
            "\"number\" && :: > 1e3))] | ::", {projection_note})},
  };
  for (const auto& [filter, expected] : rows) {
    std::string query;
    EXPECT_EQ(translated(filter, &query), expected) << filter;
    // Equality with the expected text doesn't prove that the text is a valid query. This check
    // catches a row whose expectation was updated to something the query parser rejects.
    EXPECT_EQ(query_parse_fault(query), "") << query;
  }
}

TEST(JqTranslate, Refusals) {
  // Commands such as map, keys and length give values, not places in the document, so a step, a
  // select or another map after them is refused; functions over a stream, like reverse or join,
  // may still follow some of them. Calls are judged by their number of arguments: "keys(.a)" is
  // reported as keys/1 and a bare "select" as select/0. Trailing text is located exactly, as the
  // ")" at offset 3 in ".a )".
  const Row rows[] = {
      {"", "jq syntax error at offset 0: expected a command, found end"},
      {"  \n ", "jq syntax error at offset 0: expected a command, found end"},
      {".a, .b", "unsupported jq construct: a comma (several outputs)"},
      {".a == 1", "unsupported jq construct: a comparison outside select"},
      {".a - 1", "unsupported jq construct: arithmetic (-)"},
      {".a )", "jq syntax error at offset 3: unexpected trailing ')'"},
      {"[.a, .b]", "unsupported jq construct: a comma (several outputs)"},
      {"[.a", "jq syntax error at offset 0: expected ']' to close the array collect"},
      {".a | not", "unsupported jq construct: not outside select"},
      {".a |", "jq syntax error at offset 0: expected a command, found end"},
      {".a | 1", "unsupported jq construct: a literal value as a filter"},
      {".a | \"x\"", "unsupported jq construct: a literal value as a filter"},
      {".a | (.b)", "unsupported jq construct: a parenthesised filter"},
      {".a | .b | map(.c) | .d", "unsupported jq construct: navigation after a value-producing command"},
      {"length | .a", "unsupported jq construct: navigation after a value-producing command"},
      {".[2:4] | .a", "unsupported jq construct: navigation on a sliced array (iterate the slice with [] first)"},
      {".[2:4] | select(.a)",
       "unsupported jq construct: select on a sliced array (jq tests the whole array; iterate the slice with [] first)"},
      {"map(.a) | select(.b)", "unsupported jq construct: select after a value-producing command"},
      {"map(.a) | map(.b)", "unsupported jq construct: map after a value-producing command"},
      {"keys | map(.b)", "unsupported jq construct: map after a value-producing command"},
      {"map(.a) | keys", "unsupported jq construct: keys after a value-producing command"},
      {".[1:2] | keys", "unsupported jq construct: keys after a value-producing command"},
      {"map(select(.a))", "unsupported jq construct: map with a non-path body"},
      {"map()", "jq syntax error at offset 4: unexpected ')'"},
      {"map(.[1:2])", "unsupported jq construct: a slice inside map"},
      {"map(.a", "jq syntax error at offset 0: expected ')' to close map"},
      {"map(.a | .b)", "unsupported jq construct: a pipe inside map (only a path or a condition is translated there)"},
      {".users[] | select(.langs | index(\"rust\")) | .name",
       "unsupported jq construct: a pipe inside select (only a path or a condition is translated there)"},
      {"select(.a, .b)", "unsupported jq construct: a comma inside select (several outputs)"},
      {"select((.a | .b) > 1)", "unsupported jq construct: a pipe inside a group (only a path or a condition is translated there)"},
      {"select(.a", "jq syntax error at offset 0: expected ')' to close select"},
      {".[] | tostring", "unsupported jq construct: the tostring function"},
      {"map (.a)", "unsupported jq construct: the map function"},
      // What jq itself does not define is its error, not an untranslated construct.
      {"select", "jq syntax error at offset 0: select/0 is not defined"},
      {"keys(.a)", "jq syntax error at offset 0: keys/1 is not defined"},
      {"length(.a)", "jq syntax error at offset 0: length/1 is not defined"},
      {"add (\"x\")", "jq syntax error at offset 4: unexpected trailing '('"},
      {".a | join(.b)", "unsupported jq construct: join with a non-literal argument"},
      // jq applies a function after "[]" to each value; the query's "@|" would take them all.
      {".[] | join(\",\")", "unsupported jq construct: join after an iteration (jq applies it to each value; Nilvo's @| "
                            "takes them all at once)"},
      {".items[] | keys", "unsupported jq construct: keys after an iteration (jq applies it to each value; Nilvo's @| "
                          "takes them all at once)"},
      {"keys | add", "unsupported jq construct: add of the values keys gives (jq joins texts in the order they come)"},
      {"[length] | add", "unsupported jq construct: add of the values an array collect gives (jq joins texts in the "
                         "order they come)"},
      // unique folds arrays and objects into one of each kind: no count after it, reversed or not.
      {"unique | length", "unsupported jq construct: length after unique (arrays and objects fold into one of each "
                          "kind here)"},
      {"unique | reverse | length", "unsupported jq construct: length after reverse of unique (arrays and objects "
                                    "fold into one of each kind here)"},
      {".[] | map(.a) | add", "unsupported jq construct: add after an iteration (jq applies it to each value; Nilvo's @| "
                              "takes them all at once)"},
      {".[] | .[1:2] | length", "unsupported jq construct: length after an iteration (jq applies it to each value; "
                                "Nilvo's @| takes them all at once)"},
      {".[] | length | add", "unsupported jq construct: add after an iteration (jq applies it to each value; Nilvo's @| "
                             "takes them all at once)"},
      {"[.[] | sort]", "unsupported jq construct: sort after an iteration (jq applies it to each value; Nilvo's @| "
                       "takes them all at once)"},
      // After a command that gives one value, jq applies the next to that value.
      {".a | add | length", "unsupported jq construct: length after add (jq applies it to the one value add gives)"},
      {".a | min | max", "unsupported jq construct: max after min (jq applies it to the one value min gives)"},
      {"[.a[]] | first | sort", "unsupported jq construct: sort after first (jq applies it to the one value first gives)"},
      {"keys | sort", "unsupported jq construct: sort of the values a command gives (jq's order is written for an "
                      "array's elements)"},
      {"$d::d", "unsupported jq construct: the variable $d::d"},
      {".[] | select(.a[] > 1)", "unsupported jq construct: an iteration inside a condition (jq tests each value, and "
                                 "select gives its input once for each that holds)"},
      {".[] | select((.a > 1) == 1)",
       "unsupported jq construct: a comparison with a condition's result (true or false)"},
      {".a | join(", "jq syntax error at offset 10: unexpected end of the filter"},
      {".a | join(\"-\"", "jq syntax error at offset 0: expected ')'"},
      {".a | join(\"it's \\\"x\\\"\")", "unsupported jq construct: a literal containing both quote characters"},
      {"[.a] | .b", "unsupported jq construct: '.' after an array collect (only array functions follow)"},
      {"[.a] |", "jq syntax error at offset 6: unexpected end of the filter"},
      {"[.a] | keys", "unsupported jq construct: 'keys' after an array collect (only array functions follow)"},
      {"[.a] | length(1)", "jq syntax error at offset 7: length/1 is not defined"},
      {"[.a] | join(1)", "unsupported jq construct: join with a non-literal argument"},
      {"[.a] .b", "unsupported jq construct: navigation after an array collect"},
      {".a | [.b]", "unsupported jq construct: array construction inside a pipeline (only supported at the start)"},
      {"..", "unsupported jq construct: recursive descent .. (use Nilvo's // in a hand-written query)"},
      {"$x", "unsupported jq construct: the variable $x"},
      {".a | $__loc__", "unsupported jq construct: the variable $__loc__"},
  };
  // A refusal shows the error alone. Notes gathered before it are not part of the result, so a row
  // like ".[1:2] | keys" expects no slice note.
  for (const Row& row : rows) EXPECT_EQ(translated(row.filter), row.expected) << row.filter;
}

// Valid jq the translation does not carry is refused as unsupported, naming
// what it met; what jq itself rejects is a syntax error.
TEST(JqTranslate, ValidJqIsNeverASyntaxError) {
  // The same text can get another answer here than from lex_jq alone. For "\"\\q\"" the lexer
  // reports an unsupported escape, but the translation reports an invalid one at offset 1.
  // Likewise ".a | {b: 1 + 2}" is not refused as object construction: its stray "+" is a syntax
  // error and takes precedence.
  const Row rows[] = {
      {".[4,2]", "unsupported jq construct: a comma (several outputs)"},
      {".[\"a\",\"b\"]", "unsupported jq construct: a comma (several outputs)"},
      {".[.a]", "unsupported jq construct: an index or key computed by a filter"},
      {".a[1:.n]", "unsupported jq construct: an index or key computed by a filter"},
      {"-1", "unsupported jq construct: arithmetic (-)"},
      {"[]", "unsupported jq construct: an empty array []"},
      {"1e3", "unsupported jq construct: a literal value as a filter"},
            {"def f: .a; f", "unsupported jq construct: the def construct"},
      {".[] as [$a, $b] | {a: $b}", "unsupported jq construct: the as construct"},
      // jq's own refusals: unknown functions, broken operators, unclosed forms.
      {".a | nosuch", "jq syntax error at offset 5: nosuch/0 is not defined"},
      {"def f(g): g; f", "jq syntax error at offset 13: f/0 is not defined"},
      {".a == .b == .c", "jq syntax error at offset 9: unexpected '=='"},
      {".[1", "jq syntax error at offset 0: expected ':' or ']' in a bracket segment"},
      {".a | {b: 1 + 2}", "jq syntax error at offset 11: unexpected '+'"},
      {"\"\\q\"", "jq syntax error at offset 1: invalid escape"},
  };
  for (const Row& row : rows) EXPECT_EQ(translated(row.filter), row.expected) << row.filter;
  // The grammar alone, on forms the translation never reaches.
  const std::string_view valid[] = {
      "reduce .[] as $x (0; . + $x)", "foreach .[] as $x (0; . + $x; [$x, .])", "if . then 1 elif .a then 2 else 3 end",
      "try error(\"x\") catch .", "label $out | .[] | if . > 1 then ., break $out else . end",
      "def f(g; $x): g + $x + x; f(.; 1)", ".[] as {a: $x, $y, \"z\": [$w]} | $x", "\"a\\(.b | \"c\\(.d)\")e\"",
      "@base64 \"x\\(.)\"", "{a, $b, \"c\": 1, (.d): 2, @base64 \"e\": 3, if: 4}", ".a.[0]", ".a?.b[]?[1:]?", "..|numbers",
      ".a |= . + 1 // 2", "$ENV.PATH", "[.[] | -.]", "limit(2; .[])", ".\"a\".b", ".a .b", "{a: -1 | . }",
      "import \"m\" as m; m::f", "include \"x\"; .", "def f: .;", "# nothing but\n.",
  };
  // check_jq_grammar works on the raw text and returns an error or nothing; no query comes out of
  // it. A filter may pass here and still be refused by the translation as unsupported.
  for (std::string_view filter : valid) EXPECT_EQ(check_jq_grammar(filter), std::nullopt) << filter;
  // Some of these get past other stages: lex_jq accepts a lone "$" as a variable without a name,
  // yet the grammar rejects it. An object's value cannot hold a bare operator, so "{a: .b + 1}"
  // fails, while "{a: -1 | . }" in the valid list passes.
  const std::string_view invalid[] = {"", ".a ! .b", "..a", "{a: .b + 1}", "1 = 2 = 3", "if . then 1", "[.a",
                                      "reduce . as $x (0)", "{1: 2}", ".a | map()", "$", "\"\\(.a\"", ". as [] | .", "{@text: 3}"};
  // Only the presence of an error is checked, not its text or offset; the exact messages are
  // covered by the rows above.
  for (std::string_view filter : invalid) EXPECT_NE(check_jq_grammar(filter), std::nullopt) << filter;
}

TEST(JqTranslate, NestingIsBounded) {
  // nested(2) builds "select(((.a)))": the requested groups plus the parenthesis of select itself.
  // A call with n groups thus reaches depth n + 1.
  const auto nested = [](std::size_t groups) {
    return "select(" + std::string(groups, '(') + ".a" + std::string(groups, ')') + ")";
  };
  // select's own parenthesis is one level.
  auto deepest = translate_jq(nested(jq_max_depth - 1));
  ASSERT_TRUE(deepest) << deepest.error().display();
  std::string groups;
  // Each group begins with another parenthesis, either the next group's or that of the truth test,
  // so all 63 are written with a space after them. The closing ones need none and are appended as
  // a plain run.
  for (std::size_t i = 0; i < jq_max_depth - 1; ++i) groups += "( ";
  EXPECT_EQ(deepest->query, "^ | [" + groups + "(/a::::type != \"null\" && /a:: != false)" +
                                std::string(jq_max_depth - 1, ')') + "] | ::");
  // The bound is the query parser's own; the group that opens level 65 is refused where it
  // stands: after "select(" and 63 others.
  ASSERT_EQ(jq_max_depth, 64u);
  // The arithmetic behind 70: "select(" fills offsets 0 to 6 and the first 63 groups fill 7 to 69,
  // so the 64th group, which opens level 65, stands at 70. The offset doesn't change with deeper
  // input, since the error is raised at that parenthesis.
  EXPECT_EQ(translated(nested(jq_max_depth)), "jq syntax error at offset 70: filter nested deeper than 64 levels");
  // Far deeper input fails the same way, without exhausting the stack.
  EXPECT_EQ(translated(nested(100000)), "jq syntax error at offset 70: filter nested deeper than 64 levels");
}

// A jq string may contain text that has a meaning inside a query string, such as "${a}". If it
// were copied unescaped, the query would still parse but compare with something else, so the check
// is made on the parsed tree and not on the query text.
TEST(JqTranslate, LiteralsComeBackUnchangedThroughTheQueryParser) {
  // The parsed tree shows the literal's text (after the mark that keeps it from reading as a
  // number); a hole would show as an interpolation instead.
  const Row rows[] = {
      {".[] | select(.a == \"${a}\")", "literal(text \"~\\${a}\")"},
      {".[] | select(.a == \"(,x)\")", "literal(text \"~\\(,x)\")"},
      {".[] | select(.a == \"back\\\\slash\")", "literal(text \"~back\\\\slash\")"},
      {".[] | select(.a == \"a`b\")", "literal(text \"~a`b\")"},
      {".[] | select(.a == \"say \\\"hi\\\"\")", "literal(text \"~say \\\"hi\\\"\")"},
  };
  for (const Row& row : rows) {
    std::string query;
    // The returned text, which has the notes appended, is ignored; only the bare query can be
    // lexed.
    translated(row.filter, &query);
    auto lexed = lex_query(query);
    ASSERT_TRUE(lexed) << query;
    auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
    ASSERT_TRUE(parsed) << query << ": " << parsed.error().display();
    // The tree holds the whole query, so the literal is looked for as a part of the dump. The dump
    // escapes its text again: a value with one backslash appears with two, and "${a}" appears as
    // "\${a}", which marks it as plain text.
    EXPECT_NE(dump_tree(*parsed).find(row.expected), std::string::npos) << query << "\n" << dump_tree(*parsed);
  }
}

}  // namespace
}  // namespace nilvo

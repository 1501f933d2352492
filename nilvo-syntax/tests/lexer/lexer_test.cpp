// The main loop: tokens and spans, words, operators and the spacing rule,
// printed forms.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/tests/lexer/lex_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nilvo::Token;
using nilvo::TokenKind;
using nilvo::TokenSpan;
using nilvo::testing::kinds;
using nilvo::testing::LexCase;
using nilvo::testing::lexed;

namespace {

// An unquoted name; `glued` says that it follows the preceding token without a space.
Token name(const char* text, bool glued) { return Token::name(text, false, glued); }

// A refused text fails the test and yields an empty list, so the caller's comparison still runs
// without reading a missing result.
std::vector<TokenSpan> spans_of(std::string_view text) {
  auto r = nilvo::lex_query(text);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? r->spans : std::vector<TokenSpan>{};
}

}  // namespace

TEST(Lexer, GoldenTokensAndSpans) {
  // Covers a path, a filter and a pipe in one text. The `)` becomes an RBracket because it closes
  // `(?`, and `2000` is a Name: numbers have no token kind of their own here.
  auto r = nilvo::lex_query("//book(? year >= 2000 )/title @| count");
  ASSERT_TRUE(r) << r.error();
  const std::vector<Token> tokens = {
      Token::simple(TokenKind::SlashSlash), name("book", true),  Token::simple(TokenKind::LBracket),
      name("year", false),                  Token::simple(TokenKind::Ge), name("2000", false),
      Token::simple(TokenKind::RBracket),   Token::simple(TokenKind::Slash), name("title", true),
      Token::simple(TokenKind::At),         Token::simple(TokenKind::Pipe), name("count", false),
  };
  // Spans are half-open and run parallel to the tokens, twelve of each. Spaces belong to no span:
  // `book` is 2 to 6, `(?` is 6 to 8, and `year` starts at 9 after the blank.
  const std::vector<TokenSpan> spans = {{0, 2},   {2, 6},   {6, 8},   {9, 13},  {14, 16}, {17, 21},
                                        {22, 23}, {23, 24}, {24, 29}, {30, 31}, {31, 32}, {33, 38}};
  EXPECT_EQ(r->tokens, tokens);
  EXPECT_EQ(r->spans, spans);

  // The variant without spans must produce the very same tokens.
  auto tokens_only = nilvo::lex_query_tokens("//book(? year >= 2000 )/title @| count");
  ASSERT_TRUE(tokens_only);
  EXPECT_EQ(*tokens_only, tokens);
}

TEST(Lexer, SpansCountCharactersAndShareOneScan) {
  EXPECT_EQ(spans_of("ab  cd"), (std::vector<TokenSpan>{{0, 2}, {4, 6}}));
  // One spelling may stand for two tokens. Both then carry the span of the whole spelling, here
  // three characters, so spans can repeat and do not partition the text.
  EXPECT_EQ(spans_of("*__"), (std::vector<TokenSpan>{{0, 3}, {0, 3}}));
  EXPECT_EQ(kinds("*__"), "At Pipe");
  // A letter beyond the BMP is one position; so is a two-byte one.
  EXPECT_EQ(spans_of("\U0001D465 y"), (std::vector<TokenSpan>{{0, 1}, {2, 3}}));
  // Counted in bytes, the first span would end at 5, since each accented letter takes two bytes in
  // UTF-8; in characters it ends at 3.
  EXPECT_EQ(spans_of("\u00e9t\u00e9 x"), (std::vector<TokenSpan>{{0, 3}, {4, 5}}));
  // The five characters of `((2))` become three tokens, each spanning 2 to 7.
  EXPECT_EQ(spans_of("a ((2)) b"), (std::vector<TokenSpan>{{0, 1}, {2, 7}, {2, 7}, {2, 7}, {8, 9}}));
  EXPECT_EQ(spans_of(":::@x"), (std::vector<TokenSpan>{{0, 5}, {0, 5}}));
  EXPECT_TRUE(spans_of("").empty());
  // The ideographic space and the Unicode line separator count as blanks just as ASCII ones do, so
  // the text yields no token.
  EXPECT_TRUE(spans_of(" \t\n\u3000\u2028").empty());
}

TEST(Lexer, PrintedForms) {
  // Texts are printed with quotes, backslashes and newlines escaped, an open upper bound prints as
  // None, and kinds without a payload print their bare name. The sibling tokens carry one
  // character, a space when no mark was written.
  const struct {
    Token token;
    const char* printed;
  } cases[] = {
      {Token::name("x", false, true), "Name { text: \"x\", quoted: false, glued: true }"},
      {Token::name("a\"b\\c\n", true, false), "Name { text: \"a\\\"b\\\\c\\n\", quoted: true, glued: false }"},
      {Token::quant(2, 5), "Quant { min: 2, max: Some(5) }"},
      {Token::quant(2, std::nullopt), "Quant { min: 2, max: None }"},
      {Token::following_siblings(U'?'), "FollowingSiblings('?')"},
      {Token::preceding_siblings(U' '), "PrecedingSiblings(' ')"},
      {Token::gt(true, false), "Gt { spaced: true, before: false }"},
      {Token::lt(false, true), "Lt { spaced: false, before: true }"},
      {Token::question(true), "Question { spaced: true }"},
      {Token::colon(false), "Colon { spaced: false }"},
      {Token::append_pipe(true), "AppendPipe { overwrite: true }"},
      {Token::capsa("@.x"), "Capsa(\"@.x\")"},
      {Token::regex("a+"), "Regex(\"a+\")"},
      {Token::subst("a", "b", "g"), "Subst { pattern: \"a\", replacement: \"b\", mods: \"g\" }"},
      {Token::interp({nilvo::InterpPart::literal("a"), nilvo::InterpPart::hole("x")}),
       "Interp([Text(\"a\"), Hole(\"x\")])"},
      {Token::shell({}), "Shell([])"},
      {Token::simple(TokenKind::Hash), "Hash"},
      {Token::simple(TokenKind::Semi), "Semi"},
  };
  for (const auto& c : cases) EXPECT_EQ(nilvo::token_debug(c.token), c.printed);
  // A null pointer stands for "no token" and is printed, not dereferenced.
  EXPECT_EQ(nilvo::optional_token_debug(nullptr), "None");
  const Token semi = Token::simple(TokenKind::Semi);
  EXPECT_EQ(nilvo::optional_token_debug(&semi), "Some(Semi)");
  // The form is wrapped in single quotes, so a single quote is escaped while a double quote is
  // left alone. The accented letter is printed as itself.
  EXPECT_EQ(nilvo::char_debug(U'\''), "'\\''");
  EXPECT_EQ(nilvo::char_debug(U'"'), "'\"'");
  EXPECT_EQ(nilvo::char_debug(U'\n'), "'\\n'");
  EXPECT_EQ(nilvo::char_debug(U'\u00e9'), "'\u00e9'");
}

// Anchors spread over the enum catch a shift: one kind inserted between Slash (0) and Gt (4) would
// move Gt to 5 and every later anchor with it. New kinds that must leave these numbers alone go
// after the last one.
TEST(Lexer, KindsKeepTheirFixedIndices) {
  const struct {
    TokenKind kind;
    int index;
    const char* name;
  } anchors[] = {
      {TokenKind::Slash, 0, "Slash"},       {TokenKind::Gt, 4, "Gt"},
      {TokenKind::Lt, 8, "Lt"},             {TokenKind::PrecedingSiblings, 9, "PrecedingSiblings"},
      {TokenKind::Pipe, 21, "Pipe"},        {TokenKind::LBracket, 23, "LBracket"},
      {TokenKind::Driver, 28, "Driver"},    {TokenKind::Comma, 30, "Comma"},
      {TokenKind::ArrowOut, 39, "ArrowOut"}, {TokenKind::Colon, 46, "Colon"},
      {TokenKind::Semi, 50, "Semi"},        {TokenKind::Quant, 55, "Quant"},
      {TokenKind::Name, 58, "Name"},        {TokenKind::Shell, 60, "Shell"},
  };
  for (const auto& a : anchors) {
    EXPECT_EQ(static_cast<int>(a.kind), a.index) << a.name;
    EXPECT_EQ(nilvo::token_kind_name(a.kind), a.name);
  }
}

TEST(Lexer, SpacingRule) {
  const struct {
    const char* op;
    const char* kind;
  } operators[] = {
      {"!==", "NotMatchEq"}, {"!=", "Ne"},        {"&&", "AmpAmp"},   {"*=", "Contains"}, {"==", "MatchEq"},
      {">=", "Ge"},          {"??", "Coalesce"},  {"||", "PipePipe"}, {"<=", "Le"},       {"?=", "QuestionEq"},
  };
  // Each operator is tried with a space on both sides, then with the left one missing, then with
  // the right one missing. Both faults must give the same message, which quotes the operator and
  // its spaced form.
  for (const auto& [op, kind] : operators) {
    const std::string message = std::string("error: lex error: '") + op +
                                "' is an operator and takes a space on both sides: write ' " + op + " '";
    EXPECT_EQ(kinds(std::string("a ") + op + " b"), std::string("Name ") + kind + " Name");
    EXPECT_EQ(kinds(std::string("a") + op + " b"), message);
    EXPECT_EQ(kinds(std::string("a ") + op + "b"), message);
  }
  EXPECT_EQ(kinds("a == b"), "Name MatchEq Name");
  EXPECT_EQ(kinds("== b"), "MatchEq Name");   // start of the text counts as space
  EXPECT_EQ(kinds("a =="), "Name MatchEq");   // and so does its end
  EXPECT_EQ(kinds("a=b"), "error: lex error: '=' is an operator and takes a space on both sides: write ' = '");

  // The second argument says whether something stands directly before the operator, the third is
  // the character after it. No next character means the end of the text and passes, as does a
  // no-break space; text touching either side fails.
  EXPECT_TRUE(nilvo::check_operator_spacing("==", false, std::nullopt));
  EXPECT_TRUE(nilvo::check_operator_spacing("==", false, U'\u00a0'));
  // A space after the operator does not make up for a missing one before it.
  EXPECT_FALSE(nilvo::check_operator_spacing("==", true, U' '));
  EXPECT_FALSE(nilvo::check_operator_spacing("==", false, U'b'));
}

TEST(Lexer, EqualsAndOptionAssignments) {
  // An `=` directly after an option such as `--limit` or `-n` becomes OptEq and is exempt from the
  // spacing rule, with the value glued to it. Between ordinary words a spaced `=` is Eq. In `x -=
  // y` the lone dash is a word of its own and OptEq follows it.
  const LexCase cases[] = {
      {"= 5", "Eq, Name { text: \"5\", quoted: false, glued: false }"},
      {"--limit=5",
       "DashDash, Name { text: \"limit\", quoted: false, glued: true }, OptEq, "
       "Name { text: \"5\", quoted: false, glued: true }"},
      {"-n=3", "Name { text: \"-n\", quoted: false, glued: false }, OptEq, Name { text: \"3\", quoted: false, glued: true }"},
      {"x -= y", "Name { text: \"x\", quoted: false, glued: false }, Name { text: \"-\", quoted: false, glued: false }, "
                 "OptEq, Name { text: \"y\", quoted: false, glued: false }"},
      {"a = b", "Name { text: \"a\", quoted: false, glued: false }, Eq, Name { text: \"b\", quoted: false, glued: false }"},
      {"a => b", "Name { text: \"a\", quoted: false, glued: false }, ValueMatch, Name { text: \"b\", quoted: false, glued: false }"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // A quoted "-n" or a spaced "--" is no option.
  EXPECT_EQ(kinds("'-n'=3"), "error: lex error: '=' is an operator and takes a space on both sides: write ' = '");
  EXPECT_EQ(kinds("-- limit=5"), "error: lex error: '=' is an operator and takes a space on both sides: write ' = '");
}

TEST(Lexer, Words) {
  // What surrounds a character decides its role. A comma between digits stays in the number, but
  // one followed by a space separates arguments. The colons of a full timestamp stay in the word,
  // while `10:20` on its own splits into a name and a field. After a slash, two dots are Backslash
  // and three are BackslashBackslash, unless a name character follows. A single dash joins `x-y`,
  // but `a->b` and `a--b` split at the operator.
  const LexCase cases[] = {
      {"f(1,2)", "Name LParen Name RParen"},
      {"f(1, 2)", "Name LParen Name Comma Name RParen"},
      {"2024-05-01T10:20:30Z", "Name"},
      {"2024-05-01T10:20:30+02:00", "Name"},
      {"2024-05-01 10:20", "Name Name Field Name"},
      {"a:b", "Name Field Name"},
      {"a .and. b", "Name Name Name"},
      {"#(a)", "Hash LParen Name RParen"},
      {"#(3)", "Hash Dollar Name"},
      {"a-->b", "Name Resolve Name"},
      {"a->b", "Name ArrowOut Name"},
      {"a--b", "Name DashDash Name"},
      {"x-y", "Name"},
      {"a-:b", "Name ArrowIn Name"},
      {"a-;b", "Name PrevSibling Name"},
      {"a*=", "error: lex error: '*=' is an operator and takes a space on both sides: write ' *= '"},
      {"/a/...", "Slash Name BackslashBackslash"},
      {"/a/..", "Slash Name Backslash"},
      {"/a/..-->b", "Slash Name Backslash Resolve Name"},
      {"/a/...b", "Slash Name Slash Name"},
      {"a../b", "Name Name Slash Name"},
      {"*.txt", "Name"},
      {"-5 +7", "Name Name"},
      {"x..(y)", "Name LParen Name RParen"},
      {"x .(y)", "Name Name LParen Name RParen"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;

  // The kinds alone cannot show that the comma survived inside the number, so the texts are
  // compared too.
  EXPECT_EQ(lexed("f(1,2)"),
            "Name { text: \"f\", quoted: false, glued: false }, LParen, "
            "Name { text: \"1,2\", quoted: false, glued: true }, RParen");
  // With a letter after them, the three dots are no longer a step operator but the start of the
  // name `...b`.
  EXPECT_EQ(lexed("/a/...b"),
            "Slash, Name { text: \"a\", quoted: false, glued: true }, Slash, "
            "Name { text: \"...b\", quoted: false, glued: true }");
  // Without a slash in front, the dots form a separate name glued to `a`, neither part of `a` nor
  // a Backslash.
  EXPECT_EQ(lexed("a../b"),
            "Name { text: \"a\", quoted: false, glued: false }, Name { text: \"..\", quoted: false, glued: true }, "
            "Slash, Name { text: \"b\", quoted: false, glued: true }");
  EXPECT_EQ(lexed("a .and. b"),
            "Name { text: \"a\", quoted: false, glued: false }, Name { text: \".and.\", quoted: false, glued: false }, "
            "Name { text: \"b\", quoted: false, glued: false }");
}

TEST(Lexer, WordRefusals) {
  // A number may hold one decimal mark, point or comma. In `1,000,000` the second comma is
  // refused, and the message quotes the text up to it; `1.5,2` fails the same way, having used its
  // point already. The push-dot message repeats the whole word before the dot, so `a.b.(c)`
  // advises `a.b .(`.
  const LexCase cases[] = {
      {"1,000,000",
       "error: lex error: '1,000,…': a thousands separator is written '_' (1_000_000); '.' and ',' are the decimal point"},
      {"1.5,2",
       "error: lex error: '1.5,…': a thousands separator is written '_' (1_000_000); '.' and ',' are the decimal point"},
      {"x.(", "error: lex error: a push dot is never glued to a name: write `x .(…)` (glued, the dot is part of the name)"},
      {"a.b.(c)",
       "error: lex error: a push dot is never glued to a name: write `a.b .(…)` (glued, the dot is part of the name)"},
      {"}", "error: not yet supported: operator '}' is not implemented yet"},
      {"a \u00a7", "error: not yet supported: operator '\u00a7' is not implemented yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
  // "1_" ends before the comma, which is then a misplaced separator.
  EXPECT_NE(kinds("1_,5").find("a comma separator is followed by a space"), std::string::npos);

  // Callers can tell a malformed text (Lex) from an operator that is merely not implemented
  // (Unsupported). Neither of these errors carries a position.
  auto lex_refusal = nilvo::lex_query("1,000,000");
  ASSERT_FALSE(lex_refusal);
  EXPECT_EQ(lex_refusal.error().kind, nilvo::QueryErrorKind::Lex);
  EXPECT_FALSE(lex_refusal.error().at.has_value());
  auto unsupported = nilvo::lex_query("}");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, nilvo::QueryErrorKind::Unsupported);
  EXPECT_FALSE(unsupported.error().at.has_value());
}

TEST(Lexer, BracketsAndFlags) {
  // Brackets are tokenised without checking that they pair up: in `[x)` the `)` is still an
  // RParen. For `<` and `>`, `before` reports a space on the left and `spaced` one on the right,
  // with the ends of the text counting as space, so `<-5` has `before` true and `spaced` false.
  // `a?` is unspaced although the text ends after it, while `a :` is spaced. A trailing `!` on the
  // append pipe sets `overwrite`.
  const LexCase cases[] = {
      {"(? x )", "LBracket, Name { text: \"x\", quoted: false, glued: false }, RBracket"},
      {"[x)", "LBracket, Name { text: \"x\", quoted: false, glued: true }, RParen"},
      {"[x)]", "LBracket, Name { text: \"x\", quoted: false, glued: true }, RParen, RBracket"},
      {"?", "Question { spaced: true }"},
      {"a ? b", "Name { text: \"a\", quoted: false, glued: false }, Question { spaced: true }, "
                "Name { text: \"b\", quoted: false, glued: false }"},
      {"a?", "Name { text: \"a\", quoted: false, glued: false }, Question { spaced: false }"},
      {"a < b", "Name { text: \"a\", quoted: false, glued: false }, Lt { spaced: true, before: true }, "
                "Name { text: \"b\", quoted: false, glued: false }"},
      {"a<b", "Name { text: \"a\", quoted: false, glued: false }, Lt { spaced: false, before: false }, "
              "Name { text: \"b\", quoted: false, glued: true }"},
      {"a >", "Name { text: \"a\", quoted: false, glued: false }, Gt { spaced: true, before: true }"},
      {"<-5", "Lt { spaced: false, before: true }, Name { text: \"-5\", quoted: false, glued: true }"},
      {"a : b", "Name { text: \"a\", quoted: false, glued: false }, Colon { spaced: true }, "
                "Name { text: \"b\", quoted: false, glued: false }"},
      {"a :", "Name { text: \"a\", quoted: false, glued: false }, Colon { spaced: true }"},
      {":-5", "Colon { spaced: false }, Name { text: \"-5\", quoted: false, glued: true }"},
      {">>? <<", "FollowingSiblings('?'), PrecedingSiblings(' ')"},
      {";;-! -;;?", "FollowingSiblings('!'), PrecedingSiblings('?')"},
      {"+| +|! +__!", "AppendPipe { overwrite: false }, AppendPipe { overwrite: true }, AppendPipe { overwrite: true }"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
}

TEST(Lexer, OperatorSpellings) {
  // Several spellings share a kind: `-->` and `:--` are both Resolve, `*__` equals `@|`, and `,__`
  // equals `$|`. Position matters as well. `_` alone is Driver but belongs to the name in `_x` and
  // `$_`; `*(` gives At, while in `x*(` the star belongs to the word; `@id` is one Name after a
  // slash but At and Name after a space; `x:.a` gives a Capsa, but `x :.a` a Colon and a Name.
  const LexCase cases[] = {
      {"a ;- b -; c", "Name NextSibling Name PrevSibling Name"},
      {"a --: b <-- c", "Name ReverseResolve Name ReverseResolve Name"},
      {"a :-- b :- c -: d <- e", "Name Resolve Name ArrowOut Name ArrowIn Name ArrowIn Name"},
      {"a :=: b <=> c", "Name Correlate Name Correlate Name"},
      {"x::a x:::b x::::c", "Name ColonColon Name Name ColonColonColon Name Name SemiSemiSemi Name"},
      {":::@name :::%n-x", "ColonColonColon Name ColonColonColon Name"},
      {"x:.a x:@.b x:%.c x:%%.d x:(*.)", "Name Capsa Name Capsa Name Capsa Name Capsa Name Capsa"},
      {"x :.a", "Name Colon Name"},
      {"::; x", "ColonColon Semi Name"},
      {"_ $_ $ _ _x __ a__", "Driver Dollar Name Dollar Driver Name Pipe Name"},
      {"*__ ,__ @| $|", "At Pipe Dollar Pipe At Pipe Dollar Pipe"},
      {"*(1; 2) x*(y)", "At LParen Name Semi Name RParen Name LParen Name RParen"},
      {"/@id //@x", "Slash Name SlashSlash Name"},
      {"a @b", "Name At Name"},
      {"'abc' x'a'", "Name Name Name"},
      {"!x !(y)", "Bang Name Bang LParen Name RParen"},
      {"^ # % %+ & \\ \\\\", "Caret Hash Percent PercentPlus Amp Backslash BackslashBackslash"},
      {"$-; $--: $-:x", "Dollar Name Semi Dollar DashDash Colon Dollar Name Field Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;

  EXPECT_EQ(lexed(":::@name"), "ColonColonColon, Name { text: \"@name\", quoted: false, glued: true }");
  EXPECT_EQ(lexed("x:%%.d"), "Name { text: \"x\", quoted: false, glued: false }, Capsa(\"%%.d\")");
  // The parenthesised star is normalised: the token's text is `@.`, not what was typed.
  EXPECT_EQ(lexed("x:(*.)"), "Name { text: \"x\", quoted: false, glued: false }, Capsa(\"@.\")");
  EXPECT_EQ(lexed("$_"), "Dollar, Name { text: \"_\", quoted: false, glued: true }");
  EXPECT_EQ(lexed("/@id"), "Slash, Name { text: \"@id\", quoted: false, glued: true }");
  EXPECT_EQ(lexed("x'a'"), "Name { text: \"x\", quoted: false, glued: false }, Name { text: \"a\", quoted: true, glued: true }");
  // An unclosed quote is an error for the whole text; no partial token list is returned.
  EXPECT_EQ(kinds("'a"), "error: lex error: unterminated quoted name ('…)");
}

TEST(Lexer, CharacterClasses) {
  // Name characters go beyond ASCII: an accented letter, an Arabic-Indic digit, a Roman numeral
  // sign and a mathematical letter outside the BMP all qualify.
  for (char32_t c : {U'a', U'Z', U'7', U'*', U'+', U'-', U'.', U'_', U'\u00e9', U'\u0663', U'\u2167', U'\U0001D465'}) {
    // The cast makes a failure print the code point as a number, as C++20 streams do not accept a
    // `char32_t`.
    EXPECT_TRUE(nilvo::is_query_name_char(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U' ', U',', U':', U'/', U'@', U'(', U'\u00a0', U'\u00a7', U'\u2014'}) {
    EXPECT_FALSE(nilvo::is_query_name_char(c)) << static_cast<unsigned>(c);
  }
  // An option word is one dash, then a letter, then letters, digits, dashes or underscores. `-5`
  // fails so that it stays a signed number, `--n` because its second character is a dash, and
  // `-a.b` because of the dot. An empty text is no option.
  const struct {
    const char* text;
    bool option;
  } words[] = {
      {"-n", true},  {"-max-depth", true}, {"-a_1", true}, {"-\u00e9t\u00e9", true}, {"-x\u0663", true},
      {"-", false},  {"-5", false},        {"--n", false}, {"n", false},            {"-a.b", false},
      {"-_a", false}, {"", false},
  };
  for (const auto& w : words) EXPECT_EQ(nilvo::is_option_word(w.text), w.option) << w.text;
}

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Clauses as "[a b] [!c]", "none" for no filter, or the error's display.
std::string show(const std::expected<std::optional<TraitFilter>, QueryError>& r) {
  if (!r) return "error: " + r.error().display();
  if (!r->has_value()) return "none";
  std::string out;
  for (const auto& clause : **r) {
    if (!out.empty()) out += ' ';
    out += '[';
    for (std::size_t i = 0; i < clause.size(); ++i) out += (i ? " " : "") + clause[i];
    out += ']';
  }
  return out;
}

// The filter read at the token after the leading "x".
struct FilterRun {
  std::string result;
  std::size_t position = 0;
  std::size_t token_count = 0;
  std::uint64_t nesting_after = 0;
};

FilterRun read_filter(const std::string& text) {
  auto tokens = lex_query_tokens(text);
  EXPECT_TRUE(tokens.has_value()) << text << ": " << (tokens ? "" : tokens.error().display());
  if (!tokens) return {};
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  parser.position = 1;
  FilterRun run;
  run.result = show(parse_trait_filter(parser));
  run.position = parser.position;
  run.token_count = tokens->size();
  run.nesting_after = parser.nesting_depth;
  return run;
}

TEST(TraitFilter, NormalFormsInWrittenOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"x<a>", "[a]"},
      {"x<(a && b) || (c && d)>", "[a c] [a d] [b c] [b d]"},
      {"x<(a || b) && (c || d)>", "[a b] [c d]"},
      {"x<!(a || b)>", "[!a] [!b]"},
      {"x<!(a && b)>", "[!a !b]"},
      {"x<!!a>", "[a]"},
      {"x<!(a && !(b || c))>", "[!a b c]"},
      {"x<!(a || !(b && c))>", "[!a] [b] [c]"},
      {"x<a || b && c>", "[a b] [a c]"},
      {"x<a && b && c>", "[a] [b] [c]"},
      {"x<a && !a>", "[a] [!a]"},  // neither merged nor simplified
      {"x<'q' && !b>", "[q] [!b]"},
      {"x<xml:lang>", "[xml:lang]"},
      {"x<!xml:lang || y>", "[!xml:lang y]"},
      // Dotted words in several languages; only the exact spelling.
      {"x<a .and. b>", "[a] [b]"},
      {"x<a .και. b>", "[a] [b]"},
      {"x<a .or. b>", "[a b]"},
      {"x<a .или. b>", "[a b]"},
      {"x<.не. a>", "[!a]"},
      {"x<.AND.>", "[.AND.]"},
      {"x<.And. && b>", "[.And.] [b]"},
      // An operator word with no operand after it is a name where an operand
      // is expected, and ends the expression after one.
      {"x<.not.>", "[.not.]"},
      {"x<a .not.>", "none"},
      {"x<a .AND. b>", "none"},
      // No well-formed filter: none.
      {"x< a>", "none"},
      {"x<a", "none"},
      {"x<(a || b>", "none"},
      {"x<a || >", "none"},
      {"x<>", "none"},
      {"x", "none"},
  };
  for (const auto& [text, expected] : cases) {
    const FilterRun run = read_filter(text);
    EXPECT_EQ(run.result, expected) << text;
    if (run.result == "none") {
      EXPECT_EQ(run.position, 1u) << text << ": a missing filter moves nothing";
    } else {
      EXPECT_EQ(run.position, run.token_count) << text;
    }
    EXPECT_EQ(run.nesting_after, 0u) << text;
  }
}

// "(a1 && b1) || (a2 && b2) || …" with `pairs` pairs: 2 to the power `pairs` clauses.
std::string or_of_pairs(int pairs) {
  std::string text = "x<";
  for (int i = 0; i < pairs; ++i) {
    if (i) text += " || ";
    text += "(a" + std::to_string(i) + " && b" + std::to_string(i) + ")";
  }
  return text + ">";
}

TEST(TraitFilter, NormalFormIsBoundedAt512Clauses) {
  auto tokens = lex_query_tokens(or_of_pairs(9));
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  parser.position = 1;
  auto nine = parse_trait_filter(parser);
  ASSERT_TRUE(nine.has_value());
  ASSERT_TRUE(nine->has_value());
  ASSERT_EQ((*nine)->size(), 512u);
  EXPECT_EQ((*nine)->front(), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}));
  EXPECT_EQ((*nine)->back(), (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"}));

  const std::string too_complex = "error: parse error: trait filter too complex: its normal form exceeds 512 clauses";
  EXPECT_EQ(read_filter(or_of_pairs(10)).result, too_complex);

  // And-ed clauses count too: 513 and-ed names.
  std::string many = "x<t0";
  for (int i = 1; i <= 512; ++i) many += " && t" + std::to_string(i);
  EXPECT_EQ(read_filter(many + ">").result, too_complex);
  // Under a negation the or-ed names become and-ed clauses.
  std::string negated = "x<!(t0";
  for (int i = 1; i <= 512; ++i) negated += " || t" + std::to_string(i);
  EXPECT_EQ(read_filter(negated + ")>").result, too_complex);
}

TEST(TraitFilter, NestingIsBoundedAt64Levels) {
  const std::string nesting = "error: parse error: query nested more than 64 levels deep";
  EXPECT_EQ(read_filter("x<" + std::string(64, '!') + "a>").result, "[a]");
  EXPECT_EQ(read_filter("x<" + std::string(65, '!') + "a>").result, nesting);
  auto parens = [](int n) {
    std::string open, close;
    for (int i = 0; i < n; ++i) {
      open += "( ";  // "((" would be a mark form
      close += " )";
    }
    return "x<" + open + "a" + close + ">";
  };
  EXPECT_EQ(read_filter(parens(64)).result, "[a]");
  EXPECT_EQ(read_filter(parens(65)).result, nesting);
  std::string words = "x<";
  for (int i = 0; i < 65; ++i) words += ".not. ";
  EXPECT_EQ(read_filter(words + "a>").result, nesting);

  // The bound counts from the parser's own depth.
  auto tokens = lex_query_tokens("x<!!a>");
  ASSERT_TRUE(tokens.has_value());
  QueryParser deep = make_query_parser(*tokens, {}, nullptr);
  deep.position = 1;
  deep.nesting_depth = 63;
  EXPECT_EQ(show(parse_trait_filter(deep)), nesting);
}

TEST(TraitFilter, LongFlatChainsNeedNoDeepRecursion) {
  // One clause of 20000 literals: within the bound, and the chain leans 20000 deep.
  std::string text = "x<t0";
  for (int i = 1; i < 20000; ++i) text += " || t" + std::to_string(i);
  auto tokens = lex_query_tokens(text + ">");
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  parser.position = 1;
  auto filter = parse_trait_filter(parser);
  ASSERT_TRUE(filter.has_value());
  ASSERT_TRUE(filter->has_value());
  ASSERT_EQ((*filter)->size(), 1u);
  EXPECT_EQ((*filter)->front().size(), 20000u);
  EXPECT_EQ((*filter)->front().back(), "t19999");
}

TEST(NameExpressionNormalForm, KeepsNegationAsAFlag) {
  // not(a && (b || !c)) = !a || (!b && c) = [!a !b] [!a c]
  TraitExpr expr = TraitExpr::negation(TraitExpr::conjunction(
      TraitExpr::named("a"),
      TraitExpr::disjunction(TraitExpr::named("b"), TraitExpr::negation(TraitExpr::named("c")))));
  auto form = name_expression_normal_form(expr);
  ASSERT_TRUE(form.has_value());
  const NormalForm expected = {{{"a", true}, {"b", true}}, {{"a", true}, {"c", false}}};
  EXPECT_EQ(*form, expected);
  // A name that itself begins with "!" stays a plain literal.
  auto literal = name_expression_normal_form(TraitExpr::named("!x"));
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(*literal, (NormalForm{{{"!x", false}}}));
}

TEST(DottedWordOperator, ExactlyTheEighteenWords) {
  for (const char* word : {".or.", ".o.", ".ou.", ".vel.", ".ή.", ".η.", ".или.", ".and.", ".y.", ".et.", ".и.",
                           ".και.", ".not.", ".no.", ".non.", ".не.", ".όχι.", ".οχι."}) {
    EXPECT_TRUE(is_dotted_word_operator(word)) << word;
  }
  for (const char* word : {".AND.", ".Or.", "or", ".or", "or.", "..", ".xor.", ""}) {
    EXPECT_FALSE(is_dotted_word_operator(word)) << word;
  }
  EXPECT_TRUE(is_or_word(".vel."));
  EXPECT_FALSE(is_or_word(".and."));
  EXPECT_TRUE(is_and_word(".et."));
  EXPECT_TRUE(is_not_word(".όχι."));
}

}  // namespace
}  // namespace nilvo

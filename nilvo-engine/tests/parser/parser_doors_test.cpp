/*
 * Exercises the functions through which query and definition text enters the parser: positioning
 * an error, opening a nested parser, counting nesting, blanking comment lines, reading a
 * definitions file and wrapping an inner error. Most tests build a parser with no tokens, or call
 * a function on plain text, and compare whole display strings, so a changed message wording breaks
 * them. Positions are stored from zero but displayed from one. The nesting limit of 64 is checked
 * twice, once through child parsers and once through the guard, and both must answer with the same
 * message.
 */
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// A source the nested parser only carries.
class EmptySource final : public Adapter {
 public:
  std::vector<NodeId> children(NodeId) const override { return {}; }
  std::optional<std::string> name(NodeId) const override { return std::nullopt; }
  std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }
};

// The first number of a pair is what becomes the error's position, so the gaps between pairs make
// a token index and a character offset easy to tell apart.
const std::vector<TokenSpan> three_spans = {{0, 1}, {2, 5}, {6, 8}};

TEST(PositionParseError, PointsAtTheTokenWhereParsingStopped) {
  // Token index 1 selects the span starting at 2, and the display adds one: character 3.
  const QueryError at_second = position_parse_error(parse_error("bad"), 1, three_spans);
  EXPECT_EQ(at_second.at, std::optional<std::size_t>(2));
  EXPECT_EQ(at_second.display(), "parse error: bad (at character 3)");

  // Past the end: the start of the last token.
  for (std::size_t stopped : {3u, 4u, 1000u}) {
    // Index 3 is already one past the last token. All three values fall back to the last span's
    // start, 6, displayed as character 7.
    EXPECT_EQ(position_parse_error(parse_error("bad"), stopped, three_spans).display(),
              "parse error: bad (at character 7)")
        << stopped;
  }
  // Zero is a real position, so it must come back as a filled optional and not as an absent one.
  EXPECT_EQ(position_parse_error(parse_error("bad"), 0, three_spans).at, std::optional<std::size_t>(0));
}

TEST(PositionParseError, LeavesEverythingElseUnchanged) {
  // With no spans there is no last token to fall back to, so the position stays absent.
  EXPECT_FALSE(position_parse_error(parse_error("bad"), 1, {}).at.has_value());

  // The position already set, 4, wins over the 2 that token index 1 would give.
  const QueryError positioned = parse_error("bad", 4);
  EXPECT_EQ(position_parse_error(positioned, 1, three_spans), positioned);

  // Only parse errors take a position here. Whole errors are compared, so a change of kind or
  // message would show as well.
  for (const QueryError& other : {lex_error("lexed"), unsupported_error("later"), expansion_error("in m"),
                                  refused_error("no")}) {
    EXPECT_EQ(position_parse_error(other, 1, three_spans), other) << other.display();
  }
}

TEST(OpenNestedParser, SixtyFourLevelsOpenTheNextFails) {
  QueryParser top = make_query_parser({}, {}, nullptr);
  std::vector<QueryParser> chain;
  // The chain owns every parser so far, and its last element is the parent of the next one. Each
  // child is moved in only after the call that read its parent has returned, since growing the
  // vector may move the elements.
  chain.push_back(std::move(top));
  for (int level = 1; level <= 64; ++level) {
    auto nested = open_nested_parser(chain.back(), {}, {});
    ASSERT_TRUE(nested.has_value()) << "level " << level;
    EXPECT_EQ(nested->nesting_depth, static_cast<std::uint64_t>(level));
    chain.push_back(std::move(*nested));
  }
  // The last parser in the chain stands at depth 64, which is still allowed; its child would be
  // the 65th level.
  auto too_deep = open_nested_parser(chain.back(), {}, {});
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().display(), "parse error: query nested more than 64 levels deep");
  EXPECT_FALSE(too_deep.error().at.has_value());
}

TEST(OpenNestedParser, StartsFreshButKeepsTheSource) {
  auto parent_tokens = lex_query_tokens("a b c");
  auto child_tokens = lex_query_tokens("d");
  ASSERT_TRUE(parent_tokens && child_tokens);
  const EmptySource document;
  const Adapter* source = &document;
  QueryParser parent = make_query_parser(*parent_tokens, {}, source);
  // Each of these fields gets a value other than its fresh one, so a field carried over by mistake
  // would show in the checks below. The nesting depth is the exception: it must carry over, raised
  // by one.
  parent.position = 2;
  parent.parameters = {"p"};
  parent.open_parens = 2;
  parent.predicate_depth = 1;
  parent.subcontext_depth = 1;
  parent.operand_depth = 1;
  parent.nesting_depth = 5;
  parent.bare_text = true;
  parent.captures.push_back(CaptureRecord{"m", "r", 1, 0});
  parent.expansion_texts.push_back("x");

  DefinitionTable definitions;
  Fragment fragment;
  fragment.name = "f";
  // The parent was made with an empty table, so a definition found in the child can only come from
  // the table passed in the call.
  definitions.push_back(Definition{std::move(fragment)});
  auto nested = open_nested_parser(parent, *child_tokens, std::move(definitions));
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->tokens.size(), 1u);
  EXPECT_EQ(nested->position, 0u);
  // The pointers are compared, so the child must refer to the very same source object and not to
  // an equal one.
  EXPECT_EQ(nested->source, source);
  // Parent depth 5 plus one. If the child started again from zero, the limit of 64 could never be
  // reached through nesting.
  EXPECT_EQ(nested->nesting_depth, 6u);
  ASSERT_EQ(nested->definitions.size(), 1u);
  EXPECT_EQ(nested->definitions.front().name(), "f");
  EXPECT_TRUE(nested->parameters.empty());
  EXPECT_EQ(nested->open_parens, 0u);
  EXPECT_EQ(nested->predicate_depth, 0u);
  EXPECT_EQ(nested->subcontext_depth, 0u);
  EXPECT_EQ(nested->operand_depth, 0u);
  EXPECT_FALSE(nested->bare_text);
  EXPECT_TRUE(nested->captures.empty());
  EXPECT_TRUE(nested->expansion_texts.empty());
}

TEST(NestingGuard, RaisingPast64FailsAndLeavesTheDepth) {
  QueryParser parser = make_query_parser({}, {}, nullptr);
  // The guard raises the depth from 0 to 64 without an error; the next call is the first to fail.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(enter_nesting(parser).has_value()) << i;
  auto refused = enter_nesting(parser);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "parse error: query nested more than 64 levels deep");
  // A refused entry leaves the count alone, so a caller must pair a leave with successful entries
  // only.
  EXPECT_EQ(parser.nesting_depth, 64u);
  // One leave frees exactly one level: 64 drops to 63 and the next entry succeeds again.
  leave_nesting(parser);
  EXPECT_EQ(parser.nesting_depth, 63u);
  EXPECT_TRUE(enter_nesting(parser).has_value());
}

TEST(ParsePredicateNested, RestoresTheDepthsWhateverTheStageAnswers) {
  QueryParser parser = make_query_parser({}, {}, nullptr);
  // Values other than zero tell restoring apart from resetting. The parser has no tokens and the
  // answer is dropped, because the depths must hold whether the predicate parses or not.
  parser.open_parens = 3;
  parser.predicate_depth = 1;
  (void)parse_predicate_nested(parser);
  EXPECT_EQ(parser.open_parens, 3u);
  EXPECT_EQ(parser.predicate_depth, 1u);
}

TEST(BlankCommentLines, EmptiesCommentLinesAndKeepsTheLineCount) {
  // A comment line becomes an empty line instead of vanishing, so what follows keeps its line
  // number: "# only\\n\\ndef" still has "def" on the third line. Line ends are put back only
  // between lines, which is why the last one is lost and "\\n\\n" comes out as "\\n". A "#" after
  // other text on its line does not make it a comment line.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"\n", ""},
      {"# a\n  # b\n", "\n"},
      {"# only\n\ndef &a: x;", "\n\ndef &a: x;"},
      {"def &a: x; # not a comment\n", "def &a: x; # not a comment"},
      {"a\r\nb\r\n", "a\nb"},
      {"#c\r\n\tx", "\n\tx"},
      {"x\r", "x\r"},  // a "\r" only belongs to a line end before "\n"
      {"\u3000# after an ideographic space\nx", "\nx"},
      {"\n\n", "\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(blank_comment_lines(text), expected) << text;
}

// The display of a definitions-file check, or "ok: N" with the count.
std::string check_definitions(const char* text) {
  auto r = parse_definitions_text(text);
  // The suffix appears when the optional is filled, even with zero. As no expected text below
  // carries it, the cases also assert that these errors have no position.
  if (!r) return r.error().display() + (r.error().at ? " [positioned]" : "");
  return "ok: " + std::to_string(r->size());
}

TEST(ParseDefinitions, HoldsOnlyDefAndMacroStatements) {
  // The token is printed with its flags, which shows why the quoted 'def' is refused: quoting
  // makes it a plain name and no keyword. A bare "def" or "def f" is refused at the keyword
  // itself, because what follows does not complete a statement head.
  const std::string only = "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected ";
  const std::pair<const char*, std::string> cases[] = {
      {"", "ok: 0"},
      {"# a\n  # b\n", "ok: 0"},
      {"\n\n   \n", "ok: 0"},
      {";", only + "Semi"},
      {"# c\n;", only + "Semi"},
      {"def f", only + "Name { text: \"def\", quoted: false, glued: false }"},
      {"def", only + "Name { text: \"def\", quoted: false, glued: false }"},
      {"'def' &f: x;", only + "Name { text: \"def\", quoted: true, glued: false }"},
      {"macro", only + "Name { text: \"macro\", quoted: false, glued: false }"},
      {"x", only + "Name { text: \"x\", quoted: false, glued: false }"},
      {"a==b", "lex error: '==' is an operator and takes a space on both sides: write ' == '"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(check_definitions(text), expected) << text;
}

TEST(ParseDefinitions, AStatementHeadGoesToItsStage) {
  // Which stage reads the statement is the door's decision; the stages
  // themselves are tested with their grammar.
  auto both = parse_definitions_text("def &f: /a/b;\n# m\nmacro &m: ^ | upper;\ndef &p: [::k = 1];");
  ASSERT_TRUE(both.has_value()) << both.error();
  // Three statements give three entries in the order of the text; the comment line between them
  // adds none.
  ASSERT_EQ(both->size(), 3u);
  EXPECT_EQ((*both)[0].name(), "f");
  EXPECT_FALSE((*both)[0].is_macro());
  EXPECT_EQ((*both)[1].name(), "m");
  EXPECT_TRUE((*both)[1].is_macro());
  EXPECT_EQ((*both)[2].name(), "p");

  // A statement's own failure passes through unchanged, without a position.
  const std::pair<const char*, std::string> cases[] = {
      {"def &f(): /a;", "parse error: expected '$' before a parameter name"},
      {"def &a: /x; def &a: /y;", "parse error: fragment '&a' is already defined"},
      {"def &a: /x; macro &a: ^;", "parse error: fragment '&a' is already defined"},
      {"macro &m: | upper;",
       "parse error: a macro body is a query over its expansion arbor; anchor a non-navigating body at the root: "
       "'macro &m: ^ | ...;'"},
      {"def &a: /x; /y", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Slash"},
  };
  // Fragments and macros share one set of names, so a macro reusing a fragment's name is refused
  // with the same message as a second fragment.
  for (const auto& [text, expected] : cases) EXPECT_EQ(check_definitions(text), expected) << text;
}

TEST(ErrorWrappers, HoleAndExpansionErrors) {
  const QueryError hole = wrap_interpolation_error("x y", parse_error("bad"));
  EXPECT_EQ(hole.kind, QueryErrorKind::Parse);
  EXPECT_EQ(hole.display(), "parse error: in '${x y}': parse error: bad");
  EXPECT_FALSE(hole.at.has_value());
  // The hole error keeps the inner error as text only, so no cause can be followed from it.
  EXPECT_EQ(hole.cause(), nullptr);

  // The inner error's whole display goes into the message, its position included.
  EXPECT_EQ(wrap_interpolation_error("a", parse_error("x", 0)).display(),
            "parse error: in '${a}': parse error: x (at character 1)");

  // Unlike a hole error, an expansion error has its own kind and also keeps the inner error as its
  // cause. The offset 2 stays with that cause and shows in the text as character 3, while the
  // wrapper itself has no position.
  const QueryError expansion = wrap_expansion_error("m", "a b", parse_error("x", 2));
  EXPECT_EQ(expansion.kind, QueryErrorKind::Expansion);
  EXPECT_EQ(expansion.display(), "expansion error: in expansion of '&m' ('a b'): parse error: x (at character 3)");
  EXPECT_FALSE(expansion.at.has_value());
  ASSERT_NE(expansion.cause(), nullptr);
  EXPECT_EQ(*expansion.cause(), parse_error("x", 2));
}

}  // namespace
}  // namespace nilvo

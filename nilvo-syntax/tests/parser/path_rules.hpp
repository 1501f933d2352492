#pragma once

// Runs one path rule over the tokens of a text and writes what it gave: the
// tree dump, or the error's display text. Text left unread is shown after
// " …" so a rule that stops early is seen.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::test {

// A text and what the rule must write for it.
struct PathCase {
  const char* text;
  std::string expected;
};

// A rule whose answer is already a text.
inline std::string dump_tree(const std::string& text) { return text; }

template <class Rule>
std::string run_path_rule(std::string_view text, Rule rule) {
  auto lexed = lex_query_tokens(text);
  if (!lexed) return "lex: " + lexed.error().display();
  const std::vector<Token> tokens = std::move(*lexed);
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  auto result = rule(parser);
  // Every way out of a rule puts the depths back.
  std::string left;
  if (parser.nesting_depth != 0) left += " nesting " + std::to_string(parser.nesting_depth);
  if (parser.open_parens != 0) left += " groups " + std::to_string(parser.open_parens);
  if (parser.predicate_depth != 0) left += " predicates " + std::to_string(parser.predicate_depth);
  if (!left.empty()) return "depths left:" + left;
  if (!result) return result.error().display();
  std::string out = dump_tree(*result);
  if (!parser.at_end()) out += " …" + token_debug(*parser.peek());
  return out;
}

inline std::string branch(std::string_view text) {
  return run_path_rule(text, [](QueryParser& p) { return parse_branch_path(p, Anchor()); });
}

inline std::string bracket(std::string_view text) {
  // As a step reads it: the group depth 0, one more predicate open.
  return run_path_rule(text, [](QueryParser& p) { return parse_predicate_nested(p); });
}

}  // namespace nilvo::test

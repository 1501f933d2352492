#pragma once

// Runs one expression rule over lexed query text and shows the outcome as
// one line: the tree dump, or "error: " and the error's display. A rule that
// stops before the last token says where; a rule that leaves a nesting level
// raised is a test failure of its own.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::test {

struct RuleCase {
  std::string query;
  std::string shown;
};

template <typename T>
std::string show_outcome(const std::expected<T, QueryError>& result, const QueryParser& parser) {
  if (!result) return "error: " + result.error().display();
  std::string out = dump_tree(*result);
  if (!parser.at_end()) out += " <stops at token " + std::to_string(parser.position) + ">";
  return out;
}

template <typename Rule>
std::string run_rule(std::string_view query, Rule rule, std::vector<std::string> parameters = {}) {
  auto tokens = lex_query_tokens(query);
  if (!tokens) return "lex: " + tokens.error().display();
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  parser.parameters = std::move(parameters);
  auto result = rule(parser);
  EXPECT_EQ(parser.nesting_depth, 0u) << "nesting depth left raised by: " << query;
  return show_outcome(result, parser);
}

inline std::string expression(std::string_view query, std::vector<std::string> parameters = {}) {
  return run_rule(query, [](QueryParser& p) { return parse_expression(p); }, std::move(parameters));
}

inline std::string value_expression(std::string_view query) {
  return run_rule(query, [](QueryParser& p) { return parse_value_expression(p); });
}

inline std::string condition(std::string_view query) {
  return run_rule(query, [](QueryParser& p) { return parse_condition(p); });
}

// Each case's query, read through the expression entry, shows as its `shown`.
inline void check_expressions(std::initializer_list<RuleCase> cases, std::vector<std::string> parameters = {}) {
  for (const RuleCase& c : cases) EXPECT_EQ(expression(c.query, parameters), c.shown) << c.query;
}

// "parse error: " and the message, as `show_outcome` writes errors.
inline std::string parse_failure(std::string_view message) { return "error: parse error: " + std::string(message); }

}  // namespace nilvo::test

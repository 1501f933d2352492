#pragma once

// A query expression parsed without the whole-query checks (they are what
// refuses a "$$N" with no join to bind it), for the analyses' tests.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace nilvo::testing {

inline Query parse_unchecked(const std::string& text) {
  auto lexed = lex_query(text);
  EXPECT_TRUE(lexed.has_value()) << text;
  if (!lexed) return Query();
  QueryParser parser = make_query_parser(lexed->tokens, {}, nullptr);
  auto query = parse_correlation_chain(parser);
  EXPECT_TRUE(query.has_value()) << text << ": " << query.error();
  EXPECT_TRUE(parser.at_end()) << text;
  return query ? std::move(*query) : Query();
}

}  // namespace nilvo::testing

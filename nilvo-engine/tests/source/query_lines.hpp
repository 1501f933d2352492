#pragma once

// A query run over one source as the module runs it, its rows as lines:
// nodes shown by the locator given, values by their display text. Shared by
// the tests of the network sources that check queries over what they mount.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace nilvo::testing {

template <class Locator>
std::vector<std::string> query_lines(const Adapter& source, const std::string& text, Locator locator) {
  auto lexed = lex_query(text);
  EXPECT_TRUE(lexed) << text;
  if (!lexed) return {};
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  EXPECT_TRUE(query) << text;
  if (!query) return {};
  const ResultRows rows = run_query(*query, source, module_call_settings());
  std::vector<std::string> out;
  if (const auto* nodes = std::get_if<NodeRows>(&rows)) {
    for (NodeId node : nodes->nodes) out.push_back(locator(node));
  } else {
    for (const Value& value : std::get<ValueRows>(rows).values) out.push_back(display_text(value));
  }
  return out;
}

}  // namespace nilvo::testing

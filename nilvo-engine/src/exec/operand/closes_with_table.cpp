/*
 * Lexes and parses a query text without running it, then looks only at the final stage of its
 * pipeline.
 */
#include "nilvo-engine/src/exec/operand/closes_with_table.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

namespace nilvo {

bool query_closes_with_table(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return false;
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query || query->pipeline.empty()) return false;
  const Push& last = query->pipeline.back();
  // The kind is settled first: `call()` is read only on an Agg stage.
  if (last.kind() != PushKind::Agg) return false;
  const std::string& name = last.call()->name;
  return name == "table" || name == "pretty";
}

}  // namespace nilvo

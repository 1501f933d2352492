/*
 * Keeps recursion depth and rewinding consistent on a shared QueryParser. A NestingGuard holds one
 * nesting level while it lives; save_checkpoint copies the parser's scalar state and list lengths,
 * and rewind_to puts them back. Rewinding writes the nesting depth outright, so guards entered
 * after the checkpoint must be gone first, or their destructors lower it again.
 */
#include "nilvo-syntax/src/parser/parser_guards.hpp"

#include <utility>

namespace nilvo {

std::expected<NestingGuard, QueryError> NestingGuard::enter(QueryParser& parser) {
  if (auto entered = enter_nesting(parser); !entered) return std::unexpected(std::move(entered.error()));
  return NestingGuard(parser);
}

// Emptying the source means the level is lowered once, by the last holder, as the guard moves out
// through std::expected.
NestingGuard::NestingGuard(NestingGuard&& other) noexcept : parser_(std::exchange(other.parser_, nullptr)) {}

NestingGuard::~NestingGuard() {
  if (parser_ != nullptr) leave_nesting(*parser_);
}

ParserCheckpoint save_checkpoint(const QueryParser& parser) noexcept {
  ParserCheckpoint c;
  c.position = parser.position;
  c.open_parens = parser.open_parens;
  c.predicate_depth = parser.predicate_depth;
  c.subcontext_depth = parser.subcontext_depth;
  c.operand_depth = parser.operand_depth;
  c.nesting_depth = parser.nesting_depth;
  c.bare_text = parser.bare_text;
  c.captures = parser.captures.size();
  c.expansion_texts = parser.expansion_texts.size();
  return c;
}

void rewind_to(QueryParser& parser, const ParserCheckpoint& c) {
  parser.position = c.position;
  parser.open_parens = c.open_parens;
  parser.predicate_depth = c.predicate_depth;
  parser.subcontext_depth = c.subcontext_depth;
  parser.operand_depth = c.operand_depth;
  parser.nesting_depth = c.nesting_depth;
  parser.bare_text = c.bare_text;
  // A list already shorter than the checkpoint is left alone, since the erase range would start
  // past its end.
  if (parser.captures.size() > c.captures) {
    parser.captures.erase(parser.captures.begin() + static_cast<std::ptrdiff_t>(c.captures), parser.captures.end());
  }
  if (parser.expansion_texts.size() > c.expansion_texts) {
    parser.expansion_texts.erase(parser.expansion_texts.begin() + static_cast<std::ptrdiff_t>(c.expansion_texts),
                                 parser.expansion_texts.end());
  }
}

}  // namespace nilvo

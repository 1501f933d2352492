#pragma once

// The state of one parse, read and moved by every grammar stage. Nested
// parsers (fragment bodies, interpolation holes, macro expansions) are new
// states one nesting level deeper; the nesting depth is the one guard of all
// parser recursion.

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-syntax/src/parser/definitions.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

class Adapter;

inline constexpr std::uint64_t max_nesting_depth = 64;

struct QueryParser {
  // Owned by the caller; they outlive the parser.
  std::span<const Token> tokens;
  std::size_t position = 0;
  // Fragments and macros in scope; `def` and `macro` statements append.
  DefinitionTable definitions;
  // Parameter names of the definition body being read; empty outside one.
  std::vector<std::string> parameters;
  std::uint64_t open_parens = 0;       // parenthesised step groups around the position
  std::uint64_t predicate_depth = 0;   // bracket predicates around the position
  std::uint64_t subcontext_depth = 0;  // parenthesised sub-queries of pipeline stages
  std::uint64_t operand_depth = 0;     // command operand lists
  std::uint64_t nesting_depth = 0;     // 0 at the top; a nested parser has its parent's plus one
  bool bare_text = false;
  // The run's input document, when there is one; data-aware macros expand against it.
  const Adapter* source = nullptr;
  std::vector<CaptureRecord> captures;
  std::vector<std::string> expansion_texts;
  // Times the nesting guard refused to go deeper; an attempt that saw none
  // failed for a reason that recurs at any depth.
  std::uint64_t nesting_refusals = 0;
  // Navigation-group attempts that failed, by (position, step-group,
  // predicate and subcontext depth): the least nesting depth from which the
  // attempt fails (0 when it failed short of the nesting limit).
  std::map<std::array<std::uint64_t, 4>, std::uint64_t> failed_navigation_attempts;
  // The same memo for sub-query bodies read at "(" (".name(…)" and pattern
  // pushes), by (position, step-group, predicate and operand depth, inside a
  // sub-query or not, bare-text mode).
  std::map<std::array<std::uint64_t, 6>, std::uint64_t> failed_subcontext_attempts;
  // Syntax nodes that fragment splices have copied into this parse, rewound
  // attempts included: the budget bounds the copying done, not the tree kept.
  std::uint64_t spliced_nodes = 0;

  bool at_end() const noexcept { return position >= tokens.size(); }
  // The token `ahead` places after the position, or null past the end.
  const Token* peek(std::size_t ahead = 0) const noexcept {
    return position + ahead < tokens.size() ? &tokens[position + ahead] : nullptr;
  }
  bool next_is(TokenKind kind, std::size_t ahead = 0) const noexcept {
    const Token* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
  void advance() noexcept { ++position; }
};

QueryParser make_query_parser(std::span<const Token> tokens, DefinitionTable definitions,
                              const Adapter* source);

// A name token written without quotes.
bool is_unquoted_name(const Token* t) noexcept;

// A parse error with `message`, ready to return from a rule.
std::unexpected<QueryError> parse_refusal(std::string message);

// "query nested more than 64 levels deep" (a parse error without position).
QueryError nesting_error();
// Whether a failure is (or carries) the nesting error: such a failure is final,
// never a reason to try another reading.
bool is_nesting_failure(const QueryError& error);

// ";" or ",": the separators of record fields, table rows and command operands.
bool is_separator(const Token* t) noexcept;

// A recursing rule raises the depth before it recurses and lowers it when the
// recursion returns; raising past 64 fails and leaves the depth unchanged.
std::expected<void, QueryError> enter_nesting(QueryParser& parser);
void leave_nesting(QueryParser& parser) noexcept;

}  // namespace nilvo

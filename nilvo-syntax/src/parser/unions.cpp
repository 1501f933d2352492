// Query expressions: union members and their pipeline; flat correlation
// chains; sub-query bodies read at "(" with their failure memo.

#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/pipelines.hpp"
#include "nilvo-syntax/src/parser/query.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"

#include <array>
#include <utility>

namespace nilvo {

std::expected<Query, QueryError> parse_union(QueryParser& parser) {
  Query expression;
  if (auto member = parse_union_member(parser, expression); !member) {
    return std::unexpected(std::move(member.error()));
  }
  while (at_union_operator(parser)) {
    if (!expression.pipeline.empty() || !expression.correlations.empty()) {
      return std::unexpected(
          parse_error("a fragment carrying a pipeline or a correlation must stand alone, not in a union"));
    }
    parser.advance();
    if (auto member = parse_union_member(parser, expression); !member) {
      return std::unexpected(std::move(member.error()));
    }
  }
  bool scalar = false;
  for (const Branch& b : expression.branches) scalar = scalar || b.projection.has_value();
  for (const Push& stage : expression.pipeline) scalar = scalar_mode_after(stage, scalar);
  if (auto piped = parse_pipeline(parser, expression.pipeline, scalar); !piped) {
    return std::unexpected(std::move(piped.error()));
  }
  return expression;
}

std::expected<Query, QueryError> parse_correlation_chain(QueryParser& parser) {
  auto driver = parse_union(parser);
  if (!driver) return driver;
  if (parser.next_is(TokenKind::Correlate) && driver->correlations.empty()) {
    driver->splice_mark = driver->pipeline.size();
  }
  while (parser.next_is(TokenKind::Correlate)) {
    parser.advance();
    bool outer = false;
    if (parser.next_is(TokenKind::Question)) {
      parser.advance();
      outer = true;
    }
    auto joined = parse_union(parser);
    if (!joined) return joined;
    if (!joined->correlations.empty()) {
      return std::unexpected(parse_error(
          "a joined expression cannot itself carry a correlation — chains are flat; splice a chain-carrying "
          "fragment at driver position"));
    }
    joined->outer = outer;
    driver->correlations.push_back(std::move(*joined));
  }
  if (!driver->correlations.empty()) {
    std::vector<Push>& last = driver->correlations.back().pipeline;
    for (Push& stage : last) driver->pipeline.push_back(std::move(stage));
    last.clear();
  }
  return driver;
}

std::optional<Query> try_subcontext_body(QueryParser& parser) {
  // Only whether the position is inside a sub-query matters to the grammar
  // (the expression head), so that is all the key keeps of its depth.
  const std::array<std::uint64_t, 6> key = {parser.position,
                                            parser.open_parens,
                                            parser.predicate_depth,
                                            parser.operand_depth,
                                            parser.subcontext_depth > 0 ? 1u : 0u,
                                            parser.bare_text ? 1u : 0u};
  if (auto known = parser.failed_subcontext_attempts.find(key);
      known != parser.failed_subcontext_attempts.end() && parser.nesting_depth >= known->second) {
    return std::nullopt;
  }
  const ParserCheckpoint start = save_checkpoint(parser);
  const std::uint64_t refusals = parser.nesting_refusals;
  bool at_limit = false;
  {
    auto guard = NestingGuard::enter(parser);
    if (guard) {
      const DepthRaise subcontext(parser.subcontext_depth);
      auto body = parse_union(parser);
      if (body && parser.next_is(TokenKind::RParen)) {
        parser.advance();
        return std::move(*body);
      }
      at_limit = !body && is_nesting_failure(body.error());
    } else {
      at_limit = true;
    }
  }
  at_limit = at_limit || parser.nesting_refusals != refusals;
  rewind_to(parser, start);
  const std::uint64_t from_depth = at_limit ? start.nesting_depth : 0;
  auto [entry, added] = parser.failed_subcontext_attempts.try_emplace(key, from_depth);
  if (!added && from_depth < entry->second) entry->second = from_depth;
  return std::nullopt;
}

}  // namespace nilvo

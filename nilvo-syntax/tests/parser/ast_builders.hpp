/*
 * Builds syntax tree pieces directly as values, with no lexer or parser involved. The helpers
 * nest: a projection becomes a path expression, an expression or value becomes a command argument,
 * arguments are gathered into a call, and a call is wrapped as a stage. Nothing here checks that a
 * command accepts the arguments it is given, so ill-formed calls can be built as easily as good
 * ones.
 */
#pragma once

// Hand-built pieces of syntax tree for the parser's check tests.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace nilvo::test {

inline Expr path_with(std::optional<Projection> projection) {
  ExprPath path;
  path.branch.projection = std::move(projection);
  return Expr(ExprNode(std::move(path)));
}

// "::key"
inline Expr property(std::string key) { return path_with(Projection{ProjectionKind::Property, std::move(key)}); }
// ":::key"
inline Expr core(std::string key) { return path_with(Projection{ProjectionKind::Core, std::move(key)}); }

inline Expr literal_expr(Value value) { return Expr(ExprNode(ExprLiteral{std::move(value)})); }

inline CommandArg lit(Value value) { return CommandArg{LiteralArg{std::move(value)}}; }
inline CommandArg num(std::int64_t n) { return lit(Value::integer(n)); }
inline CommandArg text(std::string s) { return lit(Value::text(std::move(s))); }
inline CommandArg expr(Expr e) { return CommandArg{ExpressionArg{std::move(e)}}; }
inline CommandArg key(std::string k) { return expr(property(std::move(k))); }
// An empty end leaves that side of the range open: from 2 with no upper end is the range written
// "2..".
inline CommandArg span(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  return CommandArg{SpanArg{from, to}};
}
inline CommandArg option(std::string name, Value value) { return CommandArg{OptionArg{std::move(name), std::move(value)}}; }
inline CommandArg segment_option(std::string name) { return CommandArg{SegmentOptionArg{std::move(name), std::nullopt}}; }
inline CommandArg pairs(Expr left, Expr right) { return CommandArg{PairsArg{std::move(left), std::move(right)}}; }

// The fold over the comma operator runs left to right, so the arguments land in the call in the
// order they are written.
template <class... Args>
Call call(std::string name, Args&&... args) {
  Call c;
  c.name = std::move(name);
  (c.args.push_back(std::forward<Args>(args)), ...);
  return c;
}

// The variant index must agree with the stage type: 0 holds CmdStage and, below, 5 holds AggStage.
// Reordering the alternatives breaks both lines.
inline Push cmd_stage(Call c) { return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(c)})}; }
inline Push agg_stage(Call c) { return Push{PushNode(std::in_place_index<5>, AggStage{std::move(c)})}; }

}  // namespace nilvo::test

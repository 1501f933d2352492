// The holes "${…}" of interpolated and shell strings: one value expression
// with an optional pipe tail, or an expression glued to ":-" (a fallback) or
// ":?" (required, with the message to give).

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Both fields refer to the scanned hole text: the offset of the colon, and a view that must not
// outlive that text.
struct HoleOperator {
  std::size_t at = 0;
  std::string_view text;  // ":-" or ":?"
};

// The first ":-" or ":?" outside quotes and brackets; runs of colons ("::",
// ":::") are property operators and skipped whole.
std::optional<HoleOperator> find_hole_operator(std::string_view text) {
  // Only operators at depth 0 count: in "a[1:-2]:-3" the colon at 3 lies inside the brackets, so
  // the result is the one at 7. A stray closing bracket makes the depth negative, which also hides
  // later operators.
  std::int64_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Single quotes know no escape, so the next quote ends the string. An unclosed one yields no
    // operator, and the text goes to parse_plain_hole as a whole.
    if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
      continue;
    }
    if (c == '"' || c == '`') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      // A backslash skips two characters and may carry j past the end, hence ">=": for a quote, an
      // 'a' and a final backslash, j runs 1, 2, 4 against a size of 3.
      if (j >= text.size()) return std::nullopt;
      i = j + 1;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ':' && depth == 0 && i + 1 < text.size()) {
      const char next = text[i + 1];
      // Skipping the whole run keeps its last colon from pairing with what follows: in "a::-b" the
      // scan lands on '-' at 3 and finds no operator.
      if (next == ':') {
        while (i < text.size() && text[i] == ':') ++i;
        continue;
      }
      // The first operator wins, so "a:-b:?c" splits at 1 and leaves "b:?c" as the fallback side.
      if (next == '-') return HoleOperator{i, text.substr(i, 2)};
      if (next == '?') return HoleOperator{i, text.substr(i, 2)};
    }
    ++i;
  }
  return std::nullopt;
}

// Decodes the text first, because a white space character outside ASCII takes several bytes and
// could not be told from its last byte.
bool white_space_before(std::string_view text, std::size_t at) {
  const std::u32string before = to_code_points(text.substr(0, at));
  return !before.empty() && is_white_space(before.back());
}

QueryError hole_message(std::string_view text, std::string_view message) {
  std::string out = "in '${";
  out += text;
  out += "}': ";
  out += message;
  return parse_error(std::move(out));
}

// The pipe tail after the hole's expression, up to the end of its tokens.
std::expected<std::vector<Push>, QueryError> read_pipe_tail(QueryParser& hole, std::string_view text) {
  // The fragment forms "|&" and "@|&" are tested before the plain pipes, which would otherwise
  // match their first tokens.
  std::vector<Push> stages;
  while (!hole.at_end()) {
    if (const std::optional<std::string_view> pipe = fragment_after_pipe(hole)) {
      // The length of the pipe text doubles as its token count: "|" is one token, "@|" is two ('@'
      // and '|'), so the parser lands on the '&' that the invocation reads.
      hole.position += pipe->size();
      if (auto invoked = invoke_fragment_in_expression_pipe(hole, *pipe, stages); !invoked) {
        return std::unexpected(wrap_interpolation_error(text, invoked.error()));
      }
      continue;
    }
    if (hole.next_is(TokenKind::Pipe)) {
      hole.advance();
      auto stage = parse_pipeline_stage(hole, true);
      if (!stage) return std::unexpected(wrap_interpolation_error(text, stage.error()));
      // A hole yields a value, so a stage that files one is refused; stages spliced from a
      // fragment get a similar check in invoke_fragment_in_expression_pipe.
      if (is_pushing_stage(stage->kind())) {
        return std::unexpected(wrap_interpolation_error(text, expression_push_error()));
      }
      stages.push_back(std::move(*stage));
      continue;
    }
    if (hole.next_is(TokenKind::At) && hole.next_is(TokenKind::Pipe, 1)) {
      hole.advance();
      hole.advance();
      auto stage = parse_expression_aggregate_stage(hole);
      if (!stage) return std::unexpected(wrap_interpolation_error(text, stage.error()));
      stages.push_back(std::move(*stage));
      continue;
    }
    // Whatever is neither a pipe nor the end lands here, so the hole must be used up entirely: "a
    // b" fails although "a" parsed.
    return std::unexpected(hole_message(
        text, "an interpolation hole holds one value expression (with an optional pipe tail or glued ':?' / ':-')"));
  }
  return stages;
}

std::expected<InterpSegment, QueryError> parse_plain_hole(QueryParser& parser, std::string_view text) {
  auto lexed = lex_query_tokens(text);
  if (!lexed) return std::unexpected(wrap_interpolation_error(text, lexed.error()));
  const std::vector<Token>& tokens = *lexed;
  // The hole gets a parser of its own over its own tokens, with the outer definitions. Those
  // tokens belong to lexed, which stays alive until the function returns.
  auto nested = open_nested_parser(parser, tokens, parser.definitions);
  if (!nested) return std::unexpected(wrap_interpolation_error(text, nested.error()));
  QueryParser& hole = *nested;
  // Must be set before parsing starts, so that the hole's expression sees the outer parameters.
  hole.parameters = parser.parameters;

  auto expr = parse_expression(hole);
  if (!expr) return std::unexpected(wrap_interpolation_error(text, expr.error()));
  auto stages = read_pipe_tail(hole, text);
  if (!stages) return std::unexpected(std::move(stages.error()));
  // Without stages the expression is kept bare and not wrapped in an empty pipe.
  if (stages->empty()) return InterpSegment{InterpExpr{std::move(*expr)}};
  return InterpSegment{InterpExpr{Expr(ExprPiped{make_expr(std::move(*expr)), std::move(*stages)})}};
}

}  // namespace

std::expected<InterpSegment, QueryError> parse_interpolation_hole(QueryParser& parser, std::string_view text) {
  const std::optional<HoleOperator> op = find_hole_operator(text);
  if (!op) return parse_plain_hole(parser, text);

  // Offset 0 means there is no expression to guard, as in ":-x"; white space before the operator,
  // as in "a :-b", is refused as well, with the same message.
  if (op->at == 0 || white_space_before(text, op->at)) {
    const std::string written(op->text);
    return std::unexpected(
        hole_message(text, "'" + written + "' glues to its expression (`${expr" + written + "...}`)"));
  }
  auto expr = parse_hole_side(parser, text.substr(0, op->at), text, false);
  if (!expr) return std::unexpected(std::move(expr.error()));
  // Skips the two characters of the operator: "a:-b" has its operator at 1, so the sides are "a"
  // and "b".
  const std::string_view after = text.substr(op->at + 2);
  if (op->text == ":?") {
    // The message is kept as plain text and not parsed. One that is blank after trimming counts as
    // absent, so "a:? " is required without a message.
    const std::string_view message = trim_white_space(after);
    InterpStrict strict{std::move(*expr), std::nullopt};
    if (!message.empty()) strict.message = std::string(message);
    return InterpSegment{std::move(strict)};
  }
  auto fallback = parse_hole_side(parser, after, text, true);
  if (!fallback) return std::unexpected(std::move(fallback.error()));
  return InterpSegment{InterpDefault{std::move(*expr), std::move(*fallback)}};
}

std::expected<ExprInterp, QueryError> parse_interpolated_parts(QueryParser& parser,
                                                               std::span<const InterpPart> pieces) {
  ExprInterp interp;
  interp.parts.reserve(pieces.size());
  // Yields one segment for each piece, in order, so text and holes keep their places; the first
  // hole that fails ends the whole string.
  for (const InterpPart& piece : pieces) {
    if (piece.kind == InterpPart::Kind::Text) {
      interp.parts.push_back(InterpSegment{InterpLiteral{piece.text}});
      continue;
    }
    auto part = parse_interpolation_hole(parser, piece.text);
    if (!part) return std::unexpected(std::move(part.error()));
    interp.parts.push_back(std::move(*part));
  }
  return interp;
}

}  // namespace nilvo

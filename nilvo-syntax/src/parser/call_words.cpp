// Commands standing as operands: the call "name(x; a)", which pipes its first
// argument through the command, and the bare command word of a body, which
// runs on the seed value.

#include "nilvo-syntax/src/parser/commands.hpp"
#include "nilvo-syntax/src/parser/literal_forms.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stage_checks.hpp"
#include "nilvo-syntax/src/parser/stages.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <utility>

namespace nilvo {

std::expected<Expr, QueryError> parse_call_operand(QueryParser& parser) {
  auto call = parse_command(parser);
  if (!call) return std::unexpected(std::move(call.error()));
  const std::string& name = call->name;
  // Stands before the test for a missing first argument, since this is the one name that may come
  // without one; "now" and "now()" both arrive here with empty args.
  if (name == "now") {
    if (!call->args.empty()) return parse_refusal("now() takes no arguments (it is the invocation instant)");
    return Expr(ExprNow{});
  }
  // parse_command_operands refuses retired names too, but it runs only when a "(" follows; this
  // catches the name without a list.
  if (std::optional<std::string> retired = retired_command_message(name)) return parse_refusal(std::move(*retired));
  if (call->args.empty()) {
    return parse_refusal("a call operand needs a first argument to ride as the topic ('" + name + "(x)' is '(x | " + name +
                  ")'); only now() is nullary");
  }
  CommandArg& first = call->args.front();
  Expr input;
  if (auto* literal = std::get_if<LiteralArg>(&first.node)) {
    input = Expr(ExprLiteral{std::move(literal->value)});
  } else if (auto* expression = std::get_if<ExpressionArg>(&first.node)) {
    input = std::move(expression->expr);
  } else {
    return parse_refusal("'" + name + "(...)' as an operand cannot ride a range or an option as its topic");
  }
  // The first argument has been moved into input, so its emptied slot goes and the command sees
  // only the rest: "top(x; 3)" becomes x piped through top with 3. The reference first is invalid
  // from here on.
  call->args.erase(call->args.begin());
  auto stage = build_command_stage(std::move(*call));
  if (!stage) return std::unexpected(std::move(stage.error()));
  std::vector<Push> stages;
  stages.push_back(std::move(*stage));
  return Expr(ExprPiped{make_expr(std::move(input)), std::move(stages)});
}

std::expected<Expr, QueryError> parse_command_word_operand(QueryParser& parser) {
  std::optional<std::string> word = take_qualified_name(parser);
  if (!word) return std::unexpected(parse_error("expected a command name after '|'"));
  return parse_bare_command(parser, std::move(*word));
}

std::expected<Expr, QueryError> parse_bare_command(QueryParser& parser, std::string word) {
  const bool qualified = is_library_qualified(word);
  // A retired name passes this test, so it does not get the "is not a command" message.
  if (!qualified && find_builtin(word) == nullptr && !retired_command_message(word)) {
    return parse_refusal("'" + word + "' is not a command; a bare word in a body names one: quote a string \"" + word + "\"");
  }
  Call call;
  call.name = std::move(word);
  // Only a library-qualified word takes operands here; after a plain word a "(" is left unread.
  if (qualified && parser.next_is(TokenKind::LParen)) {
    auto args = parse_command_operands(parser, call.name);
    if (!args) return std::unexpected(std::move(args.error()));
    call.args = std::move(*args);
  }
  auto stage = build_command_stage(std::move(call));
  if (!stage) return std::unexpected(std::move(stage.error()));
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  std::vector<Push> stages;
  stages.reserve(pipes->size() + 1);
  stages.push_back(std::move(*stage));
  // The word's own stage comes first and the pipes after it keep their order, so "a | b" runs a on
  // the seed and b on its result.
  for (Push& pipe : *pipes) stages.push_back(std::move(pipe));
  return Expr(ExprPiped{make_expr(ExprSeed{}), std::move(stages)});
}

}  // namespace nilvo

/*
 * Turns a macro call into query syntax in two stages: one function runs the body and joins its
 * values into a single text, then the parse function for the call's position lexes that text and
 * reads it with a nested parser. The positions differ in what they admit: path and branch calls
 * refuse a leading pipe, pipeline calls require one, and an operand must be exactly one
 * expression. Nested parsers report their node count and nesting refusals back to the calling
 * parser, which also keeps the expansion texts and the register captures.
 */
#include "nilvo-syntax/src/parser/parser.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- macro expansion
// A macro call's arguments are counted and bound, its body runs over their
// arbor through the parser's macro host, and the values it yields are the
// text the call site parses in a nested parser that sees only the
// definitions made before the macro.

namespace {

std::string macro_text(std::string_view name) { return "macro '&" + std::string(name) + "'"; }

// Inside interpolation holes a parameter stands for its argument's text.
Expr argument_text(const Expr& argument) {
  // A literal gives its display text; any other expression is written back as query text.
  if (const auto* literal = std::get_if<ExprLiteral>(&argument.node)) {
    return Expr(ExprLiteral{Value::text(display_text(literal->value))});
  }
  return Expr(ExprLiteral{Value::text(unparse_expr(argument))});
}

// A branch begins with a hop or a group; several such texts joined by spaces
// would read as one path.
bool begins_branch(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  // Leading white space is skipped before the test, and a text holding nothing else is no branch.
  if (at == std::string_view::npos) return false;
  const std::string_view rest = text.substr(at);
  for (std::string_view head : {"/", "\\", "(", "<", ">", "^", "->", "<-", "--"}) {
    if (rest.starts_with(head)) return true;
  }
  return false;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace

// Returns one text per value, unjoined, so that a caller can still judge the values separately.
// The body runs only after the argument count, the data source and the macro host have been
// checked, in that order.
std::expected<std::vector<std::string>, QueryError> expand_macro(QueryParser& parser, std::string_view name,
                                                                 const Macro& macro,
                                                                 const std::vector<Expr>& arguments) {
  const std::size_t plain = macro.parameters.size();
  // With a rest parameter the plain count is a minimum: two plain parameters plus a rest accept 2,
  // 3 or more arguments and the refusal says "2+". Without one, exactly 2 are accepted.
  const bool counted = macro.rest ? arguments.size() >= plain : arguments.size() == plain;
  if (!counted) {
    return parse_refusal(macro_text(name) + " takes " + std::to_string(plain) + (macro.rest ? "+" : "") +
                         " argument(s), got " + std::to_string(arguments.size()));
  }
  std::vector<MacroArgument> bound;
  FragmentBinding values;
  std::vector<Expr> texts;
  texts.reserve(plain);
  for (std::size_t i = 0; i < plain; ++i) {
    // `bound` and `values` hold pointers into `arguments`, so the caller's vector must stay alive
    // and unchanged until the body has run.
    bound.push_back(MacroArgument{macro.parameters[i], {&arguments[i]}, false});
    values.emplace(macro.parameters[i], &arguments[i]);
    texts.push_back(argument_text(arguments[i]));
  }
  if (macro.rest) {
    // The rest parameter is bound even when no arguments are left for it, then with an empty list.
    // It reaches the body through `bound` only; the substitution below covers just the plain
    // parameters.
    MacroArgument rest{*macro.rest, {}, true};
    for (std::size_t i = plain; i < arguments.size(); ++i) rest.values.push_back(&arguments[i]);
    bound.push_back(std::move(rest));
  }
  SubstitutionContext context;
  context.outside = std::move(values);
  // Addresses into `texts` are taken only now that it is full, because growth during the first
  // loop could have moved its elements. It must outlive the substitution.
  for (std::size_t i = 0; i < plain; ++i) context.in_holes.emplace(macro.parameters[i], &texts[i]);
  // The substitution edits the tree in place, so it works on a clone and the stored macro stays
  // fit for its next call.
  Query body = macro.body.clone();
  substitute_parameters(body, context);

  if (macro.data_aware && parser.source == nullptr) {
    return parse_refusal("macro '&" + std::string(name) +
                         "!' is data-aware: its expansion reads the dataset, so it needs an input (it cannot expand "
                         "from query text alone)");
  }
  if (parser.macros == nullptr) {
    return std::unexpected(unsupported_error("the expansion of " + macro_text(name) + " outside a run"));
  }
  // The source is handed over only for a data-aware macro; any other body gets null even when the
  // parser has one, so its expansion cannot come to depend on the data.
  auto result = parser.macros->run_macro_body(body, bound, macro.data_aware ? parser.source : nullptr);
  if (!result) return std::unexpected(std::move(result.error()));
  // Nodes have no text of their own to parse here, so only a body that ends in values can expand.
  if (result->nodes) {
    return parse_refusal(macro_text(name) + " must produce query text; its body returned nodes (project or interpolate)");
  }
  std::vector<std::string> out;
  out.reserve(result->values.size());
  for (const Value& value : result->values) out.push_back(display_text(value));
  return out;
}

namespace {

std::expected<std::string, QueryError> join_expansion(QueryParser& parser, std::string_view name,
                                                      const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += texts[i];
  }
  // Covers both a body that yielded no values and one whose values are all white space. The test
  // comes before the recording, so a blank expansion leaves no entry in `expansion_texts`.
  if (is_blank(joined)) return std::unexpected(expansion_error(macro_text(name) + " expanded to nothing"));
  parser.expansion_texts.push_back(joined);
  return joined;
}

}  // namespace

// Joins the values with single spaces whatever their shape: "a" and "b" become "a b". The branch
// variant below adds a check first.
std::expected<std::string, QueryError> expand_macro_text(QueryParser& parser, std::string_view name,
                                                         const Macro& macro, const std::vector<Expr>& arguments) {
  auto texts = expand_macro(parser, name, macro, arguments);
  if (!texts) return std::unexpected(std::move(texts.error()));
  return join_expansion(parser, name, *texts);
}

std::expected<std::string, QueryError> expand_macro_branch_text(QueryParser& parser, std::string_view name,
                                                                const Macro& macro,
                                                                const std::vector<Expr>& arguments) {
  auto texts = expand_macro(parser, name, macro, arguments);
  if (!texts) return std::unexpected(std::move(texts.error()));
  // The check needs the separate values, since joining erases their boundaries. "/a" and "/b" are
  // refused because "/a /b" would read as one path; "/a" and "b" are joined, as not every value
  // begins a branch. A single value has nothing to run into.
  if (texts->size() >= 2) {
    bool every = true;
    for (const std::string& text : *texts) every = every && begins_branch(text);
    if (every) {
      return std::unexpected(expansion_error(
          macro_text(name) + " expanded to " + std::to_string(texts->size()) +
          " branch-shaped values; space-joined they would read as one path — join them into a union (@| join(' || "
          "')) or emit a single group"));
    }
  }
  return join_expansion(parser, name, *texts);
}

// ---------------------------------------------------------------- register captures

NameSet collect_referenced_names(const QueryParser& parser, const std::vector<Expr>& arguments) {
  NameSet names;
  // Without a macro host the words of the arguments cannot be read, so no name counts as invited.
  if (parser.macros == nullptr) return names;
  for (const Expr& argument : arguments) names.merge(parser.macros->expression_words(argument));
  return names;
}

void record_macro_pushes(QueryParser& parser, std::string_view macro, const NameSet& invited,
                         const RegisterSummary& expansion) {
  for (const auto& [name, pushes] : expansion.pushed) {
    // A register the call's arguments mention is invited and gets no record, which keeps it out of
    // the later capture check.
    if (invited.contains(name)) continue;
    const auto recalled = expansion.recalled.find(name);
    // The recalls inside the expansion are stored with the pushes so that the final check can
    // subtract them; a register that is only pushed gets 0.
    parser.captures.push_back(CaptureRecord{std::string(macro), name, pushes,
                                            recalled == expansion.recalled.end() ? 0 : recalled->second});
  }
}

// ---------------------------------------------------------------- parsing an expansion

namespace {

std::expected<std::vector<Token>, QueryError> lex_expansion(std::string_view name, std::string_view text) {
  auto lexed = lex_query_tokens(text);
  if (!lexed) return std::unexpected(wrap_expansion_error(name, text, std::move(lexed.error())));
  return std::move(*lexed);
}

// The nesting error stays as it is: wrapping it once per level would only
// repeat every text on the way down.
QueryError expansion_failure(std::string_view name, std::string_view text, QueryError inner) {
  if (inner.kind == QueryErrorKind::Parse && is_nesting_failure(inner)) return inner;
  return wrap_expansion_error(name, text, std::move(inner));
}

// The nested parser gets the definitions made before `name`, which leaves out the macro itself, so
// an expansion cannot call its own macro again.
std::expected<QueryParser, QueryError> open_expansion_parser(const QueryParser& parser, std::string_view name,
                                                             std::span<const Token> tokens) {
  return open_nested_parser(parser, tokens, parser.definitions.entries_before(name));
}

// What the nested parse copied in counts against this parse's budget.
void close_expansion_parser(QueryParser& parser, QueryParser& nested) {
  // The larger count is kept, not the sum: 40 here and 55 nested leave 55, and the count never
  // falls. Refusals are added up instead.
  parser.spliced_nodes = std::max(parser.spliced_nodes, nested.spliced_nodes);
  parser.nesting_refusals += nested.nesting_refusals;
}

bool starts_pipe(std::span<const Token> tokens) noexcept {
  return !tokens.empty() && (tokens.front().kind == TokenKind::Pipe || tokens.front().kind == TokenKind::At);
}

std::expected<Query, QueryError> parse_expansion_query(QueryParser& parser, std::string_view name,
                                                       std::string_view text, std::span<const Token> tokens,
                                                       bool take_depths) {
  auto nested = open_expansion_parser(parser, name, tokens);
  if (!nested) return std::unexpected(std::move(nested.error()));
  // A path-position call continues inside the caller's parentheses and predicates, so their depths
  // carry over; the branch form passes false and does not take them.
  if (take_depths) {
    nested->open_parens = parser.open_parens;
    nested->predicate_depth = parser.predicate_depth;
  }
  auto query = parse_query_text(*nested);
  // Runs before the result is looked at, so the counts come back from a failed parse too.
  close_expansion_parser(parser, *nested);
  if (!query) return std::unexpected(expansion_failure(name, text, std::move(query.error())));
  return query;
}

}  // namespace

std::expected<Query, QueryError> parse_walk_macro_expansion(QueryParser& parser, std::string_view name,
                                                            std::string_view text) {
  auto tokens = lex_expansion(name, text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  // Tested on the first token before a nested parser is opened, so the refusal can name the
  // position instead of surfacing as a syntax error inside the expansion.
  if (starts_pipe(*tokens)) {
    return std::unexpected(expansion_error(macro_text(name) + " expanded to a pipeline fragment ('" +
                                           std::string(text) +
                                           "'); at path position it must expand to navigation steps"));
  }
  return parse_expansion_query(parser, name, text, *tokens, true);
}

std::expected<Query, QueryError> parse_branch_macro_expansion(QueryParser& parser, std::string_view name,
                                                              std::string_view text) {
  auto tokens = lex_expansion(name, text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  if (starts_pipe(*tokens)) {
    return std::unexpected(expansion_error(macro_text(name) + " expanded to a pipeline fragment ('" +
                                           std::string(text) + "'); invoke it after a pipe"));
  }
  return parse_expansion_query(parser, name, text, *tokens, false);
}

std::expected<Expr, QueryError> parse_operand_macro_expansion(QueryParser& parser, std::string_view name,
                                                              std::string_view text) {
  auto tokens = lex_expansion(name, text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  auto nested = open_expansion_parser(parser, name, *tokens);
  if (!nested) return std::unexpected(std::move(nested.error()));
  nested->predicate_depth = parser.predicate_depth;
  auto expr = parse_value_expression(*nested);
  close_expansion_parser(parser, *nested);
  if (!expr) return std::unexpected(expansion_failure(name, text, std::move(expr.error())));
  // The expression parser stops after one expression; without this test the tokens behind it would
  // be dropped silently.
  if (!nested->at_end()) {
    return parse_refusal(macro_text(name) + " expanded to text with trailing content ('" + std::string(text) + "')");
  }
  // The macros called inside the expansion answer to the whole query.
  for (CaptureRecord& record : nested->captures) parser.captures.push_back(std::move(record));
  return expr;
}

std::expected<std::vector<Push>, QueryError> parse_pipeline_macro_expansion(QueryParser& parser,
                                                                            std::string_view name,
                                                                            std::string_view text,
                                                                            std::string_view pipe_text) {
  auto tokens = lex_expansion(name, text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  if (!starts_pipe(*tokens)) {
    return parse_refusal(macro_text(name) + " expanded to a query fragment ('" + std::string(text) +
                         "'); invoke it at path position — or have the body emit a leading '| ' to splice as "
                         "pipeline commands");
  }
  // `starts_pipe` has just shown that there is a first token and that it is one of two kinds, so
  // whatever is not a plain pipe is the "@" of "@|".
  const std::string_view expanded_pipe = tokens->front().kind == TokenKind::Pipe ? "|" : "@|";
  // The two pipes are not interchangeable: a text beginning "| " called after "@|" is refused, not
  // converted.
  if (expanded_pipe != pipe_text) {
    return parse_refusal(macro_text(name) + " expanded to a '" + std::string(expanded_pipe) + "' pipeline ('" +
                         std::string(text) + "') but was invoked with '" + std::string(pipe_text) + "'");
  }
  auto nested = open_expansion_parser(parser, name, *tokens);
  if (!nested) return std::unexpected(std::move(nested.error()));
  std::vector<Push> stages;
  auto parsed = parse_pipeline(*nested, stages, false);
  close_expansion_parser(parser, *nested);
  if (!parsed) return std::unexpected(expansion_failure(name, text, std::move(parsed.error())));
  if (!nested->at_end()) {
    return parse_refusal(macro_text(name) + " expanded to text with trailing content ('" + std::string(text) + "')");
  }
  // Reached only once the whole text has parsed, so a refused expansion hands no captures to the
  // calling parser.
  for (CaptureRecord& record : nested->captures) parser.captures.push_back(std::move(record));
  return stages;
}

}  // namespace nilvo

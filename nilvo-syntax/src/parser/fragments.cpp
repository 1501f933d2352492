#include "nilvo-syntax/src/parser/parser.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <map>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- statements
// The "def" and "macro" statements: a name, parameters, a colon, a body and
// ";", recorded in the parser's definition table.

namespace {

// The body's parameters are in force while it is read, whatever way it ends.
class CurrentParameters {
 public:
  CurrentParameters(QueryParser& parser, std::vector<std::string> names) : parser_(parser) {
    parser_.parameters = std::move(names);
  }
  CurrentParameters(const CurrentParameters&) = delete;
  CurrentParameters& operator=(const CurrentParameters&) = delete;
  ~CurrentParameters() { parser_.parameters.clear(); }

 private:
  QueryParser& parser_;
};

bool collides_with_capsa_operand(std::string_view name) {
  if (name.empty() || name == "_" || name == "ord" || name == "ordinal") return true;
  if (name.front() == '.' || name.front() == '*') return true;
  const std::u32string chars = to_code_points(name);
  if (chars.empty()) return true;
  const char32_t c = chars.front();
  return !(is_ascii_letter(c) || (c >= 0xAA && is_query_letter(c)));
}

// The name token after a sigil or "&": stepped over in any case, and it must
// be an unquoted name.
std::optional<std::string> take_unquoted_name(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::nullopt;
  parser.advance();
  if (t->kind != TokenKind::Name || t->quoted) return std::nullopt;
  return t->text;
}

std::expected<void, QueryError> expect(QueryParser& parser, TokenKind kind, std::string_view description) {
  return expect_token(parser, Token::simple(kind), description);
}

bool at_definition_colon(const QueryParser& parser) {
  return parser.next_is(TokenKind::Colon) || parser.next_is(TokenKind::Field);
}

QueryError already_defined(std::string_view name) {
  return parse_error("fragment '&" + std::string(name) + "' is already defined");
}

std::expected<std::vector<std::string>, QueryError> read_def_parameters(QueryParser& parser) {
  std::vector<std::string> names;
  if (!parser.next_is(TokenKind::LParen)) return names;
  parser.advance();
  while (true) {
    if (auto dollar = expect(parser, TokenKind::Dollar, "'$' before a parameter name"); !dollar) {
      return std::unexpected(std::move(dollar.error()));
    }
    std::optional<std::string> name = take_unquoted_name(parser);
    if (!name) return std::unexpected(parse_error("expected a parameter name after '$'"));
    if (collides_with_capsa_operand(*name)) {
      return std::unexpected(parse_error("parameter name '$" + *name + "' collides with a capsa-scope operand"));
    }
    names.push_back(std::move(*name));
    if (!parser.next_is(TokenKind::Comma) && !parser.next_is(TokenKind::Semi)) break;
    parser.advance();
  }
  if (auto closed = expect(parser, TokenKind::RParen, "')' to close the parameter list"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return names;
}

std::expected<void, QueryError> read_def_body(QueryParser& parser, Fragment& fragment) {
  if (parser.next_is(TokenKind::LBracket)) {
    fragment.body_kind = FragmentBodyKind::Predicates;
    while (parser.next_is(TokenKind::LBracket)) {
      auto predicate = parse_predicate_nested(parser);
      if (!predicate) return std::unexpected(std::move(predicate.error()));
      fragment.predicates.push_back(std::move(*predicate));
    }
    return {};
  }
  if (parser.next_is(TokenKind::Pipe) || parser.next_is(TokenKind::At)) {
    fragment.body_kind = FragmentBodyKind::Pipeline;
    // A pipe with nothing after it before the ";" is an empty body, not a
    // stage that fails to read.
    const std::size_t pipe = parser.next_is(TokenKind::At) && parser.next_is(TokenKind::Pipe, 1) ? 2 : 1;
    const Token* after = parser.peek(pipe);
    if (after == nullptr || after->kind == TokenKind::Semi) {
      return std::unexpected(parse_error("fragment '&" + fragment.name + "' has an empty body"));
    }
    if (auto piped = parse_pipeline(parser, fragment.stages, false); !piped) {
      return std::unexpected(std::move(piped.error()));
    }
    if (fragment.stages.empty()) {
      return std::unexpected(parse_error("fragment '&" + fragment.name + "' has an empty body"));
    }
    return {};
  }
  const Token* t = parser.peek();
  if (t != nullptr && t->kind == TokenKind::Name && !t->quoted && t->text.starts_with('.') &&
      parser.next_is(TokenKind::LParen, 1)) {
    return std::unexpected(parse_error("fragment '&" + fragment.name +
                                       "' body looks like a pipeline command; a pipeline fragment starts with its "
                                       "pipe: 'def &" + fragment.name + ": | .push(...) ;'"));
  }
  fragment.body_kind = FragmentBodyKind::Query;
  auto query = parse_correlation_chain(parser);
  if (!query) return std::unexpected(std::move(query.error()));
  fragment.query = std::move(*query);
  return {};
}

std::expected<std::vector<std::string>, QueryError> read_macro_parameters(QueryParser& parser, Macro& macro) {
  std::vector<std::string> names;
  if (!parser.next_is(TokenKind::LParen)) return names;
  parser.advance();
  while (true) {
    const Token* sigil = parser.peek();
    if (sigil == nullptr || (sigil->kind != TokenKind::Dollar && sigil->kind != TokenKind::At)) {
      return std::unexpected(parse_error("expected '$name' or a trailing '@rest' parameter"));
    }
    const bool rest = sigil->kind == TokenKind::At;
    parser.advance();
    std::optional<std::string> name = take_unquoted_name(parser);
    if (!name) return std::unexpected(parse_error("expected a parameter name after its sigil"));
    if (collides_with_capsa_operand(*name)) {
      return std::unexpected(parse_error("parameter name '" + *name + "' collides with a capsa-scope operand"));
    }
    if (macro.data_aware && *name == "data") {
      return std::unexpected(
          parse_error("a data-aware macro mounts the dataset as '/data'; pick another parameter name"));
    }
    if (rest) {
      macro.rest = std::move(*name);
      break;
    }
    names.push_back(std::move(*name));
    if (!parser.next_is(TokenKind::Semi) && !parser.next_is(TokenKind::Comma)) break;
    parser.advance();
  }
  if (auto closed = expect(parser, TokenKind::RParen, "')' to close the parameter list"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return names;
}

}  // namespace

std::expected<void, QueryError> parse_def_statement(QueryParser& parser) {
  parser.advance();  // "def"
  if (auto amp = expect(parser, TokenKind::Amp, "'&' after 'def'"); !amp) {
    return std::unexpected(std::move(amp.error()));
  }
  Fragment fragment;
  std::optional<std::string> name = take_unquoted_name(parser);
  if (!name) return std::unexpected(parse_error("expected a fragment name after 'def &'"));
  if (parser.definitions.find(*name) != nullptr) return std::unexpected(already_defined(*name));
  fragment.name = std::move(*name);

  auto parameters = read_def_parameters(parser);
  if (!parameters) return std::unexpected(std::move(parameters.error()));
  fragment.parameters = std::move(*parameters);
  if (!at_definition_colon(parser)) {
    return std::unexpected(parse_error("expected ':' between the fragment name and its body"));
  }
  parser.advance();
  {
    const CurrentParameters in_force(parser, fragment.parameters);
    if (auto body = read_def_body(parser, fragment); !body) return std::unexpected(std::move(body.error()));
  }
  if (auto end = expect(parser, TokenKind::Semi, "';' to end the definition"); !end) {
    return std::unexpected(std::move(end.error()));
  }
  parser.definitions.push_back(Definition{std::move(fragment)});
  return {};
}

std::expected<void, QueryError> parse_macro_statement(QueryParser& parser) {
  parser.advance();  // "macro"
  if (auto amp = expect(parser, TokenKind::Amp, "'&' after 'macro'"); !amp) {
    return std::unexpected(std::move(amp.error()));
  }
  Macro macro;
  std::optional<std::string> name = take_unquoted_name(parser);
  if (!name) return std::unexpected(parse_error("expected a macro name after 'macro &'"));
  macro.name = std::move(*name);
  if (parser.next_is(TokenKind::Bang)) {
    parser.advance();
    macro.data_aware = true;
  }
  if (parser.definitions.find(macro.name) != nullptr) return std::unexpected(already_defined(macro.name));

  auto parameters = read_macro_parameters(parser, macro);
  if (!parameters) return std::unexpected(std::move(parameters.error()));
  macro.parameters = std::move(*parameters);
  if (!at_definition_colon(parser)) {
    return std::unexpected(parse_error("expected ':' between the macro name and its body"));
  }
  parser.advance();
  if (parser.next_is(TokenKind::Pipe) || parser.next_is(TokenKind::At)) {
    return std::unexpected(parse_error("a macro body is a query over its expansion arbor; anchor a non-navigating "
                                       "body at the root: 'macro &" + macro.name + ": ^ | ...;'"));
  }
  {
    const CurrentParameters in_force(parser, macro.parameters);
    auto body = parse_union(parser);
    if (!body) return std::unexpected(std::move(body.error()));
    macro.body = std::move(*body);
  }
  if (auto end = expect(parser, TokenKind::Semi, "';' to end the definition"); !end) {
    return std::unexpected(std::move(end.error()));
  }
  parser.definitions.push_back(Definition{std::move(macro)});
  return {};
}

// ---------------------------------------------------------------- fragment references
// Fragment references ("&name", "&name*", "&name!(…)") and the binding of a
// reference's arguments.

std::expected<FragmentRef, QueryError> parse_fragment_reference(QueryParser& parser) {
  if (auto amp = expect_token(parser, Token::simple(TokenKind::Amp), "'&'"); !amp) {
    return std::unexpected(std::move(amp.error()));
  }
  const Token* t = parser.peek();
  if (t == nullptr) return std::unexpected(parse_error("expected a fragment name after '&'"));
  parser.advance();
  if (t->kind != TokenKind::Name || t->quoted) {
    return std::unexpected(parse_error("expected a fragment name after '&'"));
  }

  FragmentRef ref;
  const std::string& text = t->text;
  ref.name = text;
  if (parser.definitions.find(text) == nullptr && text.size() > 1 &&
      (text.back() == '*' || text.back() == '+')) {
    const std::string_view shorter = std::string_view(text).substr(0, text.size() - 1);
    if (parser.definitions.find(shorter) != nullptr) {
      ref.repetition = text.back() == '+';
      ref.name = std::string(shorter);
    }
  }

  if (parser.next_is(TokenKind::Bang)) {
    parser.advance();
    ref.bang = true;
  }
  if (parser.next_is(TokenKind::LParen)) {
    parser.advance();
    if (!parser.next_is(TokenKind::RParen)) {
      while (true) {
        auto argument = parse_value_expression(parser);
        if (!argument) return std::unexpected(std::move(argument.error()));
        ref.arguments.push_back(std::move(*argument));
        if (!parser.next_is(TokenKind::Semi) && !parser.next_is(TokenKind::Comma)) break;
        parser.advance();
      }
    }
    if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close fragment arguments");
        !closed) {
      return std::unexpected(std::move(closed.error()));
    }
  }
  return ref;
}

std::expected<FragmentBinding, QueryError> bind_fragment_arguments(std::string_view name,
                                                                   const std::vector<std::string>& parameters,
                                                                   const std::vector<Expr>& arguments) {
  if (parameters.size() != arguments.size()) {
    return std::unexpected(parse_error("fragment '&" + std::string(name) + "' takes " +
                                       std::to_string(parameters.size()) + " argument(s), got " +
                                       std::to_string(arguments.size())));
  }
  FragmentBinding binding;
  for (std::size_t i = 0; i < parameters.size(); ++i) binding.emplace(parameters[i], &arguments[i]);
  return binding;
}

// ---------------------------------------------------------------- substitution
// Arguments put in place of parameter references when a fragment splices.

namespace {

class Substitution final : public MutableTreeVisitor {
 public:
  explicit Substitution(const SubstitutionContext& context) : context_(context) {}

  WalkStep visit(const MutableTreeNode& node) override {
    Expr* const* expr = std::get_if<Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    const auto* param = std::get_if<ExprParam>(&(*expr)->node);
    if (param == nullptr) return WalkStep::Enter;
    const FragmentBinding& binding = node.in_hole ? context_.in_holes : context_.outside;
    const auto bound = binding.find(param->name);
    if (bound == binding.end() || bound->second == nullptr) return WalkStep::Enter;
    // The copy is not walked again: an argument naming a parameter keeps it.
    **expr = bound->second->clone();
    return WalkStep::Skip;
  }

 private:
  const SubstitutionContext& context_;
};

void substitute(MutableTreeNodePtr root, const SubstitutionContext& context) {
  if (context.outside.empty() && context.in_holes.empty()) return;
  Substitution visitor(context);
  walk_tree(MutableTreeNode{root}, visitor);
}

}  // namespace

SubstitutionContext substitution_for(FragmentBinding binding) {
  SubstitutionContext context;
  context.in_holes = binding;
  context.outside = std::move(binding);
  return context;
}

void substitute_parameters(Query& tree, const SubstitutionContext& context) { substitute(&tree, context); }
void substitute_parameters(Push& stage, const SubstitutionContext& context) { substitute(&stage, context); }
void substitute_parameters(StepFilter& predicate, const SubstitutionContext& context) {
  substitute(&predicate, context);
}
void substitute_parameters(Expr& expr, const SubstitutionContext& context) { substitute(&expr, context); }

// ---------------------------------------------------------------- macro captures
// The check that no macro expansion captures a register the surrounding
// query recalls without having invited it through an argument.

namespace {

struct RegisterTally {
  std::uint64_t pushes = 0;
  std::uint64_t recalls = 0;
  std::string macro;  // of the first record of the name
};

}  // namespace

std::expected<void, QueryError> check_macro_captures(const QueryParser& parser, const Query& query) {
  // Records come only from expansions, which need a host; the host's
  // count of the query's recalls is the one the expansions were counted by.
  if (parser.captures.empty() || parser.macros == nullptr) return {};
  std::map<std::string, RegisterTally, std::less<>> tallies;
  for (const CaptureRecord& record : parser.captures) {
    auto [entry, added] = tallies.try_emplace(record.register_name);
    if (added) entry->second.macro = record.macro;
    entry->second.pushes += record.pushes;
    entry->second.recalls += record.recalls_inside;
  }
  const RegisterSummary counts = parser.macros->register_summary(query);
  for (const auto& [name, tally] : tallies) {
    const auto found = counts.recalled.find(name);
    if (found == counts.recalled.end() || found->second <= tally.recalls) continue;
    return std::unexpected(parse_error("macro '&" + tally.macro + "' pushes the register '." + name +
                                       "', and the surrounding query recalls '$." + name +
                                       "' — capture must be invited through an argument: pass '$." + name +
                                       "' (or the bare name) to '&" + tally.macro + "', or rename the emitted push"));
  }
  return {};
}

}  // namespace nilvo

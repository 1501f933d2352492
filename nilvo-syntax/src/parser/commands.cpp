/*
 * Turns the tokens of a command into a Call, and a command standing as an operand into an
 * ExprPiped. parse_command picks the form of the head; a name followed by "(" goes on to
 * parse_command_operands, which opens, reads and closes the list and checks it against the rules
 * of the name. Operands can hold calls again, so the descent is split into functions kept out of
 * line, which keeps the frames on the way down small. State shared between the functions lies in
 * the parser: its position and operand_depth. Failures travel back as std::expected values.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <array>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- command names
// Command names (the sigils, plain and library-qualified names) and the
// count-or-range argument.

namespace {

QueryError no_command_name() { return parse_error("expected a command name after '|'"); }

bool is_sigil(const Token* t) noexcept {
  return t != nullptr && (t->kind == TokenKind::Hash || t->kind == TokenKind::At || t->kind == TokenKind::Percent);
}

std::string_view sigil_text(TokenKind kind) noexcept {
  switch (kind) {
    case TokenKind::Hash: return "#";
    case TokenKind::At: return "@";
    // Percent is not tested for, so the caller must pass a kind that is_sigil accepts; any other
    // would come out as "%" too.
    default: return "%";
  }
}

bool is_push_dot(const Token* t) noexcept { return t != nullptr && t->is_word("."); }

}  // namespace

// Decides whether the built-in rules apply: for a qualified name the checks for retired names and
// options are skipped, and a bare command word may take operands.
bool is_library_qualified(std::string_view name) noexcept { return split_prefixed_name(name).has_value(); }

namespace {

// The forms of a command head, each a function of its own: the descent into
// a named command's operands then carries no other form's locals.

[[gnu::noinline]] std::expected<Call, QueryError> table_sigil_command(QueryParser& parser) {
  auto sigil = parse_table_sigil(parser);
  if (!sigil) return std::unexpected(std::move(sigil.error()));
  // The sigil reader can also yield something that is not a push with a call, such as a table
  // literal; that is a value and cannot stand as a command, so it ends in the error below.
  if (auto* push = std::get_if<Push>(&*sigil); push != nullptr && push->call() != nullptr) {
    return std::move(*push->call());
  }
  return std::unexpected(parse_error(
      "after '@|' the table sigil takes a column count or a header list: '@| #(3)', '@| #(@(a; b))'; a table "
      "literal is a value, written after '|'"));
}

[[gnu::noinline]] std::expected<Call, QueryError> sigil_command(QueryParser& parser, TokenKind kind) {
  // A sigil command takes no operand list, so whatever would open one is refused at once instead
  // of being left for the next reader. The resulting Call has empty args.
  parser.advance();
  // What the lexer makes of "@(3)" and "%(3)" counts as the "(".
  if (parser.next_is(TokenKind::LParen) || parser.next_is(TokenKind::Percent) || is_push_dot(parser.peek()) ||
      at_short_paren_count(parser, 0)) {
    return std::unexpected(no_command_name());
  }
  Call call;
  call.name = sigil_text(kind);
  return call;
}

[[gnu::noinline]] std::expected<Call, QueryError> named_command(QueryParser& parser) {
  std::optional<std::string> name = take_qualified_name(parser);
  if (!name) return std::unexpected(no_command_name());
  // One slot serves as value and as error: a failed list replaces the half-built Call.
  // parse_command_operands only views call->name, so the name must stay in place until the list
  // has been read.
  std::expected<Call, QueryError> call{std::in_place};
  call->name = std::move(*name);
  // Without a "(" the args stay empty and the checks of parse_command_operands do not run, so
  // callers must look for a retired name themselves.
  if (parser.next_is(TokenKind::LParen)) {
    auto args = parse_command_operands(parser, call->name);
    if (args) {
      call->args = std::move(*args);
    } else {
      call = std::unexpected(std::move(args.error()));
    }
  }
  return call;
}

}  // namespace

std::expected<Call, QueryError> parse_command(QueryParser& parser) {
  // The table sigil opens with '#', which is_sigil accepts as well, so it has to be recognised
  // first; otherwise "#(3)" would be taken as a plain sigil and refused.
  if (at_table_sigil_argument(parser)) return table_sigil_command(parser);
  if (const Token* t = parser.peek(); is_sigil(t)) return sigil_command(parser, t->kind);
  return named_command(parser);
}

namespace {

// "a..b", "a..", "..b" with integer ends, as one token: a range argument.
[[gnu::noinline]] std::optional<CommandArg> span_argument(QueryParser& parser) {
  const Token* t = parser.peek();
  // A quoted "1..5" stays text; only the bare word can be a range.
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return std::nullopt;
  const std::string_view text = t->text;
  // Splits at the first "..": "2..5" gives 2 and 5, "2.." gives 2 and an open end, and ".." alone
  // leaves both ends open. The ends are not compared with each other.
  const std::size_t at = text.find("..");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view left = text.substr(0, at);
  const std::string_view right = text.substr(at + 2);
  const std::optional<std::int64_t> from = left.empty() ? std::nullopt : read_signed_integer_text(left);
  const std::optional<std::int64_t> to = right.empty() ? std::nullopt : read_signed_integer_text(right);
  // An end that is present but not an integer means this is no range. The token has not been
  // consumed yet, so the caller can still read it as an expression.
  if ((!left.empty() && !from) || (!right.empty() && !to)) return std::nullopt;
  parser.advance();
  return CommandArg{SpanArg{from, to}};
}

// A read operand as an argument: a literal (or a list of literals) as its
// value, anything else as the expression.
[[gnu::noinline]] std::expected<CommandArg, QueryError> argument_of(Expr& value) {
  // The value is moved out, so the caller's expression is spent afterwards.
  if (auto* literal = std::get_if<ExprLiteral>(&value.node)) return CommandArg{LiteralArg{std::move(literal->value)}};
  if (auto* list = std::get_if<ExprList>(&value.node)) {
    // All items are checked before one is moved, since a mixed list must go on whole as an
    // expression. An empty list counts as literal and becomes an empty list value.
    bool literal_items = true;
    for (const Expr& item : list->items) literal_items = literal_items && item.kind() == ExprKind::Literal;
    if (literal_items) {
      List items;
      items.reserve(list->items.size());
      for (Expr& item : list->items) items.push_back(std::move(std::get<ExprLiteral>(item.node).value));
      return CommandArg{LiteralArg{list_value(std::move(items))}};
    }
  }
  return CommandArg{ExpressionArg{std::move(value)}};
}

[[gnu::noinline]] std::expected<CommandArg, QueryError> span_result(std::optional<CommandArg>& span) {
  // The optional is dereferenced unchecked; the caller has to have found a range.
  return std::move(*span);
}

}  // namespace

std::expected<CommandArg, QueryError> parse_count_or_range_argument(QueryParser& parser) {
  // The range has to be tried first. When there is none, no token has been consumed, and the value
  // expression starts from the same place.
  if (std::optional<CommandArg> span = span_argument(parser)) return span_result(span);
  auto value = parse_value_expression(parser);
  if (!value) return failure_of<CommandArg>(value);
  return argument_of(*value);
}

// ---------------------------------------------------------------- operand lists
// A command's parenthesised operand list: operands, the shell-style option
// segment that stands last, the csv delimiter shorthand, and the argument
// rules of particular built-ins.

namespace {

// The name in every "{}" of the pattern.
std::string fill(std::string_view pattern, std::string_view name) {
  // The pattern is scanned once, so a "{}" inside the name itself would be copied and not filled
  // again.
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += name;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool glued_word(const Token* t) noexcept { return is_unquoted_name(t) && t->glued; }

// "-i", "-max-depth", "-=" (the void option), "--name", "--=…"; and a lone
// "-" right before ")", which can be no operand, so the segment names it.
bool starts_option_segment(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  if (t->kind == TokenKind::DashDash) return glued_word(parser.peek(1)) || parser.next_is(TokenKind::OptEq, 1);
  if (!is_unquoted_name(t)) return false;
  // Any other lone "-" opens no segment and is left to the operand reader.
  if (t->text == "-") return parser.next_is(TokenKind::OptEq, 1) || parser.next_is(TokenKind::RParen, 1);
  return is_option_word(t->text);
}

// The delimiter a csv call names first: a word for the awkward ones, or one
// ASCII character.
std::optional<std::string> csv_delimiter(std::string_view text) {
  if (text == "tab") return std::string("\t");
  if (text == "pipe") return std::string("|");
  if (text == "comma") return std::string(",");
  if (text == "semicolon") return std::string(";");
  // The cast keeps a byte of 0x80 or above from comparing as negative where char is signed, which
  // would let it pass as ASCII.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return std::string(text);
  return std::nullopt;
}

[[gnu::noinline]] std::expected<void, QueryError> read_option_segment(QueryParser& parser, std::string_view name,
                                                    std::vector<CommandArg>& args) {
  // Needed on top of the caller's setting because "group" reads its list at an unchanged depth,
  // while its options are no bodies.
  DepthRaise segment(parser.operand_depth);
  const std::string shell_form = fill(
      "in the option segment of '{}' every token is an option spelled as in the shell ('-i', '--name=value'); an "
      "operand stands before the segment",
      name);
  if (parser.at_end()) return parse_refusal(shell_form);
  for (;;) {
    const Token* t = parser.peek();
    // Reached with no token left after "-=", whose continue skips the end-of-input test at the
    // foot of the loop.
    if (t == nullptr) return parse_refusal(shell_form);
    if (t->kind == TokenKind::RParen) return {};
    // Options are parted by space alone. A separator suggests that an operand follows, so the
    // message gives the right order instead of the general one.
    if (is_separator(t)) {
      return parse_refusal(fill(
          "the options of '{}' stand last: write the operands before the option segment, '{}(operand; …; -opt "
          "--opt=value)'",
          name));
    }
    std::string option;
    if (t->kind == TokenKind::DashDash) {
      parser.advance();
      option = "--";
      if (glued_word(parser.peek())) {
        option += parser.peek()->text;
        parser.advance();
      }
    } else if (is_unquoted_name(t) && t->text.starts_with('-')) {
      // The text is copied before the advance, and the dash stays in the name for the comparison
      // in check_options.
      option = t->text;
      parser.advance();
    } else {
      return parse_refusal(shell_form);
    }

    // Stays empty for an option without "=", which keeps "-i" distinct from an option that was
    // given a value.
    std::optional<Expr> value;
    if (parser.next_is(TokenKind::OptEq)) {
      parser.advance();
      if (option == "-") {
        // Only a word glued to the '=' is taken for a value: "-=9" is refused, while "-= -9" opens
        // the segment and reads "-9" on the next round.
        if (const Token* after = parser.peek(); after != nullptr && after->kind == TokenKind::Name && after->glued) {
          return parse_refusal(fill(
              "the void option '-=' of '{}' takes no value; it opens the segment for a numeric flag ('-= -9')",
              name));
        }
        continue;  // the void option only opens the segment
      }
      auto read = parse_guarded_unary(parser);
      if (!read) return std::unexpected(std::move(read.error()));
      value = std::move(*read);
    } else if (option == "-") {
      return parse_refusal(fill(
          "a lone '-' in the option segment of '{}' is the void option and is written '-='; a numeric flag follows "
          "it ('-= -9')",
          name));
    }
    args.push_back(CommandArg{SegmentOptionArg{std::move(option), std::move(value)}});
    // The segment must end at a ")", so running out of tokens after an option is reported here
    // with the shell form.
    if (parser.at_end()) return parse_refusal(shell_form);
  }
}

// The csv shorthand's delimiter, as the "delimiter" option.
[[gnu::noinline]] std::expected<void, QueryError> read_csv_delimiter(QueryParser& parser,
                                                                     std::vector<CommandArg>& args) {
  // The token is used without a null test; read_operands calls this only after seeing a quoted
  // name as the first argument.
  const Token* t = parser.peek();
  std::optional<std::string> delimiter = csv_delimiter(t->text);
  if (!delimiter) {
    return parse_refusal("csv takes one delimiter first: csv(\";\"), csv(\"tab\") \u2014 not " + debug_quote(t->text));
  }
  // Stored as an OptionArg, which check_options passes over, so the delimiter need not be among
  // the catalog's options.
  args.push_back(CommandArg{OptionArg{"delimiter", Value::text(std::move(*delimiter))}});
  parser.advance();
  return {};
}

// One operand, appended: on the way down this frame holds its slot only.
[[gnu::noinline]] std::expected<void, QueryError> read_operand(QueryParser& parser, std::vector<CommandArg>& args) {
  auto operand = parse_count_or_range_argument(parser);
  if (!operand) return failure_of<void>(operand);
  args.push_back(std::move(*operand));
  return {};
}

// Operands up to the option segment or the end of the list; the caller
// expects the ")".
[[gnu::noinline]] std::expected<void, QueryError> read_operands(QueryParser& parser, std::string_view name,
                                              std::vector<CommandArg>& args) {
  const bool group = name == "group";
  // Accepts "()" only. After a separator the loop does not come back to this test.
  if (parser.next_is(TokenKind::RParen)) return {};
  for (;;) {
    // Has to precede the operand readers, which would otherwise get the "-i" of "(x; -i)" as an
    // operand. The segment is always last, so its result is the result of the list.
    if (starts_option_segment(parser)) return read_option_segment(parser, name, args);
    if (const Token* t = parser.peek(); name == "csv" && args.empty() && t != nullptr &&
                                        t->kind == TokenKind::Name && t->quoted) {
      if (auto read = read_csv_delimiter(parser, args); !read) return read;
    } else if (group) {
      // The field reader is given args itself, so nothing is appended here.
      if (auto field = parse_record_field(parser, args, false); !field) return field;
    } else if (auto read = read_operand(parser, args); !read) {
      return read;
    }
    // The list simply stops at a token that is no separator; whether that token is the ")" is
    // checked in close_operands.
    if (!is_separator(parser.peek())) return {};
    parser.advance();
  }
}

std::expected<void, QueryError> check_options(std::string_view name, const std::vector<CommandArg>& args) {
  // May be null for a name the catalog does not hold; that matters only once an option is found
  // among the arguments.
  const BuiltinEntry* entry = find_builtin(name);
  for (const CommandArg& arg : args) {
    const auto* option = std::get_if<SegmentOptionArg>(&arg.node);
    if (option == nullptr) continue;
    if (entry == nullptr || entry->options.empty()) {
      return parse_refusal("'" + std::string(name) + "' takes no options; its parentheses hold operands ('" + option->name +
                    "' given)");
    }
    bool known = false;
    std::string listed;
    // Goes through all the options even after a match, because the message needs the complete
    // list, such as "-a -b".
    for (std::string_view o : entry->options) {
      known = known || o == option->name;
      if (!listed.empty()) listed += ' ';
      listed += o;
    }
    if (!known) {
      return parse_refusal("'" + std::string(name) + "' has no option '" + option->name + "' (its options: " + listed + ")");
    }
  }
  return {};
}

bool takes_range(std::string_view name) noexcept {
  // close_operands refuses a range for a name that is not listed here, so a new command that takes
  // "a..b" has to be added.
  constexpr std::array<std::string_view, 7> names{"top", "last", "first", "window", "substr", "bottom", "frequencies"};
  return is_one_of(name, names);
}

bool is_expression_arg(const CommandArg& arg) noexcept { return arg.kind() == CommandArgKind::Expression; }

std::expected<void, QueryError> check_name_rules(std::string_view name, const std::vector<CommandArg>& args) {
  if (is_one_of(name, {"dp", "f1", "corr", "delta", "kappa", "cosine", "recall", "spearman", "precision"})) {
    // Both arguments must have stayed expressions in argument_of; a number, a string or a list of
    // literals is refused even when the count is right.
    if (args.size() == 2 && is_expression_arg(args[0]) && is_expression_arg(args[1])) return {};
    return parse_refusal(fill("{} needs two value-expression keys: {}(:a; :b), {}(::x; ::y)", name));
  }
  if (is_one_of(name, {"std", "var", "stddev", "variance"})) {
    // i moves past an optional expression and then past the word sample, and the list passes when
    // nothing remains. "var(:a)" ends at 1 of 1; "var(:a; :b)" also ends at 1, but of 2, and is
    // refused.
    std::size_t i = 0;
    if (i < args.size() && is_expression_arg(args[i])) ++i;
    if (i < args.size()) {
      const std::string* word = literal_text_of(args[i]);
      if (word != nullptr && *word == "sample") ++i;
    }
    if (i == args.size()) return {};
    return parse_refusal(fill("{} takes only the word sample: {}, {}(sample)", name));
  }
  if (name == "encoding") {
    // The count is tested before args[0] is touched, so an empty list is not indexed; it ends as a
    // null label like an argument that is not text.
    const std::string* label = args.size() == 1 ? literal_text_of(args[0]) : nullptr;
    if (label == nullptr) return parse_refusal("encoding takes one label: encoding(windows-1251)");
    if (!encoding_for_label(*label)) {
      return parse_refusal("encoding: unknown label " + debug_quote(*label) +
                    " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, \u2026)");
    }
  }
  return {};
}

}  // namespace

namespace {

// Before the list: a retired name, then the "(".
[[gnu::noinline]] std::expected<void, QueryError> open_operands(QueryParser& parser, std::string_view name) {
  // Stands before the "(" is expected, so a retired name gets its own message and not one about
  // its operands.
  if (!is_library_qualified(name)) {
    if (std::optional<std::string> retired = retired_command_message(name)) return parse_refusal(std::move(*retired));
  }
  return expect_token(parser, Token::simple(TokenKind::LParen), "'(' after the command name");
}

// After the list: the ")", the options and the argument rules of the name.
[[gnu::noinline]] std::expected<void, QueryError> close_operands(QueryParser& parser, std::string_view name,
                                                                 const std::vector<CommandArg>& args) {
  // The list must be closed before its contents are judged, so a missing ")" is reported ahead of
  // a bad option or argument.
  if (auto close = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the command's operands");
      !close) {
    return close;
  }
  if (!is_library_qualified(name)) {
    if (auto checked = check_options(name, args); !checked) return checked;
  }
  // Not limited to built-ins: a library-qualified name outside the list is refused a range as
  // well.
  if (!takes_range(name)) {
    for (const CommandArg& arg : args) {
      if (arg.kind() == CommandArgKind::Span) {
        return parse_refusal("'" + std::string(name) + "' takes no range argument ('window(a..b)' does)");
      }
    }
  }
  return check_name_rules(name, args);
}

}  // namespace

std::expected<std::vector<CommandArg>, QueryError> parse_command_operands(QueryParser& parser,
                                                                          std::string_view name) {
  // The list is filled in place and is replaced by the error if a later step fails, so the caller
  // does not see a partial list.
  std::expected<std::vector<CommandArg>, QueryError> args{std::in_place};
  std::expected<void, QueryError> step = open_operands(parser, name);
  if (step) {
    // Inside the list a bare word is a value, not a command; the keys of
    // "group" are bodies and keep their commands.
    const std::uint64_t inside = name == "group" ? parser.operand_depth : parser.operand_depth + 1;
    // From depth 2, "top" reads its list at 3 and "group" at 2. The setting ends with the block,
    // before the ")" and the checks.
    DepthSetting operands(parser.operand_depth, inside);
    step = read_operands(parser, name, *args);
  }
  // Runs only after a successful read, so the first failure is the one reported.
  if (step) step = close_operands(parser, name, *args);
  if (!step) args = std::unexpected(std::move(step.error()));
  return args;
}

// ---------------------------------------------------------------- commands as operands
// Commands standing as operands: the call "name(x; a)", which pipes its first
// argument through the command, and the bare command word of a body, which
// runs on the seed value.

namespace {

std::expected<Expr, QueryError> call_operand_of(Call& call);

}  // namespace

std::expected<Expr, QueryError> parse_call_operand(QueryParser& parser) {
  auto call = parse_command(parser);
  if (!call) return failure_of<Expr>(call);
  // Handed over only when the call has been read, so the locals of the conversion are not on the
  // stack while nested operands are parsed.
  return call_operand_of(*call);
}

namespace {

// A read call as an operand: its first argument piped through the command.
[[gnu::noinline]] std::expected<Expr, QueryError> call_operand_of(Call& read) {
  Call* call = &read;
  const std::string& name = call->name;
  // Tested before the empty list is refused, because this name alone is complete without an
  // argument.
  if (name == "now") {
    if (!call->args.empty()) return parse_refusal("now() takes no arguments (it is the invocation instant)");
    return Expr(ExprNow{});
  }
  // Catches a retired name written without a "(", which parse_command lets through.
  if (std::optional<std::string> retired = retired_command_message(name)) return parse_refusal(std::move(*retired));
  // Also refuses the sigils, whose calls carry no arguments.
  if (call->args.empty()) {
    return parse_refusal("a call operand needs a first argument to ride as the topic ('" + name + "(x)' is '(x | " + name +
                  ")'); only now() is nullary");
  }
  // A reference into the vector: what it holds must be moved into input before the erase below
  // invalidates it.
  CommandArg& first = call->args.front();
  Expr input;
  if (auto* literal = std::get_if<LiteralArg>(&first.node)) {
    input = Expr(ExprLiteral{std::move(literal->value)});
  } else if (auto* expression = std::get_if<ExpressionArg>(&first.node)) {
    input = std::move(expression->expr);
  } else {
    return parse_refusal("'" + name + "(...)' as an operand cannot ride a range or an option as its topic");
  }
  // The topic must not reach the stage as an argument too: "first(x; 2)" becomes x piped through
  // first with only 2 left.
  call->args.erase(call->args.begin());
  // name refers into this Call, so it must not be read after the move.
  auto stage = build_command_stage(std::move(*call));
  if (!stage) return std::unexpected(std::move(stage.error()));
  std::vector<Push> stages;
  stages.push_back(std::move(*stage));
  return Expr(ExprPiped{make_expr(std::move(input)), std::move(stages)});
}

}  // namespace

std::expected<Expr, QueryError> parse_command_word_operand(QueryParser& parser) {
  std::optional<std::string> word = take_qualified_name(parser);
  if (!word) return std::unexpected(parse_error("expected a command name after '|'"));
  return parse_bare_command(parser, std::move(*word));
}

std::expected<Expr, QueryError> parse_bare_command(QueryParser& parser, std::string word) {
  const bool qualified = is_library_qualified(word);
  // Lets a retired word through, so that it is not reported as an unknown command.
  if (!qualified && find_builtin(word) == nullptr && !retired_command_message(word)) {
    return parse_refusal("'" + word + "' is not a command; a bare word in a body names one: quote a string \"" + word + "\"");
  }
  Call call;
  call.name = std::move(word);
  // The list is read only for a library-qualified word; a plain one goes on with empty args, and a
  // "(" after it stays unread.
  if (qualified && parser.next_is(TokenKind::LParen)) {
    auto args = parse_command_operands(parser, call.name);
    if (!args) return std::unexpected(std::move(args.error()));
    call.args = std::move(*args);
  }
  // Built before the pipes are parsed, so a fault in the command itself is reported ahead of one
  // further right.
  auto stage = build_command_stage(std::move(call));
  if (!stage) return std::unexpected(std::move(stage.error()));
  auto pipes = parse_expression_pipes(parser);
  if (!pipes) return std::unexpected(std::move(pipes.error()));
  std::vector<Push> stages;
  // One slot for the word's own stage, which must come first, and the rest for the pipes in source
  // order: two pipes make three stages, starting from the seed.
  stages.reserve(pipes->size() + 1);
  stages.push_back(std::move(*stage));
  for (Push& pipe : *pipes) stages.push_back(std::move(pipe));
  return Expr(ExprPiped{make_expr(ExprSeed{}), std::move(stages)});
}

}  // namespace nilvo

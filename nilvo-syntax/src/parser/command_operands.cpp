// A command's parenthesised operand list: operands, the shell-style option
// segment that stands last, the csv delimiter shorthand, and the argument
// rules of particular built-ins.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/commands.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stage_checks.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <array>
#include <utility>

namespace nilvo {

namespace {

// The name in every "{}" of the pattern.
std::string fill(std::string_view pattern, std::string_view name) {
  // One pass from left to right: "{}(:a; :b)" with "corr" gives "corr(:a; :b)". A '{' without a
  // '}' right after it is copied as it stands, and the inserted name is not scanned again.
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
  // The word must be glued to the dashes: "--name" opens the segment, "-- name" does not.
  if (t->kind == TokenKind::DashDash) return glued_word(parser.peek(1)) || parser.next_is(TokenKind::OptEq, 1);
  if (!is_unquoted_name(t)) return false;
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
  // One byte below 0x80 is exactly one ASCII character; an empty text or a character of several
  // bytes falls through to no delimiter.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return std::string(text);
  return std::nullopt;
}

std::expected<void, QueryError> read_option_segment(QueryParser& parser, std::string_view name,
                                                    std::vector<CommandArg>& args) {
  // A local, so it holds for the whole segment, option values included, and ends with whichever
  // return is taken.
  DepthRaise segment(parser.operand_depth);
  const std::string shell_form = fill(
      "in the option segment of '{}' every token is an option spelled as in the shell ('-i', '--name=value'); an "
      "operand stands before the segment",
      name);
  if (parser.at_end()) return parse_refusal(shell_form);
  for (;;) {
    const Token* t = parser.peek();
    // The void option jumps back here past the end-of-input test at the foot of the loop, so the
    // tokens can run out at this point.
    if (t == nullptr) return parse_refusal(shell_form);
    // The ")" is left unread, because parse_command_operands expects it after the list.
    if (t->kind == TokenKind::RParen) return {};
    if (is_separator(t)) {
      return parse_refusal(fill(
          "the options of '{}' stand last: write the operands before the option segment, '{}(operand; …; -opt "
          "--opt=value)'",
          name));
    }
    std::string option;
    if (t->kind == TokenKind::DashDash) {
      parser.advance();
      // The dashes stay part of the name. With no word glued on, the option is "--" itself, as in
      // "--=x".
      option = "--";
      if (glued_word(parser.peek())) {
        option += parser.peek()->text;
        parser.advance();
      }
    } else if (is_unquoted_name(t) && t->text.starts_with('-')) {
      option = t->text;
      parser.advance();
    } else {
      return parse_refusal(shell_form);
    }

    std::optional<Expr> value;
    if (parser.next_is(TokenKind::OptEq)) {
      parser.advance();
      // "-= -9" goes round the loop and reads "-9" as an option of its own; in "-=9" the glued
      // word would look like a value, so it is refused.
      if (option == "-") {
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
    // The name is stored with its dashes because check_options compares it, spelled that way, with
    // the catalog's entries.
    args.push_back(CommandArg{SegmentOptionArg{std::move(option), std::move(value)}});
    if (parser.at_end()) return parse_refusal(shell_form);
  }
}

// Operands up to the option segment or the end of the list; the caller
// expects the ")".
std::expected<void, QueryError> read_operands(QueryParser& parser, std::string_view name,
                                              std::vector<CommandArg>& args) {
  const bool group = name == "group";
  // Only the empty list ends here. Once a separator has been read, the loop goes on to another
  // operand or the option segment.
  if (parser.next_is(TokenKind::RParen)) return {};
  for (;;) {
    // Asked before each operand, the first included, so a list may hold options alone. The segment
    // runs to the ")", hence the direct return.
    if (starts_option_segment(parser)) return read_option_segment(parser, name, args);
    // The shorthand holds for a quoted first argument only; an unquoted or later one is read as an
    // ordinary operand.
    if (const Token* t = parser.peek(); name == "csv" && args.empty() && t != nullptr &&
                                        t->kind == TokenKind::Name && t->quoted) {
      std::optional<std::string> delimiter = csv_delimiter(t->text);
      if (!delimiter) {
        return parse_refusal("csv takes one delimiter first: csv(\";\"), csv(\"tab\") \u2014 not " + debug_quote(t->text));
      }
      args.push_back(CommandArg{OptionArg{"delimiter", Value::text(std::move(*delimiter))}});
      parser.advance();
    } else if (group) {
      if (auto field = parse_record_field(parser, args, false); !field) {
        return std::unexpected(std::move(field.error()));
      }
    } else {
      auto operand = parse_count_or_range_argument(parser);
      if (!operand) return std::unexpected(std::move(operand.error()));
      args.push_back(std::move(*operand));
    }
    // A token that is neither operand nor separator is no error here: the caller's test for ")"
    // reports it.
    if (!is_separator(parser.peek())) return {};
    parser.advance();
  }
}

std::expected<void, QueryError> check_options(std::string_view name, const std::vector<CommandArg>& args) {
  const BuiltinEntry* entry = find_builtin(name);
  for (const CommandArg& arg : args) {
    // The delimiter that csv's shorthand adds is an OptionArg, not a SegmentOptionArg, so it is
    // not looked up in the catalog's options.
    const auto* option = std::get_if<SegmentOptionArg>(&arg.node);
    if (option == nullptr) continue;
    // A name missing from the catalog fails only when an option was given; without options it
    // passes.
    if (entry == nullptr || entry->options.empty()) {
      return parse_refusal("'" + std::string(name) + "' takes no options; its parentheses hold operands ('" + option->name +
                    "' given)");
    }
    bool known = false;
    std::string listed;
    // The loop does not stop at a match, because the same pass builds the list of options for the
    // message.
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
  // A name that should accept "a..b" must be listed here, or parse_command_operands refuses the
  // range after reading it.
  constexpr std::array<std::string_view, 7> names{"top", "last", "first", "window", "substr", "bottom", "frequencies"};
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

bool is_expression_arg(const CommandArg& arg) noexcept { return arg.kind() == CommandArgKind::Expression; }

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) noexcept {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

std::expected<void, QueryError> check_name_rules(std::string_view name, const std::vector<CommandArg>& args) {
  if (is_one_of(name, {"dp", "f1", "corr", "delta", "kappa", "cosine", "recall", "spearman", "precision"})) {
    // Literals do not count as keys, so "corr(1; 2)" is refused although it has two arguments.
    if (args.size() == 2 && is_expression_arg(args[0]) && is_expression_arg(args[1])) return {};
    return parse_refusal(fill("{} needs two value-expression keys: {}(:a; :b), {}(::x; ::y)", name));
  }
  if (is_one_of(name, {"std", "var", "stddev", "variance"})) {
    // i counts the arguments accounted for: an optional expression, then optionally the word
    // sample. "std(:a; sample)" reaches 2 of 2 and passes; "std(sample; :a)" stops at 1 of 2 and
    // is refused. An empty list passes.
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
    // A wrong number of arguments and an argument that is not literal text both end as a null
    // label, so one message serves for both.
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

std::expected<std::vector<CommandArg>, QueryError> parse_command_operands(QueryParser& parser,
                                                                          std::string_view name) {
  // The tables of retired names and options describe built-ins, so a library-qualified name skips
  // both checks.
  const bool qualified = is_library_qualified(name);
  if (!qualified) {
    if (std::optional<std::string> retired = retired_command_message(name)) return parse_refusal(std::move(*retired));
  }
  if (auto open = expect_token(parser, Token::simple(TokenKind::LParen), "'(' after the command name"); !open) {
    return std::unexpected(std::move(open.error()));
  }
  std::vector<CommandArg> args;
  {
    // Inside the list a bare word is a value, not a command; the keys of
    // "group" are bodies and keep their commands.
    const std::uint64_t inside = name == "group" ? parser.operand_depth : parser.operand_depth + 1;
    // From depth 0, "top" reads its operands at 1 and "group" at 0. The block ends before the ")"
    // is expected, which confines the setting to the list.
    DepthSetting operands(parser.operand_depth, inside);
    if (auto read = read_operands(parser, name, args); !read) return std::unexpected(std::move(read.error()));
  }
  if (auto close = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the command's operands");
      !close) {
    return std::unexpected(std::move(close.error()));
  }
  if (!qualified) {
    if (auto checked = check_options(name, args); !checked) return std::unexpected(std::move(checked.error()));
  }
  // Applies to library-qualified names as well: whatever takes_range does not list gets no range.
  if (!takes_range(name)) {
    for (const CommandArg& arg : args) {
      if (arg.kind() == CommandArgKind::Span) {
        return parse_refusal("'" + std::string(name) + "' takes no range argument ('window(a..b)' does)");
      }
    }
  }
  // The argument rules come last, when the list is complete, so a syntax error or an unknown
  // option is reported before them.
  if (auto checked = check_name_rules(name, args); !checked) return std::unexpected(std::move(checked.error()));
  return args;
}

}  // namespace nilvo

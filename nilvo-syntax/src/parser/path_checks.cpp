// Small shared readers and checks of the path grammar: quantifier suffixes,
// the spaced ":" and the register ".", the unscoped-resolution test, the
// retired bare connective words, and token classes.

#include "nilvo-syntax/src/parser/paths.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace nilvo {

namespace {

// Compared byte for byte with the token text, so case and accents count: ".or." matches, ".OR."
// does not.
constexpr std::array<std::string_view, 7> union_words = {".o.", ".or.", ".ou.", ".ή.", ".η.", ".vel.", ".или."};

}  // namespace

bool is_union_word(const Token& token) noexcept {
  // A quoted ".or." is an ordinary name, which lets data with that spelling be queried.
  if (token.kind != TokenKind::Name || token.quoted) return false;
  for (std::string_view w : union_words) {
    if (token.text == w) return true;
  }
  return false;
}

bool at_union_operator(const QueryParser& parser) {
  const Token* t = parser.peek();
  return t != nullptr && (t->kind == TokenKind::PipePipe || is_union_word(*t));
}

bool is_step_starter(const Token* token) noexcept {
  if (token == nullptr) return false;
  const TokenKind k = token->kind;
  return is_tree_hop_token(k) || is_sibling_hop_token(k) || is_edge_hop_token(k) || k == TokenKind::LParen;
}

// Looks three tokens ahead and consumes nothing. "::" and a name are not enough: without a resolve
// or match operator in third place the answer is no, and the "::" can still be read as a
// projection.
bool peek_property_operator(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::ColonColon) || !parser.next_is(TokenKind::Name, 1)) return false;
  return parser.next_is(TokenKind::Resolve, 2) || parser.next_is(TokenKind::ValueMatch, 2) ||
         parser.next_is(TokenKind::ReverseResolve, 2);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept {
  // std::from_chars accepts no leading plus, so it is cut off here: "+7" gives 7, while "+" alone
  // becomes empty and gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text is all digits by now, so what fails here is overflow: 18446744073709551616, one above
  // the 64-bit maximum, gives none and not a wrapped value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Clamps to the signed maximum, because a plain cast of 9223372036854775808 would come out
// negative.
std::int64_t group_bound(std::uint64_t bound) noexcept {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(bound > most ? most : bound);
}

std::expected<std::optional<Quantifier>, QueryError> parse_quantifier_suffix(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<Quantifier>();
  if (t->kind == TokenKind::Quant) {
    // {5,2} is refused and {2,2} passes. An absent max means no upper bound, so there is nothing
    // to compare.
    if (t->max && *t->max < t->min) {
      return std::unexpected(parse_error("quantifier {" + std::to_string(t->min) + "," + std::to_string(*t->max) +
                                         "} has max below min"));
    }
    Quantifier q{t->min, t->max};
    parser.advance();
    return std::optional<Quantifier>(q);
  }
  // "*" and "+" arrive as name tokens, so the glued flag is what marks them as a suffix; one
  // without it, or a quoted one, is left unread for other rules.
  if (t->kind == TokenKind::Name && !t->quoted && t->glued && (t->text == "*" || t->text == "+")) {
    Quantifier q{t->text == "*" ? 0u : 1u, std::nullopt};
    parser.advance();
    return std::optional<Quantifier>(q);
  }
  return std::optional<Quantifier>();
}

std::expected<void, QueryError> expect_spaced_colon(QueryParser& parser, std::string_view what) {
  const Token* t = parser.peek();
  if (t != nullptr && t->kind == TokenKind::Colon && t->spaced) {
    parser.advance();
    return {};
  }
  // A colon without its spaces, or one the lexer took into a field token, gets the spacing hint,
  // as "expected ..." would not tell the user what to change.
  if (t != nullptr && (t->kind == TokenKind::Colon || t->kind == TokenKind::Field)) {
    return std::unexpected(parse_error("':' is an operator and takes a space on both sides: write ' : '"));
  }
  return std::unexpected(parse_error("expected " + std::string(what)));
}

std::expected<void, QueryError> expect_dot(QueryParser& parser, std::string_view after) {
  const Token* t = parser.peek();
  if (t != nullptr && t->kind == TokenKind::Name && t->text == ".") {
    parser.advance();
    return {};
  }
  return std::unexpected(parse_error("expected '.' after '" + std::string(after) + "'"));
}

// True as soon as one step at any group depth is a reverse resolve or value match without a scope;
// a scope on that step makes it harmless to this test, but its neighbours are still looked at.
bool walks_unscoped_reverse_resolution(const Step& step) {
  if (const auto* plain = std::get_if<PlainStep>(&step.node)) {
    const AxisKind k = plain->axis.kind;
    return (k == AxisKind::ReverseResolve || k == AxisKind::ValueMatch) && !plain->axis.scope.has_value();
  }
  if (const auto* group = std::get_if<GroupStep>(&step.node)) {
    // Groups nest only as deep as the parser let them (the nesting guard).
    for (const auto& alternative : group->alternatives) {
      for (const Step& inner : alternative) {
        if (walks_unscoped_reverse_resolution(inner)) return true;
      }
    }
  }
  return false;
}

// Only looks at the next token and never consumes it. "and" yields an error naming "&&" and
// ".and."; a quoted "and" passes as a name.
std::expected<void, QueryError> refuse_bare_word_operator(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return {};
  std::string_view replacement;
  if (t->text == "and") {
    replacement = "&&";
  } else if (t->text == "or") {
    replacement = "||";
  } else if (t->text == "not") {
    replacement = "!";
  } else {
    return {};
  }
  return std::unexpected(parse_error("the bare word '" + t->text + "' is retired: write '" +
                                     std::string(replacement) + "' (or the dotted '." + t->text + ".')"));
}

}  // namespace nilvo

#include "nilvo-syntax/src/lexer/readers.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <string>

namespace nilvo {

namespace {

std::string unterminated_quote(char32_t quote) {
  std::string m = "unterminated quoted name (";
  append_utf8(m, quote);
  m += "…)";
  return m;
}

// A single-quoted run inside a hole, copied verbatim through its closing
// quote; false when the text ends first.
bool copy_single_quoted(std::u32string_view cs, std::size_t& i, std::u32string& out) {
  out.push_back(cs[i++]);
  while (i < cs.size()) {
    const char32_t c = cs[i++];
    out.push_back(c);
    if (c == U'\'') return true;
  }
  return false;
}

// The hole text up to the `close` that balances `open`; `i` starts after
// the hole's opener and ends after its closer.
bool collect_hole(std::u32string_view cs, std::size_t& i, char32_t open, char32_t close, std::u32string& out) {
  std::size_t depth = 0;
  while (i < cs.size()) {
    const char32_t c = cs[i];
    if (c == U'\'') {
      if (!copy_single_quoted(cs, i, out)) return false;
      continue;
    }
    ++i;
    if (c == open) {
      ++depth;
    } else if (c == close) {
      if (depth == 0) return true;
      --depth;
    }
    out.push_back(c);
  }
  return false;
}

bool all_space(std::u32string_view s) {
  for (char32_t c : s) {
    if (!is_query_space(c)) return false;
  }
  return true;
}

void flush(std::u32string& buffer, std::vector<InterpPart>& parts) {
  if (buffer.empty()) return;
  parts.push_back(InterpPart::literal(to_utf8(buffer)));
  buffer.clear();
}

}  // namespace

std::expected<QuotedText, QueryError> read_quoted_text(std::u32string_view cs, std::size_t start, char32_t closer) {
  QuotedText result;
  std::u32string buffer;
  std::size_t i = start;
  while (true) {
    if (i >= cs.size()) {
      if (closer != end_of_text) return std::unexpected(lex_error(unterminated_quote(closer)));
      flush(buffer, result.parts);
      result.next = i;
      return result;
    }
    const char32_t c = cs[i];
    if (c == closer) {
      flush(buffer, result.parts);
      result.next = i + 1;
      return result;
    }
    const char32_t next = code_point_at(cs, i + 1);
    if (c == U'$' && next == U'{') {
      flush(buffer, result.parts);
      i += 2;
      std::u32string hole;
      if (!collect_hole(cs, i, U'{', U'}', hole)) {
        return std::unexpected(lex_error("unterminated interpolation '${…' (missing '}')"));
      }
      if (all_space(hole)) return std::unexpected(lex_error("empty interpolation '${}'"));
      result.parts.push_back(InterpPart::hole(to_utf8(hole)));
      continue;
    }
    if (c == U'(' && next == U',') {
      flush(buffer, result.parts);
      i += 2;
      std::u32string hole;
      if (!collect_hole(cs, i, U'(', U')', hole)) {
        return std::unexpected(lex_error("unterminated interpolation '(,…' (missing ')')"));
      }
      result.parts.push_back(InterpPart::hole(to_utf8(hole)));
      continue;
    }
    if (c == U'\\' && (next == U'"' || next == U'$' || next == U'(' || next == U'\\' || next == U'`')) {
      buffer.push_back(next);
      i += 2;
      continue;
    }
    buffer.push_back(c);
    ++i;
  }
}

std::optional<std::uint64_t> read_quantifier_number(std::u32string_view cs, std::size_t& i) {
  while (i < cs.size() && is_query_space(cs[i])) ++i;
  std::uint64_t value = 0;
  bool digits = false;
  bool overflow = false;
  while (i < cs.size() && is_ascii_digit(cs[i])) {
    const std::uint64_t d = cs[i] - U'0';
    if (value > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) value = value * 10 + d;
    digits = true;
    ++i;
  }
  while (i < cs.size() && is_query_space(cs[i])) ++i;
  if (!digits || overflow) return std::nullopt;
  return value;
}

std::expected<QuantifierBounds, QueryError> read_quantifier(std::u32string_view cs, std::size_t start,
                                                           char32_t closer) {
  const auto malformed = [closer] {
    return std::unexpected(lex_error(closer == U'}'
                                         ? "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"
                                         : "malformed rounded quantifier '(+…)': write (+m;n) or (+m;)"));
  };
  std::size_t i = start;
  const auto min = read_quantifier_number(cs, i);
  if (!min) return malformed();
  const char32_t c = code_point_at(cs, i);
  if (c == closer) return QuantifierBounds{*min, *min, i + 1};
  if (c == U',') {
    return std::unexpected(lex_error("the comma is retired in a quantifier: write {m;n} (rounded (+m;n))"));
  }
  if (c != U';') return malformed();
  ++i;
  const auto max = read_quantifier_number(cs, i);
  if (code_point_at(cs, i) != closer) return malformed();
  return QuantifierBounds{*min, max, i + 1};
}

std::expected<std::size_t, QueryError> read_substitution_literal(std::u32string_view cs, std::size_t s_index,
                                                                 std::vector<Token>& tokens) {
  std::u32string pattern, replacement;
  std::u32string* part = &pattern;
  std::size_t i = s_index + 2;
  while (true) {
    if (i >= cs.size()) return std::unexpected(lex_error("unterminated substitution 's/pat/repl/'"));
    const char32_t c = cs[i];
    if (c == U'\\' && code_point_at(cs, i + 1) == U'/') {
      part->push_back(U'/');
      i += 2;
      continue;
    }
    ++i;
    if (c == U'/') {
      if (part == &replacement) break;
      part = &replacement;
      continue;
    }
    part->push_back(c);
  }
  std::string mods;
  while (i < cs.size() && is_ascii_letter(cs[i])) mods += static_cast<char>(cs[i++]);
  tokens.push_back(Token::subst(to_utf8(pattern), to_utf8(replacement), std::move(mods)));
  return i;
}

}  // namespace nilvo

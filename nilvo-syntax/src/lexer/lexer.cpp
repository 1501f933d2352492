/*
 * Turns query text into tokens by dispatching on the character at the current position. lex_query
 * skips white space and calls lex_token, which picks a reader; the reader appends tokens to the
 * shared LexState and returns the index after what it read, or an error that ends the run. The
 * readers below leave the position alone: lex_query advances it and clears the spacing flag after
 * each token, and the next reader relies on both. Context comes from look-ahead, the last emitted
 * token and the bracket stack, so the same character can give different kinds.
 */
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include "nilvo-syntax/src/lexer/readers.hpp"

namespace nilvo {

// ---------------------------------------------------------------- the main loop

namespace {

using Scanned = std::expected<std::size_t, QueryError>;  // the index after the scan

Scanned lex_refusal(std::string message) { return std::unexpected(lex_error(std::move(message))); }

// The view points into s.chars and is valid only while that text is unchanged. It needs from <= to
// and from no greater than the text's length; an end past the text is clipped by substr.
std::u32string_view slice(const LexState& s, std::size_t from, std::size_t to) {
  return std::u32string_view(s.chars).substr(from, to - from);
}

// One token of `len` characters under the spacing rule.
Scanned spaced_operator(LexState& s, std::string_view op, TokenKind kind, std::size_t len) {
  // The character after the operator is looked up here because the rule covers both sides; at the
  // end of the text it becomes nullopt, which counts as white space. Nothing is emitted when the
  // check fails.
  const std::size_t after = s.pos + len;
  const std::optional<char32_t> next = after < s.chars.size() ? std::optional<char32_t>(s.chars[after]) : std::nullopt;
  if (auto ok = check_operator_spacing(op, !s.spaced, next); !ok) return std::unexpected(std::move(ok.error()));
  s.emit(Token::simple(kind));
  return after;
}

// The length is passed separately from the kind because spellings of different lengths share one
// kind: Backslash is emitted with 1 for "\" and with 3 for "/..".
Scanned simple(LexState& s, TokenKind kind, std::size_t len) {
  s.emit(Token::simple(kind));
  return s.pos + len;
}

// A sibling operator of `len` characters and its optional "?" or "!".
Scanned siblings(LexState& s, bool following, std::size_t len) {
  // The mark must touch the operator. "<<?" gives the flag '?' and consumes 3 characters; "<< ?"
  // gives the flag ' ' and consumes 2, leaving the "?" to become a token of its own.
  const char32_t mark = s.peek(len);
  const bool flagged = mark == U'?' || mark == U'!';
  const char32_t flag = flagged ? mark : U' ';
  s.emit(following ? Token::following_siblings(flag) : Token::preceding_siblings(flag));
  return s.pos + len + (flagged ? 1 : 0);
}

// A dash is a name character, so "a--b" and "a->b" would otherwise be read as one word. A single
// dash, as in "a-b", does not stop the word.
bool dash_stop(const LexState& s, std::size_t i) {
  return s.at(i) == U'-' && (s.at(i + 1) == U'-' || s.at(i + 1) == U'>');
}

// The end of a word for "/.." and "/...".
bool at_word_end(const LexState& s, std::size_t i) {
  return i >= s.chars.size() || !is_query_name_char(s.chars[i]) || dash_stop(s, i);
}

// Word characters from `from`, stopping before "--" or "->".
std::size_t sigil_word_end(const LexState& s, std::size_t from) {
  // There is no length test in the loop, so it needs s.at to give a non-name character past the
  // end. The result equals `from` when the word is empty, a case lex_dollar and lex_at both
  // handle.
  std::size_t i = from;
  while (is_query_name_char(s.at(i)) && !dash_stop(s, i)) ++i;
  return i;
}

bool date_time_tail_char(char32_t c) {
  return is_ascii_digit(c) || c == U'+' || c == U'-' || c == U'.' || c == U':' || c == U'Z';
}

// "DDDD-DD-DDT": a date-time word keeps its colons.
bool date_time_head(std::u32string_view w) {
  // Only the shape is tested, not the ranges, so "9999-99-99T" passes. Eleven characters are
  // required because indexes 0 to 10 are read without further bounds checks.
  if (w.size() < 11) return false;
  for (std::size_t k = 0; k < 11; ++k) {
    const char32_t c = w[k];
    const bool ok = k == 4 || k == 7 ? c == U'-' : k == 10 ? c == U'T' : is_ascii_digit(c);
    if (!ok) return false;
  }
  return true;
}

// Reads the longest word from s.pos, tracking what it has seen so that "," and ":" can join a
// number or a date-time but end any other word. The breaks come before the general name-character
// test because "*", "-" and "." are name characters that sometimes start an operator instead.
Scanned lex_word(LexState& s) {
  const std::size_t start = s.pos;
  std::size_t i = start;
  // Decimal-comma state: starts with a digit and holds only digits, ".", ","
  // and "_"; whether a separator was seen.
  const bool digit_start = is_ascii_digit(s.at(start));
  bool numeric = digit_start;
  bool separator = false;
  // Date-time state: everything after the first 11 characters is a digit,
  // "+", "-", ".", ":" or "Z".
  bool date_tail = true;
  // The flags are updated before i moves, since the date-time test needs the offset of c itself.
  // Characters must be added through this function, or the later decisions on "," and ":" would
  // use stale flags.
  const auto take = [&](char32_t c) {
    if (c == U',' || c == U'.') separator = true;
    if (!(is_ascii_digit(c) || c == U'.' || c == U',' || c == U'_')) numeric = false;
    if (i - start >= 11 && !date_time_tail_char(c)) date_tail = false;
    ++i;
  };
  while (i < s.chars.size()) {
    const char32_t c = s.chars[i];
    const char32_t next = s.at(i + 1);
    const bool empty = i == start;
    // Leaves "*=" whole for lex_star, so in "name*=" the word is "name" and the spacing rule can
    // then report the glued operator.
    if (c == U'*' && next == U'=') break;
    if (c == U'-') {
      if (next == U'-' || next == U'>') break;
      // "a-:b" ends the word at "a" so that "-:" becomes an arrow, while "a-::b" keeps the dash in
      // the word "a-" and leaves "::". The dash is accepted as a first character because lex_dash
      // sends "-:" and "-;" here after a glued "$" or "@".
      if (!empty && ((next == U':' && s.at(i + 2) != U':') || next == U';')) break;
    }
    // Splits "a../b" into "a", "..", "/" and "b". The test on the previous character lets the
    // break happen only at the first dot of a run, and the next word may start with that dot.
    if (c == U'.' && !empty && s.chars[i - 1] != U'.' && next == U'.' && s.at(i + 2) == U'/') break;
    if (c == U',') {
      const char32_t last = empty ? 0 : s.chars[i - 1];
      // A comma is a decimal point only between digits of a purely numeric word: "1_000,5" stays
      // one word. In "a,5" numeric is false, so the word ends at "a" and lex_comma judges the
      // comma.
      if (!empty && numeric && last != U'_' && last != U',' && last != U'.' && is_ascii_digit(next)) {
        // A second separator makes the number ambiguous: in "1,000,5" the first comma set the
        // flag, so the second is refused. "1.000,5" is refused the same way, because a dot sets
        // the flag too.
        if (separator) {
          std::string m = "'";
          m += to_utf8(slice(s, start, i));
          m += ",…': a thousands separator is written '_' (1_000_000); '.' and ',' are the decimal point";
          return lex_refusal(std::move(m));
        }
        take(c);
        continue;
      }
      break;
    }
    if (c == U':') {
      // The colon is kept only with a digit after it, a date-time head before it and nothing but
      // tail characters since. After "DDDD-DD-DDT10" the text ":30" joins the word; in "name:30"
      // the word ends and lex_colon takes over.
      if (date_tail && is_ascii_digit(next) && date_time_head(slice(s, start, i))) {
        take(c);
        continue;
      }
      break;
    }
    if (!is_query_name_char(c)) break;
    take(c);
  }
  // Guarantees progress: returning the start index would make lex_query call the same reader for
  // ever.
  if (i == start) ++i;  // every caller starts on a character the word takes
  const std::u32string_view word = slice(s, start, i);
  // Refuses "name.(" but accepts a lone "." before "(", which is shorter than 2, and a word ending
  // in "..", whose last two characters are both dots.
  if (word.size() >= 2 && word.back() == U'.' && word[word.size() - 2] != U'.' && s.at(i) == U'(') {
    std::string m = "a push dot is never glued to a name: write `";
    m += to_utf8(word.substr(0, word.size() - 1));
    m += " .(…)` (glued, the dot is part of the name)";
    return lex_refusal(std::move(m));
  }
  s.emit(s.name_here(word, false));
  return i;
}

// Needs at least one token, because it reads tokens.back(); lex_equals tests for an empty list
// first. "-n=5" matches by the option word, and "--depth=3" matches because the name is glued and
// the token before it is "--".
bool is_option_eq_target(const LexState& s) {
  const Token& prev = s.tokens.back();
  if (prev.kind != TokenKind::Name || prev.quoted) return false;
  if (prev.text == "-" || is_option_word(prev.text)) return true;
  return prev.glued && s.tokens.size() >= 2 && s.tokens[s.tokens.size() - 2].kind == TokenKind::DashDash;
}

// The characters that may stand directly before a Capsa colon: the end of a word, a quoted text or
// a bracketed group, or a backslash. White space is absent, so "x:.y" gives a Capsa while "x :.y"
// does not.
bool capsa_anchor(char32_t c) {
  return is_query_name_char(c) || c == U'"' || c == U'\'' || c == U')' || c == U'\\' || c == U']' || c == U'}';
}

Scanned lex_bang(LexState& s) {
  // "!==" must be tested first, since "!=" is its prefix and would leave a stray "=".
  if (s.looking_at("!==")) return spaced_operator(s, "!==", TokenKind::NotMatchEq, 3);
  if (s.looking_at("!=")) return spaced_operator(s, "!=", TokenKind::Ne, 2);
  if (s.peek(1) == U'~') return lex_refusal("'!~' is retired: the pattern comparison is '!==' ('!== (/…/)')");
  return simple(s, TokenKind::Bang, 1);
}

Scanned lex_double_quote(LexState& s) {
  auto text = read_quoted_text(s.chars, s.pos + 1, U'"');
  if (!text) return std::unexpected(std::move(text.error()));
  auto& parts = text->parts;
  // A quoted text without holes becomes a quoted Name, so later rules see the same kind as for a
  // plain word. An empty text has no parts and becomes a Name with empty text; a single part that
  // is a hole still becomes an Interp.
  if (parts.empty()) {
    s.emit(Token::name(std::string(), true, !s.spaced));
  } else if (parts.size() == 1 && parts[0].kind == InterpPart::Kind::Text) {
    s.emit(Token::name(std::move(parts[0].text), true, !s.spaced));
  } else {
    s.emit(Token::interp(std::move(parts)));
  }
  return text->next;
}

Scanned lex_dollar(LexState& s) {
  if (s.peek(1) == U'$') {
    const char32_t c2 = s.peek(2);
    const char32_t c3 = s.peek(3);
    if (c2 == U'_' && !(is_query_alnum(c3) || c3 == U'-' || c3 == U'_')) {
      return lex_refusal("'$$_' is retired: the served node is '_' ('_::prop', '_/child')");
    }
    // The short form "$$.name" expands to the tokens of a full mark form, closing RParen included,
    // although no bracket stands in the text. With no word after the dot the name is ".". The
    // bracket stack is untouched because nothing was opened on it.
    if (c2 == U'.') {
      const std::size_t end = sigil_word_end(s, s.pos + 3);
      const std::u32string_view word = slice(s, s.pos + 3, end);
      s.emit(Token::simple(TokenKind::MarkOpen));
      s.emit(Token::name(word.empty() ? std::string(".") : to_utf8(word), false, true));
      s.emit(Token::simple(TokenKind::RParen));
      return end;
    }
    if (c2 == U'/' || c2 == U':') {
      return lex_refusal("a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')");
    }
    if (c2 == U'_' && is_ascii_digit(c3)) return lex_refusal("'$$_N' is retired: the join's N-th node is '$$N'");
  }
  // Takes one "$" even when two follow each other; the second is read by the next call. "$$" is
  // therefore two Dollar tokens.
  return simple(s, TokenKind::Dollar, 1);
}

Scanned lex_percent(LexState& s) {
  // Both signs of "%%(" are emitted in one call because the placement check must run at the first
  // one. On the second, the preceding "%" would be neither white space nor a push dot and the
  // check would refuse it. The "(" is left for the next token.
  const bool twice = s.peek(1) == U'%' && s.peek(2) == U'(';
  if (s.peek(1) == U'(' || twice) {
    if (auto ok = check_record_sigil(s); !ok) return std::unexpected(std::move(ok.error()));
    s.emit(Token::simple(TokenKind::Percent));
    if (!twice) return s.pos + 1;
    s.emit(Token::simple(TokenKind::Percent));
    return s.pos + 2;
  }
  if (s.peek(1) == U'+') return simple(s, TokenKind::PercentPlus, 2);
  return simple(s, TokenKind::Percent, 1);
}

Scanned lex_single_quote(LexState& s) {
  // There is no escape: the name runs to the next single quote and cannot contain one.
  std::size_t i = s.pos + 1;
  while (i < s.chars.size() && s.chars[i] != U'\'') ++i;
  if (i >= s.chars.size()) return lex_refusal("unterminated quoted name ('…)");
  s.emit(s.name_here(slice(s, s.pos + 1, i), true));
  return i + 1;
}

// The meaning of ")" depends on what was opened last: a predicate closes as RBracket and a trait
// as Gt, so both forms reuse the kinds of "]" and ">". The popped entry must match the opening, or
// every later ")" would get the wrong kind.
Scanned lex_close_paren(LexState& s) {
  if (!s.brackets.empty()) {
    switch (s.brackets.back()) {
      case BracketKind::Paren:
        s.brackets.pop_back();
        return simple(s, TokenKind::RParen, 1);
      case BracketKind::Predicate:
        s.brackets.pop_back();
        return simple(s, TokenKind::RBracket, 1);
      case BracketKind::Trait:
        s.brackets.pop_back();
        s.emit(Token::gt(false, false));
        return s.pos + 1;
      // An open "[" is not closed by ")": the entry stays on the stack and a plain RParen is
      // emitted, as it is with an empty stack.
      case BracketKind::Square:
        break;
    }
  }
  return simple(s, TokenKind::RParen, 1);
}

Scanned lex_star(LexState& s) {
  // "*__" stands for "@" followed by a pipe, so it emits both tokens. The next character must not
  // continue a name: "*__x" is read as one word.
  if (s.looking_at("*__") && !is_query_name_char(s.peek(3))) {
    s.emit(Token::simple(TokenKind::At));
    s.emit(Token::simple(TokenKind::Pipe));
    return s.pos + 3;
  }
  if (s.looking_at("*=")) return spaced_operator(s, "*=", TokenKind::Contains, 2);
  // After white space "*(" opens a list just as "@(" does. Without white space the star remains a
  // word.
  if (s.peek(1) == U'(' && s.spaced) return simple(s, TokenKind::At, 1);
  return lex_word(s);
}

// A length of 0 means no append pipe was found and the plus begins a word such as "+5". Otherwise
// a "!" is consumed as well: "+__!" is 4 characters, "+|" is 2.
Scanned lex_plus(LexState& s) {
  std::size_t len = 0;
  if (s.peek(1) == U'|') {
    len = 2;
  } else if (s.looking_at("+__") && !is_query_name_char(s.peek(3))) {
    len = 3;
  }
  if (len == 0) return lex_word(s);
  const bool overwrite = s.peek(len) == U'!';
  s.emit(Token::append_pipe(overwrite));
  return s.pos + len + (overwrite ? 1 : 0);
}

Scanned lex_comma(LexState& s) {
  if (s.looking_at(",__") && !is_query_name_char(s.peek(3))) {
    s.emit(Token::simple(TokenKind::Dollar));
    s.emit(Token::simple(TokenKind::Pipe));
    return s.pos + 3;
  }
  // Decimal commas do not reach this point, because lex_word has already taken them. What remains
  // must be followed by white space or the end.
  if (s.at_end_or_space(s.pos + 1)) return simple(s, TokenKind::Comma, 1);
  return std::unexpected(misplaced_comma());
}

// Longer spellings come before their prefixes: "-->" and "--:" before "--", and "-;;" before "-;".
// A colon spelling is given up when a second colon follows, so "--::" is "--" and then "::". After
// a glued "$" or "@" the dash belongs to that sigil, so the forms with ":" or ";" are not read as
// operators.
Scanned lex_dash(LexState& s) {
  if (s.looking_at("-->")) return simple(s, TokenKind::Resolve, 3);
  if (s.looking_at("--:") && s.peek(3) != U':') {
    if (s.glued_to_dollar_or_at()) return simple(s, TokenKind::DashDash, 2);
    return simple(s, TokenKind::ReverseResolve, 3);
  }
  if (s.looking_at("--")) return simple(s, TokenKind::DashDash, 2);
  if (s.looking_at("-:") && s.peek(2) != U':') {
    if (s.glued_to_dollar_or_at()) return lex_word(s);
    return simple(s, TokenKind::ArrowIn, 2);
  }
  if (s.looking_at("-;;")) {
    if (s.glued_to_dollar_or_at()) return lex_word(s);
    return siblings(s, false, 3);
  }
  if (s.looking_at("-;")) {
    if (s.glued_to_dollar_or_at()) return lex_word(s);
    return simple(s, TokenKind::PrevSibling, 2);
  }
  if (s.looking_at("->")) return simple(s, TokenKind::ArrowOut, 2);
  return lex_word(s);
}

Scanned lex_slash(LexState& s) {
  if (s.looking_at("//")) return simple(s, TokenKind::SlashSlash, 2);
  // The dots count as a hop only if the word ends after them: "/..x" is a Slash followed by the
  // word "..x". In "/..-->" the dash sequence ends the word, so the hop is still recognised.
  if (s.looking_at("/...") && at_word_end(s, s.pos + 4)) return simple(s, TokenKind::BackslashBackslash, 4);
  if (s.looking_at("/..") && at_word_end(s, s.pos + 3)) return simple(s, TokenKind::Backslash, 3);
  return simple(s, TokenKind::Slash, 1);
}

// The arrows are tried before the plain colon, but not in front of a digit, so ":-5" is a Colon
// and then the word "-5". The runs of colons are tested from four down to two, since each is a
// prefix of the longer one.
Scanned lex_colon(LexState& s) {
  if (s.looking_at(":--") && !is_ascii_digit(s.peek(3))) return simple(s, TokenKind::Resolve, 3);
  if (s.looking_at(":-") && s.peek(2) != U'-' && !is_ascii_digit(s.peek(2))) {
    return simple(s, TokenKind::ArrowOut, 2);
  }
  if (s.looking_at(":=:")) return simple(s, TokenKind::Correlate, 3);
  const char32_t c1 = s.peek(1);
  if (is_query_alnum(c1) || c1 == U'_') return simple(s, TokenKind::Field, 1);
  // Looks at the raw character before the colon, not at the last token, so that white space
  // between them rules the Capsa out. ":(*.)" is a longer spelling with the same text as ":@.".
  if (s.pos > 0 && capsa_anchor(s.chars[s.pos - 1])) {
    if (s.looking_at(":(*.)")) {
      s.emit(Token::capsa("@."));
      return s.pos + 5;
    }
    // Counts the characters between the colon and the word, dot included. For "x:%.ab" the colon
    // is at 1 and the count is 2, so the word starts at 4, and the text from 2 to 6 is "%.ab". The
    // word may be empty.
    std::size_t sigils = 0;
    if (s.looking_at(":.")) {
      sigils = 1;
    } else if (s.looking_at(":@.") || s.looking_at(":%.")) {
      sigils = 2;
    } else if (s.looking_at(":%%.")) {
      sigils = 3;
    }
    if (sigils > 0) {
      std::size_t i = s.pos + 1 + sigils;
      while (is_query_alnum(s.at(i)) || s.at(i) == U'_') ++i;
      s.emit(Token::capsa(to_utf8(slice(s, s.pos + 1, i))));
      return i;
    }
  }
  if (s.looking_at("::::")) return simple(s, TokenKind::SemiSemiSemi, 4);
  if (s.looking_at(":::")) {
    s.emit(Token::simple(TokenKind::ColonColonColon));
    const char32_t sigil = s.peek(3);
    // ":::@name" gives two tokens with one span; the sigil stays in the name. Without a letter
    // after the sigil only the colons are consumed.
    if ((sigil == U'@' || sigil == U'%') && is_query_letter(s.peek(4))) {
      std::size_t i = s.pos + 4;
      while (is_query_alnum(s.at(i)) || s.at(i) == U'-' || s.at(i) == U'_') ++i;
      s.emit(Token::name(to_utf8(slice(s, s.pos + 3, i)), false, true));
      return i;
    }
    return s.pos + 3;
  }
  if (s.looking_at("::;")) {
    const char32_t c3 = s.peek(3);
    if (is_query_alnum(c3) || c3 == U'"' || c3 == U'\'' || c3 == U'_') {
      return lex_refusal("'::;' is retired: adapter metadata is '::::'");
    }
  }
  if (s.looking_at("::")) return simple(s, TokenKind::ColonColon, 2);
  s.emit(Token::colon(s.spaced && s.at_end_or_space(s.pos + 1)));
  return s.pos + 1;
}

Scanned lex_semi(LexState& s) {
  if (s.looking_at(";-")) return simple(s, TokenKind::NextSibling, 2);
  if (s.looking_at(";;-")) return siblings(s, true, 3);
  if (s.looking_at(";;;")) return lex_refusal("';;;' is retired: adapter metadata is '::::'");
  return simple(s, TokenKind::Semi, 1);
}

Scanned lex_less(LexState& s) {
  if (s.looking_at("<--") && !is_ascii_digit(s.peek(3))) return simple(s, TokenKind::ReverseResolve, 3);
  if (s.looking_at("<-")) {
    // "x <-5" compares with a negative number, so only "<" is consumed and "-5" is left for the
    // next word. The spaced flag is false because the dash follows directly.
    if (is_ascii_digit(s.peek(2))) {
      s.emit(Token::lt(false, s.spaced));
      return s.pos + 1;
    }
    return simple(s, TokenKind::ArrowIn, 2);
  }
  if (s.looking_at("<<")) return siblings(s, false, 2);
  // "<=>" must precede "<=", which is its prefix. A lone "<" is not held to the spacing rule; its
  // white space on each side is recorded in the token instead.
  if (s.looking_at("<=>")) return simple(s, TokenKind::Correlate, 3);
  if (s.looking_at("<=")) return spaced_operator(s, "<=", TokenKind::Le, 2);
  if (s.peek(1) == U'~') return lex_refusal("'<~' is retired: write '<--'");
  s.emit(Token::lt(s.at_end_or_space(s.pos + 1), s.spaced));
  return s.pos + 1;
}

Scanned lex_equals(LexState& s) {
  if (s.peek(1) == U'~') return lex_refusal("'=~' is retired: the pattern comparison is '==' ('== (/…/)')");
  if (s.peek(1) == U'>') return simple(s, TokenKind::ValueMatch, 2);
  if (s.peek(1) == U'=') return spaced_operator(s, "==", TokenKind::MatchEq, 2);
  // Keeps is_option_eq_target from reading the back of an empty list. An "=" that opens the query
  // is also exempt from the spacing rule.
  if (s.tokens.empty()) return simple(s, TokenKind::Eq, 1);
  if (!s.spaced && is_option_eq_target(s)) return simple(s, TokenKind::OptEq, 1);
  return spaced_operator(s, "=", TokenKind::Eq, 1);
}

Scanned lex_greater(LexState& s) {
  if (s.looking_at(">=")) return spaced_operator(s, ">=", TokenKind::Ge, 2);
  if (s.looking_at(">>")) return siblings(s, true, 2);
  // Runs after ">=" and ">>", so only a lone ">" directly inside a trait is refused.
  if (s.top_is(BracketKind::Trait)) return lex_refusal("a '(:' trait closes with ')', not '>'");
  s.emit(Token::gt(s.at_end_or_space(s.pos + 1), s.spaced));
  return s.pos + 1;
}

Scanned lex_question(LexState& s) {
  if (s.looking_at("?=")) return spaced_operator(s, "?=", TokenKind::QuestionEq, 2);
  if (s.looking_at("??")) return spaced_operator(s, "??", TokenKind::Coalesce, 2);
  s.emit(Token::question(s.spaced && s.at_end_or_space(s.pos + 1)));
  return s.pos + 1;
}

Scanned lex_at(LexState& s) {
  if (s.peek(1) == U'(') {
    if (auto ok = check_list_sigil(s); !ok) return std::unexpected(std::move(ok.error()));
    return simple(s, TokenKind::At, 1);
  }
  const bool after_slash = s.previous_is(TokenKind::Slash) || s.previous_is(TokenKind::SlashSlash) ||
                           s.previous_is(TokenKind::Backslash) || s.previous_is(TokenKind::BackslashBackslash);
  if (after_slash && is_query_name_char(s.peek(1))) {
    const std::size_t end = sigil_word_end(s, s.pos + 1);
    // In "/@--x" the dash is a name character, yet the word stops at once before "--". The empty
    // word falls through to a plain At; otherwise the name keeps its "@", as in "/@id".
    if (end > s.pos + 1) {
      s.emit(s.name_here(slice(s, s.pos, end), false));
      return end;
    }
  }
  return simple(s, TokenKind::At, 1);
}

Scanned lex_close_square(LexState& s) {
  // Predicates and traits open with a parenthesis, so "]" must not close them even though a
  // predicate's own closing token is RBracket. With a parenthesis on top, or nothing, the token is
  // emitted and the stack stays as it is.
  if (s.top_is(BracketKind::Predicate)) return lex_refusal("a '(?' predicate closes with ')', not ']'");
  if (s.top_is(BracketKind::Trait)) return lex_refusal("a '(:' trait closes with ')', not ']'");
  if (s.top_is(BracketKind::Square)) s.brackets.pop_back();
  return simple(s, TokenKind::RBracket, 1);
}

// "__" is a pipe only when no name character follows, so "__x" remains a word. A lone underscore
// is a Name before "(" or after a glued "$" or "@", and the Driver elsewhere.
Scanned lex_underscore(LexState& s) {
  const char32_t next = s.peek(1);
  if (next == U'_' && !is_query_name_char(s.peek(2))) return simple(s, TokenKind::Pipe, 2);
  if (is_query_name_char(next) || next == U'(') return lex_word(s);
  if (s.glued_to_dollar_or_at()) {
    s.emit(Token::name("_", false, true));
    return s.pos + 1;
  }
  return simple(s, TokenKind::Driver, 1);
}

Scanned lex_backtick(LexState& s) {
  auto text = read_quoted_text(s.chars, s.pos + 1, U'`');
  if (!text) return std::unexpected(std::move(text.error()));
  // Unlike a double-quoted text, this stays a Shell token even without holes, so it is not
  // confused with a name.
  s.emit(Token::shell(std::move(text->parts)));
  return text->next;
}

Scanned lex_brace(LexState& s) {
  auto q = read_quantifier(s.chars, s.pos + 1, U'}');
  if (!q) return std::unexpected(std::move(q.error()));
  s.emit(Token::quant(q->min, q->max));
  return q->next;
}

Scanned lex_tilde(LexState& s) {
  if (s.peek(1) == U'>') return lex_refusal("'~>' is retired: write '-->'");
  if (s.peek(1) == U'(') return lex_refusal("'~(…)' is retired: the regex literal is '(/…/)'");
  return lex_refusal("'~' is not an operator: the regex literal is '(/…/)', the resolution '-->'");
}

// Needs s.pos to be inside the text. Characters with a case here are tried as operators first, and
// their readers fall back to lex_word where the character may also start a word; letters, digits
// and dots without a case get there through the default.
Scanned lex_token(LexState& s) {
  const char32_t c = s.chars[s.pos];
  switch (c) {
    case U'!': return lex_bang(s);
    case U'"': return lex_double_quote(s);
    case U'#': return simple(s, TokenKind::Hash, 1);
    case U'$': return lex_dollar(s);
    case U'%': return lex_percent(s);
    case U'&':
      if (s.looking_at("&&")) return spaced_operator(s, "&&", TokenKind::AmpAmp, 2);
      return simple(s, TokenKind::Amp, 1);
    case U'\'': return lex_single_quote(s);
    case U'(': return lex_open_paren(s);
    case U')': return lex_close_paren(s);
    case U'*': return lex_star(s);
    case U'+': return lex_plus(s);
    case U',': return lex_comma(s);
    case U'-': return lex_dash(s);
    case U'/': return lex_slash(s);
    case U':': return lex_colon(s);
    case U';': return lex_semi(s);
    case U'<': return lex_less(s);
    case U'=': return lex_equals(s);
    case U'>': return lex_greater(s);
    case U'?': return lex_question(s);
    case U'@': return lex_at(s);
    case U'[':
      // Recorded so that lex_close_square can tell which opening its "]" answers.
      s.brackets.push_back(BracketKind::Square);
      return simple(s, TokenKind::LBracket, 1);
    case U'\\':
      if (s.peek(1) == U'\\') return simple(s, TokenKind::BackslashBackslash, 2);
      return simple(s, TokenKind::Backslash, 1);
    case U']': return lex_close_square(s);
    case U'^': return simple(s, TokenKind::Caret, 1);
    case U'_': return lex_underscore(s);
    case U'`': return lex_backtick(s);
    case U's':
      // "s/" is a substitution only directly after a Pipe token, which "__" also produces.
      // Elsewhere "s/x" is the word "s", a Slash and the word "x".
      if (s.peek(1) == U'/' && s.previous_is(TokenKind::Pipe)) {
        return read_substitution_literal(s.chars, s.pos, s.tokens);
      }
      return lex_word(s);
    case U'{': return lex_brace(s);
    case U'|':
      if (s.peek(1) == U'|') return spaced_operator(s, "||", TokenKind::PipePipe, 2);
      return simple(s, TokenKind::Pipe, 1);
    case U'~': return lex_tilde(s);
    default:
      break;
  }
  if (is_query_name_char(c)) return lex_word(s);
  std::string m = "operator '";
  append_utf8(m, c);
  m += "' is not implemented yet";
  return std::unexpected(unsupported_error(std::move(m)));
}

}  // namespace

// Built from the constant, so the text follows a change of the limit.
std::string nesting_message() {
  return "query nested more than " + std::to_string(max_nesting_depth) + " levels deep";
}

bool is_query_name_char(char32_t c) noexcept {
  return is_query_alnum(c) || c == U'*' || c == U'+' || c == U'-' || c == U'.' || c == U'_';
}

bool is_option_word(std::string_view text) {
  // The length test guarantees that cs is not empty when cs[0] is read. The first byte is ASCII,
  // so cutting it off cannot split a code point. "-5" and "--x" fail because a letter must come
  // right after the dash.
  if (text.size() < 2 || text[0] != '-') return false;
  const std::u32string cs = to_code_points(text.substr(1));
  if (!is_query_letter(cs[0])) return false;
  for (char32_t c : cs) {
    if (!(is_query_letter(c) || is_query_digit(c) || c == U'-' || c == U'_')) return false;
  }
  return true;
}

std::expected<void, QueryError> check_operator_spacing(std::string_view op, bool glued,
                                                       std::optional<char32_t> next) {
  // `glued` speaks only for the side before the operator, and `next` for the side after it. Both
  // must hold: "a ==b" and "a== b" are refused alike.
  if (!glued && (!next || is_query_space(*next))) return {};
  std::string m = "'";
  m += op;
  m += "' is an operator and takes a space on both sides: write ' ";
  m += op;
  m += " '";
  return std::unexpected(lex_error(std::move(m)));
}

std::expected<LexedQuery, QueryError> lex_query(std::string_view text) {
  LexState s;
  s.chars = to_code_points(text);
  // A token takes at least one character; most take two or more with the
  // white space around them.
  s.tokens.reserve(s.chars.size() / 2 + 1);
  std::vector<TokenSpan> spans;
  spans.reserve(s.chars.size() / 2 + 1);
  // Each pass either skips one white space character or reads one spelling. The spaced flag
  // survives a run of white space and is cleared only after a token, so a reader sees whether
  // anything separated it from the previous one.
  while (s.pos < s.chars.size()) {
    if (is_query_space(s.chars[s.pos])) {
      s.spaced = true;
      ++s.pos;
      continue;
    }
    const std::size_t first = s.tokens.size();
    const std::size_t start = s.pos;
    auto next = lex_token(s);
    if (!next) return std::unexpected(std::move(next.error()));
    // A spelling can emit several tokens, and each gets the span of the whole spelling: "$$.a"
    // adds three tokens that all cover 0 to 4. This keeps spans and tokens the same length.
    for (std::size_t k = first; k < s.tokens.size(); ++k) spans.push_back({start, *next});
    s.pos = *next;
    s.spaced = false;
  }
  return LexedQuery{std::move(s.tokens), std::move(spans)};
}

std::expected<std::vector<Token>, QueryError> lex_query_tokens(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  return std::move(lexed->tokens);
}

// ---------------------------------------------------------------- placement checks
// Placement checks: sigils glued to a word and commas without a space.
// The retired spellings are refused at their dispatch in the main loop.

namespace {

// False at the start of the query, where no token precedes.
bool previous_in(const LexState& s, std::initializer_list<TokenKind> kinds) {
  const Token* prev = s.previous();
  if (prev == nullptr) return false;
  for (TokenKind k : kinds) {
    if (prev->kind == k) return true;
  }
  return false;
}

// The name characters without ".", so that the backward walk in check_record_sigil stops at a push
// dot instead of running over it.
bool sigil_word_char(char32_t c) {
  return is_query_alnum(c) || c == U'*' || c == U'+' || c == U'-' || c == U'_';
}

}  // namespace

std::expected<void, QueryError> check_record_sigil(const LexState& s) {
  const std::size_t p = s.pos;
  if (p == 0 || is_query_space(s.chars[p - 1])) return {};
  // "@%(…)" is the record list, written glued as the value writer writes it.
  if (s.chars[p - 1] == U'@' && s.previous_is(TokenKind::At)) return {};
  // Back over the word before "%" only: a push dot there (".name%(", "x.%(")
  // places the record.
  std::size_t j = p;
  while (j > 0 && sigil_word_char(s.chars[j - 1])) --j;
  // A single dot before the word is a push dot; two are not. In ".name%(" the walk stops at j = 1
  // and passes, whereas in "a..b%(" it stops at j = 3 with dots at 2 and 1, and the token test
  // below decides.
  if (j > 0 && s.chars[j - 1] == U'.' && (j == 1 || s.chars[j - 2] != U'.')) return {};
  if (previous_in(s, {TokenKind::LParen, TokenKind::Comma, TokenKind::Contains, TokenKind::Semi})) return {};
  return std::unexpected(
      lex_error("a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'"));
}

// Stricter than the record check: a push dot does not place a list, so ".name@(" is refused. The
// tokens accepted below let a list stand directly after an opening or a separator, as in "(@(…))".
std::expected<void, QueryError> check_list_sigil(const LexState& s) {
  const std::size_t p = s.pos;
  if (p == 0 || is_query_space(s.chars[p - 1])) return {};
  if (previous_in(s, {TokenKind::LParen, TokenKind::IdAnchorOpen, TokenKind::Comma, TokenKind::Semi})) return {};
  return std::unexpected(lex_error("a list literal follows whitespace: write ' @(…)'"));
}

QueryError misplaced_comma() {
  return lex_error(
      "a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' ('f(a; b)')");
}

}  // namespace nilvo

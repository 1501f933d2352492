/*
 * Turns quoted texts, quantifiers, substitutions and the parenthesis forms of a query into tokens,
 * working on code point indices and answering where lexing resumes. lex_open_paren is the decision
 * at "(": it tries the retired spellings, the short forms, regex, trait, predicate, shell literal
 * and rounded quantifier in that order, and falls back to a plain parenthesis. The order matters,
 * since an earlier form can claim text that a later one would also take. Tokens and open brackets
 * collect in the shared LexState, which also keeps the trait scanner and the last failed regex
 * attempt so that long texts are not scanned again. Holes in quoted and shell texts are cut out as
 * raw source and checked for depth, not parsed here.
 */
#include "nilvo-syntax/src/lexer/readers.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <string>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- quoted texts, quantifiers and substitutions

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
  // `i` must be on the opening quote, which is copied first so that the loop cannot take it for
  // the closing one. A backslash has no meaning in the run.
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
  // Nested pairs stay in the text and the final closer is dropped: from "${a{b}c}" the inner "{"
  // raises depth to 1, its "}" lowers it to 0, and the last "}" ends the hole with "a{b}c".
  // Brackets inside a single-quoted run are not counted. On false, `out` holds a partial text that
  // the callers discard.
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

// Whether the holes inside a hole's text nest no deeper than the limit when
// the nested parses lex them: inside a hole a '"' or '`' opens a text, and
// inside a text "${" and "(," open a hole one level deeper. One pass with a
// stack of its own, so a text nested a million levels costs its length and
// no more; the parser would refuse such a query anyway, after lexing every level.
bool holes_nest_within_limit(std::u32string_view hole) {
  struct Level {
    char32_t open;   // U'{' or U'(' for a hole; 0 for a text
    char32_t close;  // the hole's closer, or the text's closing quote
    std::size_t balance = 0;
  };
  // The bottom level stands for the hole being checked and is never popped, so `levels.back()`
  // stays valid even when the text has surplus closers.
  std::vector<Level> levels{{U'{', U'}', 0}};  // the hole itself, one level in
  // Counts hole levels only. Text levels sit on the same stack but do not use up the limit.
  std::size_t holes = 1;
  std::size_t i = 0;
  while (i < hole.size()) {
    // A reference into the vector: a push or pop below may invalidate it, so nothing may read
    // `top` after one in the same round.
    Level& top = levels.back();
    const char32_t c = hole[i];
    if (top.open == 0) {  // in a text
      const char32_t next = code_point_at(hole, i + 1);
      // The same five escapes as in read_quoted_text. They are tested before the closing quote and
      // the hole openers, so an escaped quote does not end the text and "\${" opens no hole.
      if (c == U'\\' && (next == U'"' || next == U'$' || next == U'(' || next == U'\\' || next == U'`')) {
        i += 2;
      } else if (c == top.close) {
        levels.pop_back();
        ++i;
      } else if ((c == U'$' && next == U'{') || (c == U'(' && next == U',')) {
        // The count includes the hole about to open, so exactly max_nesting_depth levels pass and
        // the next one is refused.
        if (++holes > max_nesting_depth) return false;
        levels.push_back(c == U'$' ? Level{U'{', U'}', 0} : Level{U'(', U')', 0});
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (c == U'\'') {  // a single-quoted run, as the hole's reader skips it
      const std::size_t closing = hole.find(U'\'', i + 1);
      // Nothing after an unclosed quote can open another hole, so the depth found so far decides.
      if (closing == std::u32string_view::npos) return true;
      i = closing + 1;
      continue;
    }
    ++i;
    if (c == top.open) {
      ++top.balance;
    } else if (c == top.close) {
      // A closer first pays off an opener of the same kind seen in this hole; only with none
      // outstanding does it end the hole and return to the text around it.
      if (top.balance > 0) {
        --top.balance;
      } else if (levels.size() > 1) {
        levels.pop_back();
        --holes;
      }
    } else if (c == U'"' || c == U'`') {
      levels.push_back(Level{0, c, 0});
    }
  }
  return true;
}

// True for an empty text too, so "${}" and "${ }" get the same refusal.
bool all_space(std::u32string_view s) {
  for (char32_t c : s) {
    if (!is_query_space(c)) return false;
  }
  return true;
}

// Called before each hole and at the end, which keeps literals and holes in source order: "a${x}b"
// gives literal "a", hole "x", literal "b". Empty buffers add no part, so neighbouring holes have
// nothing between them.
void flush(std::u32string& buffer, std::vector<InterpPart>& parts) {
  if (buffer.empty()) return;
  parts.push_back(InterpPart::literal(to_utf8(buffer)));
  buffer.clear();
}

}  // namespace

// At each position the closer is tested first, then the two hole openers, then the escapes;
// anything else is literal text. An escaped closer does not end the text, because the escape
// branch steps over both characters at the backslash.
std::expected<QuotedText, QueryError> read_quoted_text(std::u32string_view cs, std::size_t start, char32_t closer) {
  QuotedText result;
  std::u32string buffer;
  std::size_t i = start;
  while (true) {
    if (i >= cs.size()) {
      if (closer != end_of_text) return std::unexpected(lex_error(unterminated_quote(closer)));
      flush(buffer, result.parts);
      // With `end_of_text` there is no closing character to step over, so `next` is the length of
      // the text, not one past it.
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
      // Checked here, before the hole's text is handed on, because the nested parses would
      // otherwise lex every level before the depth was noticed.
      if (!holes_nest_within_limit(hole)) return std::unexpected(lex_error(nesting_message()));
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
      if (!holes_nest_within_limit(hole)) return std::unexpected(lex_error(nesting_message()));
      result.parts.push_back(InterpPart::hole(to_utf8(hole)));
      continue;
    }
    // A backslash before any other character falls through and is kept, so "\n" stays two
    // characters. Stepping over the escaped character is also what keeps "\${x}" literal: "$" goes
    // to the buffer and the scan resumes at "{".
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
    // Tests before multiplying, since the unsigned product would wrap silently. With value
    // 1844674407370955161, a digit 5 still fits (the bound is the same number), while a digit 6
    // lowers the bound to 1844674407370955160 and sets the flag. The remaining digits are still
    // consumed, so `i` ends after the number either way.
    if (value > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) value = value * 10 + d;
    digits = true;
    ++i;
  }
  while (i < cs.size() && is_query_space(cs[i])) ++i;
  if (!digits || overflow) return std::nullopt;
  return value;
}

// "{3}" gives min and max 3, "{2;5}" gives 2 and 5, and "{2;}" gives min 2 with no max. White
// space around the numbers is skipped by read_quantifier_number, so the closer and ";" tests see
// the next significant character.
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
  // The comma gets its own message ahead of the general one, so that the old spelling is answered
  // with the new one.
  if (c == U',') {
    return std::unexpected(lex_error("the comma is retired in a quantifier: write {m;n} (rounded (+m;n))"));
  }
  if (c != U';') return malformed();
  ++i;
  const auto max = read_quantifier_number(cs, i);
  if (code_point_at(cs, i) != closer) return malformed();
  return QuantifierBounds{*min, max, i + 1};
}

// `part` points at the text being filled and moves from pattern to replacement at the first
// unescaped "/"; the second one ends the loop. "s/a\/b/c/g" gives pattern "a/b", replacement "c"
// and mods "g".
std::expected<std::size_t, QueryError> read_substitution_literal(std::u32string_view cs, std::size_t s_index,
                                                                 std::vector<Token>& tokens) {
  std::u32string pattern, replacement;
  std::u32string* part = &pattern;
  std::size_t i = s_index + 2;
  while (true) {
    if (i >= cs.size()) return std::unexpected(lex_error("unterminated substitution 's/pat/repl/'"));
    const char32_t c = cs[i];
    // Only the escaped delimiter loses its backslash; other backslashes stay in the text as
    // written.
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
  // Takes the whole run of ASCII letters without checking which modifiers exist.
  std::string mods;
  while (i < cs.size() && is_ascii_letter(cs[i])) mods += static_cast<char>(cs[i++]);
  tokens.push_back(Token::subst(to_utf8(pattern), to_utf8(replacement), std::move(mods)));
  return i;
}

// ---------------------------------------------------------------- parenthesis forms

namespace {

// Marks indices in `closing_` that hold no "(" or a "(" that is never closed.
constexpr std::size_t none = static_cast<std::size_t>(-1);

bool is_flag_letter(char32_t c) { return c == U'i' || c == U'm' || c == U's' || c == U'x'; }

// Characters that make "(:…)" a plain group rather than a trait.
bool refused_in_trait(char32_t c) {
  switch (c) {
    case U'"': case U'#': case U'$': case U'%': case U'\'': case U'*': case U'+':
    case U',': case U'/': case U';': case U'<': case U'=': case U'>': case U'?':
    case U'@': case U'[': case U']': case U'^': case U'{': case U'}': case U'~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<RegexLiteral> read_regex_literal(std::u32string_view cs, std::size_t start, bool flags_allowed) {
  std::size_t stopped = 0;
  return read_regex_literal(cs, start, flags_allowed, stopped);
}

std::optional<RegexLiteral> read_regex_literal(std::u32string_view cs, std::size_t start, bool flags_allowed,
                                               std::size_t& stopped) {
  std::u32string pattern;
  std::size_t i = start;
  while (i < cs.size()) {
    const char32_t c = cs[i];
    if (c == U'\\') {
      if (i + 1 >= cs.size()) {
        pattern.push_back(c);
        ++i;
        continue;
      }
      // Escapes are taken in pairs: "\/" becomes "/", and any other pair keeps its backslash. In
      // "(/a\\/)" the two backslashes are one pair, so the "/" after them can still close the
      // literal.
      if (cs[i + 1] != U'/') pattern.push_back(c);
      pattern.push_back(cs[i + 1]);
      i += 2;
      continue;
    }
    if (c == U'\n') {
      stopped = i;
      return std::nullopt;
    }
    // A "/" ends the literal only when ")" follows, directly or after flags. "(/ab/i)" gives
    // "(?i)ab"; "(/a/b/)" gives "a/b", as its first "/" is followed by "b". Without
    // `flags_allowed`, "/i)" is no end and the scan goes on.
    if (c == U'/') {
      std::size_t j = i + 1;
      if (flags_allowed) {
        while (is_flag_letter(code_point_at(cs, j))) ++j;
      }
      if (code_point_at(cs, j) == U')') {
        std::string out;
        if (j > i + 1) {
          out = "(?";
          out += to_utf8(cs.substr(i + 1, j - i - 1));
          out += ')';
        }
        out += to_utf8(pattern);
        return RegexLiteral{std::move(out), j + 1};
      }
      // Not the end: the "/" and any letters after it are pattern characters.
    }
    pattern.push_back(c);
    ++i;
  }
  stopped = cs.size();
  return std::nullopt;
}

// `refused_before_` is a running count with one entry more than the text, so the refused
// characters in [a, b) are the difference of two entries. `chars_` is a view: the text must stay
// in place and unchanged while the scanner is used.
TraitScanner::TraitScanner(std::u32string_view cs)
    : closing_(cs.size(), none), refused_before_(cs.size() + 1, 0), chars_(cs) {
  std::vector<std::size_t> open;
  std::size_t refused = 0;
  std::size_t bar_run = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const char32_t c = cs[i];
    // Stored before `c` is judged, so that entry i leaves out character i itself.
    refused_before_[i] = refused;
    if (c == U'(') {
      open.push_back(i);
    } else if (c == U')' && !open.empty()) {
      closing_[open.back()] = i;
      open.pop_back();
    }
    // A "-" counts as refused only after white space: "a -b" is refused, "a-b" is not.
    if (refused_in_trait(c) || (c == U'-' && i > 0 && is_query_space(cs[i - 1]))) ++refused;
    // "||" is the or of traits; a bar left over from pairing is a pipe.
    if (c == U'|') {
      ++bar_run;
      // Decided at the last bar of a run: "||" leaves nothing over, while "|" and "|||" each leave
      // one bar and count once.
      if (code_point_at(cs, i + 1) != U'|' && bar_run % 2 == 1) ++refused;
    } else {
      bar_run = 0;
    }
  }
  refused_before_[cs.size()] = refused;
}

// `start - 2` is the index of the "(", which the guard above it keeps from wrapping. In "(:a=b)"
// start is 2 and the ")" is at 5; the count is 0 before index 2 and 1 before index 5 because of
// "=", so the answer is false. An empty, unclosed or cut-off form counts as a trait.
bool TraitScanner::opens_trait(std::size_t start) const {
  if (start >= chars_.size() || chars_[start] == U')') return true;
  if (start < 2) return true;
  const std::size_t close = closing_[start - 2];
  if (close == none) return true;
  return refused_before_[close] == refused_before_[start];
}

// Scans the whole text on every call, which is why lex_open_paren keeps one scanner in the state
// instead.
bool opens_trait(std::u32string_view cs, std::size_t start) { return TraitScanner(cs).opens_trait(start); }

std::expected<ShellBody, QueryError> read_shell_literal_body(std::u32string_view cs, std::size_t start) {
  const auto unterminated = [] {
    return std::unexpected(lex_error("unterminated shell literal '(;…)': no balancing ')'"));
  };
  ShellBody result;
  std::size_t depth = 0;
  std::size_t i = start;
  while (i < cs.size()) {
    const char32_t c = cs[i];
    // Quoted runs are copied with their quotes and without escapes, so a ")" inside one neither
    // closes the literal nor changes the depth.
    if (c == U'"' || c == U'\'') {
      result.body.push_back(c);
      ++i;
      while (true) {
        if (i >= cs.size()) return unterminated();
        const char32_t q = cs[i++];
        result.body.push_back(q);
        if (q == c) break;
      }
      continue;
    }
    // An escaped ")" outside quotes enters the body bare and leaves the depth alone. Other escapes
    // are kept, because lex_open_paren passes the body on to read_quoted_text.
    if (c == U'\\' && code_point_at(cs, i + 1) == U')') {
      result.body.push_back(U')');
      i += 2;
      continue;
    }
    ++i;
    if (c == U'(') {
      ++depth;
    } else if (c == U')') {
      if (depth == 0) {
        result.next = i;
        return result;
      }
      --depth;
    }
    result.body.push_back(c);
  }
  return unterminated();
}

// The decision at "(".

namespace {

bool short_word_char(char32_t c) {
  return is_query_alnum(c) || c == U'*' || c == U'+' || c == U'-' || c == U'.' || c == U'@' || c == U'_';
}

// False for an empty word, so the "." of "((.))" is not taken for a dot with digits.
bool all_ascii_digits(std::u32string_view w) {
  if (w.empty()) return false;
  for (char32_t c : w) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

bool all_name_run(std::u32string_view w) {
  if (w.empty()) return false;
  for (char32_t c : w) {
    if (!is_query_alnum(c) && c != U'_') return false;
  }
  return true;
}

bool is_base_step_kind(TokenKind k) {
  return is_tree_hop_token(k) || is_sibling_hop_token(k) || k == TokenKind::Gt || k == TokenKind::Lt ||
         is_edge_hop_token(k) || k == TokenKind::Resolve || k == TokenKind::ValueMatch ||
         k == TokenKind::ReverseResolve;
}

// The last argument marks the name as having no white space before it, which ties it to the sigil
// emitted just ahead.
Token short_name(std::u32string_view text) { return Token::name(to_utf8(text), false, true); }

// "((" word "))". Every word has a double form once the "))" is there.
std::size_t emit_double_form(LexState& s, std::u32string_view w, std::size_t end) {
  // The empty word must go first because later branches read w[0], and "0" must precede the digit
  // test, which would accept it. "((3))" gives two Dollars and the name 3, "((.3))" a mark around
  // 3, and "((x))" a mark around x. Both ends of the form are consumed here, so `brackets` is not
  // touched.
  if (w.empty()) {
    s.emit(Token::simple(TokenKind::Caret));
  } else if (w == U"0") {
    s.emit(Token::simple(TokenKind::Driver));
  } else if (all_ascii_digits(w)) {
    s.emit(Token::simple(TokenKind::Dollar));
    s.emit(Token::simple(TokenKind::Dollar));
    s.emit(short_name(w));
  } else if (w[0] == U'*' || w[0] == U'@') {
    s.emit(Token::simple(TokenKind::MarkOpen));
    s.emit(Token::simple(TokenKind::At));
    if (w.size() > 1) s.emit(short_name(w.substr(1)));
    s.emit(Token::simple(TokenKind::RParen));
  } else if (w[0] == U'.' && all_ascii_digits(w.substr(1))) {
    s.emit(Token::simple(TokenKind::MarkOpen));
    s.emit(short_name(w.substr(1)));
    s.emit(Token::simple(TokenKind::RParen));
  } else {
    s.emit(Token::simple(TokenKind::MarkOpen));
    s.emit(short_name(w));
    s.emit(Token::simple(TokenKind::RParen));
  }
  return end;
}

// "(" word ")"; false when the word has no single form.
bool emit_single_form(LexState& s, std::u32string_view w) {
  // Answers true so that the cases below can return it directly.
  const auto pair = [&s](TokenKind sigil, std::u32string_view name) {
    s.emit(Token::simple(sigil));
    s.emit(short_name(name));
    return true;
  };
  // `w` must not be empty. "(*)" gives At and "*", "(12)" Dollar and "12", "(.a)" Dollar and ".a"
  // with its dot, "(=x!)" Amp, "x" and Bang, "(,x)" Dollar and "x". Nothing is emitted before a
  // false answer, since the caller then tries other forms on the same text.
  if (w == U"*.") return pair(TokenKind::At, U".");
  if (w == U"*-") return pair(TokenKind::At, U"-");
  if (w == U"*") return pair(TokenKind::At, U"*");
  if (w == U"-" || w == U"." || w == U"_") return pair(TokenKind::Dollar, w);
  if (w.size() > 1 && w[0] == U'.') return pair(TokenKind::Dollar, w);
  if (all_ascii_digits(w)) return pair(TokenKind::Dollar, w);
  if (w[0] == U'=') {
    const std::u32string_view run = w.substr(1);
    if (!run.empty() && run.back() == U'!' && all_name_run(run.substr(0, run.size() - 1))) {
      pair(TokenKind::Amp, run.substr(0, run.size() - 1));
      s.emit(Token::simple(TokenKind::Bang));
      return true;
    }
    if (all_name_run(run)) return pair(TokenKind::Amp, run);
    return false;
  }
  if (w[0] == U',' && all_name_run(w.substr(1))) return pair(TokenKind::Dollar, w.substr(1));
  return false;
}

// Where the word of a short form at `s.pos` ends.
std::size_t short_word_end(const LexState& s, bool is_double) {
  const std::size_t word_start = is_double ? s.pos + 2 : s.pos + 1;
  std::size_t i = word_start;
  const char32_t lead = is_double ? 0 : s.at(word_start);
  if (lead == U',' || lead == U'=') ++i;
  while (short_word_char(s.at(i))) ++i;
  // The "!" joins the word only right before ")": "(=x!)" yields "=x!", while in "(=x!y)" the word
  // stops at "!" and no short form results.
  if (lead == U'=' && s.at(i) == U'!' && s.at(i + 1) == U')') ++i;
  return i;
}

// "((" word "))" at `s.pos`.
bool double_form_ahead(const LexState& s) {
  if (s.at(s.pos + 1) != U'(') return false;
  const std::size_t i = short_word_end(s, true);
  return s.at(i) == U')' && s.at(i + 1) == U')';
}

std::optional<std::size_t> short_form(LexState& s) {
  const std::size_t p = s.pos;
  const bool is_double = s.at(p + 1) == U'(';
  const std::size_t word_start = is_double ? p + 2 : p + 1;
  const std::size_t i = short_word_end(s, is_double);
  // The view is made from `s.chars` before cutting; `substr` on the string itself would return a
  // temporary and leave `word` dangling.
  const std::u32string_view word = std::u32string_view(s.chars).substr(word_start, i - word_start);
  if (is_double) {
    if (s.at(i) != U')' || s.at(i + 1) != U')') return std::nullopt;
    return emit_double_form(s, word, i + 2);
  }
  if (word.empty() || s.at(i) != U')') return std::nullopt;
  if (!emit_single_form(s, word)) return std::nullopt;
  return i + 1;
}

// "(+" then only digits and ";" up to the first ")", one ";", a digit.
bool rounded_quantifier_ahead(const LexState& s, std::size_t i) {
  // "(+2;5)" and "(+2;)" pass, "(+2)" does not and stays a plain group. "(+;5)" passes as well and
  // is then refused by read_quantifier for its missing minimum.
  std::size_t semis = 0, digits = 0;
  for (; i < s.chars.size(); ++i) {
    const char32_t c = s.chars[i];
    if (c == U')') return semis == 1 && digits > 0;
    if (c == U';') {
      ++semis;
    } else if (is_ascii_digit(c)) {
      ++digits;
    } else {
      return false;
    }
  }
  return false;
}

// Catches "(;2;5)", whose body is "2;5", so that the quantifier spelling can be pointed out. A
// body without digits, such as ";", is not caught.
bool only_quantifier_chars(std::u32string_view body) {
  bool digit = false;
  for (char32_t c : body) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (c != U';') {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool LexState::glued_to_call_head() const {
  if (spaced || tokens.empty()) return false;
  switch (tokens.back().kind) {
    case TokenKind::Dollar:
    case TokenKind::Colon:
    case TokenKind::Field:
    case TokenKind::Capsa:
    case TokenKind::Name:
      return true;
    case TokenKind::Bang:
      // A "!" continues a call head only after a name, as in "name!(".
      return tokens.size() >= 2 && tokens[tokens.size() - 2].kind == TokenKind::Name;
    default:
      return false;
  }
}

// A "?" or "!" counts as part of the step it directly follows; the index test guards the look at
// the token before it.
bool LexState::is_step_token(std::size_t index) const {
  if (index >= tokens.size()) return false;
  const TokenKind k = tokens[index].kind;
  if (is_base_step_kind(k)) return true;
  return (k == TokenKind::Question || k == TokenKind::Bang) && index > 0 &&
         is_base_step_kind(tokens[index - 1].kind);
}

std::expected<std::size_t, QueryError> lex_open_paren(LexState& s) {
  const std::size_t p = s.pos;
  const std::u32string_view cs = s.chars;

  // Must come before the short forms: "_" is a short word character, so "((_7))" would otherwise
  // become a mark named "_7".
  if (s.looking_at("((_)") || [&] {
        if (!s.looking_at("((_")) return false;
        std::size_t i = p + 3;
        while (is_ascii_digit(s.at(i))) ++i;
        return i > p + 3 && s.at(i) == U')' && s.at(i + 1) == U')';
      }()) {
    return std::unexpected(
        lex_error("'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"));
  }

  // Directly after a call head, "(" opens arguments, so the short forms, regex and shell literals
  // are skipped. White space between the two lifts this.
  const bool glued = s.glued_to_call_head();
  if (!glued) {
    if (s.looking_at("((!")) {
      s.emit(Token::simple(TokenKind::IdAnchorOpen));
      // One token stands for two parentheses, so two entries are pushed to match the two ")" that
      // close them.
      s.brackets.push_back(BracketKind::Paren);
      s.brackets.push_back(BracketKind::Paren);
      return p + 3;
    }
    // "@((" word "))": the list's own parenthesis, then one item in parentheses, not a double form.
    if (!s.spaced && !s.tokens.empty() && s.tokens.back().kind == TokenKind::At && double_form_ahead(s)) {
      // Consumes just the two openers; the word and its closers are left to the following rounds
      // of the lexer.
      for (int twice = 0; twice < 2; ++twice) {
        s.brackets.push_back(BracketKind::Paren);
        s.emit(Token::simple(TokenKind::LParen));
      }
      return p + 2;
    }
    if (const auto end = short_form(s)) return *end;
  }

  if (s.peek(1) == U'/' && s.peek(2) != U'/' && !glued) {
    const bool flags_allowed = s.tokens.empty() || !s.is_step_token(s.tokens.size() - 1);
    // A failed attempt read every character up to where it gave up in step
    // with any later attempt that starts inside that stretch (the "(/" of
    // the later one is no escape), so the later one fails the same way.
    const bool known_to_fail =
        s.regex_failed && p + 2 <= s.regex_failed_until && (s.regex_failed_with_flags || !flags_allowed);
    std::size_t stopped = 0;
    if (!known_to_fail) {
      if (auto literal = read_regex_literal(cs, p + 2, flags_allowed, stopped)) {
        s.emit(Token::regex(std::move(literal->pattern)));
        return literal->next;
      }
      // Remembered for `known_to_fail`, so that many "(/" in one stretch do not each read to its
      // end. After a failure that stopped at 40, a "(/" at 10 is skipped and one at 50 is tried. A
      // failure with flags covers both modes, as flags only add ways to end; one without flags
      // says nothing about an attempt that allows them.
      s.regex_failed = true;
      s.regex_failed_until = stopped;
      s.regex_failed_with_flags = flags_allowed;
    }
  }

  if (s.peek(1) == U':' && s.peek(2) != U'-' && s.peek(2) != U':' &&
      (!glued || (s.tokens.size() >= 2 && s.is_step_token(s.tokens.size() - 2)))) {
    // Built once per text over a view of `s.chars`, so that string must not change from here on.
    if (!s.traits) s.traits.emplace(cs);
    // When the answer is no, none of the later forms starts with ":", so the text ends up as a
    // plain parenthesis.
    if (s.traits->opens_trait(p + 2)) {
      s.brackets.push_back(BracketKind::Trait);
      s.emit(Token::lt(false, s.spaced));
      return p + 2;
    }
  }

  if (s.peek(1) == U'?') {
    // The token is a LBracket although the text has "(", so the stack entry is what records how
    // this bracket was written.
    s.brackets.push_back(BracketKind::Predicate);
    s.emit(Token::simple(TokenKind::LBracket));
    return p + 2;
  }

  if (s.peek(1) == U';' && !glued) {
    auto body = read_shell_literal_body(cs, p + 2);
    if (!body) return std::unexpected(std::move(body.error()));
    if (only_quantifier_chars(body->body)) {
      return std::unexpected(lex_error("the rounded quantifier is (+m;n) — (;…) is the shell literal"));
    }
    // Second pass, over the extracted body. `text->next` is an index into that body, so the
    // position returned below has to come from `body->next`, which counts in the query.
    auto text = read_quoted_text(body->body, 0, end_of_text);
    if (!text) return std::unexpected(std::move(text.error()));
    s.emit(Token::shell(std::move(text->parts)));
    return body->next;
  }

  if (s.peek(1) == U'+' && rounded_quantifier_ahead(s, p + 2)) {
    auto q = read_quantifier(cs, p + 2, U')');
    if (!q) return std::unexpected(std::move(q.error()));
    s.emit(Token::quant(q->min, q->max));
    return q->next;
  }

  s.brackets.push_back(BracketKind::Paren);
  s.emit(Token::simple(TokenKind::LParen));
  return p + 1;
}

}  // namespace nilvo

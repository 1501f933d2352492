// jq's whole grammar, recognised only: it tells valid jq that the translation
// does not carry (refused as unsupported) from text jq itself rejects (a
// syntax error). It follows jq's own parser: its tokens, its precedence
// levels, with the assignment and comparison operators non-associative, and
// object values that are terms unless parenthesised. Where jq's releases
// differ it takes the wider form, so valid jq is never called a syntax error.

#include "nilvo-jq/src/lib/jq.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <string>

namespace nilvo {

namespace {

// The parser decides on these kinds and, for Keyword, Punct and Op, on the text as well. Plain
// string text yields no token: "a\(.b)c" becomes StrStart, InterpOpen, Field, InterpClose, StrEnd.
enum class G : std::uint8_t {
  End,
  Dot,        // .
  Rec,        // ..
  Field,      // .name
  Ident,      // name, module::name
  Keyword,    // text: the word
  Variable,   // $name, $__loc__
  Number,
  Format,     // @name
  StrStart,   // "
  StrEnd,     // the closing "
  InterpOpen, // \( inside a string
  InterpClose,
  Punct,      // text: one of [ ] ( ) { } , : ; ? |
  Op,         // text: the operator
};

// The offset is an index into the decoded code points, not into the UTF-8 bytes, and error
// positions use the same count.
struct GToken {
  G kind = G::End;
  std::string text;
  std::size_t offset = 0;
};

// These words come out of the lexer as Keyword, so they cannot be called as functions. After "$"
// or "." the list is not consulted, which leaves .and and $__loc__ as ordinary Field and Variable
// tokens.
constexpr std::string_view keywords[] = {"as",    "def",    "if",      "then",   "elif",    "else",   "end",
                                         "reduce", "foreach", "try",    "catch", "label",  "import", "include",
                                         "and",   "or",     "__loc__", "module", "break"};

bool is_keyword(std::string_view word) {
  for (std::string_view keyword : keywords)
    if (word == keyword) return true;
  return false;
}

bool name_start(char32_t c) noexcept { return c == U'_' || is_ascii_letter(c); }
bool name_char(char32_t c) noexcept { return c == U'_' || is_ascii_letter(c) || is_ascii_digit(c); }
bool hex_digit(char32_t c) noexcept {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// Holds the decoded source, the read position and the tokens so far. The stack of open strings and
// interpolations is needed because they nest: "a\("b")" has a string inside an interpolation
// inside a string.
struct GLexer {
  std::u32string chars;
  std::size_t at = 0;
  std::vector<GToken> tokens;
  // One entry per open string or interpolation: true for a string, false for
  // an interpolation, with the parentheses open inside it.
  std::vector<std::pair<bool, std::size_t>> open;

  // Lookahead may ask for a position behind the last character, so this goes through code_point_at
  // and does not index chars directly.
  char32_t peek(std::size_t ahead = 0) const noexcept { return code_point_at(chars, at + ahead); }
  // Cuts the token's text at the current position and then moves past it, so at must still stand
  // on the token's first character when this is called.
  void emit(G kind, std::size_t length) {
    tokens.push_back(GToken{kind, slice(at, at + length), at});
    at += length;
  }
  std::string slice(std::size_t from, std::size_t to) const {
    return to_utf8(std::u32string_view(chars).substr(from, to - from));
  }
};

std::optional<JqError> fail(std::string message, std::size_t offset) {
  return JqError::syntax(std::move(message), offset);
}

// Inside a string: text and escapes up to the closing quote or an interpolation.
// Where a name read from `end` stops, a module's parts included (a::b, $a::b).
std::size_t name_end(const GLexer& lx, std::size_t end) {
  while (true) {
    while (name_char(code_point_at(lx.chars, end))) ++end;
    // The character after "::" must be able to start a name. So a::b is one name, while in a:b, as
    // in an object, the name ends at a.
    if (code_point_at(lx.chars, end) == U':' && code_point_at(lx.chars, end + 1) == U':' &&
        name_start(code_point_at(lx.chars, end + 2))) {
      end += 2;
      continue;
    }
    return end;
  }
}

// Called with the position behind the opening quote or behind an interpolation's closing
// parenthesis. It emits StrEnd or InterpOpen and changes the stack to match, which tells
// lex_grammar how to read what follows.
std::optional<JqError> lex_string_part(GLexer& lx) {
  while (true) {
    if (lx.at >= lx.chars.size()) return fail("unterminated string", lx.at);
    const char32_t c = lx.peek();
    if (c == U'"') {
      lx.emit(G::StrEnd, 1);
      lx.open.pop_back();
      return std::nullopt;
    }
    if (c != U'\\') {
      ++lx.at;
      continue;
    }
    const char32_t escaped = lx.peek(1);
    if (escaped == U'(') {
      lx.emit(G::InterpOpen, 2);
      // The string's own entry stays below this one, so closing the interpolation resumes the
      // string.
      lx.open.emplace_back(false, 0);
      return std::nullopt;
    }
    if (escaped == U'u') {
      // Checks the four digits at positions 2 to 5 behind the backslash. Surrogate pairs are not
      // examined; each half passes on its own.
      for (std::size_t i = 2; i < 6; ++i)
        if (!hex_digit(lx.peek(i))) return fail("invalid \\u escape", lx.at);
      lx.at += 6;
      continue;
    }
    if (std::u32string_view(U"\"\\/bfnrt").find(escaped) == std::u32string_view::npos)
      return fail("invalid escape", lx.at);
    lx.at += 2;
  }
}

// Takes digits, an optional fraction and an optional exponent. The digits before the point may be
// missing, since lex_one also sends ".5" here.
std::optional<JqError> lex_number(GLexer& lx) {
  const std::size_t from = lx.at;
  std::size_t end = from;
  while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
  if (code_point_at(lx.chars, end) == U'.') {
    ++end;
    while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
  }
  const char32_t e = code_point_at(lx.chars, end);
  if (e == U'e' || e == U'E') {
    std::size_t exponent = end + 1;
    const char32_t sign = code_point_at(lx.chars, exponent);
    if (sign == U'+' || sign == U'-') ++exponent;
    // The exponent is taken only if a digit follows. In "1e" the number ends after 1, and e is
    // read next as a name.
    if (is_ascii_digit(code_point_at(lx.chars, exponent))) {
      end = exponent;
      while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
    }
  }
  lx.emit(G::Number, end - from);
  return std::nullopt;
}

// Reads one token outside a string. The caller has already skipped blanks and comments and made
// sure that a character is left.
std::optional<JqError> lex_one(GLexer& lx) {
  const char32_t c = lx.peek();
  const char32_t d = lx.peek(1);
  if (c == U'"') {
    lx.emit(G::StrStart, 1);
    lx.open.emplace_back(true, 0);
    return std::nullopt;
  }
  if (c == U'.') {
    // The tests after a dot depend on the second character: ".." is Rec, ".5" a number, ".a" a
    // Field, and anything else leaves a single Dot.
    if (d == U'.') {
      lx.emit(G::Rec, 2);
      return std::nullopt;
    }
    if (is_ascii_digit(d)) return lex_number(lx);
    if (name_start(d)) {
      // Only name characters are taken, without "::", so a Field is a single name.
      std::size_t end = lx.at + 2;
      while (name_char(code_point_at(lx.chars, end))) ++end;
      lx.emit(G::Field, end - lx.at);
      return std::nullopt;
    }
    lx.emit(G::Dot, 1);
    return std::nullopt;
  }
  if (is_ascii_digit(c)) return lex_number(lx);
  if (name_start(c)) {
    // The whole name is compared with the keywords, so a module-qualified name such as a::if
    // remains an Ident.
    const std::size_t end = name_end(lx, lx.at);
    std::string word = lx.slice(lx.at, end);
    const G kind = is_keyword(word) ? G::Keyword : G::Ident;
    lx.emit(kind, end - lx.at);
    return std::nullopt;
  }
  if (c == U'$') {
    // Blanks between "$" and the name are accepted and stay in the token's text, so "$ a" is one
    // Variable token.
    std::size_t end = lx.at + 1;
    while (is_query_space(code_point_at(lx.chars, end))) ++end;
    if (!name_start(code_point_at(lx.chars, end))) return fail("'$' without a name", lx.at);
    end = name_end(lx, end);
    lx.emit(G::Variable, end - lx.at);
    return std::nullopt;
  }
  if (c == U'@') {
    std::size_t end = lx.at + 1;
    while (name_char(code_point_at(lx.chars, end))) ++end;
    if (end == lx.at + 1) return fail("'@' without a name", lx.at);
    lx.emit(G::Format, end - lx.at);
    return std::nullopt;
  }
  // Operators, longest first.
  static constexpr std::u32string_view operators[] = {U"?//", U"//=", U"!=", U"==", U"//", U"|=", U"+=", U"-=",
                                                      U"*=",  U"/=",  U"%=", U"<=", U">=", U"=",  U"<",  U">",
                                                      U"+",   U"-",   U"*",  U"/",  U"%"};
  const std::u32string_view rest = std::u32string_view(lx.chars).substr(lx.at);
  // The first match wins, so order matters: with "/" ahead of "//=", the text a //= 1 would break
  // into three operators.
  for (std::u32string_view op : operators)
    if (rest.starts_with(op)) {
      lx.emit(G::Op, op.size());
      return std::nullopt;
    }
  if (std::u32string_view(U"[](){},:;?|").find(c) != std::u32string_view::npos) {
    // Parentheses are counted only inside an interpolation, to find the one that closes it. In
    // "\(f(1))" the count goes to 1 at f( and back to 0 at the first ")", so the second one
    // becomes InterpClose and the string continues.
    if (!lx.open.empty() && !lx.open.back().first) {
      auto& parens = lx.open.back().second;
      if (c == U'(') ++parens;
      if (c == U')') {
        if (parens == 0) {
          lx.emit(G::InterpClose, 1);
          lx.open.pop_back();
          return std::nullopt;
        }
        --parens;
      }
    }
    lx.emit(G::Punct, 1);
    return std::nullopt;
  }
  std::string shown;
  append_utf8(shown, c);
  return fail("unexpected '" + shown + "'", lx.at);
}

// Fills out only on success; on failure the caller's vector is left as it was.
std::optional<JqError> lex_grammar(std::string_view source, std::vector<GToken>& out) {
  GLexer lx;
  lx.chars = to_code_points(source);
  while (true) {
    // This test must come before blanks and comments are skipped, because inside a string both a
    // space and "#" are plain text.
    if (!lx.open.empty() && lx.open.back().first) {
      if (auto failed = lex_string_part(lx)) return failed;
      continue;
    }
    while (lx.at < lx.chars.size() && is_query_space(lx.chars[lx.at])) ++lx.at;
    if (lx.at >= lx.chars.size()) break;
    if (lx.chars[lx.at] == U'#') {
      while (lx.at < lx.chars.size() && lx.chars[lx.at] != U'\n') ++lx.at;
      continue;
    }
    if (auto failed = lex_one(lx)) return failed;
  }
  // An unclosed string already failed in lex_string_part, so what is still open here is an
  // interpolation, as in "\(.a.
  if (!lx.open.empty()) return fail("unterminated string", lx.chars.size());
  // The parser reads its current token without a bounds check and relies on this End token being
  // the last one.
  lx.tokens.push_back(GToken{G::End, {}, lx.chars.size()});
  out = std::move(lx.tokens);
  return std::nullopt;
}

// jq's own functions by name and arity, with the later releases' additions;
// a call to none of these, nor to one the filter defines, is jq's compile error.
constexpr std::string_view builtin_functions =
    " IN/1 IN/2 INDEX/1 INDEX/2 JOIN/2 JOIN/3 JOIN/4 abs/0 acos/0 acosh/0 add/0 all/0 all/1 all/2 any/0 any/1"
    " any/2 arrays/0 ascii/0 ascii_downcase/0 ascii_upcase/0 asin/0 asinh/0 atan/0 atan2/2 atanh/0 booleans/0"
    " bsearch/1 builtins/0 capture/1 capture/2 cbrt/0 ceil/0 combinations/0 combinations/1 contains/1 copysign/2"
    " cos/0 cosh/0 date/0 dateadd/2 datesub/2 debug/0 debug/1 del/1 delpaths/1 drem/2 empty/0 endswith/1 env/0"
    " erf/0 erfc/0 error/0 error/1 exp/0 exp10/0 exp2/0 explode/0 expm1/0 fabs/0 false/0 fdim/2 finites/0 first/0"
    " first/1 flatten/0 flatten/1 floor/0 fma/3 fmax/2 fmin/2 fmod/2 format/1 frexp/0 from_entries/0 fromdate/0"
    " fromdateiso8601/0 fromjson/0 fromstream/1 gamma/0 get_jq_origin/0 get_prog_origin/0 get_search_list/0"
    " getpath/1 gmtime/0 group_by/1 gsub/2 gsub/3 halt/0 halt_error/0 halt_error/1 has/1 have_decnum/0"
    " have_literal_numbers/0 hypot/2 implode/0 in/1 index/1 indices/1 infinite/0 input/0 input_filename/0"
    " input_line_number/0 inputs/0 inside/1 isempty/1 isfinite/0 isinfinite/0 isnan/0 isnormal/0 isvalid/1"
    " iterables/0 j0/0 j1/0 jn/2 join/1 keys/0 keys_unsorted/0 last/0 last/1 ldexp/2 leaf_paths/0 length/0"
    " lgamma/0 lgamma_r/0 limit/2 localtime/0 log/0 log10/0 log1p/0 log2/0 logb/0 ltrimstr/1 ltrim/0 map/1"
    " map_values/1 match/1 match/2 max/0 max_by/1 min/0 min_by/1 mktime/0 modf/0 modulemeta/0 nan/0 nearbyint/0"
    " nextafter/2 nexttoward/2 normals/0 not/0 now/0 nth/1 nth/2 null/0 nulls/0 numbers/0 objects/0 path/1 paths/0"
    " paths/1 pick/1 pow/2 pow10/0 range/1 range/2 range/3 recurse/0 recurse/1 recurse/2 recurse_down/0"
    " remainder/2 repeat/1 reverse/0 rindex/1 rint/0 round/0 rtrim/0 rtrimstr/1 scalars/0 scalars_or_empty/0"
    " scalb/2 scalbln/2 scan/1 scan/2 select/1 setpath/2 significand/0 sin/0 sinh/0 sort/0 sort_by/1 split/1"
    " split/2 splits/1 splits/2 sqrt/0 startswith/1 stderr/0 strflocaltime/1 strftime/1 strings/0 strptime/1"
    " sub/2 sub/3 tan/0 tanh/0 test/1 test/2 tgamma/0 to_entries/0 toarray/0 todate/0 todateiso8601/0 tojson/0"
    " tonumber/0 tostream/0 tostring/0 transpose/0 trim/0 true/0 trunc/0 truncate_stream/1 type/0 unique/0"
    " unique_by/1 until/2 utf8bytelength/0 values/0 walk/1 while/2 with_entries/1 y0/0 y1/0 yn/2 ";

// One call site, kept until the whole filter has been read, since only then are all definitions
// known.
struct Call {
  std::string name;  // name/arity
  std::size_t offset = 0;
};

// ---------------------------------------------------------------- parser

class Recogniser {
 public:
  // The recogniser builds no tree. Each method consumes what it recognises and returns nothing on
  // success; an error is passed straight up and ends the parse, so state left half-changed on that
  // path is not used again.
  explicit Recogniser(std::vector<GToken> tokens) : t_(std::move(tokens)) {}

  std::optional<JqError> program() {
    if (is_word("module")) {
      ++p_;
      if (auto f = term()) return f;
      if (auto f = punct(";")) return f;
    }
    // Both take a path string, but only import needs "as" and a name. Optional metadata may follow
    // before the semicolon.
    while (is_word("import") || is_word("include")) {
      const bool import = is_word("import");
      ++p_;
      if (auto f = string()) return f;
      if (import) {
        if (auto f = word("as")) return f;
        if (cur().kind != G::Ident && cur().kind != G::Variable) return unexpected();
        ++p_;
      }
      if (!is_punct(";"))
        if (auto f = term()) return f;
      if (auto f = punct(";")) return f;
    }
    // A program of definitions only is valid.
    while (is_word("def")) {
      if (auto f = definition()) return f;
    }
    // jq reads an empty program as ".", but an empty filter is nothing to translate.
    if (cur().kind == G::End && p_ == 0) return unexpected();
    // Reached with End after definitions alone, as in "def f: 1;", which is accepted. Otherwise
    // one pipe must use up the rest; a leftover token, as in ". )", is the error.
    if (cur().kind != G::End) {
      if (auto f = pipe()) return f;
      if (cur().kind != G::End) return unexpected();
    }
    // Undefined names are looked for last, so a syntax error anywhere takes precedence over them.
    return undefined_call();
  }

 private:
  // The position is moved on only past a token that was just identified, so it stops at End at the
  // latest.
  const GToken& cur() const { return t_[p_]; }
  bool is_punct(std::string_view text) const { return cur().kind == G::Punct && cur().text == text; }
  bool is_op(std::string_view text) const { return cur().kind == G::Op && cur().text == text; }
  bool is_word(std::string_view text) const { return cur().kind == G::Keyword && cur().text == text; }

  std::optional<JqError> unexpected() const {
    if (cur().kind == G::End) return fail("unexpected end of the filter", cur().offset);
    return fail("unexpected '" + cur().text + "'", cur().offset);
  }
  std::optional<JqError> punct(std::string_view text) {
    if (!is_punct(text)) return unexpected();
    ++p_;
    return std::nullopt;
  }
  std::optional<JqError> word(std::string_view text) {
    if (!is_word(text)) return unexpected();
    ++p_;
    return std::nullopt;
  }
  // Bounds the recursion so that deep input gives an error instead of exhausting the stack. One
  // parenthesised level costs three counts, for pipe, unary and postfix, so the limit is a
  // multiple of jq_max_depth. Every successful exit must lower depth_ again.
  std::optional<JqError> enter() {
    if (++depth_ > jq_max_depth * 4) return fail("filter nested too deep", cur().offset);
    return std::nullopt;
  }

  // Pipe: the loosest level, with the forms that take the rest of it.
  std::optional<JqError> pipe() {
    if (auto f = enter()) return f;
    if (is_word("def")) {
      if (auto f = definition()) return f;
      // A definition is followed by the expression it serves, which reaches as far as the pipe
      // would: ". | def f: 1; f | g".
      auto f = pipe();
      --depth_;
      return f;
    }
    if (auto f = comma()) return f;
    if (is_punct("|")) {
      ++p_;
      // Recursion, not a loop, so each further stage of a long pipeline also counts toward the
      // depth limit.
      if (auto f = pipe()) return f;
    }
    --depth_;
    return std::nullopt;
  }

  // Any function the filter defines counts wherever it stands: scopes only
  // narrow what jq accepts, and a wider reading never calls valid jq broken.
  std::optional<JqError> undefined_call() const {
    for (const Call& call : calls_) {
      // Names with a leading underscore or a module prefix are let through unchecked, as no list
      // here could settle them.
      if (call.name.starts_with('_') || call.name.find("::") != std::string::npos) continue;
      // The blanks on both sides make this a whole-word search. Without them abs/0 would also be
      // found inside fabs/0. The list therefore has to begin and end with a blank.
      if (builtin_functions.find(" " + call.name + " ") != std::string_view::npos) continue;
      if (std::find(defined_.begin(), defined_.end(), call.name) != defined_.end()) continue;
      return fail(call.name + " is not defined", call.offset);
    }
    return std::nullopt;
  }

  // Records names for undefined_call while parsing. For "def f(a; $b): a;" it stores a/0, b/0 and
  // f/2. The body is a full pipe and ends at the semicolon.
  std::optional<JqError> definition() {
    ++p_;  // def
    // A keyword is accepted as a function name here, although a call by that name would not be
    // read as a call.
    if (cur().kind != G::Ident && cur().kind != G::Keyword) return unexpected();
    const std::string name = cur().text;
    std::size_t arity = 0;
    ++p_;
    if (is_punct("(")) {
      ++p_;
      while (true) {
        if (cur().kind != G::Ident && cur().kind != G::Variable) return unexpected();
        // A parameter is a function of no arguments in the body, "$a" as "a" too.
        defined_.push_back((cur().kind == G::Variable ? cur().text.substr(1) : cur().text) + "/0");
        while (!defined_.back().empty() && defined_.back()[0] == ' ') defined_.back().erase(0, 1);
        ++arity;
        ++p_;
        if (is_punct(";")) {
          ++p_;
          continue;
        }
        break;
      }
      if (auto f = punct(")")) return f;
    }
    defined_.push_back(name + "/" + std::to_string(arity));
    if (auto f = punct(":")) return f;
    if (auto f = pipe()) return f;
    return punct(";");
  }

  // A loop is enough for a chain of commas, so unlike a pipeline it adds nothing to the depth.
  std::optional<JqError> comma() {
    if (auto f = alternative()) return f;
    while (is_punct(",")) {
      ++p_;
      if (auto f = alternative()) return f;
    }
    return std::nullopt;
  }

  // Right-associative: a // b // c is read as a // (b // c). Each further operator recurses, which
  // is why this level calls enter.
  std::optional<JqError> alternative() {
    if (auto f = assignment()) return f;
    if (is_op("//")) {
      ++p_;
      if (auto f = enter()) return f;
      if (auto f = alternative()) return f;
      --depth_;
    }
    return std::nullopt;
  }

  // Non-associative: one operator at most at this level.
  std::optional<JqError> assignment() {
    // Assignment binds tighter than "//" and looser than "or", so .a = 1 // 2 is read as (.a = 1)
    // // 2.
    if (auto f = disjunction()) return f;
    static constexpr std::string_view ops[] = {"=", "|=", "+=", "-=", "*=", "/=", "%=", "//="};
    for (std::string_view op : ops)
      if (is_op(op)) {
        ++p_;
        if (auto f = disjunction()) return f;
        // A second assignment operator is reported at its own position: ".a = 1 = 2" fails at the
        // second "=".
        for (std::string_view again : ops)
          if (is_op(again)) return unexpected();
        break;
      }
    return std::nullopt;
  }

  std::optional<JqError> disjunction() {
    if (auto f = conjunction()) return f;
    while (is_word("or")) {
      ++p_;
      if (auto f = conjunction()) return f;
    }
    return std::nullopt;
  }

  std::optional<JqError> conjunction() {
    if (auto f = comparison()) return f;
    while (is_word("and")) {
      ++p_;
      if (auto f = comparison()) return f;
    }
    return std::nullopt;
  }

  // Takes at most one operator from the whole group, so 1 < 2 == true is refused just like 1 < 2 <
  // 3. Parentheses around one side make it valid.
  std::optional<JqError> comparison() {
    if (auto f = additive()) return f;
    static constexpr std::string_view ops[] = {"==", "!=", "<", "<=", ">", ">="};
    for (std::string_view op : ops)
      if (is_op(op)) {
        ++p_;
        if (auto f = additive()) return f;
        for (std::string_view again : ops)
          if (is_op(again)) return unexpected();
        break;
      }
    return std::nullopt;
  }

  // Multiplication is read one level below, so 1 + 2 * 3 groups as 1 + (2 * 3), while equal
  // operators are taken from left to right by the loop.
  std::optional<JqError> additive() {
    if (auto f = multiplicative()) return f;
    while (is_op("+") || is_op("-")) {
      ++p_;
      if (auto f = multiplicative()) return f;
    }
    return std::nullopt;
  }

  std::optional<JqError> multiplicative() {
    if (auto f = unary()) return f;
    while (is_op("*") || is_op("/") || is_op("%")) {
      ++p_;
      if (auto f = unary()) return f;
    }
    return std::nullopt;
  }

  // Negation, the keyword forms, and a postfix term that may bind a variable.
  std::optional<JqError> unary() {
    if (auto f = enter()) return f;
    std::optional<JqError> f;
    // The operand is again a unary, so "- -1" is valid.
    if (is_op("-")) {
      ++p_;
      f = unary();
    } else if (is_word("try")) {
      // The body and the handler are one unary each, so in try a // b the "//" lies outside the
      // try.
      ++p_;
      f = unary();
      if (!f && is_word("catch")) {
        ++p_;
        f = unary();
      }
    } else if (is_word("if")) {
      f = conditional();
    } else if (is_word("label")) {
      // A label needs both its variable and the "|", and then takes the rest of the pipe, within
      // which "break $name" can refer to it.
      ++p_;
      if (cur().kind != G::Variable) return unexpected();
      ++p_;
      f = punct("|");
      if (!f) f = pipe();
    } else if (is_word("reduce") || is_word("foreach")) {
      f = fold();
    } else if (is_word("def")) {
      f = definition();
      if (!f) f = pipe();
    } else {
      f = postfix();
      // A binding takes everything after its "|" as its body, even inside an operator: in 1 + . as
      // $x | $x, the part after the bar belongs to the binding and not to an outer pipe.
      if (!f && is_word("as")) {
        ++p_;
        f = patterns();
        if (!f) f = punct("|");
        if (!f) f = pipe();
      }
    }
    if (!f)
      while (is_punct("?")) ++p_;
    --depth_;
    return f;
  }

  // Leaves the current token on whatever follows "end" and its suffixes, so if . then .a else .b
  // end.c is read as a whole. Conditions and branches are full pipes, since the keywords mark
  // where they stop.
  std::optional<JqError> conditional() {
    ++p_;  // if
    if (auto f = pipe()) return f;
    if (auto f = word("then")) return f;
    if (auto f = pipe()) return f;
    while (is_word("elif")) {
      ++p_;
      if (auto f = pipe()) return f;
      if (auto f = word("then")) return f;
      if (auto f = pipe()) return f;
    }
    // The else part may be absent, with or without elif branches before it.
    if (is_word("else")) {
      ++p_;
      if (auto f = pipe()) return f;
    }
    if (auto f = word("end")) return f;
    return postfix_tail();
  }

  // Reads reduce and foreach alike up to the second part in parentheses, as in reduce .[] as $x
  // (0; . + $x).
  std::optional<JqError> fold() {
    const bool each = is_word("foreach");
    ++p_;
    // The source is a postfix term, so "as" is left for the check below. Through unary it would be
    // taken as an ordinary binding.
    if (auto f = postfix()) return f;
    if (auto f = word("as")) return f;
    if (auto f = patterns()) return f;
    if (auto f = punct("(")) return f;
    if (auto f = pipe()) return f;
    if (auto f = punct(";")) return f;
    if (auto f = pipe()) return f;
    // Only foreach may have a third part. For reduce the second semicolon meets the check for ")"
    // and is reported as unexpected.
    if (each && is_punct(";")) {
      ++p_;
      if (auto f = pipe()) return f;
    }
    if (auto f = punct(")")) return f;
    return postfix_tail();
  }

  // Reads alternatives such as [$a] ?// $a, trying no values: only the form of each pattern is
  // checked.
  std::optional<JqError> patterns() {
    if (auto f = pattern()) return f;
    while (is_op("?//")) {
      ++p_;
      if (auto f = pattern()) return f;
    }
    return std::nullopt;
  }

  // Recursive for nested arrays and objects. At least one element is required, so [] and {} are
  // refused as patterns, though both are valid as values.
  std::optional<JqError> pattern() {
    if (auto f = enter()) return f;
    if (cur().kind == G::Variable) {
      ++p_;
    } else if (is_punct("[")) {
      ++p_;
      while (true) {
        if (auto f = pattern()) return f;
        if (!is_punct(",")) break;
        ++p_;
      }
      if (auto f = punct("]")) return f;
    } else if (is_punct("{")) {
      ++p_;
      while (true) {
        if (cur().kind == G::Variable) {
          ++p_;
          // A variable may stand alone as an entry or carry a further pattern, as in {$a: [$b]}.
          // Keys of the other forms must have a colon and a pattern.
          if (is_punct(":")) {
            ++p_;
            if (auto f = pattern()) return f;
          }
        } else {
          if (cur().kind == G::Ident || cur().kind == G::Keyword) {
            ++p_;
          } else if (cur().kind == G::StrStart) {
            if (auto f = string()) return f;
          } else if (is_punct("(")) {
            ++p_;
            if (auto f = pipe()) return f;
            if (auto f = punct(")")) return f;
          } else {
            return unexpected();
          }
          if (auto f = punct(":")) return f;
          if (auto f = pattern()) return f;
        }
        if (!is_punct(",")) break;
        ++p_;
      }
      if (auto f = punct("}")) return f;
    } else {
      return unexpected();
    }
    --depth_;
    return std::nullopt;
  }

  // Plain text between the quotes left no tokens, so a string without interpolation is just
  // StrStart followed by StrEnd.
  std::optional<JqError> string() {
    if (cur().kind != G::StrStart) return unexpected();
    ++p_;
    while (cur().kind == G::InterpOpen) {
      ++p_;
      if (auto f = pipe()) return f;
      if (cur().kind != G::InterpClose) return unexpected();
      ++p_;
    }
    if (cur().kind != G::StrEnd) return unexpected();
    ++p_;
    return std::nullopt;
  }

  // A primary term and what may follow it: fields, indexes, slices, "?".
  std::optional<JqError> postfix() {
    // Counted in addition to unary, because object values, fold sources and metadata come here
    // without passing through unary.
    if (auto f = enter()) return f;
    if (auto f = primary()) return f;
    if (auto f = postfix_tail()) return f;
    --depth_;
    return std::nullopt;
  }

  // Also called after "end" and after a fold's closing parenthesis, which take the same suffixes
  // as a primary term. Finding no suffix at all is a success.
  std::optional<JqError> postfix_tail() {
    while (true) {
      if (cur().kind == G::Field) {
        ++p_;
      } else if (cur().kind == G::Dot && t_[p_ + 1].kind == G::StrStart) {
        // Looking one token ahead stays within the vector, because a Dot is at latest the token
        // before End. A Dot followed by neither a string nor "[" is left in place, so ".a." fails
        // in the caller.
        ++p_;
        if (auto f = string()) return f;
      } else if (cur().kind == G::Dot && t_[p_ + 1].kind == G::Punct && t_[p_ + 1].text == "[") {
        ++p_;  // .a.[0], as later releases read it
      } else if (is_punct("[")) {
        if (auto f = brackets()) return f;
      } else if (is_punct("?")) {
        ++p_;
      } else {
        return std::nullopt;
      }
    }
  }

  // "[" then "]", an index, or a slice with either bound.
  std::optional<JqError> brackets() {
    // Skips the "[" that the caller has seen. Accepted are [], [i], [:n], [n:] and [n:m]; a lone
    // [:] fails, since a pipe must follow a leading colon.
    ++p_;
    if (is_punct("]")) {
      ++p_;
      return std::nullopt;
    }
    if (is_punct(":")) {
      ++p_;
      if (auto f = pipe()) return f;
      return punct("]");
    }
    if (auto f = pipe()) return f;
    if (is_punct(":")) {
      ++p_;
      // The upper bound may be left out, as in .[2:], but then the bracket has to close at once.
      if (!is_punct("]"))
        if (auto f = pipe()) return f;
    }
    return punct("]");
  }

  std::optional<JqError> term() { return postfix(); }

  std::optional<JqError> primary() {
    // The reference remains valid while p_ moves on, because the token vector is not changed
    // during the parse.
    const GToken& token = cur();
    switch (token.kind) {
      case G::Dot:
        // Either the identity or, with a string directly after it, a quoted field such as ."a b".
        // The bracket of .[0] is left for postfix_tail.
        ++p_;
        if (cur().kind == G::StrStart) return string();
        return std::nullopt;
      case G::Rec:
      case G::Field:
      case G::Number:
      case G::Variable: ++p_; return std::nullopt;
      case G::Format:
        ++p_;
        if (cur().kind == G::StrStart) return string();
        return std::nullopt;
      case G::StrStart: return string();
      case G::Ident: {
        // Keeps the index of the name, because p_ moves on through the arguments before the call
        // is recorded.
        const std::size_t called = p_++;
        std::size_t arity = 0;
        if (is_punct("(")) {
          ++p_;
          while (true) {
            // Arguments are separated by semicolons, and a comma belongs to the argument's own
            // pipe: f(1, 2) is f/1 and f(1; 2) is f/2.
            if (auto f = pipe()) return f;
            ++arity;
            if (!is_punct(";")) break;
            ++p_;
          }
          if (auto f = punct(")")) return f;
        }
        // Recorded after its arguments, so with g(h) and neither of them defined, h/0 is the one
        // reported.
        calls_.push_back(Call{t_[called].text + "/" + std::to_string(arity), t_[called].offset});
        return std::nullopt;
      }
      case G::Keyword:
        if (token.text == "break") {
          ++p_;
          if (cur().kind != G::Variable) return unexpected();
          ++p_;
          return std::nullopt;
        }
        // The keyword forms are accepted as terms too, which allows suffixes on them and their use
        // where only a term may stand.
        if (token.text == "if") return conditional();
        if (token.text == "reduce" || token.text == "foreach") return fold();
        return unexpected();
      case G::Punct:
        if (token.text == "(") {
          ++p_;
          if (auto f = pipe()) return f;
          return punct(")");
        }
        if (token.text == "[") {
          ++p_;
          // An empty array has to be caught here, because pipe would refuse the "]".
          if (is_punct("]")) {
            ++p_;
            return std::nullopt;
          }
          if (auto f = pipe()) return f;
          return punct("]");
        }
        if (token.text == "{") return object();
        return unexpected();
      default: return unexpected();
    }
  }

  // Reads entries until no comma follows. A trailing comma, as in {a: 1,}, is refused because the
  // next round finds no key.
  std::optional<JqError> object() {
    ++p_;  // {
    if (is_punct("}")) {
      ++p_;
      return std::nullopt;
    }
    while (true) {
      bool value_needed = false;
      // Such a key may stand without a value, as in {a} or {$x}. Keywords are accepted as keys as
      // well.
      if (cur().kind == G::Variable || cur().kind == G::Ident || cur().kind == G::Keyword) {
        ++p_;
      } else if (cur().kind == G::StrStart || cur().kind == G::Format) {
        // A format is valid as a key only in front of a string, so {@base64: 1} fails in string().
        if (cur().kind == G::Format) ++p_;
        if (auto f = string()) return f;
      } else if (is_punct("(")) {
        ++p_;
        if (auto f = pipe()) return f;
        if (auto f = punct(")")) return f;
        value_needed = true;
      } else {
        return unexpected();
      }
      // A computed key has no name to fall back on, so {(.a)} is refused, while {"a"} passes.
      if (value_needed && !is_punct(":")) return unexpected();
      if (is_punct(":")) {
        ++p_;
        if (auto f = object_value()) return f;
      }
      if (!is_punct(",")) break;
      ++p_;
    }
    return punct("}");
  }

  // An object's value: terms joined by "|", each optionally negated.
  std::optional<JqError> object_value() {
    // Operators other than "|" end the value: in {a: 1 + 2} the "+" is left over and refused by
    // the check for "}". Written as {a: (1 + 2)} it passes. The comma must stay unread too,
    // because it separates entries.
    if (auto f = enter()) return f;
    while (true) {
      while (is_op("-")) ++p_;
      // These forms read their own suffixes, so calling primary directly loses nothing compared
      // with postfix.
      if (is_word("reduce") || is_word("foreach") || is_word("if")) {
        if (auto f = primary()) return f;
      } else if (auto f = postfix()) {
        return f;
      }
      if (!is_punct("|")) break;
      ++p_;
    }
    --depth_;
    return std::nullopt;
  }

  std::vector<GToken> t_;
  std::size_t p_ = 0;
  std::size_t depth_ = 0;
  // Both lists hold name/arity strings, filled while parsing and compared once at the end. Neither
  // keeps scopes.
  std::vector<Call> calls_;
  std::vector<std::string> defined_;
};

}  // namespace

// An empty result means that the text is valid jq; otherwise it holds the first error found.
std::optional<JqError> check_jq_grammar(std::string_view source) {
  std::vector<GToken> tokens;
  // The whole text is split into tokens before any parsing, so a lexical error late in the filter
  // is reported ahead of a misplaced token earlier on.
  if (auto failed = lex_grammar(source, tokens)) return failed;
  return Recogniser(std::move(tokens)).program();
}

}  // namespace nilvo

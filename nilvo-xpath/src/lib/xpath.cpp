/*
 * Turns an XPath expression into the text of a Nilvo query. The source is decoded to code points,
 * split into tokens, and read by a recursive-descent parser that writes query text as it goes,
 * with no tree in between. The parse methods share one cursor over the tokens: each starts on its
 * own first token and stops at the first one it cannot use, which the caller must then accept or
 * report. Two flags travel upward with the text: whether a path already ends in a projection, and
 * whether an operand is a truth value. They decide if "::" must still be added or the use refused.
 * Failures come back as values and end the translation, while differences in meaning that can be
 * tolerated are gathered as notes.
 */
#include "nilvo-xpath/src/lib/xpath.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace nilvo {

namespace {

using Kind = XPathTokenKind;

// A byte that starts no valid UTF-8 sequence: past every scalar value, so no class holds it.
constexpr char32_t invalid_byte = 0x110001;

constexpr std::size_t max_group_depth = max_nesting_depth;

// The offset starts at 0; Lexer::run writes the real one after scanning. Tokens built here for
// `expect` only describe what is wanted.
XPathToken token(Kind kind, std::string text = {}, bool call = false) { return {kind, std::move(text), call, 0}; }

std::unexpected<XPathError> syntax(std::string message, std::size_t offset) {
  return std::unexpected(XPathError::syntax(std::move(message), offset));
}

std::unexpected<XPathError> unsupported(std::string construct) {
  return std::unexpected(XPathError::unsupported(std::move(construct)));
}

// The source as code points; an invalid byte becomes `invalid_byte`, one character.
std::u32string decode(std::string_view source) {
  std::u32string chars;
  chars.reserve(source.size());
  std::size_t at = 0;
  while (at < source.size()) {
    // The length must be read first, since the next call moves `at` on. A U+FFFD really written in
    // the source takes three bytes, so a replacement character of length 1 can only stand for a
    // byte that did not decode.
    const std::size_t length = code_point_length(source, at);
    const char32_t c = next_code_point(source, at);
    chars.push_back(c == replacement_character && length == 1 ? invalid_byte : c);
  }
  return chars;
}

bool is_xpath_space(char32_t c) { return c != invalid_byte && is_query_space(c); }

// The bound turns away end_of_text, which Lexer::at gives past the last character, before the
// letter test sees it.
bool starts_name(char32_t c) { return c == U'_' || (c < end_of_text && is_query_letter(c)); }

// As '-' and digits continue a name, "a-1" is one Name token. A Minus comes out only where no name
// is running, as in "last()-1". The end_of_text bound also stops the loop in scan_name at the end
// of the input.
bool continues_name(char32_t c) {
  return c == U'-' || c == U'.' || c == U'_' || (c < end_of_text && (is_query_letter(c) || is_query_digit(c)));
}

std::string shown_char(char32_t c) {
  std::string out;
  append_utf8(out, c == invalid_byte ? replacement_character : c);
  return out;
}

class Lexer {
 public:
  // Most tokens span a few characters; one reservation spares the growth copies.
  explicit Lexer(std::u32string chars) : cs_(std::move(chars)) { tokens_.reserve(cs_.size() / 3 + 1); }

  // Moves the tokens out at the end, so a Lexer serves one run.
  std::expected<std::vector<XPathToken>, XPathError> run() {
    while (i_ < cs_.size()) {
      const char32_t c = cs_[i_];
      if (is_xpath_space(c)) {
        ++i_;
        continue;
      }
      // Offsets count code points, not bytes: in 'é'! the lone "!" is reported at offset 3, though
      // it is byte 4.
      const std::size_t start = i_;
      if (auto failed = scan(c); !failed) return std::unexpected(std::move(failed.error()));
      // Relies on every successful scan having pushed exactly one token. A branch that pushed none
      // would overwrite the offset of the token before it, or touch an empty vector.
      tokens_.back().offset = start;
    }
    return std::move(tokens_);
  }

 private:
  // Gives a sentinel past the end, so lookahead by one or two characters needs no bounds check of
  // its own.
  char32_t at(std::size_t k) const noexcept { return k < cs_.size() ? cs_[k] : end_of_text; }

  void emit(Kind kind, std::size_t width, std::string text = {}) {
    tokens_.push_back(token(kind, std::move(text)));
    i_ += width;
  }

  // Expects i_ on `c`. On success one token has been pushed and i_ stands just past it; a branch
  // that left i_ in place would make `run` loop for ever.
  std::expected<void, XPathError> scan(char32_t c) {
    const char32_t n = at(i_ + 1);
    switch (c) {
      case U'!':
        if (n != U'=') return syntax("lone '!'", i_);
        emit(Kind::Compare, 2, "!=");
        return {};
      case U'"':
      case U'\'':
        return scan_string(c);
      case U'(': emit(Kind::LParen, 1); return {};
      case U')': emit(Kind::RParen, 1); return {};
      case U'*': emit(Kind::Star, 1); return {};
      case U',': emit(Kind::Comma, 1); return {};
      case U'-': emit(Kind::Minus, 1); return {};
      case U'@': emit(Kind::At, 1); return {};
      case U'[': emit(Kind::LBracket, 1); return {};
      case U']': emit(Kind::RBracket, 1); return {};
      case U'|': emit(Kind::Pipe, 1); return {};
      case U'.':
        if (n == U'.') {
          emit(Kind::DotDot, 2);
        } else if (is_ascii_digit(n)) {
          // A leading zero is supplied, so ".25" becomes "0.25". The digit seen in `n` guarantees
          // that something follows the point.
          std::string text = "0.";
          ++i_;
          append_digits(text);
          tokens_.push_back(token(Kind::Number, std::move(text)));
        } else {
          emit(Kind::Dot, 1);
        }
        return {};
      case U'/':
        if (n == U'/') emit(Kind::DoubleSlash, 2);
        else emit(Kind::Slash, 1);
        return {};
      case U'<':
      case U'>':
        if (n == U'=') emit(Kind::Compare, 2, c == U'<' ? "<=" : ">=");
        else emit(Kind::Compare, 1, c == U'<' ? "<" : ">");
        return {};
      case U'=': emit(Kind::Compare, 1, "="); return {};
      default:
        break;
    }
    if (is_ascii_digit(c)) {
      std::string text;
      append_digits(text);
      // The point is kept even when no digit follows: "2." stays "2.", and parse_positional then
      // refuses it as a non-integer, because it looks for the point in the text and not at the
      // value.
      if (at(i_) == U'.') {
        text += '.';
        ++i_;
        append_digits(text);
      }
      tokens_.push_back(token(Kind::Number, std::move(text)));
      return {};
    }
    if (starts_name(c)) {
      scan_name();
      return {};
    }
    return syntax("unexpected '" + shown_char(c) + "'", i_);
  }

  void append_digits(std::string& text) {
    while (is_ascii_digit(at(i_))) text += static_cast<char>(cs_[i_++]);
  }

  // There are no escapes: the text runs to the next quote of the same kind, and the other kind is
  // ordinary content, so "it's" in double quotes holds it's. i_ moves only on success; an
  // unterminated string is reported at its opening quote.
  std::expected<void, XPathError> scan_string(char32_t quote) {
    const std::size_t open = i_;
    std::size_t k = i_ + 1;
    std::string content;
    while (k < cs_.size() && cs_[k] != quote) {
      if (cs_[k] == invalid_byte) return syntax("unexpected '" + shown_char(invalid_byte) + "'", k);
      append_utf8(content, cs_[k]);
      ++k;
    }
    if (k >= cs_.size()) return syntax("unterminated string literal", open);
    tokens_.push_back(token(Kind::String, std::move(content)));
    i_ = k + 1;
    return {};
  }

  void scan_name() {
    std::string text;
    const auto run = [&] {
      while (continues_name(at(i_))) append_utf8(text, cs_[i_++]);
    };
    append_utf8(text, cs_[i_++]);
    run();
    // One colon joins a prefix to a name only when a name starts right after it, so "ns:a" is one
    // token while in "child::a" both colons are left for the axis test below. A second prefix
    // colon, as in "a:b:c", is not taken and fails in `scan`.
    if (at(i_) == U':' && starts_name(at(i_ + 1))) {
      text += ':';
      ++i_;
      run();
    }
    if (at(i_) == U':' && at(i_ + 1) == U':') {
      i_ += 2;
      tokens_.push_back(token(Kind::Axis, std::move(text)));
      return;
    }
    // The "(" is only looked at. It becomes the next token, so whoever reads a call's name must
    // still consume the parentheses.
    tokens_.push_back(token(Kind::Name, std::move(text), at(i_) == U'('));
  }

  std::u32string cs_;
  std::size_t i_ = 0;
  std::vector<XPathToken> tokens_;
};

// ---------------------------------------------------------------- notes and numbers

constexpr std::string_view text_note =
    "text(): Nilvo's bare :: is the concatenated descendant text; XPath text() selects immediate text nodes "
    "(equal on leaf elements)";
constexpr std::string_view attribute_note =
    "@name: Nilvo gives a null for each element without the attribute; XPath selects nothing (and count() counts "
    "none)";
constexpr std::string_view position_note =
    "[n] on //: XPath's abbreviated // positions within each parent; Nilvo positions within the hop's whole "
    "result list (equal when all matches share one parent)";

constexpr std::int64_t last_position = std::numeric_limits<std::int64_t>::max();

// The digits of a position; none past the signed 64-bit range the query's positions hold.
std::optional<std::int64_t> read_position(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// A position the query cannot write: XPath reads it, the query parser refuses it.
std::unexpected<XPathError> position_out_of_range(std::string construct) {
  return unsupported(std::move(construct) + " (Nilvo positions end at " + std::to_string(last_position) + ")");
}

std::expected<void, XPathError> append_name(std::string& out, std::string_view name) {
  auto text = xpath_quote_name(name);
  if (!text) return std::unexpected(std::move(text.error()));
  out += *text;
  return {};
}

// Accepts null, which the cursor gives at the end of the tokens, so callers can test current()
// directly.
bool is_kind(const XPathToken* t, Kind kind) noexcept { return t != nullptr && t->kind == kind; }

bool is_call(const XPathToken* t, std::string_view name) noexcept {
  return t != nullptr && t->kind == Kind::Name && t->call && t->text == name;
}

bool is_separator(const XPathToken* t) noexcept {
  return t != nullptr && (t->kind == Kind::Slash || t->kind == Kind::DoubleSlash);
}

std::string separator_text(const XPathToken& t) { return t.kind == Kind::DoubleSlash ? "//" : "/"; }

// An operand's value, where a comparison or an argument uses it: a path's projected. A
// function's truth value written there would chain two operators, which a query cannot.
std::expected<std::string, XPathError> projected(XPathParser::Operand operand) {
  if (!operand.function.empty()) {
    return unsupported("the " + std::string(operand.function) + "() result as a value (Nilvo compares paths and "
                       "literals)");
  }
  // Texts that already end in a projection, such as "::id", arrive with is_path false and do not
  // get a second "::".
  if (operand.is_path) operand.text += "::";
  return std::move(operand.text);
}

// The axes that become hops: the hop written before the node test and the name messages use.
struct AxisHop {
  std::string_view axis;
  // Empty for self, which moves nowhere and at most adds a filter; parse_path tests for this.
  std::string_view hop;
  std::string_view shown;
};

constexpr AxisHop axis_hops[] = {
    {"self", "", "self"},
    {"parent", "\\", "parent"},
    {"ancestor", "\\\\", "ancestor"},
    {"ancestor-or-self", "\\\\", "ancestor"},
    {"following-sibling", ">>", "following-sibling"},
    {"preceding-sibling", "<<", "preceding-sibling"},
};

// Null means the axis has no hop, which parse_path turns into an error. The rows are static, so
// the pointer stays valid.
const AxisHop* find_axis_hop(std::string_view axis) {
  for (const AxisHop& row : axis_hops)
    if (row.axis == axis) return &row;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- tokens, errors, quoting

std::string display_xpath_token(const XPathToken& t) {
  // There is no default case, so a compiler can warn when a new kind is left out. The empty return
  // at the end is reached only by a value outside the enum.
  switch (t.kind) {
    case Kind::Slash: return "/";
    case Kind::DoubleSlash: return "//";
    case Kind::Pipe: return "|";
    case Kind::LBracket: return "[";
    case Kind::RBracket: return "]";
    case Kind::LParen: return "(";
    case Kind::RParen: return ")";
    case Kind::At: return "@";
    case Kind::Comma: return ",";
    case Kind::Dot: return ".";
    case Kind::DotDot: return "..";
    case Kind::Star: return "*";
    case Kind::Minus: return "-";
    case Kind::Compare:
    case Kind::Number:
    case Kind::Name: return t.text;
    case Kind::String: return "'" + t.text + "'";
    case Kind::Axis: return t.text + "::";
  }
  return {};
}

std::string XPathError::display() const {
  if (kind == Kind::Unsupported) return "unsupported XPath construct: " + message;
  return "XPath syntax error at offset " + std::to_string(offset) + ": " + message;
}

std::expected<std::vector<XPathToken>, XPathError> lex_xpath(std::string_view source) {
  return Lexer(decode(source)).run();
}

std::expected<std::string, XPathError> xpath_quote_name(std::string_view name) {
  // The characters that continue an XPath name, less the words the query lexer reads
  // otherwise ("_", "or", "a..b", ...).
  auto text = query_name_text(name, is_bare_query_name(name, U"-._"));
  if (!text) return unsupported("a name containing a quote character");
  return std::move(*text);
}

std::expected<std::string, XPathError> xpath_quote_literal(std::string_view text) {
  const bool has_double = text.find('"') != std::string_view::npos;
  // A single quote alone does not matter here: it's still takes this branch. Only a text holding a
  // double quote needs the single-quoted form, which in turn cannot hold a single quote, so a text
  // with both has no spelling.
  if (!has_double) return query_string_literal(text);
  // A single-quoted text has no escapes and runs to the next single quote.
  auto quoted = query_name_text(text, false);
  if (!quoted) return unsupported("a literal containing both quote characters");
  return std::move(*quoted);
}

// Makes each character match itself, so "a.b" becomes "a\.b". Parentheses are not escaped; the
// caller must refuse them first, as parse_operand does. The special characters are all ASCII, so
// going byte by byte leaves multi-byte characters whole.
std::string xpath_escape_prefix(std::string_view prefix) {
  std::string out;
  out.reserve(prefix.size());
  for (char c : prefix) {
    if (c == '\n') {
      // The regex literal ends at a line break; the escape reads as one.
      out += "\\n";
      continue;
    }
    if (std::string_view("\\^$.|?*+[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- the cursor

std::optional<XPathToken> XPathParser::next() {
  // The cursor moves on even at the end of the tokens. Callers that get null return an error, so
  // nothing is read from there. The result is a copy and does not depend on the cursor.
  const XPathToken* t = current();
  ++pos_;
  if (t == nullptr) return std::nullopt;
  return *t;
}

// The cursor moves only on a match. At the end of the tokens there is none to point at, so the
// error carries offset 0.
std::expected<void, XPathError> XPathParser::expect(const XPathToken& wanted, std::string_view what) {
  const XPathToken* t = current();
  if (t != nullptr && *t == wanted) {
    ++pos_;
    return {};
  }
  return syntax("expected " + std::string(what), t == nullptr ? 0 : t->offset);
}

std::expected<void, XPathError> XPathParser::expect_empty_call() {
  // The function's name must already be consumed.
  if (auto open = expect(token(Kind::LParen), "'('"); !open) return open;
  return expect(token(Kind::RParen), "')'");
}

// ---------------------------------------------------------------- location paths

std::expected<std::string, XPathError> XPathParser::parse_union() {
  // Stops at the first token that is not "|" without judging it, because the union may end at the
  // end of the source or at the ")" of count(). "/a | //b" becomes "/a || //b".
  auto first = parse_path();
  if (!first) return std::unexpected(std::move(first.error()));
  std::string out = std::move(first->text);
  while (is_kind(current(), Kind::Pipe)) {
    ++pos_;
    auto path = parse_path();
    if (!path) return std::unexpected(std::move(path.error()));
    out += " || ";
    out += path->text;
  }
  return out;
}

// Reads one step per turn of the loop, with `sep` holding the separator written before it.
// "//a/b/@id" grows `out` to "//a" and "//a/b", sets `tail` to "::id", and returns "//a/b::id"
// with the projecting flag set.
std::expected<XPathParser::Path, XPathError> XPathParser::parse_path() {
  const XPathToken* first = current();
  if (!is_separator(first)) return unsupported("relative paths (Nilvo queries are root-anchored; start with / or //)");
  std::string sep = separator_text(*first);
  ++pos_;
  if (current() == nullptr || current()->kind == Kind::Pipe) {
    if (sep == "/") return Path{"^", false};
    return syntax("'//' needs a step", 0);
  }
  std::string out;
  // The projection is held apart from `out` because it must come last: once it is set, a further
  // separator is an error.
  std::optional<std::string> tail;
  while (true) {
    bool abbreviated = sep == "//";
    // Stays set for the child and descendant axes, which only adjust the separator or the note and
    // then fall through to the ordinary step below.
    bool plain = true;
    bool attribute = false;
    const XPathToken* t = current();
    if (is_kind(t, Kind::Axis)) {
      const std::string axis = t->text;
      ++pos_;
      if (axis == "child") {
        abbreviated = false;
      } else if (axis == "descendant" || axis == "descendant-or-self") {
        // The axis itself reaches below the children, so a single "/" before it must still be
        // written as "//". XPath counts /descendant::a[2] over all descendants of the context node
        // and not per parent, so the position note is not due.
        sep = "//";
        abbreviated = false;
      } else if (axis == "attribute") {
        plain = false;
        attribute = true;
      } else if (const AxisHop* hop = find_axis_hop(axis)) {
        plain = false;
        // The hop stands in for the separator, so the descendants "//" would add are lost.
        if (sep == "//") return unsupported("the " + axis + ":: axis after '//' (no Nilvo equivalent)");
        // No predicates follow an axis step.
        const auto test = next();
        const bool any = test && (test->kind == Kind::Star || is_call(&*test, "node"));
        // The root is no element: a name test there has no step to stand on.
        const bool named = test && (test->kind == Kind::Star || (test->kind == Kind::Name && !test->call));
        if (hop->hop.empty() && out.empty() && named) {
          return unsupported("self:: with a name test on the root (no Nilvo equivalent)");
        }
        if (any) {
          if (test->kind == Kind::Name) {
            if (auto empty = expect_empty_call(); !empty) return std::unexpected(std::move(empty.error()));
          }
          // With `*` or node() every axis here but self writes its hop and a star:
          // "/a/parent::node()" becomes "/a\*". Self adds nothing, and on the root it leaves `out`
          // empty for the "^" fallback at the end.
          if (!hop->hop.empty()) {
            out += hop->hop;
            out += '*';
          }
        } else if (test && test->kind == Kind::Name && !test->call) {
          // Self cannot be written as a hop, so a name test becomes a filter on the element
          // already reached. The other axes take the name after the hop: "/a/parent::b" becomes
          // "/a\b".
          if (hop->hop.empty()) {
            auto literal = xpath_quote_literal(test->text);
            if (!literal) return std::unexpected(std::move(literal.error()));
            out += "[:::name = ";
            out += *literal;
            out += ']';
          } else {
            out += hop->hop;
            if (auto name = append_name(out, test->text); !name) return std::unexpected(std::move(name.error()));
          }
        } else {
          return syntax("bad " + std::string(hop->shown) + ":: node test", 0);
        }
      } else {
        return unsupported("the " + axis + ":: axis (no Nilvo equivalent)");
      }
    } else if (is_kind(t, Kind::At)) {
      ++pos_;
      plain = false;
      attribute = true;
    }
    if (attribute) {
      const auto test = next();
      if (test && test->kind == Kind::Name && !test->call) {
        tail = "::";
        if (auto name = append_name(*tail, test->text); !name) return std::unexpected(std::move(name.error()));
        note(std::string(attribute_note));
      } else if (test && test->kind == Kind::Star) {
        return unsupported("@* (Nilvo projects one named property at a time)");
      } else {
        return syntax("expected an attribute name", 0);
      }
    }
    if (plain) {
      const auto test = next();
      if (!test) return syntax("expected a step, found end", 0);
      // "." writes nothing and ".." writes a parent hop. Neither reads predicates, so a "[" after
      // them ends the path and the caller rejects it.
      switch (test->kind) {
        case Kind::Dot:
        case Kind::DotDot:
          // "//" is descendant-or-self; no step of ours writes it before these.
          if (sep == "//") return unsupported("'" + display_xpath_token(*test) + "' after '//' (no Nilvo equivalent)");
          if (test->kind == Kind::DotDot) out += "\\*";
          break;
        case Kind::Star:
          out += sep;
          out += '*';
          if (auto read = parse_predicates(out, abbreviated); !read) return std::unexpected(std::move(read.error()));
          break;
        case Kind::Name:
          if (!test->call) {
            out += sep;
            if (auto name = append_name(out, test->text); !name) return std::unexpected(std::move(name.error()));
            if (auto read = parse_predicates(out, abbreviated); !read) return std::unexpected(std::move(read.error()));
          } else if (test->text == "text") {
            if (auto empty = expect_empty_call(); !empty) return std::unexpected(std::move(empty.error()));
            note(std::string(text_note));
            tail = "::";
          } else if (test->text == "node") {
            return unsupported("node() (Nilvo navigates elements only)");
          } else {
            return unsupported("the " + test->text + "() node test");
          }
          break;
        default:
          return syntax("expected a step, found " + display_xpath_token(*test), 0);
      }
    }
    if (!is_separator(current())) break;
    // Checked before the cursor moves on: a query cannot hop onward from a projected value, so
    // "/a/@id/b" stops here.
    if (tail) return unsupported("steps after an attribute or text() step");
    sep = separator_text(*current());
    ++pos_;
  }
  // Steps of "." alone still select the root; the empty text is no query.
  if (out.empty() && !tail) out = "^";
  const bool projects = tail.has_value();
  if (tail) out += *tail;
  return Path{std::move(out), projects};
}

std::expected<void, XPathError> XPathParser::parse_predicates(std::string& out, bool abbreviated) {
  // Predicates are written in source order, since in XPath each one filters the result of the one
  // before it.
  while (is_kind(current(), Kind::LBracket)) {
    ++pos_;
    auto predicate = parse_positional(abbreviated);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    // parse_positional puts both brackets into its own text, so the closing token is only consumed
    // here.
    if (auto close = expect(token(Kind::RBracket), "']' to close the predicate"); !close) return close;
    out += *predicate;
  }
  return {};
}

// Tries last(), position() and a lone number before an ordinary condition. The two functions are
// understood only at the start of a predicate: in "[2 = position()]" the call reaches
// parse_operand and is refused there as unsupported.
std::expected<std::string, XPathError> XPathParser::parse_positional(bool abbreviated) {
  const XPathToken* t = current();
  if (is_call(t, "last")) {
    ++pos_;
    if (auto empty = expect_empty_call(); !empty) return std::unexpected(std::move(empty.error()));
    // The distance from the end: plain last() gives "[-1]" and "last() - 2" gives "[-3]".
    std::int64_t back = 0;
    if (is_kind(current(), Kind::Minus)) {
      ++pos_;
      const auto number = next();
      if (!number || number->kind != Kind::Number) return syntax("expected a number after last() -", 0);
      if (number->text.find('.') != std::string::npos) {
        return unsupported("last() - " + number->text + " (non-integer)");
      }
      const auto read = read_position(number->text);
      if (!read) return position_out_of_range("last() - " + number->text);
      back = *read;
    }
    if (abbreviated) note(std::string(position_note));
    // -(back + 1) fits even for the largest back.
    return "[-" + std::to_string(static_cast<std::uint64_t>(back) + 1) + "]";
  }
  if (is_call(t, "position")) {
    ++pos_;
    if (auto empty = expect_empty_call(); !empty) return std::unexpected(std::move(empty.error()));
    const auto op = next();
    if (!op || op->kind != Kind::Compare) return syntax("expected a comparison after position()", 0);
    const auto number = next();
    if (!number || number->kind != Kind::Number) return syntax("expected a number after position() comparison", 0);
    const std::string& o = op->text;
    if (number->text.find('.') != std::string::npos) {
      return unsupported("position() " + o + " " + number->text + " (non-integer)");
    }
    const auto n = read_position(number->text);
    // "> n" starts at n + 1, which must fit as well.
    if (!n || (o == ">" && *n == last_position)) return position_out_of_range("position() " + o + " " + number->text);
    if (o == "!=") return unsupported("position() != " + std::to_string(*n));
    if (abbreviated) note(std::string(position_note));
    if (o == "=") return "[" + std::to_string(*n) + "]";
    // Both "< 0" and "< 1" give "[..0]". Without the clamp, zero would be written as -1, and
    // negative positions count from the end, as the last() case shows.
    if (o == "<") return "[.." + std::to_string(*n == 0 ? 0 : *n - 1) + "]";
    if (o == "<=") return "[.." + std::to_string(*n) + "]";
    if (o == ">") return "[" + std::to_string(*n + 1) + "..]";
    // The lexer makes six comparison texts and five have been dealt with above, so this one is
    // ">=": "position() >= 3" gives "[3..]", where "> 3" gives "[4..]".
    return "[" + std::to_string(*n) + "..]";
  }
  // A number is a position only when the bracket closes right after it; "[2 = a]" must go on to
  // the condition reader. The digits are checked for range but copied as written.
  if (is_kind(t, Kind::Number) && pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].kind == Kind::RBracket) {
    if (t->text.find('.') != std::string::npos) return unsupported("the non-integer position [" + t->text + "]");
    if (!read_position(t->text)) return position_out_of_range("the position [" + t->text + "]");
    if (abbreviated) note(std::string(position_note));
    ++pos_;
    return "[" + t->text + "]";
  }
  auto condition = parse_or();
  if (!condition) return std::unexpected(std::move(condition.error()));
  return "[" + *condition + "]";
}

// ---------------------------------------------------------------- predicate expressions

std::expected<std::string, XPathError> XPathParser::parse_or() {
  // Its members are whole "and" chains, so "and" binds tighter: "a or b and c" becomes "/a || /b
  // && /c". No parentheses are written, so the grouping rests on the query also reading && before
  // ||.
  return parse_joined("or", " || ", &XPathParser::parse_and);
}

std::expected<std::string, XPathError> XPathParser::parse_and() {
  return parse_joined("and", " && ", &XPathParser::parse_comparison);
}

// Members read by `member`, while the bare word `word` stands between them; joined left to
// right by `joiner`, without parentheses.
std::expected<std::string, XPathError> XPathParser::parse_joined(std::string_view word, std::string_view joiner,
                                                                 Level member) {
  auto out = (this->*member)();
  if (!out) return out;
  // The word counts as an operator only here, between two members. At the start of a member it is
  // read as an element name, so "[or or b]" is one "or" with two paths.
  while (current() != nullptr && current()->kind == Kind::Name && !current()->call && current()->text == word) {
    ++pos_;
    auto rhs = (this->*member)();
    if (!rhs) return rhs;
    *out += joiner;
    *out += *rhs;
  }
  return out;
}

std::expected<std::string, XPathError> XPathParser::parse_comparison() {
  auto lhs = parse_operand();
  if (!lhs) return std::unexpected(std::move(lhs.error()));
  // A lone operand goes back as it stands, so "[a]" becomes "[/a]". Only a comparison projects:
  // "[a > 3]" becomes "[/a:: > 3]". One operator at most is read, so in "a = b = c" the second "="
  // is left for the caller to reject.
  if (!is_kind(current(), Kind::Compare)) return std::move(lhs->text);
  const std::string op = current()->text;
  ++pos_;
  auto rhs = parse_operand();
  if (!rhs) return std::unexpected(std::move(rhs.error()));
  // Both sides are read before either is projected, so a syntax error on the right is reported
  // ahead of an unsupported function result on the left.
  auto left = projected(std::move(*lhs));
  if (!left) return left;
  auto right = projected(std::move(*rhs));
  if (!right) return right;
  *left += ' ';
  *left += op;
  *left += ' ';
  *left += *right;
  return left;
}

// "(" or "not(" already passed: the inner expression and its closing parenthesis.
std::expected<std::string, XPathError> XPathParser::parse_group(std::string_view open, std::string_view close) {
  auto inner = parse_or();
  if (!inner) return inner;
  if (auto closed = expect(token(Kind::RParen), close); !closed) return std::unexpected(std::move(closed.error()));
  // "(a or b)" comes out as "( /a || /b)", while "(@x)" needs no space and comes out as "(::x)".
  std::string out(open);
  // Glued to the "(", a "/" opens a regex literal that runs to the next "/)", a "(" can open
  // the node-id anchor "((!" or the driver "((0))", and digits a capture reference "(1)".
  const char first = inner->empty() ? ' ' : inner->front();
  if (first == '/' || first == '(' || is_ascii_digit(first)) out += ' ';
  out += *inner;
  out += ')';
  return out;
}

std::expected<XPathParser::Operand, XPathError> XPathParser::parse_operand() {
  const XPathToken* t = current();
  // With no token left, the path reader is called only for its error about a missing operand.
  if (t == nullptr) return parse_predicate_path();
  // Groups and the functions read operands inside them, so each is one level deeper.
  const bool nests = t->kind == Kind::LParen || is_call(t, "not") || is_call(t, "contains") ||
                     is_call(t, "starts-with");
  // Each level recurses through the whole chain from parse_or down, so the limit bounds stack use.
  // It is tested before the count goes up, and exactly max_group_depth open levels are allowed.
  if (nests && depth_ >= max_group_depth) {
    return syntax("expression nested deeper than " + std::to_string(max_group_depth) + " levels", t->offset);
  }
  // Gives the level back on every return below, errors included. `held` is false for operands that
  // opened no level, which must not lower the count.
  struct DepthHold {
    std::size_t& depth;
    bool held;
    ~DepthHold() {
      if (held) --depth;
    }
  } hold{depth_, nests};
  if (nests) ++depth_;
  if (t->kind == Kind::LParen) {
    ++pos_;
    auto group = parse_group("(", "')' to close the group");
    if (!group) return std::unexpected(std::move(group.error()));
    return Operand{std::move(*group), false};
  }
  if (t->kind == Kind::Number) {
    ++pos_;
    return Operand{t->text, false};
  }
  if (t->kind == Kind::String) {
    ++pos_;
    auto literal = xpath_quote_literal(t->text);
    if (!literal) return std::unexpected(std::move(literal.error()));
    return Operand{std::move(*literal), false};
  }
  // text() is spelled like a call but is a node test, so it belongs to the path reader, together
  // with plain names, "@", "." and "*". What passes this line is a function call.
  if (t->kind != Kind::Name || !t->call || t->text == "text") return parse_predicate_path();
  const std::string name = t->text;
  ++pos_;
  if (name == "not") {
    if (auto open = expect(token(Kind::LParen), "'(' after not"); !open) {
      return std::unexpected(std::move(open.error()));
    }
    auto group = parse_group("!(", "')' to close not");
    if (!group) return std::unexpected(std::move(group.error()));
    // The name marks the result as a truth value. not(a) may stand alone or beside "and", but
    // projected() refuses it as a side of a comparison or an argument.
    return Operand{std::move(*group), false, "not"};
  }
  if (name != "contains" && name != "starts-with") return unsupported("the " + name + "() function in a predicate");
  const std::string open = "'(' after " + name;
  if (auto opened = expect(token(Kind::LParen), open); !opened) return std::unexpected(std::move(opened.error()));
  auto subject = parse_operand();
  if (!subject) return subject;
  const std::string between = "',' between " + name + " arguments";
  if (auto comma = expect(token(Kind::Comma), between); !comma) return std::unexpected(std::move(comma.error()));
  const std::string close = "')' to close " + name;
  if (name == "contains") {
    auto needle = parse_operand();
    if (!needle) return needle;
    if (auto closed = expect(token(Kind::RParen), close); !closed) return std::unexpected(std::move(closed.error()));
    auto haystack = projected(std::move(*subject));
    if (!haystack) return std::unexpected(std::move(haystack.error()));
    auto sought = projected(std::move(*needle));
    if (!sought) return std::unexpected(std::move(sought.error()));
    // The first argument is the text searched and stays on the left: "contains(@x, @y)" becomes
    // "::x *= ::y".
    return Operand{*haystack + " *= " + *sought, false, "contains"};
  }
  // The prefix is built into a regex here, so it must be a literal; a path's value is not known at
  // translation time.
  const auto prefix = next();
  if (!prefix || prefix->kind != Kind::String) return unsupported("starts-with with a non-literal prefix");
  if (auto closed = expect(token(Kind::RParen), close); !closed) return std::unexpected(std::move(closed.error()));
  const std::string& text = prefix->text;
  if (text.find_first_of("()") != std::string::npos) return unsupported("starts-with prefix containing parentheses");
  if (text.find_first_of("\"'") != std::string::npos) return unsupported("a literal containing quote characters");
  auto value = projected(std::move(*subject));
  if (!value) return std::unexpected(std::move(value.error()));
  // The "^" ties the match to the start: "starts-with(@id, 'a.b')" becomes "::id == (/^a\.b/)".
  return Operand{*value + " == (/^" + xpath_escape_prefix(text) + "/)", false, "starts-with"};
}

std::expected<XPathParser::Operand, XPathError> XPathParser::parse_predicate_path() {
  // Query paths spell out the first hop that XPath leaves unwritten, so "b/c" becomes "/b/c". A
  // leading ".//" replaces this default, and ".//b" becomes "//b".
  std::string_view sep = "/";
  std::string out;
  if (is_separator(current())) {
    return unsupported("absolute paths inside predicates (Nilvo predicate paths are relative to the candidate node)");
  }
  if (is_kind(current(), Kind::Dot)) {
    ++pos_;
    // "." alone is the candidate's own value, which is already a projection, hence is_path false.
    if (!is_separator(current())) return Operand{"::", false};
    sep = current()->kind == Kind::DoubleSlash ? "//" : "/";
    ++pos_;
  }
  // Each turn must read a step, so a path that ends in a separator is an error. Steps here take no
  // predicates: in "[a[1]]" the inner "[" is left for the caller, which expects "]".
  while (true) {
    const XPathToken* t = current();
    if (t == nullptr) return syntax("expected a predicate operand, found end", 0);
    switch (t->kind) {
      case Kind::At: {
        ++pos_;
        const auto name = next();
        if (!name || name->kind != Kind::Name || name->call) return syntax("expected an attribute name", 0);
        out += "::";
        if (auto quoted = append_name(out, name->text); !quoted) return std::unexpected(std::move(quoted.error()));
        // A projection ends the path, so this returns instead of looking for another separator; in
        // "@id/b" the "/" is left to the caller, which rejects it.
        return Operand{std::move(out), false};
      }
      case Kind::DotDot:
      case Kind::Axis:
        return unsupported(
            "upward navigation inside predicates (Nilvo predicate paths descend from the candidate node)");
      case Kind::Star:
        ++pos_;
        out += sep;
        out += '*';
        break;
      case Kind::Name:
        if (!t->call) {
          ++pos_;
          out += sep;
          if (auto name = append_name(out, t->text); !name) return std::unexpected(std::move(name.error()));
          break;
        }
        if (t->text == "text") {
          ++pos_;
          if (auto empty = expect_empty_call(); !empty) return std::unexpected(std::move(empty.error()));
          out += "::";
          return Operand{std::move(out), false};
        }
        // Only a call after "." or an earlier step gets this far, as in "a/last()"; parse_operand
        // has already turned away one at the start of an operand.
        [[fallthrough]];
      default:
        return syntax("expected a predicate operand, found " + display_xpath_token(*t), 0);
    }
    // The path goes back without "::" but with is_path set, leaving the caller to project it if a
    // value is needed.
    if (!is_separator(current())) return Operand{std::move(out), true};
    sep = current()->kind == Kind::DoubleSlash ? "//" : "/";
    ++pos_;
  }
}

// ---------------------------------------------------------------- the entry

std::expected<Translation, XPathError> translate_xpath(std::string_view source) {
  auto tokens = lex_xpath(source);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  XPathParser parser(std::move(*tokens));
  std::string query;
  // count and sum are recognised only as the first token, around the whole expression. Anything
  // after their ")" is caught by the check for trailing tokens.
  const XPathToken* first = parser.current();
  if (is_call(first, "count")) {
    parser.next();
    if (auto open = parser.expect(token(Kind::LParen), "'(' after count"); !open) return std::unexpected(open.error());
    auto paths = parser.parse_union();
    if (!paths) return std::unexpected(std::move(paths.error()));
    if (auto close = parser.expect(token(Kind::RParen), "')' to close count"); !close) {
      return std::unexpected(close.error());
    }
    // Applies to the whole union: "count(//a | //b)" becomes "//a || //b @| count".
    query = std::move(*paths) + " @| count";
  } else if (is_call(first, "sum")) {
    parser.next();
    if (auto open = parser.expect(token(Kind::LParen), "'(' after sum"); !open) return std::unexpected(open.error());
    // Takes a single path, so a "|" inside sum() fails at the check for its closing parenthesis.
    auto path = parser.parse_path();
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto close = parser.expect(token(Kind::RParen), "')' to close sum"); !close) {
      return std::unexpected(close.error());
    }
    query = std::move(path->text);
    // Adding up needs values, not elements: "sum(//a)" becomes "//a:: @| sum", while "sum(//a/@x)"
    // already projects and becomes "//a::x @| sum".
    if (!path->projects) query += "::";
    query += " @| sum";
  } else {
    auto paths = parser.parse_union();
    if (!paths) return std::unexpected(std::move(paths.error()));
    query = std::move(*paths);
  }
  // The parse methods stop quietly at a token they cannot use, so this check is what rejects "/a
  // ]" instead of translating just its first part.
  if (const XPathToken* rest = parser.current()) {
    return syntax("unexpected trailing '" + display_xpath_token(*rest) + "'", rest->offset);
  }
  std::vector<std::string> notes = parser.take_notes();
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return Translation{std::move(query), std::move(notes)};
}

}  // namespace nilvo

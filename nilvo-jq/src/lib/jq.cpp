#include "nilvo-jq/src/lib/jq.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

// ================================================================ errors

JqError JqError::syntax(std::string message, std::size_t offset) {
  return JqError{Kind::Syntax, std::move(message), offset};
}

JqError JqError::unsupported(std::string construct) { return JqError{Kind::Unsupported, std::move(construct), 0}; }

std::string JqError::display() const {
  if (kind == Kind::Unsupported) return "unsupported jq construct: " + message;
  return "jq syntax error at offset " + std::to_string(offset) + ": " + message;
}

namespace {

std::unexpected<JqError> syntax_error(std::string message, std::size_t offset) {
  return std::unexpected(JqError::syntax(std::move(message), offset));
}

std::unexpected<JqError> unsupported(std::string construct) {
  return std::unexpected(JqError::unsupported(std::move(construct)));
}

// ================================================================ lexer

struct Lexer {
  std::u32string chars;
  std::size_t at = 0;
  std::vector<JqToken> tokens;

  char32_t peek(std::size_t ahead = 0) const noexcept { return code_point_at(chars, at + ahead); }

  JqResult<void> emit(JqTokenKind kind, std::size_t length, std::string text = {}, bool call = false) {
    tokens.push_back(JqToken{kind, std::move(text), call, at});
    at += length;
    return {};
  }

  std::string slice(std::size_t from, std::size_t to) const {
    return to_utf8(std::u32string_view(chars).substr(from, to - from));
  }
};

bool starts_name(char32_t c) noexcept { return c == U'_' || is_ascii_letter(c) || is_query_letter(c); }
bool continues_name(char32_t c) noexcept { return c == U'_' || is_query_alnum(c); }

std::string character_text(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// After the opening quote: the content up to the closing one, escapes resolved.
JqResult<void> lex_string(Lexer& lx) {
  const std::size_t opening = lx.at;
  std::string content;
  std::size_t i = opening + 1;
  while (true) {
    if (i >= lx.chars.size()) return syntax_error("unterminated string", opening);
    const char32_t c = lx.chars[i];
    if (c == U'"') break;
    if (c != U'\\') {
      append_utf8(content, c);
      ++i;
      continue;
    }
    if (i + 1 >= lx.chars.size()) return syntax_error("unterminated string", opening);
    const char32_t escaped = lx.chars[i + 1];
    switch (escaped) {
      case U'"': content += '"'; break;
      case U'\\': content += '\\'; break;
      case U'n': content += '\n'; break;
      case U't': content += '\t'; break;
      case U'(': return unsupported("string interpolation");
      default: return unsupported("the string escape \\" + character_text(escaped));
    }
    i += 2;
  }
  lx.tokens.push_back(JqToken{JqTokenKind::String, std::move(content), false, opening});
  lx.at = i + 1;
  return {};
}

// Digits, then "." and digits only when a digit follows the "."; then an exponent
// ("e" or "E", a sign, digits) when digits follow it. A number may begin with its "."
// (".5"), as jq's do.
JqResult<void> lex_number(Lexer& lx) {
  std::size_t end = lx.at;
  while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
  if (code_point_at(lx.chars, end) == U'.' && is_ascii_digit(code_point_at(lx.chars, end + 1))) {
    ++end;
    while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
  }
  if (const char32_t e = code_point_at(lx.chars, end); e == U'e' || e == U'E') {
    std::size_t digits = end + 1;
    if (const char32_t sign = code_point_at(lx.chars, digits); sign == U'+' || sign == U'-') ++digits;
    if (is_ascii_digit(code_point_at(lx.chars, digits))) {
      end = digits;
      while (is_ascii_digit(code_point_at(lx.chars, end))) ++end;
    }
  }
  std::string text = lx.slice(lx.at, end);
  if (text.starts_with('.')) text.insert(0, "0");
  return lx.emit(JqTokenKind::Number, end - lx.at, std::move(text));
}

constexpr std::string_view refused_keywords[] = {"as",   "if",   "def",   "end",   "try",    "then",    "elif",
                                                 "else", "catch", "label", "reduce", "import", "foreach", "include"};

JqResult<void> lex_name(Lexer& lx) {
  std::size_t end = lx.at + 1;
  while (continues_name(code_point_at(lx.chars, end))) ++end;
  std::string name = lx.slice(lx.at, end);
  const std::size_t length = end - lx.at;
  // Right after a ".", every name is a field's, a keyword's too (".if", ".and").
  if (!lx.tokens.empty() && lx.tokens.back().kind == JqTokenKind::Dot && lx.tokens.back().offset + 1 == lx.at)
    return lx.emit(JqTokenKind::Ident, length, std::move(name), false);
  if (name == "and") return lx.emit(JqTokenKind::And, length);
  if (name == "or") return lx.emit(JqTokenKind::Or, length);
  if (name == "not") return lx.emit(JqTokenKind::Not, length);
  for (std::string_view keyword : refused_keywords)
    if (name == keyword) return unsupported("the " + name + " construct");
  const bool call = code_point_at(lx.chars, end) == U'(';
  return lx.emit(JqTokenKind::Ident, length, std::move(name), call);
}

JqResult<void> lex_token(Lexer& lx) {
  const char32_t c = lx.peek();
  switch (c) {
    case U'.':
      if (lx.peek(1) == U'.') return lx.emit(JqTokenKind::DotDot, 2);
      // ".5" is a number, except right after a step (".a.5" is no jq either way).
      if (is_ascii_digit(lx.peek(1)) &&
          (lx.tokens.empty() || (lx.tokens.back().kind != JqTokenKind::Ident &&
                                 lx.tokens.back().kind != JqTokenKind::RBracket &&
                                 lx.tokens.back().kind != JqTokenKind::String &&
                                 lx.tokens.back().kind != JqTokenKind::Question)))
        return lex_number(lx);
      return lx.emit(JqTokenKind::Dot, 1);
    case U'|': return lx.emit(JqTokenKind::Pipe, 1);
    case U'[': return lx.emit(JqTokenKind::LBracket, 1);
    case U']': return lx.emit(JqTokenKind::RBracket, 1);
    case U'(': return lx.emit(JqTokenKind::LParen, 1);
    case U')': return lx.emit(JqTokenKind::RParen, 1);
    case U':': return lx.emit(JqTokenKind::Colon, 1);
    case U',': return lx.emit(JqTokenKind::Comma, 1);
    case U'?': return lx.emit(JqTokenKind::Question, 1);
    case U'-': return lx.emit(JqTokenKind::Minus, 1);
    case U'!':
      if (lx.peek(1) != U'=') return syntax_error("lone '!'", lx.at);
      return lx.emit(JqTokenKind::Compare, 2, "!=");
    case U'=':
      if (lx.peek(1) != U'=') return unsupported("assignment (=)");
      return lx.emit(JqTokenKind::Compare, 2, "==");
    case U'<':
    case U'>': {
      std::string op(1, static_cast<char>(c));
      if (lx.peek(1) != U'=') return lx.emit(JqTokenKind::Compare, 1, std::move(op));
      return lx.emit(JqTokenKind::Compare, 2, op + "=");
    }
    case U'{': return unsupported("object construction {...}");
    // Valid jq the translation has no form for: refused as such, never as a syntax error.
    case U'/':
      if (lx.peek(1) == U'/') return unsupported("the alternative operator //");
      return unsupported("arithmetic (/)");
    case U'+':
    case U'*':
    case U'%': return unsupported("arithmetic (" + character_text(c) + ")");
    case U'@': return unsupported("the format strings (@csv, @base64, ...)");
    case U';': return unsupported("a function with several arguments (;)");
    case U'"': return lex_string(lx);
    case U'$': {
      std::size_t end = lx.at + 1;
      while (continues_name(code_point_at(lx.chars, end))) ++end;
      // A module's data: $name::name.
      while (end > lx.at + 1 && code_point_at(lx.chars, end) == U':' && code_point_at(lx.chars, end + 1) == U':' &&
             starts_name(code_point_at(lx.chars, end + 2))) {
        end += 2;
        while (continues_name(code_point_at(lx.chars, end))) ++end;
      }
      return lx.emit(JqTokenKind::Variable, end - lx.at, lx.slice(lx.at + 1, end));
    }
    default: break;
  }
  if (is_ascii_digit(c)) return lex_number(lx);
  if (starts_name(c)) return lex_name(lx);
  return syntax_error("unexpected '" + character_text(c) + "'", lx.at);
}

}  // namespace

std::string display_jq_token(const JqToken& token) {
  switch (token.kind) {
    case JqTokenKind::Dot: return ".";
    case JqTokenKind::DotDot: return "..";
    case JqTokenKind::Pipe: return "|";
    case JqTokenKind::LBracket: return "[";
    case JqTokenKind::RBracket: return "]";
    case JqTokenKind::LParen: return "(";
    case JqTokenKind::RParen: return ")";
    case JqTokenKind::Colon: return ":";
    case JqTokenKind::Comma: return ",";
    case JqTokenKind::Question: return "?";
    case JqTokenKind::Minus: return "-";
    case JqTokenKind::And: return "and";
    case JqTokenKind::Or: return "or";
    case JqTokenKind::Not: return "not";
    case JqTokenKind::String: return "\"" + token.text + "\"";
    case JqTokenKind::Variable: return "$" + token.text;
    case JqTokenKind::Compare:
    case JqTokenKind::Number:
    case JqTokenKind::Ident: return token.text;
  }
  return token.text;
}

JqResult<std::vector<JqToken>> lex_jq(std::string_view source) {
  Lexer lx;
  lx.chars = to_code_points(source);
  while (true) {
    while (lx.at < lx.chars.size() && is_query_space(lx.chars[lx.at])) ++lx.at;
    if (lx.at >= lx.chars.size()) break;
    if (lx.chars[lx.at] == U'#') {  // a comment runs to the end of its line
      while (lx.at < lx.chars.size() && lx.chars[lx.at] != U'\n') ++lx.at;
      continue;
    }
    if (auto lexed = lex_token(lx); !lexed) return std::unexpected(std::move(lexed.error()));
  }
  return std::move(lx.tokens);
}

// ================================================================ quoting

JqResult<std::string> jq_quote_name(std::string_view name) {
  auto written = query_name_text(name, is_bare_query_name(name, U"-._"));
  if (!written) return unsupported("a field name containing ' (quote characters cannot be written in a query name)");
  return std::move(*written);
}

JqResult<std::string> jq_quote_literal(std::string_view value) {
  if (value.find('"') == std::string_view::npos) return query_string_literal(value);
  // Single-quoted text is read verbatim, as a quoted name is: none when it holds a quote.
  if (auto quoted = query_name_text(value, false)) return std::move(*quoted);
  return unsupported("a literal containing both quote characters");
}

std::optional<std::string_view> jq_builtin_name(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"add", "sum"},   {"min", "min"},         {"max", "max"},     {"first", "first"}, {"last", "last"},
      {"sort", "sort"}, {"reverse", "reverse"}, {"unique", "unique @| sort"}, {"join", "join"},
  };
  for (const auto& [jq, command] : table)
    if (jq == name) return command;
  return std::nullopt;
}

// ================================================================ parser

namespace {

// The decimal digits of an index; none past the signed 64-bit range.
std::optional<std::int64_t> read_index_digits(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (fault != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Whether a key is written as an index would be: a step of the query reads either.
bool is_index_text(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

constexpr std::string_view nesting_fault = "filter nested deeper than ";

JqParser::JqParser(std::vector<JqToken> tokens) : tokens_(std::move(tokens)) {}

const JqToken* JqParser::peek(std::size_t ahead) const noexcept {
  return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
}

bool JqParser::at(JqTokenKind kind, std::size_t ahead) const noexcept {
  const JqToken* token = peek(ahead);
  return token != nullptr && token->kind == kind;
}


void JqParser::begin_path_text(std::string& out, std::size_t from) {
  if (!pipe_before_path_ || out.size() == from) return;
  out.insert(from, " | ");
  if (navigation_from_ > from) navigation_from_ += 3;
  if (input_from_ > from) input_from_ += 3;
  if (input_steps_from_ > from) input_steps_from_ += 3;
  pipe_before_path_ = false;
}

bool JqParser::read_by_key(const std::string& out) const {
  if (navigation_from_ >= out.size()) return false;
  std::string_view steps = std::string_view(out).substr(navigation_from_);
  if (steps.starts_with(" | ")) steps.remove_prefix(3);
  return !steps.empty();
}

void JqParser::read_of_value(std::string& out, const std::string& expression, std::string_view of_null) {
  std::string steps = out.substr(std::min(navigation_from_, out.size()));
  if (steps.starts_with(" | ")) steps.erase(0, 3);
  out.resize(std::min(navigation_from_, out.size()));
  if (out.empty()) out += '^';
  if (const std::string guard = path_guard(); !guard.empty()) out += " | [" + guard + "]";
  out += " | ((" + steps + " | " + expression + ") ?? " + std::string(of_null) + ")";
  pipe_before_path_ = false;
}

std::string JqParser::path_guard() const {
  std::string guard;
  for (const std::string& test : path_guards_) guard += (guard.empty() ? "" : " && ") + test;
  return guard;
}

void JqParser::stream_starts(std::size_t at, bool selected) {
  if (in_condition_ > 0) return;
  if (!selected) null_selected_ = false;
  navigation_from_ = at;
  path_guards_.clear();
}

JqResult<void> JqParser::enter(const JqToken& opener) {
  if (depth_ >= jq_max_depth)
    return syntax_error(std::string(nesting_fault) + std::to_string(jq_max_depth) + " levels", opener.offset);
  ++depth_;
  return {};
}

JqResult<void> JqParser::expect(JqTokenKind kind, std::string_view description, std::string_view text, bool call) {
  const JqToken* token = peek();
  if (token != nullptr && token->kind == kind && token->text == text && token->call == call) {
    ++position_;
    return {};
  }
  return syntax_error("expected " + std::string(description), token != nullptr ? token->offset : 0);
}

std::optional<JqToken> JqParser::next() {
  const JqToken* token = peek();
  ++position_;
  if (token == nullptr) return std::nullopt;
  return *token;
}

JqResult<std::optional<std::int64_t>> JqParser::parse_index() {
  const bool negative = at(JqTokenKind::Minus);
  if (negative) ++position_;
  if (!at(JqTokenKind::Number)) {
    if (negative) return syntax_error("expected a number after '-'", 0);
    return std::optional<std::int64_t>{};
  }
  const std::string& digits = tokens_[position_++].text;
  if (digits.find('.') != std::string::npos) return unsupported("the non-integer index " + digits);
  if (digits.find_first_of("eE") != std::string::npos) return unsupported("an index written with an exponent (" + digits + ")");
  const auto value = read_index_digits(digits);
  if (!value) return syntax_error("bad number " + digits, 0);
  return std::optional<std::int64_t>(negative ? -*value : *value);
}

// After the "[": iteration, a quoted key, an index or a slice; true for a slice.
JqResult<bool> JqParser::parse_bracket_segment(std::string& out) {
  if (at(JqTokenKind::RBracket)) {
    ++position_;
    out += "/*";
    iterated_ = streaming_ = true;
    stepped_ = false;  // a key missing before an iteration fails in jq
    stream_starts(out.size());
    return false;
  }
  if (at(JqTokenKind::String)) {
    const std::size_t key = position_++;
    if (auto closed = expect(JqTokenKind::RBracket, "']'"); !closed) return std::unexpected(closed.error());
    auto name = jq_quote_name(tokens_[key].text);
    if (!name) return std::unexpected(std::move(name.error()));
    out += '/';
    out += *name;
    return false;
  }
  const std::size_t first_at = position_;
  auto first = parse_index();
  if (!first) return std::unexpected(std::move(first.error()));
  if (at(JqTokenKind::RBracket)) {
    ++position_;
    // parse_index gave a number: an empty bracket was taken above.
    const std::int64_t index = first->value_or(0);
    if (index >= 0) {
      out += '/';
      out += std::to_string(index);
    } else {
      out += "/*[";
      out += std::to_string(index);
      out += ']';
    }
    return false;
  }
  if (auto colon = expect(JqTokenKind::Colon, "':' or ']' in a bracket segment"); !colon)
    return std::unexpected(colon.error());
  auto second = parse_index();
  if (!second) return std::unexpected(std::move(second.error()));
  if (auto closed = expect(JqTokenKind::RBracket, "']' to close the slice"); !closed)
    return std::unexpected(closed.error());
  // jq's half-open 0-based bounds as 1-based inclusive positions; negative ones count from the end.
  // What follows a slice takes the sliced array as its input value.
  input_starts(out.size());
  out += "/*[";
  if (*first) {
    std::int64_t start = **first;
    if (start >= 0) {
      if (start == std::numeric_limits<std::int64_t>::max()) {
        const std::size_t number = tokens_[first_at].kind == JqTokenKind::Minus ? first_at + 1 : first_at;
        return syntax_error("bad number " + tokens_[number].text, 0);
      }
      ++start;
    }
    out += std::to_string(start);
  }
  out += "..";
  if (*second) {
    const std::int64_t end = **second;
    out += std::to_string(end < 0 ? end - 1 : end);
  }
  out += ']';
  use(JqConstruct::Slice);
  sliced_any_ = true;
  stream_starts(out.size());
  return true;
}

JqResult<bool> JqParser::parse_path(std::string& out) {
  ++position_;  // the Dot
  bool sliced = false;
  // Where the last step starts in `out`, and whether it reads an index; none before the first.
  std::optional<std::size_t> step_from;
  bool step_reads_index = false, step_iterates = false, step_numeric_key = false;
  while (const JqToken* token = peek()) {
    if (sliced) {
      if (token->kind == JqTokenKind::LBracket && at(JqTokenKind::RBracket, 1)) {
        position_ += 2;  // the query already streams the slice's elements
        sliced = false;
        iterated_ = streaming_ = true;
        stepped_ = false;  // a key missing before an iteration fails in jq
        stream_starts(out.size());
        continue;
      }
      const bool navigates = token->kind == JqTokenKind::LBracket || token->kind == JqTokenKind::Dot ||
                             token->kind == JqTokenKind::String ||
                             (token->kind == JqTokenKind::Ident && !token->call);
      if (navigates) return unsupported("indexing into a slice (iterate it with [] first)");
      break;
    }
    switch (token->kind) {
      case JqTokenKind::Dot: {
        while (at(JqTokenKind::Dot)) ++position_;
        const JqToken* after = peek();
        const bool segment = after != nullptr && (after->kind == JqTokenKind::LBracket ||
                                                  after->kind == JqTokenKind::Question ||
                                                  after->kind == JqTokenKind::String ||
                                                  (after->kind == JqTokenKind::Ident && !after->call));
        if (!segment) return sliced;
        continue;
      }
      case JqTokenKind::LBracket: {
        ++position_;
        const bool streamed = streaming_;
        const bool iterates = at(JqTokenKind::RBracket);
        step_from = out.size();
        step_reads_index = !at(JqTokenKind::String);
        step_iterates = iterates;
        step_numeric_key = at(JqTokenKind::String) && is_index_text(peek()->text);
        auto slice = parse_bracket_segment(out);
        if (!slice) return std::unexpected(std::move(slice.error()));
        sliced = *slice;
        if (!iterates && !sliced) {
          if (streamed) use(JqConstruct::KeyOfStreamed);
          else if (in_condition_ == 0) stepped_ = true;
        }
        continue;
      }
      case JqTokenKind::Question:
        ++position_;
        if (in_condition_ == 0) {
          use(JqConstruct::Optional);
          filtered_ = true;  // jq gives nothing where the step does not apply
          // jq's ".[0]?" over an object gives nothing, and so does '."0"?' over an array,
          // where a step of the query names either's member: the parent's type is tested.
          if (step_from && !step_iterates && (step_reads_index || step_numeric_key))
            out += step_reads_index ? "[\\::::type = \"array\"]" : "[\\::::type = \"object\"]";
          // What reads the step's value as jq's null where it is missing (a length) reads
          // it only where the parent is of the step's kind or null.
          if (step_from && !step_iterates && *step_from >= navigation_from_) {
            std::string parent = out.substr(navigation_from_, *step_from - navigation_from_);
            if (parent.starts_with(" | ")) parent.erase(0, 3);
            path_guards_.push_back("(" + parent + "::::type = \"" + (step_reads_index ? "array" : "object") +
                                   "\" || !(" + parent + "::::type != \"null\"))");
          }
        } else if (step_from) {
          // jq's ".a?" over what is no object (".[0]?" no array) gives nothing to test; null
          // and a missing parent read on as null.
          const std::string parent = out.substr(0, *step_from);
          optional_guards_.push_back("(" + parent + "::::type = \"" + (step_reads_index ? "array" : "object") +
                                     "\" || !(" + parent + "::::type != \"null\"))");
        }
        continue;
      case JqTokenKind::String:
      case JqTokenKind::Ident: {
        if (token->call) return sliced;
        auto name = jq_quote_name(token->text);
        if (!name) return std::unexpected(std::move(name.error()));
        ++position_;
        step_from = out.size();
        step_reads_index = step_iterates = false;
        step_numeric_key = is_index_text(token->text);
        out += '/';
        out += *name;
        if (streaming_) use(JqConstruct::KeyOfStreamed);
        else if (in_condition_ == 0) stepped_ = true;
        continue;
      }
      default: return sliced;
    }
  }
  return sliced;
}

// ---------------------------------------------------------------- conditions

namespace {

// A group's text, spaced where it would open with "((", which begins a node-id anchor.
std::string grouped(const std::string& text) { return (text.starts_with('(') ? "( " : "(") + text + ")"; }

// Whether the text is one parenthesised group.
bool is_one_group(std::string_view text) {
  if (!text.starts_with('(') || !text.ends_with(')')) return false;
  std::size_t depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i + 1 == text.size();
  }
  return false;
}

// "a && b", each side grouped where a disjunction in it would bind looser.
std::string both(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const auto side = [](const std::string& text) {
    return text.find("||") == std::string::npos || is_one_group(text) ? text : grouped(text);
  };
  const std::string left = side(a);
  // "((!" opens a node-id anchor.
  return (left.starts_with("(!") ? "( " : "(") + left + " && " + side(b) + ")";
}

}  // namespace

std::string JqCondition::kept() const { return defined.empty() ? value : both(defined, value); }

// jq's "A or B" is empty where A is, and where A is false and B empty; true where A is
// true, whatever B. "A and B" is empty where A is, and where A is true and B empty.
JqResult<JqCondition> JqParser::parse_joined(JqTokenKind op, JqResult<JqCondition> (JqParser::*level)()) {
  auto joined = (this->*level)();
  if (!joined) return joined;
  const bool disjunction = op == JqTokenKind::Or;
  while (at(op)) {
    ++position_;
    auto right = (this->*level)();
    if (!right) return right;
    if (!right->defined.empty()) {
      const std::string left_decides = disjunction ? joined->value : "!" + grouped(joined->value);
      joined->defined = both(joined->defined, grouped(left_decides + " || " + right->defined));
    }
    joined->value += (disjunction ? " || " : " && ") + right->value;
  }
  return joined;
}

// The query language retired the bare word "or": its disjunction is "||".
JqResult<std::string> JqParser::parse_condition() {
  auto condition = parse_disjunction();
  if (!condition) return std::unexpected(std::move(condition.error()));
  return condition->kept();
}

JqResult<JqCondition> JqParser::parse_disjunction() {
  return parse_joined(JqTokenKind::Or, &JqParser::parse_conjunction);
}

JqResult<JqCondition> JqParser::parse_conjunction() {
  return parse_joined(JqTokenKind::And, &JqParser::parse_comparison);
}

namespace {

// jq orders values by type before value: null, false, true, numbers, strings,
// arrays, objects. These are the ranks; a missing key is null in jq.
constexpr int rank_null = 0, rank_false = 1, rank_true = 2, rank_number = 3, rank_string = 4, rank_array = 5,
              rank_object = 6;

// Whether the node at `path` ("" for the node itself) has the rank.
std::string rank_test(const std::string& path, int rank) {
  switch (rank) {
    case rank_null: return "!(" + path + "::::type != \"null\")";  // true for a missing node too
    case rank_false: return path + ":: = false";
    case rank_true: return path + ":: = true";
    case rank_number: return path + "::::type = \"number\"";
    case rank_string: return path + "::::type = \"string\"";
    case rank_array: return path + "::::type = \"array\"";
    default: return path + "::::type = \"object\"";
  }
}

// Whether the node's rank lies in [low, high]; "" when the range is empty.
std::string rank_range(const std::string& path, int low, int high) {
  std::string out;
  for (int rank = low; rank <= high; ++rank) {
    if (!out.empty()) out += " || ";
    if (rank == rank_false && high >= rank_true) {
      out += path + "::::type = \"boolean\"";
      ++rank;
      continue;
    }
    out += rank_test(path, rank);
  }
  return out;
}

// The node's rank as a number.
std::string rank_value(const std::string& path) {
  const std::string type = path + "::::type";
  return "((" + type + " != \"null\") ? ((" + type + " = \"boolean\") ? ((" + path + ":: = true) ? 2 : 1) : (" + type +
         " = \"number\") ? 3 : (" + type + " = \"string\") ? 4 : (" + type + " = \"array\") ? 5 : 6) : 0)";
}

// A string's value, prefixed so that the engine compares it by its bytes (jq's
// order of code points) and never reads it as a number.
std::string text_value(const std::string& path) { return "\"~${" + path + "::}\""; }

constexpr std::string_view always = "(1 = 1)";
constexpr std::string_view never = "(1 = 0)";

std::string_view flipped(std::string_view op) {
  if (op == "<") return ">";
  if (op == ">") return "<";
  if (op == "<=") return ">=";
  if (op == ">=") return "<=";
  return op;
}

// -1, 0 or 1 as jq orders two literals.
int compare_literals(const JqOperand& a, const JqOperand& b) {
  const int ra = a.kind == JqOperand::Kind::Number ? rank_number : rank_string;
  const int rb = b.kind == JqOperand::Kind::Number ? rank_number : rank_string;
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == rank_number) {
    const double x = std::strtod(a.text.c_str(), nullptr), y = std::strtod(b.text.c_str(), nullptr);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int c = a.text.compare(b.text);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool holds(std::string_view op, int order) {
  if (op == "==") return order == 0;
  if (op == "!=") return order != 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  return order >= 0;
}

// The engine's operator for jq's.
std::string engine_op(std::string_view op) { return op == "==" ? "=" : std::string(op); }

}  // namespace

JqResult<JqCondition> JqParser::parse_comparison() {
  auto left = parse_operand();
  if (!left) return std::unexpected(std::move(left.error()));
  std::optional<JqOperand> right;
  std::string op;
  if (at(JqTokenKind::Compare)) {
    op = tokens_[position_++].text;
    auto parsed = parse_operand();
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    right = std::move(*parsed);
  }
  std::string guard = left->guard;
  if (right && !right->guard.empty()) guard += (guard.empty() ? "" : " && ") + right->guard;
  auto written = write_comparison(std::move(*left), std::move(op), std::move(right));
  if (!written) return std::unexpected(std::move(written.error()));
  return JqCondition{std::move(guard), std::move(*written)};
}

JqResult<std::string> JqParser::write_comparison(JqOperand first, std::string op, std::optional<JqOperand> right) {
  std::optional<JqOperand> left(std::move(first));
  if (!right) {
    switch (left->kind) {
      // jq's truth: everything but null and false, 0, "" and containers included.
      case JqOperand::Kind::Path:
        return "(" + left->text + "::::type != \"null\" && " + left->text + ":: != false)";
      // A literal is never null or false: it holds (a number here is no position).
      case JqOperand::Kind::Number:
      case JqOperand::Kind::String: return std::string(always);
      case JqOperand::Kind::Condition: return std::move(left->text);
    }
  }
  if (left->kind == JqOperand::Kind::Condition || right->kind == JqOperand::Kind::Condition)
    return unsupported("a comparison with a condition's result (true or false)");
  using Kind = JqOperand::Kind;
  if (left->kind != Kind::Path && right->kind != Kind::Path)
    return std::string(holds(op, compare_literals(*left, *right)) ? always : never);
  if (left->kind != Kind::Path) {
    std::swap(left, right);
    op = flipped(op);
  }
  const std::string& path = left->text;
  const std::string bang = op == "!=" ? "!" : "";
  if (right->kind != Kind::Path) {
    // A path against a literal: the literal's rank is known, the path's is tested.
    const int rank = right->kind == Kind::Number ? rank_number : rank_string;
    std::string literal = right->text;
    std::string value = path + "::";
    // jq holds numbers as doubles: past 2^53 a literal and a value compare as theirs do.
    if (rank == rank_number && std::fabs(std::strtod(right->text.c_str(), nullptr)) >= 9007199254740992.0)
      value = path + ":: * 1.0";
    if (rank == rank_string) {
      auto quoted = jq_quote_literal("~" + right->text);
      if (!quoted) return std::unexpected(std::move(quoted.error()));
      literal = std::move(*quoted);
      value = text_value(path);
    }
    const std::string same = rank_test(path, rank) + " && " + value + " " + engine_op(op == "!=" ? "==" : op) + " " +
                             literal;
    if (op == "==" || op == "!=") return bang + "(" + same + ")";
    const bool below = op == "<" || op == "<=";
    const std::string other = below ? rank_range(path, rank_null, rank - 1) : rank_range(path, rank + 1, rank_object);
    return "(" + other + " || (" + same + "))";
  }
  // Two paths: their ranks, then their values within a rank; arrays and objects are not compared.
  use(JqConstruct::TwoPaths);
  const std::string& other = right->text;
  const std::string a = rank_value(path), b = rank_value(other);
  const std::string within = engine_op(op == "!=" ? "==" : op);
  const std::string values = "(" + a + " = 3 && " + path + ":: * 1.0 " + within + " " + other + ":: * 1.0) || (" + a +
                             " = 4 && " +
                             text_value(path) + " " + within + " " + text_value(other) + ")";
  const bool inclusive = op == "==" || op == "!=" || op == "<=" || op == ">=";
  // Nulls and booleans of one rank are equal.
  const std::string equal_rank = "(" + a + " = " + b + " && (" + (inclusive ? a + " < 3 || " : std::string()) + values + "))";
  if (op == "==" || op == "!=") return bang + equal_rank;
  return "(" + a + " " + (op[0] == '<' ? "<" : ">") + " " + b + " || " + equal_rank + ")";
}

JqResult<JqOperand> JqParser::parse_operand() {
  const JqToken* token = peek();
  if (token == nullptr) return syntax_error("expected a condition, found end", 0);
  switch (token->kind) {
    case JqTokenKind::Dot: {
      // A key missing in a condition is null, which the comparison's text allows for.
      const bool streaming = std::exchange(streaming_, false);
      const bool iterated = std::exchange(iterated_, false);
      std::string path;
      ++in_condition_;
      optional_guards_.clear();
      auto sliced = parse_path(path);
      --in_condition_;
      std::string guard;
      for (const std::string& test : optional_guards_) guard += (guard.empty() ? "" : " && ") + test;
      optional_guards_.clear();
      streaming_ = streaming;
      const bool iterates = std::exchange(iterated_, iterated);
      if (!sliced) return std::unexpected(std::move(sliced.error()));
      if (*sliced) return unsupported("a slice inside a condition");
      if (iterates)
        return unsupported("an iteration inside a condition (jq tests each value, and select gives its input once "
                           "for each that holds)");
      return JqOperand{JqOperand::Kind::Path, std::move(path), std::move(guard)};
    }
    case JqTokenKind::LParen: {
      if (auto entered = enter(*token); !entered) return std::unexpected(entered.error());
      ++position_;
      auto inner = parse_disjunction();
      if (!inner) return std::unexpected(std::move(inner.error()));
      if (auto refused = refuse_inner_pipeline("a group"); !refused) return std::unexpected(refused.error());
      if (auto closed = expect(JqTokenKind::RParen, "')' to close the group"); !closed)
        return std::unexpected(closed.error());
      leave();
      return JqOperand{JqOperand::Kind::Condition, grouped(inner->value), std::move(inner->defined)};
    }
    case JqTokenKind::Minus: {
      ++position_;
      auto number = next();
      if (!number || number->kind != JqTokenKind::Number) return syntax_error("expected a number after '-'", 0);
      return JqOperand{JqOperand::Kind::Number, "-" + number->text};
    }
    case JqTokenKind::Number: return JqOperand{JqOperand::Kind::Number, tokens_[position_++].text};
    case JqTokenKind::String: {
      std::string content = tokens_[position_++].text;
      // Refused here already when it has no query form.
      if (auto literal = jq_quote_literal("~" + content); !literal) return std::unexpected(std::move(literal.error()));
      return JqOperand{JqOperand::Kind::String, std::move(content)};
    }
    case JqTokenKind::Ident: {
      if (token->text != "has" || !token->call) return unsupported("the " + token->text + " function in a condition");
      ++position_;
      if (auto opened = expect(JqTokenKind::LParen, "'(' after has"); !opened) return std::unexpected(opened.error());
      auto key = next();
      if (!key || key->kind != JqTokenKind::String) return unsupported("has with a non-literal key");
      if (auto closed = expect(JqTokenKind::RParen, "')' to close has"); !closed)
        return std::unexpected(closed.error());
      auto name = jq_quote_name(key->text);
      if (!name) return std::unexpected(std::move(name.error()));
      return JqOperand{JqOperand::Kind::Condition, "/" + *name};
    }
    default: return syntax_error("expected a condition, found " + display_jq_token(*token), 0);
  }
}

// ---------------------------------------------------------------- stages

namespace {


// jq's order of values as sort keys of a node: its type's rank, a number's value, a
// string's bytes (prefixed so that none reads as a number); a number has no text key,
// so 0 and -0 are one value, and is read as jq's double (2^53 + 1 is 2^53).
constexpr std::string_view jq_order_keys =
    "((::::type != \"null\") ? ((::::type = \"boolean\") ? ((:: = true) ? 2 : 1) : (::::type = \"number\") ? 3 : "
    "(::::type = \"string\") ? 4 : (::::type = \"array\") ? 5 : 6) : 0); ((::::type = \"number\") ? :: * 1.0 : 0); "
    "((::::type = \"string\") ? \"~${::}\" : \"\")";

// The built-ins that order values: written over nodes, whose types the order reads.
std::optional<std::string> ordering_text(std::string_view name) {
  const std::string keys(jq_order_keys);
  if (name == "sort") return " @| sort_by(" + keys + ") | ::";
  if (name == "unique") return " @| unique_by(" + keys + ") @| sort_by(" + keys + ") | ::";
  if (name == "min") return " @| sort_by(" + keys + ") @| [1] | ::";
  if (name == "max") return " @| sort_by(" + keys + ") @| [-1] | ::";
  return std::nullopt;
}

// jq's add of the values at `path`: strings joined (a null among them is nothing), numbers added.
std::string add_text(const std::string& path) {
  return "(((" + path + "[::::type = \"string\"] @| count) > 0) ? (" + path + ":: @| join(\"\")) : (" + path +
         ":: @| sum))";
}

// The built-ins that give one value of each array a path reaches, as an expression read of
// each node (so they follow an iteration too): jq's null for an empty array included.
std::optional<std::string> per_node_text(std::string_view name) {
  const std::string keys(jq_order_keys);
  if (name == "first") return "(/0:: ?? null)";
  if (name == "last") return "(/*[-1]:: ?? null)";
  if (name == "min") return "((/* @| sort_by(" + keys + ") @| [1] | ::) ?? null)";
  if (name == "max") return "((/* @| sort_by(" + keys + ") @| [-1] | ::) ?? null)";
  // jq joins strings (a null among them is nothing) and adds numbers.
  if (name == "add") return add_text("/*");
  return std::nullopt;
}


// jq's length of a number is its absolute value as a double: past 2^53 the double's value
// (2^53 + 1 is 2^53), below it the integer itself, which the double equals.
constexpr std::string_view length_text =
    "((::::type = \"null\") ? 0 : (::::type = \"number\") ? ((abs(::) > 9007199254740992) ? abs(:: * 1.0) : "
    "abs(::)) : ::::length)";



// ---------------------------------------------------------------- contracts

// What each construct's translation yields where jq yields otherwise, by the kind of
// input: a stream jq boxes into one array, a container, a value of another JSON type, an
// empty array, a missing key or index. An empty text is jq's own answer; any other text is
// the note every translation composing the construct carries. An empty input stream is
// jq's answer for all of them: what counts, adds or joins after a select is written per
// input value (`aggregate_per_input`), and every other construct gives nothing of nothing,
// as jq does. A jq error is no answer to agree with.
struct Contract {
  JqConstruct construct;
  std::string_view boxed, container, types, empty_array, missing;
};

constexpr std::string_view projection_note =
    "value projection: scalar leaves agree with jq; a container projects as empty here \u2014 pipe it through | "
    "json to serialize the subtree";

constexpr Contract contracts[] = {
    {JqConstruct::Key, {}, {}, {}, {}, "a missing key or index: jq yields null; Nilvo yields nothing"},
    {JqConstruct::KeyOfStreamed, {}, {}, {}, {},
     "a key missing after an iteration: jq yields null for each such value; Nilvo yields nothing"},
    {JqConstruct::Optional, {}, {}, {}, {},
     "?: a missing key is an empty result in Nilvo (jq yields null, or a type error without ?)"},
    {JqConstruct::Slice, "slice: Nilvo streams the selected elements; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::SliceOfAny, {}, {},
     "slice: a string or null has no elements here, so its slice is empty; jq slices its characters (null's slice "
     "is null)", {}, {}},
    {JqConstruct::TwoPaths, {},
     "comparing two paths: two arrays or two objects are neither equal nor ordered here; jq compares their contents",
     {}, {}, {}},
    {JqConstruct::Map, "map: Nilvo streams the mapped values; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::Keys, "keys: Nilvo streams the names; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::Length, {}, {}, "length: a boolean's length is null here; jq fails on it", {}, {}},
    {JqConstruct::ArrayCollect, "array collect: Nilvo streams the values; jq boxes them into one array", {}, {}, {},
     {}},
    {JqConstruct::Projection, {}, projection_note, {}, {}, {}},
    {JqConstruct::AddOfValue, {}, {},
     "add: arrays, objects and booleans sum to null here; jq concatenates arrays, merges objects and gives a lone "
     "boolean", {}, {}},
    {JqConstruct::AddOfStream, {}, {},
     "add: Nilvo's sum adds numbers, and texts that read as numbers as those numbers; jq's add joins texts and "
     "concatenates arrays and objects (a container sums to null here)", {}, {}},
    {JqConstruct::MinOfValue, {}, {},
     "min: Nilvo takes the values under the path, an object's too; jq takes an array only (an object fails there)",
     {}, {}},
    {JqConstruct::MinOfStream, {}, {}, {}, "min: of an empty array jq yields null; Nilvo yields nothing", {}},
    {JqConstruct::MaxOfValue, {}, {},
     "max: Nilvo takes the values under the path, an object's too; jq takes an array only (an object fails there)",
     {}, {}},
    {JqConstruct::MaxOfStream, {}, {}, {}, "max: of an empty array jq yields null; Nilvo yields nothing", {}},
    {JqConstruct::FirstOfValue, {}, {}, {}, {}, {}},
    {JqConstruct::FirstOfStream, {}, {}, {}, "first: of an empty array jq yields null; Nilvo yields nothing", {}},
    {JqConstruct::LastOfValue, {}, {}, {}, {}, {}},
    {JqConstruct::LastOfStream, {}, {}, {}, "last: of an empty array jq yields null; Nilvo yields nothing", {}},
    {JqConstruct::SortOfValue, "sort: Nilvo streams the values; jq boxes them into one array", {},
     "sort: Nilvo takes the values under the path, an object's too; jq takes an array only (an object fails there)",
     {}, {}},
    {JqConstruct::SortOfStream, "sort: Nilvo streams the values; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::ReverseOfValue, "reverse: Nilvo streams the values; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::ReverseOfStream, "reverse: Nilvo streams the values; jq boxes them into one array", {}, {}, {}, {}},
    {JqConstruct::UniqueOfValue, "unique: Nilvo streams the values; jq boxes them into one array",
     "unique: arrays and objects project as empty here and fold into one of each kind; jq keeps each distinct one",
     "unique: Nilvo takes the values under the path, an object's too; jq takes an array only (an object fails "
     "there)", {}, {}},
    {JqConstruct::UniqueOfStream, "unique: Nilvo streams the values; jq boxes them into one array",
     "unique: arrays and objects project as empty here and fold into one of each kind; jq keeps each distinct one",
     {}, {}, {}},
    {JqConstruct::Count, {}, {}, {}, {}, {}},
    {JqConstruct::Join, {}, {}, {}, {}, {}},
};

static_assert(std::size(contracts) == static_cast<std::size_t>(JqConstruct::Join) + 1);

constexpr bool contracts_in_order() {
  for (std::size_t i = 0; i < std::size(contracts); ++i)
    if (static_cast<std::size_t>(contracts[i].construct) != i) return false;
  return true;
}
static_assert(contracts_in_order(), "a contract stands at its construct's place");

// The construct a built-in is, over a path's value or over a stream.
JqConstruct builtin_construct(std::string_view name, bool of_value) {
  static constexpr std::pair<std::string_view, JqConstruct> of[] = {
      {"add", JqConstruct::AddOfValue},     {"min", JqConstruct::MinOfValue},   {"max", JqConstruct::MaxOfValue},
      {"first", JqConstruct::FirstOfValue}, {"last", JqConstruct::LastOfValue}, {"sort", JqConstruct::SortOfValue},
      {"reverse", JqConstruct::ReverseOfValue}, {"unique", JqConstruct::UniqueOfValue},
  };
  for (const auto& [jq, construct] : of)
    if (jq == name) return of_value ? construct : static_cast<JqConstruct>(static_cast<int>(construct) + 1);
  return JqConstruct::Join;
}

}  // namespace

void JqParser::use(JqConstruct construct) {
  const Contract& contract = contracts[static_cast<std::size_t>(construct)];
  for (std::string_view text : {contract.boxed, contract.container, contract.types, contract.empty_array,
                                contract.missing})
    if (!text.empty()) notes_.emplace_back(text);
}

bool JqParser::aggregate_per_input(std::string& out, std::string_view of_null, bool of_nothing) {
  if ((!filtered_ && !of_nothing) || per_input_open_ || input_from_ > out.size()) return false;
  std::string rest = out.substr(input_from_);
  if (rest.starts_with(" | ")) rest.erase(0, 3);
  std::string steps =
      input_steps_from_ < input_from_ ? out.substr(input_steps_from_, input_from_ - input_steps_from_) : "";
  if (steps.starts_with(" | ")) steps.erase(0, 3);
  per_input_open_ = true;
  if (steps.empty()) {
    out.resize(input_from_);
    out += out.empty() ? "^ | (" : " | (";
    if (of_nothing) out += '(';
    out += rest;
    per_input_close_ = of_nothing ? ") ?? " + std::string(of_null) + ")" : ")";
    return true;
  }
  // The input is read by keys: where one is missing jq takes null, of which the aggregate is
  // `of_null`; where a step marked "?" does not apply, nothing.
  out.resize(input_steps_from_);
  if (out.empty()) out += '^';
  std::string guard;
  for (const std::string& test : input_guards_) guard += (guard.empty() ? "" : " && ") + test;
  if (!guard.empty()) out += " | [" + guard + "]";
  out += " | ((" + steps + " | (" + rest;
  per_input_close_ = ")) ?? " + std::string(of_null) + ")";
  return true;
}

void JqParser::input_starts(std::size_t at) {
  if (in_condition_ > 0) return;
  input_from_ = at;
  input_steps_from_ = navigation_from_;
  input_guards_ = path_guards_;
}

void JqParser::close_per_input(std::string& out) {
  if (!per_input_open_) return;
  out += per_input_close_;
  per_input_open_ = false;
}

// At a built-in's "(": its one string argument, quoted.
JqResult<std::string> JqParser::parse_literal_argument(std::string_view name) {
  if (auto opened = expect(JqTokenKind::LParen, "'('"); !opened) return std::unexpected(opened.error());
  auto argument = next();
  if (!argument || argument->kind != JqTokenKind::String)
    return unsupported(std::string(name) + " with a non-literal argument");
  if (auto closed = expect(JqTokenKind::RParen, "')'"); !closed) return std::unexpected(closed.error());
  return jq_quote_literal(argument->text);
}

// Past the name of a call whose body nests: its "(", which opens a level.
JqResult<void> JqParser::open_call(std::string_view description) {
  if (const JqToken* opener = peek(); opener != nullptr)
    if (auto entered = enter(*opener); !entered) return entered;
  return expect(JqTokenKind::LParen, description);
}

JqResult<StageOutcome> JqParser::parse_map(std::string& out, StageOutcome previous) {
  if (previous == StageOutcome::Mapped || previous == StageOutcome::Command)
    return unsupported("map after a value-producing command");
  ++position_;
  if (auto opened = open_call("'(' after map"); !opened) return std::unexpected(opened.error());
  const std::size_t from = out.size();
  if (previous == StageOutcome::Path) out += "/*";  // a slice already streams its elements
  stream_starts(out.size());
  if (!at(JqTokenKind::Dot)) return unsupported("map with a non-path body");
  // jq boxes what map gives, so what follows takes it whole; a missing key still drops a value.
  const bool iterated = iterated_;
  const std::size_t input_from = input_from_, input_steps_from = input_steps_from_;
  std::vector<std::string> input_guards = input_guards_;
  streaming_ = true;
  stepped_ = false;
  auto sliced = parse_path(out);
  if (!sliced) return std::unexpected(std::move(sliced.error()));
  input_from_ = input_from;
  input_steps_from_ = input_steps_from;
  input_guards_ = std::move(input_guards);
  begin_path_text(out, from);
  if (*sliced) return unsupported("a slice inside map");
  if (auto refused = refuse_inner_pipeline("map"); !refused) return std::unexpected(refused.error());
  if (auto closed = expect(JqTokenKind::RParen, "')' to close map"); !closed) return std::unexpected(closed.error());
  leave();
  iterated_ = iterated;
  use(JqConstruct::Map);
  return StageOutcome::Mapped;
}

JqResult<StageOutcome> JqParser::parse_select(std::string& out, StageOutcome previous) {
  if (previous == StageOutcome::Sliced)
    return unsupported(
        "select on a sliced array (jq tests the whole array; iterate the slice with [] first)");
  if (previous == StageOutcome::Mapped || previous == StageOutcome::Command)
    return unsupported("select after a value-producing command");
  ++position_;
  // A select over a value read by key tests jq's null where the key is missing, and may keep it.
  if (read_by_key(out)) null_selected_ = true;
  if (auto opened = open_call("'(' after select"); !opened) return std::unexpected(opened.error());
  auto condition = parse_condition();
  if (!condition) return std::unexpected(std::move(condition.error()));
  if (auto refused = refuse_inner_pipeline("select"); !refused) return std::unexpected(refused.error());
  if (auto closed = expect(JqTokenKind::RParen, "')' to close select"); !closed)
    return std::unexpected(closed.error());
  leave();
  // A predicate needs a step to stand on: over the root it is a filter stage,
  // and what follows goes on after a pipe.
  if (out.empty()) {
    out += "^ | ";
    pipe_before_path_ = true;
  }
  out += '[';
  out += *condition;
  out += ']';
  filtered_ = true;
  stream_starts(out.size(), true);
  return StageOutcome::Path;
}

JqResult<void> JqParser::refuse_inner_pipeline(std::string_view inside) const {
  if (at(JqTokenKind::Pipe)) return unsupported("a pipe inside " + std::string(inside) + " (only a path or a condition is translated there)");
  if (at(JqTokenKind::Comma)) return unsupported("a comma inside " + std::string(inside) + " (several outputs)");
  return {};
}

// A function after "[]": jq applies it to each value, the query's "@|" to all of them at once.
JqResult<void> JqParser::refuse_after_iteration(std::string_view name) const {
  if (!iterated_) return {};
  return unsupported(std::string(name) + " after an iteration (jq applies it to each value; Nilvo's @| takes them "
                     "all at once)");
}

// After a command that gives one value jq applies the next function to that value alone.
JqResult<bool> JqParser::after_one_value(std::string_view name) const {
  static constexpr std::string_view one_value[] = {"length", "min", "max", "first", "last", "add", "join"};
  if (std::find(std::begin(one_value), std::end(one_value), last_command_) == std::end(one_value)) return false;
  // A length is a number of zero or more, its own length.
  if (name == "length" && last_command_ == "length") return true;
  return unsupported(std::string(name) + " after " + last_command_ + " (jq applies it to the one value " +
                     last_command_ + " gives)");
}

JqResult<StageOutcome> JqParser::parse_builtin(std::string& out, StageOutcome previous, std::string_view command) {
  const JqToken& name = tokens_[position_];
  const std::optional<std::string> element =
      previous == StageOutcome::Path ? per_node_text(name.text) : std::optional<std::string>();
  if (!element)
    if (auto refused = refuse_after_iteration(name.text); !refused) return std::unexpected(refused.error());
  if (previous == StageOutcome::Command)
    if (auto one = after_one_value(name.text); !one) return std::unexpected(one.error());
  ++position_;
  if (previous != StageOutcome::Command) keyed_ = previous != StageOutcome::Path && read_by_key(out);
  if (previous == StageOutcome::Path) reversed_by_key_ = name.text == "reverse" && (read_by_key(out) || null_selected_);
  const bool takes_null =
      !element && keyed_ && (name.text == "first" || name.text == "last" || name.text == "min" || name.text == "join");
  const auto ordered = ordering_text(name.text);
  if (ordered && previous == StageOutcome::Command)
    return unsupported(name.text + " of the values a command gives (jq's order is written for an array's elements)");
  if (name.text == "add" && previous == StageOutcome::Command)
    return unsupported("add of the values " + (last_command_.empty() ? std::string("an array collect") : last_command_) +
                       " gives (jq joins texts in the order they come)");
  // add over a stream of nodes a path reaches reads them as jq does, texts joined; first,
  // last, min and max of it are read whole, null where it is empty, as jq's of an empty array.
  std::optional<std::size_t> stream_add;
  const bool of_whole_stream = name.text == "add" || name.text == "first" || name.text == "last" ||
                               name.text == "min" || name.text == "max";
  if (of_whole_stream && previous != StageOutcome::Path && previous != StageOutcome::Command && !takes_null) {
    const std::size_t at = filtered_ ? std::min(input_from_, out.size()) : 0;
    std::string_view stream = std::string_view(out).substr(at);
    if (stream.starts_with(" | ")) stream.remove_prefix(3);
    if (stream.starts_with('/') && stream.find(" | ") == std::string_view::npos &&
        stream.find("@|") == std::string_view::npos)
      stream_add = at;
  }
  if (name.text == "add" && previous != StageOutcome::Path && !stream_add)
    return unsupported("add of a stream not read by a path (jq joins its texts; Nilvo's sum would read them as "
                       "numbers)");
  // first and last of what sort, unique, reverse or keys stream are nothing where none come;
  // jq's of an empty array is null, written for each input value (a count after a collect of
  // it counts that null, as jq does). After a collect the input is the collected array, whose
  // text is no input value's: the note stands there.
  const bool none_as_null = (name.text == "first" || name.text == "last") && previous == StageOutcome::Command &&
                            !collected_ &&
                            (last_command_ == "sort" || last_command_ == "unique" || last_command_ == "reverse" ||
                             last_command_ == "keys") &&
                            !per_input_open_ && input_from_ <= out.size();
  use(builtin_construct(name.text, previous == StageOutcome::Path || stream_add.has_value() || none_as_null));
  std::string written(command);
  if (name.call) {
    auto argument = parse_literal_argument(name.text);
    if (!argument) return std::unexpected(std::move(argument.error()));
    written += '(';
    written += *argument;
    written += ')';
  }
  if (takes_null)
    return unsupported(name.text + " of values read by key (jq takes the null of a missing key; here it is none)");
  if (name.text == "join" && previous == StageOutcome::Command && !passed_by_.empty())
    return unsupported("join of the values " + passed_by_ + " gives (a number past 2^53 keeps its digits here; jq "
                       "writes its double)");
  const bool passes_values = name.text == "first" || name.text == "last" || name.text == "min" ||
                             name.text == "max" || name.text == "add";
  // The values of these are computed here: what reads a number's type after them cannot.
  if (passes_values && passed_by_.empty()) passed_by_ = name.text;
  const bool computes = name.text != "sort" && name.text != "unique" && name.text != "reverse";
  const std::size_t from = out.size();
  if (stream_add) {
    std::string stream = out.substr(*stream_add);
    if (stream.starts_with(" | ")) stream.erase(0, 3);
    // After a select the keys that read the input value stand before the stream: where one is
    // missing jq reads null, whose add, first, last, min and max are null; where a step marked
    // "?" does not apply, nothing (the tests of its parents).
    std::string steps = filtered_ && input_steps_from_ < *stream_add
                            ? out.substr(input_steps_from_, *stream_add - input_steps_from_)
                            : std::string();
    if (steps.starts_with(" | ")) steps.erase(0, 3);
    std::string expression;
    if (name.text == "add") {
      expression = add_text(stream);
    } else {
      expression = "((" + stream + (ordered ? *ordered : ":: @| " + written) + ") ?? null)";
      use(JqConstruct::Projection);
    }
    if (steps.empty()) {
      out.resize(*stream_add);
      out += out.empty() ? "^ | " : " | ";
      out += expression;
    } else {
      out.resize(input_steps_from_);
      if (out.empty()) out += '^';
      std::string guard;
      for (const std::string& test : input_guards_) guard += (guard.empty() ? "" : " && ") + test;
      if (!guard.empty()) out += " | [" + guard + "]";
      out += " | ((" + steps + " | " + expression + ") ?? null)";
    }
    last_command_ = name.text;
    computed_ = true;
    return StageOutcome::Command;
  }
  if (element) {
    // Of a missing key jq takes null: first, last and add of it are null.
    if ((name.text == "first" || name.text == "last" || name.text == "add") && read_by_key(out)) {
      read_of_value(out, *element, "null");
      if (name.text != "add") use(JqConstruct::Projection);
      last_command_ = name.text;
      computed_ = true;
      return StageOutcome::Command;
    }
    if (!pipe_before_path_) out += out.empty() ? "^ | " : " | ";
    out += *element;
    if (name.text != "add") use(JqConstruct::Projection);
  } else if (ordered) {
    // The nodes are ordered, then their values projected: a container projects as empty.
    if (previous == StageOutcome::Path) out += "/*";
    else pipe_before_path_ = false;  // a command follows a filter stage at once
    if (out.empty()) out += '^';  // a collect of the input itself
    out += *ordered;
    use(JqConstruct::Projection);
  } else {
    // join writes a number as jq does, its double's shortest text.
    const std::string values =
        name.text == "join" ? " | ((::::type = \"number\") ? \"${:: * 1.0}\" : ::) @| " : ":: @| ";
    switch (previous) {
      case StageOutcome::Path: out += "/*" + values; break;
      case StageOutcome::Sliced:
      case StageOutcome::Mapped:
        if (values.starts_with(" | ")) pipe_before_path_ = false;  // the values bring their own pipe
        out += values;
        break;
      case StageOutcome::Command:
        // The values of sort, unique and reverse are still the nodes' own, whose type is read.
        out += name.text == "join" && !computed_ &&
                       (last_command_ == "sort" || last_command_ == "unique" || last_command_ == "reverse")
                   ? values
                   : " @| ";
        break;
    }
    out += written;
    if (name.text == "first" || name.text == "last" || name.text == "reverse") use(JqConstruct::Projection);
  }
  begin_path_text(out, from);
  if (!element && (name.text == "add" || name.text == "join"))
    aggregate_per_input(out, name.text == "add" ? "null" : "\"\"");
  else if (none_as_null)
    aggregate_per_input(out, "null", true);
  last_command_ = name.text;
  computed_ = computed_ || computes;
  folded_ = folded_ || name.text == "unique";
  return StageOutcome::Command;
}

JqResult<StageOutcome> JqParser::parse_stage(std::string& out, StageOutcome previous) {
  const JqToken* token = peek();
  if (token == nullptr) return syntax_error("expected a command, found end", 0);
  if (previous == StageOutcome::Path) input_starts(out.size());
  switch (token->kind) {
    case JqTokenKind::Dot: {
      if (previous == StageOutcome::Sliced)
        return unsupported("navigation on a sliced array (iterate the slice with [] first)");
      if (previous != StageOutcome::Path) return unsupported("navigation after a value-producing command");
      const std::size_t from = out.size();
      auto sliced = parse_path(out);
      if (!sliced) return std::unexpected(std::move(sliced.error()));
      begin_path_text(out, from);
      return *sliced ? StageOutcome::Sliced : StageOutcome::Path;
    }
    case JqTokenKind::DotDot: return unsupported("recursive descent .. (use Nilvo's // in a hand-written query)");
    case JqTokenKind::LBracket: return unsupported("array construction inside a pipeline (only supported at the start)");
    case JqTokenKind::Variable: return unsupported("the variable $" + token->text);
    case JqTokenKind::Ident: break;
    // Filters of jq's the translation has no stage for.
    case JqTokenKind::Number:
    case JqTokenKind::String: return unsupported("a literal value as a filter");
    case JqTokenKind::Not: return unsupported("not outside select");
    case JqTokenKind::LParen: return unsupported("a parenthesised filter");
    default: return syntax_error("expected a command, found " + display_jq_token(*token), 0);
  }
  const std::string& name = token->text;
  if (name == "map" && token->call) return parse_map(out, previous);
  if (name == "select" && token->call) return parse_select(out, previous);
  if (name == "keys" && !token->call) {
    if (previous != StageOutcome::Path) return unsupported("keys after a value-producing command");
    if (auto refused = refuse_after_iteration(name); !refused) return std::unexpected(refused.error());
    ++position_;
    const std::size_t from = out.size();
    // An array's keys are its positions from 0, as numbers; an object's its names in the
    // order of their bytes, as jq sorts them (none read as a number).
    out += "/* @| sort_by((\\<array>) ? :::index : 0; \"~${:::name}\") | ((\\<array>) ? :::index - 1 : :::name)";
    begin_path_text(out, from);
    use(JqConstruct::Keys);
    last_command_ = name;
    computed_ = true;
    return StageOutcome::Command;
  }
  if (name == "length" && !token->call) {
    // After a path it reads each node's own length; otherwise it counts the whole stream.
    if (previous != StageOutcome::Path)
      if (auto refused = refuse_after_iteration(name); !refused) return std::unexpected(refused.error());
    ++position_;
    const std::size_t from = out.size();
    switch (previous) {
      case StageOutcome::Path: {
        if (null_selected_)
          return unsupported("length after a select of a value read by key (jq tests a missing key's null, "
                             "whose length is 0)");
        // jq's length by the value's type: null is 0 and a number its absolute value.
        std::string steps = navigation_from_ <= out.size() ? out.substr(navigation_from_) : std::string();
        if (steps.starts_with(" | ")) steps.erase(0, 3);
        use(JqConstruct::Length);
        if (steps.empty()) {
          if (!pipe_before_path_) out += out.empty() ? "^ | " : " | ";
          out += length_text;
          break;
        }
        // Keys read since the stream began: a missing one is jq's null, whose length is 0.
        read_of_value(out, std::string(length_text), "0");
        break;
      }
      case StageOutcome::Sliced:
      case StageOutcome::Mapped: {
        if (null_selected_)
          return unsupported("length after a select of values read by key (jq tests a missing key's null, "
                             "and counts it where it holds)");
        // jq counts a missing key's null: the values counted are those the keys are read of.
        if (!read_by_key(out)) {
          out += ":: @| count";
          break;
        }
        out.resize(navigation_from_);
        if (out.empty()) out += '^';
        const std::string guard = path_guard();
        if (!guard.empty()) out += " | [" + guard + "]";
        // After a filter stage the values are read through a pipe.
        out += guard.empty() && !out.starts_with("^ | ") ? ":: @| count" : " | :: @| count";
        break;
      }
      case StageOutcome::Command: {
        if (null_selected_)
          return unsupported("length after " + last_command_ + " of values a select kept of a value read by key "
                             "(jq tests a missing key's null, and counts it where it holds)");
        if (keyed_)
          return unsupported("length after " + last_command_ + " of values read by key (jq counts the null of "
                             "a missing key)");
        if (last_command_ == "unique" || folded_)
          return unsupported("length after " + std::string(last_command_ == "unique" ? "" : last_command_ + " of ") +
                             "unique (arrays and objects fold into one of each kind here)");
        if (last_command_ == "reverse" && reversed_by_key_)
          return unsupported("length after reverse of a value read by key (jq reverses a missing key's null to "
                             "an empty array)");
        auto one = after_one_value(name);
        if (!one) return std::unexpected(one.error());
        if (*one) {  // a length's own length: nothing is written
          last_command_ = "length";
          return StageOutcome::Command;
        }
        out += " @| count";
        break;
      }
    }
    begin_path_text(out, from);
    if (previous != StageOutcome::Path) {
      use(JqConstruct::Count);
      aggregate_per_input(out, "0");
    }
    last_command_ = "length";
    computed_ = true;
    return StageOutcome::Command;
  }
  if (auto command = jq_builtin_name(name)) return parse_builtin(out, previous, *command);
  return unsupported("the " + name + " function");
}

// At the "[" that opens the filter: the stages inside, then array functions.
JqResult<void> JqParser::parse_array_collect(std::string& out) {
  if (auto entered = enter(tokens_[position_]); !entered) return entered;
  ++position_;
  auto outcome = parse_stage(out, StageOutcome::Path);
  while (outcome && at(JqTokenKind::Pipe)) {
    ++position_;
    outcome = parse_stage(out, *outcome);
  }
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (at(JqTokenKind::Comma)) return unsupported("a comma (several outputs)");
  if (auto closed = expect(JqTokenKind::RBracket, "']' to close the array collect"); !closed) return closed;
  leave();
  // What the collect gathers is one array, nothing or not: what follows takes it whole.
  close_per_input(out);
  filtered_ = false;
  keyed_ = false;
  // jq boxes these already: the collect holds arrays, which the query would stream twice over.
  if (*outcome == StageOutcome::Sliced || *outcome == StageOutcome::Mapped ||
      (*outcome == StageOutcome::Command && (last_command_ == "keys" || last_command_ == "sort" ||
                                             last_command_ == "reverse" || last_command_ == "unique")))
    return unsupported("an array collect of what jq gives as one array (" +
                       std::string(*outcome == StageOutcome::Sliced  ? "a slice"
                                   : *outcome == StageOutcome::Mapped ? "map"
                                                                      : last_command_) +
                       ")");
  last_command_.clear();  // what follows takes the collected array, not the command's value
  collected_ = true;
  folded_ = false;  // the collect holds one value of what folded
  use(JqConstruct::ArrayCollect);
  // The collect boxes what it gathered: the functions after it take the whole array, as
  // they do a slice's nodes, which stay unprojected until a function or the end.
  iterated_ = false;
  StageOutcome collected = StageOutcome::Command;
  if (*outcome != StageOutcome::Command) {
    collected = StageOutcome::Sliced;
    if (*outcome != StageOutcome::Mapped) use(JqConstruct::Projection);
  }
  while (at(JqTokenKind::Pipe)) {
    const JqToken* function = peek(1);
    if (function == nullptr) return unsupported("'end' after an array collect (only array functions follow)");
    const std::string shown = display_jq_token(*function);
    const bool array_function =
        function->kind == JqTokenKind::Ident &&
        (function->text == "length" ? !function->call : jq_builtin_name(function->text).has_value());
    if (!array_function) return unsupported("'" + shown + "' after an array collect (only array functions follow)");
    ++position_;
    auto next_outcome = parse_stage(out, collected);
    if (!next_outcome) return std::unexpected(std::move(next_outcome.error()));
    collected = *next_outcome;
  }
  if (collected != StageOutcome::Command) {
    out += "::";
    begin_path_text(out, out.size() - 2);
  }
  return {};
}

void JqParser::note_whole_filter() {
  if (stepped_) use(JqConstruct::Key);
  if (sliced_any_) use(JqConstruct::SliceOfAny);
}

JqResult<std::string> JqParser::parse_filter() {
  std::string out;
  stream_starts(0);
  if (at(JqTokenKind::LBracket)) {
    if (auto collected = parse_array_collect(out); !collected) return std::unexpected(std::move(collected.error()));
    note_whole_filter();
  } else {
    auto outcome = parse_stage(out, StageOutcome::Path);
    while (outcome && at(JqTokenKind::Pipe)) {
      ++position_;
      outcome = parse_stage(out, *outcome);
    }
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    close_per_input(out);
    note_whole_filter();
    switch (*outcome) {
      case StageOutcome::Path:
        if (out.empty()) out += '^';
        [[fallthrough]];
      case StageOutcome::Sliced:
        out += "::";
        begin_path_text(out, out.size() - 2);
        use(JqConstruct::Projection);
        break;
      case StageOutcome::Mapped:
        // map's values are projected like a path's: a container is none of jq's.
        out += "::";
        use(JqConstruct::Projection);
        break;
      case StageOutcome::Command: break;
    }
  }
  if (const JqToken* left = peek()) {
    // What jq reads on after a whole filter, and the translation does not.
    switch (left->kind) {
      case JqTokenKind::Minus: return unsupported("arithmetic (-)");
      case JqTokenKind::Compare:
      case JqTokenKind::And:
      case JqTokenKind::Or: return unsupported("a comparison outside select");
      case JqTokenKind::Comma: return unsupported("a comma (several outputs)");
      default: break;
    }
    return syntax_error("unexpected trailing '" + display_jq_token(*left) + "'", left->offset);
  }
  // A note already given is dropped, the first of each kept in order; the
  // kept ones are distinct texts of a fixed set, so each look back is short.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    if (std::find(notes_.begin(), notes_.begin() + static_cast<std::ptrdiff_t>(kept), notes_[i]) !=
        notes_.begin() + static_cast<std::ptrdiff_t>(kept))
      continue;
    if (kept != i) notes_[kept] = std::move(notes_[i]);
    ++kept;
  }
  notes_.resize(kept);
  return out;
}

namespace {

// Valid jq where the translation stopped: what it met there, as a construct.
std::string untranslated_construct(const JqToken* before, const JqToken* token, std::size_t offset) {
  if (token == nullptr) return "the filter from offset " + std::to_string(offset) + " on";
  const bool in_brackets = before != nullptr && (before->kind == JqTokenKind::LBracket ||
                                                 before->kind == JqTokenKind::Colon);
  if (before != nullptr && before->kind == JqTokenKind::RBracket && token->kind == JqTokenKind::Dot)
    return "navigation after an array collect";
  switch (token->kind) {
    case JqTokenKind::Comma: return "a comma (several outputs)";
    case JqTokenKind::Minus: return "arithmetic (-)";
    case JqTokenKind::RBracket:
      if (before != nullptr && before->kind == JqTokenKind::LBracket) return "an empty array []";
      break;
    case JqTokenKind::Dot:
    case JqTokenKind::LParen:
    case JqTokenKind::Variable:
    case JqTokenKind::Ident:
      if (in_brackets) return "an index or key computed by a filter";
      if (token->kind == JqTokenKind::LParen) return "a parenthesised filter";
      if (token->kind == JqTokenKind::Ident) return "the " + token->text + " function";
      break;
    case JqTokenKind::Number:
    case JqTokenKind::String: return "a literal value as a filter";
    case JqTokenKind::Compare:
    case JqTokenKind::And:
    case JqTokenKind::Or: return "a comparison outside select";
    case JqTokenKind::Not: return "not outside select";
    case JqTokenKind::Question: return "the ? operator on a whole filter";
    default: break;
  }
  return "'" + display_jq_token(*token) + "' at offset " + std::to_string(token->offset);
}

}  // namespace

JqResult<Translation> translate_jq(std::string_view source) {
  const JqToken* before = nullptr;
  const JqToken* stopped = nullptr;
  std::optional<JqParser> parser;
  auto translated = [&]() -> JqResult<Translation> {
    auto tokens = lex_jq(source);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    parser.emplace(std::move(*tokens));
    auto query = parser->parse_filter();
    if (!query) {
      before = parser->token_before(1);
      stopped = parser->token_before(0);
      return std::unexpected(std::move(query.error()));
    }
    return Translation{std::move(*query), parser->take_notes()};
  }();
  if (translated) return translated;
  // The translation reads a part of jq: whether the filter is jq at all is jq's grammar's to say.
  auto invalid = check_jq_grammar(source);
  if (translated.error().kind == JqError::Kind::Syntax) {
    // A passed nesting bound stays the bound's refusal.
    if (invalid || translated.error().message.starts_with(nesting_fault)) return translated;
    return std::unexpected(
        JqError::unsupported(untranslated_construct(before, stopped, translated.error().offset)));
  }
  if (invalid) return std::unexpected(std::move(*invalid));
  return translated;
}

}  // namespace nilvo

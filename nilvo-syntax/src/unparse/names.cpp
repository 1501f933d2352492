// The three quoting rules for names written into query text: a name is bare
// when the lexer reads it back as the same single word, else a text literal.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

namespace {

bool is_letter_or_digit(char32_t c) noexcept { return is_query_letter(c) || is_query_digit(c); }

// "*" is not in the set: a bare "a*" would be read back as a glob, so a name holding a star has to
// be quoted.
bool is_bare_query_name(std::string_view name) {
  // "a.b" may stand bare, but a leading point forces quotes, as does the empty name.
  if (name.empty() || name.front() == '.') return false;
  for (char32_t c : to_code_points(name)) {
    if (!(is_letter_or_digit(c) || c == U'+' || c == U'-' || c == U'.' || c == U'_')) return false;
  }
  return true;
}

// Stricter than a query name: the first character must be a letter and neither "." nor "+" is
// allowed, so "x2" is bare while "2x" and "a.b" are quoted.
bool is_bare_push_name(std::string_view name) {
  if (name.empty()) return false;
  const std::u32string cs = to_code_points(name);
  if (!is_query_letter(cs.front())) return false;
  for (char32_t c : cs) {
    if (!(is_letter_or_digit(c) || c == U'-' || c == U'_')) return false;
  }
  return true;
}

// The widest of the three sets: "*" is allowed, and so is a point at the start.
bool is_bare_label_word(std::string_view word) {
  if (word.empty()) return false;
  for (char32_t c : to_code_points(word)) {
    if (!(is_letter_or_digit(c) || c == U'*' || c == U'+' || c == U'-' || c == U'.' || c == U'_')) return false;
  }
  return true;
}

// The caller's verdict must come from the rule for the same kind of name, since a word that is
// bare under one rule may need quotes under another.
void append_bare_or_quoted(bool bare, std::string_view text, std::string& out) {
  if (bare) {
    out += text;
  } else {
    out += text_literal(text);
  }
}

}  // namespace

void append_query_name(std::string_view name, std::string& out) {
  append_bare_or_quoted(is_bare_query_name(name), name, out);
}

std::string quote_query_name(std::string_view name) {
  std::string out;
  append_query_name(name, out);
  return out;
}

void append_push_name(std::string_view name, std::string& out) {
  append_bare_or_quoted(is_bare_push_name(name), name, out);
}

std::string quote_push_name(std::string_view name) {
  std::string out;
  append_push_name(name, out);
  return out;
}

void append_label_word(std::string_view word, std::string& out) {
  append_bare_or_quoted(is_bare_label_word(word), word, out);
}

std::string quote_label_word(std::string_view word) {
  std::string out;
  append_label_word(word, out);
  return out;
}

}  // namespace nilvo

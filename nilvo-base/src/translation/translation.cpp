/*
 * Decides whether a name can stand unquoted in query text, and writes names and strings in the
 * form the query language reads back. is_bare_query_name only judges; its answer is passed to
 * query_name_text as `bare`, which is trusted there without a second check.
 */
#include "nilvo-base/src/translation/translation.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo {

bool is_bare_query_name(std::string_view name, std::u32string_view punctuation) {
  if (name.empty() || name.front() == '.') return false;
  if (name == "or" || name == "and" || name == "not") return false;
  // "_" is the driver and "__" a pipe; "+__" the append pipe.
  if (name == "_" || name == "__" || name == "+__") return false;
  // A word stops before "--"; "x.." before a "/" is a parent step.
  if (name.find("--") != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  std::size_t at = 0;
  while (at < name.size()) {
    const char32_t c = next_code_point(name, at);
    // An invalid byte and a U+FFFD really present in the text both end here, so such a name has to
    // be quoted.
    if (c == replacement_character) return false;
    if (!is_query_alnum(c) && punctuation.find(c) == std::u32string_view::npos) return false;
  }
  return true;
}

std::optional<std::string> query_name_text(std::string_view name, bool bare) {
  if (bare) return std::string(name);
  if (name.find('\'') != std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(name.size() + 2);
  out += '\'';
  out += name;
  out += '\'';
  return out;
}

void append_query_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // For example, a(,b is written as "a\(,b", while a(b keeps its parenthesis as it is.
    const bool opens_hole = c == '(' && i + 1 < text.size() && text[i + 1] == ',';
    if (c == '"' || c == '$' || c == '\\' || c == '`' || opens_hole) out += '\\';
    out += c;
  }
  out += '"';
}

std::string query_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_query_string_literal(out, text);
  return out;
}

}  // namespace nilvo

// The line lexer: the whole-text checks in one pass, then each line classified
// on its own by its first characters and the text's profile.

#include "tulm/src/lexer/lexer.hpp"

#include "tulm/src/anno/anno.hpp"
#include "tulm/src/library/library.hpp"
#include "tulm/src/unit/unit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <optional>

namespace nilvo {

namespace {

bool is_lex_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_lex_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_lex_blank(text[i])) ++i;
  return text.substr(i);
}

std::string_view drop_trailing_lex_blanks(std::string_view text) {
  while (!text.empty() && is_lex_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_strict_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    i += length;
  }
  return true;
}

bool is_identifier_text(std::string_view text) {
  if (text.empty() || !(is_ascii_letter(text.front()) || text.front() == '_')) return false;
  for (char c : text)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  return true;
}

bool lex_all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// One to three parts of at most nine digits each (so no part can overflow):
// nothing when the shape is wrong.
std::optional<std::array<std::string_view, 3>> version_parts(std::string_view version, std::size_t& count) {
  std::array<std::string_view, 3> parts{};
  count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (count == 3 || !lex_all_digits(part) || part.size() > 9) return std::nullopt;
    parts[count++] = part;
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool is_number_one(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits == "1";
}

// The format directives' version rule; `strict` words allow nothing after it.
std::optional<LexError> check_directive_version(std::string_view rest, bool strict) {
  rest = skip_lex_blanks(rest);
  if (rest.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < rest.size() && !is_lex_blank(rest[end])) ++end;
  const std::string_view token = rest.substr(0, end);
  if (!strict && !is_ascii_digit(token.front())) return std::nullopt;
  std::size_t count = 0;
  const auto parts = version_parts(token, count);
  if (!parts) return LexError::InvalidVersion;
  if (!is_number_one((*parts)[0])) return LexError::UnsupportedVersion;
  if (strict && !skip_lex_blanks(rest.substr(end)).empty()) return LexError::InvalidVersion;
  return std::nullopt;
}

std::optional<LexError> check_directive(std::string_view body) {
  std::size_t end = 2;
  while (end < body.size() && (is_ascii_letter(body[end]) || is_ascii_digit(body[end]))) ++end;
  const std::string_view word = body.substr(2, end - 2);
  const std::string_view rest = body.substr(end);
  for (std::string_view strict : {"tulm", "rulm", "dulm", "bulm"})
    if (word == strict) return check_directive_version(rest, true);
  for (std::string_view loose : {"wulm", "sulm", "fulm", "cwulm", "mwulm"})
    if (word == loose) return check_directive_version(rest, false);
  for (std::string_view plain : {"types", "units", "schema", "verbatim", "registry", "provenance", "compose", "source",
                                 "target", "unique", "ref", "via", "drop", "bind", "fk"})
    if (word == plain) return std::nullopt;
  return LexError::InvalidDirective;
}

bool is_namespace_opener(std::string_view inner) {
  const std::vector<std::string_view> words = split_words(inner);
  if (words.empty()) return false;
  const std::string_view path = words.front();
  if (!path.starts_with('/')) return false;
  for (std::string_view piece : split_path(path.substr(1)))
    if (piece.empty() || !is_valid_segment(piece)) return false;
  for (std::size_t i = 1; i < words.size(); ++i)
    if (!words[i].starts_with("schema:")) return false;
  return true;
}

bool is_section_path(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::vector<std::string_view> pieces = split_path(path);
  for (std::string_view piece : pieces)
    if (piece.empty() || !is_valid_segment(piece)) return false;
  return pieces.back().starts_with('@');
}

// An annotation line, trailing blanks aside.
std::optional<Annotation> annotation_line(std::string_view body) {
  return parse_annotation(drop_trailing_lex_blanks(body));
}

// "&" and an identifier, then only blanks, or blanks and an item list.
bool is_type_name_line(std::string_view body) {
  std::size_t end = 1;
  while (end < body.size() && !is_lex_blank(body[end])) ++end;
  if (!is_identifier_text(body.substr(1, end - 1))) return false;
  const std::string_view items = skip_lex_blanks(body.substr(end));
  return items.empty() || parse_annotation_items(items).has_value();
}

// The first "=" outside double quotes; two quotes inside a run are one.
std::size_t find_operator(std::string_view body) { return find_outside_quotes(body, '='); }

bool begins_re_pattern(std::string_view body) {
  if (!body.starts_with("re") || body.size() < 3) return false;
  return std::string_view("#%:;@~").find(body[2]) != std::string_view::npos;
}

// The start of an item list in a type library.
bool begins_item_list(std::string_view body) {
  const char first = body.front();
  return first == '/' || first == '[' || first == '{' || body.starts_with("..") || begins_re_pattern(body);
}

bool begins_unit_definition(std::string_view body) {
  const auto c = static_cast<unsigned char>(body.front());
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '$' || c >= 0x80;
}

struct LineContext {
  LexProfile profile;
  bool declares_units;
};

const UnitTable no_units;

// In a type library without its own units, an annotation's units must be
// known to the built-in unit system.
std::expected<Token, LexError> meta_token(std::string_view body, const LineContext& context) {
  if (context.profile == LexProfile::TypeLibrary && !context.declares_units && body.starts_with('!')) {
    const auto annotation = annotation_line(body);
    if (annotation) {
      const auto known = [](const std::optional<std::string>& unit) {
        return !unit || is_valid_unit_expression(*unit, no_units);
      };
      bool valid = known(annotation->unit);
      for (const UnionMember& member : annotation->members) valid = valid && known(member.unit);
      if (!valid) return std::unexpected(LexError::InvalidConstraint);
    }
  }
  return Token{TokenKind::Meta, body, {}};
}

// Whether the profile's readers take the line whole, before any "=" counts.
bool accepted_whole(std::string_view body, LexProfile profile) {
  const char first = body.front();
  switch (profile) {
    case LexProfile::Data:
    case LexProfile::TypeLibrary:
      if (first == '!') return annotation_line(body).has_value();
      if (first == '&') return is_type_name_line(body);
      return profile == LexProfile::TypeLibrary && begins_item_list(body) &&
             parse_annotation_items(body).has_value();
    case LexProfile::UnitLibrary: return begins_unit_definition(body) && parse_unit_definition(body);
  }
  return false;
}

std::expected<Token, LexError> content_token(std::string_view body, const LineContext& context) {
  const LexProfile profile = context.profile;
  const char first = body.front();
  if (accepted_whole(body, profile)) return meta_token(body, context);
  if (profile == LexProfile::TypeLibrary && begins_re_pattern(body))
    return std::unexpected(LexError::InvalidConstraint);
  const std::size_t op = find_operator(body);
  if (op == std::string_view::npos) {
    switch (profile) {
      case LexProfile::Data:
        if (body.starts_with("$/.") && is_identifier_text(drop_trailing_lex_blanks(body.substr(3))))
          return Token{TokenKind::VarSplat, drop_trailing_lex_blanks(body.substr(3)), {}};
        if (first == '!' || first == '&') return std::unexpected(LexError::InvalidConstraint);
        if (first == '?') return meta_token(body, context);
        return std::unexpected(LexError::MissingOperator);
      case LexProfile::TypeLibrary:
        if (first == '!' || first == '&') return std::unexpected(LexError::InvalidConstraint);
        if (body.starts_with("..") || first == '/' || first == '[' || first == '{')
          return std::unexpected(LexError::InvalidConstraint);
        if (first == '.' || first == '?') return meta_token(body, context);
        return std::unexpected(LexError::MissingOperator);
      case LexProfile::UnitLibrary:
        if (begins_unit_definition(body)) return meta_token(body, context);
        return std::unexpected(LexError::MissingOperator);
    }
  }
  const std::string_view key = drop_trailing_lex_blanks(body.substr(0, op));
  if (key.empty()) return std::unexpected(LexError::EmptyKey);
  if (auto fault = check_key(key, profile)) return std::unexpected(*fault);
  return Token{TokenKind::Content, key, body.substr(op + 1)};
}

std::expected<Token, LexError> classify_line(std::string_view line, bool first_line, const LineContext& context) {
  const std::string_view body = skip_lex_blanks(line);
  if (body.empty() || (first_line && body.size() >= 2 && body.starts_with("#!"))) return Token{};
  if (body.front() == '#') return Token{TokenKind::Comment, body.substr(1), {}};
  if (body.size() == 1) return content_token(body, context);
  if (body.starts_with("//")) return Token{TokenKind::Doc, body.substr(2), {}};
  if (body.starts_with(".?")) return Token{TokenKind::Decl, body, {}};
  if (body.starts_with(".!")) {
    if (auto fault = check_directive(body)) return std::unexpected(*fault);
    return Token{TokenKind::Decl, body, {}};
  }
  if (body == "[]") return Token{TokenKind::SectionClose, {}, {}};
  if (body == "()") return Token{TokenKind::NsClose, {}, {}};
  if (body.front() == '(' && body.back() == ')') {
    const std::string_view inner = body.substr(1, body.size() - 2);
    if (!is_namespace_opener(inner)) return std::unexpected(LexError::InvalidKey);
    return Token{TokenKind::NsOpen, inner, {}};
  }
  if (body.front() == '[' && body.back() == ']') {
    const std::string_view inner = body.substr(1, body.size() - 2);
    std::vector<std::string_view> words = split_words(inner);
    if (words.empty() || !is_section_path(words.front())) return std::unexpected(LexError::InvalidKey);
    if (words.size() > 1) {
      words.erase(words.begin());
      if (!parse_table_constraints(words)) return std::unexpected(LexError::InvalidConstraint);
    }
    return Token{TokenKind::SectionOpen, inner, {}};
  }
  return content_token(body, context);
}

}  // namespace

bool version_is_supported(std::string_view version) noexcept {
  std::size_t count = 0;
  const auto parts = version_parts(version, count);
  return parts && is_number_one((*parts)[0]);
}

std::optional<LexErrorAt> check_format_line(std::string_view text, std::string_view kind) {
  std::size_t line_number = 1;
  if (text.starts_with("#!")) {
    const std::size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line_number = 2;
  }
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = skip_lex_blanks(line);
  const bool declares = line.starts_with(".!") && line.substr(2).starts_with(kind) &&
                        (line.size() == 2 + kind.size() || is_lex_blank(line[2 + kind.size()]));
  if (declares) return std::nullopt;
  return LexErrorAt{LexError::FormatKind, line_number};
}

bool is_supported_version(std::string_view word) {
  std::size_t components = 0;
  while (true) {
    const std::size_t dot = word.find('.');
    std::string_view part = word.substr(0, dot);
    if (++components > 3) return false;
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return false;
    for (char c : part)
      if (!is_ascii_digit(c)) return false;
    // The first component is 1 after its leading zeros, the others all zeros.
    const std::size_t significant = part.find_first_not_of('0');
    const bool ok = components == 1 ? significant == part.size() - 1 && part.back() == '1'
                                    : significant == std::string_view::npos;
    if (!ok) return false;
    if (dot == std::string_view::npos) return true;
    word.remove_prefix(dot + 1);
  }
}

std::string_view header_argument(std::string_view rest) {
  rest = skip_lex_blanks(rest);
  if (!rest.empty() && is_ascii_digit(rest.front())) {
    std::size_t end = 0;
    while (end < rest.size() && !is_lex_blank(rest[end])) ++end;
    rest = skip_lex_blanks(rest.substr(end));
  }
  return rest;
}

namespace {

// The checks of the text as a whole; the number of its lines when it passes.
std::expected<std::size_t, LexErrorAt> check_whole_text(std::string_view text) {
  const auto fail = [](LexError error, std::size_t line) { return std::unexpected(LexErrorAt{error, line}); };
  if (text.starts_with("\xEF\xBB\xBF")) return fail(LexError::Bom, 0);
  if (!is_strict_utf8(text)) return fail(LexError::InvalidUtf8, 0);
  std::size_t line_number = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line_number;
    } else if (c == '\0' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      return fail(LexError::InvalidCharacter, line_number);
    }
  }
  if (!text.empty() && text.back() != '\n') return fail(LexError::MissingFinalEol, 0);
  return line_number - 1;
}

// Only a type library's annotations read the units declaration.
bool declares_units(std::string_view text, LexProfile profile) {
  if (profile != LexProfile::TypeLibrary) return false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (skip_lex_blanks(text.substr(start, end - start)).starts_with(".!units")) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// Every line of a text that passed the whole-text checks, classified in order.
template <typename Take>
std::optional<LexErrorAt> classify_lines(std::string_view text, LexProfile profile, Take&& take) {
  const LineContext context{profile, declares_units(text, profile)};
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    auto token = classify_line(line, number == 1, context);
    if (!token) return LexErrorAt{token.error(), number};
    take(TokenAt{*token, number});
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<TokenAt>, LexErrorAt> lex_tulm(std::string_view text, LexProfile profile) {
  const auto lines = check_whole_text(text);
  if (!lines) return std::unexpected(lines.error());
  std::vector<TokenAt> tokens;
  tokens.reserve(*lines);
  if (auto fault = classify_lines(text, profile, [&](const TokenAt& token) { tokens.push_back(token); }))
    return std::unexpected(*fault);
  return tokens;
}

std::optional<LexErrorAt> lex_tulm_each(std::string_view text, LexProfile profile,
                                        const std::function<void(const TokenAt&)>& take) {
  const auto lines = check_whole_text(text);
  if (!lines) return lines.error();
  return classify_lines(text, profile, take);
}

std::optional<LexErrorAt> check_tulm_text(std::string_view text, LexProfile profile) {
  auto lexed = lex_tulm(text, profile);
  if (!lexed) return lexed.error();
  return std::nullopt;
}

}  // namespace nilvo

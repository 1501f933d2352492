/*
 * Turns single words, patterns and cell texts into the name tests and values that query trees
 * hold. A literal word is tried as a keyword, then as an integer, then as a float, and ends as
 * text, so the order of the tests decides the result. parse_step_name_test takes tokens from the
 * parser and passes their text to name_test_from_word or regex_name_test, while
 * check_universal_search works on a step that is already built and replaces its axis. The regex
 * functions share one set of RE2 options and one wording of RE2's errors, and refusals come back
 * as return values.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace nilvo {

bool is_one_of(std::string_view name, std::span<const std::string_view> names) noexcept {
  for (std::string_view candidate : names)
    if (candidate == name) return true;
  return false;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) noexcept {
  return is_one_of(name, std::span<const std::string_view>(names.begin(), names.size()));
}

// ---------------------------------------------------------------- words

std::expected<NameTest, QueryError> name_test_from_word(std::string_view text, bool quoted) {
  // Quoting is tested before any "*", so a quoted "a*" names exactly that text and never becomes a
  // glob.
  if (quoted) return NameTest{NameTestName{std::string(text)}};
  if (text == "*") return NameTest{NameTestAny{}};
  if (text.find('*') != std::string_view::npos) {
    auto glob = compile_glob(text);
    if (!glob) return std::unexpected(parse_error("bad glob '" + std::string(text) + "': " + glob.error()));
    return NameTest{NameTestGlob{std::move(*glob)}};
  }
  return NameTest{NameTestName{std::string(text)}};
}

namespace {

// The whole text as a signed 64-bit integer: optional sign, then digits.
std::optional<std::int64_t> read_word_integer(std::string_view text) {
  // The sign is split off only to check that digits alone remain; the number itself is parsed from
  // signed_text below.
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // An empty word and a lone sign both end here.
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  // from_chars takes "-" but not "+"; parse the digits with the sign in front.
  std::string signed_text = negative ? "-" : "";
  // Parsing sign and digits together lets "-9223372036854775808" through; its digits alone would
  // overflow a signed 64-bit integer.
  signed_text += digits;
  std::int64_t value = 0;
  const char* first = signed_text.data();
  const char* last = first + signed_text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  // A number out of range gives none rather than a clamped value, which lets literal_word_value go
  // on to try the same text as a float.
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// The whole text as a finite binary64 in decimal and exponent syntax.
std::optional<double> read_finite_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // from_chars would also read "inf", "nan" and their signed forms; none of
  // them may become a Float, and a leading letter never starts a number.
  const char lead = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!is_ascii_digit(lead) && lead != '.') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be used up, so "1e5x" is refused, and so is "1e999", which no finite
  // double can hold.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Digits with one "," or "." as the decimal point and "_" between digits,
// normalised to plain decimal syntax; none when the word does not have that form.
std::optional<std::string> grouped_number_text(std::string_view text) {
  // Traced on "1_234,5": the digits are copied, "_" is dropped, "," becomes ".", and the result is
  // "1234.5". A comma is a decimal point and not a thousands mark, so "1,234" gives "1.234".
  std::string out;
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // The first character after the sign must be a digit, so ".5" and "+5" are left to the later
  // readings in literal_word_value. It also means text[i - 1] in the loop below always exists.
  if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
  out += text.front();
  bool separator_seen = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit_follows = i + 1 < text.size() && is_ascii_digit(text[i + 1]);
    if (is_ascii_digit(c)) {
      out += c;
    } else if (c == ',' || c == '.') {
      // One separator at most, with a digit right after it: "1.2.3" and "5." both give none.
      if (separator_seen || !digit_follows) return std::nullopt;
      separator_seen = true;
      out += '.';
    } else if (c == '_') {
      // "_" needs a digit on both sides, which refuses "1__2" and "1_".
      if (!is_ascii_digit(text[i - 1]) || !digit_follows) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// Each reading that fails falls through to the next. "1_000" becomes the integer 1000 and "1,5"
// the real 1.5, while "1,2,3" fits no number form and stays text.
Value literal_word_value(std::string_view text, bool quoted) {
  if (quoted) return Value::text(std::string(text));
  if (text == "true") return Value::boolean(true);
  if (text == "false") return Value::boolean(false);
  if (text == "null") return Value::null();
  if (auto grouped = grouped_number_text(text)) {
    // Integer comes before float so that "12" stays an integer; digits too large for 64 bits fail
    // here and become a real on the next line.
    if (auto n = read_word_integer(*grouped)) return Value::integer(*n);
    if (auto x = read_finite_float(*grouped)) return Value::real(*x);
  }
  // This must come before text.front() below, which needs at least one character.
  if (text.empty()) return Value::text(std::string());
  if (text != "+" && text != "-") {
    // Reached with success by words such as "+5", whose plus sign grouped_number_text does not
    // accept.
    if (auto n = read_word_integer(text)) return Value::integer(*n);
  }
  const char lead = text.front();
  // Exponent forms and numbers with a leading point or plus, such as "1e3", ".5" and "+.5", get
  // their value here.
  if (is_ascii_digit(lead) || lead == '+' || lead == '-' || lead == '.') {
    if (auto x = read_finite_float(text)) return Value::real(*x);
  }
  return Value::text(std::string(text));
}

namespace {

QueryError not_a_search_target() {
  return parse_error("'*//' is the universal search: follow it with a name, a pattern, or '*'");
}
QueryError reach_after_search() {
  return parse_error("'*//' searches the whole arbor and takes no reach ('*//?', '*//!')");
}
QueryError bad_alternative() {
  return parse_error("'*//(…)' takes name alternatives: each a single name or pattern");
}

// A name, a pattern or "*", with no label selection in its place.
bool names_one_name(const Step& step) {
  const auto* plain = std::get_if<PlainStep>(&step.node);
  // A step with a label selection is refused even when its name test alone would do.
  if (plain == nullptr || !plain->labels.empty()) return false;
  switch (plain->test.kind()) {
    case NameTestKind::Name:
    case NameTestKind::Glob:
    case NameTestKind::Regex:
    case NameTestKind::Any:
      return true;
    // "." is the one kind of test that cannot follow the universal search.
    case NameTestKind::Dot:
      break;
  }
  return false;
}

std::expected<void, QueryError> search_whole_arbor(PlainStep& step) {
  // The reach is checked before the axis is replaced, because the new axis would silently drop it.
  // A refused step is left as it was.
  if (step.axis.reach != Reach::None) return std::unexpected(reach_after_search());
  step.axis = Axis(AxisKind::WholeArbor);
  return {};
}

}  // namespace

std::expected<void, QueryError> check_universal_search(Step& target) {
  if (auto* group = std::get_if<GroupStep>(&target.node)) {
    // Alternatives are changed one by one as they pass, so an error in the second leaves the first
    // already on the whole-arbor axis. A caller that gets an error should not go on using the
    // target as if it were untouched.
    for (std::vector<Step>& alternative : group->alternatives) {
      // The size test comes first, since front() needs a non-empty alternative; names_one_name in
      // turn guarantees that the std::get below finds a PlainStep.
      if (alternative.size() != 1 || !names_one_name(alternative.front())) return std::unexpected(bad_alternative());
      if (auto done = search_whole_arbor(std::get<PlainStep>(alternative.front().node)); !done) return done;
    }
    return {};
  }
  if (!names_one_name(target)) return std::unexpected(not_a_search_target());
  return search_whole_arbor(std::get<PlainStep>(target.node));
}

bool is_identifier(std::string_view text) {
  const std::u32string chars = to_code_points(text);
  if (chars.empty()) return false;
  const char32_t first = chars.front();
  // is_query_letter is asked only from U+00AA upwards; below that, nothing but ASCII letters and
  // "_" can start an identifier.
  const bool starts = is_ascii_letter(first) || first == U'_' || (first >= 0xAA && is_query_letter(first));
  if (!starts) return false;
  for (std::size_t i = 1; i < chars.size(); ++i) {
    // "/" is refused by name, whatever is_query_name_char says about it.
    if (chars[i] == U'/' || !is_query_name_char(chars[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- step name tests
// The name test after a navigation operator.

std::expected<NameTest, QueryError> regex_name_test(std::string_view pattern) {
  auto compiled = compile_name_regex(pattern);
  if (!compiled) {
    return std::unexpected(parse_error("bad regex '~(" + std::string(pattern) + ")': " + compiled.error()));
  }
  // The pattern's source is kept beside the compiled form, so the test still carries the text it
  // was made from.
  return NameTest{NameTestRegex{std::string(pattern), std::move(*compiled)}};
}

// On success the token is consumed only when it supplied the name. Where the name is implied, the
// next token stays unread for whoever parses what follows.
std::expected<NameTest, QueryError> parse_step_name_test(QueryParser& parser, AxisKind axis) {
  const Token* t = parser.peek();
  // The parent and ancestor hops may stand alone.
  if (axis == AxisKind::Parent || axis == AxisKind::Ancestors) {
    const bool names_next = t != nullptr && (t->kind == TokenKind::Name || t->kind == TokenKind::Regex ||
                                             t->kind == TokenKind::Lt);
    // An unquoted-looking union word is not taken as the parent's name, because it joins this path
    // to the next one; the hop then matches any name.
    if (!names_next || (t->kind == TokenKind::Name && is_union_word(*t))) return NameTest{NameTestAny{}};
  }
  // A trait selector right after the operator: any name, with the selector left to the step tail.
  if (t != nullptr && t->kind == TokenKind::Lt) return NameTest{NameTestAny{}};
  if (t == nullptr || (t->kind != TokenKind::Name && t->kind != TokenKind::Regex)) {
    // The offending token is consumed even though the result is an error; at the end of input
    // there is nothing to consume.
    if (t != nullptr) parser.advance();
    return std::unexpected(parse_error("a navigation operator must be followed by a name"));
  }
  // t is still read after this call, so advance() must leave the token that peek() returned in
  // place.
  parser.advance();
  if (t->kind == TokenKind::Regex) return regex_name_test(t->text);
  // "." is special only when unquoted and inside parentheses; elsewhere it goes on as an ordinary
  // literal name.
  if (!t->quoted && t->text == "." && parser.open_parens > 0) return NameTest{NameTestDot{}};
  return name_test_from_word(t->text, t->quoted);
}

// ---------------------------------------------------------------- regex patterns

namespace {

RE2::Options pattern_options() {
  RE2::Options options;
  // RE2 logs patterns it cannot parse by default; here the refusal already reaches the caller as
  // text.
  options.set_log_errors(false);
  return options;
}

bool is_flag_group(std::string_view opener) {
  // "(?x", "(?ix", "(?i-x": the group's flags as far as RE2 read them.
  if (opener.size() < 3) return false;
  for (char c : opener.substr(2)) {
    if (!is_ascii_letter(static_cast<char32_t>(c)) && c != '-') return false;
  }
  return true;
}

std::string unsupported(std::string_view feature, std::string_view written, bool plural) {
  std::string out(feature);
  out += " ('";
  out += written;
  out += plural ? "') are not supported" : "') is not supported";
  return out;
}

// RE2's error, with the feature named when the refusal is one RE2 lacks.
std::string describe_regex_error(const RE2& refused) {
  const std::string& arg = refused.error_arg();
  switch (refused.error_code()) {
    case RE2::ErrorBadEscape:
      if (arg.size() == 2 && ((arg[1] >= '1' && arg[1] <= '9') || arg[1] == 'k' || arg[1] == 'g')) {
        return unsupported("back-references", arg, true);
      }
      break;
    case RE2::ErrorRepeatOp:
      if (arg.size() == 2 && arg[1] == '+') return unsupported("possessive quantifiers", arg, true);
      break;
    case RE2::ErrorBadPerlOp: {
      const std::string_view pattern = refused.pattern();
      if (arg == "(?=" || arg == "(?!") return unsupported("look-ahead", arg, false);
      // The piece "(?<" alone does not show a look-behind, so the whole pattern is searched for
      // the longer openers. If both occur, "(?<=" is the one named.
      if (arg == "(?<" && (pattern.find("(?<=") != std::string_view::npos ||
                           pattern.find("(?<!") != std::string_view::npos)) {
        return unsupported("look-behind", pattern.find("(?<=") != std::string_view::npos ? "(?<=" : "(?<!", false);
      }
      if (arg == "(?>") return unsupported("atomic groups", arg, true);
      if (arg == "(?(") return unsupported("conditionals", arg, true);
      if (arg == "(?R" || arg == "(?&" || arg == "(?+" || (arg.size() == 3 && is_ascii_digit(static_cast<char32_t>(arg[2])))) {
        return unsupported("recursion", arg, false);
      }
      // The search for "x" starts after "(?", and only once the rest is known to be flag letters.
      if (is_flag_group(arg) && arg.find('x', 2) != std::string::npos) {
        return unsupported("the 'x' flag", arg, false);
      }
      break;
    }
    default:
      break;
  }
  // Anything not recognised above keeps RE2's own message.
  return refused.error();
}

}  // namespace

// Compiles the pattern just to learn whether it is valid and then drops it; none means that it
// compiled.
std::optional<std::string> regex_fault(std::string_view pattern) {
  const RE2 compiled(pattern, pattern_options());
  if (compiled.ok()) return std::nullopt;
  return describe_regex_error(compiled);
}

std::string regex_refusal(std::string_view pattern, std::string_view fault) {
  std::string out = "bad regex '";
  out += pattern;
  out += "': ";
  out += fault;
  return out;
}

// Owns one RE2 object. RE2 cannot be copied, so name tests share it through a pointer to const.
struct CompiledRegex {
  CompiledRegex(std::string_view pattern, const RE2::Options& options) : re(pattern, options) {}
  RE2 re;
};

std::expected<std::shared_ptr<const CompiledRegex>, std::string> compile_name_regex(std::string_view pattern) {
  auto compiled = std::make_shared<const CompiledRegex>(pattern, pattern_options());
  // An object that failed to compile never leaves this function, so holders of the pointer need
  // not check ok() again.
  if (!compiled->re.ok()) return std::unexpected(describe_regex_error(compiled->re));
  return compiled;
}

bool name_regex_matches(const CompiledRegex& regex, std::string_view name) {
  // The pattern may match anywhere in the name: "ab" matches "cabin". A full match needs "^" and
  // "$" in the pattern.
  return RE2::PartialMatch(name, regex.re);
}

// ---------------------------------------------------------------- prefixed names

std::optional<PrefixedName> split_prefixed_name(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  // The split is at the first colon and both sides must be non-empty: "a:b:c" gives "a" and "b:c",
  // while ":b" and "a:" give none.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
  return PrefixedName{name.substr(0, colon), name.substr(colon + 1)};
}

// ---------------------------------------------------------------- cell values

Value read_cell_value(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // A cell that is empty or only white space becomes a default Value, not an empty text.
  if (trimmed.empty()) return Value();
  if (std::optional<Value> number = read_number(trimmed)) return std::move(*number);
  // Text is stored trimmed, and there is no keyword test here as there is in literal_word_value.
  return Value::text(std::string(trimmed));
}

}  // namespace nilvo

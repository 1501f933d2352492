/*
 * Turns one entry of a reference list into fields and supplies the text tools the four standard
 * readers share. An entry goes through parse_reference: the standard's word is resolved, the text
 * normalised, a leading list number cut off, and the remainder handed to the reader of that
 * standard. The readers store what they find through put_field, which keeps the first value of a
 * key, so the order of their calls decides which source wins. Most helpers return views into their
 * argument and copy nothing; stored fields are copies. No state outlives a call.
 */
#include "nilvo-engine/src/bibref/bibref.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdint>
#include <iterator>

namespace nilvo {

namespace bibref_detail {

// ASCII is decided without ICU, and so is the stretch up to U+00A9, where Unicode has no
// alphabetic character. Chinese characters are alphabetic, so they count as letters here.
bool is_ref_letter(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// U+00C0 is the first uppercase character beyond ASCII. Scripts without case, such as Chinese,
// have letters but no capitals, so a test for a capital refuses them.
bool is_ref_capital(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return c >= 0xC0 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

std::string_view trim(std::string_view text) noexcept { return trim_white_space(text); }

std::string_view strip_end(std::string_view text, std::string_view chars) noexcept {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string_view strip_start(std::string_view text, std::string_view chars) noexcept {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  return text;
}

std::string_view trim_dots(std::string_view text) noexcept { return trim(strip_end(trim(text), ".")); }

char32_t first_char(std::string_view text) noexcept {
  // An empty text gives the sentinel end_of_text; the two tests below check for empty first, so
  // the sentinel is not classified as a character.
  if (text.empty()) return end_of_text;
  std::size_t at = 0;
  return next_code_point(text, at);
}

bool begins_with_capital(std::string_view text) noexcept { return !text.empty() && is_ref_capital(first_char(text)); }
bool begins_with_letter(std::string_view text) noexcept { return !text.empty() && is_ref_letter(first_char(text)); }

std::size_t letter_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();)
    if (is_ref_letter(next_code_point(text, at))) ++count;
  return count;
}

bool all_digits(std::string_view text) noexcept { return is_ascii_digit_text(text); }

std::string_view first_word(std::string_view text) {
  // Without this trim a leading space would end the loop at once and give an empty word.
  text = trim(text);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t here = at;
    if (is_white_space(next_code_point(text, at))) return text.substr(0, here);
  }
  return text;
}

// Walks back from the end, so a reader asking at every period stays linear.
std::string_view last_word(std::string_view text) {
  // [start, end) is the word found so far and is empty while trailing white space is being passed.
  // For "Ivanov I. " the last space moves both ends to 9, then '.' and 'I' pull start back to 7,
  // and the space at 6 returns "I.".
  std::size_t end = text.size();
  std::size_t start = end;
  for (std::size_t at = text.size(); at-- > 0;) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a sequence
    std::size_t next = at;
    if (!is_white_space(next_code_point(text, next))) {
      start = at;
      continue;
    }
    if (start < end) return text.substr(start, end - start);
    end = start = at;
  }
  return text.substr(start, end - start);
}

// Cuts at the first occurrence of sep, which lands in neither half. When sep is missing, before
// and after stay untouched, so callers must test the result before reading them.
bool split_at(std::string_view text, std::string_view sep, std::string_view& before, std::string_view& after) noexcept {
  const std::size_t at = text.find(sep);
  if (at == std::string_view::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + sep.size());
  return true;
}

std::string ascii_lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Separates a volume number standing after the last space: "Ann. of Math. 45" gives "Ann. of
// Math." and "45". Any other ending returns the whole text and no volume.
std::pair<std::string_view, std::optional<std::string_view>> split_trailing_volume(std::string_view text) {
  if (const std::size_t space = text.rfind(' '); space != std::string_view::npos) {
    const std::string_view tail = text.substr(space + 1);
    if (all_digits(tail)) return {text.substr(0, space), tail};
  }
  return {text, std::nullopt};
}

}  // namespace bibref_detail

using namespace bibref_detail;

namespace {

// Must stay in the order of ReferenceStandard: the two conversions below use the enum value as the
// index into this table and the index as the enum value.
constexpr std::string_view standard_words[] = {"gost", "gb7714", "cmos", "ams"};

struct Alias {
  std::string_view key;
  std::string_view latin;
};

// Each Latin name occurs once. latin_field_aliases turns the table round with emplace, which would
// drop the later of two equal names.
constexpr Alias field_aliases[] = {
    {"author", "auctor"},       {"title", "titulus"},  {"year", "annus"},         {"url", "url"},
    {"doi", "doi"},             {"journal", "ephemeris"}, {"volume", "volumen"},  {"number", "numerus"},
    {"pages", "paginae"},       {"publisher", "officina"}, {"address", "locus"},  {"edition", "editio"},
    {"series", "series"},       {"note", "nota"},      {"booktitle", "titulus-libri"}, {"isbn", "isbn"},
    {"urldate", "urldate"},     {"medium", "modus"},   {"institution", "institutum"},
};

struct KindOf {
  std::string_view code;
  std::string_view kind;
};

constexpr KindOf gb7714_kinds[] = {
    {"A", "incollection"}, {"C", "inproceedings"}, {"D", "thesis"},   {"G", "collection"}, {"J", "article"},
    {"M", "book"},         {"N", "newspaper"},     {"P", "patent"},   {"R", "report"},     {"S", "standard"},
    {"Z", "misc"},         {"EB", "online"},       {"DB", "database"}, {"CP", "software"},
};

// A four-digit run with no digit on either side, from 1500 to 2099.
bool year_at(std::string_view text, std::size_t at) noexcept {
  if (at + 4 > text.size()) return false;
  // The checks on both neighbours keep a part of a longer number from passing: "12020" holds no
  // year, neither at 0 nor at 1.
  if (at > 0 && is_digit(text[at - 1])) return false;
  if (at + 4 < text.size() && is_digit(text[at + 4])) return false;
  for (std::size_t k = at; k < at + 4; ++k)
    if (!is_digit(text[k])) return false;
  const int value = (text[at] - '0') * 1000 + (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
  return value >= 1500 && value <= 2099;
}

// A list number: "[12]", or one to three digits and ')' or '.' before a text
// that does not begin with a digit.
std::optional<std::string> take_label(std::string_view& text) {
  // An opening bracket commits to the bracketed form. The number must fit 32 bits, so
  // "[4294967296]" is no label, but the label keeps the digits as written: "[007]" gives "007".
  // The caller's text is changed just when a label is returned.
  if (!text.empty() && text.front() == '[') {
    std::size_t end = 1;
    while (end < text.size() && is_digit(text[end])) ++end;
    std::uint32_t number = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + end, number);
    const bool fits = ec == std::errc() && ptr == text.data() + end;
    if (end > 1 && fits && end < text.size() && text[end] == ']') {
      std::string label(text.substr(1, end - 1));
      text = trim(text.substr(end + 1));
      return label;
    }
    return std::nullopt;
  }
  // Counting goes on to a fourth digit so that a year can be told from a list number: "2020.
  // Title" reaches end = 4 and is refused, while "12. Title" stops at 2.
  std::size_t end = 0;
  while (end < text.size() && end < 4 && is_digit(text[end])) ++end;
  if (end == 0 || end > 3 || end >= text.size() || (text[end] != ')' && text[end] != '.')) return std::nullopt;
  // A digit after the mark means a decimal or a similar number: "1.5 million" is left whole, "1.
  // Ivanov" gives the label "1". An entry with nothing after the mark keeps its number as text.
  const std::string_view rest = trim(text.substr(end + 1));
  if (rest.empty() || is_digit(rest.front())) return std::nullopt;
  std::string label(text.substr(0, end));
  text = rest;
  return label;
}

}  // namespace

std::string_view reference_standard_word(ReferenceStandard standard) noexcept {
  return standard_words[static_cast<std::size_t>(standard)];
}

std::expected<ReferenceStandard, std::string> reference_standard(std::string_view word) {
  for (std::size_t i = 0; i < std::size(standard_words); ++i)
    if (standard_words[i] == word) return static_cast<ReferenceStandard>(i);
  // The list of words in this message is written out by hand and has to follow standard_words when
  // a standard is added.
  std::string message = "bibref: unknown standard ";
  append_debug_quote(message, word);
  message += " \u2014 this build reads gost, gb7714, cmos, ams";
  return std::unexpected(std::move(message));
}

std::expected<std::optional<BibReference>, std::string> parse_reference(std::string_view standard_word,
                                                                        std::string_view text) {
  const std::expected<ReferenceStandard, std::string> standard = reference_standard(standard_word);
  if (!standard) return std::unexpected(standard.error());
  // entry is a view into normal, which therefore has to live until the reader has copied its
  // fields.
  const std::string normal = normalize_reference_text(text);
  std::string_view entry = trim(normal);
  // Taken before the letters are counted and before any reader runs, since the readers expect the
  // entry without its number.
  std::optional<std::string> label = take_label(entry);
  entry = trim(entry);
  // Too few letters means "no reference", an engaged result holding an empty optional, and not an
  // error. A bare "[3]" or a line of digits ends here.
  if (letter_count(entry) < 4) return std::optional<BibReference>{};
  std::optional<BibReference> read;
  switch (*standard) {
    case ReferenceStandard::Gost: read = parse_gost_reference(entry); break;
    case ReferenceStandard::Cmos: read = parse_cmos_reference(entry); break;
    case ReferenceStandard::Ams: read = parse_ams_reference(entry); break;
    case ReferenceStandard::Gb7714: read = parse_gb7714_reference(entry); break;
  }
  // The label is attached here because the readers do not see it; it is dropped when the reader
  // gives none.
  if (read) read->label = std::move(label);
  return read;
}

Value reference_record(const BibReference& reference) {
  Fields fields;
  fields.reserve(reference.fields.size() + 2);
  for (const auto& [key, value] : reference.fields) fields.push_back({key, Value::text(value)});
  if (reference.kind) fields.push_back({"genus", Value::text(*reference.kind)});
  if (reference.label) fields.push_back({"label", Value::text(*reference.label)});
  return Value::record(std::move(fields));
}

// The view points into the stored string, so it must not be kept across a put_field, which may
// move the strings when the vector grows.
std::optional<std::string_view> reference_field(const BibReference& reference, std::string_view key) {
  for (const auto& [k, v] : reference.fields)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// Because an existing key is never overwritten, a reader tries its most reliable source first and
// can call this again as a fallback. Empty values leave the key free for a later call.
void put_field(BibReference& reference, std::string_view key, std::string_view value) {
  value = trim(strip_end(trim(value), ";,"));
  if (value.empty() || reference_field(reference, key)) return;
  reference.fields.emplace_back(std::string(key), std::string(value));
}

std::string_view latin_field_name(std::string_view key) noexcept {
  for (const Alias& a : field_aliases)
    if (a.key == key) return a.latin;
  return "nota";
}

std::map<std::string, std::string> latin_field_aliases() {
  std::map<std::string, std::string> aliases;
  for (const Alias& a : field_aliases) aliases.emplace(a.latin, a.key);
  return aliases;
}

std::optional<std::string_view> first_year(std::string_view text) noexcept {
  for (std::size_t at = 0; at + 4 <= text.size(); ++at)
    if (year_at(text, at)) return text.substr(at, 4);
  return std::nullopt;
}

std::optional<std::string_view> last_year(std::string_view text) noexcept {
  // Starts one past the last position where four digits fit, since the condition decrements before
  // the body runs. For "2020" that is 1, so position 0 is tested; a text under four bytes starts
  // at 0 and the loop does not run.
  for (std::size_t at = text.size() >= 4 ? text.size() - 4 + 1 : 0; at-- > 0;)
    if (year_at(text, at)) return text.substr(at, 4);
  return std::nullopt;
}

std::optional<std::string_view> extract_doi(std::string_view text) {
  const std::size_t at = text.find("10.");
  if (at == std::string_view::npos) return std::nullopt;
  // "10." alone may be a volume or a page, so it needs "doi" in any ASCII case somewhere before
  // it, or a '/' directly before it as in a resolver link. Just the first "10." is examined.
  const bool named = contains(ascii_lower_text(text.substr(0, at)), "doi");
  if (!named && !(at > 0 && text[at - 1] == '/')) return std::nullopt;
  std::size_t end = at;
  while (end < text.size()) {
    std::size_t next = end;
    if (is_white_space(next_code_point(text, next))) break;
    end = next;
  }
  const std::string_view doi = strip_end(text.substr(at, end - at), ";,.");
  return doi.empty() ? std::nullopt : std::optional<std::string_view>(doi);
}

std::optional<std::string_view> extract_url(std::string_view text) noexcept {
  std::size_t at = text.find("http://");
  if (at == std::string_view::npos) at = text.find("https://");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t end = at;
  while (end < text.size()) {
    std::size_t next = end;
    const char32_t c = next_code_point(text, next);
    // Brackets end the link as white space does, so an access date in brackets written straight
    // after it is not swallowed.
    if (is_white_space(c) || c == '[' || c == ']') break;
    end = next;
  }
  std::string_view url = text.substr(at, end - at);
  // A closing parenthesis is cut from the end just while it has no partner in the link: one ending
  // in "a_(b)" has one of each and stays whole, one ending in "a)" has 0 against 1 and loses it.
  std::size_t opening = 0;
  std::size_t closing = 0;
  for (char c : url) {
    opening += c == '(';
    closing += c == ')';
  }
  while (!url.empty() && url.back() == ')' && closing > opening) {
    url.remove_suffix(1);
    --closing;
  }
  return strip_end(url, ";,.");
}

std::optional<std::string> normalize_pages(std::string_view text) {
  text = strip_end(trim(text), ".");
  // Requiring a digit first refuses prefixed text such as "pp. 5", which callers have to strip
  // themselves. A character other than a digit or dash refuses the whole text: "12-15" gives
  // "12–15", "12 - 15" gives none because of its spaces.
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  std::string out;
  out.reserve(text.size() + 4);
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c >= '0' && c <= '9')
      out.push_back(static_cast<char>(c));
    else if (c == '-' || c == 0x2013)
      out += "\u2013";
    else
      return std::nullopt;
  }
  return out;
}

std::string normalize_reference_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_code_point(text, at);
    if (is_white_space(c)) {
      // A space is noted here and written just before the next visible character. So runs collapse
      // to one, leading space is dropped because out is still empty, and trailing space is never
      // written.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    // The readers search for ASCII marks and the en dash, so the variants are folded here once. No
    // space is added: a full-width stop between author and title becomes a bare '.'.
    switch (c) {
      case 0x3002: case 0xFF0E: c = '.'; break;
      case 0x3010: case 0xFF3B: c = '['; break;
      case 0x3011: case 0xFF3D: c = ']'; break;
      case 0xFF08: c = '('; break;
      case 0xFF09: c = ')'; break;
      case 0xFF0C: c = ','; break;
      case 0xFF1A: c = ':'; break;
      case 0xFF1B: c = ';'; break;
      case 0x2012: case 0x2014: case 0x2015: c = 0x2013; break;
      default: break;
    }
    append_utf8(out, c);
  }
  return out;
}

std::optional<std::string_view> gb7714_kind(std::string_view code) noexcept {
  for (const KindOf& k : gb7714_kinds)
    if (k.code == code) return k.kind;
  return std::nullopt;
}

bool is_name_initial(std::string_view word) noexcept {
  if (word.empty() || word.back() != '.') return false;
  const std::string_view stem = strip_end(word, ".");
  // Counts code points, not bytes, so that a two-letter Cyrillic initial such as «Дж.» passes. The
  // final comparison refuses a stem in which one of the characters is no letter, as in "A1.".
  const std::size_t count = code_point_count(stem);
  if (count < 1 || count > 2 || !is_ref_capital(first_char(stem))) return false;
  return letter_count(stem) == count;
}

bool is_initials_token(std::string_view word) noexcept {
  if (word.empty() || word.back() != '.' || !is_ref_capital(first_char(word))) return false;
  std::size_t letters = 0;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = next_code_point(word, at);
    if (is_ref_letter(c))
      ++letters;
    else if (c != '-' && c != '.')
      return false;
  }
  // Hyphens and dots are free and the letters are limited: "J.-P." has two and passes, "A.B.C."
  // has three and "Smith." five, so both fail.
  return letters <= 2;
}

// An empty text gives false here and in the next test, the same answer as a text of digits.
bool has_non_digit(std::string_view text) noexcept {
  for (char c : text)
    if (!is_digit(c)) return true;
  return false;
}

bool has_non_digit_or_space(std::string_view text) noexcept {
  for (char c : text)
    if (!is_digit(c) && c != ' ') return true;
  return false;
}

std::optional<std::size_t> find_year_part(std::span<const std::string_view> parts) noexcept {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view p = parts[i];
    // The closing parenthesis must be the part's last byte: "Ann. of Math. 45 (1999)" matches,
    // "(1999) reprint" does not.
    if (contains(p, "(") && !p.empty() && p.back() == ')' && last_year(p)) return i;
  }
  return std::nullopt;
}

}  // namespace nilvo

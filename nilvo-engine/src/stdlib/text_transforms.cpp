// The text transforms the text built-ins and the record writer share: White_Space
// trimming, ICU's case mappings and normal forms, the Snowball stemmers and RE2
// substitution with its group references.

#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/loading/loading.hpp"

#include <libstemmer.h>
#include <re2/re2.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- case and normal forms

namespace {

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct CaseMapDeleter {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// The root locale's mappings, so no language's special rules apply.
const UCaseMap* case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> made(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return map.get();
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// ICU's lengths are 32-bit; a text past that, or a mapping ICU refuses, stays as it is.
std::string map_case(std::string_view text, CaseFunction function) {
  const UCaseMap* map = case_map();
  if (map == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 3)) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string out(text.size(), '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = function(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // A mapping grows a character by at most three times.
    out.assign(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    needed = function(map, out.data(), needed, text.data(), length, &status);
  }
  if (U_FAILURE(status) || needed < 0) return std::string(text);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::string upper_text(std::string_view text) {
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
  }
  return map_case(text, &ucasemap_utf8ToUpper);
}

std::string lower_text(std::string_view text) {
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  return map_case(text, &ucasemap_utf8ToLower);
}

std::string title_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = next_code_point(text, at);
    if (!is_query_letter(c)) {
      out.append(text.substr(start, at - start));
      continue;
    }
    std::size_t end = at;
    while (end < text.size()) {
      std::size_t next = end;
      if (!is_query_letter(next_code_point(text, next))) break;
      end = next;
    }
    const std::string_view first = text.substr(start, at - start);
    out += upper_text(first);
    if (end > at) {
      // The run is lowered whole, so a sigma that ends it takes its final form;
      // the first letter's lowered form is then dropped again.
      const std::string lowered = lower_text(text.substr(start, end - start));
      out.append(lowered, std::min(lower_text(first).size(), lowered.size()));
    }
    at = end;
  }
  return out;
}

std::string nfc_text(std::string_view text) { return nfc_normalize(text); }
std::string nfd_text(std::string_view text) { return nfd_normalize(text); }

// ---------------------------------------------------------------- stemming

namespace {

struct Language {
  std::string_view code;
  const char* algorithm;
};

// Spelled out rather than handed to the library as codes: its own aliases
// differ in what they accept.
constexpr std::array<Language, 18> languages{{
    {"ar", "arabic"},   {"da", "danish"},     {"nl", "dutch"},    {"en", "english"},  {"fi", "finnish"},
    {"fr", "french"},   {"de", "german"},     {"el", "greek"},    {"hu", "hungarian"}, {"it", "italian"},
    {"no", "norwegian"}, {"pt", "portuguese"}, {"ro", "romanian"}, {"ru", "russian"},  {"es", "spanish"},
    {"sv", "swedish"},  {"ta", "tamil"},      {"tr", "turkish"},
}};

std::optional<std::size_t> language_index(std::string_view code) noexcept {
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].code == code) return i;
  return std::nullopt;
}

#define NILVO_STEMMER_FUNCTIONS(X) X(sb_stemmer_new) X(sb_stemmer_delete) X(sb_stemmer_stem) X(sb_stemmer_length)
NILVO_LIBRARY_TABLE(StemmerFunctions, NILVO_STEMMER_FUNCTIONS)
// The Snowball stemmers, loaded by the first stem (stem_words).
NILVO_LIBRARY_ACCESS(StemmerFunctions, stemmer_library, "stemmer", "stemming")

struct StemmerDeleter {
  void operator()(sb_stemmer* stemmer) const noexcept { stemmer_library().sb_stemmer_delete(stemmer); }
};
using StemmerHandle = std::unique_ptr<sb_stemmer, StemmerDeleter>;

// A stemmer keeps state between calls, so each thread has its own.
sb_stemmer* thread_stemmer(std::size_t index) {
  thread_local std::array<StemmerHandle, languages.size()> stemmers;
  StemmerHandle& slot = stemmers[index];
  if (!slot) slot.reset(stemmer_library().sb_stemmer_new(languages[index].algorithm, nullptr));
  return slot.get();
}

}  // namespace

const char* stemmer_algorithm(std::string_view language) noexcept {
  const std::optional<std::size_t> index = language_index(language);
  return index ? languages[*index].algorithm : nullptr;
}

std::expected<std::string, std::string> stem_words(std::string_view text, std::string_view language) {
  const std::optional<std::size_t> index = language_index(language);
  if (!index)
    return std::unexpected(
        "stem takes a language the stemmer ships — stem(en), stem(ru); one of ar, da, nl, en, fi, fr, de, el, hu, "
        "it, no, pt, ro, ru, es, sv, ta, tr");
  std::string unloaded;
  const StemmerFunctions* library = stemmer_library(unloaded);
  if (library == nullptr) return std::unexpected("stem: " + unloaded);
  sb_stemmer* stemmer = thread_stemmer(*index);
  std::string out;
  out.reserve(text.size());
  for (std::string_view segment : word_boundary_segments(text)) {
    // A word too long for the library's int length, or a failed stem, stays as written.
    const sb_symbol* stem = nullptr;
    if (stemmer != nullptr && token_class(segment) == "word" && segment.size() <= static_cast<std::size_t>(INT_MAX))
      stem = library->sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(segment.data()),
                             static_cast<int>(segment.size()));
    if (stem == nullptr) {
      out += segment;
      continue;
    }
    const int length = library->sb_stemmer_length(stemmer);
    out.append(reinterpret_cast<const char*>(stem), length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  return out;
}

// ---------------------------------------------------------------- substitution

namespace {

// The group a run of digits names: as many digits as still name a group, so
// "$10" with one group is group 1 and a "0".
std::size_t group_digits(std::string_view digits, std::size_t groups, std::size_t& group) noexcept {
  std::size_t used = 0;
  std::size_t value = 0;
  while (used < digits.size() && is_ascii_digit(digits[used])) {
    const std::size_t next = value * 10 + static_cast<std::size_t>(digits[used] - '0');
    if (next > groups) break;
    value = next;
    ++used;
  }
  group = value;
  return used;
}

// The substitution's text, never longer than `most` bytes: an append that
// would pass it adds nothing and marks the text as over. Checked at every
// append, since one replacement of many group references multiplies the text.
struct BoundedText {
  std::string text;
  std::uint64_t most = 0;
  bool over = false;

  void add(std::string_view piece) {
    if (over || piece.size() > most - text.size()) {
      over = true;
      return;
    }
    text.append(piece);
  }
  void add(char c) { add(std::string_view(&c, 1)); }
};

void append_group(BoundedText& out, const std::vector<re2::StringPiece>& groups, std::size_t group) {
  if (group < groups.size() && groups[group].data() != nullptr)
    out.add(std::string_view(groups[group].data(), groups[group].size()));
}

void expand(BoundedText& out, std::string_view replacement, const re2::RE2& regex,
            const std::vector<re2::StringPiece>& groups) {
  const std::size_t group_total = groups.size() - 1;
  for (std::size_t at = 0; at < replacement.size() && !out.over;) {
    const char c = replacement[at];
    if (c != '$' || at + 1 == replacement.size()) {
      out.add(c);
      ++at;
      continue;
    }
    const std::string_view rest = replacement.substr(at + 1);
    if (rest.front() == '$') {
      out.add('$');
      at += 2;
      continue;
    }
    if (is_ascii_digit(rest.front())) {
      std::size_t group = 0;
      const std::size_t used = group_digits(rest, group_total, group);
      if (used > 0) {
        append_group(out, groups, group);
        at += 1 + used;
        continue;
      }
    } else if (rest.front() == '{') {
      const std::size_t close = rest.find('}');
      if (close != std::string_view::npos) {
        const std::string_view name = rest.substr(1, close - 1);
        std::size_t group = 0;
        if (!name.empty() && group_digits(name, group_total, group) == name.size()) {
          append_group(out, groups, group);
        } else {
          const std::map<std::string, int>& named = regex.NamedCapturingGroups();
          const auto found = named.find(std::string(name));
          if (found != named.end()) append_group(out, groups, static_cast<std::size_t>(found->second));
        }
        at += 2 + close;
        continue;
      }
    }
    out.add('$');  // a dollar that starts nothing stays as written
    ++at;
  }
}

}  // namespace

std::expected<std::string, SubstituteFailure> substitute_text(std::string_view text, std::string_view pattern,
                                                              std::string_view replacement,
                                                              std::string_view modifiers, std::uint64_t most_bytes) {
  const bool every = modifiers.find('g') != std::string_view::npos;
  std::string full_pattern;
  if (modifiers.find('i') != std::string_view::npos) full_pattern = "(?i)";
  full_pattern += pattern;
  const RegexHandle regex = cached_regex(full_pattern);
  if (!regex) return std::unexpected(SubstituteFailure::bad_pattern);

  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(regex->NumberOfCapturingGroups()) + 1);
  const re2::StringPiece subject(text.data(), text.size());
  BoundedText out{{}, most_bytes};
  std::size_t copied = 0;  // the text before this is in `out`
  std::size_t from = 0;    // where the next match may start
  while (from <= text.size() && !out.over) {
    if (!regex->Match(subject, from, text.size(), re2::RE2::UNANCHORED, groups.data(),
                      static_cast<int>(groups.size())))
      break;
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    out.add(text.substr(copied, start - copied));
    expand(out, replacement, *regex, groups);
    copied = end;
    if (!every) break;
    if (end == start) {
      // After an empty match the next one starts past a whole character.
      if (end == text.size()) break;
      const std::size_t length = code_point_length(text, end);
      out.add(text.substr(end, length));
      copied = end + length;
      from = copied;
    } else {
      from = end;
    }
  }
  out.add(text.substr(copied));
  if (out.over) return std::unexpected(SubstituteFailure::too_long);
  return std::move(out.text);
}

}  // namespace nilvo

#include "nilvo-base/src/text/text.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace nilvo {

// ---------------------------------------------------------------- character classes

namespace {

enum : std::uint8_t { letter = 1, digit = 2, space = 4 };

constexpr std::array<std::uint8_t, 128> ascii_classes = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = letter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = letter;
  for (int c = '0'; c <= '9'; ++c) t[c] = digit;
  for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] = space;
  return t;
}();

bool icu_numeric(char32_t c) noexcept {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_query_letter(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & letter) != 0;
  if (c >= end_of_text) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_query_digit(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & digit) != 0;
  if (c >= end_of_text) return false;
  return icu_numeric(c);
}

bool is_query_alnum(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & (letter | digit)) != 0;
  if (c >= end_of_text) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || icu_numeric(c);
}

bool is_query_space(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & space) != 0;
  return is_white_space(c);
}

std::u32string to_code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int64_t>(s.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // An ill-formed sequence becomes one U+FFFD per maximal subpart.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  // Room reserved once for its bytes: a text kept in a document tree is
  // charged by its room, which growth left a third too large in Hangul.
  // (A reserve past the inline room gives 30 bytes for 16 to 29; texts made
  // at their exact size left the model's own texts, of that room, unable to
  // reuse the freed tree's pieces, and read Markdown at a higher peak.)
  std::size_t bytes = 0;
  for (char32_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 || c > 0x10FFFF ? 3 : 4;
  std::string out;
  out.reserve(bytes);
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// ---------------------------------------------------------------- segments

namespace {

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The length and value of the sequence at `at`; length 0 for an invalid one.
struct Sequence {
  std::size_t length = 0;
  char32_t value = replacement_character;
};

Sequence read_sequence(std::string_view text, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return {};
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {length, value};
}

struct BreakIteratorDeleter {
  void operator()(icu::BreakIterator* it) const noexcept { delete it; }
};
using BreakIteratorHandle = std::unique_ptr<icu::BreakIterator, BreakIteratorDeleter>;

// One iterator of the kind, made by `create` under the root locale; null when ICU refuses.
BreakIteratorHandle made_breaks(icu::BreakIterator* (*create)(const icu::Locale&, UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  BreakIteratorHandle made(create(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) made.reset();
  return made;
}

icu::BreakIterator* character_breaks() {
  thread_local BreakIteratorHandle it = made_breaks(&icu::BreakIterator::createCharacterInstance);
  return it.get();
}

icu::BreakIterator* word_breaks() {
  thread_local BreakIteratorHandle it = made_breaks(&icu::BreakIterator::createWordInstance);
  return it.get();
}

icu::BreakIterator* sentence_breaks() {
  thread_local BreakIteratorHandle it = made_breaks(&icu::BreakIterator::createSentenceInstance);
  return it.get();
}

// Points the iterator at the text; false when ICU refuses it.
bool attach(icu::BreakIterator& it, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;  // its offsets are 32-bit
  UErrorCode status = U_ZERO_ERROR;
  UText view = UTEXT_INITIALIZER;
  utext_openUTF8(&view, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) it.setText(&view, status);  // the iterator keeps its own shallow clone
  utext_close(&view);
  return U_SUCCESS(status);
}

}  // namespace

std::vector<std::string_view> white_space_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t start = std::string_view::npos;
  while (at < text.size()) {
    const std::size_t here = at;
    const char32_t c = next_code_point(text, at);
    if (is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

char32_t next_code_point(std::string_view text, std::size_t& at) noexcept {
  const Sequence sequence = read_sequence(text, at);
  if (sequence.length == 0) {
    ++at;
    return replacement_character;
  }
  at += sequence.length;
  return sequence.value;
}

std::size_t code_point_length(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return 0;
  const Sequence sequence = read_sequence(text, at);
  return sequence.length == 0 ? 1 : sequence.length;
}

std::size_t code_point_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) next_code_point(text, at);
  return count;
}

std::size_t grapheme_count(std::string_view text) {
  if (is_ascii_text(text)) {
    // In ASCII only a carriage return before a line feed joins a cluster.
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i - 1] == '\r' && text[i] == '\n') --count;
    return count;
  }
  icu::BreakIterator* it = character_breaks();
  if (it == nullptr || !attach(*it, text)) return code_point_count(text);
  std::size_t count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

namespace {

// Every byte in exactly one slice; the whole text as one slice when ICU has no iterator.
std::vector<std::string_view> boundary_segments(icu::BreakIterator* it, std::string_view text) {
  std::vector<std::string_view> segments;
  if (text.empty()) return segments;
  if (it == nullptr || !attach(*it, text)) {
    segments.push_back(text);
    return segments;
  }
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
    segments.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  return segments;
}

}  // namespace

std::vector<std::string_view> word_boundary_segments(std::string_view text) {
  return boundary_segments(text.empty() ? nullptr : word_breaks(), text);
}

std::vector<std::string_view> sentence_boundary_segments(std::string_view text) {
  return boundary_segments(text.empty() ? nullptr : sentence_breaks(), text);
}

std::u32string lowercase_mapping(char32_t c) {
  if (c < 0x80) return std::u32string(1, c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::u32string(1, c);
  UChar source[2];
  std::int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written = u_strToLower(lowered, 8, source, length, "", &status);
  if (U_FAILURE(status) || written > 8) return std::u32string(1, c);
  std::u32string out;
  for (std::int32_t i = 0; i < written;) {
    UChar32 cp = 0;
    U16_NEXT(lowered, i, written, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
  return out;
}

// ---------------------------------------------------------------- normal forms

namespace {

std::string normalize(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  if (is_ascii_text(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status) || normalizer == nullptr) return std::string(text);
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  normalizer->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

std::string nfc_normalize(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFCInstance); }
std::string nfd_normalize(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFDInstance); }

std::optional<std::uint8_t> parse_level_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::string normalize_text_run(std::string_view text) {
  // The run is never longer than the text: reserved once, it is not grown
  // word by word to twice its length (held so in every event that keeps it).
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  std::size_t word = std::string_view::npos;  // where the current run of non-space began
  auto flush = [&](std::size_t end) {
    if (word == std::string_view::npos) return;
    if (!out.empty()) out.push_back(' ');
    out.append(text.substr(word, end - word));
    word = std::string_view::npos;
  };
  while (at < text.size()) {
    const std::size_t here = at;
    const char32_t c = next_code_point(text, at);
    if (is_white_space(c)) {
      flush(here);
    } else if (word == std::string_view::npos) {
      word = here;
    }
  }
  flush(text.size());
  // Mostly white space: what was reserved for it is given back.
  if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
  return out;
}

}  // namespace nilvo

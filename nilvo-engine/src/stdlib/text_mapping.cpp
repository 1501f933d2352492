/*
 * Changes the case of UTF-8 text and normalises it through ICU. Upper and lower casing handle
 * ASCII byte by byte and send the rest to map_case; title casing is built from those two, one run
 * of letters at a time. When ICU fails or a text is too long for its lengths, the input comes back
 * unchanged, so callers get no error to check.
 */
#include "nilvo-engine/src/stdlib/text_mapping.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace nilvo {

namespace {

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct CaseMapDeleter {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// The root locale's mappings, so no language's special rules apply.
const UCaseMap* case_map() {
  // Opened once per thread. A failed open leaves null for the life of the thread and is not tried
  // again.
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
  // A third of the 32-bit range, so a result three times as long still fits.
  if (map == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 3)) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string out(text.size(), '\0');
  UErrorCode status = U_ZERO_ERROR;
  // The first try assumes the length stays the same. The two bytes of "ΐ" become six in upper
  // case, so ICU reports an overflow and the length it needs, and the second call gets a buffer of
  // that size.
  int32_t needed = function(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // A mapping grows a character by at most three times.
    out.assign(static_cast<std::size_t>(needed), '\0');
    // ICU does nothing when handed a failing status, so it is cleared before the retry.
    status = U_ZERO_ERROR;
    needed = function(map, out.data(), needed, text.data(), length, &status);
  }
  if (U_FAILURE(status) || needed < 0) return std::string(text);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

std::string normalize(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  // ASCII text is already in both NFC and NFD.
  if (is_ascii_text(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and must not be deleted.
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

// Each run of letters starts anew after any other character, so "ab-CD" gives "Ab-Cd".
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
      // Looks ahead on a copy, so the character that ends the run is left for the outer loop.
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
      // The cut uses the lowered size of the first letter, which can differ from its own: "İ" has
      // two bytes, three once lowered. append throws on an offset past the end, hence the min.
      out.append(lowered, std::min(lower_text(first).size(), lowered.size()));
    }
    at = end;
  }
  return out;
}

std::string nfc_text(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFCInstance); }
std::string nfd_text(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFDInstance); }

}  // namespace nilvo

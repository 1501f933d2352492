/*
 * Turns each word of a text into its stem and copies everything between the words unchanged. A
 * language code is looked up in a fixed table, and its index there also picks the stemmer, which
 * is created on first use and kept for the life of the thread. Concurrent calls therefore share
 * only constant data.
 */
#include "nilvo-engine/src/stdlib/text_stem.hpp"

#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <libstemmer.h>

#include <array>
#include <climits>
#include <cstddef>
#include <memory>

namespace nilvo {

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

// The match is exact and case-sensitive, so "en" gives 3 while "EN" gives nothing. The index is
// also the slot number in thread_stemmer.
std::optional<std::size_t> language_index(std::string_view code) noexcept {
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].code == code) return i;
  return std::nullopt;
}

struct StemmerDeleter {
  void operator()(sb_stemmer* stemmer) const noexcept { sb_stemmer_delete(stemmer); }
};
using StemmerHandle = std::unique_ptr<sb_stemmer, StemmerDeleter>;

// A stemmer keeps state between calls, so each thread has its own.
sb_stemmer* thread_stemmer(std::size_t index) {
  thread_local std::array<StemmerHandle, languages.size()> stemmers;
  StemmerHandle& slot = stemmers[index];
  // A failed creation leaves the slot null, so the next call for that language tries again. The
  // null encoding selects the library's default, UTF-8.
  if (!slot) slot.reset(sb_stemmer_new(languages[index].algorithm, nullptr));
  return slot.get();
}

}  // namespace

const char* stemmer_algorithm(std::string_view language) noexcept {
  const std::optional<std::size_t> index = language_index(language);
  return index ? languages[*index].algorithm : nullptr;
}

std::optional<std::string> stem_words(std::string_view text, std::string_view language) {
  const std::optional<std::size_t> index = language_index(language);
  if (!index) return std::nullopt;
  sb_stemmer* stemmer = thread_stemmer(*index);
  std::string out;
  out.reserve(text.size());
  for (std::string_view segment : word_boundary_segments(text)) {
    // A word too long for the library's int length, or a failed stem, stays as written.
    const sb_symbol* stem = nullptr;
    if (stemmer != nullptr && token_class(segment) == "word" && segment.size() <= static_cast<std::size_t>(INT_MAX))
      stem = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(segment.data()),
                             static_cast<int>(segment.size()));
    if (stem == nullptr) {
      out += segment;
      continue;
    }
    // The stem lies in a buffer the stemmer owns and overwrites on its next call, so it is copied
    // out before the loop moves on.
    const int length = sb_stemmer_length(stemmer);
    out.append(reinterpret_cast<const char*>(stem), length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  return out;
}

}  // namespace nilvo

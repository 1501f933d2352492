#pragma once

// Word stemming with the Snowball stemmers, one per language per thread.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The stemmer's algorithm for a two-letter language code ("en" → "english");
// null for a code it does not ship.
const char* stemmer_algorithm(std::string_view language) noexcept;

// The text with each word-boundary segment that holds a letter replaced by its
// stem; none for an unknown language.
std::optional<std::string> stem_words(std::string_view text, std::string_view language);

}  // namespace nilvo

#pragma once

// Whether a text equals an element of a long list of texts. A comparison asks
// it about the same list once per candidate, so the set of the list's texts is
// kept for the list last asked about (one entry per thread, keyed by the list's
// allocation, not its contents).

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nilvo {

enum class TextListAnswer : std::uint8_t {
  not_found = 0,
  found = 1,
  no_answer = 2,  // an element is not a Text: the caller compares element by element
};

TextListAnswer text_in_text_list(std::string_view text, const ListHandle& list);

// Below this many elements a plain scan is cheaper than building the set.
inline constexpr std::size_t text_list_set_threshold = 64;

// How many sets this thread has built (for tests).
std::uint64_t text_set_build_count() noexcept;

}  // namespace nilvo

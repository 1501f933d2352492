#pragma once

// Text ordered by its end (a tergo), as rhyme and suffix dictionaries sort.

#include <string_view>

namespace nilvo {

// -1, 0 or 1: code points compared from the last towards the first; a text that
// runs out first (a proper suffix of the other) is the smaller.
int compare_text_from_end(std::string_view a, std::string_view b);

}  // namespace nilvo

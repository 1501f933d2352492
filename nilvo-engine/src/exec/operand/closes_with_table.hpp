#pragma once

#include <string_view>

namespace nilvo {

// True exactly when the text lexes and parses as a whole query and the last
// stage of its own pipeline (not a branch's) is "@| table" or "@| pretty".
// Text that does not lex or parse answers false; never fails.
bool query_closes_with_table(std::string_view text);

}  // namespace nilvo

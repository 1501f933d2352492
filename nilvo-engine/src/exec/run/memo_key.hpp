#pragma once

// Which reference target texts the per-run reference index may serve: plain
// keys only. A text that depends on the context (registers, captures, pushed
// names) or that spells a call, an index or a lone placeholder goes through
// the general resolution.

#include <string_view>

namespace nilvo {

// False when the text holds "$", "%", "&" or "@", holds "((", holds "(" digits
// ")", or holds a "_" with no word character (letter, digit, "-", "_") on
// either side; true otherwise.
bool memo_key_text(std::string_view text);

}  // namespace nilvo

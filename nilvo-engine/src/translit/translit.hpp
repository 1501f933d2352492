#pragma once

// Transliteration into Latin letters and the modernisation of historical
// spelling. For now only the scheme and table words are read: a known word
// answers that its tables are not yet supported, an unknown one the list of
// the words this build reads.

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// The text under the scheme the word names (compared after ASCII
// lower-casing; the empty word is "iso"), or the message of the refusal.
std::expected<std::string, std::string> transliterate(std::string_view text, std::string_view scheme_word);

// The text under the spelling table the word names (compared after ASCII
// lower-casing; there is no default table), or the message of the refusal.
std::expected<std::string, std::string> modernize_spelling(std::string_view text, std::string_view table_word);

}  // namespace nilvo

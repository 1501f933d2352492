#pragma once

// The modern spelling of a model's texts, under the spelling table the model
// names (the text itself when it names none or one this build does not know),
// and the token index: each token's lower-cased modern form to its tokens.
// Invariants: the model's text never changes; an index lists every covered
// token once, each key's tokens in document order.

#include "nilvo-text/src/model/model.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

std::string modern_text(const TextModel& model, std::string_view text);
// Checks the table's name first: an unknown one leaves the model's table as it was.
std::expected<void, std::string> set_modernization(TextModel& model, std::string_view table);
// Tier tokens of the tiered blocks on the lazy road, corpus tokens otherwise.
TokenIndex build_token_index(const TextModel& model);
// The model's index, built on first use.
const TokenIndex& token_index(const TextModel& model);

}  // namespace nilvo

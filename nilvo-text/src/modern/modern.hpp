#pragma once

// The modern spelling of a model's texts, under the spelling table the model
// names; the text itself when it names none or one this build does not know.

#include "nilvo-text/src/model/model.hpp"

#include <string>
#include <string_view>

namespace nilvo {

std::string modern_text(const TextModel& model, std::string_view text);

}  // namespace nilvo

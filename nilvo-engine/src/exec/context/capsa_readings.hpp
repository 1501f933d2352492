#pragma once

// A capsa read as a value, a number or a line: its topic when it holds one,
// else the label of the node it stands at.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// A copy of the topic (a present Null stays Null); without one the anchor's
// label as Text, Null when the node has none.
Value capsa_value(const Capsa& capsa, const Adapter& source);

// One entry per capsa, in order: the number the capsa value reads as (numbers,
// numeric texts, a quantity's magnitude), none for everything else.
std::vector<std::optional<double>> capsa_numbers(std::span<const Capsa> capsae, const Adapter& source);

// One line per capsa, in order, as `value_line_text` writes the capsa value.
std::vector<std::string> capsa_lines(std::span<const Capsa> capsae, const Adapter& source);

}  // namespace nilvo

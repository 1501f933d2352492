#pragma once

// Reading a budget from its short text form, such as "nodes=1M,bytes=2GiB,strict".

#include "nilvo-engine/src/plan/budget.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The budget the text writes, or the message of its first fault. Text that is
// empty or only commas and blanks gives the default budget.
std::expected<Budget, std::string> parse_budget(std::string_view text);

// One count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; `key` names the
// field in messages.
std::expected<std::uint64_t, std::string> read_budget_count(std::string_view key, std::string_view value);

// As parse_budget, but text that gives no piece at all means no budget, so the
// caller can skip pricing: "" behaves as an absent argument.
std::expected<std::optional<Budget>, std::string> parse_budget_text(std::string_view text);

}  // namespace nilvo

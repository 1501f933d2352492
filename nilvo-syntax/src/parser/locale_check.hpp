#pragma once

// Small parser checks with fixed messages that need no parser state.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string_view>

namespace nilvo {

// The locale argument of `sort`: the value's display text, split at "-", must
// be a first subtag of 2 to 8 ASCII letters and further subtags of 1 to 8
// ASCII letters or digits. The refusal is a parse error without a position.
std::expected<void, QueryError> check_sort_locale(const Value& value);
bool is_locale_identifier(std::string_view text) noexcept;

// "_" followed by one or more ASCII digits: the marks the stage heads keep.
bool is_reserved_mark_name(std::string_view text) noexcept;

// A positional bracket written after a plain pipe.
QueryError positional_selection_error();

}  // namespace nilvo

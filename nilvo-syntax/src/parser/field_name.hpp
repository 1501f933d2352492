#pragma once

// The default field name of an operand: the name a record field or a group
// key gets when the query gives none.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <string_view>

namespace nilvo {

// Borrowed from the operand (or one of the fixed words "ordinal", "edge",
// "edges"); none when the operand has no natural name.
std::optional<std::string_view> expression_field_name(const Expr& expr) noexcept;

}  // namespace nilvo

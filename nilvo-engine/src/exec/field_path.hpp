#pragma once

// An expression made only of the topic and field accesses, read as the names
// it walks ("$_.a.b" walks a, then b).

#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

// The topic gives the empty list; a field access the path of its base
// followed by its name; anything else (or a field without a base) none.
std::optional<std::vector<std::string>> field_path_of(const Expr& expr);

// As `field_path_of`, but the topic alone is no field path: an empty list
// gives none. The aggregate commands read their key paths this way.
std::optional<std::vector<std::string>> aggregate_field_path_of(const Expr& expr);

}  // namespace nilvo

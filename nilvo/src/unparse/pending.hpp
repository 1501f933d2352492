#pragma once

// Writers the expression and path writer hands over to but that are not
// built yet: pipeline stages and whole queries. Until they are, they write
// nothing.

#include "nilvo/src/parser/ast.hpp"

#include <string>

namespace nilvo::unparse_detail {

// One pipeline stage, starting with its own pipe sigil.
void append_stage(const Push& stage, std::string& out);
// A whole query (the body of a sub-query push).
void append_query(const Query& query, std::string& out);

}  // namespace nilvo::unparse_detail

#include "nilvo/src/unparse/pending.hpp"

namespace nilvo::unparse_detail {

// Pipelines and sub-queries are not parsed yet, so no tree reaching the
// writer holds a stage or a query.
void append_stage(const Push&, std::string&) {}
void append_query(const Query&, std::string&) {}

}  // namespace nilvo::unparse_detail

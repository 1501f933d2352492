#pragma once

// The table triple of a query closing in "@| table" or "@| pretty": the rows,
// the aligned text and the HTML grid, all three from one list of rows.

#include "nilvo-python/src/document/document_source.hpp"
#include "nilvo-pyvalue/src/bind/ref.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::py {

struct TableResult {
  std::vector<Value> rows;
  std::string text;
  std::string html;
};

// The closing stage is lifted off and the rest run in full before a query
// without one is refused; errors are display texts.
std::expected<TableResult, std::string> build_table_result(const DocumentSource& source, std::string_view query);

// The budget read, the query priced and checked, nothing run; the error is
// the text to raise.
std::expected<void, std::string> check_query_budget(const DocumentSource& source, std::string_view query,
                                                    std::string_view budget_text);

// table.
std::span<const PyMethodDef> document_table_methods();

}  // namespace nilvo::py

#pragma once

// SQL text for the database sources: identifiers quoted, values as literals, and
// the keyed read written as one condition for a source that reads through a
// single table fetch. Nothing from a name or a value reaches SQL any other way.
// Invariants: a quoted identifier is always one identifier (whatever it holds);
// a literal is produced only where its text reads back the same value under every
// string-escaping setting, else none.

#include "nilvo-relational/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// The name between double quotes, each double quote doubled.
std::string quote_sql_identifier(std::string_view name);

// An Integer's digits; a finite Float in its shortest round-trip digits (plain
// decimal with a digit after the point for 1e-4 <= |x| < 1e16 and zero, else
// "1.5e-5" form); a Text between single quotes with each one doubled. None for
// every other kind, a non-finite Float, and a Text holding a backslash or a NUL.
std::optional<std::string> sql_literal(const Value& value);

// The filtered reader over one fetch: the key (or the given column) "IN" the
// values' literals. Fails with "rows are named by position" for a table without
// key column and with "a value with no portable SQL literal", both before the
// fetch; no values give no rows and no fetch. The returned rows carry no rowid.
RowsOrError key_filter_text(const IdentifierQuote& quote, const TableFetch& fetch, std::size_t table,
                            const TableRecord& record, bool by_column, std::uint64_t column,
                            std::span<const Value> values);

}  // namespace nilvo

#pragma once

// The words after the path of a table section header: bounds on the rows,
// unique keys and references to fields of other tables, read under the
// notation's quote rule (a double quote opens and closes a run, a doubled quote
// inside a run stands for one, no separator counts inside a run).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

struct UniqueKey {
  std::vector<std::string> columns;  // at least one
  friend bool operator==(const UniqueKey&, const UniqueKey&) = default;
};

struct TableReference {
  std::string table_path;  // with its leading "/"
  std::string field;
  friend bool operator==(const TableReference&, const TableReference&) = default;
};

struct Reference {
  std::string column;
  TableReference target;
  friend bool operator==(const Reference&, const Reference&) = default;
};

using ConstraintAlternative = std::variant<UniqueKey, Reference>;
using ConstraintRule = std::vector<ConstraintAlternative>;  // never empty

struct TableConstraints {
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
  std::vector<ConstraintRule> rules;
  friend bool operator==(const TableConstraints&, const TableConstraints&) = default;
};

// Words split at blanks outside double quotes; the words keep their quotes.
std::vector<std::string_view> split_words(std::string_view text);

// The first `target` outside double quotes, or npos.
std::size_t find_outside_quotes(std::string_view text, char target);

// Pieces split at `separator` outside double quotes; k separators give k + 1 pieces.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator);

// A text of two or more characters between double quotes without them, each
// doubled quote made one; any other text unchanged.
std::string unquote_text(std::string_view text);

// Absent on any fault; there is no message.
std::optional<TableConstraints> parse_table_constraints(const std::vector<std::string_view>& words);
std::optional<TableReference> parse_table_reference(std::string_view text);
std::optional<std::string> parse_column_name(std::string_view text, bool allow_bound_words);

}  // namespace nilvo

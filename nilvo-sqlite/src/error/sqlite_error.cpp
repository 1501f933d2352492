/*
 * Builds the two kinds of SqliteError, each pairing a row of one message table with the field that
 * fills its placeholder.
 */
#include "nilvo-sqlite/src/error/sqlite_error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of the Variant enumerators.
constexpr VariantRow variants[] = {
    {.name = "Sqlite", .message = "sqlite: {}", .inner = InnerRole::Cause},
    {"Plan", "pushdown plan: {}"},
};

using V = SqliteError::Variant;

}  // namespace

SqliteError SqliteError::sqlite(ClientError binding_error) {
  return {variants, V::Sqlite, error_field(std::move(binding_error))};
}
SqliteError SqliteError::plan(std::string message) { return {variants, V::Plan, text_field(std::move(message))}; }

}  // namespace nilvo

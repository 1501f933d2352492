#include "nilvo-sqlite/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow sqlite_variants[] = {
    {.name = "Sqlite", .message = "sqlite: {}", .inner = InnerRole::Cause},
    {"Plan", "pushdown plan: {}"},
};

}  // namespace

SqliteError SqliteError::sqlite(ClientError binding_error) {
  return {sqlite_variants, Variant::Sqlite, error_field(std::move(binding_error))};
}
SqliteError SqliteError::plan(std::string message) {
  return {sqlite_variants, Variant::Plan, text_field(std::move(message))};
}

}  // namespace nilvo

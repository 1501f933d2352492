#include "nilvo-sqlite/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow sqlite_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Sqlite", .message = "sqlite: {}"},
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

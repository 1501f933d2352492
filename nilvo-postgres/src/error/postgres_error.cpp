#include "nilvo-postgres/src/error/postgres_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Postgres", .message = "postgres: {}", .inner = InnerRole::Cause},
    {"Plan", "pushdown plan: {}"},
    {.name = "Runtime", .message = "postgres runtime: {}", .inner = InnerRole::Cause},
};

using V = PostgresError::Variant;

}  // namespace

PostgresError PostgresError::postgres(ClientError client_error) {
  return {variants, V::Postgres, error_field(std::move(client_error))};
}
PostgresError PostgresError::plan(std::string message) { return {variants, V::Plan, text_field(std::move(message))}; }
PostgresError PostgresError::runtime(IoError error) { return {variants, V::Runtime, error_field(std::move(error))}; }

}  // namespace nilvo

#include "nilvo-postgres/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow postgres_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Postgres", .message = "postgres: {}"},
    {"Plan", "pushdown plan: {}"},
    {.name = "Runtime", .message = "postgres runtime: {}"},
};

}  // namespace

PostgresError PostgresError::postgres(ClientError client_error) {
  return {postgres_variants, Variant::Postgres, error_field(std::move(client_error))};
}
PostgresError PostgresError::plan(std::string message) {
  return {postgres_variants, Variant::Plan, text_field(std::move(message))};
}
PostgresError PostgresError::runtime(IoError error) {
  return {postgres_variants, Variant::Runtime, error_field(std::move(error))};
}

}  // namespace nilvo

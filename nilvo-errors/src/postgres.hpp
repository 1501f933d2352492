/*
 * Declares an error type that either wraps a client or I/O failure or carries a plain planning
 * message, depending on the factory used.
 */
#pragma once

// Failures of the PostgreSQL source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class PostgresError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Postgres, Plan, Runtime };

  static PostgresError postgres(ClientError client_error);
  static PostgresError plan(std::string message);
  static PostgresError runtime(IoError error);

  // The cast relies on the stored index matching the enum's order.
  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo

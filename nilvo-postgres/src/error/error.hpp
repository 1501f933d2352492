#pragma once

// Failures of the PostgreSQL source: the client's own error ("postgres: {}",
// the client's message kept as the cause), a refused pushdown plan, and the
// runtime kind, which this build never makes (the client blocks in the
// calling thread, so there is no runtime to fail).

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

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo

#pragma once

// Failures of the SQLite source: the library's own error ("sqlite: {}", the
// library's message kept as the cause) and a refused pushdown plan.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class SqliteError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Sqlite, Plan };

  static SqliteError sqlite(ClientError binding_error);
  static SqliteError plan(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo

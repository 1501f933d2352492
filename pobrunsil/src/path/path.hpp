#pragma once

// The path text a vault lookup by path takes: refused when empty or holding a NUL, else
// brought to Unicode Normalization Form C so both spellings of an accent name one entry.
// Nothing else changes: no case folding, trimming or "."/".." handling.

#include "pobrunsil/src/error/vault_error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo::pobrunsil {

std::expected<std::string, VaultError> normalize_path(std::string_view path);

}  // namespace nilvo::pobrunsil

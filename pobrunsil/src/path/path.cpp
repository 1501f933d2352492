/*
 * Converts a path to NFC so that equivalent spellings compare equal, refusing empty text and NUL
 * bytes as malformed beforehand.
 */
#include "pobrunsil/src/path/path.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::pobrunsil {

std::expected<std::string, VaultError> normalize_path(std::string_view path) {
  if (path.empty()) return std::unexpected(VaultError::malformed("empty path"));
  if (path.find('\0') != std::string_view::npos) return std::unexpected(VaultError::malformed("path contains NUL"));
  return nfc_normalize(path);
}

}  // namespace nilvo::pobrunsil

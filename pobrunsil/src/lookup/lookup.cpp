/*
 * Resolves a target to an entry id and reads facts, paths or blobs for it. Text that parses as an
 * id must exist in the index; other text is normalized and looked up as a linked path.
 * current_fact builds on that result, while read_content_blob goes to the store.
 */
#include "pobrunsil/src/lookup/lookup.hpp"

#include "pobrunsil/src/path/path.hpp"

namespace nilvo::pobrunsil {

std::expected<EntryId, VaultError> resolve_target(Vault& vault, std::string_view target) {
  if (auto id = parse_entry_id(target)) {
    auto exists = entry_exists(vault.index, entry_id_text(*id));
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return std::unexpected(VaultError::not_found("entry " + entry_id_text(*id)));
    return *id;
  }
  auto path = normalize_path(target);
  if (!path) return std::unexpected(path.error());
  auto entry = entry_for_path(vault.index, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::unexpected(VaultError::not_found("path " + *path));
  // The index holds ids as text, so a malformed stored id surfaces here as an error.
  return parse_entry_id(**entry);
}

std::expected<std::optional<Fact>, VaultError> current_fact(Vault& vault, std::string_view target, std::string_view kind) {
  if (auto valid = check_fact_kind(kind); !valid) return std::unexpected(valid.error());
  auto id = resolve_target(vault, target);
  if (!id) return std::unexpected(id.error());
  return latest_fact(vault.index, entry_id_text(*id), kind);
}

std::expected<std::vector<PathRow>, VaultError> paths_under(Vault& vault, std::optional<std::string_view> prefix) {
  // Handled first because normalize_path rejects an empty path.
  if (!prefix || prefix->empty()) return paths_with_prefix(vault.index, "");
  auto normal = normalize_path(*prefix);
  if (!normal) return std::unexpected(normal.error());
  return paths_with_prefix(vault.index, *normal);
}

std::expected<std::string, VaultError> read_content_blob(const Vault& vault, const ContentHash& hash) {
  return read_vault_blob(vault.store, hash, "blob");
}

}  // namespace nilvo::pobrunsil

#include "pobrunsil/src/vault/vault.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/sync/sync.hpp"

#include <filesystem>
#include <system_error>

namespace nilvo::pobrunsil {

std::expected<Vault, VaultError> open_vault(std::string_view root) {
  const std::string cella = std::string(root) + "/cella";
  std::error_code failure;
  if (!std::filesystem::is_directory(cella, failure) || failure)
    return std::unexpected(VaultError::not_found("no vault at " + to_utf8(to_code_points(root)) + " (missing cella/)"));

  auto store = bropelik::open_store(cella);
  if (!store) return std::unexpected(VaultError::io(std::move(store.error())));
  store->verify = true;

  auto index = open_index_connection(std::string(root) + "/index.db");
  if (!index) return std::unexpected(index.error());
  auto version = read_schema_version(*index);
  if (!version) return std::unexpected(version.error());
  {
    // The drop and the schema land together or not at all.
    auto transaction = IndexTransaction::begin(*index);
    if (!transaction) return std::unexpected(transaction.error());
    if (*version != INDEX_SCHEMA_VERSION)
      if (auto dropped = drop_index_tables(*index); !dropped) return std::unexpected(dropped.error());
    if (auto ensured = ensure_schema(*index); !ensured) return std::unexpected(ensured.error());
    if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error());
  }

  Vault vault{std::move(*store), std::move(*index), std::string(root), {}};
  auto head = read_head(vault.store);
  if (!head) return std::unexpected(head.error());
  if (auto loaded = load_state(vault.store, *head); !loaded) return std::unexpected(loaded.error());
  if (auto synced = sync_index(vault, *head); !synced) return std::unexpected(synced.error());
  vault.head = *head;
  return vault;
}

}  // namespace nilvo::pobrunsil

#include "pobrunsil/src/vault/vault.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/sync/sync.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace nilvo::pobrunsil {

namespace {

std::string shown(std::string_view path) { return to_utf8(to_code_points(path)); }

}  // namespace

std::expected<Vault, VaultError> open_vault(std::string_view root) {
  // A vault writes only inside itself: its store folder and its index are taken as they
  // are, never through a link that could lead the writes elsewhere.
  const std::string cella = std::string(root) + "/cella";
  struct stat info {};
  if (::lstat(cella.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    return std::unexpected(VaultError::malformed(shown(cella) + " is a symbolic link, not the vault's own folder"));
  std::error_code failure;
  if (!std::filesystem::is_directory(cella, failure) || failure)
    return std::unexpected(VaultError::not_found("no vault at " + shown(root) + " (missing cella/)"));
  const std::string index_path = std::string(root) + "/index.db";
  if (::lstat(index_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return std::unexpected(VaultError::index(
        shown(index_path) + (S_ISLNK(info.st_mode) ? " is a symbolic link" : " is not a regular file") +
        ", not the vault's own index"));

  auto store = bropelik::open_store(cella);
  if (!store) return std::unexpected(VaultError::io(std::move(store.error())));
  store->verify = true;

  auto index = open_index_connection(index_path);
  if (!index) return std::unexpected(index.error());
  auto version = read_schema_version(*index);
  if (!version) return std::unexpected(version.error());
  {
    // The drop and the schema land together or not at all.
    auto transaction = IndexTransaction::begin(*index);
    if (!transaction) return std::unexpected(transaction.error());
    // Read under the write lock, so what is dropped is what was looked at.
    auto foreign = foreign_schema_object(*index);
    if (!foreign) return std::unexpected(foreign.error());
    if (*foreign)
      return std::unexpected(VaultError::index(shown(index_path) + " is not this vault's index (it holds the " +
                                               **foreign + "); it was left unchanged"));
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

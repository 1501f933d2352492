#pragma once

// An opened vault: its blob store (verifying), its index connection and its root. Opening
// checks the directory, prepares the store, brings "index.db" to the schema version and up
// to the head, and keeps the head it synchronised to, so its owner can hold one head for
// its whole life while `read_head` still reads the pinax anew.

#include "bropelik/src/store/store.hpp"
#include "pobrunsil/src/error/vault_error.hpp"
#include "pobrunsil/src/index/connection.hpp"
#include "pobrunsil/src/state/state.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo::pobrunsil {

struct Vault {
  BlobStore store;
  IndexConnection index;
  std::string root;
  // The head the index was brought up to while opening.
  ContentHash head{};
};

std::expected<Vault, VaultError> open_vault(std::string_view root);

}  // namespace nilvo::pobrunsil

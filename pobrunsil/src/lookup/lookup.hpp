#pragma once

// The reads an opened vault answers besides the state operations: an entry by id or by a
// path it is linked under, its newest fact of a kind, the linked paths under a prefix
// (from the index, so as the head stood when the vault was opened), and content blobs
// (from the store, checked).

#include "pobrunsil/src/error/vault_error.hpp"
#include "pobrunsil/src/fact/fact.hpp"
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/vault/vault.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::pobrunsil {

// A text that reads as an entry id is only ever an id; anything else is an NFC path.
std::expected<EntryId, VaultError> resolve_target(Vault& vault, std::string_view target);

// The kind is checked before the target is looked at.
std::expected<std::optional<Fact>, VaultError> current_fact(Vault& vault, std::string_view target, std::string_view kind);

// No prefix and the empty prefix list every path.
std::expected<std::vector<PathRow>, VaultError> paths_under(Vault& vault, std::optional<std::string_view> prefix);

std::expected<std::string, VaultError> read_content_blob(const Vault& vault, const ContentHash& hash);

}  // namespace nilvo::pobrunsil

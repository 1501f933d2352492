#pragma once

// Bringing "index.db" up to the head: the states added since the indexed one, oldest
// first, when it lies on the head's chain; a rebuild from nothing otherwise. Each state is
// applied in one transaction that first checks the indexed head is still the state's
// predecessor, so a crash or a second process never leaves a state's rows half written or
// twice; when another process moved the index on, the synchronisation starts again.

#include "pobrunsil/src/error/vault_error.hpp"
#include "pobrunsil/src/state/state.hpp"
#include "pobrunsil/src/vault/vault.hpp"

#include <expected>
#include <functional>

namespace nilvo::pobrunsil {

// How often `sync_index` starts again when another process changes the index under it.
inline constexpr int sync_attempts = 8;

// Called between collecting the pending states and applying them; tests use it to let a
// second process act at that moment.
inline std::function<void()> sync_pending_seam;

std::expected<void, VaultError> sync_index(Vault& vault, const ContentHash& head);
std::expected<void, VaultError> rebuild_index(Vault& vault, const ContentHash& head);

// Indexes the state's facts and records it as the indexed head. A conflict when the
// indexed head is not the state's predecessor (no row for a first state): nothing written.
std::expected<void, VaultError> apply_state(Vault& vault, const ContentHash& hash, const StateRecord& record);

}  // namespace nilvo::pobrunsil

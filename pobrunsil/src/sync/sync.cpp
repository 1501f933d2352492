/*
 * Replays states into the index until its recorded head is the wanted one. The normal path walks
 * from the head back to the indexed state and applies the states in between; when the walk never
 * meets that state, the tables are dropped and the whole chain is replayed. Both paths go through
 * apply_state, which commits one state at a time and reports a conflict if the index is not at
 * that state's predecessor. Only sync_index retries conflicts, while a direct call of the other
 * two hands them to the caller.
 */
#include "pobrunsil/src/sync/sync.hpp"

#include "pobrunsil/src/fact/fact.hpp"
#include "pobrunsil/src/index/index.hpp"

#include <optional>
#include <vector>

namespace nilvo::pobrunsil {

namespace {

bool is_conflict(const VaultError& error) { return error.variant() == VaultError::Variant::Conflict; }

// One attempt; a conflict asks the caller to start again.
std::expected<void, VaultError> sync_once(Vault& vault, const ContentHash& head) {
  auto indexed = read_indexed_head(vault.index);
  if (!indexed) return std::unexpected(indexed.error());
  // Without a head row this stays empty and matches no state, so the walk below runs to the first
  // state and ends in a rebuild.
  const std::optional<std::string> at = *indexed ? std::optional((*indexed)->head_hash) : std::nullopt;
  if (at && *at == bropelik::hash_to_hex(head)) return {};

  std::vector<ChainEntry> pending;
  ContentHash current = head;
  while (true) {
    // The indexed state itself is left out. With head D and index at B, `pending` holds D, C.
    if (at && *at == bropelik::hash_to_hex(current)) break;
    auto record = load_state(vault.store, current);
    if (!record) return std::unexpected(record.error());
    const std::optional<ContentHash> previous = record->previous;
    pending.push_back({current, std::move(*record)});
    // The index is empty or stands off this chain, so there is no point to continue from.
    if (!previous) return rebuild_index(vault, head);
    current = *previous;
  }
  if (sync_pending_seam) sync_pending_seam();
  // Backwards, because each state requires its predecessor to be indexed already. After a failure
  // the states already committed stay, and the next call resumes from them.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    if (auto applied = apply_state(vault, it->hash, it->record); !applied) return applied;
  return {};
}

}  // namespace

std::expected<void, VaultError> sync_index(Vault& vault, const ContentHash& head) {
  // Each attempt reads the indexed head again, and so takes in what the other process did. Other
  // errors return at once.
  for (int attempt = 0; attempt < sync_attempts; ++attempt) {
    auto synced = sync_once(vault, head);
    if (synced || !is_conflict(synced.error())) return synced;
  }
  return std::unexpected(
      VaultError::index("the index changed under another process while it was brought up to date"));
}

std::expected<void, VaultError> rebuild_index(Vault& vault, const ContentHash& head) {
  {
    // The clearing commits by itself, before apply_state opens its transaction per state. The
    // first state can then find no head row, as it requires.
    auto transaction = IndexTransaction::begin(vault.index);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto dropped = drop_index_tables(vault.index); !dropped) return dropped;
    if (auto ensured = ensure_schema(vault.index); !ensured) return ensured;
    if (auto committed = transaction->commit(); !committed) return committed;
  }
  auto chain = walk_chain(vault.store, head);
  if (!chain) return std::unexpected(chain.error());
  if (sync_pending_seam) sync_pending_seam();
  for (auto it = chain->rbegin(); it != chain->rend(); ++it)
    if (auto applied = apply_state(vault, it->hash, it->record); !applied) return applied;
  return {};
}

std::expected<void, VaultError> apply_state(Vault& vault, const ContentHash& hash, const StateRecord& record) {
  auto transaction = IndexTransaction::begin(vault.index);
  if (!transaction) return std::unexpected(transaction.error());
  // Read again under the write lock: another process may have applied this state.
  auto indexed = read_indexed_head(vault.index);
  if (!indexed) return std::unexpected(indexed.error());
  // Applying a state twice also conflicts: the row then names the state itself, not its
  // predecessor.
  const bool expected_row = record.previous.has_value();
  if (indexed->has_value() != expected_row ||
      (expected_row && (*indexed)->head_hash != bropelik::hash_to_hex(*record.previous)))
    return std::unexpected(VaultError::conflict());

  for (const ContentHash& fact_hash : record.added_facts) {
    auto bytes = read_fact_blob(vault.store, fact_hash);
    if (!bytes) return std::unexpected(bytes.error());
    auto fact = parse_fact(*bytes);
    if (!fact) continue;  // not a fact: left out, still counted
    if (auto indexed_fact = index_fact(vault.index, *fact, record.created_at_ns); !indexed_fact) return indexed_fact;
  }
  const std::int64_t before = *indexed ? (*indexed)->fact_count : 0;
  // The head moves in the same transaction as the facts, so it never names a state whose facts are
  // not in. The count follows the listed hashes: 10 before and 3 listed give 13, even if one did
  // not parse.
  if (auto recorded = record_indexed_head(vault.index, bropelik::hash_to_hex(hash), record.created_at_ns,
                                          before + static_cast<std::int64_t>(record.added_facts.size()));
      !recorded)
    return recorded;
  return transaction->commit();
}

}  // namespace nilvo::pobrunsil

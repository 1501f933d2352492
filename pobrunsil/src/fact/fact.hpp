#pragma once

// Facts: small JSON blobs saying that one entry (a version-7 UUID) has a property of some
// kind ("namespace/name"). A fact's body may hold only exact integers as numbers, at any
// depth; the walk that checks it keeps its own stack, so no recursion depends on a blob.

#include "bropelik/src/hash/hash.hpp"
#include "bropelik/src/store/store.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "pobrunsil/src/error/vault_error.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo::pobrunsil {

// Ordered by its bytes, which is the order of its text form.
struct EntryId {
  std::array<std::uint8_t, 16> bytes{};

  friend auto operator<=>(const EntryId&, const EntryId&) = default;
};

// 36 bytes, no upper-case letter, 8-4-4-4-12 hex groups, version 7; variant unchecked.
std::expected<EntryId, VaultError> parse_entry_id(std::string_view text);
// Lower-case, hyphenated.
std::string entry_id_text(const EntryId& id);

// One or more of A-Z a-z 0-9 "-", one "/", one or more of them again.
std::expected<void, VaultError> check_fact_kind(std::string_view kind);

struct Fact {
  std::string kind;
  Document body;  // an object, members in written order
  EntryId entry;
};

std::expected<Fact, VaultError> parse_fact(std::string_view bytes);

// The blob's bytes, unparsed; the caller decides what an unreadable fact means.
std::expected<std::string, VaultError> read_fact_blob(const bropelik::BlobStore& store, const bropelik::ContentHash& hash);

}  // namespace nilvo::pobrunsil

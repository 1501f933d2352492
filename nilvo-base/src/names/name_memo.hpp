#pragma once

// A name table's lookup for a walk that asks one name of many nodes in turn.

#include "nilvo-base/src/names/names.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace nilvo {

// `name_table_lookup` through a one-entry memo per thread. `owner` must name
// this table and no other for ever (a source's serial, over a table that never
// changes); 0 is no owner, and its answers are not kept.
std::optional<std::uint32_t> name_table_lookup_remembered(const NameTable& table, std::uint64_t owner,
                                                          std::string_view text);

}  // namespace nilvo

#include "nilvo-base/src/names/name_table.hpp"

namespace nilvo {

NameTable name_table_new() { return NameTable{}; }

std::optional<std::uint32_t> name_table_lookup(const NameTable& table, std::string_view text) {
  const auto found = table.index.find(text);
  if (found == table.index.end()) return std::nullopt;
  return found->second;
}

std::uint32_t name_table_intern(NameTable& table, std::string_view text) {
  if (const auto found = table.index.find(text); found != table.index.end()) return found->second;
  // Four billion distinct names cannot fit in memory, so the position always fits.
  const auto position = static_cast<std::uint32_t>(table.names.size());
  table.names.emplace_back(text);
  table.index.emplace(table.names.back(), position);
  return position;
}

}  // namespace nilvo

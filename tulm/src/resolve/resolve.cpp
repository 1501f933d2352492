#include "tulm/src/resolve/resolve.hpp"

namespace nilvo {

std::map<std::string, std::string, std::less<>> unit_alias_map(const UnitTable& table) {
  std::map<std::string, std::string, std::less<>> aliases;
  for (const auto& [name, definition] : table) {
    if (!definition.alias_of) continue;
    const std::string* target = &*definition.alias_of;
    for (int targets = 1; targets < 9; ++targets) {
      const auto next = table.find(*target);
      if (next == table.end() || !next->second.alias_of) break;
      target = &*next->second.alias_of;
    }
    aliases.emplace(name, *target);
  }
  return aliases;
}

}  // namespace nilvo

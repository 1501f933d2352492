#pragma once

// Finding what a document's library imports stand for. For now only the
// aliases of a unit library's own definitions: the map that unit rewriting
// (src/unit's rewrite_unit_aliases) takes.

#include "tulm/src/unit/unit.hpp"

#include <map>
#include <string>

namespace nilvo {

// Every unit of `table` that names an alias, mapped to where its chain ends:
// at a target that is missing from the table or names no alias, or at the
// ninth target (the first alias and eight more links) of a longer chain or a
// cycle.
std::map<std::string, std::string, std::less<>> unit_alias_map(const UnitTable& table);

}  // namespace nilvo

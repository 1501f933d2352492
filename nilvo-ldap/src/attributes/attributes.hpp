#pragma once

// An LDAP entry's attributes as the engine reads them: a property is its text
// (one value) or a list of texts in the stored order, never converted; the
// traits are the object classes lower-cased; the built-in attributes are
// "dn" (as the server spells it) and "n-attrs" (the attribute count). None of
// them reads the directory.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-ldap/src/tree/tree.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

std::optional<Value> entry_property(const LdapEntry& entry, std::string_view name);
std::vector<std::string> entry_traits(const LdapEntry& entry);
std::optional<Value> entry_metadata(const LdapEntry& entry, std::string_view name);

}  // namespace nilvo

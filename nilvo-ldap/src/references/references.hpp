#pragma once

// The reference attributes of LDAP entries: seven attribute names whose
// values are DNs of other entries, in a fixed order (it picks a referrer's
// label). A DN goes into a search filter only escaped, so a value can only
// match itself: "(", ")", "*", "\" and NUL are written as RFC 4515 escapes.

#include "nilvo-ldap/src/tree/tree.hpp"

#include <array>
#include <string>
#include <string_view>

namespace nilvo {

inline constexpr std::array<std::string_view, 7> REFERENCE_ATTRIBUTES{
    "member", "uniquemember", "manager", "secretary", "seealso", "owner", "memberof"};

// Byte for byte: attribute names in an entry are lower-cased already.
bool is_reference_attribute(std::string_view name) noexcept;

std::string escape_filter_value(std::string_view text);

// "(|(member=E)(uniquemember=E)…)" over the escaped DN, in table order.
std::string referrers_filter(std::string_view dn);

// The first reference attribute of the entry holding `dn` (ASCII letter case
// ignored), or "ref" when the server matched it by its own DN comparison.
std::string referrer_label(const LdapEntry& entry, std::string_view dn);

}  // namespace nilvo

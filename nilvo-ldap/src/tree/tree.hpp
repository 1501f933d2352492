#pragma once

// The LDAP source's records: an entry as read (its DN as the server spelled
// it, the leading RDN, the attributes with lower-cased names and text values,
// a binary attribute standing in as "<{n} bytes>") and a node of the arena
// (the parent whose listing made it, the entry it shows, the children once
// listed). Entries are converted once, when read, and never change.

#include "nilvo-ldap/src/client/client.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct LdapAttribute {
  std::string attribute_name;  // ASCII letters lower-cased
  std::vector<std::string> values;
};

struct LdapEntry {
  std::string dn;
  std::string rdn;
  std::vector<LdapAttribute> attributes;
};

struct LdapNode {
  std::optional<std::uint64_t> parent_id;
  std::size_t entry_index = 0;
  std::optional<std::vector<std::uint64_t>> child_ids;
};

// The text with its ASCII letters lower-cased: attribute names and DN keys.
std::string ascii_lowercase(std::string_view text);

// The DN up to its first comma that no "\" escapes; the whole DN without one.
std::string leading_rdn(std::string_view dn);

// Text attributes (every value valid UTF-8) first, in delivery order; then each
// binary one whose lower-cased name is not taken yet, as the byte count of its
// first value that is not UTF-8.
LdapEntry entry_from_search_entry(LdapRawEntry raw);

// The values of the attribute, its name compared ASCII-case-insensitively.
const std::vector<std::string>* find_attribute(const LdapEntry& entry, std::string_view name);

}  // namespace nilvo

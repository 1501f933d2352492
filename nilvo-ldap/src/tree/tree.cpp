#include "nilvo-ldap/src/tree/tree.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

bool is_utf8(std::string_view bytes) { return utf8_valid_up_to(bytes) == bytes.size(); }

bool has_attribute(const std::vector<LdapAttribute>& attributes, std::string_view name) {
  for (const LdapAttribute& attribute : attributes)
    if (attribute.attribute_name == name) return true;
  return false;
}

}  // namespace

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string leading_rdn(std::string_view dn) {
  for (std::size_t at = 0; at < dn.size(); ++at) {
    if (dn[at] == '\\') {
      ++at;
    } else if (dn[at] == ',') {
      return std::string(dn.substr(0, at));
    }
  }
  return std::string(dn);
}

LdapEntry entry_from_search_entry(LdapRawEntry raw) {
  LdapEntry entry;
  entry.rdn = leading_rdn(raw.dn);
  entry.dn = std::move(raw.dn);
  entry.attributes.reserve(raw.attributes.size());
  std::vector<LdapRawAttribute*> binary;
  for (LdapRawAttribute& attribute : raw.attributes) {
    bool text = true;
    for (const std::string& value : attribute.values) text = text && is_utf8(value);
    if (!text) {
      binary.push_back(&attribute);
      continue;
    }
    for (char& c : attribute.name) c = ascii_lower(c);
    entry.attributes.push_back(LdapAttribute{std::move(attribute.name), std::move(attribute.values)});
  }
  for (LdapRawAttribute* attribute : binary) {
    std::string name = ascii_lowercase(attribute->name);
    if (has_attribute(entry.attributes, name)) continue;
    std::size_t length = 0;
    for (const std::string& value : attribute->values) {
      if (is_utf8(value)) continue;
      length = value.size();
      break;
    }
    entry.attributes.push_back(LdapAttribute{std::move(name), {"<" + std::to_string(length) + " bytes>"}});
  }
  return entry;
}

const std::vector<std::string>* find_attribute(const LdapEntry& entry, std::string_view name) {
  const std::string wanted = ascii_lowercase(name);
  for (const LdapAttribute& attribute : entry.attributes)
    if (attribute.attribute_name == wanted) return &attribute.values;
  return nullptr;
}

}  // namespace nilvo

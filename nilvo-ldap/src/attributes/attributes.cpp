/*
 * Answers from an entry already in memory, looking attributes up through find_attribute; an absent
 * one gives no value, or an empty trait list.
 */
#include "nilvo-ldap/src/attributes/attributes.hpp"

#include <cstdint>

namespace nilvo {

std::optional<Value> entry_property(const LdapEntry& entry, std::string_view name) {
  const std::vector<std::string>* values = find_attribute(entry, name);
  // An attribute stored with no values answers like an absent one, so front() below always has an
  // element.
  if (values == nullptr || values->empty()) return std::nullopt;
  if (values->size() == 1) return Value::text(values->front());
  List items;
  items.reserve(values->size());
  for (const std::string& value : *values) items.push_back(Value::text(value));
  return list_value(std::move(items));
}

std::vector<std::string> entry_traits(const LdapEntry& entry) {
  std::vector<std::string> traits;
  // A missing object class attribute leaves the list empty, which is not a failure.
  if (const std::vector<std::string>* classes = find_attribute(entry, "objectclass"))
    for (const std::string& each : *classes) traits.push_back(ascii_lowercase(each));
  return traits;
}

std::optional<Value> entry_metadata(const LdapEntry& entry, std::string_view name) {
  if (name == "dn") return Value::text(entry.dn);
  if (name == "n-attrs") return Value::integer(static_cast<std::int64_t>(entry.attributes.size()));
  return std::nullopt;
}

}  // namespace nilvo

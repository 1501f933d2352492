#include "nilvo-ldap/src/references/references.hpp"

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

bool is_reference_attribute(std::string_view name) noexcept {
  for (std::string_view each : REFERENCE_ATTRIBUTES)
    if (each == name) return true;
  return false;
}

std::string escape_filter_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '(': out += "\\28"; break;
      case ')': out += "\\29"; break;
      case '*': out += "\\2a"; break;
      case '\\': out += "\\5c"; break;
      case '\0': out += "\\00"; break;
      default: out += c;
    }
  }
  return out;
}

std::string referrers_filter(std::string_view dn) {
  const std::string value = escape_filter_value(dn);
  std::string filter = "(|";
  for (std::string_view name : REFERENCE_ATTRIBUTES) filter.append("(").append(name).append("=").append(value).append(")");
  filter += ")";
  return filter;
}

std::string referrer_label(const LdapEntry& entry, std::string_view dn) {
  for (std::string_view name : REFERENCE_ATTRIBUTES) {
    if (const std::vector<std::string>* values = find_attribute(entry, name))
      for (const std::string& value : *values)
        if (ascii_fold_equal(value, dn)) return std::string(name);
  }
  return "ref";
}

}  // namespace nilvo

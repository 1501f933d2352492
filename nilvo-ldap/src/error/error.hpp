#pragma once

// Failures of the LDAP source's open: the client's own failure or an
// unsuccessful operation result ("ldap: {}"), a bind refused or a base entry
// that cannot be read ("ldap: bind failed: {}"), and a target that is no LDAP
// URL, always shown with its password hidden.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class LdapError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Ldap, Target, Bind };

  static LdapError ldap(ClientError ldap_error);
  static LdapError target(std::string target);
  static LdapError bind(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo

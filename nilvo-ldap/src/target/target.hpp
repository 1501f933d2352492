#pragma once

// LDAP mount targets: "ldap://[USER:PASS@]HOST[:PORT]/BASE_DN" and the same
// with "ldaps://", split into the connection URL (scheme, host and port only:
// no credentials, no base DN, so a client text that echoes it shows no
// secret), the optional credentials and the base DN. User name, password and
// base DN are percent-decoded by `decode_target_part` (with the "%+X" form); an escape that does not
// read stays as written, so decoding never fails. Every refusal is a `Target`
// error showing the target with its password hidden.

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-ldap/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct LdapCredentials {
  std::string user;
  std::string password;

  LdapCredentials(std::string user_name, std::string secret);
  LdapCredentials(LdapCredentials&& other) noexcept;
  LdapCredentials& operator=(LdapCredentials&& other) noexcept;
  LdapCredentials(const LdapCredentials&) = delete;
  LdapCredentials& operator=(const LdapCredentials&) = delete;
  ~LdapCredentials();

  // Overwrites the password's bytes before it is dropped.
  void clear_password() noexcept;
};

struct LdapTarget {
  std::string url;  // "ldap://HOST:PORT" or "ldaps://HOST:PORT"
  bool tls = false;
  std::optional<LdapCredentials> credentials;
  std::string base_dn;
};

std::expected<LdapTarget, LdapError> parse_ldap_target(std::string_view target);

}  // namespace nilvo

#include "nilvo-ldap/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <string.h>

#include <utility>

namespace nilvo {

LdapCredentials::LdapCredentials(std::string user_name, std::string secret)
    : user(std::move(user_name)), password(std::move(secret)) {}

// A moved string may leave its bytes in the source's inline buffer: both sides are cleared.
LdapCredentials::LdapCredentials(LdapCredentials&& other) noexcept : user(std::move(other.user)), password(other.password) {
  other.clear_password();
}

LdapCredentials& LdapCredentials::operator=(LdapCredentials&& other) noexcept {
  if (this != &other) {
    clear_password();
    user = std::move(other.user);
    password = other.password;
    other.clear_password();
  }
  return *this;
}

LdapCredentials::~LdapCredentials() { clear_password(); }

void LdapCredentials::clear_password() noexcept {
  // Not optimised away as a store to memory about to be freed.
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  password.clear();
  password.shrink_to_fit();
}

std::expected<LdapTarget, LdapError> parse_ldap_target(std::string_view target) {
  const auto refuse = [&] { return std::unexpected(LdapError::target(std::string(target))); };
  LdapTarget parsed;
  std::string_view scheme;
  std::string_view default_port;
  std::string_view rest;
  if (target.starts_with("ldaps://")) {
    scheme = "ldaps";
    default_port = "636";
    rest = target.substr(8);
    parsed.tls = true;
  } else if (target.starts_with("ldap://")) {
    scheme = "ldap";
    default_port = "389";
    rest = target.substr(7);
  } else {
    return refuse();
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash + 1 == rest.size()) return refuse();
  const std::string_view authority = rest.substr(0, slash);
  const UserInformationSplit split = split_user_information(authority);
  const std::string_view host = split.rest;
  if (const auto& info = split.user_information) {
    if (!info->password) return refuse();
    parsed.credentials =
        LdapCredentials{decode_target_part(info->user, true), decode_target_part(*info->password, true)};
  }
  parsed.base_dn = decode_target_part(rest.substr(slash + 1), true);
  parsed.url.append(scheme).append("://").append(host);
  if (host.find(':') == std::string_view::npos) parsed.url.append(":").append(default_port);
  return parsed;
}

}  // namespace nilvo

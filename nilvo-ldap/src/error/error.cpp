#include "nilvo-ldap/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow ldap_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Ldap", .message = "ldap: {}"},
    {"Target", "ldap target: {} (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"},
    {"Bind", "ldap: bind failed: {}"},
};

}  // namespace

LdapError LdapError::ldap(ClientError ldap_error) {
  return {ldap_variants, Variant::Ldap, error_field(std::move(ldap_error))};
}
LdapError LdapError::target(std::string target) {
  return {ldap_variants, Variant::Target, text_field(redact_target(target))};
}
LdapError LdapError::bind(std::string message) {
  return {ldap_variants, Variant::Bind, text_field(std::move(message))};
}

}  // namespace nilvo

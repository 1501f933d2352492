#include "nilvo-ldap/src/error/ldap_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Ldap", .message = "ldap: {}", .inner = InnerRole::Cause},
    {"Target", "ldap target: {} (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"},
    {"Bind", "ldap: bind failed: {}"},
};

using V = LdapError::Variant;

}  // namespace

LdapError LdapError::ldap(ClientError ldap_error) { return {variants, V::Ldap, error_field(std::move(ldap_error))}; }
LdapError LdapError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }
LdapError LdapError::bind(std::string message) { return {variants, V::Bind, text_field(std::move(message))}; }

}  // namespace nilvo

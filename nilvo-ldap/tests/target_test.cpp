// LDAP targets without a server: the refusals and their redacted texts, the
// connection URL and the percent decoding of user, password and base DN.

#include "nilvo-ldap/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/target/target.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

const std::string usage = " (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)";

TEST(LdapTarget, RefusalsShowTheTargetWithItsPasswordHidden) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"LDAP://h/dc=x", "LDAP://h/dc=x"},          // the scheme is case-sensitive
      {"ldap://h", "ldap://h"},                    // no "/" after the host
      {"ldap://h/", "ldap://h/"},                  // an empty base DN
      {"ldaps://h/", "ldaps://h/"},
      {"ldap://u@h/dc=x", "ldap://u@h/dc=x"},      // user information without ":"
      {"ldap://u:p?#:@x@h/", "ldap://u:***@h/"},   // "?", "#", ":" and "@" in the password
      {"ldap:/h/dc=x", "ldap:/h/dc=x"},
  };
  for (const auto& [target, shown] : rows) {
    auto parsed = LdapAdapter::parse_target(target);
    ASSERT_FALSE(parsed) << target;
    EXPECT_EQ(parsed.error().variant(), LdapError::Variant::Target) << target;
    EXPECT_EQ(parsed.error().message(), "ldap target: " + shown + usage) << target;
    auto opened = LdapAdapter::open(target);
    ASSERT_FALSE(opened) << target;
    EXPECT_EQ(opened.error().message(), "ldap target: " + shown + usage) << target;
  }
}

TEST(LdapTarget, TheUrlCarriesSchemeHostAndPortOnly) {
  struct Row {
    std::string target, url, base;
    bool tls;
  };
  const std::vector<Row> rows = {
      {"ldap://h/dc=x", "ldap://h:389", "dc=x", false},
      {"ldaps://h/dc=x", "ldaps://h:636", "dc=x", true},
      {"ldap://h:3890/dc=x", "ldap://h:3890", "dc=x", false},
      {"ldap://[::1]:3890/dc=x", "ldap://[::1]:3890", "dc=x", false},
      {"ldap://u:pw@h/ou=a/b", "ldap://h:389", "ou=a/b", false},  // the base DN runs to the end
  };
  for (const Row& row : rows) {
    auto parsed = LdapAdapter::parse_target(row.target);
    ASSERT_TRUE(parsed) << row.target;
    EXPECT_EQ(parsed->url, row.url) << row.target;
    EXPECT_EQ(parsed->base_dn, row.base) << row.target;
    EXPECT_EQ(parsed->tls, row.tls) << row.target;
  }
}

TEST(LdapTarget, CredentialsSplitAtTheLastAtAndTheFirstColon) {
  struct Row {
    std::string target;
    std::optional<std::pair<std::string, std::string>> credentials;
  };
  const std::vector<Row> rows = {
      {"ldap://h/dc=x", std::nullopt},
      {"ldap://:@h/dc=x", std::pair<std::string, std::string>{"", ""}},
      {"ldap://cn=a:b:c@d@h/dc=x", std::pair<std::string, std::string>{"cn=a", "b:c@d"}},
      {"ldap://cn%3Da%2Cdc%3Dx:p%40w@h/dc=x", std::pair<std::string, std::string>{"cn=a,dc=x", "p@w"}},
  };
  for (const Row& row : rows) {
    auto parsed = LdapAdapter::parse_target(row.target);
    ASSERT_TRUE(parsed) << row.target;
    ASSERT_EQ(parsed->credentials.has_value(), row.credentials.has_value()) << row.target;
    if (!row.credentials) continue;
    EXPECT_EQ(parsed->credentials->user, row.credentials->first) << row.target;
    EXPECT_EQ(parsed->credentials->password, row.credentials->second) << row.target;
  }
}

TEST(LdapTarget, PercentEscapesThatDoNotReadStayAsWritten) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"%26", "&"},
      {"a%2cb", "a,b"},
      {"%zz", "%zz"},
      {"%2", "%2"},
      {"%", "%"},
      {"%+9", "\t"},
      {"%+z", "%+z"},
      {"+", "+"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3%A9", "\xC3\xA9"},
      {"%%41", "%A"},
  };
  for (const auto& [text, decoded] : rows) EXPECT_EQ(decode_target_part(text, true), decoded) << text;
}

TEST(LdapTarget, ClearingThePasswordLeavesNoBytes) {
  LdapCredentials credentials{"cn=a", "a long enough password to leave the inline buffer"};
  LdapCredentials moved = std::move(credentials);
  EXPECT_TRUE(credentials.password.empty());
  EXPECT_EQ(moved.password, "a long enough password to leave the inline buffer");
  moved.clear_password();
  EXPECT_TRUE(moved.password.empty());
}

}  // namespace
}  // namespace nilvo

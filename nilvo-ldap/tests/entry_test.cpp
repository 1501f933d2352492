// LDAP entries without a server: conversion of a search result entry, the
// leading RDN, attribute lookup and values, the reference attributes and the
// escaping of filter values.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-ldap/src/attributes/attributes.hpp"
#include "nilvo-ldap/src/client/client.hpp"
#include "nilvo-ldap/src/references/references.hpp"
#include "nilvo-ldap/src/tree/tree.hpp"

#include "nilvo-ldap/tests/value_shown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::shown;

TEST(LdapEntry, TheRdnEndsAtTheFirstUnescapedComma) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"uid=ann,ou=people,dc=x", "uid=ann"},
      {"cn=Doe\\, Ann,ou=people", "cn=Doe\\, Ann"},
      {"cn=a\\\\,ou=b", "cn=a\\\\"},  // an escaped backslash does not escape the comma
      {"dc=x", "dc=x"},
      {"", ""},
      {"cn=trailing\\", "cn=trailing\\"},
      {" cn = a , ou=b", " cn = a "},
  };
  for (const auto& [dn, rdn] : rows) EXPECT_EQ(leading_rdn(dn), rdn) << dn;
}

TEST(LdapEntry, TextAttributesComeFirstAndBinaryOnesAsTheirByteCount) {
  LdapRawEntry raw{"uid=ann,dc=x",
                   {{"jpegPhoto", {"ok", std::string("\xff\xd8\xff", 3), std::string("\xff", 1)}},
                    {"objectClass", {"top", "inetOrgPerson"}},
                    {"userCertificate;binary", {std::string("\x30\x82", 2)}},
                    {"CN", {"Ann"}},
                    {"cn", {std::string("\xff", 1)}}}};  // its name is taken by the text attribute
  const LdapEntry entry = entry_from_search_entry(std::move(raw));
  EXPECT_EQ(entry.dn, "uid=ann,dc=x");
  EXPECT_EQ(entry.rdn, "uid=ann");
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  for (const LdapAttribute& attribute : entry.attributes) seen.emplace_back(attribute.attribute_name, attribute.values);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"objectclass", {"top", "inetOrgPerson"}},
      {"cn", {"Ann"}},
      {"jpegphoto", {"<3 bytes>"}},
      {"usercertificate;binary", {"<2 bytes>"}},
  };
  EXPECT_EQ(seen, expected);
}

TEST(LdapEntry, PropertiesTraitsAndBuiltInAttributes) {
  const LdapEntry entry{"UID=Ann,DC=x",
                        "UID=Ann",
                        {{"objectclass", {"top", "inetOrgPerson"}},
                         {"mail", {"a@x", "b@x"}},
                         {"uid", {"ann"}},
                         {"description", {}},
                         {"createtimestamp", {"20260101000000Z"}}}};
  EXPECT_EQ(shown(entry_property(entry, "OBJECTCLASS")), "[t:top t:inetOrgPerson]");
  EXPECT_EQ(shown(entry_property(entry, "objectClass")), "[t:top t:inetOrgPerson]");
  EXPECT_EQ(shown(entry_property(entry, "uid")), std::string("t:") + "ann");
  EXPECT_EQ(shown(entry_property(entry, "mail")), "[t:a@x t:b@x]");
  EXPECT_EQ(shown(entry_property(entry, "createTimestamp")), std::string("t:") + "20260101000000Z");
  EXPECT_EQ(shown(entry_property(entry, "description")), "none");
  EXPECT_EQ(shown(entry_property(entry, "missing")), "none");
  EXPECT_EQ(entry_traits(entry), (std::vector<std::string>{"top", "inetorgperson"}));
  EXPECT_EQ(entry_traits(LdapEntry{"dc=x", "dc=x", {}}), std::vector<std::string>{});
  EXPECT_EQ(shown(entry_metadata(entry, "dn")), std::string("t:") + "UID=Ann,DC=x");
  EXPECT_EQ(shown(entry_metadata(entry, "DN")), "none");
  EXPECT_EQ(shown(entry_metadata(entry, "n-attrs")), "i:5");
  ASSERT_NE(find_attribute(entry, "Description"), nullptr);
  EXPECT_TRUE(find_attribute(entry, "Description")->empty());
}

TEST(LdapReferences, FilterValuesAreEscapedAndTheTableKeepsItsOrder) {
  EXPECT_EQ(escape_filter_value(std::string("cn=a(b)*c\\d\0e,dc=x", 18)), "cn=a\\28b\\29\\2ac\\5cd\\00e,dc=x");
  EXPECT_EQ(escape_filter_value("cn=J\xC3\xBCrgen"), "cn=J\xC3\xBCrgen");
  EXPECT_EQ(referrers_filter("cn=(x)"),
            "(|(member=cn=\\28x\\29)(uniquemember=cn=\\28x\\29)(manager=cn=\\28x\\29)(secretary=cn=\\28x\\29)"
            "(seealso=cn=\\28x\\29)(owner=cn=\\28x\\29)(memberof=cn=\\28x\\29))");
  for (std::string_view name : REFERENCE_ATTRIBUTES) EXPECT_TRUE(is_reference_attribute(name)) << name;
  EXPECT_FALSE(is_reference_attribute("Member"));
  EXPECT_FALSE(is_reference_attribute("creatorsname"));
}

TEST(LdapReferences, AReferrerIsLabelledByTheFirstAttributeInTableOrder) {
  const LdapEntry both{"uid=c,dc=x", "uid=c", {{"seealso", {"UID=A,DC=X"}}, {"manager", {"uid=a,dc=x"}}}};
  EXPECT_EQ(referrer_label(both, "uid=a,dc=x"), "manager");
  const LdapEntry spaced{"uid=c,dc=x", "uid=c", {{"member", {"uid=a, dc=x"}}}};
  EXPECT_EQ(referrer_label(spaced, "uid=a,dc=x"), "ref");
}

TEST(LdapClient, ResultTextsNameTheRfcCodes) {
  EXPECT_EQ(ldap_result_text(49, "", ""), "LDAP operation result: rc=49 (invalidCredentials), dn: \"\", text: \"\"");
  EXPECT_EQ(ldap_result_text(32, "dc=x", "no such"),
            "LDAP operation result: rc=32 (noSuchObject), dn: \"dc=x\", text: \"no such\"");
  EXPECT_EQ(ldap_result_name(4), "sizeLimitExceeded");
  EXPECT_EQ(ldap_result_name(50), "insufficientAccessRights");
  EXPECT_EQ(ldap_result_name(9), "unknown");
}

}  // namespace
}  // namespace nilvo

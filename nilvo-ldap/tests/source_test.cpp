// The LDAP source against a real slapd (server/slapd_server.py): open and
// bind, the entry tree, attributes and reference attributes.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-ldap/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/client/client.hpp"
#include "nilvo-ldap/tests/server/slapd_server.hpp"

#include "nilvo-ldap/tests/value_shown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::shown;

using testing::slapd_server;

const std::string base = "dc=example,dc=org";

class LdapSource : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("slapd", "slapd");
    NILVO_NEED_TOOL("openssl", "openssl");
    ASSERT_TRUE(slapd_server().running()) << slapd_server().failure();
    take_source_error();
  }
  void TearDown() override {
    take_source_error();
    set_ldap_tls_ca_file_for_tests("");
  }

  static std::string host(int port) { return "127.0.0.1:" + std::to_string(port); }
  static std::string target(std::string_view user_info = "cn=reader,dc=example,dc=org:secret@",
                            std::string_view dn = base) {
    return "ldap://" + std::string(user_info) + host(slapd_server().port()) + "/" + std::string(dn);
  }
  static std::shared_ptr<const LdapAdapter> mount(const std::string& text = target()) {
    auto opened = LdapAdapter::open(text);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::optional<NodeId> child(const LdapAdapter& source, NodeId node, std::string_view name) {
    for (NodeId each : source.children(node))
      if (source.name(each) == name) return each;
    return std::nullopt;
  }
  static std::vector<std::string> paths(const LdapAdapter& source, const std::vector<NodeId>& nodes) {
    std::vector<std::string> out;
    for (NodeId node : nodes) out.push_back(source.node_path(node));
    return out;
  }
};

// ---------------------------------------------------------------- open

TEST_F(LdapSource, OpenFailuresSayWhyAndNeverShowThePassword) {
  struct Row {
    std::string target;
    std::string message;
  };
  const std::vector<Row> rows = {
      {target("cn=reader,dc=example,dc=org:wrong-pw@"),
       "ldap: bind failed: LDAP operation result: rc=49 (invalidCredentials), dn: \"\", text: \"\""},
      {target("cn=reader,dc=example,dc=org:secret@", "ou=missing,dc=example,dc=org"),
       "ldap: LDAP operation result: rc=32 (noSuchObject), dn: \"dc=example,dc=org\", text: \"\""},
      {target("cn=reader,dc=example,dc=org:secret@", "ou=hidden,dc=example,dc=org"),
       "ldap: bind failed: base DN not found or not readable: ou=hidden,dc=example,dc=org"},
      {target("", "ou=hidden,dc=example,dc=org"),  // anonymous: the refused bind is ignored, the base is not
       "ldap: bind failed: base DN not found or not readable: ou=hidden,dc=example,dc=org"},
      {"ldap://cn=reader:secret@127.0.0.1:1/" + base, "ldap: Can't contact LDAP server"},
  };
  for (const Row& row : rows) {
    auto opened = LdapAdapter::open(row.target);
    ASSERT_FALSE(opened) << row.target;
    const std::string message = opened.error().message();
    EXPECT_EQ(message, row.message) << row.target;
    EXPECT_EQ(nilvo::chain_text(opened.error()), row.message) << "the chain does not repeat the client text";
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong-pw"), std::string::npos) << message;
  }
}

TEST_F(LdapSource, AnAnonymousMountOpensWhereReadsAreAllowed) {
  // The server refuses anonymous binds; its ACL still lets anyone read.
  auto source = mount(target(""));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->node_path(0), base);
  EXPECT_FALSE(source->children(0).empty());
}

TEST_F(LdapSource, LdapsVerifiesTheServerCertificate) {
  const std::string secure = "ldaps://cn=reader,dc=example,dc=org:secret@" + host(slapd_server().tls_port()) + "/" + base;
  auto refused = LdapAdapter::open(secure);
  ASSERT_FALSE(refused);
  // The tests run with LDAPTLS_REQCERT=never (CMakeLists.txt): the client's configuration cannot loosen the check.
  // libldap says "(unknown error code)"; the message gives the TLS reason instead.
  EXPECT_TRUE(refused.error().message().starts_with(
      "ldap: Can't contact LDAP server (TLS: certificate verification failed: "))
      << refused.error().message();
  EXPECT_EQ(refused.error().message().find("unknown error code"), std::string::npos) << refused.error().message();
  EXPECT_EQ(refused.error().message().find("secret"), std::string::npos);
  set_ldap_tls_ca_file_for_tests(slapd_server().ca_file());
  auto opened = LdapAdapter::open(secure);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ((*opened)->node_path(0), base);
}

TEST(LdapClient, AMessagePastTheCapFailsInsteadOfBeingAwaited) {
  ASSERT_GT(testing::ldap_script().port(), 0);
  ASSERT_TRUE(testing::ldap_script().write_line("huge"));
  ASSERT_EQ(testing::ldap_script().read_line(), "ok\n");
  const std::string host = "127.0.0.1:" + std::to_string(testing::ldap_script().port());
  for (const std::string& target : {"ldap://cn=a:secret@" + host + "/dc=x", "ldap://" + host + "/dc=x"}) {
    auto opened = LdapAdapter::open(target);
    ASSERT_FALSE(opened) << target;
    EXPECT_EQ(opened.error().variant(), LdapError::Variant::Ldap) << opened.error().message();
    EXPECT_EQ(opened.error().message().find("secret"), std::string::npos);
  }
}

// The fake refuses the bind quoting the password in its diagnostic message;
// the message shows it hidden, as written and as sent.
TEST(LdapClient, ADiagnosticQuotingThePasswordHidesIt) {
  static testing::LoopbackChild quoting{"nilvo-ldap/tests/server/ldap_quoting_fake.py"};
  ASSERT_GT(quoting.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(quoting.port());
  for (const auto& [written, sent] : {std::pair{"S3cr3tPw9x", "S3cr3tPw9x"}, std::pair{"p%40ss%2Fw", "p@ss/w"}}) {
    auto refused = LdapAdapter::open("ldap://cn=a:" + std::string(written) + "@" + host + "/dc=x");
    ASSERT_FALSE(refused) << written;
    const std::string message = refused.error().message();
    EXPECT_NE(message.find("invalid credentials: password '***' refused"), std::string::npos) << message;
    EXPECT_EQ(message.find(sent), std::string::npos) << message;
  }
}

// ---------------------------------------------------------------- tree

TEST_F(LdapSource, TheRootIsUnnamedAndItsChildrenAreNamedByRdn) {
  auto source = mount();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_EQ(source->parent(0), std::nullopt);
  std::vector<std::string> names;
  for (NodeId each : source->children(0)) {
    names.push_back(*source->name(each));
    EXPECT_EQ(source->parent(each), 0u);
    EXPECT_LT(*source->parent(each), each);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cn=reader", "ou=big", "ou=groups", "ou=locked", "ou=people"}));
  const auto people = child(*source, 0, "ou=people");
  ASSERT_TRUE(people);
  // slapd spells the escaped comma of "cn=Doe\\, Ann" as "\\2C": one name, escape kept.
  const auto doe = child(*source, *people, "cn=Doe\\2C Ann");
  ASSERT_TRUE(doe);
  EXPECT_EQ(source->node_path(*doe), "cn=Doe\\2C Ann,ou=people,dc=example,dc=org");
  EXPECT_TRUE(source->name_is(*doe, "cn=Doe\\2C Ann"));
  EXPECT_EQ(source->children_named(*people, "cn=Doe\\2C Ann"), std::vector<NodeId>{*doe});
  // Ids never issued answer empty.
  const NodeId past = source->node_count();
  EXPECT_EQ(source->name(past), std::nullopt);
  EXPECT_EQ(source->parent(past), std::nullopt);
  EXPECT_TRUE(source->children(past).empty());
  EXPECT_EQ(source->node_path(past), "");
  EXPECT_TRUE(source->traits(past).empty());
  EXPECT_EQ(shown(source->property(past, "cn")), "none");
  EXPECT_EQ(shown(source->metadata(past, "dn")), "none");
  EXPECT_TRUE(source->links(past).empty());
  EXPECT_TRUE(source->backlinks(past).empty());
  EXPECT_EQ(source->resolve(past, "member", std::nullopt), std::nullopt);
  EXPECT_FALSE(source->is_attached(past));
  EXPECT_EQ(source->node_count(), past);
}

TEST_F(LdapSource, EachNodeIsListedOnceAndAFailedListingAgain) {
  auto source = mount();
  ASSERT_TRUE(source);
  const std::uint64_t opened = source->search_count();
  EXPECT_EQ(opened, 1u);  // the base entry
  const auto reader = child(*source, 0, "cn=reader");
  ASSERT_TRUE(reader);
  const std::uint64_t listed = source->search_count();
  EXPECT_TRUE(source->children(*reader).empty());
  EXPECT_TRUE(source->children(*reader).empty());
  EXPECT_EQ(source->search_count(), listed + 1);
  EXPECT_EQ(source->children(0).size(), 5u);
  EXPECT_EQ(source->search_count(), listed + 1);

  // Searching is refused under ou=locked: empty, kept, nothing recorded.
  const auto locked = child(*source, 0, "ou=locked");
  ASSERT_TRUE(locked);
  EXPECT_TRUE(source->children(*locked).empty());
  EXPECT_EQ(take_source_error(), std::nullopt);
  EXPECT_TRUE(source->children(*locked).empty());
  EXPECT_EQ(source->search_count(), listed + 2);

  // Past the server's size limit: recorded, empty, and searched again.
  const auto big = child(*source, 0, "ou=big");
  ASSERT_TRUE(big);
  EXPECT_TRUE(source->children(*big).empty());
  EXPECT_EQ(take_source_error(),
            "ldap: listing under ou=big,dc=example,dc=org: LDAP operation result: rc=4 (sizeLimitExceeded), dn: \"\", "
            "text: \"\"");
  const std::uint64_t before = source->search_count();
  EXPECT_TRUE(source->children(*big).empty());
  EXPECT_EQ(source->search_count(), before + 1);
}

TEST_F(LdapSource, OneNodePerDnIgnoringLetterCaseOnly) {
  auto source = mount();
  ASSERT_TRUE(source);
  const auto people = child(*source, 0, "ou=people");
  ASSERT_TRUE(people);
  const auto ann = child(*source, *people, "uid=ann");
  ASSERT_TRUE(ann);
  const std::uint64_t searches = source->search_count();
  EXPECT_EQ(source->node_for_dn("UID=ANN,OU=People,DC=example,DC=org"), ann);
  EXPECT_EQ(source->search_count(), searches);
  const auto spaced = source->node_for_dn("uid=ann, ou=people, dc=example, dc=org");
  ASSERT_TRUE(spaced);
  EXPECT_NE(*spaced, *ann);
  EXPECT_EQ(source->parent(*spaced), std::nullopt);
  EXPECT_EQ(source->node_for_dn("uid=nobody,ou=people,dc=example,dc=org"), std::nullopt);
  const std::uint64_t before = source->search_count();
  EXPECT_EQ(source->node_for_dn(std::string("uid=ann\0,ou=people,dc=example,dc=org", 36)), std::nullopt);
  EXPECT_EQ(source->search_count(), before);  // never sent
  EXPECT_EQ(take_source_error(), std::nullopt);
}

// ---------------------------------------------------------------- attributes

TEST_F(LdapSource, AttributesReadAsTheServerSentThem) {
  auto source = mount(target("cn=reader,dc=example,dc=org:secret@", "DC=Example,DC=Org"));
  ASSERT_TRUE(source);
  EXPECT_EQ(shown(source->metadata(0, "dn")), std::string("t:") + "dc=example,dc=org");
  EXPECT_EQ(shown(source->metadata(0, "DN")), "none");
  const auto bob = source->node_for_dn("uid=bob,ou=people,dc=example,dc=org");
  const auto ann = source->node_for_dn("uid=ann,ou=people,dc=example,dc=org");
  const auto quiet = source->node_for_dn("cn=quiet,ou=people,dc=example,dc=org");
  ASSERT_TRUE(bob && ann && quiet);
  EXPECT_EQ(shown(source->property(*ann, "objectClass")), std::string("t:") + "inetOrgPerson");
  EXPECT_EQ(shown(source->property(*ann, "OBJECTCLASS")), std::string("t:") + "inetOrgPerson");
  EXPECT_EQ(shown(source->property(*bob, "mail")), std::string("t:") + "bob@example.org");
  EXPECT_EQ(shown(source->property(*ann, "mail")), "[t:ann@example.org t:ann.a@example.org]");
  EXPECT_EQ(shown(source->property(*bob, "jpegPhoto")), std::string("t:") + "<6 bytes>");
  const auto created = source->property(*bob, "createTimestamp");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->tag(), ValueTag::Text);
  EXPECT_EQ(source->traits(*bob), std::vector<std::string>{"inetorgperson"});
  EXPECT_TRUE(source->has_trait(*bob, "inetorgperson"));
  EXPECT_EQ(source->traits(*quiet), std::vector<std::string>{});
  EXPECT_EQ(shown(source->property(*quiet, "sn")), std::string("t:") + "Q");
  const auto count = source->metadata(*bob, "n-attrs");
  ASSERT_TRUE(count);
  ASSERT_EQ(count->tag(), ValueTag::Integer);
  EXPECT_GT(count->as_int(), 6);  // the user attributes and the operational ones
  EXPECT_EQ(shown(source->property(*bob, "userPassword")), "none");
}

// ---------------------------------------------------------------- references

TEST_F(LdapSource, ReferenceAttributesLeadToEntries) {
  auto source = mount();
  ASSERT_TRUE(source);
  const auto people = child(*source, 0, "ou=people");
  ASSERT_TRUE(people);
  const auto ann = child(*source, *people, "uid=ann");
  const auto bob = child(*source, *people, "uid=bob");
  ASSERT_TRUE(ann && bob);
  const auto team = source->node_for_dn("cn=team,ou=groups,dc=example,dc=org");
  ASSERT_TRUE(team);
  std::vector<Link> members;
  for (const Link& link : source->links(*team))
    if (link.label == "member") members.push_back(link);
  // The ghost does not exist; "UID=Bob,OU=People,…" is the listed bob.
  EXPECT_EQ(members, (std::vector<Link>{{"member", *ann}, {"member", *bob}}));
  EXPECT_EQ(take_source_error(), std::nullopt);
  EXPECT_EQ(source->resolve(*team, "Member", std::nullopt), ann);
  EXPECT_EQ(source->resolve(*team, "creatorsName", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(*ann, "manager", "*"), bob);
  EXPECT_EQ(source->resolve(*ann, "seealso", std::nullopt), std::nullopt);
}

TEST_F(LdapSource, ReferrersAreFoundByOneSearchOfTheSubtree) {
  auto source = mount();
  ASSERT_TRUE(source);
  const auto ann = source->node_for_dn("uid=ann,ou=people,dc=example,dc=org");
  const auto bob = source->node_for_dn("uid=bob,ou=people,dc=example,dc=org");
  const auto carl = source->node_for_dn("uid=carl,ou=people,dc=example,dc=org");
  const auto team = source->node_for_dn("cn=team,ou=groups,dc=example,dc=org");
  const auto odd = source->node_for_dn("cn=odd(1)*\\5c,ou=groups,dc=example,dc=org");
  ASSERT_TRUE(ann && bob && carl && team && odd);
  const auto sorted = [](std::vector<Link> links) {
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.node < b.node; });
    return links;
  };
  const std::uint64_t before = source->search_count();
  // carl names ann as manager and in seeAlso: once, as "manager".
  EXPECT_EQ(sorted(source->backlinks(*ann)), sorted({{"member", *team}, {"manager", *carl}}));
  EXPECT_EQ(source->search_count(), before + 1);
  // bob names himself; the team names him in other letter case.
  EXPECT_EQ(sorted(source->backlinks(*bob)), sorted({{"manager", *ann}, {"seealso", *bob}, {"member", *team}}));
  // The escaped DN matches itself only, never "cn=odd(1)*" as a wildcard.
  EXPECT_EQ(source->backlinks(*odd), (std::vector<Link>{{"owner", *team}}));
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST_F(LdapSource, ReferrersAreSearchedUnderTheMountedBaseOnly) {
  auto source = mount(target("cn=reader,dc=example,dc=org:secret@", "ou=people,dc=example,dc=org"));
  ASSERT_TRUE(source);
  const auto bob = source->node_for_dn("uid=bob,ou=people,dc=example,dc=org");
  const auto ann = source->node_for_dn("uid=ann,ou=people,dc=example,dc=org");
  ASSERT_TRUE(bob && ann);
  std::vector<std::string> referrers;
  for (const Link& link : source->backlinks(*bob)) referrers.push_back(link.label + " " + source->node_path(link.node));
  std::sort(referrers.begin(), referrers.end());
  // The team outside ou=people names bob too, and is not searched.
  EXPECT_EQ(referrers, (std::vector<std::string>{"manager uid=ann,ou=people,dc=example,dc=org",
                                                 "seealso uid=bob,ou=people,dc=example,dc=org"}));
  const auto team = source->node_for_dn("cn=team,ou=groups,dc=example,dc=org");
  ASSERT_TRUE(team);
  EXPECT_TRUE(source->backlinks(*team).empty());
  EXPECT_EQ(source->links(*team).front().node, *ann);
}

// An entry below the base reached by a reference gets its parent by its DN,
// as its parent's listing gives it: the same parents and listings whichever
// ran first. One outside the base has no parent.
TEST_F(LdapSource, AReferencedEntryGetsItsParentWhateverRanFirst) {
  const auto chain = [](const LdapAdapter& source, NodeId node) {
    std::vector<std::string> names;
    for (std::optional<NodeId> at = node; at && *at != 0; at = source.parent(*at)) {
      EXPECT_LT(*source.parent(*at), *at) << "a parent is the earlier node";
      names.push_back(source.name(*at).value_or("?"));
    }
    return names;
  };
  for (const bool hop_first : {true, false}) {
    auto source = mount();
    ASSERT_TRUE(source);
    std::optional<NodeId> ann;
    std::optional<NodeId> listed;
    if (hop_first) ann = source->resolve(*source->node_for_dn("uid=carl,ou=people,dc=example,dc=org"), "manager", {});
    const auto people = child(*source, 0, "ou=people");
    ASSERT_TRUE(people);
    listed = child(*source, *people, "uid=ann");
    if (!hop_first) ann = source->resolve(*source->node_for_dn("uid=carl,ou=people,dc=example,dc=org"), "manager", {});
    ASSERT_TRUE(ann && listed) << hop_first;
    EXPECT_EQ(*ann, *listed) << hop_first;
    EXPECT_EQ(chain(*source, *ann), (std::vector<std::string>{"uid=ann", "ou=people"})) << hop_first;
    EXPECT_EQ(source->parent(*people), 0u);
  }
  auto source = mount();
  ASSERT_TRUE(source);
  const auto groups = source->node_for_dn("ou=groups,dc=example,dc=org");
  ASSERT_TRUE(groups);
  EXPECT_EQ(source->parent(*groups), 0u);
  EXPECT_EQ(child(*source, 0, "ou=groups"), groups);
  std::vector<std::string> names;
  for (NodeId each : source->children(*groups)) names.push_back(*source->name(each));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cn=odd(1)*\\5C", "cn=plain", "cn=team"}));
  auto people_only = mount(target("cn=reader,dc=example,dc=org:secret@", "ou=people,dc=example,dc=org"));
  ASSERT_TRUE(people_only);
  const auto team = people_only->node_for_dn("cn=team,ou=groups,dc=example,dc=org");
  ASSERT_TRUE(team);
  EXPECT_EQ(people_only->parent(*team), std::nullopt);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo

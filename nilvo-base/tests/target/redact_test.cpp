#include <gtest/gtest.h>

#include <cstdlib>

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {
namespace {

struct RedactCase {
  const char* target;
  const char* expected;
};

TEST(RedactTargetPassword, ReplacesOnlyThePassword) {
  const RedactCase cases[] = {
      {"redis://u:p@h/0", "redis://u:***@h/0"},
      {"neo4j+s://user:secret@db.example:7687/graph?x=1#f", "neo4j+s://user:***@db.example:7687/graph?x=1#f"},
      {"ldap://u:p@ss@host", "ldap://u:***@host"},       // the password holds "@"
      {"redis://u:a:b@h", "redis://u:***@h"},            // the first ":" splits
      {"redis://:p@h", "redis://:***@h"},                // no user
      {"redis://user@h/0", "redis://user@h/0"},          // no password
      {"redis://h:6379/0", "redis://h:6379/0"},          // no "@"
      // User information runs to the last "@": a path or query holding one is hidden too.
      {"redis://h/u:p@x", "redis://h/u:***@x"},
      {"redis://h?u:p@x", "redis://h?u:***@x"},
      {"u:p@h/0", "u:***@h/0"},                          // no "://"
      {"", ""},
      {"://u:p@", "://u:***@"},
  };
  for (const RedactCase& c : cases) EXPECT_EQ(redact_target_password(c.target), c.expected) << c.target;
}

TEST(RedactTarget, UrlFormsAndSheetKeys) {
  const RedactCase cases[] = {
      {"redis://u:p@h/0", "redis://u:***@h/0"},
      {"gsheet://sheet-id?key=SECRET", "gsheet://sheet-id?key=***"},
      {"gsheet://sheet-id?tab=a&key=SECRET&range=A1#x", "gsheet://sheet-id?tab=a&key=***&range=A1#x"},
      {"GSHEET://id?key=s", "GSHEET://id?key=***"},
      {"gsheet://id?monkey=1&key=", "gsheet://id?monkey=1&key=***"},
      {"gsheet://id#key=s", "gsheet://id#key=s"},        // a fragment, not a query
      {"gsheet://u:p@id?key=s", "gsheet://u:***@id?key=***"},
      {"https://h/?key=s", "https://h/?key=***"},
      // On the graph routes `key=` names a property; their secrets are still hidden.
      {"age://u:p@h/db/g?key=name", "age://u:***@h/db/g?key=name"},
      {"neo4j+s://h?key=title&token=t", "neo4j+s://h?key=title&token=***"},
      {"memgraph://h?db=x&key=name", "memgraph://h?db=x&key=name"},
      {"falkor://h/g?key=name", "falkor://h/g?key=name"},
      {"neptune://h?key=name&api_key=s", "neptune://h?key=name&api_key=***"},
      {"age://h/db/g?Key=x", "age://h/db/g?Key=***"},  // not the route's option: hidden
      {"redis://h?key=s", "redis://h?key=***"},
      // File paths stay as they were given, even when they look like user information.
      {"/tmp/u:p@h/data.json", "/tmp/u:p@h/data.json"},
      {"u:p@h", "u:p@h"},
      {"C:\\data\\a:b@c.csv", "C:\\data\\a:b@c.csv"},
  };
  for (const RedactCase& c : cases) EXPECT_EQ(redact_target(c.target), c.expected) << c.target;
}

// Whatever the password holds, none of it shows: each character class that ends
// a URL's authority, or could, stands in the password of every form.
TEST(RedactTargetPassword, NoPasswordCharacterLeaks) {
  const char* secrets[] = {"p/Zq", "p?Zq", "p#Zq", "p@Zq", "p:Zq", "p%40Z%2Fq", "p\xc3\xa9Zq", "p&Zq", "p;Zq", "p=Zq"};
  for (const char* raw : secrets) {
    std::string secret = raw;
    const std::string leaked = secret.substr(1);  // all but its first letter
    const std::string forms[] = {
        "redis://u:" + secret + "@h/0",
        "postgres://user:" + secret + "@db.example:5432/app?sslmode=disable",
        "kafka:u:" + secret + "@broker/topic",
        "u:" + secret + "@h/0",
    };
    for (const std::string& form : forms) {
      for (const std::string& shown : {redact_target_password(form), redact_target(form)}) {
        if (form.starts_with("u:") && shown == form) continue;  // a bare path keeps its look under redact_target
        EXPECT_EQ(shown.find(leaked), std::string::npos) << form << " -> " << shown;
        EXPECT_NE(shown.find("***"), std::string::npos) << form << " -> " << shown;
      }
    }
  }
  EXPECT_EQ(redact_target_password("redis://u:p#ss@h/0"), "redis://u:***@h/0");
  EXPECT_EQ(redact_target_password("redis://u:p?ss@h/0"), "redis://u:***@h/0");
  EXPECT_EQ(redact_target_password("redis://u:p/ss@h/0"), "redis://u:***@h/0");
  EXPECT_EQ(redact_target("kafka:u:p/ss@b/t"), "kafka:u:***@b/t");
}

TEST(RedactTargetPassword, SettingsAndOptions) {
  const RedactCase cases[] = {
      // Key-value connection strings: any case, spaces around "=", quoted values.
      {"host=127.0.0.1 password=S3cr3tPw9 dbname=app?sslmode=disable", "host=127.0.0.1 password=*** dbname=app?sslmode=disable"},
      {"host=h password=pw dbname=d", "host=h password=*** dbname=d"},
      {"host=h PASSWORD = 'a b\\' c' user=u", "host=h PASSWORD = *** user=u"},
      {"host=h passwd=\"x y\" port=5", "host=h passwd=*** port=5"},
      {"password=p?ss&x=1 host=h", "password=*** host=h"},
      // An unquoted value with white space runs to the next setting, whatever the client reads.
      {"host=h password=open sesame dbname=x", "host=h password=*** dbname=x"},
      {"host=h password=a b c", "host=h password=***"},
      {"password=a = b user=u", "password=*** user=u"},
      {"Server=s;Pwd=p;Database=d", "Server=s;Pwd=***"},
      // Options after "?": the value to the next "&".
      {"data.json?token=abc&encoding=utf-8", "data.json?token=***&encoding=utf-8"},
      {"https://acct.blob.example/c?sv=1&sig=SIGNED%2B&se=2", "https://acct.blob.example/c?sv=1&sig=***&se=2"},
      {"s3://b/k?X-Amz-Security-Token=T&x=1", "s3://b/k?X-Amz-Security-Token=***&x=1"},
      {"x?api_key=1&Client-Secret=2&sas=3&key=4&monkey=5", "x?api_key=***&Client-Secret=***&sas=***&key=***&monkey=5"},
      {"x?a=1;secret=s#frag", "x?a=1;secret=***"},
      // Names that only contain a secret's word, and values that only look like one, stay.
      {"x?keyring=1&tokens_used=2", "x?keyring=1&tokens_used=2"},
      {"/data/password=x.json", "/data/password=x.json"},
      {"mypassword", "mypassword"},
  };
  for (const RedactCase& c : cases) {
    EXPECT_EQ(redact_target_password(c.target), c.expected) << c.target;
    EXPECT_EQ(redact_target(c.target), c.expected) << c.target;
  }
}

// A server's or a tool's own words hide every credential the source was given,
// in the forms it may have been quoted in; the rest of the text stays.
TEST(CredentialMask, HidesTheTargetsAndTheEnvironmentsCredentials) {
  struct Case {
    const char* target;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"git:https://u:S3cr3tPw9x@127.0.0.1:1/r.git",
       "fatal: cannot change to 'https://u:S3cr3tPw9x@127.0.0.1:1/r.git': No such file or directory",
       "fatal: cannot change to 'https://u:***@127.0.0.1:1/r.git': No such file or directory"},
      // Sent decoded, quoted decoded; the written form hidden as well.
      {"redis://u:p%40ss%2Fw@h/0", "WRONGPASS invalid password 'p@ss/w' (p%40ss%2Fw)",
       "WRONGPASS invalid password '***' (***)"},
      // The longer credential first, so one inside another is hidden whole.
      {"x://u:abcabc@h/?token=abc", "abcabc then abc", "*** then ***"},
      {"host=h password='two words' dbname=d", "bad password two words", "bad password ***"},
      {"https://acct.example/c?sig=SIGNED&sv=1", "refused SIGNED twice: SIGNED", "refused *** twice: ***"},
      // Nothing to hide: the text unchanged, "***" of the target itself never looked for.
      {"redis://h/0", "ERR unknown command", "ERR unknown command"},
      {"redis://u:***@h/0", "a *** b", "a *** b"},
      {"redis://u:@h/0", "empty password", "empty password"},
  };
  for (const Case& c : cases) EXPECT_EQ(CredentialMask(c.target).apply(c.text), c.expected) << c.target;

  ::setenv("NILVO_TEST_MASKED_TOKEN", "tok-123", 1);
  ::unsetenv("NILVO_TEST_UNSET_TOKEN");
  CredentialMask mask;
  mask.add_environment("NILVO_TEST_MASKED_TOKEN");
  mask.add_environment("NILVO_TEST_UNSET_TOKEN");
  mask.add("");
  EXPECT_EQ(mask.apply("Bearer tok-123 refused; tok-123"), "Bearer *** refused; ***");
  EXPECT_EQ(mask.apply(""), "");
  ::unsetenv("NILVO_TEST_MASKED_TOKEN");
}

}  // namespace
}  // namespace nilvo

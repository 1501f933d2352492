#include <gtest/gtest.h>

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
      {"redis://h/u:p@x", "redis://h/u:p@x"},            // "@" in the path
      {"redis://h?u:p@x", "redis://h?u:p@x"},            // "@" in the query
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
      {"https://h/?key=s", "https://h/?key=s"},          // only sheets carry keys
      // File paths stay as they were given, even when they look like user information.
      {"/tmp/u:p@h/data.json", "/tmp/u:p@h/data.json"},
      {"u:p@h", "u:p@h"},
      {"C:\\data\\a:b@c.csv", "C:\\data\\a:b@c.csv"},
  };
  for (const RedactCase& c : cases) EXPECT_EQ(redact_target(c.target), c.expected) << c.target;
}

}  // namespace
}  // namespace nilvo

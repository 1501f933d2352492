// The AGE target: its parts, the password's sources and the malformed forms.

#include "nilvo-age/src/target/target.hpp"

#include "nilvo-age/src/sql/sql.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace nilvo {
namespace {

// The password variables for one test, restored after it.
class AgeTargetTest : public ::testing::Test {
 protected:
  // Both variables are cleared before each test, so a password set in the surrounding environment
  // cannot turn an expected nullopt into a value.
  void SetUp() override {
    for (const char* name : {"NILVO_AGE_PASS", "PGPASSWORD"}) {
      const char* was = std::getenv(name);
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not survive a change to the environment. A nullopt keeps "was unset" apart from "was set
      // but empty".
      saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // A variable that was unset goes back to being unset, not to an empty string.
    for (const auto& [name, was] : saved_) {
      if (was) ::setenv(name.c_str(), was->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AgeTargetTest, PartsAndDefaults) {
  auto plain = parse_age_target("age://host/social/g");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->user, "postgres");
  EXPECT_EQ(plain->host, "host");
  EXPECT_EQ(plain->port, 5432);
  EXPECT_EQ(plain->database, "social");
  EXPECT_EQ(plain->graph, "g");
  // This holds because SetUp cleared both variables; otherwise the parser would fall back to them.
  EXPECT_EQ(plain->password, std::nullopt);
  EXPECT_TRUE(plain->keys.empty());

  // The last "@" leaves "ann:p@ss:w@rd" as the user part, whose first ":" ends the user name. The
  // port may carry a plus sign, the graph keeps any "/" after the database, and of the query just
  // the first key parameter counts, so a=1 and key=y have no effect.
  auto full = parse_age_target("age://ann:p@ss:w@rd@db.example:+5433/social/a/b?a=1&key=x&key=y");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->user, "ann");
  EXPECT_EQ(full->password, "p@ss:w@rd");  // the user part ends at the last "@"
  EXPECT_EQ(full->host, "db.example");
  EXPECT_EQ(full->port, 5433);
  EXPECT_EQ(full->graph, "a/b");
  EXPECT_EQ(full->keys, std::vector<std::string>{"x"});

  // An empty key parameter yields one empty name, unlike a missing parameter, which yields no
  // names at all. Empty names between commas are kept too.
  EXPECT_EQ(parse_age_target("age://h/d/g?key=")->keys, std::vector<std::string>{""});
  EXPECT_EQ(parse_age_target("age://h/d/g?key=name,,title")->keys, (std::vector<std::string>{"name", "", "title"}));
  // Both ends of the port range, 0 and 65535, are accepted; 65536 is among the malformed targets
  // below.
  EXPECT_EQ(parse_age_target("age://h:0/d/g")->port, 0);
  EXPECT_EQ(parse_age_target("age://h:65535/d/g")->port, 65535);
  // Nothing is decoded: "%41" stays as written.
  EXPECT_EQ(parse_age_target("age://u%41@h/d%20b/g")->database, "d%20b");
}

TEST_F(AgeTargetTest, PasswordFromTheEnvironment) {
  ::setenv("PGPASSWORD", "from-pg", 1);
  // PGPASSWORD is the fallback: it answers when NILVO_AGE_PASS is unset, empty or not UTF-8, as
  // the steps below show.
  EXPECT_EQ(parse_age_target("age://h/d/g")->password, "from-pg");
  ::setenv("NILVO_AGE_PASS", "from-age", 1);
  EXPECT_EQ(parse_age_target("age://h/d/g")->password, "from-age");
  ::setenv("NILVO_AGE_PASS", "", 1);  // empty passes on
  EXPECT_EQ(parse_age_target("age://h/d/g")->password, "from-pg");
  ::setenv("NILVO_AGE_PASS", "\xff", 1);  // not UTF-8 passes on
  EXPECT_EQ(parse_age_target("age://h/d/g")->password, "from-pg");
  // A password in the target, even empty, reads no variable.
  EXPECT_EQ(parse_age_target("age://u:@h/d/g")->password, "");
  // PGPASSWORD still holds "from-pg" here, so this shows that the target's password wins over it.
  EXPECT_EQ(parse_age_target("age://u:t@h/d/g")->password, "t");
  ::unsetenv("PGPASSWORD");
  ::unsetenv("NILVO_AGE_PASS");
  EXPECT_EQ(parse_age_target("age://u@h/d/g")->password, std::nullopt);
}

TEST_F(AgeTargetTest, MalformedTargetsShowNoPassword) {
  const std::string expected = " (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])";
  // Each form breaks one rule: an empty or too large port, a missing graph, an empty database or
  // host, another scheme, an empty graph, then ports that are a lone sign, negative, led by a
  // space or followed by a letter.
  for (std::string_view bad : {"age://host:/social/g", "age://host:65536/social/g", "age://host/social",
                               "age://host//g", "age:///social/g", "postgres://host/social/g", "age://host/social/",
                               "age://h:+/d/g", "age://h:-1/d/g", "age://h: 1/d/g", "age://h:1x/d/g"}) {
    auto parsed = parse_age_target(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "age target: " + std::string(bad) + expected);
  }
  // The missing graph makes this fail after a password was given. The message must still show the
  // target up to "u:" so that the user can recognise it.
  auto hidden = parse_age_target("age://u:s3cret@h/social");
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().message().find("s3cret"), std::string::npos) << hidden.error().message();
  EXPECT_TRUE(hidden.error().message().starts_with("age target: age://u:")) << hidden.error().message();
}

TEST(AgeSql, LiteralsAndDollarTags) {
  // With the C++ escapes removed, o'b\c becomes E'o''b\\c': the quote and the backslash are each
  // doubled.
  EXPECT_EQ(age_string_literal("o'b\\c"), "E'o''b\\\\c'");
  EXPECT_EQ(age_graph_check("g"), "SELECT 1 FROM ag_catalog.ag_graph WHERE name = E'g'");
  // The tag is the first of $nilvo$, $nilvo1$, $nilvo2$ and so on that the statement does not
  // contain. Order does not matter and gaps are used: with $nilvo$ and $nilvo2$ present the answer
  // is $nilvo1$. Spellings such as $nilvo0$ or $nilvo01$ are not in that sequence and block
  // nothing.
  const struct {
    std::string_view statement;
    std::string_view tag;
  } tags[] = {
      {"RETURN 1", "$nilvo$"},
      {"x $nilvo$ y", "$nilvo1$"},
      {"$nilvo1$ $nilvo$", "$nilvo2$"},
      {"$nilvo$$nilvo1$$nilvo2$$nilvo3$", "$nilvo4$"},
      {"$nilvo2$ $nilvo0$ $nilvo01$", "$nilvo$"},
      {"$nilvo$ $nilvo2$", "$nilvo1$"},
      {"$nilvo", "$nilvo$"},
  };
  for (const auto& c : tags) EXPECT_EQ(age_dollar_tag(c.statement), c.tag) << c.statement;
  EXPECT_EQ(age_cypher_sql("g", "RETURN $nilvo$", 2),
            "SELECT * FROM ag_catalog.cypher(E'g', $nilvo1$RETURN $nilvo$$nilvo1$) AS (c0 agtype, c1 agtype)");
  // Many tags in one statement: still one pass, the first free tag.
  std::string crowded;
  // The first tag has no number, so k from 0 to 4999 takes $nilvo$ and $nilvo1$ to $nilvo4999$,
  // which leaves 5000 as the first free number.
  for (int k = 0; k < 5000; ++k) crowded += k == 0 ? "$nilvo$" : "$nilvo" + std::to_string(k) + "$";
  EXPECT_EQ(age_dollar_tag(crowded), "$nilvo5000$");
}

}  // namespace
}  // namespace nilvo

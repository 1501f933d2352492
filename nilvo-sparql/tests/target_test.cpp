// The SPARQL target and its options: what the source connects to and the
// settings every query is built from.

#include "nilvo-sparql/src/target/target.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// The tail that every refusal message ends with, compared as exact text below.
const std::string expected_form = " (expected sparql:URL[#limit=N&key=PRED&lang=L])";

TEST(SparqlTarget, RefusedTargetsShowThemselvesWithoutAPassword) {
  // The first two rows name no endpoint; "SPARQL:" shows that the scheme is matched by case. A key
  // holding a space, "<", ">" or a double quote is refused. The password of the last row reads
  // "***" in the message, while its user name stays.
  const std::pair<const char*, const char*> refused[] = {
      {"sparql:", "sparql:"},
      {"sparql:#limit=5", "sparql:#limit=5"},
      {"SPARQL:http://h/q", "SPARQL:http://h/q"},
      {"sparq", "sparq"},
      {"sparql:http://h/q#key=a b", "sparql:http://h/q#key=a b"},
      {"sparql:http://h/q#key=ex:<x>", "sparql:http://h/q#key=ex:<x>"},
      {"sparql:http://u:pw@h/q#key=a\"b", "sparql:http://u:***@h/q#key=a\"b"},
  };
  for (const auto& [text, shown] : refused) {
    auto target = parse_sparql_target(text);
    ASSERT_FALSE(target) << text;
    EXPECT_EQ(target.error().variant(), SparqlError::Variant::Target);
    EXPECT_EQ(target.error().message(), "sparql target: " + std::string(shown) + expected_form) << text;
  }
}

TEST(SparqlTarget, OptionsAndTheirDefaults) {
  auto plain = parse_sparql_target("sparql:http://127.0.0.1:7878/query");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->endpoint, "http://127.0.0.1:7878/query");
  EXPECT_EQ(plain->limit, 1000u);
  EXPECT_EQ(plain->key, std::nullopt);
  EXPECT_EQ(plain->lang, "en");
  // Text that is not a whole unsigned 64-bit number gives the default of 1000 and no error:
  // 18446744073709551615 is the largest that fits, one more falls back. A single leading "+" is
  // accepted, a leading space is not.
  const std::pair<const char*, std::uint64_t> limits[] = {
      {"abc", 1000}, {"-1", 1000}, {"0", 0}, {"+20", 20}, {"", 1000}, {"+", 1000}, {" 5", 1000},
      {"18446744073709551615", 18446744073709551615u}, {"18446744073709551616", 1000},
  };
  for (const auto& [text, limit] : limits) {
    EXPECT_EQ(parse_sparql_target("sparql:http://h/q#limit=" + std::string(text))->limit, limit) << text;
  }
  // The first of a repeated option wins and an unknown one is passed over.
  auto options = parse_sparql_target("sparql:http://h/q#lang=fr&limit=7&limit=9&other=1&lang=de#x");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->lang, "fr");
  EXPECT_EQ(options->limit, 7u);
  EXPECT_EQ(parse_sparql_target("sparql:http://h/q#lang=")->lang, "");
  // The first "#" ends the endpoint; a later one belongs to the option's value.
  EXPECT_EQ(parse_sparql_target("sparql:http://h/q#x=1&lang=de#x")->lang, "de#x");
}

TEST(SparqlTarget, KeysExpandTheKnownPrefixesOnly) {
  // Prefixes compare by case, and an unknown one leaves the key as written. An empty key is a
  // present, empty string, unlike the absent key above.
  const std::pair<const char*, const char*> keys[] = {
      {"rdfs:label", "http://www.w3.org/2000/01/rdf-schema#label"},
      {"dc:title", "http://purl.org/dc/terms/title"},
      {"schema:name", "http://schema.org/name"},
      {"ex:label", "ex:label"},
      {"label", "label"},
      {"RDFS:label", "RDFS:label"},
      {"http://e.org/p", "http://e.org/p"},
      {"", ""},
  };
  for (const auto& [key, expanded] : keys) {
    auto target = parse_sparql_target("sparql:http://h/q#key=" + std::string(key));
    ASSERT_TRUE(target) << key;
    EXPECT_EQ(target->key, expanded) << key;
  }
}

}  // namespace
}  // namespace nilvo

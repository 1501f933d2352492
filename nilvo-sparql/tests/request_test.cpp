// The one request of the SPARQL source against a loopback fake endpoint
// (server/sparql_fake.py), and the query texts it sends.

#include "nilvo-sparql/src/request/request.hpp"

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// The child process starts on the first call and is then shared by the tests of this program.
testing::LoopbackChild& fake() {
  static testing::LoopbackChild running("nilvo-sparql/tests/server/sparql_fake.py");
  return running;
}

std::string endpoint(std::string_view path) { return fake().endpoint() + std::string(path); }

// Each row's one member as "name=value".
std::vector<std::string> row_texts(const SparqlRows& rows) {
  std::vector<std::string> out;
  for (const Document& row : rows.rows()) {
    for (const DocumentMember& member : row.as_object()) {
      // A member without a "/value" shows as "name=?", so an odd row fails a comparison with a
      // readable text instead of a null dereference.
      const Document* value = document_at_pointer(member.value, "/value");
      out.push_back(member.name.str() + "=" + std::string(value != nullptr ? value->as_string() : "?"));
    }
  }
  return out;
}

class SparqlRequest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a fake that did not start gives
  // this one message rather than a string of request errors.
  void SetUp() override { ASSERT_GT(fake().port(), 0) << "the fake endpoint needs .venv"; }
};

TEST_F(SparqlRequest, TheQueryGoesAsAFormWithThreeHeadersInOrder) {
  auto echoed = sparql_select(endpoint("/echo"), "SELECT * { ?s ?p \"\xc3\xa9~\" }");
  ASSERT_TRUE(echoed) << echoed.error();
  const std::vector<std::string> rows = row_texts(*echoed);
  ASSERT_FALSE(rows.empty());
  // The spaces become "+", the two UTF-8 bytes of the accented letter become %C3%A9, and "~" stays
  // as it is.
  EXPECT_EQ(rows[0], "body=query=SELECT+%2A+%7B+%3Fs+%3Fp+%22%C3%A9~%22+%7D");
  std::vector<std::string> headers;
  // Row 0 is the echoed body; the headers follow from row 1.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    // Skips a one-letter member name and its "=": in a row such as "h=accept: x" the colon is at
    // 8, so 6 characters from index 2 give "accept".
    const std::string name = row.substr(2, row.find(':') - 2);
    // Headers that the client adds by itself are passed over, while the order of these three is
    // kept for the comparison.
    if (name == "content-type" || name == "accept" || name == "user-agent") headers.push_back(row.substr(2));
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"content-type: application/x-www-form-urlencoded",
                                                "accept: application/sparql-results+json",
                                                "user-agent: " + std::string(sparql_user_agent)}));
}

TEST_F(SparqlRequest, AnswersAndFailures) {
  auto rows = sparql_select(endpoint("/rows"), "q");
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(row_texts(*rows), (std::vector<std::string>{"s=http://example.org/a", "s=http://example.org/b"}));
  // An answer that is valid JSON but yields no rows is a success with an empty list, not a
  // failure.
  for (const char* path : {"/empty", "/ask"}) {
    auto none = sparql_select(endpoint(path), "q");
    ASSERT_TRUE(none) << path << ": " << none.error();
    EXPECT_TRUE(none->rows().empty()) << path;
  }
  auto html = sparql_select(endpoint("/html"), "q");
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().starts_with("Failed to read JSON: ")) << html.error();
  // The failure text names the endpoint without its query string, so the token must not show up in
  // it.
  auto failed = sparql_select(endpoint("/fail?token=secret"), "q");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), endpoint("/fail") + ": status code 500");
  const std::string base = fake().endpoint();
  const std::string with_password = "http://u:pw@" + base.substr(7) + "/fail";
  EXPECT_EQ(sparql_select(with_password, "q").error(), "http://u:***@" + base.substr(7) + "/fail: status code 500");
  // No answer is expected at this port. The words after the URL come from the transport, so only
  // the part before them is compared.
  auto refused = sparql_select("http://127.0.0.1:1/q", "q");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("http://127.0.0.1:1/q: ")) << refused.error();
}

TEST(SparqlQueries, TextsAndWhatTheyRefuseToWrite) {
  // A limit of 0 is written as it is; it has no special meaning to the builder.
  EXPECT_EQ(class_list_query(0), "SELECT DISTINCT ?t WHERE { ?s a ?t } ORDER BY ?t LIMIT 0");
  EXPECT_EQ(members_query("http://e.org/C", 5), "SELECT ?s WHERE { ?s a <http://e.org/C> } ORDER BY ?s LIMIT 5");
  EXPECT_EQ(class_size_query("http://e.org/C"), "SELECT (COUNT(?s) AS ?c) WHERE { ?s a <http://e.org/C> }");
  EXPECT_EQ(triples_query("http://e.org/a", 1000), "SELECT ?p ?o WHERE { <http://e.org/a> ?p ?o } ORDER BY ?p LIMIT 1000");
  EXPECT_EQ(referrers_query("http://e.org/a", 3),
            "SELECT ?p ?s WHERE { ?s ?p <http://e.org/a> } ORDER BY ?p ?s LIMIT 3");
  EXPECT_EQ(label_query("http://e.org/a", "http://e.org/label", "en"),
            "SELECT ?n WHERE { <http://e.org/a> <http://e.org/label> ?n . FILTER (lang(?n) = '' || "
            "langMatches(lang(?n), 'en')) } LIMIT 1");
  EXPECT_EQ(label_query("http://e.org/a", "http://e.org/label", "e'n\\\nx\r"),
            "SELECT ?n WHERE { <http://e.org/a> <http://e.org/label> ?n . FILTER (lang(?n) = '' || "
            "langMatches(lang(?n), 'e\\'n\\\\\\nx\\r')) } LIMIT 1");
  // Each text holds at least one character that iri_writable refuses, with \x01 standing for the
  // control characters. Every builder that takes an IRI makes its own check, so each one is called
  // with each text.
  for (const char* bad : {"http://e.org/a b", "http://e.org/<a>", "a\"b", "a\\b", "a`b", "a{b", "a}b", "a|b", "a^b",
                          "a\x01"}) {
    EXPECT_EQ(members_query(bad, 5), std::nullopt) << bad;
    EXPECT_EQ(class_size_query(bad), std::nullopt) << bad;
    EXPECT_EQ(triples_query(bad, 5), std::nullopt) << bad;
    EXPECT_EQ(referrers_query(bad, 5), std::nullopt) << bad;
    EXPECT_EQ(label_query(bad, "http://e.org/label", "en"), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace nilvo

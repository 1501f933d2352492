// The target's reading and the typed values' conversion, without a service.

#include "nilvo-firestore/src/request/request.hpp"
#include "nilvo-firestore/src/target/target.hpp"
#include "nilvo-firestore/src/value/value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// The first slash after the scheme ends the project, and what follows up to the question mark is
// the database, later slashes included. Either part may be empty, but the slash must be there.
// Only a parameter named exactly "account" counts, the first one wins, and an empty one gives ""
// rather than none. Percent escapes stay as written: "d%2Fx" is not decoded.
TEST(FirestoreTarget, ProjectDatabaseAndAccount) {
  const struct {
    const char* target;
    const char* project;
    const char* database;
    std::optional<std::string> account;
  } cases[] = {
      {"firestore://p/d", "p", "d", std::nullopt},
      {"firestore://p/d/e", "p", "d/e", std::nullopt},
      {"firestore:///d", "", "d", std::nullopt},
      {"firestore://p/", "p", "", std::nullopt},
      {"firestore://p/d?account=a&account=b&x=1", "p", "d", "a"},
      {"firestore://p/d?x=1&account=", "p", "d", ""},
      {"firestore://p/d?accounts=a&Account=b", "p", "d", std::nullopt},
      {"firestore://p/d%2Fx?account=a%40b", "p", "d%2Fx", "a%40b"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_firestore_target(c.target);
    // ASSERT ends the test here, since the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.target;
    EXPECT_EQ(parsed->project, c.project) << c.target;
    EXPECT_EQ(parsed->database, c.database) << c.target;
    EXPECT_EQ(parsed->account, c.account) << c.target;
  }
  const std::string expected = " (expected firestore://PROJECT/DATABASE[?account=EMAIL])";
  for (const char* bad : {"firestore://p", "firestore://", "firestore://p?x=/d", "Firestore://p/d", "firestore:p/d"})
    EXPECT_EQ(parse_firestore_target(bad).error().message(), "firestore target: " + std::string(bad) + expected);
  // The message repeats the target but masks the password, keeping the user name.
  EXPECT_EQ(parse_firestore_target("firestore://u:pw@p").error().message(),
            "firestore target: firestore://u:***@p" + expected);
}

TEST(FirestoreTarget, UrlsEncodeEachSegment) {
  // An empty project still leaves its two neighbouring slashes in the URL; it is neither dropped
  // nor refused.
  const FirestoreConnection empty_project{"", "d", "tok", {}};
  EXPECT_EQ(firestore_documents_url(empty_project), firestore_api_base() + "/v1/projects//databases/d/documents");
  // In a database the slash stays a separator and only the text around it is encoded, so "d/e#f"
  // becomes "d/e%23f".
  const FirestoreConnection odd{"p?x", "d/e#f", "tok", {}};
  EXPECT_EQ(firestore_documents_url(odd), firestore_api_base() + "/v1/projects/p%3Fx/databases/d/e%23f/documents");
  EXPECT_EQ(firestore_path_segments("users/we?ird# id%+"), "users/we%3Fird%23%20id%25%2B");
  // An empty segment, including one made by a leading or trailing slash, or a dot segment refuses
  // the whole path instead of being encoded.
  for (const char* bad : {"", "users//a", "users/.", "../x", "users/a/", "/users"})
    EXPECT_EQ(firestore_path_segments(bad), std::nullopt) << bad;
  // Left as it is, the "&" in this token would start a new query parameter.
  const std::string token = "a b&c=d";
  EXPECT_EQ(firestore_page_url(odd, "users", &token),
            firestore_documents_url(odd) + "/users?pageSize=300&pageToken=a%20b%26c%3Dd");
}

// The JSON of one typed value, converted.
FirestoreValue decoded(const std::string& json) {
  // ASSERT_TRUE needs a function returning void, so a failed read is recorded with EXPECT_TRUE and
  // a default value is returned instead of dereferencing nothing.
  auto document = read_json_strict(json);
  EXPECT_TRUE(document) << json;
  return document ? decode_firestore_value(*document) : FirestoreValue{};
}

// Flattens a value into one line so that a table row can compare kind, content and nesting at
// once. Every element is followed by a comma, the last too: one true in an array gives
// "array[true,]".
std::string described(const FirestoreValue& value) {
  switch (value.kind) {
    case FirestoreValue::Kind::Reference: return "ref " + value.reference;
    case FirestoreValue::Kind::Map: {
      std::string out = "map{";
      // Entries are printed in stored order, so the expected text pins the order as well.
      for (const FirestoreEntry& entry : value.entries) out += entry.name + ":" + described(entry.value) + ",";
      return out + "}";
    }
    case FirestoreValue::Kind::Array: {
      std::string out = "array[";
      for (const FirestoreValue& element : value.elements) out += described(element) + ",";
      return out + "]";
    }
    case FirestoreValue::Kind::Plain: break;
  }
  switch (value.plain.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return value.plain.as_bool() ? "true" : "false";
    case ValueTag::Integer: return "int " + std::to_string(value.plain.as_int());
    // std::to_string prints six decimals, so a double of 3 reads "float 3.000000".
    case ValueTag::Float: return "float " + std::to_string(value.plain.as_float());
    case ValueTag::Text: return "text " + value.plain.as_text();
    default: return "other";
  }
}

// Integers must arrive as JSON strings and doubles as JSON numbers; the opposite form gives null.
// One past the largest 64-bit integer gives null rather than wrapping. An array without "values"
// is null, while one with an empty "values" is an empty array.
TEST(FirestoreValues, EachTypedForm) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"stringValue": "x"})", "text x"},
      {R"({"integerValue": "9223372036854775807"})", "int 9223372036854775807"},
      {R"({"integerValue": "9223372036854775808"})", "null"},
      {R"({"integerValue": "12a"})", "null"},
      {R"({"integerValue": "+5"})", "int 5"},
      {R"({"integerValue": 5})", "null"},
      {R"({"doubleValue": 3})", "float 3.000000"},
      {R"({"doubleValue": 2.5})", "float 2.500000"},
      {R"({"doubleValue": "1.5"})", "null"},
      {R"({"booleanValue": false})", "false"},
      {R"({"timestampValue": "2024-05-01T12:00:00.123456Z"})", "text 2024-05-01T12:00:00.123456Z"},
      {R"({"referenceValue": "projects/p/databases/d/documents/users/bob"})", "ref users/bob"},
      {R"({"referenceValue": "users/bob"})", "ref users/bob"},
      {R"({"mapValue": {}})", "null"},
      {R"({"mapValue": {"fields": {"b": {"integerValue": "1"}, "a": {"nullValue": null}}}})", "map{b:int 1,a:null,}"},
      {R"({"arrayValue": {}})", "null"},
      {R"({"arrayValue": {"values": [{"stringValue": "a"}, {"booleanValue": true}, {"arrayValue": {"values": []}}]}})",
       "array[text a,true,array[],]"},
      {R"({"geoPointValue": {"latitude": 1, "longitude": 2}})", "null"},
      {R"({"bytesValue": "AAE="})", "null"},
      {R"({"nullValue": null})", "null"},
      {R"("plain")", "null"},
      // The first row present with its JSON type decides.
      {R"({"integerValue": 1, "stringValue": "s"})", "text s"},
      {R"({"integerValue": 1, "booleanValue": true})", "true"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(described(decoded(json)), expected) << json;
}

// The path is what follows the first "/documents/", so a later collection named "documents" stays
// in it. Without that marker the path is empty, whereas the last segment of a text without a slash
// is the whole text.
TEST(FirestoreValues, DocumentPathsAndLabels) {
  EXPECT_EQ(firestore_document_path("projects/p/databases/d/documents/users/alice/orders/o1"), "users/alice/orders/o1");
  EXPECT_EQ(firestore_document_path("projects/p/databases/d/documents/a/documents/b"), "a/documents/b");
  EXPECT_EQ(firestore_document_path("users/alice"), "");
  EXPECT_EQ(firestore_last_segment("users/alice"), "alice");
  EXPECT_EQ(firestore_last_segment("alice"), "alice");
  auto document = read_json_strict(R"({"fields": {"z": {"stringValue": "1"}, "a": {"stringValue": "2"}}})");
  ASSERT_TRUE(document);
  // Fields keep the order of the JSON, "z" before "a", and are not sorted.
  const FirestoreFields fields = decode_firestore_fields(*document);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "z");
  EXPECT_EQ(fields[1].name, "a");
  // "fields" of the wrong JSON type counts as no fields.
  EXPECT_TRUE(decode_firestore_fields(*read_json_strict(R"({"fields": []})")).empty());
}

}  // namespace
}  // namespace nilvo

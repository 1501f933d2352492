// The target's reading, keys and property values, without a service.

#include "nilvo-datastore/src/key/key.hpp"
#include "nilvo-datastore/src/query/query.hpp"
#include "nilvo-datastore/src/target/target.hpp"
#include "nilvo-datastore/src/value/value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// Covers the cuts between project, database and options: only the first "/" divides, so "proj/a/b"
// has the database "a/b", and a trailing "/" means the same as none.
TEST(DatastoreTarget, ProjectDatabaseAndAccount) {
  const struct {
    const char* target;
    const char* project;
    const char* database;
    // Optional, so that a target without the option (nullopt) is told from one with an empty
    // account ("").
    std::optional<std::string> account;
  } cases[] = {
      {"datastore://proj", "proj", "", std::nullopt},
      {"datastore://proj/", "proj", "", std::nullopt},
      {"datastore://proj/a/b", "proj", "a/b", std::nullopt},
      {"datastore://proj?x=1&account=&account=z", "proj", "", ""},
      {"datastore://proj/analytics?account=me@example.com", "proj", "analytics", "me@example.com"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_datastore_target(c.target);
    ASSERT_TRUE(parsed) << c.target;
    EXPECT_EQ(parsed->project, c.project) << c.target;
    EXPECT_EQ(parsed->database, c.database) << c.target;
    EXPECT_EQ(parsed->account, c.account) << c.target;
  }
  // The first three leave the project empty, the fourth shows that the scheme is matched by case,
  // and the last lacks the "//". The message repeats each of these targets whole.
  for (const char* bad : {"datastore://", "datastore:///db", "datastore://?account=a", "Datastore://p", "datastore:p"})
    EXPECT_EQ(parse_datastore_target(bad).error().message(),
              "datastore target: " + std::string(bad) + " (expected datastore://PROJECT[/DATABASE][?account=EMAIL])");
}

// Compares whole bodies as text, so the order of the members is pinned along with their values.
TEST(DatastoreTarget, RequestBodies) {
  const DatastoreConnection plain{"proj", "", "tok", {}};
  const DatastoreConnection named{"proj", "analytics", "tok", {}};
  // The quote mark in the cursor must come out escaped in the body.
  const std::string cursor = "c\"1";
  EXPECT_EQ(datastore_request_body(plain, "__kind__", nullptr), R"({"query":{"kind":[{"name":"__kind__"}]}})");
  EXPECT_EQ(datastore_request_body(named, "Task", &cursor),
            R"({"query":{"kind":[{"name":"Task"}],"startCursor":"c\"1"},"databaseId":"analytics"})");
}

// Gives a key as "kind | label" for the table below. JSON that cannot be read gives an empty text,
// which matches none of the expected results, beside the failure already noted.
std::string key_of(const std::string& json) {
  auto document = read_json_strict(json);
  EXPECT_TRUE(document) << json;
  if (!document) return "";
  std::optional<DatastoreKey> key = key_path_label(*document);
  return key ? key->kind + " | " + key->label : "(none)";
}

// Covers the label of one element against several, the name winning over the id, and the paths
// that give no key.
TEST(DatastoreKeys, KindAndLabel) {
  // Empty texts are still texts, so an empty kind and name make a key with an empty label. A
  // numeric id such as 5 without quotes is not a text and refuses the key, and a gap in an
  // ancestor refuses it just as one in the last element does.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"path": [{"kind": "Parent", "id": "1"}, {"kind": "Child", "name": "a"}]})", "Child | Parent:1/Child:a"},
      {R"({"path": [{"kind": "Task", "id": "5"}]})", "Task | 5"},
      {R"({"path": [{"kind": "Task", "id": "5", "name": "five"}]})", "Task | five"},
      {R"({"path": [{"kind": "", "name": ""}]})", " | "},
      {R"({"path": []})", "(none)"},
      {R"({"path": {}})", "(none)"},
      {R"({})", "(none)"},
      {R"({"path": [{"id": "5"}]})", "(none)"},
      {R"({"path": [{"kind": "Task", "id": 5}]})", "(none)"},
      {R"({"path": [{"kind": "P"}, {"kind": "C", "id": "1"}]})", "(none)"},
      {R"({"path": [{"id": "1"}, {"kind": "C", "id": "1"}]})", "(none)"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(key_of(json), expected) << json;

  // A name and an id of the same text share a label, never an identity.
  auto named = key_path_label(*read_json_strict(R"({"path": [{"kind": "T", "name": "5"}]})"));
  auto numbered = key_path_label(*read_json_strict(R"({"path": [{"kind": "T", "id": "5"}]})"));
  ASSERT_TRUE(named && numbered);
  EXPECT_EQ(named->label, numbered->label);
  EXPECT_NE(named->identity, numbered->identity);
  // The quote mark sits on different sides of the border between the first name and the second
  // kind. Quoting keeps the two apart: one identity begins "A"n"b\"i" and the other "A"n"b".
  auto split = key_path_label(*read_json_strict(R"({"path": [{"kind": "A", "name": "b\"i"}, {"kind": "C", "id": "1"}]})"));
  auto joined = key_path_label(*read_json_strict(R"({"path": [{"kind": "A", "name": "b"}, {"kind": "i\"C", "id": "1"}]})"));
  ASSERT_TRUE(split && joined);
  EXPECT_NE(split->identity, joined->identity);
}

// Writes a converted value as one line of text, calling itself for nested values, so that a table
// row can state a whole tree. Each element or entry is followed by a comma, the last one too, as
// in "array[text a,int 2,null,]".
std::string described(const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Key: return "key " + value.key.kind + "/" + value.key.label;
    case PropertyValue::Kind::Embedded: {
      std::string out = "map{";
      for (const DatastoreEntry& entry : value.entries) out += entry.name + ":" + described(entry.value) + ",";
      return out + "}";
    }
    case PropertyValue::Kind::Array: {
      std::string out = "array[";
      for (const PropertyValue& element : value.elements) out += described(element) + ",";
      return out + "]";
    }
    // Plain values leave this switch and are told apart by their tag in the next one.
    case PropertyValue::Kind::Plain: break;
  }
  switch (value.plain.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return value.plain.as_bool() ? "true" : "false";
    case ValueTag::Integer: return "int " + std::to_string(value.plain.as_int());
    case ValueTag::Float: return "float " + std::to_string(value.plain.as_float());
    case ValueTag::Text: return "text " + value.plain.as_text();
    default: return "other";
  }
}

// Runs one JSON value per row through the conversion, the forms that end as null among them.
TEST(DatastoreValues, EachTypedForm) {
  // The integer rows hold the edge of int64: 9223372036854775807 is kept and the next number is
  // null. A leading "+" is accepted but a leading space is not. The entity row expects "z" before
  // "a", since members keep the order of the answer and are not sorted.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"stringValue": "x"})", "text x"},
      {R"({"integerValue": "9223372036854775807"})", "int 9223372036854775807"},
      {R"({"integerValue": "9223372036854775808"})", "null"},
      {R"({"integerValue": "-"})", "null"},
      {R"({"integerValue": ""})", "null"},
      {R"({"integerValue": " 5"})", "null"},
      {R"({"integerValue": "+5"})", "int 5"},
      {R"({"doubleValue": "1.5"})", "null"},
      {R"({"doubleValue": 2})", "float 2.000000"},
      {R"({"booleanValue": true})", "true"},
      {R"({"timestampValue": "2024-05-01T12:00:00Z"})", "text 2024-05-01T12:00:00Z"},
      {R"({"keyValue": {"path": [{"kind": "Parent", "id": "1"}, {"kind": "Child", "name": "a"}]}})",
       "key Child/Parent:1/Child:a"},
      {R"({"keyValue": {"path": []}})", "null"},
      {R"({"arrayValue": {}})", "null"},
      {R"({"arrayValue": {"values": [{"stringValue": "a"}, {"integerValue": "2"}, {}]}})", "array[text a,int 2,null,]"},
      {R"({"entityValue": {"properties": {"z": {"stringValue": "1"}, "a": {"nullValue": null}}}})", "map{z:text 1,a:null,}"},
      {R"({"entityValue": {}})", "null"},
      {R"({"blobValue": "AAE="})", "null"},
      {R"({"geoPointValue": {"latitude": 1}})", "null"},
      {R"({})", "null"},
      // The first member that applies decides.
      {R"({"integerValue": 3, "stringValue": "s"})", "text s"},
  };
  for (const auto& [json, expected] : cases) {
    auto document = read_json_strict(json);
    // A row that is not valid JSON ends the whole test here, so the rows after it are not run.
    ASSERT_TRUE(document) << json;
    EXPECT_EQ(described(convert_property_value(*document)), expected) << json;
  }
}

}  // namespace
}  // namespace nilvo

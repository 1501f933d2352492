// RDF terms as values, short labels of IRIs and the language test.

#include "nilvo-sparql/src/terms/terms.hpp"

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace nilvo {
namespace {

constexpr std::string_view xsd = "http://www.w3.org/2001/XMLSchema#";

// Text that does not parse fails the test and gives an empty Document, so that the remaining rows
// still run.
Document term(std::string_view json) {
  auto document = read_json_document_reporting(json);
  EXPECT_TRUE(document) << json;
  return document ? std::move(*document) : Document();
}

// The value's kind and its display: "I:42", "F:1500", "T: 42".
std::string shown(const Value& value) {
  std::string out;
  switch (value.tag()) {
    case ValueTag::Boolean: out = "B:"; break;
    case ValueTag::Integer: out = "I:"; break;
    case ValueTag::Float: out = "F:"; break;
    case ValueTag::Text: out = "T:"; break;
    case ValueTag::Instant: out = "S:"; break;
    case ValueTag::Duration: out = "D:"; break;
    // A kind not listed above shows as "?:", so an unexpected kind fails the comparison instead of
    // passing for another one.
    default: out = "?:"; break;
  }
  display_value(value, out);
  return out;
}

// The two texts are put into the JSON without escaping, so a row may hold no double quote or
// backslash.
std::string typed(std::string_view lexical, std::string_view datatype) {
  return shown(term_value(term(R"({"type": "typed-literal", "value": ")" + std::string(lexical) +
                               R"(", "datatype": ")" + std::string(datatype) + "\"}")));
}

TEST(SparqlTerms, LiteralsConvertByTheirDatatypesLocalName) {
  const std::string x(xsd);
  struct Row {
    const char* lexical;
    std::string datatype;
    std::string expected;
  };
  // The first row has a foreign namespace and still converts, as the datatype's local name
  // decides. 9223372036854775808 is one past the largest signed 64-bit integer and stays a text,
  // while its negative still fits. A lexical form that does not convert keeps its exact text, the
  // leading space of " 42" included.
  const Row rows[] = {
      {"42", "http://other.example/ns#integer", "I:42"},
      {"-7", x + "long", "I:-7"},
      {"+7", x + "int", "I:7"},
      {" 42", x + "integer", "T: 42"},
      {"9223372036854775808", x + "integer", "T:9223372036854775808"},
      {"-9223372036854775808", x + "integer", "I:-9223372036854775808"},
      {"+-5", x + "integer", "T:+-5"},
      {"1.5e3", x + "double", shown(Value::real(1500.0))},
      {"+.5", x + "decimal", shown(Value::real(0.5))},
      {"-INF", x + "float", shown(Value::real(-INFINITY))},
      {"Infinity", x + "double", shown(Value::real(INFINITY))},
      {"1,5", x + "double", "T:1,5"},
      {"0x10", x + "double", "T:0x10"},
      {"+-1", x + "double", "T:+-1"},
      {"true", x + "boolean", "B:true"},
      {"1", x + "boolean", "B:false"},
      {"TRUE", x + "boolean", "B:false"},
      {"2024-05-12T10:30:00Z", x + "dateTime", shown(Value::instant(*parse_instant("2024-05-12T10:30:00Z")))},
      {"12 May 2024", x + "dateTime", "T:12 May 2024"},
      {"P1DT2H", x + "dayTimeDuration", shown(Value::duration(*parse_iso_duration("P1DT2H")))},
      {"P1Y", x + "duration", "T:P1Y"},
      {"2024", x + "gYear", "T:2024"},
      {"5", x + "unsignedByte", "T:5"},
      {"5", x + "Integer", "T:5"},  // names compare exactly
  };
  for (const Row& row : rows) EXPECT_EQ(typed(row.lexical, row.datatype), row.expected) << row.lexical << " " << row.datatype;
  // NaN equals nothing, itself included, so it is tested with isnan.
  EXPECT_TRUE(std::isnan(term_value(term(R"({"value": "NaN", "datatype": "x#double"})")).as_float()));
  EXPECT_EQ(shown(term_value(term(R"({"type": "literal", "value": "hi", "xml:lang": "en"})"))), "T:hi");
  EXPECT_EQ(shown(term_value(term(R"({"type": "uri", "value": "http://e.org/a"})"))), "T:http://e.org/a");
  // A value that is not a string reads as an empty text, and so does a term that is not an object.
  EXPECT_EQ(shown(term_value(term(R"({"type": "literal", "value": 5, "datatype": 3})"))), "T:");
  EXPECT_EQ(shown(term_value(term("[]"))), "T:");
}

TEST(SparqlTerms, LocalNames) {
  const std::pair<const char*, const char*> names[] = {
      {"http://e.org/ns#Person", "Person"}, {"http://e.org/people/alice/", "alice"},
      {"http://e.org/ns#", "ns#"},          {"urn:isbn:123", "urn:isbn:123"},
      {"", ""},                             {"///", "///"},
      {"a#b#c", "c"},                       {"http://e.org/x#/", "/"},
  };
  for (const auto& [iri, name] : names) EXPECT_EQ(local_name(iri), name) << iri;
}

TEST(SparqlTerms, LanguageAcceptance) {
  const Document en = Document::string("en");
  const Document upper = Document::string("EN");
  const Document british = Document::string("en-GB");
  const Document german = Document::string("de");
  const Document empty = Document::string("");
  const Document dashed = Document::string("-x");
  const Document number = Document::integer(1);
  // A missing tag, or one that is not a string, counts as no language and is accepted whatever
  // language is wanted.
  EXPECT_TRUE(lang_accepts(nullptr, "en"));
  EXPECT_TRUE(lang_accepts(&number, "en"));
  EXPECT_TRUE(lang_accepts(&en, "en"));
  EXPECT_TRUE(lang_accepts(&upper, "en"));
  // A wanted language accepts its regional forms, "en" taking "en-GB", but not the reverse:
  // "en-GB" does not take "en".
  EXPECT_TRUE(lang_accepts(&british, "en"));
  EXPECT_FALSE(lang_accepts(&german, "en"));
  EXPECT_TRUE(lang_accepts(&british, "en-gb"));
  EXPECT_FALSE(lang_accepts(&en, "en-GB"));
  EXPECT_TRUE(lang_accepts(&empty, ""));
  // An empty wanted language accepts the empty tag, and also "-x", which is the empty prefix
  // followed by a dash.
  EXPECT_TRUE(lang_accepts(&dashed, ""));
  EXPECT_FALSE(lang_accepts(&en, ""));
}

}  // namespace
}  // namespace nilvo

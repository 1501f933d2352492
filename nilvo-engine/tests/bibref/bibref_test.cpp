// References under a citation standard: the standard's word checked before
// anything else, bibref through call_builtin, and the record a reference
// becomes.

#include "nilvo-engine/src/bibref/bibref.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using testing::expect_literal_cases;
using testing::value_makers::i;
using testing::value_makers::t;

std::string written(const Value& v) { return v.is(ValueTag::Null) ? "null" : "?" + display_text(v); }

std::string unknown(const std::string& quoted) {
  return "bibref: unknown standard " + quoted + " \u2014 this build reads gost, gb7714, cmos, ams";
}

const std::string reference = "\u0418\u0432\u0430\u043d\u043e\u0432 \u0418. \u0418. \u0422\u0438\u0442\u0443\u043b. "
                              "\u2013 \u041c. : \u041d\u0430\u0443\u043a\u0430, 2001. \u2013 100 \u0441.";

// The words are exact: no folding, no trimming; the word is shown quoted with
// its escapes, and it is refused whatever the topic.
TEST(Bibref, TheStandardIsCheckedBeforeTheTopic) {
  expect_literal_cases({
      {"bibref", t(reference), {t("GOST")}, "null", unknown("\"GOST\"")},
      {"bibref", t(reference), {t("gb 7714")}, "null", unknown("\"gb 7714\"")},
      {"bibref", t(reference), {t(" gost")}, "null", unknown("\" gost\"")},
      {"bibref", t(reference), {t("a\"b\\\n")}, "null", unknown("\"a\\\"b\\\\\\n\"")},
      {"bibref", t(reference), {}, "null", unknown("\"\"")},
      {"bibref", i(5), {t("GOST")}, "null", unknown("\"GOST\"")},
      {"bibref", Value(), {}, "null", unknown("\"\"")},
      // A word that is no text is refused as such; that refusal comes first.
      {"bibref", t(reference), {i(5)}, "null", "bibref: argument 1 must be text, not a number"},
      // A known word on a topic that is no text: null, nothing recorded.
      {"bibref", i(5), {t("gost")}, "null"},
      {"bibref", Value(), {t("ams")}, "null"},
      // A text no reader takes is null, nothing recorded.
      {"bibref", t("ABC 2001"), {t("gost")}, "null"},
      {"bibref", t("Smith, John. Title. New York: Press, 2000."), {t("ams")}, "null"},
  }, &written);
}

TEST(Bibref, ParseReferenceRefusesAnUnknownWordWhateverTheText) {
  for (const char* text : {"", "ABC 2001", "[3] Smith, J. Title. 2000."}) {
    SCOPED_TRACE(text);
    const auto read = parse_reference("Gb7714", text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), unknown("\"Gb7714\""));
    const auto known = parse_reference("gb7714", text);
    ASSERT_TRUE(known.has_value());
    EXPECT_FALSE(known->has_value());
  }
}

TEST(Bibref, TheRecordKeepsTheReadersOrderThenGenusAndLabel) {
  BibReference full{{{"title", "T"}, {"author", "A"}, {"year", "2001"}}, "12", "book"};
  const Value record = reference_record(full);
  ASSERT_TRUE(record.is(ValueTag::Record));
  const Fields& fields = record.as_record();
  const char* names[] = {"title", "author", "year", "genus", "label"};
  const char* texts[] = {"T", "A", "2001", "book", "12"};
  ASSERT_EQ(fields.size(), 5u);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    EXPECT_EQ(fields[k].name, names[k]);
    ASSERT_TRUE(fields[k].value.is(ValueTag::Text));
    EXPECT_EQ(fields[k].value.as_text(), texts[k]);
  }
  // Without a kind or a label, neither field is added.
  const Value bare = reference_record(BibReference{{{"title", "T"}}, std::nullopt, std::nullopt});
  ASSERT_EQ(bare.as_record().size(), 1u);
  EXPECT_EQ(bare.as_record()[0].name, "title");
}

}  // namespace
}  // namespace nilvo

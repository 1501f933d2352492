// Building a collator so far (the tag resolved, unknown and unsupported
// locales refused) and the debug forms of the library's errors.

#include "farnesk/src/collator/collator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::farnesk {
namespace {

TEST(BuildCollator, RefusesUnknownAndUnsupportedLocalesByTheTagAsked) {
  const auto unknown = build_collator(collator_options("xx"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().variant(), CollatorError::Variant::UnknownLocale);
  EXPECT_EQ(unknown.error().debug_text(), R"(UnknownLocale("xx"))");
  EXPECT_EQ(unknown.error().locale(), "xx");

  const auto unsupported = build_collator(collator_options("th"));
  ASSERT_FALSE(unsupported.has_value());
  EXPECT_EQ(unsupported.error().debug_text(), R"(Unsupported { locale: "th" })");

  // The tag as asked for, not the key it matched.
  const auto parent = build_collator(collator_options("ZH-cn"));
  ASSERT_FALSE(parent.has_value());
  EXPECT_EQ(parent.error().locale(), "ZH-cn");
}

TEST(BuildCollator, ResolvedLocalesWaitForTheTables) {
  const auto root = build_collator(collator_options("de"));
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->locale, "de");
  EXPECT_EQ(root->source.kind, TailoringSource::Kind::Root);

  CollatorOptions options = collator_options("sv-SE");
  EXPECT_FALSE(options.allow_approximate);
  EXPECT_EQ(options.case_order, CaseOrder::Off);
  const auto file = build_collator(std::move(options));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->locale, "sv-SE");
  EXPECT_EQ(file->source.file, "sv.json");
}

TEST(CollationErrors, DebugFormsOfEveryShape) {
  struct Case {
    std::string shown;
    const char* expected;
  };
  const Case cases[] = {
      {TailoringError::duplicate(14, U'a', 3).debug_text(), "Duplicate { line: 14, entry: 'a', first: 3 }"},
      {CollatorError::tailoring(TailoringError::empty_bucket(12)).debug_text(), "Tailoring(EmptyBucket { line: 12 })"},
      {TailoringError::unanchored_insertion().debug_text(), "UnanchoredInsertion"},
      {TailoringError::unknown_directive(2, "x\"y").debug_text(), R"(UnknownDirective { line: 2, name: "x\"y" })"},
      {TailoringError::ambiguous_digraphs(U'\'').debug_text(), R"(AmbiguousDigraphs { cp: '\'' })"},
      {TailoringError::secondary_gap_exhausted(65535).debug_text(), "SecondaryGapExhausted { anchor: 65535 }"},
      {TailoringError::malformed("bad\nline").debug_text(), R"(Malformed("bad\nline"))"},
      {CollatorError::strict_requires_perfect("cs", Tier::Approximate).debug_text(),
       R"(StrictRequiresPerfect { locale: "cs", tier: Approximate })"},
      {CollatorError::approximate_requires_opt_in("sv").debug_text(), R"(ApproximateRequiresOptIn { locale: "sv" })"},
      {CollatorError::data("base table").debug_text(), R"(Data("base table"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
  // No message texts of their own: the display is the debug form.
  EXPECT_EQ(TailoringError::duplicate(14, U'a', 3).message(), "Duplicate { line: 14, entry: 'a', first: 3 }");
}

}  // namespace
}  // namespace nilvo::farnesk

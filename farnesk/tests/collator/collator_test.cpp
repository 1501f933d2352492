// Building collators (tags, tiers, every registry entry), comparing under
// the root order at each level and case order, and the errors' debug forms.

#include "farnesk/src/collator/collator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace nilvo::farnesk {
namespace {

TEST(BuildCollator, RefusesUnknownAndUnsupportedLocalesByTheTagAsked) {
  const auto unknown = build_collator(collator_options("xx"));
  // Has to be an ASSERT: calling error() on an expected that holds a value is undefined, so the
  // test must stop here.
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

// Perfect and Deliberate tailorings build with the default options, while an Approximate one is
// refused until the caller sets allow_approximate.
TEST(BuildCollator, ToleranceOfTiers) {
  const auto root = build_collator(collator_options("de"));
  ASSERT_TRUE(root.has_value()) << root.error().debug_text();
  EXPECT_EQ(root->locale, "de");
  EXPECT_EQ(root->tier, Tier::Perfect);
  // Stops the test before std::get, which would throw if the variant held the other table type.
  ASSERT_TRUE(std::holds_alternative<OrderedTable>(root->table));
  EXPECT_TRUE(std::get<OrderedTable>(root->table).elements.empty()) << "the root order is the base table";

  CollatorOptions options = collator_options("sv-SE");
  // Pins the defaults, so that the refusal below comes from options nobody has changed.
  EXPECT_FALSE(options.allow_approximate);
  EXPECT_EQ(options.case_order, CaseOrder::Off);
  const auto refused = build_collator(std::move(options));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().debug_text(), R"(ApproximateRequiresOptIn { locale: "sv-SE" })");
  // Built afresh because the first options object was moved into build_collator.
  CollatorOptions allowed = collator_options("sv-SE");
  allowed.allow_approximate = true;
  const auto swedish = build_collator(std::move(allowed));
  ASSERT_TRUE(swedish.has_value()) << swedish.error().debug_text();
  EXPECT_EQ(swedish->tier, Tier::Approximate);
  EXPECT_TRUE(std::holds_alternative<WeightedTable>(swedish->table));

  const auto russian = build_collator(collator_options("ru"));
  ASSERT_TRUE(russian.has_value()) << russian.error().debug_text();
  EXPECT_EQ(russian->tier, Tier::Deliberate);
  const auto czech = build_collator(collator_options("cs"));
  ASSERT_TRUE(czech.has_value()) << czech.error().debug_text();
  EXPECT_EQ(czech->tier, Tier::Perfect);

  // Returned directly and not in an expected, so there is no failure to check.
  const Collator r = root_collator();
  EXPECT_EQ(r.locale, "root");
  EXPECT_EQ(r.case_order, CaseOrder::Off);
  EXPECT_EQ(r.tier, Tier::Perfect);
}

// Data integrity: every registry entry builds (approximate ones allowed) or is unsupported.
TEST(BuildCollator, EveryRegistryEntryBuilds) {
  // Both outcomes are counted because the loop alone would accept an entry that slipped from
  // building to Unsupported.
  std::size_t built = 0, unsupported = 0;
  for (const RegistryEntry& entry : tailoring_registry()) {
    CollatorOptions options = collator_options(entry.key);
    options.allow_approximate = true;
    const auto collator = build_collator(std::move(options));
    if (collator) {
      ++built;
      continue;
    }
    // EXPECT lets the loop go on, so one run names every failing entry by its key.
    EXPECT_EQ(collator.error().variant(), CollatorError::Variant::Unsupported)
        << entry.key << ": " << collator.error().debug_text();
    ++unsupported;
  }
  // Exact counts, 136 entries in total: adding a registry entry or changing whether one builds
  // means updating these numbers.
  EXPECT_EQ(built, 126u);
  EXPECT_EQ(unsupported, 10u);
}

TEST(Compare, RootOrderAtEachLevel) {
  // Not const, because the same collator is reused below with its case order changed.
  Collator root = root_collator();
  using std::strong_ordering;
  EXPECT_EQ(collator_compare(root, "", ""), strong_ordering::equal);
  EXPECT_EQ(collator_compare(root, "", "a"), strong_ordering::less);
  EXPECT_EQ(collator_compare(root, "a", ""), strong_ordering::greater);
  EXPECT_EQ(collator_compare(root, "e", "\xC3\xA9"), strong_ordering::less) << "e before é, at the secondary level";
  EXPECT_EQ(collator_compare(root, "\xC3\xA9", "f"), strong_ordering::less) << "the primary level first";
  EXPECT_EQ(collator_compare(root, "ab", "ba"), strong_ordering::less);
  // The same pair as above with the opposite result: compared from the end, b meets a first, so
  // "ab" sorts after "ba".
  EXPECT_EQ(collator_compare_atergo(root, "ab", "ba"), strong_ordering::greater);
  EXPECT_EQ(collator_compare(root, "a", "\xE4\xB8\x80"), strong_ordering::less) << "Latin before Han";
  // The bytes are U+4E00 and U+4E01, neighbours in code point order.
  EXPECT_EQ(collator_compare(root, "\xE4\xB8\x80", "\xE4\xB8\x81"), strong_ordering::less) << "implicit weights";
  for (CaseOrder order : {CaseOrder::Off, CaseOrder::UpperFirst, CaseOrder::LowerFirst}) {
    root.case_order = order;
    // The explicit length matters: a view made from the bare literal would end at the NUL and be
    // empty, and the check would compare two empty texts.
    EXPECT_EQ(collator_compare(root, std::string_view("\0", 1), ""), strong_ordering::equal);
    EXPECT_EQ(collator_compare(root, "a\xC2\xAD", "a"), strong_ordering::equal) << "a soft hyphen is ignorable";
  }
  // The loop leaves the collator at LowerFirst, so the order is set again before the case checks.
  // "a" and "A" tie when it is Off, and the other two settings break the tie in opposite
  // directions.
  root.case_order = CaseOrder::Off;
  EXPECT_EQ(collator_compare(root, "a", "A"), strong_ordering::equal);
  root.case_order = CaseOrder::LowerFirst;
  EXPECT_EQ(collator_compare(root, "a", "A"), strong_ordering::less);
  root.case_order = CaseOrder::UpperFirst;
  EXPECT_EQ(collator_compare(root, "a", "A"), strong_ordering::greater);
  // Invalid UTF-8 compares, byte by byte as U+FFFD.
  EXPECT_EQ(collator_compare(root, "\xFF", "\xEF\xBF\xBD"), strong_ordering::equal);
  // 0xE4 opens a three-byte sequence that the text cuts short. Compared from the end, it must
  // still count as a single U+FFFD.
  EXPECT_EQ(collator_compare_atergo(root, "a\xE4", "a\xEF\xBF\xBD"), strong_ordering::equal);
}

TEST(CollationErrors, DebugFormsOfEveryShape) {
  struct Case {
    // Owns its text, since debug_text() is called on temporaries that are gone once the array is
    // built.
    std::string shown;
    const char* expected;
  };
  // The inputs include characters that need escaping: an apostrophe inside a quoted character, and
  // a double quote and a newline inside quoted strings. A tailoring error wrapped in a collator
  // error shows its own debug form nested in parentheses.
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
  // A std::string against a const char* compares contents, not pointers.
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
  // No message texts of their own: the display is the debug form.
  EXPECT_EQ(TailoringError::duplicate(14, U'a', 3).message(), "Duplicate { line: 14, entry: 'a', first: 3 }");
}

}  // namespace
}  // namespace nilvo::farnesk

/*
 * Table-driven tests that run literal inputs through the slug, identifier, attribute-block and
 * citation functions and compare whole results. The calls share no state except in the identifier
 * sequence, where one registry is carried from heading to heading, so the order of its rows is
 * part of the test.
 */
#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(HeadingIds, SlugsThenUniqueIdentifiers) {
  struct Case {
    std::string text;
    std::string slug;
  };
  // Characters before the first letter vanish, spaces included, so "1. Introduction" loses "1. ".
  // Later spaces each give one "-" without collapsing, and the last row's single capital
  // lower-cases to two code points.
  const Case slugs[] = {
      {"Hello, World!", "hello-world"},
      {"1. Introduction", "introduction"},
      {"2024", "section"},
      {"", "section"},
      {"\u00c4rger im B\u00fcro", "\u00e4rger-im-b\u00fcro"},
      {"two  spaces", "two--spaces"},
      {" -_. lead", "lead"},
      {"Results [@doe]", "results-doe"},
      {"a.b_c-d", "a.b_c-d"},
      {"\u0130stanbul", "i\u0307stanbul"},
  };
  for (const Case& c : slugs) EXPECT_EQ(heading_slug(c.text), c.slug) << c.text;

  HeadingIds ids;
  std::vector<std::string> given;
  // Each row depends on those before it. The third "Intro" gets "intro-2" because "intro-1" is
  // taken; "Intro 1" then slugs to the taken "intro-1" and becomes "intro-1-1". An explicit "top"
  // is registered too, which pushes the slug of "Top" to "top-1".
  const std::pair<std::optional<std::string>, std::string> headings[] = {
      {std::nullopt, "Intro"}, {std::nullopt, "Intro"}, {std::nullopt, "42"},    {std::nullopt, "42"},
      {std::nullopt, "Intro"}, {"intro", "Other"},      {std::nullopt, "Intro 1"}, {"top", "x"},
      {std::nullopt, "Top"},   {"top", "again"},
  };
  for (const auto& [id, text] : headings) given.push_back(assign_heading_id(ids, id, text));
  // A slug that an earlier suffix took gets its own suffix; explicit ones stay as written.
  EXPECT_EQ(given, (std::vector<std::string>{"intro", "intro-1", "section", "section-1", "intro-2", "intro",
                                             "intro-1-1", "top", "top-1", "top"}));
}

TEST(HeadingIds, AttributeBlocksOnlyWhenWellFormed) {
  struct Case {
    std::string text;
    std::optional<std::size_t> start;
    std::optional<std::string> id;
  };
  // `start` is the byte offset of the last "{", so "T{#a} {#b}" gives 6 and the id "b". One
  // malformed item rejects the whole block: in "{#a#b}" no white space follows the name "a".
  const Case cases[] = {
      {"Title {#top .wide}", 6, "top"},
      {"Title {.wide #top key=v k2=\"a b\"}  ", 6, "top"},
      {"Title {.wide}", 6, std::nullopt},
      {"Title {-}", 6, std::nullopt},
      {"T{#a} {#b}", 6, "b"},
      {"Title", std::nullopt, std::nullopt},
      {"Title {}", std::nullopt, std::nullopt},
      {"Title {#}", std::nullopt, std::nullopt},
      {"Title {# x}", std::nullopt, std::nullopt},
      {"Title {#a#b}", std::nullopt, std::nullopt},
      {"Title {k=\"open}", std::nullopt, std::nullopt},
      {"Set {a, b}", std::nullopt, std::nullopt},
      {"Title {#a} after", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = trailing_heading_attributes(c.text);
    // ASSERT leaves the test on a mismatch, so both optionals hold a value where they are
    // dereferenced below.
    ASSERT_EQ(found.has_value(), c.start.has_value()) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->start, *c.start) << c.text;
    EXPECT_EQ(found->id, c.id) << c.text;
  }
}

TEST(Citations, KeysAndLocators) {
  struct Case {
    std::string text;
    std::vector<MarkdownCitation> found;
  };
  const auto none = std::nullopt;
  // A dot inside a key must be followed by more key: "a..b" splits into the key "a" and the
  // locator "..b".
  const Case cases[] = {
      {"[see @doe99, pp. 33-35; also @smith04, chap. 1]", {{"doe99", "pp. 33-35"}, {"smith04", "chap. 1"}}},
      {"[@doe99]", {{"doe99", none}}},
      {"[-@doe99]", {{"doe99", none}}},
      {"[@doe99.]", {{"doe99", "."}}},
      {"[@Doe:2020a, p. 5]", {{"Doe:2020a", "p. 5"}}},
      {"[@a..b]", {{"a", "..b"}}},
      {"[x@y]", {}},
      {"[@]", {}},
      {"[@ x]", {}},
      {"[@x, , p. 3]", {{"x", ", p. 3"}}},
      {"[@a;@b] and [@c]", {{"a", none}, {"b", none}, {"c", none}}},
      {"[@a] then [@b and no close", {{"a", none}}},
      {"[a [@b] c]", {}},
      {"Results [@doe]", {{"doe", none}}},
      {"[(@\u00e9mile_2, \u00a7 4)]", {{"\u00e9mile_2", "\u00a7 4)"}}},
      {"[", {}},
      {"[] [@k]", {{"k", none}}},
      {"mail a@b.c [@k1;]", {{"k1", none}}},
  };
  for (const Case& c : cases) {
    // The scan appends, so each case needs a fresh vector.
    std::vector<MarkdownCitation> found;
    scan_citations(c.text, found);
    EXPECT_EQ(found, c.found) << c.text;
  }
}

// Searching for a "]" from each of the 1,048,576 brackets would take about 2^39 steps.
TEST(Citations, ALongTextIsScannedOnce) {
  // Many opening brackets and no closing one: the scan stops at the first.
  std::string text = "[@a] " + std::string(1 << 20, '[');
  std::vector<MarkdownCitation> found;
  scan_citations(text, found);
  EXPECT_EQ(found, (std::vector<MarkdownCitation>{{"a", std::nullopt}}));
}

}  // namespace
}  // namespace nilvo

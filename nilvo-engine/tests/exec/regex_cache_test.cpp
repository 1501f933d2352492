/*
 * Pins down the cache behind cached_regex by watching regex_compile_count, which rises on a
 * compile and stays put on a hit. Test bodies run through on_fresh_thread, so the cache starts
 * empty and the count at zero, and exact totals can be asserted. Failed patterns are remembered as
 * null handles and count as one compile. Reaching regex_cache_limit does no harm by itself; the
 * next unknown pattern clears the cache.
 */
#include "nilvo-engine/src/exec/text/text.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

TEST(RegexCache, CompilesAPatternOncePerThread) {
  on_fresh_thread([] {
    RegexHandle first = cached_regex("b+c");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(regex_compile_count(), 1u);
    RegexHandle second = cached_regex("b+c");
    EXPECT_EQ(second, first);  // the same program, shared
    EXPECT_EQ(regex_compile_count(), 1u);
    EXPECT_TRUE(RE2::PartialMatch("abbbc", *second));
    EXPECT_FALSE(RE2::PartialMatch("ac", *second));

    on_fresh_thread([] {  // another thread has a cache of its own
      // The outer thread has already compiled this pattern, so a count of 0 here shows that
      // neither the entry nor the counter is shared.
      EXPECT_EQ(regex_compile_count(), 0u);
      ASSERT_NE(cached_regex("b+c"), nullptr);
      EXPECT_EQ(regex_compile_count(), 1u);
    });
  });
}

TEST(RegexCache, APatternThatDoesNotCompileIsFoundSoOnce) {
  on_fresh_thread([] {
    EXPECT_EQ(cached_regex("("), nullptr);
    EXPECT_EQ(cached_regex("("), nullptr);
    EXPECT_EQ(regex_compile_count(), 1u);
    // What needs back-tracking is not in the syntax: absent like any failure.
    EXPECT_EQ(cached_regex("(a)\\1"), nullptr);
    EXPECT_EQ(cached_regex("a(?=b)"), nullptr);
    // Three distinct patterns failed, one compile each; the repeated "(" was answered from the
    // cache.
    EXPECT_EQ(regex_compile_count(), 3u);
  });
}

TEST(RegexCache, CaseMakesAnotherEntry) {
  on_fresh_thread([] {
    RegexHandle lower = cached_regex("a");
    RegexHandle upper = cached_regex("A");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(regex_compile_count(), 2u);
    EXPECT_FALSE(RE2::FullMatch("A", *lower));
  });
}

TEST(RegexCache, DigitClassesAreAscii) {
  on_fresh_thread([] {
    RegexHandle digits = cached_regex("^\\d+$");
    ASSERT_NE(digits, nullptr);
    EXPECT_TRUE(RE2::PartialMatch("2024", *digits));
    EXPECT_FALSE(RE2::PartialMatch("\xd9\xa2\xd9\xa0", *digits));  // Arabic-Indic digits
  });
}

TEST(RegexCache, AFullCacheIsEmptiedByTheNextNewPattern) {
  on_fresh_thread([] {
    ASSERT_NE(cached_regex("first"), nullptr);
    // Starts at 1 because "first" already takes one place, so the loop ends with exactly
    // regex_cache_limit entries.
    for (std::size_t i = 1; i < regex_cache_limit; ++i) cached_regex("p" + std::to_string(i));
    EXPECT_EQ(regex_compile_count(), regex_cache_limit);
    cached_regex("first");  // still held: the cache is exactly full
    EXPECT_EQ(regex_compile_count(), regex_cache_limit);
    cached_regex("one more");  // a miss on a full cache empties it
    EXPECT_EQ(regex_compile_count(), regex_cache_limit + 1);
    cached_regex("one more");
    EXPECT_EQ(regex_compile_count(), regex_cache_limit + 1);
    ASSERT_NE(cached_regex("first"), nullptr);  // compiled again
    // The total is the limit, plus one for "one more", plus one for "first", which was lost when
    // the cache was emptied.
    EXPECT_EQ(regex_compile_count(), regex_cache_limit + 2);
  });
}

}  // namespace
}  // namespace nilvo

// The timex recogniser: locales, filters, values by kind, the choice among
// overlapping candidates, offsets in characters, and the scan's bounds.

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// "text@at kind value grain", one line per match; "-" for an absent field.
std::string shown(const std::vector<TimexMatch>& matches) {
  // The text printed is the match's own `text`, not a slice taken with `at`, so a wrong offset and
  // a wrong text show up separately. A vague match has neither value nor grain and ends in "- -".
  std::string out;
  for (const TimexMatch& m : matches) {
    if (!out.empty()) out += "; ";
    out += m.text + "@" + std::to_string(m.at) + " " + std::string(timex_kind_word(m.kind).value_or("?")) + " " +
           m.value.value_or("-") + " " + std::string(timex_grain_word(m.grain).value_or("-"));
  }
  return out;
}

// "none" means that the recogniser refused the locale, while an empty string means that it
// accepted the locale and found nothing. Rows that expect "" therefore fail if the locale is
// refused.
std::string found(std::string_view text, std::string_view locale = "en") {
  const auto matches = recognize_timex(text, locale);
  return matches ? shown(*matches) : "none";
}

// `expected` is read only through expect_rows. The tests that compare two runs leave it as "" and
// use just the locale and the text.
struct Row {
  const char* locale;
  const char* text;
  const char* expected;
};

// A row that differs is reported with its locale and text, and the loop goes on, so one run shows
// all the rows that differ.
void expect_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(found(r.text, r.locale), r.expected) << r.locale << ": " << r.text;
}

// Tags are read without regard to case, with "_" or "-" before the region and with blanks around
// them, and the empty tag gives the English match. "eng" is not shortened to "en": it is refused
// just like "xx".
TEST(TimexRecognizer, LocaleTags) {
  EXPECT_EQ(found("", "en"), "");
  ASSERT_TRUE(recognize_timex("", "de").has_value());
  for (const char* tag : {"EN_gb", " en-US ", ""}) EXPECT_EQ(found("see you tomorrow", tag), "tomorrow@8 relative +P1D -") << tag;
  for (const char* tag : {"xx", "eng"}) EXPECT_EQ(found("see you tomorrow", tag), "none") << tag;
}

// "We met on " is 10 characters, so the date starts at 10 and the "on" stays outside it. The date
// ends at 20, and " and again " takes 11 more, which puts the second match at 31.
TEST(TimexRecognizer, IssueSentence) {
  EXPECT_EQ(found("We met on 3 May 2024 and again two weeks later."),
            "3 May 2024@10 date 2024-05-03 day; two weeks later@31 relative +P2W -");
}

TEST(TimexRecognizer, EdgeCases) {
  // A quarter to 12 am counts back from hour 0 and wraps to 23:45, while 12 pm stays 12. Without a
  // year, 29 February is kept because some years have it, and 30 February is dropped because none
  // does. "Ça va, " is 7 characters but 8 bytes, so the offset 7 shows that characters are
  // counted.
  expect_rows({
      // The tails of a decimal or grouped number are no durations.
      {"en", "1,5 days", ""},
      {"en", "2.000 years", ""},
      {"en", "Ça va, 3 days later", "3 days later@7 relative +P3D -"},
      {"en", "twenty-one days", "twenty-one days@0 duration P21D -"},
      {"en", "a week later", "a week later@0 relative +P1W -"},
      {"en", "quarter to 12 am", "quarter to 12 am@0 time T23:45 minute"},
      {"en", "12 pm", "12 pm@0 time T12 hour"},
      {"en", "30 February", ""},
      {"en", "29 February", "29 February@0 date XXXX-02-29 day"},
      {"en", "we met 5 days ago", "5 days ago@7 relative -P5D -"},
      {"en", "next Monday", "next Monday@0 relative +1MO -"},
      {"en", "last Friday", "last Friday@0 relative -1FR -"},
      {"en", "half past 11 pm", "half past 11 pm@0 time T23:30 minute"},
      {"en", "in 2024", "in 2024@0 date 2024 year"},
      {"en", "March 3rd", "March 3rd@0 date XXXX-03-03 day"},
      {"en", "2024-05-12", "2024-05-12@0 date 2024-05-12 day"},
      {"en", "in 3 days", "in 3 days@0 duration P3D -"},
      {"en", "3 days later", "3 days later@0 relative +P3D -"},
      {"en", "next week", "next week@0 relative +P1W -"},
      {"en", "last week", "last week@0 relative -P1W -"},
      {"en", "2 hours earlier", "2 hours earlier@0 relative -PT2H -"},
      {"en", "for 20 minutes", "for 20 minutes@0 duration PT20M -"},
      {"en", "soon after", "soon after@0 vague - -"},
      // Glued to a word by a hyphen.
      {"en", "a pre-2024 law", ""},
      {"zh", "2024年5月3日", "2024年5月3日@0 date 2024-05-03 day"},
      {"zh", "三月十二日", "三月十二日@0 date XXXX-03-12 day"},
  });
}

// Whole sentences check that the rows of one language do not disturb each other. In German the
// "morgen" right after "Heute" yields nothing, while the last one is tomorrow. In Spanish "mañana"
// alone is tomorrow, but "esta mañana" is one vague match. Noon less ten minutes in French gives
// T11:50.
TEST(TimexRecognizer, SentencesOfEachLanguage) {
  expect_rows({
      {"de", "Heute morgen um 8 Uhr, am 3. Mai 2024, kommen wir morgen.",
       "Heute@0 relative +P0D -; um 8 Uhr@13 time T08 hour; 3. Mai 2024@26 date 2024-05-03 day; "
       "morgen@50 relative +P1D -"},
      {"ru", "Встретимся 5 мая без четверти 12 ночи.",
       "5 мая@11 date XXXX-05-05 day; без четверти 12 ночи@17 time T23:45 minute"},
      {"ru", "Через 3 дня, 12 апреля 2024 года, в 10:30.",
       "Через 3 дня@0 relative +P3D -; 12 апреля 2024 года@13 date 2024-04-12 day; в 10:30@34 time T10:30 minute"},
      {"zh", "我们在2024年5月3日见面，三月十二日再见。",
       "2024年5月3日@3 date 2024-05-03 day; 三月十二日@15 date XXXX-03-12 day"},
      {"ja", "2024年5月3日に会って、三日後に別れた。", "2024年5月3日@0 date 2024-05-03 day; 三日後@14 relative +P3D -"},
      {"ar", "وصلنا بعد ٣ أيام", "بعد ٣ أيام@6 relative +P3D -"},
      {"ar", "في ٣ مايو ٢٠٢٤", "٣ مايو ٢٠٢٤@3 date 2024-05-03 day"},
      {"es", "Llegamos el 3 de mayo de 2024 y volvimos dos semanas después.",
       "el 3 de mayo de 2024@9 date 2024-05-03 day; dos semanas después@41 relative +P2W -"},
      {"es", "Nos vemos mañana a las 10:30, no esta mañana.",
       "mañana@10 relative +P1D -; a las 10:30@17 time T10:30 minute; esta mañana@33 vague - -"},
      {"fr", "Le 14 juillet 2023 à midi moins dix, puis trois jours plus tard.",
       "Le 14 juillet 2023@0 date 2023-07-14 day; midi moins dix@21 time T11:50 minute; "
       "trois jours plus tard@42 relative +P3D -"},
      {"it", "Il 3 maggio 2024 alle 10:30, e tre giorni dopo.",
       "Il 3 maggio 2024@0 date 2024-05-03 day; alle 10:30@17 time T10:30 minute; tre giorni dopo@31 relative +P3D -"},
      {"pt", "Em 3 de maio de 2024, e dois dias depois.",
       "3 de maio de 2024@3 date 2024-05-03 day; dois dias depois@24 relative +P2D -"},
      {"tr", "3 Mayıs 2024 tarihinde, iki gün sonra.", "3 Mayıs 2024@0 date 2024-05-03 day; iki gün sonra@24 relative +P2D -"},
      {"en", "I saw him yesterday at half past three in the afternoon.",
       "yesterday@10 relative -P1D -; half past three in the afternoon@23 time T15:30 minute"},
  });
}

TEST(TimexRecognizer, FoldedDigitsKeepTheirText) {
  // Arabic-Indic digits match through folding; `text` and `at` are the input's.
  const auto matches = recognize_timex("وصلنا ٣ أيام", "ar");
  ASSERT_TRUE(matches);
  // The size is asserted before element 0 is read, since indexing an empty vector is undefined.
  ASSERT_EQ(matches->size(), 1u) << shown(*matches);
  EXPECT_EQ((*matches)[0].text, "٣ أيام");
  // Five Arabic letters and a space make 6 characters but 11 bytes, so an offset in bytes would
  // fail here.
  EXPECT_EQ((*matches)[0].at, 6);
  // The value is written with ASCII digits although the matched text keeps the Arabic-Indic one.
  EXPECT_EQ((*matches)[0].value, "P3D");
}

TEST(TimexRecognizer, RowsWithWordLists) {
  expect_rows({
      {"en", "the day after tomorrow", "the day after tomorrow@0 relative +P2D -"},
      {"en", "tomorrow", "tomorrow@0 relative +P1D -"},
      {"en", "to-morrow", "to-morrow@0 relative +P1D -"},
      {"en", "on the 5th", "on the 5th@0 date XXXX-XX-05 day"},
      // Row 11 gives way before "of" and a month; row 5 takes the date.
      {"en", "on the 5th of May", "the 5th of May@3 date XXXX-05-05 day"},
      {"de", "wir fahren morgen", "morgen@11 relative +P1D -"},
      {"de", "heute morgen", "heute@0 relative +P0D -"},
      {"de", "gestern morgen", "gestern@0 relative -P1D -"},
      // Capitalised, the noun: not "tomorrow".
      {"de", "am Morgen", "am Morgen@0 vague - -"},
      {"es", "llegamos mañana", "mañana@9 relative +P1D -"},
      {"fr", "midi moins dix", "midi moins dix@0 time T11:50 minute"},
      {"fr", "midi et demie", "midi et demie@0 time T12:30 minute"},
  });
  // After these words "mañana" must not be read as tomorrow. Other matches are allowed, such as
  // the vague one for "esta mañana", so the loop forbids only the value +P1D.
  for (const char* word : {"la", "esta", "esa", "aquella", "una", "cada", "de", "misma", "buena"}) {
    const std::string text = std::string(word) + " mañana";
    const auto matches = recognize_timex(text, "es");
    ASSERT_TRUE(matches);
    // A match without a value passes too, because an empty optional never equals a string.
    for (const TimexMatch& m : *matches) EXPECT_NE(m.value, "+P1D") << text << ": " << shown(*matches);
  }
}

TEST(TimexRecognizer, ValuesByKind) {
  // Missing parts of a date are filled with X, and the grain follows the smallest part given. 31
  // April is dropped because April has 30 days. For clocks, 10:30 pm adds 12 to give 22:30, 12:15
  // am becomes 00:15, and 20 minutes before 1 borrows an hour to give 00:40. Durations put "T"
  // before hours, minutes and seconds, so the "M" of P2M means months.
  expect_rows({
      {"en", "on 12 May 2024", "12 May 2024@3 date 2024-05-12 day"},
      {"en", "30 April", "30 April@0 date XXXX-04-30 day"},
      {"en", "31 April", ""},
      {"en", "May 2024", "May 2024@0 date 2024-05 month"},
      {"en", "the year 1999", "the year 1999@0 date 1999 year"},
      {"en", "in May", "in May@0 date XXXX-05 month"},
      {"en", "at 10:30", "10:30@3 time T10:30 minute"},
      {"en", "10:30 pm", "10:30 pm@0 time T22:30 minute"},
      {"en", "12:15 am", "12:15 am@0 time T00:15 minute"},
      {"en", "7 o'clock", "7 o'clock@0 time T07 hour"},
      {"en", "ten minutes past 9", "ten minutes past 9@0 time T09:10 minute"},
      {"en", "20 minutes before 1", "20 minutes before 1@0 time T00:40 minute"},
      {"en", "midnight", "midnight@0 time T00 hour"},
      {"en", "3 seconds later", "3 seconds later@0 relative +PT3S -"},
      {"en", "two months ago", "two months ago@0 relative -P2M -"},
      {"en", "the following Monday", "the following Monday@0 relative +1MO -"},
      {"ru", "в 11 часов вечера", "в 11 часов вечера@0 time T23 hour"},
      {"ru", "без четверти 12 ночи", "без четверти 12 ночи@0 time T23:45 minute"},
      {"de", "am 3. Mai 2024", "3. Mai 2024@3 date 2024-05-03 day"},
  });
}

TEST(TimexRecognizer, OverlapsChooseEarliestLongestFirstRule) {
  const auto matches = recognize_timex("On Monday, May 6, 2024 we left; 3 days later, in 2025, we came back at 10:30.", "en");
  ASSERT_TRUE(matches);
  // Starting at -1 lets a first match at offset 0 pass. After that, equality is allowed: matches
  // may touch but not overlap.
  std::int64_t last_end = -1;
  for (const TimexMatch& m : *matches) {
    EXPECT_GE(m.at, last_end) << shown(*matches);
    last_end = m.at + static_cast<std::int64_t>(m.text.size());  // ASCII: bytes are characters
  }
  // The longest candidate at offset 0 takes the weekday along with the date, though the value
  // holds only the date. That match ends at 22, and " we left; " brings the next one to 32.
  EXPECT_EQ(shown(*matches),
            "On Monday, May 6, 2024@0 date 2024-05-06 day; 3 days later@32 relative +P3D -; "
            "in 2025@46 date 2025 year; 10:30@71 time T10:30 minute");
}

// The rows a test writes itself, over the English words.
TimexRuleSet english_set_with(std::span<const TimexRuleTemplate> rows) {
  // This is a copy, so replacing its rows leaves the shared English table as it was. Word lists
  // and word boundaries stay English.
  TimexLocale locale = *timex_locale("en");
  // `rules` is only a view, and the rules of the built set point back at these rows. The rows must
  // outlive the set, which is why the tests declare them static.
  locale.rules = rows;
  return build_timex_rules(locale, *calendar_words_for_locale("en"));
}

TEST(TimexRecognizer, EqualSpansGoToTheEarlierRule) {
  // Both rows match the same span, so only their order decides. If they were swapped, the result
  // would be the vague match without a value.
  static constexpr TimexRuleTemplate rows[] = {
      {TimexRuleKind::fixed, {0, 0, 0, "+P1D", std::nullopt, TimexKind::relative}, "someday", {}, {}},
      {TimexRuleKind::vague, {}, "someday", {}, {}},
  };
  const TimexRuleSet set = english_set_with(rows);
  // A row that does not compile is left out of the set, which could make the checks below pass or
  // fail for the wrong reason.
  ASSERT_TRUE(set.compile_errors.empty());
  EXPECT_EQ(shown(recognize_timex_with(set, "someday soon")), "someday@0 relative +P1D -");
}

TEST(TimexRecognizer, EmptyMatchesAndHugeNumbersEnd) {
  // "x*" can match nothing at all, and the two digit groups have no upper length, so numbers of
  // any size reach the code that reads them.
  static constexpr TimexRuleTemplate rows[] = {
      {TimexRuleKind::vague, {}, "x*", {}, {}},
      {TimexRuleKind::date, {}, "year (?P<y>[0-9]+)", {}, {}},
      {TimexRuleKind::clock, {}, "at (?P<h>[0-9]+)h", {}, {}},
  };
  TimexLocale locale = *timex_locale("en");
  locale.rules = rows;
  // Without boundaries the pattern is not wrapped in \b, so "x*" can match empty at any character
  // and not only at the edges of words. The scan has to move on from each such match by itself.
  locale.word_boundaries = false;
  const TimexRuleSet set = build_timex_rules(locale, *calendar_words_for_locale("en"));
  ASSERT_TRUE(set.compile_errors.empty());
  // The empty match at every character is no candidate; "xx" is one.
  EXPECT_EQ(shown(recognize_timex_with(set, "ab\xc3\xa9xx")), "xx@3 vague - -");
  // The pattern matches all 20 digits, but the number is above 9223372036854775807, the largest
  // signed 64-bit value. The candidate must be dropped, not wrapped round to some other year.
  EXPECT_EQ(shown(recognize_timex_with(set, "year 12345678901234567890")), "");
  EXPECT_EQ(shown(recognize_timex_with(set, "at 99999999999h")), "");
  // The same row with an ordinary year does give a match, so the empty result for the long number
  // comes from its value and not from the pattern.
  EXPECT_EQ(shown(recognize_timex_with(set, "year 2024")), "year 2024@0 date 2024 year");
}

TEST(TimexRecognizer, DroppedMatchDoesNotSearchInsideItself) {
  // "on the 5th of May" is dropped by row 11's not-before list; the scan of
  // that row goes on after it and does not find "the 5th" again inside.
  static constexpr std::string_view not_before[] = {"of", "{M}"};
  static const TimexRuleTemplate rows[] = {
      {TimexRuleKind::date, {}, "(on )?the {d}", {}, not_before},
  };
  const TimexRuleSet set = english_set_with(rows);
  EXPECT_EQ(shown(recognize_timex_with(set, "on the 5th of May")), "");
  // After a match that is kept, the same row goes on from its end and finds the second day at 12:
  // ten characters for "on the 5th" and two for the comma and space.
  EXPECT_EQ(shown(recognize_timex_with(set, "on the 5th, the 6th")), "on the 5th@0 date XXXX-XX-05 day; the 6th@12 date XXXX-XX-06 day");
}

TEST(TimexRecognizer, LongTextsGiveEachSentenceItsOwnMatches) {
  // Far more matches than a rule finds ahead of the merge: the repeated
  // sentence must give the one sentence's matches, shifted, every time. In
  // the first, one rule matches twenty times as often as another.
  const std::string clocks = [] {
    // The text holds twenty clock times and a single "tomorrow", 21 matches in 210 characters.
    std::string text;
    for (int k = 0; k < 20; ++k) text += "at 10:30, ";
    return text + "tomorrow. ";
  }();
  // Rows hold bare pointers, so `clocks` has to stay alive as long as they are used.
  const Row rows[] = {
      {"en", clocks.c_str(), ""},
      {"en", "On Monday, the 5th of May 2024, we met at half past ten in the evening; three days later, "
             "a week before the meeting, nothing much happened for twenty-one minutes. ", ""},
      {"zh", "我们在2024年5月3日见面，三天后又在下午三点半见了一次，那天晚上下雨了。", ""},
      {"ru", "Через 3 дня, 12 апреля 2024 года, в 10:30. ", ""},
  };
  for (const Row& row : rows) {
    const auto one = recognize_timex(row.text, row.locale);
    ASSERT_TRUE(one);
    // With too few matches the comparison below would prove little, and with none it would hold
    // trivially.
    ASSERT_GE(one->size(), 3u) << shown(*one);
    // Offsets count characters, so the shift must too. UTF-8 continuation bytes have the form
    // 10xxxxxx and are skipped: "年" is three bytes, E5 B9 B4, and only the first is counted.
    const std::int64_t chars = static_cast<std::int64_t>(
        std::count_if(row.text, row.text + std::strlen(row.text), [](char c) { return (c & 0xC0) != 0x80; }));
    std::string text;
    std::vector<TimexMatch> expected;
    for (int k = 0; k < 200; ++k) {
      // Each row ends in a full stop, which keeps the end of one copy from forming a phrase with
      // the start of the next. Such a phrase would be missing from `expected`.
      text += row.text;
      // The match is taken by value because it is shifted and then moved away, while `one` must
      // stay unchanged for the next round. In the first row the clock at 3 is expected at 213 in
      // the second copy.
      for (TimexMatch m : *one) {
        m.at += k * chars;
        expected.push_back(std::move(m));
      }
    }
    const auto many = recognize_timex(text, row.locale);
    ASSERT_TRUE(many);
    EXPECT_EQ(shown(*many), shown(expected)) << row.locale;
  }
}

TEST(TimexRecognizer, OffsetsAgreeWhetherOrNotFoldingChangedTheText) {
  // A malformed byte at the end sends the offsets through the walk over both
  // texts; without it they are counted off the input alone.
  const Row rows[] = {
      {"zh", "我们在2024年5月3日见面，三月十二日再见。", ""},
      {"ja", "2024年5月3日に会って、三日後に別れた。", ""},
      {"ru", "Встретимся 5 мая без четверти 12 ночи.", ""},
      {"en", "Caf\u00e9 \U0001F600 at 10:30 pm, na\u00efve 3 days later \u2014 tomorrow.", ""},
      {"de", "Stra\u00dfe: am 3. Mai 2024 um 8 Uhr.", ""},
      {"ar", "وصلنا بعد ٣ أيام", ""},
  };
  for (const Row& row : rows) {
    const auto as_is = recognize_timex(row.text, row.locale);
    // The bad byte comes after the whole text, set off by a space, so it cannot change the matches
    // or their offsets.
    const auto walked = recognize_timex(std::string(row.text) + " \xff", row.locale);
    ASSERT_TRUE(as_is && walked);
    // Two empty results would agree without testing any offset.
    EXPECT_FALSE(as_is->empty()) << row.text;
    EXPECT_EQ(shown(*as_is), shown(*walked)) << row.text;
  }
}

TEST(TimexRecognizer, NumberWordsBeforeAMatchReadTheSameWithoutTheShortcut) {
  // The set without the last characters of its context words reads every
  // window in full; both sets must agree on every text.
  const char* codes[] = {"en", "fr", "de", "ru", "es", "zh", "ja", "tr"};
  // Counts the texts that give no match, so that the end of the test can tell whether any number
  // was held back by the words before it.
  std::size_t dropped = 0;
  for (const char* code : codes) {
    const TimexRuleSet fast = build_timex_rules(*timex_locale(code), *calendar_words_for_locale(code));
    // With an empty list the fast set would work exactly like the slow one, and the comparison
    // would mean nothing.
    ASSERT_FALSE(fast.number_context_ends.empty()) << code;
    // The set is built afresh because it is changed on the next line; the cached sets are shared
    // and const.
    TimexRuleSet slow = build_timex_rules(*timex_locale(code), *calendar_words_for_locale(code));
    slow.number_context_ends.clear();
    // Any unit word will do, since the text needs only a number and a unit to form a duration.
    const std::string unit = slow.time_unit_index.begin()->first;
    // These are beginnings that are not context words: nothing, a letter, punctuation, the head of
    // a grouped number, letters changed by folding, a malformed byte, a long run of spaces, and
    // hyphens alone.
    std::vector<std::string> before = {"", "x", ",", "1,", "Σ", "\xff", "\u00c9", std::string(45, ' '), "- -"};
    // Taking every third word keeps the number of searches down.
    for (std::size_t k = 0; k < slow.number_context_words.size(); k += 3) {
      const std::string& word = slow.number_context_words[k];
      before.push_back(word);
      // With "x" in front, the text still ends in the same character as the context word but is a
      // different word, so the last character alone must not settle the matter. With "x" behind,
      // the last character differs.
      before.push_back("x" + word);
      before.push_back(word + "x");
      before.push_back(lowercase_text(word) == word ? std::string(1, static_cast<char>(std::toupper(word[0]))) + word.substr(1) : word);
    }
    for (const std::string& b : before)
      for (const std::string& number : {std::string("3"), slow.number_context_words.front()}) {
        const std::string text = b + " " + number + " " + unit;
        const std::string quick = shown(recognize_timex_with(fast, text));
        EXPECT_EQ(quick, shown(recognize_timex_with(slow, text))) << code << ": " << text;
        dropped += quick.empty() ? 1 : 0;
      }
  }
  // If every text had given a match, the two sets would never have been compared on a number that
  // is held back.
  EXPECT_GT(dropped, 0u);
}

TEST(TimexRecognizer, HostileInputEnds) {
  std::string invalid = "in 2024\xff\xfe May 5th \xc3 on the 3rd \xe0\x80";
  const auto matches = recognize_timex(invalid, "en");
  ASSERT_TRUE(matches);
  // Each malformed byte counts as one character: "in 2024" ends at 7, two bad bytes and a space
  // lead to 10, and the stray \xc3 between spaces puts the last match at 20.
  EXPECT_EQ(shown(*matches), "in 2024@0 date 2024 year; May 5th@10 date XXXX-05-05 day; on the 3rd@20 date XXXX-XX-03 day");
  std::string long_text;
  while (long_text.size() < 200'000) long_text += "5 5 5 minutes past past twenty- one ";
  // Only the return matters here. The text is full of phrases that start like a number or a clock
  // time and break off, and the scan must still come to an end.
  EXPECT_TRUE(recognize_timex(long_text, "en").has_value());
}

}  // namespace
}  // namespace nilvo

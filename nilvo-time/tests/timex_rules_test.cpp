// Timex rules: the cache, every language's compiled rows, the placeholders as
// they match, the word maps, and searches over hostile text under the limits.

#include "nilvo-time/src/timex/timex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace nilvo {
namespace {

constexpr const char* rule_codes[] = {"ar", "de", "en", "es", "fr", "it", "ja", "pt", "ru", "tr", "zh"};

// Runs first in this file, so the build it counts is its own.
TEST(TimexRuleCache, TwoThreadsBuildOneSet) {
  std::shared_ptr<const TimexRuleSet> a, b;
  std::thread first([&] { a = timex_rules_for_locale("tr"); });
  std::thread second([&] { b = timex_rules_for_locale("tr"); });
  first.join();
  second.join();
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(timex_rules_for_locale("tr"), a);
  EXPECT_EQ(timex_rule_set_builds("tr"), 1u);
  for (const char* code : {"xx", "EN", "en-US", "", "eng"}) EXPECT_EQ(timex_rules_for_locale(code), nullptr) << code;
  EXPECT_EQ(timex_rule_set_builds("xx"), 0u);
}

TEST(TimexRuleCache, EveryLanguageCompilesAllItsRows) {
  std::size_t rows = 0;
  for (const char* code : rule_codes) {
    SCOPED_TRACE(code);
    const auto set = timex_rules_for_locale(code);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->compile_errors.empty()) << set->compile_errors.front();
    const TimexLocale& locale = *timex_locale(code);
    ASSERT_EQ(set->rules.size(), locale.rules.size() + 1);
    EXPECT_EQ(set->rules[0].row, &iso_date_rule());
    for (std::size_t i = 0; i < set->rules.size(); ++i) {
      EXPECT_EQ(set->rules[i].position, i);
      if (i > 0) {
        EXPECT_EQ(set->rules[i].row, &locale.rules[i - 1]);
      }
    }
    EXPECT_EQ(set->word_boundaries, locale.word_boundaries);
    rows += locale.rules.size();
  }
  EXPECT_EQ(rows, 482u);
  EXPECT_EQ(timex_rules_for_locale("en")->rules.size(), 65u);
}

// The text of the leftmost match of rule `position`, or none.
std::optional<std::string> first_match(std::string_view code, std::size_t position, std::string_view text,
                                       TimexRuleMatch* out = nullptr) {
  const auto set = timex_rules_for_locale(code);
  if (!set || position >= set->rules.size()) return std::nullopt;
  TimexRuleMatch match;
  if (search_timex_rule(set->rules[position], text, 0, match) != TimexSearch::found) return std::nullopt;
  if (out != nullptr) *out = match;
  return std::string(text.substr(match.begin, match.end - match.begin));
}

TEST(TimexRulePatterns, WordBoundariesOnlyWhereTheLanguageHasThem) {
  for (const char* code : rule_codes) {
    SCOPED_TRACE(code);
    const bool boundaries = timex_locale(code)->word_boundaries;
    for (const std::string& pattern : timex_rule_patterns(*timex_locale(code), *calendar_words_for_locale(code))) {
      EXPECT_EQ(pattern.find("\\b") != std::string::npos, boundaries) << pattern.substr(0, 80);
      EXPECT_TRUE(pattern.starts_with(boundaries ? "(?i)\\b(?:" : "(?i)(?:"));
    }
  }
  // A Chinese date inside a longer run of characters.
  EXPECT_EQ(first_match("zh", 1, "他说今天是2024年5月3日星期五"), "2024年5月3日");
  EXPECT_EQ(first_match("ja", 1, "会議は2024年5月3日です"), "2024年5月3日");
  // With boundaries a date glued into a word is not found.
  EXPECT_EQ(first_match("en", 5, "x5th of Mayday"), std::nullopt);
}

// A text searched with one rule of a language, and the leftmost match expected.
struct RuleCase {
  const char* code;
  std::size_t position;
  const char* text;
  std::optional<std::string> match;
};

void expect_matches(std::initializer_list<RuleCase> cases) {
  for (const RuleCase& c : cases)
    EXPECT_EQ(first_match(c.code, c.position, c.text), c.match) << c.code << " " << c.position << " " << c.text;
}

TEST(TimexRulePatterns, PlaceholdersMatchAsTheLanguageWrites) {
  expect_matches({
      // {d}: a day with or without its ordinal suffix, never above 31
      {"en", 11, "on the 3rd", "on the 3rd"},
      {"en", 11, "on the 31", "on the 31"},
      {"en", 11, "on the 22nd", "on the 22nd"},
      {"en", 11, "on the 32", std::nullopt},
      {"de", 2, "am 5. Mai", "5. Mai"},
      {"de", 2, "am 5 Mai", "5 Mai"},
      // {y}: 1000..2999; the ISO rule takes any four digits
      {"en", 8, "in 1999", "in 1999"},
      {"en", 8, "in 2999", "in 2999"},
      {"en", 8, "in 3000", std::nullopt},
      {"en", 8, "in 0999", std::nullopt},
      {"en", 0, "3000-01-31", "3000-01-31"},
      {"en", 0, "2024-13-01", std::nullopt},
      // month abbreviations in en, ru and de only
      {"en", 6, "Sept 5", "Sept 5"},
      {"en", 6, "Sept. 5", "Sept. 5"},
      {"en", 6, "SEPTEMBER 5", "SEPTEMBER 5"},
      {"de", 2, "5. Sept. 2024", "5. Sept"},
      {"ru", 3, "5 сент. 2024", "5 сент"},
      {"fr", 7, "en septembre", "en septembre"},
      {"fr", 7, "en sept.", std::nullopt},
      {"es", 6, "en sept", std::nullopt},
      // {t}: 23:59 but not 24:00
      {"en", 12, "at 23:59", "23:59"},
      {"en", 12, "at 24:00", std::nullopt},
      {"en", 12, "at 7:05 pm", "7:05 pm"},
      // {H} and {p}: digits or hour words, day periods with spaces
      {"en", 19, "Eleven o'clock in the  morning", "Eleven o'clock in the  morning"},
      {"en", 16, "half past twelve", "half past twelve"},
      // {O}: Russian ordinal hours, as words or digits
      {"ru", 12, "в половине третьего", "в половине третьего"},
      {"ru", 12, "половина 3-го", "половина 3-го"},
      {"ru", 13, "четверть двенадцатаго", "четверть двенадцатаго"},
      // {n}, {a} and {u}: digits, tens with units, words and articles
      {"en", 64, "for 21 days", "21 days"},
      {"en", 64, "twenty-one days", "twenty-one days"},
      {"en", 35, "a week later", "a week later"},
      {"fr", 51, "quatre-vingt-dix-neuf ans", "quatre-vingt-dix-neuf ans"},
      {"ru", 62, "двадцать пять минут", "двадцать пять минут"},
      {"tr", 30, "on bir gün", "on bir gün"},
      {"zh", 33, "三个月", "三个月"},
      // rows that scope case themselves: German "morgen" only in lower case
      {"de", 14, "bis morgen", "morgen"},
      {"de", 14, "am Morgen", std::nullopt},
      // {W} with extra weekday names
      {"ru", 59, "в пятницу", "в пятницу"},
      {"zh", 32, "礼拜天", "礼拜天"},
  });
}

// The worked examples of the rule rows, each against the row that reads it.
TEST(TimexRulePatterns, WorkedExamplesMatchTheirRows) {
  expect_matches({
      {"en", 24, "the day after tomorrow", "the day after tomorrow"},
      {"en", 26, "tomorrow", "tomorrow"},
      {"en", 26, "to-morrow", "to-morrow"},
      {"en", 38, "we met 5 days ago", "5 days ago"},
      {"en", 64, "we met 5 days ago", "5 days"},
      {"en", 46, "next Monday", "next Monday"},
      {"en", 16, "half past 11 pm", "half past 11 pm"},
      {"en", 8, "in 2024", "in 2024"},
      {"en", 6, "March 3rd", "March 3rd"},
      {"en", 0, "2024-05-12", "2024-05-12"},
      {"en", 63, "in 3 days", "in 3 days"},
      {"en", 35, "3 days later", "3 days later"},
      {"en", 39, "next week", "next week"},
      {"en", 42, "last week", "last week"},
      {"en", 47, "last Monday", "last Monday"},
      {"en", 5, "on the 5th of May", "the 5th of May"},
      {"en", 18, "quarter to 12 am", "quarter to 12 am"},
      {"en", 20, "12 pm", "12 pm"},
      {"en", 35, "a week later", "a week later"},
      {"de", 14, "morgen", "morgen"},
      {"es", 15, "mañana", "mañana"},
      {"fr", 20, "midi moins dix", "midi moins dix"},
      {"fr", 18, "midi et demie", "midi et demie"},
      {"zh", 1, "2024年5月3日", "2024年5月3日"},
      {"zh", 2, "三月十二日", "三月十二日"},
  });
}

TEST(TimexRulePatterns, GroupsOfAMatch) {
  TimexRuleMatch match;
  const std::string text = "the 5th of Sept., 2024";
  ASSERT_TRUE(first_match("en", 3, text, &match));
  EXPECT_EQ(match.group(text, "d"), "5");
  EXPECT_EQ(match.group(text, "M"), "Sept.");  // the reader drops the full stop
  EXPECT_EQ(match.group(text, "y"), "2024");
  EXPECT_EQ(match.group(text, "W"), std::nullopt);
  EXPECT_EQ(match.group(text, "nope"), std::nullopt);

  const std::string words = "twenty-one minutes past ten";
  ASSERT_TRUE(first_match("en", 14, words, &match));
  EXPECT_EQ(match.group(words, "nt"), "twenty");
  EXPECT_EQ(match.group(words, "nu"), "one");
  EXPECT_EQ(match.group(words, "nd"), std::nullopt);
  EXPECT_EQ(match.group(words, "hs"), "ten");
}

TEST(TimexRuleWords, MapsAndNormalForm) {
  EXPECT_EQ(normalize_timex_word("  Twenty-One ", true), "twenty one");
  EXPECT_EQ(normalize_timex_word("  Twenty-One ", false), "twenty-one");
  EXPECT_EQ(normalize_timex_word("ÄRGER\u3000\u00a0 Tag", false), "ärger tag");
  EXPECT_EQ(normalize_timex_word("- -", true), "");
  EXPECT_EQ(normalize_timex_word("Σ", false), "σ");

  const auto en = timex_rules_for_locale("en");
  EXPECT_EQ(en->word_values.at("a hundred"), 100u);
  EXPECT_EQ(en->word_values.at("a"), 1u);  // an article counts as one
  EXPECT_EQ(en->word_values.count("twenty"), 0u);
  EXPECT_EQ(en->tens_values.at("ninety"), 90u);
  EXPECT_EQ(en->units_values.at("nine"), 9u);
  EXPECT_EQ(en->time_unit_index.at("weeks"), TimeUnit::week);
  EXPECT_EQ(en->month_index.at("sept"), 9u);
  EXPECT_EQ(en->month_index.at("may"), 5u);
  EXPECT_EQ(en->weekday_index.at("sunday"), 6u);
  EXPECT_EQ(en->weekday_index.count("sun"), 0u);  // weekday abbreviations are not entered
  EXPECT_EQ(en->day_period_index.at("p. m"), 1u);
  EXPECT_TRUE(std::is_sorted(en->number_context_words.begin(), en->number_context_words.end()));
  EXPECT_EQ(std::adjacent_find(en->number_context_words.begin(), en->number_context_words.end()),
            en->number_context_words.end());
  EXPECT_TRUE(std::binary_search(en->number_context_words.begin(), en->number_context_words.end(), "hundred and"));

  const auto fr = timex_rules_for_locale("fr");
  EXPECT_EQ(fr->word_values.at("quatre vingt dix neuf"), 99u);  // hyphens as spaces
  EXPECT_EQ(fr->word_values.at("un"), 1u);
  EXPECT_EQ(fr->month_index.count("sept"), 0u);  // no abbreviations in French
  EXPECT_EQ(fr->day_period_index.at("de l'après-midi"), 1u);  // hyphens kept
  const auto de = timex_rules_for_locale("de");
  EXPECT_EQ(de->time_unit_index.at("tagen"), TimeUnit::day);
  EXPECT_EQ(de->word_values.at("einunddreissig"), 31u);
  const auto ru = timex_rules_for_locale("ru");
  EXPECT_EQ(ru->ordinal_hour_values.at("четвертаго"), 4u);
  EXPECT_EQ(ru->month_index.at("декабре"), 12u);
  EXPECT_EQ(ru->weekday_index.at("среду"), 2u);
  EXPECT_EQ(ru->time_unit_index.at("сутки"), TimeUnit::day);

  EXPECT_EQ(time_unit_letter(TimeUnit::minute), 'M');
  EXPECT_EQ(time_unit_letter(TimeUnit::month), 'M');
  EXPECT_TRUE(time_unit_in_time_part(TimeUnit::hour));
  EXPECT_FALSE(time_unit_in_time_part(TimeUnit::day));

  const std::string english = number_pattern(timex_number_words(*timex_locale("en")), false);
  EXPECT_TRUE(english.starts_with("(?:(?P<nd>[0-9]{1,3})|(?P<nt>seventy|")) << english.substr(0, 60);
  EXPECT_NE(english.find(")(?:[\\s\\-]+(?P<nu>"), std::string::npos);
  EXPECT_EQ(english.find("(?P<nt>"), english.rfind("(?P<nt>"));
  EXPECT_EQ(number_pattern(timex_number_words(*timex_locale("ar")), false).find("(?P<nt>"), std::string::npos);
  EXPECT_NE(number_pattern(timex_number_words(*timex_locale("en")), true).find("|an|a)"), std::string::npos);
}

// A row that does not compile is left out and reported; the others keep
// their positions. A row that backtracks without end stops at the limit.
TEST(TimexRuleLimits, BrokenAndRunawayRowsOfATable) {
  static constexpr TimexRuleTemplate rows[] = {
      {TimexRuleKind::vague, {}, "soon", {}, {}},
      {TimexRuleKind::vague, {}, "(unclosed", {}, {}},
      {TimexRuleKind::vague, {}, "(?:x+x+)+(?:y|z)", {}, {}},
  };
  TimexLocale locale = *timex_locale("en");
  locale.rules = rows;
  const TimexRuleSet set = build_timex_rules(locale, *calendar_words_for_locale("en"));
  ASSERT_EQ(set.compile_errors.size(), 1u);
  EXPECT_TRUE(set.compile_errors[0].starts_with("timex rule (unclosed does not compile: ")) << set.compile_errors[0];
  ASSERT_EQ(set.rules.size(), 3u);
  EXPECT_EQ(set.rules[1].position, 1u);
  EXPECT_EQ(set.rules[2].position, 3u);

  TimexRuleMatch match;
  EXPECT_EQ(search_timex_rule(set.rules[1], "see you soon", 0, match), TimexSearch::found);
  EXPECT_EQ(match.begin, 8u);
  const std::string runaway(40, 'x');
  EXPECT_EQ(search_timex_rule(set.rules[2], runaway, 0, match), TimexSearch::limit);
  EXPECT_EQ(search_timex_rule(set.rules[2], "xxy", 0, match), TimexSearch::found);
  EXPECT_EQ(search_timex_rule(set.rules[1], "soon", 5, match), TimexSearch::none);  // past the end
}

// Every successive match of every English rule over hostile texts ends, under the limits.
TEST(TimexRuleLimits, HostileTextsRunToTheEnd) {
  std::string spaces = "5" + std::string(1'000'000, ' ') + "days";
  std::string phrases;
  while (phrases.size() < 300'000) phrases += "twenty twenty-one twenty- 5 5 5 minutes past past ";
  std::string invalid = "in 2024\xff\xfe May 5th \xc3 on the 3rd";
  const auto en = timex_rules_for_locale("en");
  std::size_t found = 0;
  for (const std::string* text : {&spaces, &phrases, &invalid}) {
    for (const TimexRule& rule : en->rules) {
      std::size_t from = 0;
      TimexRuleMatch match;
      while (search_timex_rule(rule, *text, from, match) == TimexSearch::found) {
        ++found;
        ASSERT_LE(match.begin, match.end);
        from = match.end > from ? match.end : from + 1;
        if (from > text->size()) break;
      }
    }
  }
  EXPECT_GT(found, 0u);
  EXPECT_EQ(first_match("en", 64, spaces), spaces);  // a million spaces are one run of white space
  EXPECT_EQ(first_match("en", 8, invalid), "in 2024");
  EXPECT_EQ(first_match("en", 11, invalid), "on the 3rd");
}

}  // namespace
}  // namespace nilvo

/*
 * Checks the calendar word records and the two functions that use them, strftime_instant for
 * writing and strptime_instant for reading. Tables of rows pin the lookup of a record by tag, the
 * choice of a month's spelling and the longest match of a name, then the directives in each
 * direction. The last tests join both directions: text written in a language must read back as the
 * same instant, and random formats must keep results within fixed bounds. Expected readings are
 * compared as text made by format_instant, so these tests also lean on that function.
 */
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace nilvo {
namespace {

const CalendarWords& words(std::string_view tag) {
  const CalendarWords* record = calendar_words_for_locale(tag);
  EXPECT_NE(record, nullptr) << tag;
  return *record;
}

// On unreadable text the failure is recorded and a default Instant returned, so the remaining rows
// of a table still run.
Instant at(std::string_view text) {
  const std::optional<Instant> read = parse_instant(text);
  EXPECT_TRUE(read) << text;
  return read.value_or(Instant{});
}

TEST(CalendarWords, LookupByTag) {
  // Case, surrounding spaces and the region after "_" or "-" don't matter, and an empty tag means
  // English.
  for (const char* tag : {"", "EN", "en_US", " en-GB "}) EXPECT_EQ(words(tag).code, "en") << "'" << tag << "'";
  // The language part must match whole: "eng" doesn't fall back to "en".
  for (const char* tag : {"xx", "eng"}) EXPECT_EQ(calendar_words_for_locale(tag), nullptr) << tag;
  EXPECT_EQ(words("pt-BR.UTF-8").code, "pt");
  EXPECT_TRUE(has_calendar_words("ru_RU"));
  EXPECT_FALSE(has_calendar_words("nl"));
}

// The first month and the last weekday of every record, so a typo shows.
TEST(CalendarWords, EveryRecordFirstMonthAndLastWeekday) {
  struct Row {
    const char* code;
    const char* january;
    const char* sunday;
    const char* sunday_abbreviation;
  };
  const Row rows[] = {
      {"en", "January", "Sunday", "Sun"},       {"zh", "一月", "星期日", "周日"},
      {"es", "enero", "domingo", "dom"},        {"ar", "يناير", "الأحد", "الأحد"},
      {"pt", "janeiro", "domingo", "dom."},     {"ru", "января", "воскресенье", "вс"},
      {"ja", "1月", "日曜日", "日"},            {"de", "Januar", "Sonntag", "So."},
      {"fr", "janvier", "dimanche", "dim."},    {"tr", "ocak", "pazar", "Paz"},
      {"it", "gennaio", "domenica", "dom"},
  };
  for (const Row& row : rows) {
    const CalendarWords& w = words(row.code);
    EXPECT_EQ(month_spelling(w, 1, false, true), row.january) << row.code;
    // Lists are addressed by base plus a zero-based position, and the week starts on Monday, so +
    // 6 is Sunday. The last argument picks among the spellings of one name, 0 being the first.
    EXPECT_EQ(calendar_spelling(w, weekday_names_list + 6, 0), row.sunday) << row.code;
    EXPECT_EQ(calendar_spelling(w, weekday_abbreviations_list + 6, 0), row.sunday_abbreviation) << row.code;
  }
  // Later spellings are alternatives that a reader may meet: position 9 is October, and index 3
  // its fourth spelling.
  EXPECT_EQ(calendar_spelling(words("ar"), month_names_list + 9, 3), "اكتوبر");
  EXPECT_EQ(calendar_spelling(words("ru"), month_abbreviations_list + 10, 3), "ноя");
  EXPECT_EQ(calendar_spelling(words("de"), month_abbreviations_list + 8, 2), "Sep.");
}

// The month counts from 1 here, unlike the list positions. The first flag asks for the
// abbreviation, the second says that a day stands beside the month. Russian needs the second one,
// "мая" with a day and "май" alone, while English gives "May" for both.
TEST(CalendarWords, MonthSpellingForWriting) {
  EXPECT_EQ(month_spelling(words("ru"), 5, false, true), "мая");
  EXPECT_EQ(month_spelling(words("ru"), 5, false, false), "май");
  EXPECT_EQ(month_spelling(words("en"), 5, false, true), "May");
  EXPECT_EQ(month_spelling(words("en"), 5, false, false), "May");
  EXPECT_EQ(month_spelling(words("ru"), 3, true, false), "март");
  EXPECT_EQ(month_spelling(words("en"), 9, true, false), "Sep");
}

TEST(CalendarWords, LongestMatch) {
  struct Row {
    const char* tag;
    const char* input;
    std::size_t first;
    std::size_t count;
    std::optional<NameMatch> want;
  };
  // A NameMatch holds the zero-based position inside the window and the bytes of input used, not
  // the letters. "МАЯ" is three letters but 6 bytes, and "Août" takes 5 because "û" needs two.
  // "Sept. 5" uses 4 bytes, leaving the dot to the caller. A name must be present in full, so "Ma"
  // finds nothing.
  const Row rows[] = {
      {"en", "Sept. 5", month_abbreviations_list, 12, NameMatch{8, 4}},
      {"de", "sonnabend", weekday_names_list, 7, NameMatch{5, 9}},
      {"ru", "МАЯ", month_names_list, 12, NameMatch{4, 6}},
      {"en", "SEPTEMBER 2024", month_names_list, 12, NameMatch{8, 9}},
      {"fr", "Août", month_names_list, 12, NameMatch{7, 5}},
      {"ar", "تشرين الأول 2024", month_names_list, 12, NameMatch{9, 21}},
      {"en", "", month_names_list, 12, std::nullopt},
      {"en", "Smarch", month_names_list, 12, std::nullopt},
      {"en", "Ma", month_names_list, 12, std::nullopt},
      // Lowering "İ" gives two characters; the bytes still come off the input.
      {"tr", "İ", month_names_list, 12, std::nullopt},
      // Turkish capitals: I is the capital of ı, İ of i.
      {"tr", "KASIM 2024", month_names_list, 12, NameMatch{10, 5}},
      {"tr", "EKİM 2024", month_names_list, 12, NameMatch{9, 5}},
      {"tr", "Ekim", month_names_list, 12, NameMatch{9, 4}},
      {"tr", "AĞUSTOS", month_names_list, 12, NameMatch{7, 8}},
      {"tr", "ÇARŞAMBA", weekday_names_list, 7, NameMatch{2, 10}},
      {"tr", "CUMARTESİ", weekday_names_list, 7, NameMatch{5, 10}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(match_longest_name(row.input, words(row.tag), row.first, row.count), row.want) << row.input;
}

TEST(CalendarWords, ConsumedBytesNeverExceedTheInput) {
  // "İ" lowers to "i" and a combining dot: "i̇" longer than the input's one character.
  const std::string input = "\xC4\xB0";
  for (const CalendarWords* w : {&words("en"), &words("tr")}) {
    // The window here is wider than a single list, so names and abbreviations compete in one
    // search.
    const std::optional<NameMatch> m = match_longest_name(input, *w, 0, 38);
    // No match is acceptable too. What matters is the bound: the lowered text has 3 bytes against
    // 2 in the input, and a caller that skips m->bytes would run past the end if the lowered
    // length were reported.
    if (m) {
      EXPECT_LE(m->bytes, input.size());
    }
  }
  // "ŞUBAT" in upper case matches the lower-case record.
  EXPECT_EQ(match_longest_name("ŞUBAT", words("tr"), month_names_list, 12), (NameMatch{1, 6}));
  // Dates with Turkish month names in capitals read as the recogniser reads them.
  for (const auto& [text, want] : {std::pair{"5 KASIM 2024", "2024-11-05"}, std::pair{"5 EKİM 2024", "2024-10-05"},
                                   std::pair{"5 kasım 2024", "2024-11-05"}, std::pair{"5 Ekim 2024", "2024-10-05"}}) {
    const std::optional<Instant> got = strptime_instant(text, "%d %B %Y", words("tr"));
    ASSERT_TRUE(got) << text;
    // Midnight without an offset is written as a bare date, and the first ten characters are that
    // date.
    EXPECT_EQ(format_instant(Instant{got->seconds, 0, std::nullopt}).substr(0, 10), want) << text;
  }
}

TEST(Strftime, Directives) {
  struct Row {
    const char* instant;
    const char* format;
    const char* tag;
    const char* want;
  };
  // Rows worth knowing before a change: a directive that isn't supported is copied as it stands,
  // as is a lone "%" at the end. In "%%d %B" the d is literal, yet Russian still takes the form
  // used with a day. %Z writes "UTC" for a zero or absent offset and nothing for another one. %s
  // ignores the offset: 10:00+02:00 is 08:00 UTC, hence 1715500800. 2021-01-03 is a Sunday in week
  // 53 of 2020, so %G gives 2020, %u 7 and %w 0.
  const Row rows[] = {
      {"2024-05-12", "%d %B %Y", "ru", "12 мая 2024"},
      {"2024-05-12", "%B %Y", "ru", "май 2024"},
      {"2024-05-12", "%d %B %Y", "en", "12 May 2024"},
      {"2024-05-12", "%B %Y", "en", "May 2024"},
      {"2024-05-12", "%%d %B", "ru", "%d мая"},
      {"2024-05-12", "%A %a %b", "de", "Sonntag So. Mai"},
      {"2024-05-12T10:00:00Z", "%Z %z", "en", "UTC +0000"},
      {"2024-05-12T10:00:00", "%Z %z", "en", "UTC +0000"},
      {"2024-05-12T10:00:00+05:30", "%Z %z", "en", " +0530"},
      {"2024-05-12T10:00:00-03:00", "%z %H", "en", "-0300 10"},
      {"2024-05-12T00:30:00Z", "%I %p", "en", "12 AM"},
      {"2024-05-12T12:30:00Z", "%I %p", "en", "12 PM"},
      {"2024-05-12T23:05:09Z", "%I:%M:%S %p %R %T", "en", "11:05:09 PM 23:05 23:05:09"},
      {"2024-05-12T10:00:00+02:00", "%s", "en", "1715500800"},
      {"1969-12-31T23:59:59Z", "%s", "en", "-1"},
      {"2024-05-12", "%Q%", "en", "%Q%"},
      {"2024-05-12", "%c%x%X%h%k%U%E%é", "en", "%c%x%X%h%k%U%E%é"},
      {"2024-12-31", "%j", "en", "366"},
      {"2023-01-01", "%j", "en", "001"},
      {"2021-01-03", "%G-W%V-%u", "en", "2020-W53-7"},
      {"2021-01-03", "%g %w %u", "en", "20 0 7"},
      {"2024-05-05", "%e|%D|%F", "en", " 5|05/05/24|2024-05-05"},
      {"2024-05-12", "a%nb%tc", "en", "a\nb\tc"},
      {"0099-03-01", "%Y %C %y", "en", "0099 00 99"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(strftime_instant(row.format, at(row.instant), words(row.tag)), row.want)
        << row.instant << " " << row.format;
  // Negative years: the sign counts in the width, the two-digit years stay non-negative.
  const auto year_start = [](std::int64_t year) { return Instant{days_from_civil(year, 3, 1) * 86'400, 0, {}}; };
  // The century is floored: -5 lies in century -1, and -5 - (-100) leaves 95 for %y.
  EXPECT_EQ(strftime_instant("%Y %C %y %F", year_start(-5), words("en")), "-005 -1 95 -005-03-01");
  EXPECT_EQ(strftime_instant("%y %C %G %g", year_start(-1), words("en")), "99 -1 -001 99");
  // Division that truncates would give -1 here; the floor of -150 / 100 is -2.
  EXPECT_EQ(strftime_instant("%Y %C", year_start(-150), words("en")), "-150 -2");
  // A year past four digits is written whole.
  EXPECT_EQ(strftime_instant("%Y", Instant{days_from_civil(12345, 1, 1) * 86'400, 0, {}}, words("en")), "12345");
  // A saturating wall clock still writes a bounded text.
  const std::string far = strftime_instant("%Y %s %z", Instant{std::numeric_limits<std::int64_t>::max(), 0, 600}, words("en"));
  EXPECT_LT(far.size(), 80U);
}

// Shows a reading as text so that a table row can state it. The offset is dropped before
// formatting to get the UTC time and then appended in minutes: "10:00:00+0200" becomes "08:00:00
// offset 120". A refusal stays nullopt, distinct from any text.
std::optional<std::string> read(std::string_view input, std::string_view format, std::string_view tag = "en") {
  const std::optional<Instant> got = strptime_instant(input, format, words(tag));
  if (!got) return std::nullopt;
  std::string out = format_instant(Instant{got->seconds, 0, std::nullopt});
  if (got->offset) out += " offset " + std::to_string(*got->offset);
  return out;
}

// Fields that the format doesn't name come from 1970-01-01T00:00:00, so "%H" alone yields a time
// on that day, and "%C" with 20 gives 2070 because the 70 of the default year stays. A weekday
// name must be readable but doesn't move the date: "Sonntag" still gives 1970-01-01, a Thursday.
TEST(Strptime, Directives) {
  struct Row {
    const char* input;
    const char* format;
    const char* tag;
    std::optional<std::string> want;  // UTC reading, then the offset read
  };
  const std::optional<std::string> none;
  const Row rows[] = {
      {"12/31/99", "%D", "en", "1999-12-31"},
      {"01/01/68", "%D", "en", "2068-01-01"},
      {"01/01/69", "%D", "en", "1969-01-01"},
      {"7 may 2024", "%d %b %Y", "en", "2024-05-07"},
      {"7 MAY 2024", "%d %B %Y", "en", "2024-05-07"},
      {"September", "%b", "en", "1970-09-01"},
      {"Sept. 5", "%b. %e", "en", "1970-09-05"},
      {"12 мая 2024", "%d %B %Y", "ru", "2024-05-12"},
      {"Sonnabend, 11. Mai 2024", "%A, %d. %B %Y", "de", "2024-05-11"},
      {"Sonntag", "%a", "de", "1970-01-01"},
      {"10:30 pm", "%I:%M %p", "en", "1970-01-01T22:30:00"},
      {"12:30 am", "%I:%M %p", "en", "1970-01-01T00:30:00"},
      {"12:30 PM", "%I:%M %p", "en", "1970-01-01T12:30:00"},
      {"00:30 am", "%I:%M %p", "en", none},
      {"13:30", "%I:%M", "en", none},
      {"11", "%I", "en", "1970-01-01T11:00:00"},
      {"14 pm", "%H %p", "en", "1970-01-01T14:00:00"},
      {"2024-05-12T10:00:00+0200", "%Y-%m-%dT%H:%M:%S%z", "en", "2024-05-12T08:00:00 offset 120"},
      {"2024-05-12T10:00:00-05:30", "%Y-%m-%dT%H:%M:%S%z", "en", "2024-05-12T15:30:00 offset -330"},
      {"2024-05-12T10:00:00Z", "%FT%T%z", "en", "2024-05-12T10:00:00 offset 0"},
      {"+02", "%z", "en", none},
      {"+2400", "%z", "en", none},
      {"+0060", "%z", "en", none},
      {"2024-02-30", "%Y-%m-%d", "en", none},
      {"2024-02-29", "%Y-%m-%d", "en", "2024-02-29"},
      {"2023-02-29", "%F", "en", none},
      {"2024-05-12 \t", "%Y-%m-%d", "en", "2024-05-12"},
      {" 2024-05-12", "%Y-%m-%d", "en", none},
      {"2024-05-12x", "%Y-%m-%d", "en", none},
      {"2024 -  05", "%Y - %m", "en", "2024-05-01"},
      {"2024-05", "%Y\u3000-%m", "en", "2024-05-01"},
      {"20", "%C", "en", "2070-01-01"},
      {"19 85", "%C %y", "en", "1985-01-01"},
      {"12345", "%Y", "en", none},
      {"0000", "%Y", "en", "0000-01-01"},
      {"9999-12-31 23:59:60", "%F %T", "en", "10000-01-01"},
      {"10:5", "%H:%M", "en", "1970-01-01T10:05:00"},
      {"24", "%H", "en", none},
      {"23:59:61", "%T", "en", none},
      {"100%", "%H%%", "en", none},
      {"10%", "%H%%", "en", "1970-01-01T10:00:00"},
      {"10", "%H%", "en", none},
      {"x", "x%n", "en", "1970-01-01"},
      {"", "", "en", "1970-01-01"},
      {"  ", "", "en", "1970-01-01"},
      {"x", "", "en", none},
      {"1715500800", "%s", "en", "2024-05-12T08:00:00"},
      {"1715500800 +0200", "%s %z", "en", "2024-05-12T08:00:00 offset 120"},
      {"-62167219200", "%s", "en", "0000-01-01"},
      {"-62167219201", "%s", "en", none},
      {"253402300799", "%s", "en", "9999-12-31T23:59:59"},
      {"253402300800", "%s", "en", none},
      {"9999999999999999999", "%s", "en", none},
      {"-9999999999999999999", "%s", "en", none},
      {"99999999999999999999", "%s", "en", none},
      {"-", "%s", "en", none},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.input, row.format, row.tag), row.want) << row.input << " " << row.format;
  // The writer knows several of these, such as %j and %V, but the reader refuses the whole format
  // when it meets one, rather than skipping a field.
  for (const char* format : {"%Z", "%j", "%u", "%w", "%G", "%g", "%V", "%c", "%x", "%X", "%Q"})
    EXPECT_EQ(read("1", format), std::nullopt) << format;
}

TEST(Strptime, ReadsWhatStrftimeWrites) {
  // Holds a full date, time and offset, so nothing is left to the defaults and the whole Instant
  // can be compared.
  const char* format = "%A %d %B %Y %H:%M:%S %z";
  for (const char* tag : {"en", "zh", "es", "ar", "pt", "ru", "ja", "de", "fr", "tr", "it"}) {
    for (const char* instant : {"2024-01-01T00:00:00+01:00", "1999-09-30T23:59:59-05:00", "2024-02-29T12:00:00Z",
                                "2000-12-31T06:07:08+14:00"}) {
      const Instant want = at(instant);
      const std::string text = strftime_instant(format, want, words(tag));
      EXPECT_EQ(strptime_instant(text, format, words(tag)), want) << tag << " " << text;
    }
  }
  // %s carries no offset, so the reading is expected with nullopt although this instant was parsed
  // with offset 0.
  const Instant epoch = at("2024-05-12T08:00:00Z");
  EXPECT_EQ(strptime_instant(strftime_instant("%s", epoch, words("en")), "%s", words("en")),
            (Instant{epoch.seconds, 0, std::nullopt}));
}

// Random formats and inputs over the directive alphabet, with cut UTF-8: the
// reader answers or refuses and the writer stays bounded (the sanitizers watch).
TEST(Strptime, RandomTextsNeverBreakTheReader) {
  // The repeated "%" makes directives more frequent. Picking single bytes from the two-byte
  // sequences at the end is what produces cut characters.
  const std::string alphabet = "%%%YmdHMSzsCyDFTIpbBaAen t:/-+Z09 1\xD0\xBC\xD0\xB0\xD1\x8F\xC4\xB0";
  // A fixed seed repeats the same texts in each run, so a failure can be reproduced. It must not
  // be zero, since these shifts and xors would then yield zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 20'000; ++round) {
    std::string format, input;
    for (std::uint64_t n = next() % 12; n > 0; --n) format.push_back(alphabet[next() % alphabet.size()]);
    for (std::uint64_t n = next() % 24; n > 0; --n) input.push_back(alphabet[next() % alphabet.size()]);
    const CalendarWords& w = words(round % 2 == 0 ? "ru" : "tr");
    if (const std::optional<Instant> got = strptime_instant(input, format, w)) {
      // One day of slack on either side covers the offset: 0000-01-01T00:00 at +23:59 lies 86,340
      // seconds before the first bound, which is less than 86,400.
      EXPECT_GE(got->seconds, -62'167'219'200 - 86'400) << input << " | " << format;
      EXPECT_LT(got->seconds, 253'402'300'800 + 86'400) << input << " | " << format;
    }
    // The cast turns random bits into counts over the full signed range, so the wall clock near
    // the limits is exercised too. The + 1 gives an empty format a bound of 1 instead of 0.
    EXPECT_LE(strftime_instant(format, Instant{static_cast<std::int64_t>(next()), 0, {}}, w).size(),
              40 * format.size() + 1);
    if (const std::optional<NameMatch> m = match_longest_name(input, w, 0, 38)) {
      EXPECT_LE(m->bytes, input.size());
    }
  }
}

}  // namespace
}  // namespace nilvo

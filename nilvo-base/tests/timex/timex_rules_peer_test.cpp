// The generated timex rule patterns read by a second front end of the same
// engine: PCRE2's own pcre2test (interpreter, no JIT) must find the same
// leftmost match as the compiled rule sets, for every rule of every language
// over sample sentences. It sits here, above nilvo-time, for the shared tool check.

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

struct Samples {
  const char* code;
  std::vector<std::string> texts;
};

const Samples samples[] = {
    {"en",
     {"On Monday, the 5th of May, 2024 at 7:05 pm we met 5 days ago",
      "twenty-one minutes past ten in the evening, next week, the day after tomorrow", "Sept. 3rd 1999"}},
    {"zh", {"2024年5月3日下午3点半，三天后", "下个星期一 两个小时", "礼拜天晚上"}},
    {"es", {"el 5 de mayo de 2024 a las 3 de la tarde, hace dos semanas", "pasado mañana, el lunes próximo"}},
    {"ar", {"في 5 مايو 2024 بعد ثلاثة أيام", "الأسبوع الماضي لمدة واحد وعشرون يوما"}},
    {"pt", {"5 de maio de 2024 às 15:30, há dois dias", "na próxima segunda-feira durante vinte e uma horas"}},
    {"ru", {"в понедельник, 5 мая 2024 года в половине третьего", "через два дня, на прошлой неделе, 5 сент."}},
    {"ja", {"2024年5月3日午後3時半、三日後", "来週の月曜日に二十一日間"}},
    {"de", {"am 5. Mai 2024 um 15 Uhr, vor drei Tagen", "übermorgen am nächsten Montag, einundzwanzig Jahre"}},
    {"fr", {"le lundi 5 mai 2024 à 15 heures et demie, il y a trois jours", "midi moins dix, la semaine prochaine"}},
    {"tr", {"5 Mayıs 2024 saat 15:30, üç gün önce", "gelecek pazartesi on bir gün boyunca"}},
    {"it", {"il 5 maggio 2024 alle 15:30, tre giorni fa", "dopodomani, il lunedì prossimo per ventotto anni"}},
};

// pcre2test's way of printing a matched text: characters outside printable
// ASCII as \x{hex}.
std::string as_pcre2test_prints(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\x{%x}", static_cast<unsigned>(c));
      out += hex;
    }
    i += n;
  }
  return out;
}

TEST(TimexRulesPeer, Pcre2testFindsTheSameMatches) {
  NILVO_NEED_TOOL("pcre2test", "pcre2-utils");
  const std::string input = ::testing::TempDir() + "timex_rules_peer.in";
  std::ofstream file(input, std::ios::binary);
  std::vector<std::optional<std::string>> ours;
  std::size_t patterns = 0;
  for (const Samples& sample : samples) {
    const TimexLocale& locale = *timex_locale(sample.code);
    const std::vector<std::string> texts = timex_rule_patterns(locale, *calendar_words_for_locale(sample.code));
    const auto set = timex_rules_for_locale(sample.code);
    ASSERT_EQ(texts.size(), set->rules.size()) << sample.code;
    for (std::size_t r = 0; r < texts.size(); ++r) {
      ASSERT_EQ(texts[r].find('`'), std::string::npos) << texts[r];
      file << '`' << texts[r] << "`i,utf,ucp,match_invalid_utf\n";
      ++patterns;
      for (const std::string& text : sample.texts) {
        file << "    " << text << "\n";
        TimexRuleMatch match;
        if (search_timex_rule(set->rules[r], text, 0, match) == TimexSearch::found)
          ours.emplace_back(as_pcre2test_prints(std::string_view(text).substr(match.begin, match.end - match.begin)));
        else
          ours.emplace_back(std::nullopt);
      }
      file << "\n";
    }
  }
  file.close();
  EXPECT_EQ(patterns, 482u + 11);

  std::FILE* pipe = popen(("pcre2test -q '" + input + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  std::remove(input.c_str());
  ASSERT_EQ(pclose(pipe), 0) << output.substr(0, 2000);

  std::vector<std::optional<std::string>> peer;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string_view line(output.data() + start, end - start);
    if (line.starts_with(" 0: ")) peer.emplace_back(std::string(line.substr(4)));
    if (line == "No match") peer.emplace_back(std::nullopt);
    ASSERT_FALSE(line.starts_with("Failed")) << line;
    start = end + 1;
  }
  ASSERT_EQ(peer.size(), ours.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], peer[i]) << "subject " << i;
    matches += ours[i] ? 1 : 0;
  }
  EXPECT_GT(matches, 120u);  // the samples exercise the rows, not only their misses
}

}  // namespace
}  // namespace nilvo

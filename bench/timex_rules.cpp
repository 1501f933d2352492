// The one-time cost of the timex rules beside the cost it pays for: building
// (and compiling) all eleven rule sets, then every English rule's successive
// matches over 1 MB of English prose, the scan a recogniser makes per megabyte.
//
//   nilvo-timex-rules-bench [megabytes]   (default 1)

#include "bench/best_of.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
  const char* codes[] = {"en", "zh", "es", "ar", "pt", "ru", "ja", "de", "fr", "tr", "it"};
  std::size_t rules = 0;
  const double build = nilvo::bench::best_of_three([&] {
    rules = 0;
    for (const char* code : codes)
      rules += nilvo::build_timex_rules(*nilvo::timex_locale(code), *nilvo::calendar_words_for_locale(code))
                   .rules.size();
  });

  const std::string sentence =
      "On Monday, the 5th of May 2024, we met at half past ten in the evening; three days later, "
      "a week before the meeting, nothing much happened for twenty-one minutes. ";
  std::string text;
  while (text.size() < static_cast<std::size_t>(megabytes * 1'000'000)) text += sentence;
  const auto en = nilvo::timex_rules_for_locale("en");
  std::size_t matches = 0;
  const double scan = nilvo::bench::best_of_three([&] {
    matches = 0;
    for (const nilvo::TimexRule& rule : en->rules) {
      nilvo::TimexRuleMatch match;
      for (std::size_t from = 0; from <= text.size() &&
                                 nilvo::search_timex_rule(rule, text, from, match) == nilvo::TimexSearch::found;) {
        ++matches;
        from = match.end > from ? match.end : from + 1;
      }
    }
  });
  std::printf("build all 11 rule sets (%zu rules): %.3f s\n", rules, build);
  std::printf("English rules over %.1f MB: %.3f s (%zu matches)\n", text.size() / 1e6, scan, matches);
  return 0;
}

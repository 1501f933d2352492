// The timex recogniser over 1, 10 and 50 MB of English and of Chinese text,
// beside the rule scans alone (every rule's successive matches over the folded
// text): the recogniser should grow linearly and stay within 1.2x of the scans.
//
//   nilvo-timex-bench [megabytes...]   (default 1 10 50)

#include "bench/best_of.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Appends whole sentences until the size is reached, so the text may run over by less than one
// sentence and never ends inside a multi-byte character.
std::string text_of(const std::string& sentence, double megabytes) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(megabytes * 1'000'000)) text += sentence;
  return text;
}

std::size_t scan_only(const nilvo::TimexRuleSet& set, const std::string& text) {
  // Folding happens once per call and inside the timed region, so the scan figure includes it.
  const std::string folded = nilvo::fold_timex_text(text);
  std::size_t matches = 0;
  nilvo::TimexRuleMatch match;
  // Each rule scans the whole text from the start by itself, so a stretch matched by two rules
  // counts twice. Any result other than found ends that rule's scan.
  for (const nilvo::TimexRule& rule : set.rules)
    for (std::size_t from = 0; nilvo::search_timex_rule(rule, folded, from, match) == nilvo::TimexSearch::found;) {
      ++matches;
      // Resumes where the match ended, or one byte further on when the match did not move past
      // from. With from at 40, a match ending at 52 resumes at 52, and an empty one at 40 resumes
      // at 41; without that step the loop would never end.
      from = match.end > from ? match.end : from + 1;
    }
  return matches;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {1, 10, 50};
  const struct {
    const char* code;
    std::string sentence;
  } languages[] = {
      {"en", "On Monday, the 5th of May 2024, we met at half past ten in the evening; three days later, "
             "a week before the meeting, nothing much happened for twenty-one minutes. "},
      {"zh", "我们在2024年5月3日见面，三天后又在下午三点半见了一次，那天晚上下雨了。"},
  };
  for (const auto& language : languages) {
    // Fetched before the clock starts and shared by both measurements, so neither figure includes
    // getting the rules.
    const auto set = nilvo::timex_rules_for_locale(language.code);
    for (double megabytes : sizes) {
      const std::string text = text_of(language.sentence, megabytes);
      std::size_t scanned = 0, found = 0;
      const double scan = nilvo::bench::best_of_three([&] { scanned = scan_only(*set, text); });
      const double recognise =
          nilvo::bench::best_of_three([&] { found = nilvo::recognize_timex_with(*set, text).size(); });
      // The size shown is the text's real length, not the one asked for. A ratio of 1.20 means the
      // recogniser took a fifth longer than the scans.
      std::printf("%s %6.1f MB: rule scans %.3f s (%zu matches), recogniser %.3f s (%zu expressions), ratio %.2f\n",
                  language.code, text.size() / 1e6, scan, scanned, recognise, found, recognise / scan);
    }
  }
  return 0;
}

// The collation tables' lookups: every code point looked up 100 times in the
// base table (page index and slot below U+40000, a binary search above) and
// in the fold table; then sorting words of Latin and Cyrillic letters under
// the root order, cs and ru, whose time per comparison should stay flat as
// the list grows (n log n), each beside ICU's collator of the same locale at
// the secondary level (case order off, as here) sorting the same list. Best of
// three. Prints figures, asserts nothing.
//
//     nilvo-collation-bench [words]

#include "bench/best_of.hpp"
#include "farnesk/src/collator/collator.hpp"
#include "farnesk/src/table/table.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Words of 3 to 9 letters drawn from a Latin and Cyrillic alphabet with case and accents.
std::vector<std::string> words(std::size_t count) {
  const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzáčéěíňóřšťúůýžABCHČabвгдеёжзийклмнопрстуфхцчшщыэюяЁЖ";
  std::mt19937 rng(7);
  std::vector<std::string> out(count);
  for (std::string& w : out) {
    const std::size_t length = 3 + rng() % 7;
    for (std::size_t i = 0; i < length; ++i) nilvo::append_utf8(w, letters[rng() % letters.size()]);
  }
  return out;
}

// The best of three sorts of a copy of the list, in nanoseconds a comparison.
template <typename Less>
double ns_a_comparison(const std::vector<std::string>& list, Less less, std::size_t& comparisons) {
  const double seconds = nilvo::bench::best_of_three([&] {
    std::vector<std::string> sorted = list;
    comparisons = 0;
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      ++comparisons;
      return less(a, b);
    });
  });
  return seconds / double(comparisons) * 1e9;
}

void sort_bench(const char* locale, std::size_t count) {
  using namespace nilvo::farnesk;
  std::expected<Collator, CollatorError> collator = root_collator();
  if (std::string_view(locale) != "root") {
    CollatorOptions options = collator_options(locale);
    options.allow_approximate = true;
    collator = build_collator(std::move(options));
  }
  if (!collator) {
    std::printf("%s: no collator\n", locale);
    return;
  }
  const std::vector<std::string> list = words(count);
  std::size_t comparisons = 0;
  const double ours = ns_a_comparison(
      list, [&](const std::string& a, const std::string& b) { return collator_compare(*collator, a, b) < 0; },
      comparisons);
  std::printf("sort %zu words under %s: %.3f s, %.1f ns a comparison (%zu comparisons, n log2 n = %.0f)\n", count,
              locale, ours * comparisons / 1e9, ours, comparisons, count * std::log2(double(count)));
  UErrorCode status = U_ZERO_ERROR;
  UCollator* icu = ucol_open(std::string_view(locale) == "root" ? "" : locale, &status);
  if (U_FAILURE(status)) {
    std::printf("  ICU %s: %s\n", locale, u_errorName(status));
    return;
  }
  ucol_setStrength(icu, UCOL_SECONDARY);
  const double theirs = ns_a_comparison(
      list,
      [&](const std::string& a, const std::string& b) {
        UErrorCode compared = U_ZERO_ERROR;
        return ucol_strcollUTF8(icu, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &compared) == UCOL_LESS;
      },
      comparisons);
  ucol_close(icu);
  std::printf("  ICU ucol_strcollUTF8: %.3f s, %.1f ns a comparison; ratio %.2fx\n", theirs * comparisons / 1e9, theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nilvo::farnesk;
  const BaseTable& base = load_collation_base();
  const FoldTable& fold = load_collation_fold();
  constexpr std::uint32_t kCodePoints = 0x110000;
  constexpr int kRounds = 100;
  std::uint64_t sink = 0;
  const double base_seconds = nilvo::bench::best_of_three([&] {
    for (int round = 0; round < kRounds; ++round)
      for (std::uint32_t cp = 0; cp < kCodePoints; ++cp)
        if (std::optional<ElementRun> run = base_elements(base, cp)) sink += run->size();
  });
  const double fold_seconds = nilvo::bench::best_of_three([&] {
    for (int round = 0; round < kRounds; ++round)
      for (std::uint32_t cp = 0; cp < kCodePoints; ++cp) sink += fold_code_point(fold, cp);
  });
  const double lookups = double{kCodePoints} * kRounds;
  std::printf("base_elements: %.2f ns a lookup (%.3f s for %.0f)\n", base_seconds / lookups * 1e9, base_seconds, lookups);
  std::printf("fold_code_point: %.2f ns a lookup (%.3f s for %.0f)\n", fold_seconds / lookups * 1e9, fold_seconds, lookups);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  for (const char* locale : {"root", "cs", "ru"})
    for (std::size_t n = count / 100; n <= count; n *= 10) sort_bench(locale, n);
}

// The collation tables' lookups: every code point looked up 100 times in the
// base table (page index and slot below U+40000, a binary search above) and
// in the fold table, best of three. Prints figures, asserts nothing.
//
//     nilvo-collation-bench

#include "bench/best_of.hpp"
#include "farnesk/src/table/table.hpp"

#include <cstdint>
#include <cstdio>

int main() {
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
}

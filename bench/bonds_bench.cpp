// Bonded sentence splitting against the Unicode sentence boundaries alone:
// generated English prose with abbreviations (default 100 MB), split with the
// built-in English list and with the list plus a few patterns, beside ICU's
// sentence iterator over the same text; then prefixes of 1/8 to all of it,
// where a flat time per byte shows linear growth. Prints figures, asserts
// nothing.
//
//     nilvo-bonds-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "kavritulo/src/split/split.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;
namespace k = nilvo::kavritulo;

namespace {

std::string prose(std::size_t bytes) {
  static const char* const pieces[] = {
      "Mr. Smith met Dr. Brown at noon. ",
      "They talked about the report, e.g. its figures, for an hour. ",
      "Approx. ten people came. ",
      "The meeting ended at 5 p.m. and everyone went home! ",
      "Was it worth it? ",
      "Mrs. Jones said so in Vol. 2 of her diary.\n\n",
      "Prices rose by approx. 3%, i.e. more than expected. ",
  };
  std::string text;
  text.reserve(bytes + 128);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += pieces[(i * 5 + i / 7) % 7];
  return text;
}

k::SentenceBondRules rules_of(std::string_view text) {
  std::vector<std::filesystem::path> stack;
  auto parsed = k::parse_bond_rules(text, std::nullopt, stack);
  if (!parsed) {
    std::fprintf(stderr, "rules: %s\n", parsed.error().message().c_str());
    std::exit(1);
  }
  return std::move(*parsed);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string text = prose(megabytes * 1000000);
  const double mb = static_cast<double>(text.size()) / 1e6;
  const k::SentenceBondRules en = rules_of("#!cldr en\n");
  const k::SentenceBondRules with_patterns = rules_of("#!cldr en\nDr.\n/e\\.g\\.\\s/\n/i\\.e\\.\\s/\n/\\d p\\.m\\. /\n");

  std::size_t count = 0;
  const double icu = best_of_three([&] { count = nilvo::sentence_boundary_segments(text).size(); });
  std::printf("%-32s %8.1f MB %9.3f s %8.1f MB/s  (%zu sentences)\n", "ICU sentence iterator", mb, icu, mb / icu, count);
  const double plain = best_of_three([&] { count = k::split_sentences(en, text).size(); });
  std::printf("%-32s %8.1f MB %9.3f s %8.1f MB/s  (%zu sentences, %.2fx ICU)\n", "split_sentences, en list", mb, plain,
              mb / plain, count, plain / icu);
  const double patterned = best_of_three([&] { count = k::split_sentences(with_patterns, text).size(); });
  std::printf("%-32s %8.1f MB %9.3f s %8.1f MB/s  (%zu sentences, %.2fx ICU)\n", "split_sentences, en + patterns", mb,
              patterned, mb / patterned, count, patterned / icu);

  std::printf("\ngrowth: split_sentences with the en list over a prefix\n");
  for (const std::size_t part : {8, 4, 2, 1}) {
    const std::string_view prefix = std::string_view(text).substr(0, text.size() / part);
    const double seconds = best_of_three([&] { k::split_sentences(en, prefix); });
    std::printf("%12zu bytes %9.3f s %8.2f ns/byte\n", prefix.size(), seconds, seconds * 1e9 / prefix.size());
  }
  return 0;
}

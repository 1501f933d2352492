// Type checks of the notation: values of every standard type, then five
// standard types and a union of four members, at 10^5 and 10^6 values. The
// time per value stays flat when checking is linear; the pattern visits per
// check show each candidate costs one simulation and no resolution. Prints
// figures, asserts nothing.
//
//     nilvo-tulm-check-bench

#include "bench/best_of.hpp"
#include "tulm/src/schema/schema.hpp"

#include <cstdio>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;

namespace {

struct Sample {
  const char* annotation;
  const char* value;
};

}  // namespace

int main() {
  const Sample standard[] = {
      {"!int", "-1234567"},
      {"!float", "6.02214076e23"},
      {"!bool", "false"},
      {"!null", ""},
      {"!b64", "SGVsbG8gd29ybGQ"},
      {"!std/enc/json", "eyJhIjoxfQ"},
      {"!std/net/uri", "https://user@[2001:db8::1]:8443/a/b?q=1#top"},
      {"!std/net/url", "http://example.com/path/to/page.html"},
      {"!std/net/hostname", "mail.example.co.uk"},
      {"!std/net/port", "8080"},
      {"!std/net/email", "someone@example.org"},
      {"!std/num/inf", "-inf"},
      {"!std/math/complex", "1.5e3-2i"},
      {"!std/time/datetime", "2026-07-03T21:00:00.125+02:00"},
      {"!std/time/localdatetime", "2026-07-03 21:00:00"},
      {"!std/time/date", "2026-07-03"},
      {"!std/time/time", "21:00:00.5"},
  };
  const Sample mixed[] = {
      {"!int", "42"},
      {"!std/net/port", "443"},
      {"!std/net/hostname", "a.b.c"},
      {"!std/time/datetime", "2026-07-03T19:00:00Z"},
      {"!std/math/complex", "1+2i"},
      {"!std/num/nan|float|std/num/inf|int", "inf"},
  };
  nilvo::Resolver context;
  std::printf("%-42s %10s %12s %12s\n", "type", "values", "ns/value", "visits/value");
  const auto run = [&](const Sample& sample, std::size_t count) {
    nilvo::UnionChecker checker(context);
    const nilvo::Annotation annotation = *nilvo::parse_annotation(sample.annotation);
    nilvo::TypePatternStats stats;
    std::size_t accepted = 0;
    const double seconds = best_of_three([&] {
      stats = {};
      accepted = 0;
      for (std::size_t i = 0; i < count; ++i) accepted += checker.choose(annotation, sample.value, &stats).has_value();
    });
    std::printf("%-42s %10zu %12.1f %12.1f%s\n", sample.annotation, count, seconds * 1e9 / count,
                static_cast<double>(stats.visits) / count, accepted == count ? "" : "  (refused)");
  };
  for (const Sample& sample : standard) run(sample, 1'000'000);
  std::printf("\ngrowth: five standard types and a union of four\n");
  for (const std::size_t count : {100'000, 1'000'000})
    for (const Sample& sample : mixed) run(sample, count);
}

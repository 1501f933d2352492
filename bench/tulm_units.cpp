// Unit expressions parsed, normalised and converted to base units, many times
// over a mix of built-in, prefixed, data and library units: the time per
// expression at two counts shows the cost is linear.
//
//   nilvo-tulm-units-bench [count]   (default 1000000)

#include "tulm/src/unit/unit.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* expressions[] = {
    "km/h", "kg*m^2/s^3", "MB/s", "KiB", "mg", "dam", "kW*h", "uF", "furlong/s", "nmi/h", "1/s", "Pa", "kbps",
};

void run(long count) {
  const nilvo::UnitTable library{{"furlong", {"m", "201.168", std::nullopt, std::nullopt}}};
  std::size_t checksum = 0;
  const auto start = Clock::now();
  for (long k = 0; k < count; ++k) {
    const char* text = expressions[static_cast<std::size_t>(k) % std::size(expressions)];
    if (const auto normal = nilvo::normalize_unit_expression(text)) checksum += normal->size();
    if (const auto si = nilvo::si_unit_of(text, library)) checksum += si->second.size();
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%9ld expressions: %.1f ns each  [%zu]\n", count, took * 1e9 / count, checksum);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  run(count / 10);
  run(count);
}

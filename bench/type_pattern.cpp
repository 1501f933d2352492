// Values matched against ten library patterns, compiled once, beside RE2 on
// the same bodies (all ten mean the same in both): the time per value at two
// counts shows the cost is linear, and the ratio to RE2 is printed per run.
// One pathological body over growing values shows no exponential turn.
//
//   nilvo-type-pattern-bench [count]   (default 1000000)

#include "tulm/src/rex/rex.hpp"

#include <re2/re2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* bodies[] = {
    "^-?[0-9]+$",
    "^[0-9a-fA-F]+$",
    "^[a-z][a-z0-9-]*$",
    "^\\d{4}-\\d{2}-\\d{2}$",
    "^[A-Za-z0-9_.+-]+@[A-Za-z0-9-]+\\.[A-Za-z.]+$",
    "^(true|false)$",
    "^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$",
    "^[A-Z]{3}$",
    "^(\\+|-)?[0-9]+(\\.[0-9]+)?$",
    "^[^ ]+$",
};

constexpr const char* values[] = {
    "12345", "-7", "deadBEEF", "host-name-1", "2024-05-12", "user.name+tag@example.org", "true", "192.168.10.1",
    "EUR", "-3.25", "no spaces here", "x",
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void run(long count) {
  std::vector<nilvo::TypePattern> ours;
  std::vector<std::unique_ptr<re2::RE2>> theirs;
  for (const char* body : bodies) {
    ours.push_back(*nilvo::compile_type_pattern(body));
    theirs.push_back(std::make_unique<re2::RE2>(body));
  }
  std::size_t checksum = 0;
  auto start = Clock::now();
  for (long k = 0; k < count; ++k) {
    const std::size_t p = static_cast<std::size_t>(k) % std::size(bodies);
    checksum += nilvo::type_pattern_is_match(ours[p], values[static_cast<std::size_t>(k) % std::size(values)]);
  }
  const double mine = seconds_since(start);
  start = Clock::now();
  for (long k = 0; k < count; ++k) {
    const std::size_t p = static_cast<std::size_t>(k) % std::size(bodies);
    checksum += re2::RE2::PartialMatch(values[static_cast<std::size_t>(k) % std::size(values)], *theirs[p]);
  }
  const double re2_time = seconds_since(start);
  std::printf("%9ld values: type patterns %.1f ns, RE2 %.1f ns (%.2fx)  [%zu]\n", count, mine * 1e9 / count,
              re2_time * 1e9 / count, mine / re2_time, checksum);
}

void pathological() {
  const auto pattern = *nilvo::compile_type_pattern("(a|aa)*b");
  for (std::size_t length : {1000UL, 10000UL, 100000UL, 1000000UL}) {
    const std::string value(length, 'a');
    const auto start = Clock::now();
    const bool matched = nilvo::type_pattern_is_match(pattern, value);
    std::printf("(a|aa)*b over %7zu characters: %.1f ns per character  [%d]\n", length,
                seconds_since(start) * 1e9 / static_cast<double>(length), matched);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  run(count / 10);
  run(count);
  pathological();
}

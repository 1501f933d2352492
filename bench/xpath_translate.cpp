// The XPath bridge alone: generated expressions of 10, 100 and 1000 steps (each step a name,
// an attribute predicate or a position, every tenth a descendant step) and unions of 10 to
// 1000 such paths, translated into query text. Prints the best of 25 translations per size
// and the time per step or per path, which stays flat when the translation is linear; no
// peer (lxml evaluates XPath, it does not translate it). Prints figures, asserts nothing.
//
//     cmake --build build/bench --target nilvo-xpath-bench && build/bench/bench/nilvo-xpath-bench

#include "nilvo-xpath/src/lib/xpath.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One location path of `steps` steps.
std::string path_of(std::size_t steps, std::size_t seed) {
  std::string out;
  for (std::size_t i = 0; i < steps; ++i) {
    out += (i % 10 == 9) ? "//" : "/";
    out += "step" + std::to_string((seed + i) % 97);
    switch ((seed + i) % 4) {
      case 0: out += "[@lang = 'en' and contains(title, \"x\")]"; break;
      case 1: out += "[2]"; break;
      case 2: out += "[starts-with(@code, 'a.b') or not(price > 3)]"; break;
      default: break;
    }
  }
  return out;
}

// The best of 25 translations, in seconds; a failed one is reported and ends the run.
double best_translation(const std::string& source, std::size_t& written) {
  double best = 1e300;
  for (int i = 0; i < 25; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto result = nilvo::translate_xpath(source);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!result) {
      std::fprintf(stderr, "translation failed: %s\n", result.error().display().c_str());
      std::exit(1);
    }
    written = result->query.size();
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%-12s %10s %12s %14s\n", "expression", "chars", "ms", "ns per unit");
  for (std::size_t steps : {10, 100, 1000, 10000}) {
    const std::string source = path_of(steps, 0);
    std::size_t written = 0;
    const double seconds = best_translation(source, written);
    const std::string label = std::to_string(steps) + " steps";
    std::printf("%-12s %10zu %12.3f %14.1f\n", label.c_str(), source.size(), seconds * 1e3,
                seconds * 1e9 / static_cast<double>(steps));
  }
  for (std::size_t paths : {10, 100, 1000}) {
    std::string source;
    for (std::size_t p = 0; p < paths; ++p) {
      if (p > 0) source += " | ";
      source += path_of(5, p);
    }
    std::size_t written = 0;
    const double seconds = best_translation(source, written);
    const std::string label = std::to_string(paths) + " paths";
    std::printf("%-12s %10zu %12.3f %14.1f\n", label.c_str(), source.size(), seconds * 1e3,
                seconds * 1e9 / static_cast<double>(paths));
  }
  return 0;
}

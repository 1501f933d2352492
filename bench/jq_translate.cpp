// The jq bridge alone: generated pipelines of 10 to 10^4 stages and paths of
// 10 to 10^4 segments translated into query text, the best of several runs.
// The time per byte stays flat when the translation is linear. Prints
// figures, asserts nothing; bench/jq_translate.py builds and runs it.
//
//     nilvo-jq-bench

#include "nilvo-jq/src/lib/jq.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// `.k0 | select(.v > 0) | .k2 | …`, ending in `| length`.
std::string pipeline(std::size_t stages) {
  std::string out;
  for (std::size_t i = 0; i + 1 < stages; ++i) {
    if (i > 0) out += " | ";
    if (i % 2 == 0) {
      out += ".k" + std::to_string(i);
    } else {
      out += "select(.v > " + std::to_string(i) + " and (.w == \"x\" or has(\"y\")))";
    }
  }
  return out + " | length";
}

// `.s0["key 1"][2][]?.s4…`: names, quoted keys, indexes, iterations and optionals.
std::string path(std::size_t segments) {
  std::string out;
  for (std::size_t i = 0; i < segments; ++i) {
    switch (i % 4) {
      case 0: out += ".s" + std::to_string(i); break;
      case 1: out += "[\"key " + std::to_string(i) + "\"]"; break;
      case 2: out += "[" + std::to_string(i) + "]"; break;
      default: out += "[]?"; break;
    }
  }
  return out;
}

void run(const char* name, std::size_t size, const std::string& filter) {
  double best = 1e300;
  std::size_t written = 0;
  std::string outcome = "ok";
  const int repeats = size >= 1000 ? 5 : 200;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
      auto translated = nilvo::translate_jq(filter);
      if (!translated) {
        outcome = translated.error().display();
      } else {
        written = translated->query.size();
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / repeats);
  }
  std::printf("%-24s %8zu %10zu %12zu %12.6f %10.2f  %s\n", name, size, filter.size(), written, best,
              best * 1e9 / static_cast<double>(filter.size()), outcome.c_str());
}

}  // namespace

int main() {
  std::printf("%-24s %8s %10s %12s %12s %10s  %s\n", "benchmark", "n", "bytes", "query bytes", "seconds", "ns/byte",
              "outcome");
  for (std::size_t n : {10, 100, 1000, 10000}) run("jq pipeline stages", n, pipeline(n));
  for (std::size_t n : {10, 100, 1000, 10000}) run("jq path segments", n, path(n));
}

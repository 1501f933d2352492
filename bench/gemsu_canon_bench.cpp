// The canonical form over generated documents: brudenswak dictionaries of
// 12,500 to 100,000 autonym entries (one in ten a homograph numbered by the
// pass), and vendasorik tables of 125 to 1,000 shorthand rows of 100 cells.
// A flat time per entry or row shows linear growth; no peer canonicalises
// this form. Prints figures, asserts nothing.
//
//     nilvo-gemsu-canon-bench

#include "gemsu/src/kanonizo/kanonizo.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::string dictionary(std::size_t entries) {
  std::string text = "@@@!brudenswak\n";
  for (std::size_t i = 0; i < entries; ++i) {
    const bool homograph = i % 10 == 0;
    const std::string word = "word" + std::to_string(homograph ? i / 10 : i);
    for (int h = 0; h < (homograph ? 2 : 1); ++h) {
      text += homograph ? "@!() " + word + " x\n" : "@! " + word + "\n";
      text += "@:(1) A sense.\nThe definition of " + word + ".\n:@\n!@\n";
    }
  }
  return text;
}

std::string table(std::size_t rows) {
  std::string text = "@@@!vendasorik\n@+\n";
  for (std::size_t r = 0; r <= rows; ++r) {
    for (int c = 0; c < 100; ++c) text += (c ? " | c" : "c") + std::to_string(c);
    text += r == 0 ? "\n---\n" : "\n";
  }
  return text + "+@\n";
}

void measure(const char* what, std::size_t count, const std::string& text) {
  auto parsed = g::parse_source(text, "bench.gvx");
  if (!parsed) {
    std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
    std::exit(1);
  }
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    g::GemsuDocument copy = parsed->document;
    const auto start = std::chrono::steady_clock::now();
    auto done = g::canonicalize(copy, parsed->dialektos, ".");
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    if (!done) {
      std::fprintf(stderr, "%s\n", done.error().message().c_str());
      std::exit(1);
    }
    best = std::min(best, t.count());
  }
  std::printf("%-10s %8zu: %8.1f ms, %.3f us each\n", what, count, best * 1e3, best * 1e6 / static_cast<double>(count));
}

}  // namespace

int main() {
  for (std::size_t n = 12500; n <= 100000; n *= 2) measure("entries", n, dictionary(n));
  for (std::size_t rows = 125; rows <= 1000; rows *= 2) measure("table rows", rows, table(rows));
}

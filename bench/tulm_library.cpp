// The tulm library loaders over generated type and unit libraries of 1,000,
// 10,000 and 100,000 definitions, each beside lexing the same text: the time
// per definition at each count shows the growth, and the ratio to lexing what
// the loader adds to the lexer's pass.
//
//   nilvo-tulm-library-bench [definitions]   (default 10000; 100000 at most)

#include "bench/best_of.hpp"
#include "tulm/src/lexer/lexer.hpp"
#include "tulm/src/library/library.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Patterns, ranges, enumerations, orderings and derived types, in blocks.
std::string type_text(std::size_t count) {
  std::string text = ".!sulm 1 bench/types\n# generated\n";
  for (std::size_t k = 0; k < count; ++k) {
    const std::string n = std::to_string(k);
    switch (k % 4) {
      case 0: text += "/^[a-z]+" + n + "$/ #[1,64] ..lex\n"; break;
      case 1: text += "!int\n[0," + n + "] ..num\n"; break;
      case 2: text += "{a" + n + ",b,c}\n"; break;
      default: text += "!bench/types/t" + std::to_string(k - 1) + "\n"; break;
    }
    text += "&t" + n + "=\n";
  }
  return text;
}

// A unit name of letters only for each number: "b", "c", ..., "ba", ...
std::string letters(std::size_t k) {
  std::string name;
  do {
    name += static_cast<char>('a' + k % 26);
    k /= 26;
  } while (k > 0);
  return name;
}

// Factors and fractions over metres and speeds, every fifth entry an alias of
// the unit above it.
std::string unit_text(std::size_t count) {
  std::string text = ".!fulm 1 bench/units\n$ @currency\n&~EUR=\n";
  for (std::size_t k = 1; k < count; ++k) {
    if (k % 5 == 4) {
      text += "&x" + letters(k) + "=y" + letters(k - 1) + "\n";
      continue;
    }
    text += (k % 3 == 0 ? "m/s 1/" : "m ") + std::to_string(k) + "\n&y" + letters(k) + "=\n";
  }
  return text;
}

// Lexing, then loading, each the best of three with its result freed off the clock.
template <typename Load>
double seconds_of(Load load, bool& loaded) {
  return nilvo::bench::best_of_three_kept([&] {
    auto result = load();
    loaded = loaded && result.has_value();
    return result;
  });
}

void run(const char* kind, const std::string& text, nilvo::LexProfile profile, bool types, std::size_t count) {
  bool loaded = true;
  const double lexing = seconds_of([&] { return nilvo::lex_tulm(text, profile); }, loaded);
  const double loading = types ? seconds_of([&] { return nilvo::load_type_library(text); }, loaded)
                               : seconds_of([&] { return nilvo::load_unit_library(text); }, loaded);
  if (!loaded) {
    std::printf("%s library of %zu did not load\n", kind, count);
    return;
  }
  std::printf("%s %7zu definitions: %7.3f ms, %6.1f ns each, %.2fx lexing\n", kind, count, loading * 1e3,
              loading * 1e9 / static_cast<double>(count), loading / lexing);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t top = std::min<std::size_t>(argc > 1 ? std::atol(argv[1]) : 10000, nilvo::max_library_definitions);
  for (std::size_t count : {top / 10, top, std::min(top * 10, nilvo::max_library_definitions)}) {
    if (count == 0) continue;
    run("types", type_text(count), nilvo::LexProfile::TypeLibrary, true, count);
    run("units", unit_text(count), nilvo::LexProfile::UnitLibrary, false, count);
  }
}

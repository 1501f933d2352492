// The dialektos compiler: the eighteen built-in definitions resolved by name
// 1,000 times (each call compiles its text and its imports' texts again),
// then generated definitions of 1,250 to
// 10,000 sims, where a flat time per sim shows linear growth. No peer
// compiles this language. Prints figures, asserts nothing.
//
//     nilvo-dialektos-bench

#include "bench/best_of.hpp"
#include "gemsu/src/dialektos/dialektos.hpp"

#include <cstdio>
#include <string>

namespace g = nilvo::gemsu;

namespace {

// Endo sims of two-character symbols from the arrows block, and a vocabulary.
std::string definition(std::size_t sims) {
  std::string text = "@@@!gemsu\n@@/ generated\n";
  for (std::size_t i = 0; i < sims; ++i) {
    const char32_t a = 0x2190 + static_cast<char32_t>(i / 200);
    const char32_t b = 0x2190 + static_cast<char32_t>(i % 200);
    std::string symbol;
    for (char32_t c : {a, b}) {
      symbol += static_cast<char>(0xE0 | (c >> 12));
      symbol += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      symbol += static_cast<char>(0x80 | (c & 0x3F));
    }
    text += "@=== sim-" + std::to_string(i) + "\n@" + symbol + "\n";
    text += i % 2 ? "grammata\n" : "stichos\n";
    text += g::closing_symbol(symbol, true) + "@ [hypograph]\n@\"generated sim\"@\n===@\n";
  }
  text += "@==% words\n";
  for (std::size_t i = 0; i < sims; ++i) text += "term-" + std::to_string(i) + ": a" + std::to_string(i) + "\n";
  text += "%==@\n";
  return text;
}

}  // namespace

int main() {
  const g::MemoryResolver none;
  std::size_t compiled = 0;
  const double builtins = nilvo::bench::best_of_three([&] {
    compiled = 0;
    for (int round = 0; round < 1000; ++round)
      for (const g::BuiltinDialektos& row : g::BUILTIN_DIALEKTOI)
        if (g::dialektos_by_name_with(none, row.name)) ++compiled;
  });
  std::printf("built-ins: %zu resolutions in %.1f ms, %.1f us each\n", compiled, builtins * 1e3,
              builtins * 1e6 / static_cast<double>(compiled));
  for (std::size_t sims = 1250; sims <= 10000; sims *= 2) {
    const std::string text = definition(sims);
    g::InheritanceStack stack;
    std::size_t got = 0;
    const double took = nilvo::bench::best_of_three([&] {
      auto d = g::load_dialektos(text, "gen.dia", "gen", none, stack);
      got = d ? d->sims.size() : 0;
    });
    std::printf("%6zu sims (%zu compiled, %.1f MB): %8.3f ms, %.2f us a sim\n", sims, got, text.size() / 1e6,
                took * 1e3, took * 1e6 / static_cast<double>(sims));
  }
}

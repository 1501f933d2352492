// The notation's line lexer over generated data texts of growing size (about
// 1, 10 and 100 MB by default): the time per megabyte at each size shows the
// cost is linear. No peer lexer of this notation exists to compare with.
//
//   nilvo-tulm-lex-bench [megabytes]   (default 100)

#include "tulm/src/lexer/lexer.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Namespaces, sections, typed assignments, annotation and comment lines.
std::string data_text(std::size_t bytes) {
  std::string text = ".!tulm 1\n.!types std/time\n# generated\n";
  for (std::size_t k = 0; text.size() < bytes; ++k) {
    const std::string n = std::to_string(k);
    text += "(/db/n" + n + " schema:s)\n";
    text += "!int'/a::count=" + n + "\n";
    text += "!float:km/h\nspeed=" + n + ".5\n";
    text += "[/items/@rows min=1]\nname=\"item " + n + "\"\n!str?src'::note=a \"quoted\" = value\n[]\n";
    text += "// doc line\n()\n";
  }
  return text;
}

void run(std::size_t megabytes) {
  const std::string text = data_text(megabytes << 20);
  const auto start = Clock::now();
  const auto tokens = nilvo::lex_tulm(text, nilvo::LexProfile::Data);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  if (!tokens) {
    std::printf("lexing failed: %s\n", nilvo::lex_error_display(tokens.error()).c_str());
    return;
  }
  const double size = static_cast<double>(text.size()) / (1 << 20);
  std::printf("%8.1f MB, %9zu lines: %.1f ms per MB\n", size, tokens->size(), took * 1e3 / size);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 100;
  for (std::size_t size : {megabytes / 100, megabytes / 10, megabytes})
    if (size > 0) run(size);
}

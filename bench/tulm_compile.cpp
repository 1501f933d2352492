// The tulm compiler and denormaliser over generated sources of 10^4, 10^5 and
// 10^6 lines (namespaces, arrays, rows, references), beside the lexer alone
// over the same text. The time per line stays flat when both are linear.
// Prints figures, asserts nothing.
//
//     nilvo-tulm-compile-bench

#include "bench/best_of.hpp"
#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/denorm/denorm.hpp"

#include <cstdio>
#include <string>

using nilvo::bench::best_of_three;

namespace {

std::string source_of(std::size_t lines) {
  std::string text = ".!tulm\n";
  std::size_t written = 1;
  for (std::size_t block = 0; written < lines; ++block) {
    const std::string n = std::to_string(block);
    text += "(/srv" + n + ")\n!int\nport=" + std::to_string(1000 + block % 60000) + "\nhost=h" + n +
            ".example\nurl=http://$host/\n@tags;=a;b;c\n()\n/t/@rows+:=id=" + n + "|name=row" + n + "\n";
    written += 8;
  }
  return text;
}

}  // namespace

int main() {
  std::printf("%10s %12s %12s %12s %12s\n", "lines", "lex ns/line", "compile", "denormalize", "compile/lex");
  for (const std::size_t lines : {10'000, 100'000, 1'000'000}) {
    const std::string source = source_of(lines);
    const double lex = best_of_three([&] { (void)nilvo::lex_tulm(source, nilvo::LexProfile::Data); });
    std::string stream;
    const double compile = best_of_three([&] {
      nilvo::Resolver context;
      stream = *nilvo::compile_tulm(source, context);
    });
    const double denorm = best_of_three([&] { (void)nilvo::denormalize(stream); });
    std::printf("%10zu %12.1f %12.1f %12.1f %12.2f\n", lines, lex * 1e9 / lines, compile * 1e9 / lines,
                denorm * 1e9 / lines, compile / lex);
  }
}

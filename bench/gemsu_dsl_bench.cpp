// The DSL dictionary import over a generated dictionary of up to 100,000
// cards (about 30 MB in UTF-16, with CR LF line ends as the dictionary
// program writes them): decoding alone, then the whole import. A flat time
// per card at 1/8, 1/4, 1/2 and all of the cards shows linear growth. No
// peer reads DSL here. Prints figures, asserts nothing.
//
//     nilvo-gemsu-dsl-bench [CARDS]

#include "bench/best_of.hpp"
#include "gemsu/src/dsl/dsl.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

// One card in four is a homograph of the one before; cards carry grammar,
// pronunciation, senses with sub-senses, references, media and a sub-entry.
std::string dictionary(std::size_t cards) {
  std::string text = "#NAME \"Generated\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n";
  for (std::size_t k = 0; k < cards; ++k) {
    const std::string word = "word" + std::to_string(k - (k % 4 == 3 ? 1 : 0));
    text += word + "\n";
    text += "\t[t]w\xC9\x9C\xCB\x90" "d[/t]\n";
    text += "\t[p]\xD1\x81\xD1\x83\xD1\x89.[/p] [p]\xD1\x8D\xD1\x82\xD0\xB8\xD0\xBC.[/p] from Latin\n";
    text += "\t1. [trn]\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE[/trn] {{a note}}\n";
    text += "\t[m1][ex]a ~ in a sentence[/ex] \xE2\x80\x94 [trn]\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80[/trn]\n";
    text += "\t2. [trn]\xD1\x82\xD0\xB5\xD1\x80\xD0\xBC\xD0\xB8\xD0\xBD[/trn]\n";
    text += "\ta) see <<word" + std::to_string((k * 7) % cards) + ">>\n";
    if (k % 10 == 0) text += "\t[s]" + word + ".wav[/s]\n\t@ " + word + " of honour\n\t[trn]\xD1\x87\xD0\xB5\xD1\x81\xD1\x82\xD1\x8C[/trn]\n";
    text += "\n";
  }
  return text;
}

std::string utf16le_with_mark(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  out.reserve(utf8.size() * 2 + 2);
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = nilvo::next_code_point(utf8, at);
    const auto unit = [&](char32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (c == '\n') unit('\r');
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t cards = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  for (const std::size_t eighths : {1, 2, 4, 8}) {
    const std::size_t n = cards * eighths / 8;
    const std::string bytes = utf16le_with_mark(dictionary(n));
    const double decode = nilvo::bench::best_of_three([&] {
      auto text = g::decode_dsl_bytes(bytes);
      if (!text) std::exit(1);
    });
    std::size_t entries = 0;
    const double import = nilvo::bench::best_of_three_kept([&] {
      auto document = g::import_dsl(bytes, std::nullopt);
      if (!document) {
        std::fprintf(stderr, "%s\n", document.error().message().c_str());
        std::exit(1);
      }
      entries = document->blocks.size() - 2;
      return document;
    });
    std::printf("%7zu cards, %5.1f MB UTF-16: decode %7.1f ms, import %8.1f ms (%zu entries, %.2f us/card, %.1f MB/s)\n",
                n, static_cast<double>(bytes.size()) / 1e6, decode * 1e3, import * 1e3, entries,
                import * 1e6 / static_cast<double>(n), static_cast<double>(bytes.size()) / 1e6 / import);
  }
}

// The BZZ decoder against streams djvulibre's `bzz -e` writes, at its smallest,
// a middle and its largest block size: every input decodes back to itself,
// and cut or random streams fail without reading past their bytes.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"
#include "nilvo-text-djvu/tests/djvu_fixtures.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::DjvuFixtures;

// Words of skewed frequency, so move-to-front has more than the front to use.
std::string text_of(std::size_t size, unsigned seed) {
  static const char* const words[] = {"the", "of", "page", "zone", "line", "caf\xc3\xa9", "text", "a", "DjVu",
                                      "\xe4\xb8\xad\xe6\x96\x87", "layer", "and", "column", "\n"};
  std::mt19937 random(seed);
  std::geometric_distribution<int> pick(0.25);
  std::string out;
  while (out.size() < size) {
    out += words[static_cast<std::size_t>(pick(random)) % std::size(words)];
    out += ' ';
  }
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

struct Input {
  std::string name;
  std::string bytes;
};

// A block holds size * 1024 symbols, one of them its end marker; the
// estimation speed steps up at 100,000 and 1,000,000 symbols.
std::vector<Input> inputs_for(unsigned block_kib) {
  const std::size_t largest = std::size_t{block_kib} * 1024 - 1;
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"every byte value", [] {
         std::string all;
         for (int round = 0; round < 4; ++round)
           for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
         return all;
       }()},
      {"random bytes", random_bytes(20000, 7)},
      {"1 MiB of text", text_of(1 << 20, 1)},
      {"just below 100,000 symbols", text_of(99998, 2)},
      {"100,000 symbols", text_of(99999, 3)},
      {"just below 1,000,000 symbols", text_of(999998, 4)},
      {"1,000,000 symbols", text_of(999999, 5)},
      {"the largest block", text_of(largest, 6)},
      {"two blocks", text_of(largest + 1000, 8)},
  };
}

TEST(DjvuBzz, StreamsTheEncoderWritesDecodeToTheirInput) {
  NILVO_NEED_TOOL("bzz", "djvulibre-bin");
  DjvuFixtures files;
  for (unsigned block : {900U, 1100U, 4096U}) {
    for (const Input& input : inputs_for(block)) {
      files.write("in", input.bytes);
      ASSERT_TRUE(files.run("bzz -e" + std::to_string(block) + " in out")) << input.name;
      const std::string stream = files.read("out");
      auto decoded = decode_djvu_bzz(stream, djvu_max_decompressed);
      ASSERT_TRUE(decoded) << input.name << " at " << block << ": " << decoded.error();
      EXPECT_TRUE(*decoded == input.bytes) << input.name << " at " << block << ": " << decoded->size() << " bytes of "
                                           << input.bytes.size();
    }
  }
}

TEST(DjvuBzz, CutRandomAndOversizedStreamsFail) {
  NILVO_NEED_TOOL("bzz", "djvulibre-bin");
  DjvuFixtures files;
  for (const Input& input : {Input{"text", text_of(30000, 11)}, Input{"random", random_bytes(5000, 12)},
                             Input{"two blocks", text_of(921700, 13)}}) {
    files.write("in", input.bytes);
    ASSERT_TRUE(files.run("bzz -e900 in out"));
    const std::string stream = files.read("out");
    ASSERT_TRUE(decode_djvu_bzz(stream, djvu_max_decompressed)) << input.name;
    // Each cut in a buffer of its own size, so ASan sees a read past it.
    for (std::size_t keep : {stream.size() / 2, stream.size() / 4, std::size_t{3}}) {
      const std::string cut = stream.substr(0, keep);
      auto decoded = decode_djvu_bzz(cut, djvu_max_decompressed);
      ASSERT_FALSE(decoded) << input.name << " cut to " << keep;
      EXPECT_FALSE(decoded.error().empty());
    }
    // A budget one byte short of the text refuses it.
    if (!input.bytes.empty()) {
      auto short_budget = decode_djvu_bzz(stream, input.bytes.size() - 1);
      ASSERT_FALSE(short_budget);
      EXPECT_EQ(short_budget.error(), "BZZ text past the 256 MiB a document may decompress");
    }
  }
  for (unsigned seed = 0; seed < 60; ++seed) {
    const std::string noise = random_bytes(1 + seed * 50, 100 + seed);
    EXPECT_FALSE(decode_djvu_bzz(noise, djvu_max_decompressed)) << "seed " << seed;
  }
  // Pass-through bits read from 0x00 bytes are ones: a 24-bit size of 0xFFFFFF.
  EXPECT_EQ(decode_djvu_bzz(std::string(8, '\0'), djvu_max_decompressed).error(),
            "a BZZ block of 16777215 symbols, past the 4 MiB a block holds");
}

}  // namespace
}  // namespace nilvo

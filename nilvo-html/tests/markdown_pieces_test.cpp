// Markdown read in pieces (the events' two passes, the rendering by blocks)
// gives what the whole reading gives, wherever a block falls against the
// pieces: generated texts put each block kind at every offset around the
// first pass's pieces and the second pass's, last in the text or followed by
// more. Fixed seeds; NILVO_STREAM_SEED gives another (a text it finds goes in
// `kFound`).

#include "nilvo-html/src/markdown/markdown.hpp"
#include "nilvo-html/tests/markdown_events_dump.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::events_of;

// The first pass's piece and the second pass's (markdown_render.cpp).
constexpr std::size_t kFirstPiece = std::size_t{1} << 12;
constexpr std::size_t kSecondPiece = std::size_t{1} << 16;

std::vector<unsigned> stream_seeds() {
  if (const char* seed = std::getenv("NILVO_STREAM_SEED"); seed != nullptr && *seed != '\0')
    return {static_cast<unsigned>(std::strtoul(seed, nullptr, 10))};
  return {265, 1308};
}

// Paragraphs of words, blank lines between, of exactly `size` bytes and
// ending in a blank line (empty below three bytes' room).
std::string filler_of(std::size_t size) {
  std::string out;
  while (size - out.size() >= 3) {
    std::size_t room = size - out.size() - 2;
    // Never leave less than a paragraph's room behind.
    std::size_t take = room <= 90 ? room : 60;
    std::string line;
    while (line.size() < take) line += (line.size() + 1) % 6 == 0 ? ' ' : 'f';
    if (line.back() == ' ') line.back() = 'g';
    out += line + "\n\n";
  }
  return out + std::string(size - out.size(), '\n');
}

std::string long_line_of(char c) { return std::string(799, c); }

// A block of each kind that reaches across lines or blocks: a paragraph
// interrupted by each block that may interrupt one, notes called before and
// after their bodies and defined inside one another, white-space lines
// holding tabs, a heading's underline, reference definitions.
struct Kind {
  const char* name;
  std::string text;
};
std::vector<Kind> block_kinds() {
  return {
      {"table", "first line\nsecond line\nThe lamp words.\n| c | d |\n|---|---|\n| 3 | 4 |\n"},
      {"long table", long_line_of('p') + "\n" + long_line_of('q') + "\nThe lamp words.\n| c | d |\n|---|---|\n| 3 | 4 |\n"},
      {"table alone", "| c | d |\n|---|---|\n| 3 | 4 |\n"},
      {"list", "first line\nsecond line\n- item one\n- item two\n"},
      {"ordered list", "first line\nsecond line\n1. item one\n2. item two\n"},
      {"heading", "first line\nsecond line\n# The heading\n"},
      {"fence", "first line\nsecond line\n```js\ncode()\n```\n"},
      {"open fence", "first line\n```\ncode to the end\n"},
      {"html", "first line\nsecond line\n<div>\n<b>raw</b>\n</div>\n"},
      {"quote", "first line\nsecond line\n> quoted\nlazy line\n"},
      {"break", "first line\nsecond line\n***\n"},
      {"setext", "first line\nsecond line\n===\n"},
      {"setext dashes", "first line\nsecond line\n---\n"},
      {"tab lines", "first line\n \t\nsecond line\n\t \nthird\n\t\n"},
      {"note after call", "called[^n] here\n\n[^n]: The note's body.\n"},
      {"note before call", "[^m]: The note's body.\n\ncalled[^m] here\n"},
      {"nested notes", "[^a]: [^b]: Body[^a] and[^b].\n\nx[^a] y[^b]\n"},
      {"nested notes alone", "[^a]: [^b]: Body[^a].\n"},
      {"note in a note", "x[^a]\n\n[^a]: outer words[^b]\n\n    [^b]: inner[^a] words\n\n    more of a\n"},
      {"reference", "a [link][r] before\n\n[r]: /r \"title\"\n\nafter [r]\n"},
      {"references only", "[s]: /s\n[t]: /t\n"},
      {"task list", "first line\n- [ ] task\n- [x] done\n"},
  };
}

// What may follow the block: nothing, more paragraphs, a line that may
// continue it, a note called in it.
const char* const kTails[] = {"", "\nafter the block\n\nand more\n", "more words\n", "\n[^n]: a later note\n", "x"};

// Texts a seed found, kept.
const char* const kFound[] = {
    "x[^a] y[^b]\n\n[^a]: [^b]: Body[^a].\n\nafter[^b]\n",
};

void expect_same_events(const std::string& text) {
  ASSERT_EQ(events_of(text, false), events_of(text, true)) << "size " << text.size();
}

void expect_same_pieced_rendering(const std::string& text) {
  auto whole = render_markdown_html(text);
  auto pieced = render_markdown_html_by_blocks(text, 0);
  ASSERT_EQ(whole.has_value(), pieced.has_value()) << "size " << text.size();
  if (whole) {
    ASSERT_EQ(*pieced, *whole) << "size " << text.size();
  } else {
    ASSERT_EQ(pieced.error(), whole.error());
  }
}

// The block's start at every offset from where it ends on the boundary to
// where it starts past it (a block of long lines every seventh offset),
// at the first pass's first and second piece ends.
TEST(MarkdownPieces, EveryBlockAtEveryOffsetOfTheFirstPieces) {
  for (const Kind& kind : block_kinds()) {
    const std::size_t step = kind.text.size() > 400 ? 7 : 1;
    for (const char* tail : kTails) {
      for (const std::size_t boundary : {kFirstPiece, 2 * kFirstPiece}) {
        // The second piece's end as the first's, with its most telling tails.
        if (boundary != kFirstPiece && tail != kTails[0] && tail != kTails[2]) continue;
        const std::size_t from = boundary > kind.text.size() + 4 ? boundary - kind.text.size() - 4 : 0;
        for (std::size_t at = from; at <= boundary + 4; at += step) {
          const std::string text = filler_of(at) + kind.text + tail;
          SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at) + " then " + tail);
          expect_same_events(text);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Around the second pass's pieces and the first's far along, at offsets
// drawn from the seed, a few blocks in a row; rendered by blocks too.
TEST(MarkdownPieces, BlocksAroundLaterPiecesDrawnFromSeeds) {
  const std::vector<Kind> all = block_kinds();
  for (const unsigned seed : stream_seeds()) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int draw = 0; draw < 60; ++draw) {
      const std::size_t boundary = random() % 2 ? kSecondPiece : kFirstPiece * (3 + random() % 20);
      std::string blocks;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) blocks += all[random() % all.size()].text + (random() % 2 ? "\n" : "");
      const std::size_t before = std::min<std::size_t>(boundary, blocks.size() + 4);
      const std::size_t at = boundary - before + random() % (before + 8);
      const std::string text = filler_of(at) + blocks + kTails[random() % std::size(kTails)];
      SCOPED_TRACE("at " + std::to_string(at) + ":\n" + blocks);
      expect_same_events(text);
      expect_same_pieced_rendering(text);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(MarkdownPieces, RenderedByBlocksAroundTheFirstPieces) {
  for (const Kind& kind : block_kinds()) {
    for (const char* tail : {kTails[0], kTails[1]}) {
      const std::size_t from = kFirstPiece - kind.text.size() - 4;
      for (std::size_t at = from; at <= kFirstPiece + 4; at += 3) {
        SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at) + " then " + tail);
        expect_same_pieced_rendering(filler_of(at) + kind.text + tail);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  for (const char* text : kFound) {
    SCOPED_TRACE(text);
    expect_same_events(text);
    expect_same_pieced_rendering(text);
  }
}

}  // namespace
}  // namespace nilvo

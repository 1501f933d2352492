#include "nilvo-text-pdf/src/fonts/glyphs.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nilvo {
namespace {

// The names sit packed in one text by offset and size: each must read back
// whole, one after another, in the order the lookup's binary search needs,
// and find its own characters.
TEST(GlyphNames, EveryNameOfTheListFindsItsOwnCharacters) {
  ASSERT_GT(pdf_glyph_name_count, 4000u);
  std::string_view previous;
  for (std::size_t i = 0; i < pdf_glyph_name_count; ++i) {
    const PdfGlyphName& glyph = pdf_glyph_names[i];
    const std::string_view name = glyph.name();
    ASSERT_FALSE(name.empty()) << i;
    ASSERT_EQ(name.find_first_of("._"), std::string_view::npos) << name;
    if (i > 0) {
      ASSERT_LT(previous, name) << i;
      // One after another, without a gap or an overlap.
      ASSERT_EQ(glyph.offset, pdf_glyph_names[i - 1].offset + pdf_glyph_names[i - 1].size) << name;
    }
    previous = name;
    std::string want;
    append_pdf_glyph_code_point(want, glyph.first);
    if (glyph.second != 0) append_utf8(want, glyph.second);
    EXPECT_EQ(pdf_glyph_text(name), want) << name;
  }
}

TEST(GlyphNames, NamesPartsAndCodePoints) {
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  const Case cases[] = {
      {"A", "A"},                     // the list's first name
      {"zukatakana", "\u30BA"},       // its last
      {"AE", "\u00C6"},
      {"ffi", "ffi"},                 // a ligature of f reads as its letters
      {"f_f_i", "ffi"},               // parts between underscores, each by the list
      {"A.sc", "A"},                  // up to the first period
      {"uni0041", "A"},
      {"uni00410042", "AB"},
      {"uniFB01", "fi"},
      {"u1F600", "\U0001F600"},
      {"uniD800", ""},                // a surrogate is no character
      {"uni004", ""},                 // not four digits a character
      {"Zz", ""},                     // between two names of the list
      {"zz", ""},                     // past its last
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_glyph_text(c.name), c.text) << c.name;
}

}  // namespace
}  // namespace nilvo

/*
 * Looks up a table of charset labels with encoding_for_label and compares the canonical name of
 * each encoding found with the expected spelling. Several labels may lead to one encoding, as
 * "latin1" and "us-ascii" both give "windows-1252". A row with no canonical name expects the
 * lookup to return nothing, so canonical_name is reached only with an encoding in hand.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {

struct LabelCase {
  std::string_view label;
  std::optional<std::string_view> canonical;  // none: unknown
};

TEST(EncodingForLabel, KnownAndUnknownLabels) {
  // White space is dropped at the ends only: " utf-8 " is found, while "utf 8" and "utf-8;" are
  // not.
  const LabelCase cases[] = {
      {"utf-8", "UTF-8"},
      {" utf-8 ", "UTF-8"},
      {" UTF-8 ", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"\u3000\tUtf-8\u00a0", "UTF-8"},  // Unicode white space on both ends
      {"unicode-1-1-utf-8", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"tis-620", "windows-874"},
      {"cp1251", "windows-1251"},
      {"koi8-r", "KOI8-R"},
      {"koi8-ru", "KOI8-U"},
      {"cp866", "IBM866"},
      {"iso-8859-2", "ISO-8859-2"},
      {"iso-8859-16", "ISO-8859-16"},
      {"logical", "ISO-8859-8-I"},
      {"visual", "ISO-8859-8"},
      {"mac", "macintosh"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"gb2312", "GBK"},
      {"GB18030", "gb18030"},
      {"big5-hkscs", "Big5"},
      {"sjis", "Shift_JIS"},
      {"windows-31j", "Shift_JIS"},
      {"x-euc-jp", "EUC-JP"},
      {"csiso2022jp", "ISO-2022-JP"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"x-user-defined", "x-user-defined"},
      // The "replacement" encoding's labels are refused.
      {"replacement", std::nullopt},
      {"iso-2022-kr", std::nullopt},
      {"hz-gb-2312", std::nullopt},
      {"iso-2022-cn-ext", std::nullopt},
      // Not in the standard, or not matching exactly.
      {"klingon", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"utf-7", std::nullopt},
      {"utf 8", std::nullopt},
      {"utf-8;", std::nullopt},
      {"\u212aoi8-r", std::nullopt},  // KELVIN SIGN: only ASCII letters fold
      {"utf-8-and-a-very-long-tail-beyond-any-label", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto encoding = nilvo::encoding_for_label(c.label);
    if (c.canonical) {
      // ASSERT, since the next line dereferences the result; a failure here ends the test, and the
      // rows after it are not tried.
      ASSERT_TRUE(encoding.has_value()) << "label \"" << c.label << "\"";
      // Compared with case intact: "GB18030" must come back as "gb18030".
      EXPECT_EQ(nilvo::canonical_name(*encoding), *c.canonical) << "label \"" << c.label << "\"";
    } else {
      EXPECT_FALSE(encoding.has_value()) << "label \"" << c.label << "\"";
    }
  }
}

}  // namespace

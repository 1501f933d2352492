#include "nilvo-text-rtf/src/charset/charset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nilvo {
namespace {

TEST(RtfCharset, CodePagesAndFallbacks) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1251\\deff0", "windows-1251"},
      {"{\\rtf1\\ansicpg932 x", "shift_jis"},
      {"{\\rtf1\\ansicpg936", "gbk"},
      {"{\\rtf1\\ansicpg949", "euc-kr"},
      {"{\\rtf1\\ansicpg950", "big5"},
      {"{\\rtf1\\ansicpg28595", "iso-8859-5"},
      {"{\\rtf1\\ansicpg28606", "iso-8859-16"},
      {"{\\rtf1\\ansicpg437", "windows-1252"},
      {"{\\rtf1\\ansicpg866", "ibm866"},
      {"{\\rtf1\\ansicpg874", "windows-874"},
      {"{\\rtf1\\mac\\ansicpg10001", "shift_jis"},
      {"{\\rtf1\\ansicpg10007", "x-mac-cyrillic"},
      {"{\\rtf1\\ansicpg1201", "utf-16"},
      {"{\\rtf1\\ansicpg65001", "utf-8"},
      {"{\\rtf1\\ansicpg10000", "macintosh"},
      {"{\\rtf1\\ansicpg20866", "koi8-r"},
      {"{\\rtf1\\ansicpg21866", "koi8-u"},
      {"{\\rtf1\\ansicpg1249", "windows-1252"},  // past the ranges: the fallback
      {"{\\rtf1\\ansicpg12345", "windows-1252"},
      // No digits, or a number past 32 bits: as if absent, and "\ansi" itself then matches.
      {"{\\rtf1\\ansicpg", "windows-1252"},
      {"{\\rtf1\\ansicpg99999999999", "windows-1252"},
      {"{\\rtf1\\mac", "macintosh"},
      {"{\\rtf1\\macintosh", "macintosh"},  // a prefix of a longer word still matches
      {"{\\rtf1\\pca", "windows-1252"},
      {"{\\rtf1\\ANSI", std::nullopt},  // the search is case-sensitive
      {"{\\rtf1 plain", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, label] : cases) EXPECT_EQ(rtf_charset_label(bytes), label) << bytes;
}

TEST(RtfCharset, OnlyTheFirst512BytesCount) {
  EXPECT_EQ(rtf_charset_label(std::string(600, ' ') + "\\ansicpg1251"), std::nullopt);
  EXPECT_EQ(rtf_charset_label(std::string(500, ' ') + "\\ansicpg1251"), "windows-1251");
  // The code page's digits are cut by the window: what lies inside counts.
  EXPECT_EQ(rtf_charset_label(std::string(502, ' ') + "\\ansicpg1251"), "windows-1252");
  // Bytes that are not UTF-8 before the word do not hide it.
  EXPECT_EQ(rtf_charset_label("{\\rtf1\xff\xfe\xe9\\ansicpg1250"), "windows-1250");
}

}  // namespace
}  // namespace nilvo

// The charset an HTML document declares before it is decoded.

#include "nilvo-base/src/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nilvo {
namespace {

struct PrescanCase {
  std::string bytes;
  std::optional<std::string> label;
};

void check_cases(std::initializer_list<PrescanCase> cases) {
  for (const PrescanCase& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 80));
    EXPECT_EQ(sniff_html_charset(c.bytes), c.label);
  }
}

TEST(HtmlPrescan, XmlDeclarationKeepsItsLetterCase) {
  check_cases({
      {"<?xml version='1.0' encoding='UTF-8'?><p>", "UTF-8"},
      {"<?xml version=\"1.0\" encoding = \" Shift_JIS \"?>", "Shift_JIS"},
      {"<?xml\tencoding\xe2\x80\x83=\xe2\x80\x83'koi8-r'?>", "koi8-r"},  // White_Space, not only markup space
      {"<?xml encoding='ISO-8859-2?>", "ISO-8859-2"},                     // an unclosed quote runs to the "?>"
      // Quotes holding only spaces, an unquoted label, no "=", no space after
      // "<?xml", no "?>", invalid UTF-8: the meta scan decides.
      {"<?xml encoding='  '?><meta charset=koi8-r>", "koi8-r"},
      {"<?xml encoding=UTF-8?><meta charset=koi8-r>", "koi8-r"},
      {"<?xml encoding 'UTF-8'?>", std::nullopt},
      {"<?xml?><meta charset=koi8-r>", "koi8-r"},
      {"<?xml encoding='UTF-8'", std::nullopt},
      {"<?xml \xff encoding='UTF-8'?><meta charset=x>", "x"},
      // Only the first "encoding" counts.
      {"<?xml xencoding='a' encoding='b'?>", "a"},
  });
}

TEST(HtmlPrescan, MetaCharsetIsLowerCased) {
  check_cases({
      {"<meta CHARSET=UTF-8>", "utf-8"},
      {"<META charset=\"  Windows-1251 \">", "windows-1251"},
      {"<meta charset=\"\"><meta charset=koi8-r>", "koi8-r"},
      {"<meta charset><meta charset=koi8-r>", "koi8-r"},
      {"<meta charset=utf-8/>", "utf-8/"},
      {"<meta name=x charset = 'a' charset=b>", "a"},
      // "<meta" counts anywhere: in a comment, or starting a longer name.
      {"<!-- <meta charset=a> --><meta charset=b>", "a"},
      {"<metadata charset=x>", "x"},
      // A tag without ">" runs to the end of the window.
      {"<meta charset='x", "x"},
      {"<p>no declaration here</p>", std::nullopt},
      {"<met", std::nullopt},
      {"", std::nullopt},
      {"<meta =x charset=y>", std::nullopt},  // a name that begins with "=" ends the tag
  });
}

TEST(HtmlPrescan, ContentTypePragma) {
  check_cases({
      {"<meta http-equiv=content-type content=\"text/html; charset=shift_jis\">", "shift_jis"},
      {"<meta http-equiv='Content-Type' content='text/html; charset=\"EUC-JP\"'>", "euc-jp"},
      {"<meta content=\"text/html;charset= 'big5' ; x\" http-equiv=\"content-type\">", "big5"},
      {"<meta http-equiv=refresh content=\"5; charset=koi8-r\">", std::nullopt},
      {"<meta http-equiv=content-type content=\"text/html\">", std::nullopt},
      {"<meta http-equiv=content-type>", std::nullopt},
      // The charset attribute is asked first, then the pragma, tag by tag.
      {"<meta http-equiv=content-type content='charset=a' charset=b>", "b"},
      {"<meta http-equiv=content-type content='charset=a'><meta charset=b>", "a"},
  });
}

TEST(HtmlPrescan, OnlyTheFirst1024BytesAreScanned) {
  const std::string at_1019 = std::string(1019, ' ') + "<meta charset=a>";
  const std::string at_1020 = std::string(1020, ' ') + "<meta charset=a>";
  EXPECT_EQ(sniff_html_charset(at_1019), std::nullopt);  // the label itself lies outside
  EXPECT_EQ(sniff_html_charset(std::string(1000, ' ') + "<meta charset=koi8-r>"), "koi8-r");
  EXPECT_EQ(sniff_html_charset(std::string(1006, ' ') + "<meta charset=koi8-r>"), "koi8");  // cut by the window
  EXPECT_EQ(sniff_html_charset(at_1020), std::nullopt);
  EXPECT_EQ(sniff_html_charset(std::string(2000, ' ') + "<meta charset=a>"), std::nullopt);
  // The XML declaration is not bound to the window.
  EXPECT_EQ(sniff_html_charset("<?xml " + std::string(2000, ' ') + "encoding='a'?>"), "a");
  // A character cut at the window's end reads as U+FFFD.
  EXPECT_EQ(sniff_html_charset(std::string(1007, ' ') + "<meta charset=ab\xc3\xa9"), "ab\xef\xbf\xbd");
}

TEST(HtmlPrescan, QuotedText) {
  EXPECT_EQ(quoted_text("' a b '", '\''), "a b");
  EXPECT_EQ(quoted_text("\"x\" y\"", '"'), "x");
  EXPECT_EQ(quoted_text("\"open", '"'), "open");
  EXPECT_EQ(quoted_text("'", '\''), "");
}

}  // namespace
}  // namespace nilvo

/*
 * Pins down the token stream, the header check and the decoding of byte runs that the reader
 * builds on. Token lists are rendered by shown into one line, so each input is compared with a
 * readable string. The header cases go through rtf_text, since tokenizing itself accepts any bytes
 * and reports no failure.
 */
#include "nilvo-text-rtf/src/tokens/tokens.hpp"
#include "nilvo-text-rtf/src/reader/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Tokens as one line: "{", "}", "\name", "\name=N", "sym(c)", "bytes(hex)", "'text'".
std::string shown(const std::vector<RtfToken>& tokens) {
  std::string out;
  for (const RtfToken& token : tokens) {
    if (!out.empty()) out += ' ';
    switch (token.kind) {
      case RtfTokenKind::GroupStart: out += '{'; break;
      case RtfTokenKind::GroupEnd: out += '}'; break;
      case RtfTokenKind::ControlWord:
        out += '\\' + token.text;
        // An absent parameter prints nothing and zero prints "=0", so the two stay distinct;
        // rtf_flag_on treats them as opposites.
        if (token.parameter) out += '=' + std::to_string(*token.parameter);
        break;
      case RtfTokenKind::ControlSymbol: out += "sym(" + token.text + ")"; break;
      case RtfTokenKind::Byte:
        // Hex makes an escaped byte and a raw one compare equal: \'e9 and the byte itself both
        // show as bytes(e9).
        out += "bytes(" + hex_encode(token.text) + ")";
        break;
      case RtfTokenKind::Text: out += "'" + token.text + "'"; break;
    }
  }
  return out;
}

TEST(RtfTokens, InputsToTokens) {
  // 2147483648 is one past the signed 32-bit range, so \li keeps its name but loses the number.
  // For "\bin3 {}xy}" the blank ends the word, the three bytes "{}x" are skipped, and 'y' and the
  // real closing brace remain. In "a\'zzb" the bad escape takes both z's with it and the text
  // around it stays one run.
  const std::pair<std::string, std::string> cases[] = {
      {"{\\rtf1 Hello}", "{ \\rtf=1 'Hello' }"},
      {"\\par\\par", "\\par \\par"},
      {"\\fs24x", "\\fs=24 'x'"},
      {"\\li-360 next", "\\li=-360 'next'"},
      {"\\li-2147483648 \\li2147483647 \\li2147483648 ", "\\li=-2147483648 \\li=2147483647 \\li"},
      {"\\foo-bar", "\\foo 'bar'"},  // the lone hyphen is lost
      {"\\u99999999999 x", "\\u 'x'"},  // out of range: no parameter, digits consumed
      {"\\'e9", "bytes(e9)"},
      {"\xe9", "bytes(e9)"},
      {"a\\'zzb", "'ab'"},
      {"a\\'e", "'a'"},  // cut off at the end: whatever remains is consumed
      {"ab\r\ncd", "'abcd'"},
      {"\\'cf\\'f0\r\n\\'e8x", "bytes(cff0e8) 'x'"},  // one run for consecutive escapes
      {"a\\'e9\xe8 b", "'a' bytes(e9e8) ' b'"},
      {"\\*\\\\\\{\\}\\~\\_\\-\\\n", "sym(*) sym(\\) sym({) sym(}) sym(~) sym(_) sym(-) \\par"},
      {"a\\\r\nb\\\rc", "'a' \\par 'b' \\par 'c'"},  // a backslash before a line end, either form
      {"x\\", "'x'"},  // a trailing backslash is dropped
      {"\\bin3 {}xy}", "\\bin=3 'y' }"},  // binary data skipped whole, never a group
      {"\\bin9 ab", "\\bin=9"},          // bounded by the input's end
      {"\\bin0 {", "\\bin=0 {"},
      {"\tA\x01", "'\tA\x01'"},
  };
  for (const auto& [input, tokens] : cases) EXPECT_EQ(shown(tokenize_rtf(input)), tokens) << input;
}

TEST(RtfTokens, HeaderTest) {
  // The header must start at the first byte and be in lower case: a byte-order mark, a leading
  // blank or "\RTF" is refused.
  for (const std::string input : {"", "{\\rt", "\xEF\xBB\xBF{\\rtf1 x}", " {\\rtf1}", "{\\RTF1}", "plain"}) {
    auto model = rtf_text(input);
    ASSERT_FALSE(model.has_value()) << input;
    EXPECT_EQ(model.error().message(), "not an RTF document (no `{\\rtf` header)");
  }
  // Neither a version number nor a closing brace is required.
  EXPECT_TRUE(rtf_text("{\\rtf").has_value());
}

TEST(RtfTokens, DocumentEncodingAndByteRuns) {
  EXPECT_EQ(rtf_document_encoding("{\\rtf1\\ansi\\ansicpg1251"), Encoding::Windows1251);
  // Code page 1201 has the label "utf-16", which the Encoding Standard maps to the little-endian
  // form.
  EXPECT_EQ(rtf_document_encoding("{\\rtf1\\ansicpg1201"), Encoding::Utf16Le);
  EXPECT_EQ(rtf_document_encoding("{\\rtf1 nothing"), Encoding::Windows1252);
  EXPECT_EQ(rtf_document_encoding("{\\rtf1\\ansicpg65001"), Encoding::Utf8);
  EXPECT_EQ(decode_rtf_bytes("\xe9", Encoding::Windows1252), "\u00e9");
  EXPECT_EQ(decode_rtf_bytes("\xcf\xf0", Encoding::Windows1251), "\u041f\u0440");
  // The mark is removed and overrides windows-1251, so C3 A9 is read as UTF-8 and gives one
  // letter.
  EXPECT_EQ(decode_rtf_bytes("\xEF\xBB\xBF\xC3\xA9", Encoding::Windows1251), "\u00e9");
  // The explicit length is needed because the bytes include a zero, at which a view built from the
  // literal alone would end. FF FE selects little-endian, and FE FF in the next case big-endian.
  EXPECT_EQ(decode_rtf_bytes(std::string_view("\xFF\xFE\xE9\x00", 4), Encoding::Windows1251), "\u00e9");
  EXPECT_EQ(decode_rtf_bytes(std::string_view("\xFE\xFF\x00\xE9", 4), Encoding::Windows1251), "\u00e9");
  // Two bytes form one character here, which is why the tokenizer must keep consecutive bytes in a
  // single run.
  EXPECT_EQ(decode_rtf_bytes("\x82\xa0", Encoding::ShiftJis), "\u3042");
}

}  // namespace
}  // namespace nilvo

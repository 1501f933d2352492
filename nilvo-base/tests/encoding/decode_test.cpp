/*
 * Checks how bytes become UTF-8 text: which encoding is chosen, what each decoder makes of good
 * and bad input, and where UTF-8 validation finds the first fault. The order the tests hold to is
 * a declared label, then a byte-order mark, then the sniffer, then plain UTF-8. Only that last
 * step refuses malformed bytes; once an encoding is settled, bad input becomes U+FFFD and is
 * counted. An unknown label is an error whether it was declared or sniffed. The XML declaration
 * reader is tested alone and then as the sniffer.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;
using nilvo::DecodedText;
using nilvo::DecodeOptions;
using nilvo::DetectedBy;
using nilvo::TextDecodeError;

// Options with nothing but a label set, stored exactly as given: blanks and case are kept, which
// the tests of error messages depend on.
DecodeOptions declared(std::string_view label) {
  DecodeOptions options;
  options.label = std::string(label);
  return options;
}

// The common end of every unknown-label message. One test below spells the whole message out, so a
// change of wording has to be made there too.
constexpr std::string_view unknown_tail =
    " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, \u2026)";

// ---- choosing the encoding ----

struct ChoiceCase {
  // None leaves the choice to the byte-order mark and, failing that, to UTF-8.
  std::optional<std::string_view> label;
  std::string_view bytes;
  std::string_view text;
  std::string_view encoding;
  std::uint64_t replacements;
  DetectedBy detected_by;
};

TEST(DecodeTextBytes, ChoosesEncodingInOrder) {
  // Literals such as "\xef\xbb\xbf" "A" are split because a hex escape takes in every hex digit
  // that follows it. Under "utf-16le" the bytes FE FF are the unit FFFE, a character and not a
  // mark. In the UTF-32BE row 0001F600 is a character, then 0000D800, 00110000 and the two last
  // bytes give one replacement each.
  const ChoiceCase cases[] = {
      {" utf-8 ", "h\xc3\xa9", "h\u00e9", "UTF-8", 0, DetectedBy::Declared},
      {"utf-8", "A\xff", "A\ufffd", "UTF-8", 1, DetectedBy::Declared},
      {"utf-8", "\xef\xbb\xbf" "A", "A", "UTF-8", 0, DetectedBy::Declared},
      // A mark of another encoding under a declared label is data.
      {"utf-8", "\xff\xfe" "A", "\ufffd\ufffdA", "UTF-8", 2, DetectedBy::Declared},
      {"windows-1252", "\xef\xbb\xbf" "A", "\u00ef\u00bb\u00bfA", "windows-1252", 0, DetectedBy::Declared},
      {"utf-16le", "\xfe\xff", "\ufffe", "UTF-16LE", 0, DetectedBy::Declared},
      {"latin1", "", "", "windows-1252", 0, DetectedBy::Declared},
      {std::nullopt, "\xff\xfe", "", "UTF-16LE", 0, DetectedBy::ByteOrderMark},
      {std::nullopt, "\xff\xfe" "A\0"sv, "A", "UTF-16LE", 0, DetectedBy::ByteOrderMark},
      {std::nullopt, "\xfe\xff\0A"sv, "A", "UTF-16BE", 0, DetectedBy::ByteOrderMark},
      // UTF-32 by its mark alone, the little-endian one before UTF-16's that it begins with; a
      // surrogate, a unit past U+10FFFF and a cut last unit are one error each.
      {std::nullopt, "\xff\xfe\0\0" "A\0\0\0\xe9\0\0\0"sv, "A\u00e9", "UTF-32LE", 0, DetectedBy::ByteOrderMark},
      {std::nullopt, "\0\0\xfe\xff" "\0\x01\xf6\x00" "\0\0\xd8\0" "\0\x11\0\0" "\0\0"sv, "\U0001f600\ufffd\ufffd\ufffd",
       "UTF-32BE", 3, DetectedBy::ByteOrderMark},
      {std::nullopt, "\xef\xbb\xbf" "A", "A", "UTF-8", 0, DetectedBy::ByteOrderMark},
      // After a UTF-8 mark, malformed bytes are replaced, not refused.
      {std::nullopt, "\xef\xbb\xbf" "A\xff", "A\ufffd", "UTF-8", 1, DetectedBy::ByteOrderMark},
      {std::nullopt, "", "", "UTF-8", 0, DetectedBy::Utf8Default},
      {std::nullopt, "plain \xe2\x82\xac", "plain \u20ac", "UTF-8", 0, DetectedBy::Utf8Default},
  };
  for (const auto& c : cases) {
    DecodeOptions options;
    if (c.label) options.label = std::string(*c.label);
    const auto decoded = nilvo::decode_text_bytes(options, "doc.txt", c.bytes);
    // Every row must succeed, even those with malformed bytes: in this table such bytes always
    // stand under a label or after a mark.
    ASSERT_TRUE(decoded.has_value()) << "text " << c.text << ": " << decoded.error().message();
    EXPECT_EQ(decoded->text, c.text);
    EXPECT_EQ(decoded->encoding, c.encoding) << "text " << c.text;
    EXPECT_EQ(decoded->replacements, c.replacements) << "text " << c.text;
    EXPECT_EQ(decoded->detected_by, c.detected_by) << "text " << c.text;
  }
}

TEST(DecodeTextBytes, UnknownLabelsQuoteTheLabelAsWritten) {
  // "replacement" and "ISO-2022-KR" are labels the Encoding Standard does list, for its
  // replacement encoding; here they are refused like a made-up one. The last row shows that the
  // message escapes the quote, the backslash and the line feed.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" klingon ", R"(" klingon ")"},
      {"replacement", R"("replacement")"},
      {"ISO-2022-KR", R"("ISO-2022-KR")"},
      {"a\"b\\\n", R"("a\"b\\\n")"},
  };
  for (const auto& [label, quoted] : cases) {
    // The content is plain ASCII, so the label alone can be what fails.
    const auto decoded = nilvo::decode_text_bytes(declared(label), "", "A");
    ASSERT_FALSE(decoded.has_value()) << quoted;
    const auto* unknown = std::get_if<TextDecodeError::UnknownLabel>(&decoded.error().variant);
    ASSERT_NE(unknown, nullptr) << quoted;
    // The error keeps the label itself, without quotes or escapes; these are added only in the
    // message.
    EXPECT_EQ(unknown->label, label);
    EXPECT_EQ(decoded.error().message(), "unknown encoding label " + std::string(quoted) + std::string(unknown_tail));
  }
  // Written out in full and not built from `unknown_tail`, so the constant is checked as well. The
  // input is empty: the label is judged even when there is nothing to decode.
  EXPECT_EQ(nilvo::decode_text_bytes(declared(" klingon "), "", "").error().message(),
            "unknown encoding label \" klingon \" (labels are the Encoding Standard's: utf-8, windows-1251, "
            "koi8-r, iso-8859-2, \u2026)");
}

TEST(DecodeTextBytes, InvalidUtf8WithoutDeclarationFailsAtFirstBadByte) {
  // The offset is where the faulty sequence starts, not where it breaks: in "ab\xe2\x82z" the 'z'
  // at 4 shows the fault, but the answer is 2. In the last row the four-byte character fills bytes
  // 0 to 3 and the stray byte is at 4.
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"A\xff", 1},
      {"\xff", 0},
      {"ab\xe2\x82", 2},         // truncated at the end: the sequence's first byte
      {"ab\xe2\x82z", 2},
      {"\xef\xbb", 0},           // two bytes of a UTF-8 mark are no mark
      {"ok\xed\xa0\x80", 2},     // encoded surrogate
      {"\xc0\xaf", 0},           // overlong
      {"\xf4\x90\x80\x80", 0},   // beyond U+10FFFF
      {"\xf0\x9f\x98\x80\x80", 4},
  };
  for (const auto& [bytes, offset] : cases) {
    const auto decoded = nilvo::decode_text_bytes(DecodeOptions{}, "", bytes);
    ASSERT_FALSE(decoded.has_value()) << "offset " << offset;
    const auto* bad = std::get_if<TextDecodeError::NotUtf8>(&decoded.error().variant);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->offset, offset);
    // The length of the valid part is also the offset of the first bad byte, so both functions
    // must agree.
    EXPECT_EQ(nilvo::utf8_valid_up_to(bytes), offset);
  }
  EXPECT_EQ(nilvo::decode_text_bytes(DecodeOptions{}, "", "A\xff").error().message(),
            "not valid UTF-8 at byte 1 (no byte-order mark, no declaration); say its encoding with ?encoding=LABEL");
}

// Long ASCII runs are passed in blocks: a fault or a sequence is found wherever it
// falls against their edges.
TEST(Utf8ValidUpTo, FindsTheFirstFaultAtEveryPlaceOfALongRun) {
  // Each piece is faulty from its first byte, so the expected answer is simply `at`. The cut
  // sequence "\xe2\x82" is faulty because a 'b' follows it.
  const std::string_view pieces[] = {"\xff", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf"};
  // 200 places in a row put the fault at every offset of any block up to that size, and the 150
  // bytes after it keep the text long even when `at` is 0.
  for (std::size_t at = 0; at < 200; ++at) {
    for (const std::string_view bad : pieces) {
      std::string text(at, 'a');
      text += bad;
      text += std::string(150, 'b');
      ASSERT_EQ(nilvo::utf8_valid_up_to(text), at) << "at " << at;
    }
    // A valid sequence across a block's edge, and a fault after it.
    std::string text(at, 'a');
    // The four bytes start at `at`, so over the loop they straddle a block's edge in every way.
    // The byte added afterwards is a continuation byte with no lead, hence a fault at the very
    // last position.
    text += "\xf0\x9f\x98\x80";
    text += std::string(70, 'c');
    ASSERT_EQ(nilvo::utf8_valid_up_to(text), text.size()) << "at " << at;
    text += "\x80";
    ASSERT_EQ(nilvo::utf8_valid_up_to(text), text.size() - 1) << "at " << at;
  }
}

// A long text checked in pieces over threads: the first fault wherever it falls,
// sequences across any edge, and stretches with no ASCII byte to cut at.
TEST(Utf8ValidUpTo, ALongTextInPiecesFindsTheSameFault) {
  // At least 23 MiB that mix characters of one, two and four bytes. The stretches without ASCII
  // are 200 three-byte characters, 600 bytes each.
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{23} << 20); ++i) {
    text += i % 3 == 0 ? "\xc3\xa9" : i % 7 == 0 ? "\xf0\x9f\x98\x80" : "a";
    // Now and then a stretch with no ASCII byte to cut at.
    if (i % 40000 == 0) {
      for (int j = 0; j < 200; ++j) text += "\xe2\x82\xac";
    }
  }
  EXPECT_EQ(nilvo::utf8_valid_up_to_split(text), text.size());
  for (std::size_t k = 1; k < 40; ++k) {
    std::string faulty = text;
    // One fault in each run, about k fortieths of the way in; `k % 5` shifts it so that it does
    // not keep the same place within a character.
    const std::size_t at = faulty.size() / 40 * k + k % 5;
    faulty[at] = '\xff';
    // A byte overwritten inside a character makes the fault start at that character's lead, at
    // most three bytes earlier. This is why the answer may lie from `at - 3` to `at`, and why the
    // unsplit function supplies the exact value.
    const std::size_t want = nilvo::utf8_valid_up_to(faulty);
    ASSERT_LE(want, at);
    ASSERT_GE(want + 3, at);
    ASSERT_EQ(nilvo::utf8_valid_up_to_split(faulty), want) << "fault at " << at;
  }
}

TEST(DecodeTextBytes, SnifferComesAfterLabelAndMark) {
  std::vector<std::string> asked;
  DecodeOptions options;
  // The lambda writes to `asked` by reference, which must outlive each use of `options`. Its
  // answer has blanks around it and is still accepted, while the result carries the canonical
  // name.
  options.sniffer = [&asked](std::string_view name, std::string_view) -> std::optional<std::string> {
    asked.emplace_back(name);
    return " KOI8-R ";
  };

  // F0 followed by D2 is not valid UTF-8, so the decoding can only succeed through the sniffed
  // label.
  const auto sniffed = nilvo::decode_text_bytes(options, "page.xml", "\xf0\xd2\xc9");
  ASSERT_TRUE(sniffed.has_value());
  EXPECT_EQ(sniffed->text, "\u041f\u0440\u0438");
  EXPECT_EQ(sniffed->encoding, "KOI8-R");
  EXPECT_EQ(sniffed->detected_by, DetectedBy::Sniffed);
  // Asked exactly once, with the name that was passed in.
  EXPECT_EQ(asked, std::vector<std::string>{"page.xml"});

  // A byte-order mark or a declared label wins without asking the sniffer.
  asked.clear();
  // The F0 after the mark is malformed, yet the result is present: past a mark, bad bytes are
  // replaced. Without that, the arrow would have nothing to point at.
  EXPECT_EQ(nilvo::decode_text_bytes(options, "a", "\xef\xbb\xbf\xf0")->detected_by, DetectedBy::ByteOrderMark);
  // The sniffer is still set, so this shows that the label comes first.
  options.label = "utf-8";
  EXPECT_EQ(nilvo::decode_text_bytes(options, "b", "\xf0")->detected_by, DetectedBy::Declared);
  EXPECT_TRUE(asked.empty());
}

TEST(DecodeTextBytes, SnifferWithoutAnswerOrWithUnknownLabel) {
  // A sniffer with no answer leaves the strict UTF-8 step in force: "abc" passes and a lone FF is
  // refused.
  DecodeOptions silent;
  silent.sniffer = [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; };
  const auto plain = nilvo::decode_text_bytes(silent, "", "abc");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->detected_by, DetectedBy::Utf8Default);
  EXPECT_FALSE(nilvo::decode_text_bytes(silent, "", "\xff").has_value());

  // A sniffed label that is not known is an error and does not fall back to UTF-8, although "abc"
  // would be valid there.
  DecodeOptions wrong;
  wrong.sniffer = [](std::string_view, std::string_view) -> std::optional<std::string> { return "hz-gb-2312"; };
  const auto refused = nilvo::decode_text_bytes(wrong, "", "abc");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "unknown encoding label \"hz-gb-2312\"" + std::string(unknown_tail));
}

TEST(WithDeclaredLabel, ChecksBeforeStoring) {
  DecodeOptions base = declared("koi8-r");
  // No new label gives back the options with the label they had.
  const auto unchanged = nilvo::with_declared_label(base, std::nullopt);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(unchanged->label, "koi8-r");

  const auto replaced = nilvo::with_declared_label(base, " Windows-1251 ");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->label, " Windows-1251 ");  // stored as written

  // An unknown label is refused here already, before any bytes are decoded, with the same message
  // that decoding gives.
  const auto refused = nilvo::with_declared_label(base, "klingon");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "unknown encoding label \"klingon\"" + std::string(unknown_tail));
}

// ---- decoders ----

struct DecoderCase {
  std::string_view label;
  std::string_view bytes;
  std::string_view text;
  std::uint64_t replacements;
};

// Runs each row through the decoder its label names, so a row must use a known label. Every row
// also checks that the result names the encoding canonically and hands back the `DetectedBy` it
// was given.
void check_decoders(const std::vector<DecoderCase>& cases) {
  for (const auto& c : cases) {
    const auto encoding = nilvo::encoding_for_label(c.label);
    // In a helper this assertion returns from the helper only; the calling test goes on, but is
    // marked as failed.
    ASSERT_TRUE(encoding.has_value()) << c.label;
    const DecodedText decoded = nilvo::decode_with_encoding(c.bytes, *encoding, DetectedBy::Sniffed);
    EXPECT_EQ(decoded.text, c.text) << c.label << " expecting " << c.text;
    EXPECT_EQ(decoded.replacements, c.replacements) << c.label << " expecting " << c.text;
    EXPECT_EQ(decoded.detected_by, DetectedBy::Sniffed);
    EXPECT_EQ(decoded.encoding, nilvo::canonical_name(*encoding));
  }
}

TEST(DecodeWithEncoding, Utf8ReplacesEachMaximalSubpart) {
  // One replacement stands for the longest start of a valid sequence. In
  // "a\xf1\x80\x80\xe1\x80\xc2b" these are F1 80 80, E1 80 and C2, so three. After E0 an 80 is not
  // allowed, so E0 80 80 is three errors of one byte each.
  check_decoders({
      {"utf-8", "\xf0\x9f\x98\x80", "\U0001F600", 0},
      {"utf-8", "\xff", "\ufffd", 1},
      {"utf-8", "\x80\x80", "\ufffd\ufffd", 2},
      {"utf-8", "\xf0\x9f\x98", "\ufffd", 1},           // truncated at the end
      {"utf-8", "\xe2\x82" "A", "\ufffdA", 1},
      {"utf-8", "\xe0\x80\x80", "\ufffd\ufffd\ufffd", 3},  // overlong: the lead alone is the subpart
      {"utf-8", "\xed\xa0\x80", "\ufffd\ufffd\ufffd", 3},  // surrogate
      {"utf-8", "\xc0\xaf", "\ufffd\ufffd", 2},
      {"utf-8", "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd", 4},
      {"utf-8", "a\xf1\x80\x80\xe1\x80\xc2" "b", "a\ufffd\ufffd\ufffdb", 3},
      {"utf-8", "\xef\xbb\xbf\xef\xbb\xbf" "A", "\ufeffA", 0},  // only the first mark goes
  });
}

TEST(DecodeWithEncoding, Utf16PairsAndLoneSurrogates) {
  // The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; in little-endian order its
  // bytes are 3D D8 00 DE. A lone lead does not swallow the unit after it: the 'A' survives, and a
  // second lead may still start a pair.
  check_decoders({
      {"utf-16le", "\x3d\xd8\x00\xde"sv, "\U0001F600", 0},
      {"utf-16be", "\xd8\x3d\xde\x00"sv, "\U0001F600", 0},
      {"utf-16be", "\xfe\xff\0A\0B"sv, "AB", 0},
      {"utf-16le", "\x3d\xd8" "A\0"sv, "\ufffdA", 1},         // lone lead, then the unit after it
      {"utf-16le", "\x00\xde"sv, "\ufffd", 1},                  // lone trail
      {"utf-16le", "A\0B"sv, "A\ufffd", 1},                   // odd last byte
      {"utf-16le", "\x3d\xd8\x41", "\ufffd", 1},              // lead and odd byte: one error
      {"utf-16le", "\x3d\xd8\x3d\xd8\x00\xde"sv, "\ufffd\U0001F600", 1},
  });
}

TEST(DecodeWithEncoding, LegacyEncodings) {
  // The windows-1252 byte 81 becomes the control character U+0081 and is no error. In the
  // iso-2022-jp row ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so the 'x'
  // is read as itself. Shift_JIS mixes widths: 93 FA is one character, and B1 alone is another.
  // GB18030 takes four bytes for each of its two characters here.
  check_decoders({
      {"windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", "\u041f\u0440\u0438\u0432\u0435\u0442", 0},
      {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "\u041f\u0440\u0438\u0432\u0435\u0442", 0},
      {"koi8-u", "\xae\xbe", "\u045e\u040e", 0},
      {"ibm866", "\x1a\x7f\x80", "\x1a\x7f\u0410", 0},   // control bytes stay ASCII
      {"iso-8859-2", "\xa3\xf3" "d\xbc", "\u0141\u00f3d\u017a", 0},
      {"iso-8859-16", "\xa4\xaa\xfe", "\u20ac\u0218\u021b", 0},
      {"windows-1252", "\x80\x81\x9f", "\u20ac\u0081\u0178", 0},
      {"macintosh", "\x8a\xdb", "\u00e4\u20ac", 0},
      {"x-user-defined", "A\x80\xff", "A\uf780\uf7ff", 0},
      {"shift_jis", "\x93\xfa\x96\x7b\xb1", "\u65e5\u672c\uff71", 0},
      {"shift_jis", "a\\~", "a\\~", 0},
      {"euc-jp", "\xc6\xfc\xcb\xdc", "\u65e5\u672c", 0},
      {"iso-2022-jp", "\x1b$B\x46\x7c\x4b\x5c\x1b(Bx", "\u65e5\u672cx", 0},
      {"gbk", "\xc4\xe3\xba\xc3", "\u4f60\u597d", 0},
      {"gb18030", "\x81\x30\x81\x30\x90\x30\x81\x30", "\u0080\U00010000", 0},
      {"big5", "\xa4\xa4\xa4\xe5", "\u4e2d\u6587", 0},
      {"euc-kr", "\xc7\xd1\xb1\xb9", "\ud55c\uad6d", 0},
      {"windows-874", "\xa1", "\u0e01", 0},
  });
}

TEST(DecodeWithEncoding, LegacyMalformedInputIsCounted) {
  // A lead byte cut off at the end is one error, as in the shift_jis, euc-kr and big5 rows. An 'A'
  // after a bad byte is kept, so an error does not eat the ASCII that follows it.
  check_decoders({
      {"iso-8859-8", "a\xa1" "b\xff", "a\ufffdb\ufffd", 2},
      {"windows-1253", "\xd2", "\ufffd", 1},
      {"windows-874", "\xdb\xfc", "\ufffd\ufffd", 2},  // holes of the table, not private-use characters
      {"iso-8859-3", "\xa5", "\ufffd", 1},
      {"shift_jis", "A\x81", "A\ufffd", 1},             // lead byte cut off at the end
      {"shift_jis", "\xa0" "A", "\ufffdA", 1},
      {"euc-kr", "\xc7\xd1\xc7", "\ud55c\ufffd", 1},
      {"gbk", "\xff" "A\xff", "\ufffdA\ufffd", 2},
      {"big5", "\xa4", "\ufffd", 1},
  });
}

TEST(DecodeWithEncoding, LongLegacyInputStreamsWhole) {
  // Larger than one conversion buffer, so the output is built in pieces.
  std::string bytes;
  // 5000 two-byte characters become three bytes each, so 10001 bytes of input give 15003 of output
  // with the replacement at the end. The closing FF shows that an error after many pieces is still
  // counted.
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    bytes += "\xc4\xe3";
    expected += "\u4f60";
  }
  bytes += "\xff";
  expected += "\ufffd";
  const auto decoded = nilvo::decode_with_encoding(bytes, nilvo::Encoding::Gbk, DetectedBy::Declared);
  EXPECT_EQ(decoded.text, expected);
  EXPECT_EQ(decoded.replacements, 1u);
}

// ---- by label, and the XML declaration ----

TEST(DecodeWithLabel, KnownLabelsDecodeUnknownOnesGiveNone) {
  // All rows decode the same bytes, F0 D2 C9. As UTF-8 each is a lead without its continuation, so
  // there are three replacements; windows-1252 maps each byte to a character. An empty label is as
  // unknown as "klingon".
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"koi8-r", "\u041f\u0440\u0438"},
      {" KOI8-R ", "\u041f\u0440\u0438"},
      {"windows-1252", "\u00f0\u00d2\u00c9"},
      {"utf-8", "\ufffd\ufffd\ufffd"},  // malformed bytes are replaced, never refused
      {"iso-2022-kr", std::nullopt},
      {"klingon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [label, text] : cases) {
    EXPECT_EQ(nilvo::decode_with_label("\xf0\xd2\xc9", label), text) << "label \"" << label << "\"";
  }
  // The same-encoding mark is dropped, as decoding with the encoding does.
  EXPECT_EQ(nilvo::decode_with_label("\xef\xbb\xbf" "A", "utf-8"), "A");
  // FF FE is the little-endian mark and goes; 41 00 is the 'A'.
  EXPECT_EQ(nilvo::decode_with_label("\xff\xfe" "A\0"sv, "utf-16le"), "A");
}

TEST(SniffXmlEncoding, ReadsOnlyAQuotedValueInsideTheDeclaration) {
  // The declaration must start at the first byte and be followed by a blank, and only the part
  // before the first "?>" counts. In the row where "?>" stands inside the quotes the value
  // therefore never closes. The value ends at the same kind of quote that opened it, so "a'b" is
  // whole. A byte-order mark in front gives none, and `decode_text_bytes` has dealt with marks
  // before it asks a sniffer.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {R"(<?xml version="1.0" encoding="koi8-r"?><a/>)", "koi8-r"},
      {R"(<?xml version='1.0' encoding='koi8-r'?>)", "koi8-r"},
      {"<?xml\tencoding \t=\n 'koi8-r' ?>", "koi8-r"},
      {R"(<?xml encoding=" Windows-1251 "?>)", "Windows-1251"},  // trimmed, case kept
      {R"(<?xml encoding="not-a-label"?>)", "not-a-label"},      // the caller judges the label
      {R"(<?xml encoding="a'b"?>)", "a'b"},                        // runs to the same mark
      {"<?xml encoding=koi8-r?>", std::nullopt},
      {R"(<?xml encoding=""?>)", std::nullopt},
      {R"(<?xml encoding="  "?>)", std::nullopt},
      {R"(<?xml encoding="koi8-r")", std::nullopt},  // no "?>"
      {R"(<?xml version="1.0"?><a encoding="koi8-r"/>)", std::nullopt},
      {R"(<?xml encoding ?> = "koi8-r")", std::nullopt},
      {R"(<?xml encoding="koi8-r?>")", std::nullopt},  // the value would cross the declaration's end
      {R"(<?xmlencoding="koi8-r"?>)", std::nullopt},
      {R"(<?xml)", std::nullopt},
      {R"( <?xml encoding="koi8-r"?>)", std::nullopt},
      {R"(<?XML encoding="koi8-r"?>)", std::nullopt},
      {"\xef\xbb\xbf<?xml encoding=\"koi8-r\"?>", std::nullopt},
      {"<?xml encoding=\"k\xffr\"?>", std::nullopt},  // not UTF-8
      {"<?xml?>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, label] : cases) {
    EXPECT_EQ(nilvo::sniff_xml_encoding(bytes), label) << bytes;
  }
}

TEST(SniffXmlEncoding, AsTheSnifferOfDecodeTextBytes) {
  DecodeOptions options;
  options.sniffer = [](std::string_view, std::string_view bytes) { return nilvo::sniff_xml_encoding(bytes); };

  // The declaration is decoded along with the rest and stays in the text. This local name hides
  // the helper `declared` for the rest of the test.
  const auto declared = nilvo::decode_text_bytes(options, "doc.xml", "<?xml encoding = 'koi8-r'?>\xf0\xd2\xc9");
  ASSERT_TRUE(declared.has_value());
  EXPECT_EQ(declared->text, "<?xml encoding = 'koi8-r'?>\u041f\u0440\u0438");
  EXPECT_EQ(declared->detected_by, DetectedBy::Sniffed);

  // An unquoted value is no declaration: the bytes must then be UTF-8.
  const auto unquoted = nilvo::decode_text_bytes(options, "doc.xml", "<?xml encoding=koi8-r?>\xf0\xd2\xc9");
  ASSERT_FALSE(unquoted.has_value());
  // "<?xml encoding=koi8-r?>" is 23 bytes long, so the F0 after it, a lead without its
  // continuation, is at byte 23.
  EXPECT_EQ(unquoted.error().message(),
            "not valid UTF-8 at byte 23 (no byte-order mark, no declaration); say its encoding with ?encoding=LABEL");

  // The declaration reader passes "x" on without judging it; the refusal comes from
  // `decode_text_bytes`.
  const auto unknown = nilvo::decode_text_bytes(options, "doc.xml", "<?xml encoding='x'?>");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "unknown encoding label \"x\"" + std::string(unknown_tail));
}

}  // namespace

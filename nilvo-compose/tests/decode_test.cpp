/*
 * Checks the steps that turn document bytes into text: checking an encoding label, sniffing a
 * declared charset from name and bytes, decoding through the resulting options, and doing all of
 * it for a file on disk. The sniffer sits inside the options, so the first tests pin it alone and
 * the later ones see it at work through decode_text_bytes and read_text_file. Bytes with neither a
 * label nor a declaration must be strict UTF-8, and a refusal is pinned by its message text.
 */
#include "nilvo-compose/src/decode/decode.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace nilvo {
namespace {

// Blanks around a label do not stop the lookup, yet the stored label keeps them. A sniffer is set
// whether or not a label was given. "replacement" is a label in the Encoding Standard but is
// refused here with the same message as a made-up word.
TEST(TextDecodeOptions, ChecksTheLabelAndKeepsItAsGiven) {
  auto spaced = text_decode_options(" utf-8 ");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->label, " utf-8 ");
  EXPECT_TRUE(static_cast<bool>(spaced->sniffer));
  auto none = text_decode_options(std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->label.has_value());
  EXPECT_TRUE(static_cast<bool>(none->sniffer));
  for (const char* label : {"replacement", "nope"}) {
    auto refused = text_decode_options(label);
    ASSERT_FALSE(refused.has_value()) << label;
    EXPECT_EQ(refused.error().message(), std::string("unknown encoding label \"") + label +
                                             "\" (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, "
                                             "iso-8859-2, \u2026)");
  }
}

TEST(SniffDocumentCharset, ByTheNamesExtension) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"koi8-r\"?><r/>";
  const std::string meta = "<html><head><meta charset=\"windows-1251\"></head>";
  const std::string both = "<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=\"big5\">";
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> label;
  };
  // Names differing in case or directory go through the same rules: "dir/A.SVG" counts as XML, and
  // "a.dir/notes" has no extension because the dot belongs to the directory. Names without an
  // extension try the XML declaration and then the meta element, so in `both` koi8-r wins over
  // big5. For rtf, code page 437 comes out as windows-1252, and a code page behind 600 blanks is
  // not found.
  const Case cases[] = {
      {"a.xml", xml, "koi8-r"},
      {"dir/A.SVG", xml, "koi8-r"},
      {"feed.atom", xml, "koi8-r"},
      {"a.xml", meta, std::nullopt},  // an XML name reads the declaration only
      {"a.html", meta, "windows-1251"},
      {"a.htm", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "koi8-r"},
      {"a.rtf", "{\\rtf1\\ansi\\ansicpg1251", "windows-1251"},
      {"a.rtf", "{\\rtf1\\ansi\\ansicpg437", "windows-1252"},
      {"a.rtf", "{\\rtf1\\mac", "macintosh"},
      {"a.rtf", std::string(600, ' ') + "\\ansicpg1251", std::nullopt},
      {"a.rtf", xml, std::nullopt},  // rtf reads the code page only
      {"notes", xml, "koi8-r"},
      {"notes", meta, "windows-1251"},
      {"notes", both, "koi8-r"},  // the declaration first
      {"notes.json", "{\"a\": 1}", std::nullopt},
      {"-", meta, "windows-1251"},
      {"a.dir/notes", meta, "windows-1251"},  // the last component's key
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_document_charset(c.name, c.bytes), c.label) << c.name << " " << c.bytes;
}

TEST(SniffDocumentCharset, DecidesTheDecodingThroughTheOptions) {
  auto options = text_decode_options(std::nullopt);
  ASSERT_TRUE(options.has_value());
  // "Привет" in KOI8-R, declared by the meta element.
  auto decoded = decode_text_bytes(*options, "k.htm", "<meta charset=\"koi8-r\"><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>");
  ASSERT_TRUE(decoded.has_value());
  // The result carries the encoding's own spelling, KOI8-R, although the page declares it in lower
  // case.
  EXPECT_EQ(decoded->encoding, "KOI8-R");
  EXPECT_EQ(decoded->detected_by, DetectedBy::Sniffed);
  EXPECT_NE(decoded->text.find("\u041f\u0440\u0438\u0432\u0435\u0442"), std::string::npos);
  // Nothing declared: strict UTF-8.
  auto strict = decode_text_bytes(*options, "l.json", "[\"\xE9\"]");
  ASSERT_FALSE(strict.has_value());
  // The prefix compared is 25 characters long, just enough to include the offset. Offsets count
  // from zero: the bracket and the quote are bytes 0 and 1, so the stray E9 is byte 2.
  EXPECT_EQ(strict.error().message().substr(0, 25), "not valid UTF-8 at byte 2");
}

TEST(ReadTextFile, DecodesOrSaysWhyNot) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nilvo-read-text-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string xml = (dir / "a.xml").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read back.
  std::ofstream(xml, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"koi8-r\"?><r>\xF0\xD2</r>";
  const std::string bare = (dir / "notes").string();
  std::ofstream(bare, std::ios::binary) << "caf\xE9";

  auto sniffed = read_text_file(xml, std::nullopt);
  ASSERT_TRUE(sniffed.has_value());
  EXPECT_EQ(sniffed->report, (DecodeReport{"KOI8-R", 0}));
  EXPECT_NE(sniffed->text.find("<r>\u041f\u0440</r>"), std::string::npos);
  // Neither the name "notes" nor the bytes declare a charset, so the label alone decides, and E9
  // becomes é. Without a label the same file is refused in the table below.
  auto labelled = read_text_file(bare, "windows-1252");
  ASSERT_TRUE(labelled.has_value());
  EXPECT_EQ(labelled->text, "caf\u00e9");
  EXPECT_EQ(labelled->report, (DecodeReport{"windows-1252", 0}));

  // A page's own meta charset decides, and the report names it.
  const std::string page = (dir / "page.html").string();
  std::ofstream(page, std::ios::binary) << "<html><head><meta charset=\"windows-1251\"></head><p>\xCF\xF0\xE8</p>";
  auto declared = read_text_file(page, std::nullopt);
  ASSERT_TRUE(declared.has_value());
  EXPECT_EQ(declared->report, (DecodeReport{"windows-1251", 0}));
  EXPECT_NE(declared->text.find("<p>\u041f\u0440\u0438</p>"), std::string::npos);

  struct Case {
    std::string path;
    std::optional<std::string_view> label;
    std::string message;
  };
  // Messages are compared whole, so a change of wording must be made here too. In "caf\xE9" the
  // first three bytes are valid, which puts the error at byte 3.
  const Case refusals[] = {
      {(dir / "missing.txt").string(), std::nullopt, "No such file or directory"},
      {dir.string(), std::nullopt, "Is a directory"},
      // The file is read before the label is looked at.
      {(dir / "missing.txt").string(), "nope", "No such file or directory"},
      {bare, "nope", "unknown encoding label \"nope\" (labels are the Encoding Standard's: utf-8, windows-1251, "
                     "koi8-r, iso-8859-2, \u2026)"},
      {bare, std::nullopt, "not valid UTF-8 at byte 3 (no byte-order mark, no declaration); say its encoding with "
                           "?encoding=LABEL"},
  };
  for (const Case& c : refusals) {
    auto refused = read_text_file(c.path, c.label);
    ASSERT_FALSE(refused.has_value()) << c.path;
    EXPECT_EQ(refused.error().message(), c.message) << c.path;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nilvo

/*
 * Checks how the bytes of a dictionary source become UTF-8 text with unified line ends. A byte
 * order mark decides first. Unmarked bytes are kept if they are valid UTF-8, and otherwise read as
 * Cyrillic when an early header line says so, or as Latin-1. Gzip data is refused. Most tests go
 * through one helper that turns an error into text, so a refusal shows up as a plain mismatch.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

std::string decoded(const std::string& bytes) {
  auto text = decode_dsl_bytes(bytes);
  if (!text) return "error: " + text.error().message();
  return *text;
}

TEST(DslDecode, Table) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string cyrillic = "#SOURCE_CODE_PAGE Cyrillic\n";
  // Rows with NUL bytes pass an explicit length, since a bare literal would end at the first NUL.
  // Of two code page headers the first one counts: after EasternEuropean the Cyrillic line has no
  // effect, and C0 comes out as U+00C0.
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"\xFF\xFE", ""},
      {std::string("\xFF\xFE\x41\x00\x42", 5), "A"},  // odd last byte dropped
      {std::string("\xFF\xFE\x00\xDC\x41\x00", 6), fffd + "A"},  // lone surrogate
      {std::string("\xFE\xFF\x04\x10\x00\x0D\x00\x0A", 8), "\xD0\x90\n"},
      {std::string("A\0B\0", 4), std::string("A\0B\0", 4)},  // unmarked UTF-16 of ASCII is valid UTF-8
      {"\xEF\xBB\xBFok\xFFyes", "ok" + fffd + "yes"},
      {"\xEF\xBB\xBF", ""},
      {cyrillic + "\xC0\xFF", cyrillic + "\xD0\x90\xD1\x8F"},
      {cyrillic + "\x98\xC0", cyrillic + fffd + "\xD0\x90"},
      {"  #SOURCE_CODE_PAGE  \"CYRILLIC\"  \r\n\xC0", "  #SOURCE_CODE_PAGE  \"CYRILLIC\"  \n\xD0\x90"},
      {"#SOURCE_CODE_PAGE EasternEuropean\n#SOURCE_CODE_PAGE Cyrillic\n\xC0",
       "#SOURCE_CODE_PAGE EasternEuropean\n#SOURCE_CODE_PAGE Cyrillic\n\xC3\x80"},
      {"#SOURCE_CODE_PAGE Cyrillic\n\xD0\x90", "#SOURCE_CODE_PAGE Cyrillic\n\xD0\x90"},  // valid UTF-8 ignores it
      {"caf\xE9", "caf\xC3\xA9"},  // Latin-1 without a header
      {"\x1F", "\x1F"},
      {"a\rb", "a\nb"},
      {"a\r\nb\rc\r\r\nd", "a\nb\nc\n\nd"},
      {"\xEF\xBB\xBF" "a\r\n", "a\n"},
      {std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0", 12), "a\nb\n"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(decoded(bytes), text) << bytes;
}

TEST(DslDecode, HeaderCountsInTheFirstEightLinesOnly) {
  for (const int blank_lines : {7, 8}) {
    const std::string bytes = std::string(static_cast<std::size_t>(blank_lines), '\n') + "#SOURCE_CODE_PAGE Cyrillic\n\xC0";
    const std::string head = bytes.substr(0, bytes.size() - 1);
    EXPECT_EQ(decoded(bytes), head + (blank_lines == 7 ? "\xD0\x90" : "\xC3\x80")) << blank_lines;
  }
}

TEST(DslDecode, GzipIsRefused) {
  for (const std::string bytes : {std::string("\x1F\x8B"), std::string("\x1F\x8B\x08\x00rest", 8)}) {
    auto text = decode_dsl_bytes(bytes);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "dsl import: a .dsl.dz needs the `bundle` feature (gzip)");
  }
}

// Every byte under a Cyrillic header decodes as Python's cp1251 codec does
// (errors replaced: 0x98 is unassigned); line ends as the decoder unifies them.
TEST(DslDecode, Windows1251AgreesWithPython) {
  NILVO_NEED_TOOL("python3", "python3");
  std::string bytes = "#SOURCE_CODE_PAGE Cyrillic\n";
  // The run has 0x80 right after 0x7F, which is not valid UTF-8. Without such a byte the header
  // would be ignored and the code page never tried.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\n";
  const std::string python = test::run_tool(
      "python3 -c \"import sys; b = bytes(range(256)); "
      "t = '#SOURCE_CODE_PAGE Cyrillic\\n' + b.decode('cp1251', errors='replace') + '\\n'; "
      "sys.stdout.buffer.write(t.replace('\\r\\n', '\\n').replace('\\r', '\\n').encode('utf-8'))\"");
  ASSERT_FALSE(python.empty());
  EXPECT_EQ(decoded(bytes), python);
}

}  // namespace
}  // namespace nilvo::gemsu

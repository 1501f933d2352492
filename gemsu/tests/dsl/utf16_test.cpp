/*
 * Checks the UTF-16 decoder against the bytes iconv writes in either order, then against
 * hand-written damaged input. The decoder takes the byte order as a flag, true for little-endian,
 * and returns UTF-8.
 */
#include "gemsu/src/dsl/dsl.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace nilvo::gemsu {
namespace {

// What iconv writes for a UTF-8 text in an encoding.
std::string iconv_bytes(const std::string& text, const char* encoding) {
  // The text stands inside single quotes in the shell command, so it must not contain one itself.
  const std::string command = std::string("printf '%s' '") + text + "' | iconv -f UTF-8 -t " + encoding;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Bytes are appended by count, since UTF-16 text is full of zero bytes.
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(Utf16Source, DecodesAsTheToolEncodes) {
  NILVO_NEED_TOOL("iconv", "libc-bin");
  const std::string text = "card \xC3\xA9t\xC3\xA9 \xD0\xB4\xD0\xBE\xD0\xBC \xF0\x9F\x98\x80 \xE4\xB8\xAD";
  EXPECT_EQ(decode_utf16_source(iconv_bytes(text, "UTF-16LE"), true), text);
  EXPECT_EQ(decode_utf16_source(iconv_bytes(text, "UTF-16BE"), false), text);
  // iconv's UTF-16 writes a mark first; the bytes after it decode by that order.
  const std::string marked = iconv_bytes(text, "UTF-16");
  ASSERT_GE(marked.size(), 2u);
  // A mark that starts with FF means little-endian. It is cut off before decoding, because the
  // decoder would keep it as a character.
  const bool little = static_cast<unsigned char>(marked[0]) == 0xFF;
  EXPECT_EQ(decode_utf16_source(marked.substr(2), little), text);
}

TEST(Utf16Source, DamagedInput) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Explicit lengths keep the zero bytes in the literals. A surrogate without its partner becomes
  // one U+FFFD and the unit after it is still read; an odd last byte is dropped.
  const std::pair<std::string, std::string> le[] = {
      {"", ""},
      {std::string("\x41\x00", 2), "A"},
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
      {std::string("\x41\x00\x42", 3), "A"},
      {std::string("\x00\xDC", 2), fffd},
      {std::string("\x3D\xD8\x41\x00", 4), fffd + "A"},
      {std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), fffd + "\xF0\x9F\x98\x80"},
      {std::string("\x41\x00\x3D\xD8", 4), "A" + fffd},
      {std::string("\xFF\xFE\x41\x00", 4), "\xEF\xBB\xBF" "A"},
  };
  for (const auto& [bytes, text] : le) EXPECT_EQ(decode_utf16_source(bytes, true), text);
  EXPECT_EQ(decode_utf16_source(std::string("\x00\x41", 2), false), "A");
  EXPECT_EQ(decode_utf16_source(std::string("\xD8\x3D\xDE\x00\x00", 5), false), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace nilvo::gemsu

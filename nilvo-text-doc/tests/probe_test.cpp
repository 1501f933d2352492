#include "nilvo-text-doc/src/probe/probe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

TEST(Word97Probe, TheCompoundFileSignatureOrAWord2Identifier) {
  const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::pair<std::string, bool> cases[] = {
      {signature, true},
      {signature + std::string(504, '\0'), true},
      {signature.substr(0, 7), false},  // one byte short
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0", false},
      {"{\\rtf1\\ansi Hello}", false},  // an RTF file saved as .doc
      {"PK\x03\x04", false},
      {"", false},
      {" " + signature, false},  // only at the very start
      {std::string("\xDB\xA5\x2D\x00", 4), true},  // a Word 2 file, for the reader to refuse by name
      {"\xDB\xA5\xD9\x84", false},               // text that opens with the same two bytes
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(looks_like_word97(bytes), expected) << bytes.size();
}

}  // namespace
}  // namespace nilvo

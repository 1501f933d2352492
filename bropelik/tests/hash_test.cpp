/*
 * Tests BLAKE3 hashing and its hex text form from three sides: a fixed digest, agreement with the
 * b3sum tool, and parsing text back into a hash. The comparison writes each input to a scratch
 * file, then has the command read it by the same relative path and sets its output against our own
 * hex text.
 */
#include "bropelik/src/hash/hash.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace nilvo::bropelik {
namespace {

// What the command prints, trailing line feed dropped.
std::string run(const std::string& command) {
  // If popen fails the pointer is null, so the loop is skipped, pclose is not called, and the
  // empty result fails the caller's comparison.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  std::string out;
  // A line longer than 255 characters arrives in several pieces, which the loop joins.
  std::array<char, 256> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Blake3, EmptyInputHasThePublishedDigest) {
  EXPECT_EQ(hash_to_hex(blake3_digest("")), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

class Blake3Peer : public nilvo::testing::ScratchDirectoryTest {};

// Sizes around the block (64) and chunk (1024) edges, and trees of several levels.
TEST_F(Blake3Peer, DigestsEqualB3sum) {
  NILVO_NEED_TOOL("b3sum", "b3sum");
  // 1025 leaves a second chunk of one byte; 31744 is 31 full chunks, a tree that is not balanced;
  // 1000000 is 976 full chunks and one of 576 bytes.
  for (std::size_t size : {1u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 2048u, 2049u, 31744u, 1000000u}) {
    std::string bytes(size, '\0');
    // 251 does not divide the chunk size, so neighbouring chunks differ: byte 0 is 0, byte 1024 is
    // 20.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    write("input", bytes);
    EXPECT_EQ(hash_to_hex(blake3_digest(bytes)), run("b3sum --no-names input")) << "size " << size;
  }
}

TEST(HashText, ParsesOnlyLowerCaseHexOfSixtyFourDigits) {
  const std::string good = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
  const auto parsed = hash_from_hex(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, blake3_digest(""));
  EXPECT_EQ(hash_to_hex(*parsed), good);

  struct Case {
    std::string text;
    HashParseError::Variant variant;
    std::string message;
  };
  const std::string wrong_length = "hash must be 64 hex digits";
  const std::string invalid = "hash contains invalid character (must be lowercase hex)";
  // Length is judged before characters, so 63 times 'Z' is a wrong length. It counts bytes: 62
  // digits and a two-byte letter make 64, which leaves the character error.
  const Case cases[] = {
      {good.substr(0, 63), HashParseError::Variant::WrongLength, wrong_length},
      {std::string(63, 'Z'), HashParseError::Variant::WrongLength, wrong_length},
      {good + "0", HashParseError::Variant::WrongLength, wrong_length},
      {"", HashParseError::Variant::WrongLength, wrong_length},
      {"A" + good.substr(1), HashParseError::Variant::InvalidChar, invalid},
      {good.substr(0, 63) + "g", HashParseError::Variant::InvalidChar, invalid},
      {good.substr(0, 62) + "\xc3\xa9", HashParseError::Variant::InvalidChar, invalid},
  };
  for (const Case& c : cases) {
    const auto result = hash_from_hex(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().variant(), c.variant) << c.text;
    EXPECT_EQ(result.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace nilvo::bropelik

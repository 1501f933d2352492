#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace archive_tests;

// Bits in the order a Deflate stream reads them: plain values low bit first,
// Huffman codes high bit first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  void align() {
    while (used_ != 0) bit(0);
  }
  void byte(unsigned char b) { bits(b, 8); }
  // Fixed-code symbols: literals 0..143 and 256..287 as the table assigns them.
  void literal(unsigned symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }
  std::string out;

 private:
  void bit(std::uint32_t b) {
    if (used_ == 0) out.push_back('\0');
    out.back() = static_cast<char>(out.back() | (b << used_));
    used_ = (used_ + 1) % 8;
  }
  int used_ = 0;
};

std::string pattern(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + (i * 7) % 26);
  return out;
}

// A Deflate64 stream that only Deflate64 reads this way: a stored block of
// 40,000 bytes, then one fixed block with a match of length code 285 and 16
// extra bits (1,003 bytes; plain Deflate would read 258) and a match at a
// distance of 32,769 (code 30, which plain Deflate refuses).
struct Deflate64Fixture {
  std::string stream;
  std::string text;
};

Deflate64Fixture deflate64_fixture() {
  const std::string head = pattern(40000);
  BitWriter w;
  w.bits(0, 1);  // not last
  w.bits(0, 2);  // stored
  w.align();
  w.bits(static_cast<std::uint32_t>(head.size()), 16);
  w.bits(static_cast<std::uint32_t>(head.size()) ^ 0xFFFF, 16);
  for (char c : head) w.byte(static_cast<unsigned char>(c));
  w.bits(1, 1);  // last
  w.bits(1, 2);  // fixed codes
  w.literal('Q');
  w.literal(285);
  w.bits(1000, 16);  // length 3 + 1000
  w.code(0, 5);      // distance 1
  w.literal(257);    // length 3
  w.code(30, 5);     // distance 32769 + 0
  w.bits(0, 14);
  w.literal(256);
  std::string text = head + std::string(1004, 'Q');
  text += text.substr(text.size() - 32769, 3);
  return {w.out, text};
}

// The zip form of LZMA: version, properties length 5, the properties, the
// raw stream (with its end marker or without).
std::string zip_lzma_bytes(const std::string& data, bool end_marker) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 6);
  options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out = std::string("\x10\x02\x05\x00", 4);
  std::uint8_t properties[5];
  lzma_filter plain[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_properties_encode(plain, properties);
  out.append(reinterpret_cast<char*>(properties), 5);
  std::string stream(data.size() + 1024, '\0');
  std::size_t pos = 0;
  lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                         reinterpret_cast<std::uint8_t*>(stream.data()), &pos, stream.size());
  stream.resize(pos);
  return out + stream;
}

TEST_F(ArchiveFiles, EveryMethodGivesTheSameText) {
  const Deflate64Fixture d64 = deflate64_fixture();
  const std::string& text = d64.text;
  // The writer sums what it is given; every member is read with its CRC-32 checked, so the text's is stated.
  const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                      static_cast<uInt>(text.size())));
  std::vector<ZipMember> members = {
      {"stored.txt", text, UINT64_MAX, 0},
      {"deflate.txt", raw_deflate(text), text.size(), 8},
      {"deflate64.txt", d64.stream, text.size(), 9, 0, -1, crc},
      {"bzip2.txt", bzip2_bytes(text), text.size(), 12, 0, -1, crc},
      {"lzma.txt", zip_lzma_bytes(text, true), text.size(), 14, 2, -1, crc},
      {"lzma-no-marker.txt", zip_lzma_bytes(text, false), text.size(), 14, 0, -1, crc},
      {"zstd.txt", zstd_bytes(text), text.size(), 93, 0, -1, crc},
      {"xz.txt", xz_bytes(text), text.size(), 95, 0, -1, crc},
  };
  auto zip = archive_open(write("methods.zip", zip_bytes(members)), {});
  ASSERT_TRUE(zip.has_value()) << zip.error().message();
  for (const ZipMember& m : members) {
    auto got = (*zip)->default_value(*find_path(**zip, "/" + m.name));
    ASSERT_TRUE(got.has_value()) << m.name;
    EXPECT_TRUE(got->as_text() == text) << m.name;
  }
}

TEST_F(ArchiveFiles, DamagedOrLyingStreamsGiveNoText) {
  const Deflate64Fixture d64 = deflate64_fixture();
  std::string cut = d64.stream.substr(0, d64.stream.size() - 3);
  // A distance reaching before the first byte: the stored block shrunk to 100 bytes.
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.literal('a');
  w.literal(257);
  w.code(30, 5);
  w.bits(0, 14);
  w.literal(256);
  const std::string xz = xz_bytes("hello");
  const std::string lzma = zip_lzma_bytes("hello", true);
  auto zip = archive_open(write("bad.zip", zip_bytes({
                                               {"cut.txt", cut, d64.text.size(), 9},
                                               {"short.txt", d64.stream, d64.text.size() - 1, 9},
                                               {"long.txt", d64.stream, d64.text.size() + 1, 9},
                                               {"before.txt", w.out, 4, 9},
                                               {"xz-long.txt", xz, 4, 95},
                                               {"lzma-long.txt", lzma, 4, 14, 2},
                                               {"lzma-props.txt", std::string("\x10\x02\x04\x00", 4) + lzma.substr(4), 5, 14},
                                               {"unknown.txt", "hello", 5, 98},
                                           })),
                          {});
  ASSERT_TRUE(zip.has_value()) << zip.error().message();
  (void)take_source_error();
  for (NodeId id = 1; id < (*zip)->nodes().size(); ++id) {
    EXPECT_FALSE((*zip)->default_value(id).has_value()) << archive_node_path(**zip, id);
    // Each fails the run that read it, named.
    const std::optional<std::string> told = take_source_error();
    EXPECT_TRUE(told && told->starts_with("archive: " + archive_node_path(**zip, id).substr(1) + ": zip: "))
        << told.value_or("none");
  }
}

// The member ceiling is on the declared size: exactly 1 GiB is read (here a
// short stream, so no text), one byte more is refused unread and recorded.
TEST_F(ArchiveFiles, ZipMemberCeilingIsInclusive) {
  (void)take_source_error();
  const std::string tiny = raw_deflate("tiny");
  auto zip = archive_open(write("edge.zip", zip_bytes({{"exact.bin", tiny, 1073741824, 8},
                                                       {"over.bin", tiny, 1073741825, 8}})),
                          {});
  ASSERT_TRUE(zip.has_value());
  const ArchiveAdapter& a = **zip;
  EXPECT_FALSE(a.default_value(*find_path(a, "/exact.bin")).has_value());
  EXPECT_EQ(a.member_reads(), 1u);
  EXPECT_EQ(take_source_error(), "archive: exact.bin: zip: the entry's data is longer or shorter than the 1073741824 bytes declared");
  EXPECT_FALSE(a.default_value(*find_path(a, "/over.bin")).has_value());
  EXPECT_EQ(a.member_reads(), 1u);
  EXPECT_TRUE(take_source_error().has_value());
}

// A writer without zip64 stores the entry count modulo 65536: every entry
// the directory holds is still listed, and a count that fits no such
// reading is a damaged directory.
TEST_F(ArchiveFiles, WrappedEntryCountsListEveryEntry) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 65536 + 3; ++i) members.push_back({"m" + std::to_string(i), ""});
  std::string bytes = zip_bytes(members);
  auto zip = archive_open(write("many.zip", bytes), {});
  ASSERT_TRUE(zip.has_value()) << zip.error().message();
  EXPECT_EQ((*zip)->nodes().size(), 65536u + 3 + 1);
  EXPECT_TRUE(find_path(**zip, "/m65538").has_value());

  std::string lying = zip_bytes({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  lying[lying.size() - 22 + 10] = 2;  // both counts of the end record
  lying[lying.size() - 22 + 8] = 2;
  auto got = archive_open(write("lying.zip", lying), {});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "archive: zip: the central directory's entry count does not match its entries");
}

}  // namespace
}  // namespace nilvo

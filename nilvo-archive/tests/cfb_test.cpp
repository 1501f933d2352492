/*
 * Builds compound files in memory with compound_file, opens them with CompoundFile::open and
 * compares what find_stream, find_path, path and read give back with the bytes that went in. The
 * damage tests reuse the returned layout: its offsets say which field of the image to overwrite
 * before the image is opened again. A fault may surface at the open or only when a stream is read,
 * so the table-driven test tries both.
 */
#include "nilvo-archive/src/cfb/cfb.hpp"

#include "nilvo-archive/tests/compound_files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace nilvo {
namespace {

using testing::compound_file;
using testing::CompoundLayout;
using testing::put_u32;

// The product and remainder bind before the addition, so the text repeats every 251 bytes. Since
// 251 shares no factor with 64 or 512, neighbouring sectors differ, and a reader that swaps or
// repeats one is caught.
std::string pattern(std::size_t size, char seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i * 7 % 251);
  return out;
}

// Workbook fills 10 regular sectors (0 to 9) and Small two 64-byte mini sectors. In the directory
// the root is entry 0, Workbook entry 1 and Small entry 2; the damage cases count on that order.
CompoundLayout two_streams() { return compound_file({{"Workbook", pattern(5000, 'a')}, {"Small", pattern(100, 'z')}}); }

TEST(CompoundFile, ReadsRegularAndMiniStreamsByNameWithoutCase) {
  const CompoundLayout layout = two_streams();
  EXPECT_TRUE(is_compound_file(layout.bytes));
  EXPECT_FALSE(is_compound_file("PK\x03\x04"));
  auto file = CompoundFile::open(layout.bytes);
  ASSERT_TRUE(file) << file.error();
  const auto workbook = file->find_stream("WORKBOOK");
  const auto small = file->find_stream("small");
  ASSERT_TRUE(workbook && small);
  EXPECT_FALSE(file->find_stream("Root Entry")) << "the root is no stream";
  EXPECT_FALSE(file->find_stream("Work"));
  EXPECT_EQ(file->read(*workbook), pattern(5000, 'a')) << "over the cutoff: regular sectors";
  EXPECT_EQ(file->read(*small), pattern(100, 'z')) << "under the cutoff: the mini stream";
}

TEST(CompoundFile, AFatPastTheHeadersSectorsIsFoundThroughTheDifat) {
  // Over 109 FAT sectors of 128 entries each: the rest are listed in DIFAT sectors.
  const std::string big = pattern(8'000'000, 'q');
  const CompoundLayout layout = compound_file({{"Workbook", big}, {"Small", "tiny"}});
  // Here 8,000,000 bytes take 15,625 sectors; with the mini stream, its FAT and the directory that
  // needs 124 FAT sectors, 15 more than the header lists, hence one DIFAT sector. The cast keeps a
  // count above 127 from reading as negative.
  ASSERT_GT(static_cast<unsigned char>(layout.bytes[0x48]), 0) << "the file has DIFAT sectors";
  auto file = CompoundFile::open(layout.bytes);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->read(*file->find_stream("Workbook")), big);
  EXPECT_EQ(file->read(*file->find_stream("Small")), "tiny");
}

// Each fault is one clear error, at open or at the read of the stream.
TEST(CompoundFile, NestedStreamsByPath) {
  const CompoundLayout layout = compound_file(
      {{"FileHeader", "head"}, {"BodyText/Section0", "zero"}, {"BodyText/Section1", pattern(5000, 'q')},
       {"Deep/Er/leaf", "leaf"}});
  auto file = CompoundFile::open(layout.bytes);
  ASSERT_TRUE(file) << file.error();
  std::vector<std::string> paths;
  // An entry without a path shows up as "?" in the comparison instead of ending the test.
  for (std::size_t i = 0; i < file->entries().size(); ++i) paths.push_back(file->path(i).value_or("?"));
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "/FileHeader", "/BodyText", "/BodyText/Section0",
                                             "/BodyText/Section1", "/Deep", "/Deep/Er", "/Deep/Er/leaf"}));
  const auto section = file->find_path("/BodyText/Section1");
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(file->read(*section).value_or(""), pattern(5000, 'q'));
  EXPECT_EQ(file->read(file->find_path("/Deep/Er/leaf").value()).value_or(""), "leaf");
  // Exact names: no case folding, no missing slash, nothing past the end.
  EXPECT_FALSE(file->find_path("/bodytext/section0").has_value());
  EXPECT_FALSE(file->find_path("BodyText/Section0").has_value());
  EXPECT_FALSE(file->path(99).has_value());
  // The by-name lookup still sees only the root's streams.
  EXPECT_FALSE(file->find_stream("Section0").has_value());

  // A storage whose child points back at an ancestor ends the open with an error.
  std::string looped = layout.bytes;
  // Entry 6 is Er and 0x4C its child field; 5 is Deep, the storage that holds Er, so walking down
  // would never end.
  put_u32(looped, layout.directory_offset + 6 * 128 + 0x4C, 5);
  auto broken = CompoundFile::open(looped);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "the directory tree loops");
}

TEST(CompoundFile, BrokenChainsSizesAndTreesEachFailOnce) {
  const CompoundLayout good = two_streams();
  // Entry 1 of the directory, at 128 bytes per entry.
  const std::size_t workbook_entry = good.directory_offset + 128;
  const std::uint32_t first = good.starts[0];
  // The last sector of Workbook's chain: 0 + 5511 / 512 - 1 = 9. Its FAT entry holds the end mark,
  // which the loop case replaces with the first sector.
  const std::uint32_t last = first + (5000 + 511) / 512 - 1;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
  };
  // In a directory entry 0x48 is the right sibling, 0x74 the first sector and 0x78 the size.
  // Small's claim of 200 bytes stays under the 4096 cutoff, so it is still read from the mini
  // stream, where its two sectors hold only 128.
  const Case cases[] = {
      {"a FAT chain that loops", [&](std::string& b) { put_u32(b, good.fat_offset + 4 * last, first); }, "chain loops"},
      {"a chain past the file end", [&](std::string& b) { put_u32(b, workbook_entry + 0x74, 0x00FFFFFF); },
       "chain runs past the file at sector 16777215"},
      {"a stream claiming 2^32-1 bytes", [&](std::string& b) { put_u32(b, workbook_entry + 0x78, 0xFFFFFFFF); },
       "declares 4294967295 bytes, more than its chain holds"},
      {"a mini stream claiming more than its chain",
       [&](std::string& b) { put_u32(b, good.directory_offset + 256 + 0x78, 200); },
       "more than its chain holds"},
      {"a directory tree that loops", [&](std::string& b) { put_u32(b, workbook_entry + 0x48, 1); },
       "the directory tree loops"},
      {"a directory naming an entry past its end", [&](std::string& b) { put_u32(b, workbook_entry + 0x48, 99); },
       "the directory names entry 99, past its end"},
      {"more FAT sectors than the file has", [&](std::string& b) { put_u32(b, 0x2C, 0x10000000); },
       "declares 268435456 FAT sectors, more than it has"},
      {"a cut header", [&](std::string& b) { b.resize(300); }, "the compound file header is cut short"},
      {"an unknown version", [&](std::string& b) { b[0x1A] = 5; }, "the compound file has version 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps one case's damage out of the next.
    std::string bytes = good.bytes;
    c.damage(bytes);
    auto file = CompoundFile::open(bytes);
    std::string error;
    if (!file) {
      error = file.error();
    } else {
      bool failed = false;
      for (std::size_t i = 0; i < file->entries().size(); ++i) {
        // Type 2 marks a stream; the root and storages are passed over.
        if (file->entries()[i].type != 2) continue;
        auto read = file->read(i);
        if (!read) {
          // The two streams have separate chains, so damage to one must leave the other readable.
          EXPECT_FALSE(failed) << "one fault, one error";
          failed = true;
          error = read.error();
        }
      }
    }
    // If nothing failed, error is still empty and the search finds nothing, so a fault that goes
    // unnoticed fails here too.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace nilvo

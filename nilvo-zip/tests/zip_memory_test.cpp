#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-zip/tests/zip_bytes.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using namespace zip_tests;

TEST(ZipInMemory, OpensFindsByExactNameAndReads) {
  const std::string bytes = zip_bytes({
      {"word/document.xml", "<doc/>"},
      {"word/Document.xml", "other case"},
      {"dup.txt", "first"},
      {"dup.txt", "second"},
      {"packed.txt", raw_deflate("packed text"), 11, 8},
      {"locked.txt", "x", UINT64_MAX, 0, 1},
      {"odd.txt", "x", UINT64_MAX, 99},
  });
  auto zip = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  auto read = [&](std::string_view name) -> std::optional<std::string> {
    const auto index = (*zip)->find(name);
    if (!index) return std::nullopt;
    auto member = (*zip)->read_member(*index, zip_member_bound);
    EXPECT_TRUE(member) << name;
    return member ? std::optional(*member) : std::nullopt;
  };
  EXPECT_EQ(read("word/document.xml"), "<doc/>");
  EXPECT_EQ(read("word/Document.xml"), "other case");
  EXPECT_EQ(read("dup.txt"), "first");
  EXPECT_EQ(read("packed.txt"), "packed text");
  // Names are stored bytes: nothing is normalised, so these are absent.
  EXPECT_EQ(read("/word/document.xml"), std::nullopt);
  EXPECT_EQ(read("word//document.xml"), std::nullopt);
  // An entry that cannot be read counts as absent.
  EXPECT_EQ(read("locked.txt"), std::nullopt);
  EXPECT_EQ(read("odd.txt"), std::nullopt);
  EXPECT_EQ((*zip)->entries().size(), 7u);
}

TEST(ZipInMemory, ReadFailuresAreWorded) {
  const std::string bytes = zip_bytes({
      {"big.txt", "0123456789"},
      {"damaged.txt", "\xff\xff\xff\xff", 20, 8},
      {"short.txt", "abc", 10},
      {"locked.txt", "x", UINT64_MAX, 0, 1},
  });
  auto zip = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  const ZipArchive& archive = **zip;
  EXPECT_EQ(archive.read_member(0, 4).error(),
            "zip: the entry's 10 bytes decompressed exceed the bound of 4 bytes");
  EXPECT_EQ(archive.read_member(0, 10).value(), "0123456789");
  EXPECT_EQ(archive.read_member(1, zip_member_bound).error(), "zip: the entry's compressed data is damaged");
  EXPECT_EQ(archive.read_member(2, zip_member_bound).error(),
            "zip: the entry's data is longer or shorter than the 10 bytes declared");
  EXPECT_EQ(archive.read_member(3, zip_member_bound).error(), "zip: the entry is encrypted");
  EXPECT_FALSE(archive.read(2));
}

// The directory's CRC-32 is checked when the caller asks, over a kept read
// and over a stream that is not kept; callers that do not ask read as before.
TEST(ZipInMemory, ChecksTheDirectoryCrcWhenAsked) {
  const std::string text(200000, 'a');
  ZipMember bad{"bad.txt", "hello"};
  bad.stated_crc = 0x12345678;
  ZipMember bad_packed{"bad.bin", raw_deflate(text), text.size(), 8};
  bad_packed.stated_crc = 1;
  const std::string bytes = zip_bytes({{"good.txt", "hello"}, bad, {"packed.bin", raw_deflate(text), text.size(), 8},
                                       bad_packed});
  auto zip = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  const ZipArchive& archive = **zip;
  EXPECT_EQ(archive.entries()[0].crc32, 0x3610a686u);  // crc32("hello")
  EXPECT_EQ(archive.entries()[1].crc32, 0x12345678u);
  EXPECT_EQ(archive.read_member(0, zip_member_bound, true).value(), "hello");
  EXPECT_EQ(archive.read_member(1, zip_member_bound).value(), "hello");
  const std::string mismatch = "zip: the entry's CRC-32 does not match its data";
  EXPECT_EQ(archive.read_member(1, zip_member_bound, true).error(), mismatch);
  EXPECT_EQ(archive.read_member(2, zip_member_bound, true).value(), text);
  for (std::uint64_t i : {0, 2}) EXPECT_TRUE(archive.check_member(i, zip_member_bound)) << i;
  for (std::uint64_t i : {1, 3}) EXPECT_EQ(archive.check_member(i, zip_member_bound).error(), mismatch) << i;
  EXPECT_EQ(archive.check_member(2, 10).error(),
            "zip: the entry's 200000 bytes decompressed exceed the bound of 10 bytes");
}

// A kept member is asked of the reading's budget by its declared size before a
// byte is inflated (a budget of its own where none is open), and the room it
// grows into is charged as it grows: a size within the budget whose buffer
// passes it is refused too.
TEST(ZipInMemory, AsksTheBudgetBeforeAndWhileInflating) {
  const std::string big(8u << 20, 'w');
  const std::string mid(600000, 'w');
  const std::string bytes =
      zip_bytes({{"big.md", raw_deflate(big), big.size(), 8}, {"mid.md", raw_deflate(mid), mid.size(), 8}});
  auto zip = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  const ZipArchive& archive = **zip;
  {
    const MemoryBudget budget(1u << 20);
    EXPECT_EQ(archive.read_member(0, zip_member_bound).error(), "the document needs more than 1048576 bytes of memory");
    EXPECT_LT(budget.peak(), 1 << 16);  // nothing was inflated
    // Checking a member keeps nothing: the budget does not stand in its way.
    EXPECT_TRUE(archive.check_member(0, zip_member_bound));
  }
  {
    const DocumentMemorySetting setting(2u << 20);
    EXPECT_EQ(archive.read_member(0, zip_member_bound).error(), "the document needs more than 2097152 bytes of memory");
    EXPECT_EQ(archive.read(1).value(), mid);
  }
  {
    constexpr std::uint64_t bound = 4u << 20;
    const MemoryBudget budget(bound, bound - mid.size() - 1000);
    EXPECT_EQ(archive.read_member(1, zip_member_bound).error(), "the document needs more than 4194304 bytes of memory");
    EXPECT_LE(budget.peak(), static_cast<std::int64_t>(bound + (1u << 20)));
  }
  {
    const MemoryBudget budget(16u << 20);
    EXPECT_EQ(archive.read_member(0, zip_member_bound).value(), big);
    EXPECT_EQ(budget.held(), 0);  // the caller holds the bytes now, and charges them
  }
}

TEST(ZipInMemory, RefusesWhatIsNoZip) {
  for (const std::string& bytes : {std::string("hello"), std::string(), std::string(100, 'x')}) {
    auto zip = ZipArchive::open_bytes(bytes);
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error(), "zip: not a zip archive (no end of central directory)");
  }
  // A directory cut short is refused as the file reader refuses it.
  std::string cut = zip_bytes({{"a.txt", "abc"}});
  cut.erase(cut.size() - 30, 8);
  EXPECT_FALSE(ZipArchive::open_bytes(cut));
}

// One document's total: each member's declared size before it is read (a member
// named again charged again, an absent one nothing), each event a slot after.
TEST(PackageTextTotal, ChargesMembersAgainAndEventsBySlot) {
  const std::string bytes = zip_bytes({{"a.xml", std::string(1000, 'a')}, {"huge.xml", "x", 1u << 30}});
  auto zip = ZipArchive::open_bytes(bytes);
  ASSERT_TRUE(zip) << zip.error();
  PackageTextTotal total(4000);
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(total.charge_member(**zip, "a.xml")) << again;
  EXPECT_FALSE(total.charge_member(**zip, "absent.xml"));
  EXPECT_EQ(total.charged(), 3000u);
  EXPECT_FALSE(total.charge_events("a.xml", 3));
  const auto over = total.charge_member(**zip, "a.xml");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->display(), "member a.xml: the document passes 4000 bytes of text and events");
  // A declared size past the bound, the reading's memory budget, is refused
  // before a byte of it is read; under the default budget it is not.
  EXPECT_FALSE(PackageTextTotal().charge_member(**zip, "huge.xml"));
  {
    const DocumentMemorySetting budget(std::uint64_t{1} << 28);
    PackageTextTotal fresh;
    EXPECT_EQ(fresh.charge_member(**zip, "huge.xml")->display(),
              "member huge.xml: the document passes 268435456 bytes of text and events");
  }
  set_package_text_bound_for_tests(100);
  EXPECT_TRUE(PackageTextTotal().charge_events("e", 1));
  set_package_text_bound_for_tests(0);
  EXPECT_FALSE(PackageTextTotal().charge_events("e", 1));
}

}  // namespace
}  // namespace nilvo

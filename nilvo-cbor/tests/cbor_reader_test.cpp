// The decoder: the item forms it accepts, its failures in their diagnostic
// form, the nesting limit, and declared lengths that the bytes do not back.

#include "nilvo-cbor/src/decode/cbor_items.hpp"
#include "nilvo-cbor/src/tree/cbor_tree.hpp"
#include "nilvo-cbor/tests/cbor_bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nilvo {
namespace {

using testing::hex;

std::string failure_of(const std::string& bytes) {
  auto decoded = decode_cbor_item(bytes);
  if (decoded) return "<decoded>";
  return decoded.error().message();
}

TEST(CborReader, FailuresCarryTheReadersDiagnostic) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"", "cbor: Io(UnexpectedEof)"},
      {hex("18"), "cbor: Io(UnexpectedEof)"},           // the argument byte is missing
      {hex("62 61"), "cbor: Io(UnexpectedEof)"},        // a text shorter than declared
      {hex("a1 61 61"), "cbor: Io(UnexpectedEof)"},     // a member without its value
      {hex("9f 01"), "cbor: Io(UnexpectedEof)"},        // no break
      {hex("1c"), "cbor: Syntax(0)"},                   // reserved additional information
      {hex("81 3f"), "cbor: Syntax(1)"},                // integers have no indefinite form
      {hex("ff"), "cbor: Syntax(0)"},                   // a break where an item belongs
      {hex("82 01 ff"), "cbor: Syntax(2)"},
      {hex("f8 10"), "cbor: Syntax(0)"},                // a simple value below 32 in two bytes
      {hex("5f 61 61 ff"), "cbor: Syntax(1)"},          // a text chunk in a byte string
      {hex("7f 7f ff ff"), "cbor: Syntax(1)"},          // chunks are not indefinite
      {hex("bf 61 61 ff"), "cbor: Syntax(3)"},          // a break between key and value
      {hex("62 c3 28"), "cbor: Semantic(Some(0), \"invalid UTF-8 in a text string\")"},
      {hex("7f 61 61 61 ff ff"), "cbor: Semantic(Some(3), \"invalid UTF-8 in a text string\")"},
      {hex("f7"), "cbor: Semantic(Some(0), \"simple value 23 is not supported\")"},
      {hex("f8 20"), "cbor: Semantic(Some(0), \"simple value 32 is not supported\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(failure_of(c.bytes), c.message);
    // The tree reader fails the same way and builds nothing.
    auto tree = read_cbor_tree(c.bytes, false);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().message(), c.message);
  }
}

TEST(CborReader, DeclaredLengthsAreNotBelieved) {
  // 2^60 items or bytes declared in ten bytes: the input runs out first.
  const std::uint64_t huge = std::uint64_t{1} << 60;
  for (unsigned major : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(major);
    EXPECT_EQ(failure_of(testing::head64(major, huge) + hex("01")), "cbor: Io(UnexpectedEof)");
  }
  EXPECT_EQ(failure_of(testing::head64(2, std::numeric_limits<std::uint64_t>::max())), "cbor: Io(UnexpectedEof)");
}

TEST(CborReader, NestingStopsAt256Levels) {
  const std::string deepest(255, '\x81');
  EXPECT_TRUE(read_cbor_tree(deepest + hex("80"), false).has_value());
  EXPECT_TRUE(read_cbor_tree(deepest + hex("80"), true).has_value());
  EXPECT_EQ(failure_of(deepest + hex("81 80")), "cbor: RecursionLimitExceeded");
  EXPECT_EQ(failure_of(std::string(300, '\xa1') + hex("00")), "cbor: RecursionLimitExceeded");
  // Tags nest like containers.
  std::string tags;
  for (int i = 0; i < 256; ++i) tags += hex("d8 20");
  EXPECT_TRUE(read_cbor_tree(tags + hex("00"), false).has_value());
  EXPECT_EQ(failure_of(tags + hex("d8 20 00")), "cbor: RecursionLimitExceeded");
  // A long but flat input is fine.
  std::string flat = hex("99 ffff");
  for (int i = 0; i < 0xffff; ++i) flat += hex("80");
  auto wide = read_cbor_tree(flat, false);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->nodes().size(), 0x10000u);
}

TEST(CborReader, FloatsOfEveryWidth) {
  struct Case {
    std::string bytes;
    double value;
  };
  const Case cases[] = {
      {hex("f9 3c00"), 1.0},
      {hex("f9 c400"), -4.0},
      {hex("f9 0001"), 5.9604644775390625e-08},  // the smallest subnormal
      {hex("f9 7bff"), 65504.0},
      {hex("f9 7c00"), std::numeric_limits<double>::infinity()},
      {hex("f9 fc00"), -std::numeric_limits<double>::infinity()},
      {hex("fa 47c35000"), 100000.0},
      {hex("fb 3ff199999999999a"), 1.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto decoded = decode_cbor_item(c.bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->items[0].kind, CborItemKind::real);
    EXPECT_EQ(decoded->items[0].real, c.value);
  }
  auto nan = decode_cbor_item(hex("f9 7e00"));
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->items[0].real));
}

TEST(CborReader, IndefiniteFormsJoinTheirParts) {
  // (_ "ab", "c"), (_ h'01', h'02'), [_ 1, [_ ]], {_ "k": 2}
  auto tree = read_cbor_tree(hex("84 7f 62 61 62 61 63 ff 5f 41 01 41 02 ff 9f 01 9f ff ff bf 61 6b 02 ff"), false);
  ASSERT_TRUE(tree.has_value());
  const std::vector<CborNode>& nodes = tree->nodes();
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_EQ(nodes[1].value.as_text(), "abc");
  EXPECT_EQ(nodes[2].value.as_text(), "0102");
  EXPECT_EQ(nodes[2].byte_length, 2u);
  EXPECT_EQ(nodes[3].children.size(), 2u);
  EXPECT_TRUE(nodes[5].children.empty());
  EXPECT_EQ(nodes[7].name, "k");
  EXPECT_EQ(nodes[7].value.as_int(), 2);
}

}  // namespace
}  // namespace nilvo

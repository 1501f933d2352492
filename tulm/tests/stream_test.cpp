/*
 * Checks turning a builder into finished stream text, computing base64 lengths, and flattening
 * table records into append lines. The stream test renders the builder as ordinary text, edits
 * that into the expected result and compares, so it covers how the two renderings relate rather
 * than the layout itself. The other two tests feed literal inputs straight to their helpers.
 */
#include "tulm/src/stream/stream.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(CanonicalStream, FromBuilder) {
  TulmBuilder empty;
  EXPECT_EQ(finish_canonical_stream(empty), unbuild(".!dulm\n"));

  TulmBuilder builder;
  declare_schema(builder, "acme/s");
  ASSERT_TRUE(declare_type_library(builder, "std/net"));
  declare_source(builder, "gps", "phone log");
  ASSERT_TRUE(builder_assign(builder, "/trip::km", "float", "1.5"));
  ASSERT_TRUE(builder_assign(builder, "/trip::host", "std/net/hostname", "a.b"));
  const std::string text = render_builder_text(builder);
  std::string dulm = text;
  // Both format lines are six characters, so only the top line changes and the rest must match the
  // plain rendering exactly.
  dulm.replace(0, 6, ".!dulm");
  EXPECT_EQ(finish_canonical_stream(builder), unbuild(dulm));

  // Only the format line on top switches; a later ".!tulm" line stays.
  builder.lines.push_back(".!tulm");
  const auto finished = finish_canonical_stream(builder);
  ASSERT_TRUE(finished) << finished.error().display();
  EXPECT_TRUE(finished->ends_with(".!tulm\n")) << *finished;
}

TEST(B64Lengths, Table) {
  const std::vector<std::string> in = {"0", "1", "2", "3", "16", "32", "+3", "007", "-1", "+", "", " 3", "3 ",
                                       "18446744073709551616", "18446744073709551615", "13835058055282163710",
                                       "13835058055282163712", "0x3"};
  // Lengths are for base64 without padding, rounded up: 16 bytes give 22 characters, and "007"
  // reads as 7 and gives 10. Text that is not a plain count, or whose result would not fit, comes
  // back unchanged.
  const std::vector<std::string> out = {"0", "2", "3", "4", "22", "43", "4", "10", "-1", "+", "", " 3", "3 ",
                                        "18446744073709551616",
                                        // 2^64 - 1 bytes encode to more than 64 bits of characters
                                        "18446744073709551615", "18446744073709551614",
                                        "13835058055282163712", "0x3"};
  EXPECT_EQ(b64_length_texts(in), out);
  // This is 3 * 2^62 - 1 bytes: 2^62 - 1 full groups of four characters plus three for the last
  // two bytes, exactly 2^64 - 1. One more byte completes the group and reaches 2^64, which no
  // longer fits.
  EXPECT_EQ(b64_encoded_length(13835058055282163711ULL), 18446744073709551615ULL);
  EXPECT_FALSE(b64_encoded_length(13835058055282163712ULL));
}

TEST(AppendRecordLines, Groups) {
  using A = CanonicalLine::Assignment;
  const FormatterEntry id{A{{"t", "@rows", "0"}, "id", {}, "1"}};
  const FormatterEntry text{CanonicalLine::Text{"# note"}};
  const FormatterEntry name{A{{"t", "@rows", "0"}, "name", {}, "Ada"}};
  // The note between the two assignments is dropped, and the record key "0" does not appear in the
  // line.
  EXPECT_EQ(append_record_lines("/t/@rows", {{"0", {&id, &text, &name}}}),
            std::vector<std::string>{"/t/@rows+:=id=1|name=Ada"});
  // A record with no assignments still yields its own line, so the number of rows is kept.
  EXPECT_EQ(append_record_lines("/t/@rows", {{"0", {&text}}, {"1", {}}}),
            (std::vector<std::string>{"/t/@rows+:=", "/t/@rows+:="}));
  EXPECT_TRUE(append_record_lines("/t/@rows", {}).empty());
}

}  // namespace
}  // namespace nilvo

/*
 * Pins down which entry ids, fact kinds and fact blobs are accepted, and the error text the others
 * give. The parsing tests work on strings in memory; the store test puts one blob into a vault in
 * a scratch directory and spoils it in two steps, so its order matters. Expected messages include
 * the category, such as "malformed: ", in front of the detail.
 */
#include "pobrunsil/src/fact/fact.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::pobrunsil {
namespace {

using testing::VaultFixture;
using testing::v7_id;

TEST(EntryIds, AreLowerCaseVersionSevenUuids) {
  const std::string id = "0190a1b2-c3d4-7e5f-8a6b-00000000002a";
  const auto parsed = parse_entry_id(id);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(entry_id_text(*parsed), id);
  EXPECT_EQ(parsed->bytes[0], 0x01);
  EXPECT_EQ(parsed->bytes[15], 0x2a);
  EXPECT_LT(*parse_entry_id(v7_id(1)), *parse_entry_id(v7_id(2)));
  EXPECT_TRUE(parse_entry_id("ffffffff-ffff-7fff-0fff-ffffffffffff"));  // variant unchecked

  // Each string breaks one rule: upper case, no hyphens, version 4, braces, a "g", a digit at the
  // last hyphen's place, a hyphen at a digit's place, and no text at all.
  for (const std::string& refused : {
           std::string("0190A1B2-C3D4-7E5F-8A6B-00000000002A"),
           std::string("0190a1b2c3d47e5f8a6b00000000002a"),
           std::string("0190a1b2-c3d4-4e5f-8a6b-00000000002a"),
           std::string("{0190a1b2-c3d4-7e5f-8a6b-00000000002a}"),
           std::string("0190a1b2-c3d4-7e5f-8a6b-00000000002g"),
           std::string("0190a1b2-c3d4-7e5f-8a6b000000000002a"),
           std::string("0190a1b2--3d4-7e5f-8a6b-00000000002a"),
           std::string(""),
       }) {
    const auto result = parse_entry_id(refused);
    ASSERT_FALSE(result) << refused;
    EXPECT_EQ(result.error().message(), "malformed: not a UUID v7 entry id: " + refused);
  }
}

TEST(FactKinds, HaveOneSlashBetweenAsciiWords) {
  // Both sides of the slash need at least one character, but not a letter: "-/-" passes.
  for (const char* kind : {"core/mime", "Core/Mime-Type2", "-/-"}) EXPECT_TRUE(check_fact_kind(kind)) << kind;
  for (const char* kind : {"core", "/mime", "core/", "core/a/b", "core/m\xc3\xa9", "co re/x", ""})
    EXPECT_EQ(check_fact_kind(kind).error().message(), std::string("malformed: invalid fact kind: ") + kind);
}

// Gives success a text of its own, so a blob that is wrongly accepted fails the comparison instead
// of reading an error that is not there.
std::string fact_error(std::string_view bytes) {
  const auto fact = parse_fact(bytes);
  return fact ? "(parsed)" : fact.error().message();
}

TEST(FactBlobs, CheckEveryMemberInOrder) {
  const std::string id = v7_id(7);
  const auto blob = [&](std::string_view body) { return VaultFixture::fact_json("core/mime", id, body); };

  // The fraction in the unknown member "other" does no harm, as the ban on fractions covers the
  // body alone. The two body numbers are 2^64 - 1 and -2^63, the ends of the accepted range, and
  // must come back digit for digit.
  const auto fact = parse_fact("{\"other\":[1.5],\"version\":1,\"type\":\"fact\",\"kind\":\"core/mime\",\"entry\":\"" + id +
                               "\",\"body\":{\"mime_type\":\"text/plain\",\"n\":18446744073709551615,\"m\":-9223372036854775808}}");
  ASSERT_TRUE(fact);
  EXPECT_EQ(fact->kind, "core/mime");
  EXPECT_EQ(entry_id_text(fact->entry), id);
  EXPECT_EQ(document_compact_json(fact->body),
            "{\"mime_type\":\"text/plain\",\"n\":18446744073709551615,\"m\":-9223372036854775808}");
  EXPECT_EQ(document_compact_json(parse_fact(blob("{}"))->body), "{}");
  // A repeated member keeps its first place and takes the last value.
  EXPECT_EQ(document_compact_json(parse_fact(blob("{\"a\":1,\"b\":2,\"a\":3}"))->body), "{\"a\":3,\"b\":2}");

  const std::string head = "{\"type\":\"fact\",\"version\":1,";
  const std::string tail = ",\"entry\":\"" + id + "\",\"body\":{}}";
  // Each row pairs a blob with the start of its message after "malformed: ". The numbers
  // 18446744073709551616 and -9223372036854775809 lie one step outside the range; 1e3 and -0 are
  // refused for their spelling, though their values are whole.
  const std::pair<std::string, std::string> refused[] = {
      {"{\"type\":\"fact\",\"version\":1.0,\"kind\":\"core/mime\"" + tail, "fact blob: version != 1"},
      {"{\"type\":\"fact\",\"version\":\"1\",\"kind\":\"core/mime\"" + tail, "fact blob: version != 1"},
      {"{\"type\":\"Fact\",\"version\":1,\"kind\":\"core/mime\"" + tail, "fact blob: type != \"fact\""},
      {"{\"version\":1,\"kind\":\"core/mime\"" + tail, "fact blob: type != \"fact\""},
      {head + "\"kinds\":\"core/mime\"" + tail, "fact blob: missing kind"},
      {head + "\"kind\":7" + tail, "fact blob: missing kind"},
      {head + "\"kind\":\"core\"" + tail, "invalid fact kind: core"},
      {VaultFixture::fact_json("core/mime", "0190a1b2-c3d4-4e5f-8a6b-00000000002a", "{}"), "fact blob: bad entry id"},
      {VaultFixture::fact_json("core/mime", "0190A1B2-C3D4-7E5F-8A6B-00000000002A", "{}"), "fact blob: bad entry id"},
      {VaultFixture::fact_json("core/mime", "{" + id + "}", "{}"), "fact blob: bad entry id"},
      {head + "\"kind\":\"core/mime\",\"entry\":7,\"body\":{}}", "fact blob: bad entry id"},
      {head + "\"kind\":\"core/mime\",\"entry\":\"" + id + "\"}", "fact blob: body is not an object"},
      {blob("[]"), "fact blob: body is not an object"},
      {blob("{\"a\":[1,{\"b\":2.5}],\"c\":0.5}"), "fact blob: non-integer number in body: 2.5"},
      {blob("{\"a\":18446744073709551616}"), "fact blob: non-integer number in body: "},
      {blob("{\"a\":-9223372036854775809}"), "fact blob: non-integer number in body: "},
      {blob("{\"a\":[[-0]]}"), "fact blob: non-integer number in body: -0"},
      {blob("{\"a\":1e3}"), "fact blob: non-integer number in body: "},
      {"[]", "fact blob is not an object"},
  };
  for (const auto& [bytes, text] : refused)
    EXPECT_TRUE(fact_error(bytes).starts_with("malformed: " + text)) << bytes << " → " << fact_error(bytes);
  EXPECT_TRUE(fact_error(blob("{}") + "x").starts_with("malformed: fact blob is not JSON: trailing characters"));
  // The nesting limit is 128 levels, the fact object included. With 127 arrays as the body the
  // total is 128, so the text parses and fails later, as a body of the wrong type. Wrapping them
  // in {"a":...} makes 129, and the JSON reader itself refuses.
  EXPECT_TRUE(fact_error(blob(std::string(127, '[') + std::string(127, ']'))).starts_with("malformed: fact blob: body is not"));
  EXPECT_TRUE(fact_error(blob("{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}"))
                  .starts_with("malformed: fact blob is not JSON: "));
}

class FactStoreTest : public nilvo::testing::ScratchDirectoryTest {};

TEST_F(FactStoreTest, BlobsAreReadChecked) {
  const VaultFixture vault(dir_ / "v");
  const auto store = vault.store();
  const std::string bytes = VaultFixture::fact_json("core/mime", v7_id(1), "{}");
  const auto hash = vault.put(bytes);
  const std::string hex = bropelik::hash_to_hex(hash);
  EXPECT_EQ(read_fact_blob(store, hash).value(), bytes);
  const auto absent = bropelik::blake3_digest("absent");
  EXPECT_EQ(read_fact_blob(store, absent).error().message(), "not found: fact " + bropelik::hash_to_hex(absent));
  // The hash asked for stays the same while the stored content changes, so the read has to check
  // content against hash.
  vault.alter(hash);
  EXPECT_EQ(read_fact_blob(store, hash).error().message(), "integrity error: fact " + hex);
  // The content is still altered here, yet the meta file is what gets reported: its check comes
  // first.
  vault.damage_meta(hash);
  EXPECT_EQ(read_fact_blob(store, hash).error().message(), "substrate error: malformed meta file in cella");
}

}  // namespace
}  // namespace nilvo::pobrunsil

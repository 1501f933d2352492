/*
 * Runs eval_projection on single nodes of a ValueSource that counts its calls, so each test can
 * check both the value returned and which lookups were made for it. A property key is answered by
 * the node's own property first, and by metadata only when the source lists that exact name. The
 * adapter form reads metadata without a listing, the core form reads neither, and the form without
 * a key reads the node's text. The counters build up over a test, so a second check in the same
 * test has to reset them first.
 */
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace nilvo {
namespace {

using testing::ValueSource;
using tree::property;

Projection core_key(std::string key) { return Projection{ProjectionKind::Core, std::move(key)}; }
Projection adapter_key(std::string key) { return Projection{ProjectionKind::Adapter, std::move(key)}; }

// A block with and without its own "level", beside metadata that also answers "level".
class ProjectionTest : public ::testing::Test {
 protected:
  // Node 2 has no "level" property, so only metadata can answer there. "tag" exists only as
  // metadata of node 1.
  void SetUp() override {
    source.add(1, 0, "block").add(2, 0, "block");
    source.set_property(1, "level", Value::text("own"));
    source.set_metadata(1, "level", Value::integer(1)).set_metadata(2, "level", Value::integer(2));
    source.set_metadata(1, "tag", Value::text("p"));
  }
  ValueSource source;
};

// "level" is listed here, so metadata could have answered with 1. The zero counters show that a
// found property ends the lookup before even the names are asked for.
TEST_F(ProjectionTest, PropertyBeatsMetadataAndAsksOneOperation) {
  source.list_metadata_names({"level"});
  const Value got = eval_projection(source, 1, property("level"));
  ASSERT_TRUE(got.is(ValueTag::Text));
  EXPECT_EQ(got.as_text(), "own");
  EXPECT_EQ(source.property_asks("level"), 1);
  EXPECT_EQ(source.metadata_names_calls, 0);
  EXPECT_EQ(source.metadata_calls, 0);
}

TEST_F(ProjectionTest, MetadataAnswersAPropertyOnlyUnderItsListedName) {
  source.list_metadata_names({"level"});
  const Value listed = eval_projection(source, 2, property("level"));
  ASSERT_TRUE(listed.is(ValueTag::Integer));
  EXPECT_EQ(listed.as_int(), 2);

  source.list_metadata_names({"lang", "levels"});  // whole names only
  // The first half has already read metadata, so without this reset the zero check below would
  // fail.
  source.metadata_calls = 0;
  EXPECT_TRUE(eval_projection(source, 2, property("level")).is_null());
  EXPECT_EQ(source.metadata_calls, 0);
}

TEST_F(ProjectionTest, WithoutListedNamesOnlyTheAdapterFormReadsMetadata) {
  EXPECT_TRUE(eval_projection(source, 1, property("tag")).is_null());
  const Value tag = eval_projection(source, 1, adapter_key("tag"));
  ASSERT_TRUE(tag.is(ValueTag::Text));
  EXPECT_EQ(tag.as_text(), "p");
  EXPECT_TRUE(eval_projection(source, 1, adapter_key("missing")).is_null());
}

// Presence decides, not content: the Null on node 2 hides its metadata 2, and the empty text on
// node 1 hides "p". Treating either as missing would fall through to metadata, because both names
// are listed.
TEST_F(ProjectionTest, AnAnsweredNullOrEmptyPropertyStaysAsAnswered) {
  source.list_metadata_names({"level", "tag"});
  source.set_property(2, "level", Value());
  source.set_property(1, "tag", Value::text(""));
  EXPECT_TRUE(eval_projection(source, 2, property("level")).is_null());
  const Value empty = eval_projection(source, 1, property("tag"));
  ASSERT_TRUE(empty.is(ValueTag::Text));
  EXPECT_EQ(empty.as_text(), "");
  EXPECT_EQ(source.metadata_calls, 0);
}

TEST_F(ProjectionTest, CoreKeysAnswerFromTheEngineAndUnknownOnesAreNull) {
  const Value name = eval_projection(source, 1, core_key("name"));
  ASSERT_TRUE(name.is(ValueTag::Text));
  EXPECT_EQ(name.as_text(), "block");
  EXPECT_TRUE(eval_projection(source, 1, core_key("no-such-key")).is_null());
  EXPECT_TRUE(eval_projection(source, 1, core_key("level")).is_null());  // metadata is no core key
}

TEST_F(ProjectionTest, TheBareFormReadsTheNodeText) {
  source.set_text(1, Value::text("Hello"));
  const Value text = eval_projection(source, 1, property(std::nullopt));
  ASSERT_TRUE(text.is(ValueTag::Text));
  EXPECT_EQ(text.as_text(), "Hello");
  EXPECT_TRUE(eval_projection(source, 2, property(std::nullopt)).is_null());
}

}  // namespace
}  // namespace nilvo

// pivot and melt over a context of records: keys in first-seen order, the
// row field named once, options, and every refusal with nothing partial left.

#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::typed_texts;
using testing::value_makers::i;
using testing::value_makers::list;
using testing::value_makers::record;
using testing::value_makers::t;

using Texts = std::vector<std::string>;

// Builds the operands as literal texts, one per name. An empty list gives no operands, which makes
// pivot read its fields by position.
std::vector<CommandArg> names(std::vector<std::string> fields) {
  std::vector<CommandArg> args;
  for (std::string& field : fields) args.push_back(CommandArg{LiteralArg{Value::text(std::move(field))}});
  return args;
}

// Options as the parser writes them after the operands: --name=word.
void add_option(std::vector<CommandArg>& args, std::string option, std::optional<std::string> word) {
  // Without a word the option keeps an empty optional, so it stays in the arguments as present but
  // valueless.
  std::optional<Expr> value;
  if (word) value = Expr{ExprLiteral{Value::text(std::move(*word))}};
  args.push_back(CommandArg{SegmentOptionArg{std::move(option), std::move(value)}});
}

// The prefix keeps a refusal apart from a success with no records, which gives the empty string.
std::string outcome(const RecordsResult& result) {
  if (!result) return "refused: " + result.error();
  std::string out;
  for (const std::string& text : typed_texts(*result)) out += (out.empty() ? "" : " ") + text;
  return out;
}

// The values are taken by copy, so a test can pass the same records to several calls whatever the
// call does to its vector.
RecordsResult pivot_of(const std::vector<CommandArg>& args, std::vector<Value> values) {
  return pivot_records(args, values);
}
RecordsResult melt_of(const std::vector<CommandArg>& args, std::vector<Value> values) {
  return melt_records(args, values);
}

// The order d, k, v matters: pivot without operands takes the first three fields as row, column
// and value.
Value dkv(Value d, const char* k, std::int64_t v) { return record({{"d", std::move(d)}, {"k", t(k)}, {"v", i(v)}}); }

TEST(Pivot, LongRecordsTurnWide) {
  // No record pairs row 2 with column b, so the wide form must fill that cell with null.
  const std::vector<Value> long_records = {dkv(i(1), "a", 10), dkv(i(1), "b", 20), dkv(i(2), "a", 30)};
  const std::string wide = "%(d = 1; a = 10; b = 20) %(d = 2; a = 30; b = null)";
  EXPECT_EQ(outcome(pivot_of(names({"d", "k", "v"}), long_records)), wide);
  EXPECT_EQ(outcome(pivot_of({}, long_records)), wide) << "the first three fields by position";
  // Keys are display texts, so the integer 1 and the text 1 are one row; the
  // row keeps the first record's value.
  EXPECT_EQ(outcome(pivot_of({}, {dkv(i(1), "a", 10), dkv(t("1"), "b", 11)})), "%(d = 1; a = 10; b = 11)");
  // A null key displays as empty text, so its column gets the empty name, written as "".
  EXPECT_EQ(outcome(pivot_of({}, {record({{"d", i(1)}, {"k", Value()}, {"v", i(2)}})})), "%(d = 1; \"\" = 2)");
  EXPECT_EQ(outcome(pivot_of({}, {})), "");
  // A list literal of names counts as its texts.
  std::vector<CommandArg> listed;
  // This is one operand holding three names, not three operands; pivot must open the list before
  // it counts the fields.
  listed.push_back(CommandArg{LiteralArg{list({t("d"), t("k"), t("v")})}});
  EXPECT_EQ(outcome(pivot_of(listed, long_records)), wide);
}

TEST(Pivot, Refusals) {
  struct Case {
    std::vector<std::string> fields;
    std::vector<Value> values;
    const char* message;
  };
  // The first case collides although its row keys differ in type, because both display as 1. Two
  // names are refused since only three or none are accepted. Records and values are counted from 1
  // in the messages, so the second record is "record 2".
  const Case cases[] = {
      {{}, {dkv(i(1), "a", 10), dkv(t("1"), "a", 11)},
       "pivot: two values for row '1', column 'a' (10 and 11); aggregate before the pivot"},
      {{"d", "k"}, {dkv(i(1), "a", 10)},
       "pivot takes the row, column and value fields (pivot(row; column; value)), or no operand to read the first "
       "three fields by position"},
      {{}, {record({{"d", i(1)}, {"k", t("a")}})}, "pivot: record 1 has 2 field(s); three are needed (row, column, value)"},
      {{"d", "k", "v"}, {dkv(i(1), "a", 10), record({{"d", i(2)}, {"v", i(3)}})}, "pivot: record 2 has no field 'k'"},
      {{}, {i(5)}, "pivot: value 1 is a number, not a record"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(pivot_of(names(c.fields), c.values)), std::string("refused: ") + c.message);
}

TEST(Melt, WideRecordsTurnLong) {
  // Each field that is not an id becomes one record, with the ids repeated in front: one record
  // with the id d and two other fields gives two records.
  const Value wide = record({{"d", i(1)}, {"a", i(2)}, {"b", i(3)}});
  EXPECT_EQ(outcome(melt_of(names({"d"}), {wide})),
            "%(d = 1; name = \"a\"; value = 2) %(d = 1; name = \"b\"; value = 3)");
  std::vector<CommandArg> renamed = names({"d"});
  // The option is stored with its dashes, and option_text is asked for it in the same form.
  add_option(renamed, "--name", "attr");
  add_option(renamed, "--value", "v");
  EXPECT_EQ(outcome(melt_of(renamed, {wide})), "%(d = 1; attr = \"a\"; v = 2) %(d = 1; attr = \"b\"; v = 3)");
  // An id the record does not have is carried as null and does not refuse the call.
  EXPECT_EQ(outcome(melt_of(names({"x"}), {record({{"a", i(1)}})})), "%(x = null; name = \"a\"; value = 1)");
  EXPECT_EQ(outcome(melt_of({}, {record({{"a", i(1)}, {"b", i(2)}})})),
            "%(name = \"a\"; value = 1) %(name = \"b\"; value = 2)");
  EXPECT_EQ(outcome(melt_of(names({"a"}), {record({{"a", i(1)}})})), "") << "all fields are ids";
  EXPECT_EQ(outcome(melt_of({}, {})), "");
  // An option without a value names the field with empty text.
  std::vector<CommandArg> bare;
  add_option(bare, "--name", std::nullopt);
  // Present without a word reads as empty text, while an absent option reads as nullopt; melt
  // needs the difference to know when its default field names apply.
  EXPECT_EQ(option_text(bare, "--name"), std::string());
  EXPECT_EQ(option_text(bare, "--value"), std::nullopt);
  // The first record alone would melt into two, yet the text in second place refuses the whole
  // call and those two are not returned.
  EXPECT_EQ(outcome(melt_of({}, {record({{"a", i(1)}, {"b", i(2)}}), t("z")})),
            "refused: melt: value 2 is text, not a record");
}

// After "@|" a refusal is recorded unchanged and the context is one Null;
// per capsa the records are one list topic.
TEST(Reshaping, ThroughBothDispatchers) {
  testing::TreeSource source;
  // The scope must outlive both calls, because take_frame_error reads the refusal that the
  // dispatcher recorded in the frame.
  testing::RunFrameScope frame;
  std::vector<Value> context = {dkv(i(1), "a", 10), dkv(i(1), "a", 11)};
  // The two records share row 1 and column a, so the refusal replaces the whole context with a
  // single null.
  EXPECT_EQ(typed_texts(call_context_builtin(testing::call_of("pivot"), context, source)), Texts{"null"});
  EXPECT_EQ(testing::take_frame_error(), "pivot: two values for row '1', column 'a' (10 and 11); aggregate before the pivot");
  // The topic is one list, so the answer is one value too: a list around the melted records.
  const std::vector<Value> melted =
      call_builtin(testing::call_of("melt", {t("d")}), list({record({{"d", i(1)}, {"a", i(2)}})}), source);
  EXPECT_EQ(typed_texts(melted), Texts{"@(%(d = 1; name = \"a\"; value = 2))"});
  // The pivot refusal was taken above, so an empty answer here shows that melt recorded nothing of
  // its own.
  EXPECT_EQ(testing::take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo

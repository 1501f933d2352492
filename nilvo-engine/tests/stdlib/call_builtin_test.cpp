// The built-in table's lookups, and the per-capsa dispatcher's guards, operand
// readers and fall-through, run under a frame that keeps the first refusal.

#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::call_of;
using nilvo::testing::RunFrameScope;
using nilvo::testing::take_frame_error;
using nilvo::testing::TreeSource;

// Each name's answers from every lookup; position -1 for a name not found.
struct LookupCase {
  // The fields follow the order of the checks in the loop. For a name without a row, the flag is 0
  // and the four predicates are false.
  std::string_view name;
  int position;
  int per_topic;
  bool paired;
  bool label;
  bool stage;
  bool keyed;
};

// The columns vary independently: ngrams and sh both have the flag 1, but only ngrams is a stage;
// corr and kappa are both paired, but only kappa is a label measure.
TEST(BuiltinLookups, AnswerEachNameAsItsRowSays) {
  const LookupCase cases[] = {
      {"upper", 0, 1, false, false, false, false},
      {"Upper", -1, 0, false, false, false, false},
      {"UPPER", -1, 0, false, false, false, false},
      {"upper ", -1, 0, false, false, false, false},
      {"", -1, 0, false, false, false, false},
      {"nosuch", -1, 0, false, false, false, false},
      {"ngrams", 16, 1, false, false, true, false},
      {"number", 43, 1, false, false, true, false},
      {"melt", 82, 1, false, false, true, false},
      {"json", 83, 1, false, false, true, false},
      {"sh", 131, 1, false, false, false, false},
      {"count", 132, 0, false, false, true, false},
      {"sort", 158, 0, false, false, true, false},
      {"corr", 164, 0, true, false, true, false},
      {"kappa", 169, 0, true, true, true, false},
      {"precision", 170, 0, true, true, true, false},
      {"recall", 171, 0, true, true, true, false},
      {"f1", 172, 0, true, true, true, false},
      {"csv", 179, 1, false, false, true, false},
      {"sort_by", 183, 0, false, false, true, true},
      {"group", 189, 0, false, false, true, true},
  };
  const auto table = builtin_table();
  ASSERT_EQ(table.size(), 190u);
  for (const LookupCase& c : cases) {
    // The quotes make the empty name and the trailing space of "upper " visible in a failure.
    SCOPED_TRACE(std::string("'") + std::string(c.name) + "'");
    const BuiltinEntry* entry = find_builtin(c.name);
    if (c.position < 0) {
      EXPECT_EQ(entry, nullptr);
    } else {
      // Addresses are compared, not contents, so a copy of the right row would fail. The cast to
      // an unsigned index is reached only after the negative position has been ruled out.
      EXPECT_EQ(entry, &table[static_cast<std::size_t>(c.position)]);
    }
    EXPECT_EQ(builtin_per_topic_flag(c.name), c.per_topic);
    EXPECT_EQ(builtin_is_paired_measure(c.name), c.paired);
    EXPECT_EQ(builtin_is_label_measure(c.name), c.label);
    EXPECT_EQ(builtin_is_pipeline_stage(c.name), c.stage);
    EXPECT_EQ(builtin_is_keyed(c.name), c.keyed);
  }
  // Collecting the names first makes a failure print which rows have options, rather than just
  // that some row does.
  std::vector<std::string_view> with_options;
  for (const BuiltinEntry& entry : table) {
    if (!entry.options.empty()) with_options.push_back(entry.name);
  }
  EXPECT_EQ(with_options, std::vector<std::string_view>{"melt"});
  ASSERT_EQ(table[82].options.size(), 2u);
  EXPECT_EQ(table[82].options[0], "--name");
  EXPECT_EQ(table[82].options[1], "--value");
}

// A library value whose kind and text differ, so a message shows which of the two it quotes: the
// expected refusals say "sqlite", without the angle brackets.
class AngledSqliteHandle final : public LibraryValue {
 public:
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "<sqlite>"; }
};

Value library_topic() { return Value::library(std::make_shared<AngledSqliteHandle>()); }

// The cells count from 1 to 6 along the rows, so swapped rows, columns or cells show in the
// rendered text.
Value frame_2x3() {
  TableData table;
  table.header = std::vector<std::string>{"a", "b", "c"};
  table.rows = {{Value::integer(1), Value::integer(2), Value::integer(3)},
                {Value::integer(4), Value::integer(5), Value::integer(6)}};
  return table_value(std::move(table));
}

// Two equal records with the single field a = 1: a list that is neither a table nor a stream of
// separate topics.
Value list_of_records() {
  Fields fields;
  record_push_field(fields, "a", Value::integer(1));
  return list_value({Value::record(fields), Value::record(fields)});
}

// "null", "i:8", "f:2.5", "t:ab", a table or library value by its shape words.
std::string shape_text(const Value& v) {
  // The prefix keeps values apart that would print alike, such as the integer 8 and the text "8".
  // A tag without a case of its own gets "?", so an unexpected type cannot match an expected
  // string by accident.
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Integer: return "i:" + display_text(v);
    case ValueTag::Float: return "f:" + display_text(v);
    case ValueTag::Text: return "t:" + v.as_text();
    // Only the shape is shown for these, so an expectation of "shape:a list" says nothing about
    // the elements.
    case ValueTag::Table:
    case ValueTag::LibraryValue:
    case ValueTag::List: return "shape:" + describe_value_shape(v);
    default: return "?" + display_text(v);
  }
}

// A call answers with a vector because one topic can yield several values, as the sentences case
// does with two.
std::vector<std::string> shape_text(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(shape_text(v));
  return out;
}

// An absent message means the call must leave no refusal behind. Result and message are checked
// separately, since a refused call still returns something.
struct DispatchCase {
  std::string label;
  Call call;
  Value topic;
  std::vector<std::string> result;
  std::optional<std::string> message;
};

TEST(CallBuiltin, GuardsReadersAndFallThrough) {
  const std::string library_words = "sqlite is a library value; '| @' exports its rows, '| %' its columns";
  std::vector<DispatchCase> cases;
  auto add = [&](std::string label, Call call, Value topic, std::vector<std::string> result,
                 std::optional<std::string> message) {
    cases.push_back({std::move(label), std::move(call), std::move(topic), std::move(result), std::move(message)});
  };
  // A capsa of nodes only has the topic Null, whose text is empty.
  add("upper null", call_of("upper"), Value(), {"t:"}, std::nullopt);
  // A universal character name takes exactly four hex digits, so the 3 after it is a separate
  // character and the text reads 2×3.
  add("upper table", call_of("upper"), frame_2x3(), {"null"},
      "upper: a frame 2\u00d73 is a table; '| @' reads its rows, '| %' its columns");
  add("cc library", call_of("cc"), library_topic(), {"null"}, "cc: " + library_words);
  // The guard comes before the later names and the unknown name alike.
  add("vowels table", call_of("vowels"), frame_2x3(), {"null"},
      "vowels: a frame 2\u00d73 is a table; '| @' reads its rows, '| %' its columns");
  // The same unknown name is used in this case and the next. With a library topic the guard
  // answers first and gives null; with a text topic the call falls through and the text comes back
  // unchanged.
  add("nosuch library", call_of("nosuch"), library_topic(), {"null"}, "nosuch: " + library_words);
  add("nosuch", call_of("nosuch"), Value::text("ab"), {"t:ab"}, "command 'nosuch' has no implementation");
  // Names the dispatcher never sees in a run still fall through, topic kept.
  add("json", call_of("json"), Value::integer(3), {"i:3"}, "command 'json' has no implementation");
  add("csv list", call_of("csv"), list_of_records(), {"null"},
      "csv: on the plain pipe 'csv' renders a table value, not a list; over a stream of records write '@| csv'");
  add("table text", call_of("table"), Value::text("x"), {"null"},
      "table: on the plain pipe 'table' renders a table value, not text; over a stream of records write '@| table'");
  add("csv table", call_of("csv"), frame_2x3(), {"t:a,b,c\n1,2,3\n4,5,6"}, std::nullopt);
  // The arguments choose the columns and also their order: c is printed before a, and b is left
  // out.
  add("table columns", call_of("table", {Value::text("c"), Value::text("a")}), frame_2x3(),
      {"t:c  a\n-  -\n3  1\n6  4"}, std::nullopt);
  // Unlike table, which refuses a text topic above, pretty hands the text back without a refusal.
  add("pretty text", call_of("pretty"), Value::text("x"), {"t:x"}, std::nullopt);
  add("pretty table", call_of("pretty"), frame_2x3(), {"t:a  b  c\n-  -  -\n1  2  3\n4  5  6"}, std::nullopt);
  // The reshapings take a list topic as a context and answer one list.
  add("melt", call_of("melt", {Value::text("a")}), list_of_records(), {"shape:a list"}, std::nullopt);
  // A refused pivot still answers with a list, where the guard's refusals above answer with null.
  // The message counts its values from 1.
  add("pivot number", call_of("pivot"), Value::integer(4), {"shape:a list"},
      "pivot: value 1 is a number, not a record");
  add("pivot table", call_of("pivot"), frame_2x3(), {"shape:a list"},
      "pivot: a frame 2\u00d73 is a table; '| @' reads its rows, '| %' its columns");
  add("keys list", call_of("keys"), Value::integer(1), {"null"},
      "keys: keys reads a record's field names or a table's header, not a number");
  add("dim table", call_of("dim"), frame_2x3(), {"shape:a list"}, std::nullopt);
  add("levenshtein", call_of("levenshtein", {Value::text("ab")}), Value::text("ab"), {"i:0"}, std::nullopt);
  // One text topic becomes two values, each sentence keeping its full stop.
  add("sentences", call_of("sentences"), Value::text("x. Y."), {"t:x.", "t:Y."}, std::nullopt);
  // Operand readers: the built-in goes on without the refused operand.
  add("lpad text width", call_of("lpad", {Value::text("x")}), Value::text("ab"), {"t:ab"},
      "lpad: argument 1 must be an integer, not text");
  // The digits operand 2.5 is refused, and 7.6 is still rounded, to the integer 8. The message and
  // the result are thus both present.
  add("round float digits", call_of("round", {Value::real(2.5)}), Value::real(7.6), {"i:8"},
      "round: the digits must be an integer, not a number");
  add("round null digits", call_of("round", {Value()}), Value::real(7.6), {"i:8"},
      "round: the digits must be an integer, not a value");

  TreeSource source;
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new frame for each case. A frame keeps the first refusal it receives, so one shared by the
    // loop could carry an earlier case's message into a later one.
    RunFrameScope frame;
    // The call has to run before the frame's error is taken on the next line, since the call is
    // what records it.
    EXPECT_EQ(shape_text(call_builtin(c.call, c.topic, source)), c.result);
    EXPECT_EQ(take_frame_error(), c.message);
  }
}

// All three calls refuse within one frame, and each still returns its own usual result: the
// unpadded text, the kept topic, and null. Only the lpad message remains at the end; those of
// nosuch and upper are dropped.
TEST(CallBuiltin, TheFirstRefusalOfARunIsKept) {
  TreeSource source;
  RunFrameScope frame;
  EXPECT_EQ(shape_text(call_builtin(call_of("lpad", {Value::text("x")}), Value::text("ab"), source)),
            std::vector<std::string>{"t:ab"});
  EXPECT_EQ(shape_text(call_builtin(call_of("nosuch"), Value::integer(1), source)), std::vector<std::string>{"i:1"});
  EXPECT_EQ(shape_text(call_builtin(call_of("upper"), frame_2x3(), source)), std::vector<std::string>{"null"});
  EXPECT_EQ(take_frame_error(), "lpad: argument 1 must be an integer, not text");
}

// A table topic is the table readings' own: the guard does not refuse it.
TEST(CallBuiltin, TableReadingsComeBeforeTheTopicGuard) {
  TreeSource source;
  RunFrameScope frame;
  const Value table = frame_2x3();
  const std::vector<Value> read = call_builtin(call_of("#"), table, source);
  // The count is settled before the first element is read.
  ASSERT_EQ(read.size(), 1u);
  ASSERT_TRUE(read[0].is(ValueTag::Table));
  EXPECT_EQ(describe_value_shape(read[0]), "a frame 2\u00d73");
  // A missing error matters as much as the result here, because the guard would have left a
  // refusal in the frame.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Every handler a row may name has its body, and only the readings,
// renderings and reshapings see a table or a library value.
TEST(CallBuiltin, EveryHandlerIsBoundWithItsTopicGuard) {
  std::set<BuiltinHandler> any_topic = {BuiltinHandler::Pivot, BuiltinHandler::Melt, BuiltinHandler::RenderTable,
                                        BuiltinHandler::RenderPretty};
  // The readings are added as a closed range of enumerators, so they must stay contiguous from
  // LayOut to HeaderToRow. A handler inserted between them is expected to take any topic as well.
  for (auto h = static_cast<std::size_t>(BuiltinHandler::LayOut); h <= static_cast<std::size_t>(BuiltinHandler::HeaderToRow);
       ++h)
    any_topic.insert(static_cast<BuiltinHandler>(h));
  // The count starts at 0, not at LayOut, so the values ahead of LayOut must have a binding and a
  // body too.
  for (std::size_t h = 0; h < builtin_handler_count; ++h) {
    SCOPED_TRACE("handler " + std::to_string(h));
    const auto handler = static_cast<BuiltinHandler>(h);
    const BuiltinBinding* binding = builtin_binding(handler);
    ASSERT_NE(binding, nullptr);
    // Catches a binding stored in another handler's place, which a check for null would let
    // through.
    EXPECT_EQ(binding->handler, handler);
    EXPECT_EQ(binding->any_topic, any_topic.contains(handler));
    EXPECT_NE(binding->body, nullptr);
  }
}

}  // namespace
}  // namespace nilvo

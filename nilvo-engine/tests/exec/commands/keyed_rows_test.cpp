// The row filters of "unique_by", "min_by" and "max_by" over hand-built rows,
// and the field filter of timeline records.

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using KeyLists = std::vector<std::vector<Value>>;

// Row i stands at node i + 1, so the surviving_anchors name themselves.
std::vector<KeyRow> key_rows_of(const KeyLists& keys) {
  // The capsae have no topic, so the filters can judge a row only by its key list.
  std::vector<KeyRow> rows;
  for (std::size_t i = 0; i < keys.size(); ++i) rows.push_back(KeyRow{new_capsa(i + 1, std::nullopt), keys[i]});
  return rows;
}

std::vector<NodeId> surviving_anchors(const std::vector<KeyRow>& rows) {
  std::vector<NodeId> out;
  for (const KeyRow& row : rows) out.push_back(row.capsa.anchor);
  return out;
}

Value key_int(std::int64_t n) { return Value::integer(n); }
Value key_float(double x) { return Value::real(x); }
Value key_text(std::string s) { return Value::text(std::move(s)); }

// A row is dropped when an earlier row has an equal key list; the first one stays in place and is
// never replaced by a later equal.
TEST(KeyedRowFilters, UniqueByKeepsTheFirstRowOfEachKeyListUnderTheEngineOrder) {
  struct Case {
    const char* name;
    KeyLists keys;
    std::vector<NodeId> kept;
  };
  // The large integer is 2^53 + 1 and the Float is 2^53. Converting the integer to a double would
  // round it to the Float and leave one row; compared exactly they differ, and only the third row,
  // a repeat of the first, goes. Text "true" and Boolean true look alike when shown but are two
  // keys.
  const std::vector<Case> cases = {
      {"1, 1.0 and \"1\" are one key", {{key_int(1)}, {key_float(1.0)}, {key_text("1")}, {key_int(2)}}, {1, 4}},
      {"two Nulls are one key", {{Value()}, {Value()}}, {1}},
      {"-0.0 and 0 are one key", {{key_float(-0.0)}, {key_int(0)}}, {1}},
      {"lists compare pairwise", {{key_int(1), key_text("a")}, {key_int(1), key_text("b")}, {key_float(1.0), key_text("a")}}, {1, 2}},
      {"a longer list is another key", {{key_int(1)}, {key_int(1), key_int(2)}, {key_int(1)}}, {1, 2}},
      {"display texts do not decide", {{key_text("a")}, {key_text("A")}, {Value::boolean(true)}, {key_text("true")}}, {1, 2, 3, 4}},
      {"numbers past 2^53 keep their exact value",
       {{key_int(9007199254740993)}, {key_float(9007199254740992.0)}, {key_int(9007199254740993)}},
       {1, 2}},
      {"no rows", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyRow> rows = key_rows_of(c.keys);
    // Filters the vector in place, so the rows read below are the survivors.
    dedup_keyed_rows(rows, standard_unit_resolver());
    EXPECT_EQ(surviving_anchors(rows), c.kept);
  }
}

// The third row moves up when the second is dropped, so its topic, marks and keys must move with
// it; they are looked for at index 1.
TEST(KeyedRowFilters, UniqueByHandsTheSurvivorsOnWhole) {
  std::vector<KeyRow> rows = key_rows_of({{key_int(1)}, {key_int(1)}, {key_int(2)}});
  rows[2].capsa.topic = key_text("kept");
  rows[2].capsa.marks.push_back(Mark{std::string("m"), 9});
  dedup_keyed_rows(rows, standard_unit_resolver());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].capsa.topic->as_text(), "kept");
  EXPECT_EQ(rows[1].capsa.marks.size(), 1u);
  EXPECT_EQ(rows[1].keys.size(), 1u);
}

// keep_tied_rows does not search for the best key list: the caller passes it in, and a row stays
// when no pair differs over the shorter of the two lengths.
TEST(KeyedRowFilters, TiedRowsAreEveryRowEqualToTheBestOverTheCommonLength) {
  struct Case {
    const char* name;
    KeyLists keys;
    std::vector<Value> best;
    std::vector<NodeId> kept;
  };
  // With best (2, 0), the row (2) is compared on one pair and stays, (2, 5) fails on its second
  // pair and (3) on its first. An empty best leaves nothing to compare, so all rows stay.
  const std::vector<Case> cases = {
      {"every tie stays, in order", {{key_int(3)}, {key_int(1)}, {key_int(2)}, {key_float(1.0)}, {key_text("1")}}, {key_int(1)}, {2, 4, 5}},
      {"the first unequal pair decides", {{key_int(1), key_int(9)}, {key_int(2), key_int(0)}, {key_int(2), key_float(0.0)}}, {key_int(2), key_int(0)}, {2, 3}},
      {"only the common length counts", {{key_int(2)}, {key_int(2), key_int(5)}, {key_int(3)}}, {key_int(2), key_int(0)}, {1}},
      {"an empty best keeps everything", {{key_int(1)}, {key_int(2)}}, {}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyRow> rows = key_rows_of(c.keys);
    keep_tied_rows(rows, standard_unit_resolver(), c.best);
    EXPECT_EQ(surviving_anchors(rows), c.kept);
  }
}

// Names are matched exactly and at each occurrence: both "when" fields go, while "When" stays.
TEST(TimelineFields, WhenAndFromGoTheOthersKeepTheirOrder) {
  Fields fields = {{"a", key_int(1)}, {"when", key_int(2)}, {"b", key_int(3)}, {"from", key_int(4)}, {"When", key_int(5)}, {"when", key_int(6)}};
  remove_timeline_fields(fields);
  std::vector<std::string> names;
  for (const Field& field : fields) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "When"}));
  // "b" has moved from index 2 to 1 and must have brought its own value along.
  EXPECT_EQ(fields[1].value.as_int(), 3);
}

}  // namespace
}  // namespace nilvo

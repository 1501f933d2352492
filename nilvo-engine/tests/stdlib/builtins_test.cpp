/*
 * Pins the catalogue of built-ins as data: its 190 rows, their order and field values, and the
 * lookups that answer from them by name. The table tests walk builtin_table() directly, the lookup
 * tests go in through a name, and the first test ties the two together by requiring find_builtin
 * to return the address of the row being visited. Positions, counts by field and counts by handler
 * overlap, so adding, moving or removing a row has to be matched in several tests at once. The
 * tests only read the table, and none depends on another having run.
 */
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

using nilvo::BuiltinArgForm;
using nilvo::BuiltinEntry;
using nilvo::BuiltinHandler;
using nilvo::BuiltinKind;

TEST(BuiltinTable, HoldsOneHundredNinetyUniqueRowsThatFindReturnsInPlace) {
  auto table = nilvo::builtin_table();
  // The later counts by kind add up to this size: 109 per-capsa, 54 aggregate, 5 paired, 4 label,
  // 11 context and 7 keyed rows.
  ASSERT_EQ(table.size(), 190u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const BuiltinEntry& entry = table[i];
    EXPECT_FALSE(entry.name.empty()) << i;
    // insert gives false in second when the name is already in the set, so the failure names the
    // repeated row.
    EXPECT_TRUE(names.insert(entry.name).second) << "duplicate " << entry.name;
    // Each name finds its own row, so no earlier row shadows it.
    EXPECT_EQ(nilvo::find_builtin(entry.name), &entry) << entry.name;
    // The flag is an int held to two values, which lets a later test count the rows equal to 1 and
    // take the rest as 0.
    EXPECT_TRUE(entry.per_capsa == 0 || entry.per_capsa == 1) << entry.name;
    // Every row says what it yields, in one line.
    EXPECT_FALSE(entry.description.empty()) << entry.name;
    EXPECT_EQ(entry.description.find('\n'), std::string_view::npos) << entry.name;
  }
}

// One expected row, addressed by index rather than by name. Description, options and handler are
// not part of it; other tests check those.
struct RowCase {
  std::size_t position;
  std::string_view name;
  BuiltinKind kind;
  BuiltinArgForm form;
  int per_capsa;
};

// The first and last row of every group pin the order and the group's fields.
TEST(BuiltinTable, GroupBoundariesSitAtTheirPositions) {
  // Positions are absolute. Rows 17 and 42, for example, bracket a run of 26 rows, which is the
  // second term of the per-capsa sum in the next test. A row inserted at 20 would push gc to 43
  // and fail that case and each one after it, so an insertion means renumbering the rest of this
  // list.
  const RowCase cases[] = {
      {0, "upper", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {15, "words", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {16, "ngrams", BuiltinKind::Aggregate, BuiltinArgForm::CountOrRange, 1},
      {17, "levenshtein", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {42, "gc", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {43, "number", BuiltinKind::ContextTransform, BuiltinArgForm::CountOrRange, 1},
      {44, "round", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {64, "convert", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {65, "@", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {66, "%", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {68, "#", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {77, "[]", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {79, "row-to-header", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {81, "pivot", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {82, "melt", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {85, "tulm", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 1},
      {86, "link", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {92, "bibref", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {93, "record", BuiltinKind::PerCapsa, BuiltinArgForm::Retired, 1},
      {94, "rec", BuiltinKind::PerCapsa, BuiltinArgForm::Retired, 1},
      {95, "datetime", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {128, "hex", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {129, "decode", BuiltinKind::PerCapsa, BuiltinArgForm::SchemeWord, 1},
      {130, "dec", BuiltinKind::PerCapsa, BuiltinArgForm::SchemeWord, 1},
      {131, "sh", BuiltinKind::PerCapsa, BuiltinArgForm::Plain, 1},
      {132, "count", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 0},
      {140, "percentile", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 0},
      {141, "std", BuiltinKind::Aggregate, BuiltinArgForm::ModeOrPair, 0},
      {144, "variance", BuiltinKind::Aggregate, BuiltinArgForm::ModeOrPair, 0},
      {145, "entropy", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 0},
      {148, "skipgrams", BuiltinKind::Aggregate, BuiltinArgForm::CountOrRange, 0},
      {151, "mtld", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 0},
      {152, "bigrams", BuiltinKind::Aggregate, BuiltinArgForm::CountOrRange, 0},
      {157, "triples", BuiltinKind::Aggregate, BuiltinArgForm::CountOrRange, 0},
      {158, "sort", BuiltinKind::Aggregate, BuiltinArgForm::KeyList, 0},
      {163, "join", BuiltinKind::Aggregate, BuiltinArgForm::Plain, 0},
      {164, "corr", BuiltinKind::PairedMeasure, BuiltinArgForm::ModeOrPair, 0},
      {168, "dp", BuiltinKind::PairedMeasure, BuiltinArgForm::ModeOrPair, 0},
      {169, "kappa", BuiltinKind::LabelMeasure, BuiltinArgForm::ModeOrPair, 0},
      {172, "f1", BuiltinKind::LabelMeasure, BuiltinArgForm::ModeOrPair, 0},
      {173, "ungroup", BuiltinKind::ContextTransform, BuiltinArgForm::Plain, 0},
      {174, "window", BuiltinKind::ContextTransform, BuiltinArgForm::CountOrRange, 0},
      {178, "timeline", BuiltinKind::ContextTransform, BuiltinArgForm::CountOrRange, 0},
      {179, "csv", BuiltinKind::ContextTransform, BuiltinArgForm::CountOrRange, 1},
      {181, "table", BuiltinKind::ContextTransform, BuiltinArgForm::CountOrRange, 1},
      {182, "encoding", BuiltinKind::ContextTransform, BuiltinArgForm::Plain, 0},
      {183, "sort_by", BuiltinKind::Keyed, BuiltinArgForm::KeyList, 0},
      {189, "group", BuiltinKind::Keyed, BuiltinArgForm::KeyList, 0},
  };
  auto table = nilvo::builtin_table();
  for (const RowCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // The position must be known to lie inside the table before it is used as an index, so a short
    // table stops the test here.
    ASSERT_LT(c.position, table.size());
    const BuiltinEntry& entry = table[c.position];
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.arg_form, c.form);
    EXPECT_EQ(entry.per_capsa, c.per_capsa);
  }
}

// Counting by field catches a row that slipped into the wrong group.
TEST(BuiltinTable, KindFormAndFlagCountsMatchTheGroups) {
  auto table = nilvo::builtin_table();
  // Both counters below go through this one, which takes any predicate over a row and scans the
  // whole table.
  auto count_if = [&](auto pred) { return std::count_if(table.begin(), table.end(), pred); };
  auto kind_count = [&](BuiltinKind k) { return count_if([k](const BuiltinEntry& e) { return e.kind == k; }); };
  auto form_count = [&](BuiltinArgForm f) { return count_if([f](const BuiltinEntry& e) { return e.arg_form == f; }); };
  // One term per run of rows, in table order: 0 to 15 gives 16, 17 to 42 gives 26, 44 to 64 gives
  // 21, 86 to 92 gives 7, then the two retired rows, 95 to 128 with 34, the two scheme-word rows,
  // and sh.
  EXPECT_EQ(kind_count(BuiltinKind::PerCapsa), 16 + 26 + 21 + 7 + 2 + 34 + 2 + 1);
  EXPECT_EQ(kind_count(BuiltinKind::PairedMeasure), 5);
  EXPECT_EQ(kind_count(BuiltinKind::LabelMeasure), 4);
  EXPECT_EQ(kind_count(BuiltinKind::ContextTransform), 11);
  EXPECT_EQ(kind_count(BuiltinKind::Keyed), 7);
  // In order: ngrams, rows 65 to 81, melt, 83 to 85, 132 to 140, 141 to 144, 145 to 147,
  // skipgrams, 149 to 151, 152 to 157, sort, and 159 to 163. These 54 and the 136 rows of the
  // other kinds fill the table.
  EXPECT_EQ(kind_count(BuiltinKind::Aggregate), 1 + 17 + 1 + 3 + 9 + 4 + 3 + 1 + 3 + 6 + 1 + 5);
  EXPECT_EQ(form_count(BuiltinArgForm::Retired), 2);
  EXPECT_EQ(form_count(BuiltinArgForm::SchemeWord), 2);
  // The seven keyed rows and sort, which takes a key list although its kind is Aggregate.
  EXPECT_EQ(form_count(BuiltinArgForm::KeyList), 8);
  // Rows 141 to 144, the five paired measures and the four label measures.
  EXPECT_EQ(form_count(BuiltinArgForm::ModeOrPair), 13);
  // ngrams, number and skipgrams stand alone; the runs are 152 to 157, 174 to 178, and 179 to 181.
  EXPECT_EQ(form_count(BuiltinArgForm::CountOrRange), 1 + 1 + 1 + 6 + 5 + 3);
  // Rows 0 to 131 all carry the flag, and after them only 179 to 181 do.
  EXPECT_EQ(count_if([](const BuiltinEntry& e) { return e.per_capsa == 1; }), 132 + 3);
  // The numeric values are pinned too, so renumbering the enumerators fails here even while every
  // row still agrees by name.
  EXPECT_EQ(static_cast<unsigned>(BuiltinKind::PerCapsa), 0xffu);
  EXPECT_EQ(static_cast<unsigned>(BuiltinKind::Keyed), 4u);
  EXPECT_EQ(static_cast<unsigned>(BuiltinArgForm::ModeOrPair), 5u);
}

TEST(BuiltinTable, OnlyMeltHasOptions) {
  const BuiltinEntry* melt = nilvo::find_builtin("melt");
  // A missing row has to stop the test, because the next lines read through the pointer.
  ASSERT_NE(melt, nullptr);
  ASSERT_EQ(melt->options.size(), 2u);
  EXPECT_EQ(melt->options[0], "--name");
  EXPECT_EQ(melt->options[1], "--value");
  for (const BuiltinEntry& entry : nilvo::builtin_table()) {
    if (entry.name != "melt") {
      EXPECT_TRUE(entry.options.empty()) << entry.name;
    }
  }
}

// A lookup does not fold case, trim spaces, accept a prefix or strip call syntax such as the
// brackets in "record()".
TEST(BuiltinLookup, MatchesExactBytesOnly) {
  EXPECT_NE(nilvo::find_builtin("upper"), nullptr);
  for (std::string_view miss : {"Upper", "UPPER", "upper ", " upper", "uppe", "", "record()", "env:tool"}) {
    EXPECT_EQ(nilvo::find_builtin(miss), nullptr) << miss;
  }
  // The explicit length keeps the trailing zero byte in the view. Without it the view would end at
  // "upper" and the lookup would succeed.
  EXPECT_EQ(nilvo::find_builtin(std::string_view("upper\0", 6)), nullptr);
  EXPECT_NE(nilvo::find_builtin("row-to-header"), nullptr);
  EXPECT_NE(nilvo::find_builtin("[]"), nullptr);
  EXPECT_EQ(nilvo::find_builtin("["), nullptr);
}

TEST(BuiltinLookup, KindPredicatesAndThePerTopicFlag) {
  EXPECT_EQ(nilvo::builtin_per_topic_flag("count"), 0);
  EXPECT_EQ(nilvo::builtin_per_topic_flag("csv"), 1);
  // An unknown name answers 0, the same as a row whose flag is 0, so the flag alone cannot tell
  // whether a name exists.
  EXPECT_EQ(nilvo::builtin_per_topic_flag("no-such"), 0);

  EXPECT_TRUE(nilvo::builtin_is_paired_measure("corr"));
  // kappa's kind is LabelMeasure, yet it counts as paired: this predicate covers both measure
  // kinds, while builtin_is_label_measure below accepts just the narrower one.
  EXPECT_TRUE(nilvo::builtin_is_paired_measure("kappa"));
  EXPECT_FALSE(nilvo::builtin_is_paired_measure("count"));
  EXPECT_FALSE(nilvo::builtin_is_paired_measure("upper"));
  EXPECT_FALSE(nilvo::builtin_is_paired_measure("nope"));

  for (std::string_view name : {"kappa", "precision", "recall", "f1"}) {
    EXPECT_TRUE(nilvo::builtin_is_label_measure(name)) << name;
  }
  for (std::string_view name : {"corr", "dp", "count", "nope"}) {
    EXPECT_FALSE(nilvo::builtin_is_label_measure(name)) << name;
  }

  // Per-capsa rows and unknown names are not stages. The accepted names below come from the
  // Aggregate, ContextTransform and Keyed kinds.
  EXPECT_FALSE(nilvo::builtin_is_pipeline_stage("upper"));
  EXPECT_FALSE(nilvo::builtin_is_pipeline_stage("sh"));
  EXPECT_FALSE(nilvo::builtin_is_pipeline_stage("nope"));
  for (std::string_view name : {"count", "json", "number", "ngrams", "group"}) {
    EXPECT_TRUE(nilvo::builtin_is_pipeline_stage(name)) << name;
  }

  for (std::string_view name : {"sort_by", "unique_by", "min_by", "max_by", "top", "bottom", "group"}) {
    EXPECT_TRUE(nilvo::builtin_is_keyed(name)) << name;
  }
  // sort shares the KeyList argument form with the keyed rows but not their kind, so the answer
  // cannot be taken from the form.
  EXPECT_FALSE(nilvo::builtin_is_keyed("sort"));
  EXPECT_FALSE(nilvo::builtin_is_keyed("nope"));
}

// The handler a name routes to, through the binary search at both ends of the
// name order and for names the catalogue does not hold.
TEST(BuiltinLookup, HandlerOfANameAsItsRowSays) {
  // None has two sources: a row that carries it, as json does, and a name without a row, such as
  // the empty one. A caller that must tell them apart needs find_builtin.
  const std::pair<std::string_view, BuiltinHandler> cases[] = {
      {"upper", BuiltinHandler::Upper},
      {"s", BuiltinHandler::Substitute},
      {"ngrams", BuiltinHandler::Ngrams},
      {"number", BuiltinHandler::Number},
      {"#", BuiltinHandler::LayOut},
      {"keys", BuiltinHandler::Keys},
      {"@", BuiltinHandler::Rows},
      {"rows", BuiltinHandler::Rows},
      {"[]", BuiltinHandler::Position},
      {"melt", BuiltinHandler::Melt},
      {"table", BuiltinHandler::RenderTable},
      {"pretty", BuiltinHandler::RenderPretty},
      {"crockford32", BuiltinHandler::Crockford32},
      {"td", BuiltinHandler::Duration},
      {"vowels", BuiltinHandler::Vowels},
      {"sc", BuiltinHandler::Sc},
      {"jaro_winkler", BuiltinHandler::JaroWinkler},
      {"zscore", BuiltinHandler::None},
      {"json", BuiltinHandler::None},
      {"!", BuiltinHandler::None},
      {"zzz", BuiltinHandler::None},
      {"Upper", BuiltinHandler::None},
      {"", BuiltinHandler::None},
  };
  for (const auto& [name, handler] : cases) {
    EXPECT_EQ(nilvo::builtin_handler(name), handler) << "'" << name << "'";
  }
}

// A row that slipped to a neighbour's handler changes a count: the routes are
// shared, but each body is named by one row.
TEST(BuiltinTable, HandlerCountsMatchTheRoutesAndEachBodyHasOneRow) {
  // Indexing the map creates a zero for a handler that no row names, so an unused body shows up
  // below as 0 against 1 instead of being passed over.
  std::map<BuiltinHandler, int> rows_of;
  for (const BuiltinEntry& entry : nilvo::builtin_table()) ++rows_of[entry.handler];
  EXPECT_EQ(rows_of[BuiltinHandler::None], 68);
  EXPECT_EQ(rows_of[BuiltinHandler::Later], 0);
  EXPECT_EQ(rows_of[BuiltinHandler::RenderTable], 2);
  EXPECT_EQ(rows_of[BuiltinHandler::RenderPretty], 1);
  // An alias names its word's body: t_score/tscore, log_dice/logdice,
  // duration/td, strptime/tp, strftime/tfmt, decode/dec, @/rows, %/columns.
  const std::set<BuiltinHandler> aliased = {BuiltinHandler::TScore,   BuiltinHandler::LogDice,
                                            BuiltinHandler::Duration, BuiltinHandler::Strptime,
                                            BuiltinHandler::Strftime, BuiltinHandler::Decode,
                                            BuiltinHandler::Rows,     BuiltinHandler::Columns};
  // The range starts at LayOut because the handlers checked by hand above do not follow the
  // one-row rule: None has 68 rows, and RenderTable has two without being in the aliased set. A
  // new handler from LayOut on needs exactly one row, or two and an entry in that set.
  for (auto h = static_cast<std::size_t>(BuiltinHandler::LayOut); h < nilvo::builtin_handler_count; ++h) {
    const auto handler = static_cast<BuiltinHandler>(h);
    EXPECT_EQ(rows_of[handler], aliased.contains(handler) ? 2 : 1) << "handler " << h;
  }
}

}  // namespace

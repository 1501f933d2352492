// Navigation through the adapter base: the tree, names, values, attributes, the
// child-step fast path, the row count and pricing.

#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-relational/src/navigation/navigation.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// An absent answer and an answer without hits both come back empty, so a test that must tell a
// declined step from an empty one checks the optional itself.
std::vector<NodeId> hit_ids(const std::optional<StepAnswer>& answer) {
  std::vector<NodeId> out;
  if (answer) {
    for (const DepthPair& hit : answer->hits) {
      EXPECT_EQ(hit.depth, 1u);
      out.push_back(hit.node);
    }
  }
  return out;
}

// Takes the value by pointer, so callers keep it in a named local that outlives the step instead
// of passing a temporary.
ChildStep equals_step(std::string property, const Value* value,
                      StepPredicateKind kind = StepPredicateKind::property_equals) {
  ChildStep step;
  step.predicates.push_back(StepPredicate{kind, std::move(property), value});
  return step;
}

// People keyed by id, with a nullable city.
struct People {
  RowSource source;
  // The rowids 10, 20 and 30 differ from the keys 1, 2 and 3, so a name or id taken from the wrong
  // one shows up. The second table has no key column, and its name 7 could pass for a number.
  People() {
    source.add(schema("people", {"id", "name", "city"}, 0),
               {row({I(1), T("ann"), T("oslo")}, 10), row({I(2), T("bob"), N()}, 20),
                row({I(3), T("cy"), T("oslo")}, 30)});
    source.add(schema("7", {"k"}), {row({T("seven")})});
  }
};

// Cell ids are built by hand here: a row id has zero column bits, so or-ing in a 1-based column
// number gives the id of that cell, as in rows[0] | 3 for city.
TEST(RelationalNavigation, TreeNamesParentsAndValues) {
  People people;
  RelationalAdapter source(people.source.lazy(), {});
  EXPECT_EQ(source.children(0), (std::vector<NodeId>{table_node_id(0), table_node_id(1)}));
  EXPECT_EQ(source.name(0), std::nullopt);
  EXPECT_EQ(source.children_named(0, "7"), (std::vector<NodeId>{table_node_id(1)}));
  EXPECT_EQ(source.children_named(0, "none"), (std::vector<NodeId>{}));

  const std::vector<NodeId> rows = source.children(table_node_id(0));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(source.name(rows[1]), "2");
  EXPECT_EQ(source.parent(rows[1]), table_node_id(0));
  EXPECT_EQ(source.parent(table_node_id(0)), 0u);
  // Null cells are not children; the property is Null and no child is named so.
  EXPECT_EQ(source.children(rows[1]), (std::vector<NodeId>{rows[1] | 1, rows[1] | 2}));
  EXPECT_TRUE(source.property(rows[1], "city")->is_null());
  EXPECT_EQ(source.property(rows[1], "nope"), std::nullopt);
  EXPECT_EQ(source.children_named(rows[1], "city"), (std::vector<NodeId>{}));
  EXPECT_EQ(source.children_named(rows[0], "city"), (std::vector<NodeId>{rows[0] | 3}));
  EXPECT_EQ(source.field_names(rows[1]), (std::vector<std::string>{"id", "name"}));

  const NodeId cell = rows[0] | 2;
  EXPECT_EQ(source.name(cell), "name");
  EXPECT_EQ(source.parent(cell), rows[0]);
  EXPECT_TRUE(values_equal(*source.default_value(cell), T("ann")));
  EXPECT_EQ(source.default_value(rows[0]), std::nullopt);
  EXPECT_EQ(source.property(cell, "id"), std::nullopt);
  EXPECT_EQ(source.reference_label(rows[0]), "people");
  EXPECT_EQ(source.reference_label(table_node_id(0)), std::nullopt);
  EXPECT_TRUE(source.name_is(rows[2], "3"));
  EXPECT_FALSE(source.name_is(0, ""));
  EXPECT_EQ(source.node_path(cell), "/people/1/name");

  // A cell past the columns: no name, no value, still a child of its row.
  const NodeId past = rows[0] | 4;
  EXPECT_EQ(source.name(past), std::nullopt);
  EXPECT_EQ(source.default_value(past), std::nullopt);
  EXPECT_EQ(source.parent(past), rows[0]);
  // Words that name no node answer empty, and are not attached.
  for (NodeId stray : {row_node_id(0, 99), row_node_id(0, 99) | 1, table_node_id(5), table_node_id(0) | 1,
                       NodeId{3}}) {
    // The table was listed above, so row 99 is surely past its three rows rather than not yet
    // read.
    EXPECT_EQ(source.name(stray), std::nullopt) << std::hex << stray;
    EXPECT_EQ(source.parent(stray), std::nullopt) << std::hex << stray;
    EXPECT_TRUE(source.children(stray).empty()) << std::hex << stray;
    EXPECT_EQ(source.default_value(stray), std::nullopt) << std::hex << stray;
    EXPECT_FALSE(source.is_attached(stray)) << std::hex << stray;
  }
  EXPECT_TRUE(source.is_attached(0));
  EXPECT_TRUE(source.is_attached(past));
}

// A row name arrives as text and has to become the value the reader is asked for. The name 7 is
// sent as an Integer, while 007 stays Text, since Integer 7 displays as 7 and would match the
// other row.
TEST(RelationalNavigation, RowsByNameAreKeyedReadsWithTheRightValueKind) {
  RowSource source;
  source.add(schema("T", {"code"}, 0), {row({T("007")}), row({I(7)})});
  RelationalAdapter adapter(source.lazy(), {});
  EXPECT_EQ(adapter.children_named(table_node_id(0), "007"), (std::vector<NodeId>{row_node_id(0, 0)}));
  EXPECT_EQ(adapter.children_named(table_node_id(0), "7"), (std::vector<NodeId>{row_node_id(0, 1)}));
  EXPECT_EQ(adapter.children_named(table_node_id(0), "8"), (std::vector<NodeId>{}));
  // The miss on 8 costs a read too, so three names give three keyed reads.
  ASSERT_EQ(source.keyed_reads(0), 3u);
  EXPECT_EQ(source.whole_reads(0), 0u);
  // The filtered reader saw Text "007" and Integer 7.
  EXPECT_EQ(source.calls[0].tags, (std::vector<ValueTag>{ValueTag::Text}));
  EXPECT_EQ(source.calls[1].tags, (std::vector<ValueTag>{ValueTag::Integer}));
}

TEST(RelationalNavigation, RepeatedKeysOfALoadedTableAreAllListed) {
  RowSource source;
  source.add(schema("T", {"k", "v"}, 0), {row({I(1), T("a")}), row({I(2), T("b")}), row({I(1), T("c")})});
  RelationalAdapter adapter(source.lazy(), {});
  // Listing first loads the table whole, so the names below are answered from the listing and no
  // keyed read is made.
  EXPECT_EQ(adapter.children(table_node_id(0)).size(), 3u);
  EXPECT_EQ(adapter.children_named(table_node_id(0), "1"), (std::vector<NodeId>{row_node_id(0, 0), row_node_id(0, 2)}));
  EXPECT_EQ(adapter.children_named(table_node_id(0), "2"), (std::vector<NodeId>{row_node_id(0, 1)}));
  EXPECT_EQ(source.keyed_reads(0), 0u);
}

// The appending form answers as the listing form, after what the list held:
// the root, each table (keyed, loaded with repeated keys), each row (a null
// cell is no child), each cell, and ids never issued.
TEST(RelationalNavigation, NamedChildrenAppendedAnswerAsTheList) {
  People people;
  RowSource repeated;
  repeated.add(schema("T", {"k", "v"}, 0), {row({I(1), T("a")}), row({I(2), N()}), row({I(1), T("c")})});
  RelationalAdapter keyed(people.source.lazy(), {});
  RelationalAdapter loaded(repeated.lazy(), {});
  // Listing loads the table whole, so the name 1 finds both rows that share that key.
  loaded.children(table_node_id(0));
  const std::string_view names[] = {"people", "7", "T", "1", "2", "3", "id", "name", "city", "k", "v", "none", ""};
  for (const RelationalAdapter* source : {&keyed, &loaded}) {
    // The seeds are the root, a table and a row past the end, and a column past the columns; the
    // loops add the nodes that exist.
    std::vector<NodeId> nodes{0, table_node_id(5), row_node_id(0, 9), row_node_id(0, 1) | 7};
    for (NodeId table : source->children(0)) {
      nodes.push_back(table);
      for (NodeId r : source->children(table)) {
        nodes.push_back(r);
        for (NodeId cell : source->children(r)) nodes.push_back(cell);
      }
    }
    for (NodeId node : nodes) {
      for (std::string_view name : names) {
        // Id 3 is put in both lists beforehand, so an appending call that cleared or overwrote its
        // output would not compare equal.
        std::vector<NodeId> expected{NodeId{3}};
        const std::vector<NodeId> listed = source->children_named(node, name);
        expected.insert(expected.end(), listed.begin(), listed.end());
        std::vector<NodeId> appended{NodeId{3}};
        source->children_named_into(node, name, appended);
        EXPECT_EQ(appended, expected) << node << " " << name;
      }
    }
  }
  EXPECT_EQ(loaded.children_named(table_node_id(0), "1"), (std::vector<NodeId>{row_node_id(0, 0), row_node_id(0, 2)}));
  EXPECT_EQ(keyed.children_named(row_node_id(0, 1), "city"), std::vector<NodeId>{});
  EXPECT_EQ(keyed.children_named(row_node_id(0, 0), "city"), std::vector<NodeId>{row_node_id(0, 0) | 3});
}

// The order of the checks carries the test: n-loaded, loaded and columns answer with no read, then
// a keyed read stores one row, then n-rows reads the table whole and turns loaded to true. Asking
// for n-rows earlier would make the first expectations fail.
TEST(RelationalNavigation, BuiltInAttributes) {
  RowSource source;
  source.add(schema("T", {"v"}), {row({T("a")}), row({T("b")})});  // rows without rowid
  source.add(schema("R", {"id"}, 0), {row({I(4)}, 40), row({I(5)}, 50)});
  RelationalAdapter adapter(source.lazy(), {});
  const NodeId r = table_node_id(1);
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "n-loaded"), I(0)));
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "loaded"), Value::boolean(false)));
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "columns"), list_value({T("id")})));
  EXPECT_TRUE(source.calls.empty());
  // Row 5 is second in the source but the first one stored, so it gets position 0 while keeping
  // its rowid 50.
  EXPECT_EQ(adapter.children_named(r, "5"), (std::vector<NodeId>{row_node_id(1, 0)}));
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "n-loaded"), I(1)));
  EXPECT_TRUE(values_equal(*adapter.metadata(row_node_id(1, 0), "rowid"), I(50)));
  EXPECT_TRUE(values_equal(*adapter.metadata(row_node_id(1, 0), "table"), T("R")));
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "n-rows"), I(2)));
  EXPECT_TRUE(values_equal(*adapter.metadata(r, "loaded"), Value::boolean(true)));
  EXPECT_EQ(source.whole_reads(1), 1u);

  // Without a rowid: the row's place in the listing; the key is the rowid "0".
  const std::vector<NodeId> rows = adapter.children(table_node_id(0));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(adapter.name(rows[1]), "0");
  // The place is counted from 1, so the second row gives 2.
  EXPECT_TRUE(values_equal(*adapter.metadata(rows[1], "rowid"), I(2)));
  EXPECT_EQ(adapter.metadata(row_node_id(0, 9), "rowid"), std::nullopt);
  EXPECT_EQ(adapter.metadata(rows[1], "n-rows"), std::nullopt);
  EXPECT_EQ(adapter.metadata(r, "other"), std::nullopt);
  EXPECT_EQ(adapter.metadata_names(r).size(), 4u);
  EXPECT_EQ(adapter.metadata_names(rows[0]).size(), 2u);
  EXPECT_TRUE(adapter.metadata_names(0).empty());
}

// One equality on an existing column becomes one keyed read by that column. A step the fast path
// does not take returns no answer at all, which differs from an answer with no hits.
TEST(RelationalNavigation, FastPathFiltersATableByOneColumn) {
  People people;
  RelationalAdapter adapter(people.source.lazy(), {});
  const NodeId table = table_node_id(0);
  const Value oslo = T("oslo");
  std::optional<StepAnswer> got = adapter.step_fast_path(table, equals_step("city", &oslo));
  ASSERT_TRUE(got.has_value());
  // Positions follow the order of storing: ann and cy are the first and third source rows but take
  // 0 and 1, since bob was not fetched.
  EXPECT_EQ(hit_ids(got), (std::vector<NodeId>{row_node_id(0, 0), row_node_id(0, 1)}));
  EXPECT_EQ(got->applied, (std::vector<bool>{true}));
  EXPECT_EQ(people.source.keyed_reads(0), 1u);
  EXPECT_EQ(people.source.whole_reads(0), 0u);

  const Value one = I(1);
  const Value real = Value::real(1);
  // Declined in turn: another predicate kind, a Float value, an unknown column and no predicate.
  // The unchanged read count after them shows that declining reads nothing.
  EXPECT_EQ(adapter.step_fast_path(table, equals_step("id", &one, StepPredicateKind::other)), std::nullopt);
  EXPECT_EQ(adapter.step_fast_path(table, equals_step("id", &real)), std::nullopt);
  EXPECT_EQ(adapter.step_fast_path(table, equals_step("nope", &one)), std::nullopt);
  EXPECT_EQ(adapter.step_fast_path(table, ChildStep{}), std::nullopt);
  EXPECT_EQ(people.source.keyed_reads(0), 1u);

  // A literal name: the named rows, no predicate applied.
  ChildStep named = equals_step("city", &oslo);
  // A literal name takes precedence over the predicate, and the false flag tells the caller that
  // the city condition is still to be checked.
  named.name = "3";
  got = adapter.step_fast_path(table, named);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(hit_ids(got), (std::vector<NodeId>{row_node_id(0, 1)}));  // stored by the column read
  EXPECT_EQ(got->applied, (std::vector<bool>{false}));
  ChildStep deep = named;
  deep.descendant = true;
  EXPECT_EQ(adapter.step_fast_path(table, deep), std::nullopt);
  ChildStep at_root;
  at_root.name = "people";
  EXPECT_EQ(hit_ids(adapter.step_fast_path(0, at_root)), (std::vector<NodeId>{table}));

  // The workbook form: only named children, for every node.
  RelationalAdapter book(people.source.lazy(), RelationalAnswers{true, false, false, false, CostClass::memory});
  EXPECT_EQ(book.step_fast_path(table_node_id(0), equals_step("city", &oslo)), std::nullopt);
  // A new model starts with an empty store, so row 3 is the first one stored and has position 0
  // here, against 1 above.
  EXPECT_EQ(hit_ids(book.step_fast_path(table_node_id(0), named)), (std::vector<NodeId>{row_node_id(0, 0)}));
  EXPECT_EQ(book.default_value(row_node_id(0, 0) | 1), std::nullopt);
  EXPECT_TRUE(book.walks_for_references());
  EXPECT_FALSE(adapter.walks_for_references());
}

// Counts and estimates come only from a table already loaded; before that they are absent, since
// finding them would need a read. The listing call in the middle is the one read of the test,
// which the final counts confirm.
TEST(RelationalNavigation, RowCountAndPricingNeverRead) {
  People people;
  RelationalAdapter adapter(people.source.lazy(), RelationalAnswers{});
  const NodeId table = table_node_id(0);
  const std::vector<std::string> at_people = {"people"};
  EXPECT_EQ(adapter.child_count(table, ChildStep{}), std::nullopt);
  EXPECT_EQ(adapter.estimate_step(at_people, ChildStep{}), std::nullopt);
  EXPECT_TRUE(people.source.calls.empty());

  adapter.children(table);
  EXPECT_EQ(adapter.child_count(table, ChildStep{}), 3u);
  ChildStep named;
  named.name = "1";
  // Only the plain step over a table's rows is counted: a name or the root gives none.
  EXPECT_EQ(adapter.child_count(table, named), std::nullopt);
  EXPECT_EQ(adapter.child_count(0, ChildStep{}), std::nullopt);

  const std::optional<StepEstimate> plain = adapter.estimate_step(at_people, ChildStep{});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->nodes, (CountRange{3, 3}));
  EXPECT_EQ(plain->exactness, Exactness::exact);
  EXPECT_EQ(plain->cost, CostClass::local);
  const Value one = I(1);
  const std::optional<StepEstimate> filtered = adapter.estimate_step(at_people, equals_step("id", &one));
  ASSERT_TRUE(filtered.has_value());
  // The filter can keep none or all of the three rows, so the range is 0 to 3 and is a bound, not
  // an exact count.
  EXPECT_EQ(filtered->nodes, (CountRange{0, 3}));
  EXPECT_EQ(filtered->exactness, Exactness::bound);
  const std::vector<std::string> deeper = {"people", "1"};
  // Only a path of exactly one table name is priced; a row's path and the empty path of the root
  // are not.
  EXPECT_EQ(adapter.estimate_step(deeper, ChildStep{}), std::nullopt);
  EXPECT_EQ(adapter.estimate_step({}, ChildStep{}), std::nullopt);

  // Which predicates the fast path would apply at a table.
  EXPECT_EQ(adapter.pushable_predicates(at_people, equals_step("id", &one)), (std::vector<bool>{true}));
  EXPECT_EQ(adapter.pushable_predicates(at_people, equals_step("id", &one, StepPredicateKind::other)),
            (std::vector<bool>{false}));
  EXPECT_EQ(adapter.pushable_predicates(at_people, equals_step("nope", &one)), (std::vector<bool>{false}));
  ChildStep two = equals_step("id", &one);
  two.predicates.push_back(two.predicates.front());
  // The push takes a lone predicate: with two, even both on a good column, neither is flagged, and
  // the list keeps one flag for each predicate.
  EXPECT_EQ(adapter.pushable_predicates(at_people, two), (std::vector<bool>{false, false}));
  const std::vector<std::string> elsewhere = {"nope"};
  EXPECT_EQ(adapter.pushable_predicates(elsewhere, equals_step("id", &one)), std::nullopt);
  EXPECT_EQ(people.source.whole_reads(0), 1u);
  EXPECT_EQ(people.source.keyed_reads(0), 0u);
}

// Only B declares references, so the pair answers from B to A and not back. Both columns are
// named, in their declared order, and the two tables give the same names as the two rows; a cell
// as the starting node gives nothing.
TEST(RelationalNavigation, ReferenceColumnsAreDirectional) {
  RowSource source;
  source.add(schema("A", {"id"}, 0), {row({I(1)})});
  source.add(schema("B", {"id", "a1", "a2"}, 0, {{"A", 1, ""}, {"A", 2, ""}}), {row({I(9), I(1), I(1)})});
  RelationalAdapter adapter(source.lazy(), {});
  EXPECT_TRUE(adapter.link_properties(row_node_id(0, 0), row_node_id(1, 0)).empty());
  EXPECT_EQ(adapter.link_properties(row_node_id(1, 0), row_node_id(0, 0)), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(adapter.link_properties(table_node_id(1), table_node_id(0)), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(adapter.link_properties(row_node_id(1, 0) | 1, row_node_id(0, 0)).empty());
}

}  // namespace
}  // namespace nilvo

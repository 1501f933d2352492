// Key references: links, backlinks, following a column, reverse resolution.

#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Renders each link as "label->path" in the order given, so one comparison checks labels, targets
// and sorting together.
std::vector<std::string> described(const RelationalAdapter& source, const std::vector<Link>& links) {
  std::vector<std::string> out;
  for (const Link& link : links) out.push_back(link.label + "->" + source.node_path(link.node));
  return out;
}

TEST(KeyReferences, SelfReferencingTable) {
  RowSource source;
  // Employees 2 and 3 share boss 1, employee 1 has a Null boss, and employee 4 names boss 9, who
  // has no row.
  source.add(schema("emp", {"id", "boss"}, 0, {{"emp", 1, ""}}),
             {row({I(1), N()}), row({I(2), I(1)}), row({I(3), I(1)}), row({I(4), I(9)})});
  RelationalAdapter adapter(source.lazy(), {});
  const NodeId table = table_node_id(0);
  // Asked before any row is loaded: the declared reference from emp to itself is enough for the
  // answer.
  EXPECT_EQ(adapter.may_link(table, table), true);
  const std::vector<NodeId> rows = adapter.children(table);
  // Fatal, because the checks below index rows up to 3.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(described(adapter, adapter.backlinks(rows[0])),
            (std::vector<std::string>{"boss->/emp/2", "boss->/emp/3"}));
  EXPECT_EQ(described(adapter, adapter.links(rows[1])), (std::vector<std::string>{"boss->/emp/1"}));
  // A Null key cell and a missing target give no link.
  EXPECT_TRUE(adapter.links(rows[0]).empty());
  EXPECT_TRUE(adapter.links(rows[3]).empty());
  // resolve agrees with links: a Null cell and a key without a row both give nullopt.
  EXPECT_EQ(adapter.resolve(rows[0], "boss", std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.resolve(rows[3], "boss", std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.resolve(rows[2], "boss", std::nullopt), rows[0]);
  // Naming the table the reference already targets changes nothing; the result is the same node as
  // without a label.
  EXPECT_EQ(adapter.resolve(rows[2], "boss", "emp"), rows[0]);
}

// Three tables for the cases a single reference cannot show: B has several columns pointing at A,
// one of them through A.code, plus the column plain with no reference, and no table refers to C.
struct TwoReferences {
  RowSource source;
  TwoReferences() {
    source.add(schema("A", {"id", "code"}, 0), {row({I(1), T("x")}), row({I(2), T("y")})});
    // B refers to A twice; its labels sort "Z" < "a" < "ab".
    source.add(schema("B", {"id", "ab", "a", "Z", "plain"}, 0, {{"A", 1, ""}, {"A", 2, ""}, {"A", 3, "code"}}),
               {row({I(10), I(1), I(2), T("x"), T("p")}), row({I(11), I(2), I(2), N(), T("q")}),
                row({I(12), I(1), I(1), T("y"), T("r")})});
    // C has a row keyed 1, so a cell of B holding 1 can be read as a key of C even though B
    // declares no reference to it.
    source.add(schema("C", {"id"}, 0), {row({I(1)})});
  }
};

TEST(KeyReferences, LinksSortByLabelBytesAndBacklinksGoPerReference) {
  TwoReferences fixture;
  RelationalAdapter adapter(fixture.source.lazy(), {});
  const NodeId b10 = adapter.children_named(table_node_id(1), "10").front();
  // Byte order puts upper case before lower case and a prefix before the longer label. For row 10
  // the cells are Z = "x", which is the code of A/1, a = 2 and ab = 1.
  EXPECT_EQ(described(adapter, adapter.links(b10)), (std::vector<std::string>{"Z->/A/1", "a->/A/2", "ab->/A/1"}));

  const NodeId a1 = adapter.children_named(table_node_id(0), "1").front();
  // Backlinks follow the order in which B declares its references (ab, a, Z), and B's row order
  // within each. Row 12 appears twice because both ab and a hold 1.
  EXPECT_EQ(described(adapter, adapter.backlinks(a1)),
            (std::vector<std::string>{"ab->/B/10", "ab->/B/12", "a->/B/12", "Z->/B/10"}));
  // Reverse resolution: each row once, in B's row order.
  EXPECT_EQ(paths_of(adapter.model(), adapter.referrers_of(a1, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"/B/10", "/B/12"}));
  // Naming a column narrows the search to that reference: only row 12 has a = 1, while row 10 has
  // a = 2.
  EXPECT_EQ(paths_of(adapter.model(), adapter.referrers_of(a1, "a", std::nullopt)), (std::vector<std::string>{"/B/12"}));
  EXPECT_EQ(paths_of(adapter.model(), adapter.referrers_of(a1, std::nullopt, "A")),
            (std::vector<std::string>{"/B/10", "/B/12"}));
  // An empty list is a real answer: the references to A/1 exist, but none carries the label "B".
  // The nullopt results that follow mean the question does not apply, as for a column without a
  // reference, a table node, or a row of a table that is not referred to.
  EXPECT_EQ(adapter.referrers_of(a1, std::nullopt, "B"), std::vector<NodeId>{});
  EXPECT_EQ(adapter.referrers_of(a1, "plain", std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.referrers_of(table_node_id(2), std::nullopt, std::nullopt), std::nullopt);
  const NodeId c1 = adapter.children_named(table_node_id(2), "1").front();
  EXPECT_EQ(adapter.referrers_of(c1, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.may_link(b10, a1), true);
  // may_link is directional: B declares references to A, and A declares none.
  EXPECT_EQ(adapter.may_link(a1, b10), false);
  EXPECT_EQ(adapter.may_link(b10 | 1, a1), std::nullopt);
  EXPECT_EQ(adapter.may_link(row_node_id(1, 77), a1), true);  // declarations only
}

TEST(KeyReferences, ReverseResolutionRestoresRowOrderAcrossReferences) {
  // Gathered per reference the referrers of A/1 come as 12 (via "first"), then 10
  // (via "second"); the answer lists them in B's listing order.
  RowSource source;
  source.add(schema("A", {"id"}, 0), {row({I(1)})});
  source.add(schema("B", {"id", "first", "second"}, 0, {{"A", 1, ""}, {"A", 2, ""}}),
             {row({I(10), N(), I(1)}), row({I(11), N(), N()}), row({I(12), I(1), N()})});
  RelationalAdapter adapter(source.lazy(), {});
  const NodeId a1 = adapter.children_named(table_node_id(0), "1").front();
  // backlinks keeps the per-reference order, so 12 comes before 10 here. Only referrers_of puts
  // the rows back into listing order.
  EXPECT_EQ(described(adapter, adapter.backlinks(a1)), (std::vector<std::string>{"first->/B/12", "second->/B/10"}));
  EXPECT_EQ(paths_of(adapter.model(), adapter.referrers_of(a1, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"/B/10", "/B/12"}));
}

TEST(KeyReferences, FollowingAColumn) {
  TwoReferences fixture;
  RelationalAdapter adapter(fixture.source.lazy(), {});
  const NodeId b11 = adapter.children_named(table_node_id(1), "11").front();
  // Row 11 has ab = 2. Comparing node ids shows that following the column and looking the row up
  // by name reach the same node.
  EXPECT_EQ(adapter.resolve(b11, "ab", std::nullopt), adapter.children_named(table_node_id(0), "2").front());
  // A reference to a non-key column finds the row by that column.
  const NodeId b12 = adapter.children_named(table_node_id(1), "12").front();
  // Row 12 has Z = "y", which is the code of row 2 in A. Reading the cell as a row key would find
  // nothing.
  EXPECT_EQ(adapter.node_path(*adapter.resolve(b12, "Z", std::nullopt)), "/A/2");
  // A label no reference targets reads the cell as that table's row key.
  EXPECT_EQ(adapter.node_path(*adapter.resolve(b12, "a", "C")), "/C/1");
  // Row 12 has a = 1, so the label "C" above led to /C/1; a label that names no table gives
  // nullopt.
  EXPECT_EQ(adapter.resolve(b12, "a", "Nope"), std::nullopt);
  // A plain column: nothing to follow without a label, and the engine must ask for one.
  EXPECT_EQ(adapter.resolve(b12, "plain", std::nullopt), std::nullopt);
  // True only for an existing column, on a row, that has no reference. A column with a reference,
  // an unknown column and a table node each give false, so the engine does not ask for a label
  // that could not help.
  EXPECT_TRUE(adapter.needs_reference_label(b12, "plain"));
  EXPECT_FALSE(adapter.needs_reference_label(b12, "ab"));
  EXPECT_FALSE(adapter.needs_reference_label(b12, "missing"));
  EXPECT_FALSE(adapter.needs_reference_label(table_node_id(1), "plain"));
  EXPECT_EQ(adapter.resolve(table_node_id(1), "ab", std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.resolve(b12, "missing", std::nullopt), std::nullopt);
  EXPECT_EQ(adapter.resolve(b11, "Z", std::nullopt), std::nullopt);  // Null cell
}

TEST(KeyReferences, LinksOfATableWithoutReferencesReadNothing) {
  TwoReferences fixture;
  RelationalModel model = fixture.source.lazy();
  // Loads one row of A through a keyed read, so that position 0 exists and row_node_id(0, 0) is a
  // real row when links is called.
  EXPECT_EQ(row_by_key(model, 0, "1", I(1)), 0u);
  // Taken after that first read, so the final comparison covers the three links calls alone.
  const std::size_t calls = fixture.source.calls.size();
  RelationalAdapter adapter(std::move(model), {});
  // A declares no references, so links can answer without opening another table. The table node
  // and the unused position 50 also come back empty.
  EXPECT_TRUE(adapter.links(row_node_id(0, 0)).empty());
  EXPECT_TRUE(adapter.links(table_node_id(1)).empty());
  EXPECT_TRUE(adapter.links(row_node_id(1, 50)).empty());
  EXPECT_EQ(fixture.source.calls.size(), calls);
}

TEST(KeyReferences, FollowingManyRowsBuildsOneIndexPerColumn) {
  RowSource source;
  source.add(schema("A", {"id", "code"}, 0), {row({I(1), T("x")}), row({I(2), T("y")})});
  std::vector<FetchedRow> rows;
  // Odd ids get "x" and even ids "y", so each of the 200 rows has a match in A.code.
  for (int i = 0; i < 200; ++i) rows.push_back(row({I(i), T(i % 2 ? "x" : "y")}));
  source.add(schema("B", {"id", "code"}, 0, {{"A", 1, "code"}}), rows);
  // No keyed reader, so following a reference has to load A whole and search it by the code
  // column.
  RelationalAdapter adapter(source.lazy(false), {});
  std::size_t found = 0;
  // has_value() adds 1 for each row that resolves, so 200 means none was lost.
  for (NodeId b : adapter.children(table_node_id(1))) found += adapter.resolve(b, "code", std::nullopt).has_value();
  EXPECT_EQ(found, 200u);
  EXPECT_EQ(source.whole_reads(0), 1u);
  // The index on code is built once and shared by all 200 lookups; the count would grow if it were
  // built per value or per row.
  EXPECT_EQ(adapter.model().tables[0].state.column_index.size(), 1u);
}

}  // namespace
}  // namespace nilvo

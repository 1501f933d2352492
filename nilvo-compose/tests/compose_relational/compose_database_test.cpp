// The composing source over a real SQLite file: which cells graft and by which
// reader, what a document cell answers, what stays the database's own (keyed
// reads, pushed filters, references, prefetch), and the ids of a database with
// the most tables a composed mount allows.

#include "nilvo-compose/src/compose_relational/compose_relational.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-sqlite/tests/sqlite_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using Names = std::vector<std::string>;

class ComposedDatabase : public testing::SqliteFileTest {
 protected:
  void SetUp() override {
    SqliteFileTest::SetUp();
    make_database("docs.db",
                  "CREATE TABLE notes(id INTEGER PRIMARY KEY, body, \"payload.usd\");"
                  "INSERT INTO notes VALUES (1, '{\"title\": \"x\", \"tags\": []}', '{\"a\": 1}'),"
                  "  (2, '  [1]', NULL), (3, 'hello', NULL);"
                  "CREATE TABLE raw(id INTEGER PRIMARY KEY, json);"
                  "INSERT INTO raw VALUES (1, 'nope'), (2, 42), (3, 1.5), (4, NULL), (5, X''), (6, X'7B7D'),"
                  "  (7, '{\"k\": 1}');"
                  "CREATE TABLE caps(id INTEGER PRIMARY KEY, JSON); INSERT INTO caps VALUES (1, '{\"k\": 2}');"
                  "CREATE TABLE sheets(id INTEGER PRIMARY KEY, csv); INSERT INTO sheets VALUES (1, 'a,b\n1,2\n3,4\n');"
                  "CREATE TABLE \"data.json\"(x);"
                  "CREATE TABLE customers(id INTEGER PRIMARY KEY, name);"
                  "INSERT INTO customers VALUES (1, 'ann'), (2, 'bob');"
                  "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), body);"
                  "INSERT INTO orders VALUES (10, 1, '{\"title\": \"x\", \"n\": 2}'), (11, 2, NULL), (12, 1, NULL);");
    bare_ = open("docs.db");
    composed_ = compose_database(open("docs.db"));
  }

  static std::shared_ptr<const SqliteAdapter> open(const std::string& name) {
    auto opened = open_sqlite_source(name, max_composed_table_number);
    EXPECT_TRUE(opened.has_value()) << testing::display_of(opened.error());
    return opened ? *opened : nullptr;
  }

  // The node down a path of container names from the root.
  static NodeId at(const Adapter& source, const Names& path) {
    NodeId node = source.root();
    for (const std::string& name : path) {
      const std::vector<NodeId> found = source.children_named(node, name);
      if (found.size() != 1) {
        ADD_FAILURE() << "no single " << name;
        return node;
      }
      node = found.front();
    }
    return node;
  }
  NodeId cell(const Names& path) const { return at(*composed_, path); }

  static Names names(const Adapter& source, const std::vector<NodeId>& ids) {
    Names out;
    for (NodeId id : ids) out.push_back(source.name(id).value_or("?"));
    return out;
  }
  bool loaded(const Adapter& source, const std::string& table) const {
    return source.metadata(at(source, {table}), "loaded")->as_bool();
  }

  std::shared_ptr<const SqliteAdapter> bare_;
  std::shared_ptr<ComposeAdapter<SqliteAdapter>> composed_;
};

TEST_F(ComposedDatabase, ADocumentCellCarriesItsModel) {
  EXPECT_EQ(source_kind_word_of<ComposeAdapter<SqliteAdapter>>(), "sqlite");
  const NodeId body = cell({"notes", "1", "body"});
  const std::vector<NodeId> inside = composed_->children(body);
  EXPECT_EQ(names(*composed_, inside), (Names{"title", "tags"}));
  // The cell's own value stays its text; the path runs through it.
  EXPECT_EQ(composed_->default_value(body)->as_text(), "{\"title\": \"x\", \"tags\": []}");
  EXPECT_EQ(composed_->node_path(inside[0]), "/notes/1/body!/title");
  EXPECT_EQ(composed_->parent(inside[0]), body);
  EXPECT_EQ(composed_->default_value(inside[0])->as_text(), "x");
  // A row's property by a column is the cell's value; a document cell's by a
  // member is the document's.
  const NodeId row = cell({"notes", "1"});
  EXPECT_EQ(composed_->property(row, "body")->as_text(), "{\"title\": \"x\", \"tags\": []}");
  EXPECT_EQ(composed_->property(body, "title")->as_text(), "x");
  // Traits are the document root's; a plain cell has none.
  const Adapter& model = *composed_->graft_at(composed_->graft_on_access(body).slot)->model.model;
  const std::vector<std::string> words = model.traits(model.root());
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(composed_->traits(body), words);
  const NodeId plain = cell({"notes", "3", "body"});
  EXPECT_TRUE(composed_->traits(plain).empty());
  for (const std::string& word : words) {
    EXPECT_TRUE(composed_->has_trait(body, word)) << word;
    EXPECT_FALSE(composed_->has_trait(plain, word)) << word;
  }
  // The bare source never grafts the same cell.
  EXPECT_TRUE(bare_->children(at(*bare_, {"notes", "1", "body"})).empty());
}

// Which cells graft, and into which model: the column's name picks the reader
// when it has no "." or ends in a document key, else the first character does.
TEST_F(ComposedDatabase, WhichCellsGraft) {
  struct Case {
    Names path;
    std::optional<GraftKind> kind;  // none: stays a plain cell
    std::size_t children = 0;
  };
  const std::vector<Case> cases = {
      {{"notes", "1", "body"}, GraftKind::json, 2},
      {{"notes", "2", "body"}, GraftKind::json, 1},  // leading blanks skipped
      {{"notes", "3", "body"}, std::nullopt},        // no reader for "hello"
      {{"notes", "1", "payload.usd"}, std::nullopt},  // "usd" names no reader
      {{"raw", "1", "json"}, std::nullopt},          // the JSON reader refuses
      {{"raw", "2", "json"}, std::nullopt},          // integer
      {{"raw", "3", "json"}, std::nullopt},          // real
      {{"raw", "5", "json"}, std::nullopt},          // a blob reads as its placeholder
      {{"raw", "6", "json"}, std::nullopt},          // even one whose bytes are JSON
      {{"raw", "7", "json"}, GraftKind::json, 1},
      {{"caps", "1", "JSON"}, GraftKind::json, 1},    // the key is lower-cased
      {{"sheets", "1", "csv"}, GraftKind::csv, 2},   // two rows under the header
  };
  for (const Case& c : cases) {
    const NodeId node = cell(c.path);
    const std::string shown = c.path[0] + "/" + c.path[1] + "/" + c.path[2];
    EXPECT_EQ(composed_->children(node).size(), c.children) << shown;
    const GraftDecision decision = composed_->graft_on_access(node);
    EXPECT_EQ(decision.grafted, c.kind.has_value()) << shown;
    if (decision.grafted && c.kind) {
      EXPECT_EQ(composed_->graft_at(decision.slot)->model.kind, *c.kind) << shown;
    }
  }
  // A row never grafts, whatever its name.
  EXPECT_FALSE(composed_->graft_on_access(cell({"raw", "4"})).grafted);
}

TEST_F(ComposedDatabase, ACellIsDecidedOnceAndANameStepBelowANonTextCellReadsNothing) {
  const NodeId nope = cell({"raw", "1", "json"});
  const std::size_t before = composed_->decision_count();
  EXPECT_TRUE(composed_->children(nope).empty());
  EXPECT_EQ(composed_->decision_count(), before + 1);
  // A second round of questions finds the recorded outcome.
  EXPECT_TRUE(composed_->children_named(nope, "k").empty());
  EXPECT_TRUE(composed_->traits(nope).empty());
  EXPECT_EQ(composed_->property(nope, "k"), std::nullopt);
  EXPECT_EQ(composed_->decision_count(), before + 1);
  EXPECT_EQ(composed_->graft_count(), 0u);
  // An integer cell: the name step does not try to graft it.
  const NodeId number = cell({"raw", "2", "json"});
  EXPECT_TRUE(composed_->children_named(number, "k").empty());
  EXPECT_EQ(composed_->decision_count(), before + 1);
  // An empty table whose name is a document name has no text to read.
  const NodeId empty = cell({"data.json"});
  EXPECT_TRUE(composed_->children(empty).empty());
  EXPECT_FALSE(composed_->graft_on_access(empty).grafted);
}

// Bare and composed show the same tables, rows and cells.
TEST_F(ComposedDatabase, TheContainerIsTheBareDatabase) {
  std::vector<NodeId> bare_level{bare_->root()};
  std::vector<NodeId> composed_level{composed_->root()};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<NodeId> bare_next;
    std::vector<NodeId> composed_next;
    for (NodeId node : bare_level)
      for (NodeId kid : bare_->children(node)) bare_next.push_back(kid);
    for (NodeId node : composed_level)
      for (NodeId kid : composed_->children(node)) composed_next.push_back(kid);
    EXPECT_EQ(composed_next, bare_next) << "depth " << depth;
    bare_level = std::move(bare_next);
    composed_level = std::move(composed_next);
  }
  std::size_t with_children = 0;
  for (NodeId node : bare_level) {
    EXPECT_TRUE(bare_->children(node).empty());
    EXPECT_EQ(composed_->node_path(node), sqlite_node_path(*bare_, node));
    if (!composed_->children(node).empty()) ++with_children;
  }
  EXPECT_EQ(with_children, 6u);  // the document cells of notes, raw, caps, sheets and orders
  EXPECT_FALSE(composed_->walks_for_references());
  EXPECT_TRUE(composed_->defines_references());
  // A table's rows hold no graft: the database counts them.
  EXPECT_EQ(composed_->child_count(at(*composed_, {"customers"}), ChildStep{}), 2u);
  EXPECT_TRUE(composed_->metadata_names(at(*composed_, {"customers"})).empty());
  EXPECT_TRUE(composed_->metadata(at(*composed_, {"customers"}), "loaded")->as_bool());
}

// A filter on a table's rows is the database's keyed read, as bare.
TEST_F(ComposedDatabase, AFilteredTableStepReadsOnlyItsRows) {
  const Value bob = Value::text("bob");
  ChildStep step;
  step.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, "name", &bob});
  const NodeId customers = at(*composed_, {"customers"});
  auto answer = composed_->step_fast_path(customers, step);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->applied, std::vector<bool>{true});
  ASSERT_EQ(answer->hits.size(), 1u);
  EXPECT_EQ(composed_->name(answer->hits[0].node), "2");
  EXPECT_FALSE(loaded(*composed_, "customers"));
  EXPECT_EQ(composed_->metadata(customers, "n-loaded")->as_int(), 1);
  auto bare_answer = bare_->step_fast_path(at(*bare_, {"customers"}), step);
  ASSERT_TRUE(bare_answer.has_value());
  EXPECT_EQ(bare_answer->hits[0].node, answer->hits[0].node);
  // A named step from a row is the database's too; one from a document cell
  // reaches into the graft.
  ChildStep named;
  named.name = "title";
  const NodeId body = cell({"orders", "10", "body"});
  auto inside = composed_->step_fast_path(body, named);
  ASSERT_TRUE(inside.has_value());
  ASSERT_EQ(inside->hits.size(), 1u);
  EXPECT_EQ(composed_->node_path(inside->hits[0].node), "/orders/10/body!/title");
  // A descendant step is left to the walk, which goes through the grafts.
  ChildStep below;
  below.name = "title";
  below.descendant = true;
  EXPECT_EQ(composed_->step_fast_path(at(*composed_, {"orders"}), below), std::nullopt);
}

TEST_F(ComposedDatabase, ReferencesAndValueMatchesStayTheDatabases) {
  const NodeId ann = at(*composed_, {"customers", "1"});
  const auto referrers = composed_->match_by_value("/orders/*", "customer", std::nullopt, ann);
  ASSERT_TRUE(referrers.has_value());
  EXPECT_EQ(names(*composed_, *referrers), (Names{"10", "12"}));
  EXPECT_EQ(*referrers, *bare_->match_by_value("/orders/*", "customer", std::nullopt, at(*bare_, {"customers", "1"})));
  const NodeId order = at(*composed_, {"orders", "10"});
  EXPECT_EQ(composed_->links(order), bare_->links(at(*bare_, {"orders", "10"})));
  EXPECT_EQ(composed_->may_link(order, ann), bare_->may_link(order, ann));
  EXPECT_EQ(composed_->link_properties(order, ann), bare_->link_properties(order, ann));
  // From a node inside a graft: no value match, and nothing links it to a row.
  const NodeId title = composed_->children_named(cell({"orders", "10", "body"}), "title").at(0);
  EXPECT_EQ(composed_->match_by_value("/orders/*", "customer", std::nullopt, title), std::nullopt);
  EXPECT_EQ(composed_->may_link(title, ann), std::nullopt);
  EXPECT_TRUE(composed_->link_properties(title, ann).empty());
  EXPECT_TRUE(composed_->links(title).empty());
}

TEST_F(ComposedDatabase, PrefetchPassesOnlyTheRows) {
  const std::vector<NodeId> orders = composed_->children(at(*composed_, {"orders"}));
  const NodeId title = composed_->children(composed_->children(orders[0]).back()).at(0);
  const NodeId customers = at(*composed_, {"customers"});
  composed_->prefetch(std::vector<NodeId>{title}, LinkDirection::outgoing);
  EXPECT_EQ(composed_->metadata(customers, "n-loaded")->as_int(), 0);
  composed_->prefetch(std::vector<NodeId>{title, orders[1]}, LinkDirection::outgoing);
  EXPECT_EQ(composed_->metadata(customers, "n-loaded")->as_int(), 1);  // bob, by key
  EXPECT_FALSE(loaded(*composed_, "customers"));
}

TEST_F(ComposedDatabase, AFailedTableReadGraftsNothingAndIsTriedAgain) {
  make_database("bad.db", "CREATE TABLE t2(rowid, b); INSERT INTO t2 VALUES ('{}', 'q');");
  auto bad = compose_database(open("bad.db"));
  nilvo::testing::on_fresh_thread([&] {
    const NodeId table = bad->children(0).at(0);
    EXPECT_TRUE(bad->children(table).empty());
    EXPECT_EQ(take_source_error(), "loading table 't2': sqlite: column 0 (rowid) is TEXT, not an integer");
    EXPECT_EQ(bad->graft_count(), 0u);
    EXPECT_EQ(bad->decision_count(), 0u) << "a failed read is no lasting outcome";
  });
}

// The most tables a composed database may have: the last one's ids keep bit 55
// clear, so none is taken for a node inside a graft.
TEST_F(ComposedDatabase, TheLastTableOfTheWidestDatabaseIsNoGraft) {
  std::string script = "BEGIN;";
  for (std::uint64_t i = 1; i <= max_composed_table_number; ++i)
    script += "CREATE TABLE t" + std::to_string(10000 + i) + "(id INTEGER PRIMARY KEY, json);";
  script += "INSERT INTO t12047 VALUES (1, '{\"a\": {\"b\": 1}}'); COMMIT;";
  make_database("wide.db", script);
  auto wide = compose_database(open("wide.db"));
  const NodeId last = at(*wide, {"t12047"});
  const NodeId row = at(*wide, {"t12047", "1"});
  const NodeId json = at(*wide, {"t12047", "1", "json"});
  const NodeId a = wide->children(json).at(0);
  const NodeId b = wide->children(a).at(0);
  EXPECT_NE(a & graft_flag, 0u);
  EXPECT_EQ(wide->node_path(b), "/t12047/1/json!/a/b");
  for (NodeId id : {last, row, json}) {
    EXPECT_EQ(id & graft_flag, 0u);
    EXPECT_EQ(wide->graft_of(id), std::nullopt);
  }
  EXPECT_EQ(wide->name(row), "1");
  EXPECT_EQ(wide->parent(json), row);
}

}  // namespace
}  // namespace nilvo

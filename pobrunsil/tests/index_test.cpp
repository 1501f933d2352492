/*
 * Tests the index without a vault, on a database in memory. SetUp opens the connection and creates
 * the schema, `add` turns a JSON body into a fact and indexes it, and the results are read back
 * with plain SQL or through the query functions. Facts take effect in the order of the `add`
 * calls, so most expectations depend on what earlier lines of the same test added. The last tests
 * also cover the reuse of prepared statements and the search for paths by prefix.
 */
#include "pobrunsil/src/index/index.hpp"

#include "pobrunsil/src/index/connection.hpp"

#include "pobrunsil/tests/index_rows.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::pobrunsil {
namespace {

using testing::rows_of;
using testing::v7_id;
using Rows = std::vector<std::string>;

class IndexTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use `connection_`
  // without checking it again.
  void SetUp() override {
    auto opened = open_index_connection(":memory:");
    ASSERT_TRUE(opened) << opened.error().message();
    connection_ = std::move(*opened);
    ASSERT_TRUE(ensure_schema(connection_));
  }
  // `entry` is the number given to `v7_id`, and `state_ns` stands in for the time of the state
  // that would list the fact. A failed ASSERT leaves this function alone; the calling test goes
  // on.
  void add(std::string_view kind, std::uint64_t entry, std::string_view body, std::int64_t state_ns) {
    // Built directly: a body with a fraction never passes the blob parser, yet the index
    // must still treat such a member as absent.
    auto document = read_json_strict(body, true);
    ASSERT_TRUE(document) << document.error();
    const Fact fact{std::string(kind), std::move(*document), *parse_entry_id(v7_id(entry))};
    auto indexed = index_fact(connection_, fact, state_ns);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }
  Rows rows(const std::string& sql) { return rows_of(connection_.handle(), sql); }

  IndexConnection connection_;
};

TEST_F(IndexTest, SchemaIsThePublishedOne) {
  EXPECT_EQ(read_schema_version(connection_).value(), 2);
  const Rows names = rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
  EXPECT_EQ(names, (Rows{"index|idx_entry_current_blob_hash", "index|idx_facts_entry_kind", "index|idx_facts_kind",
                         "index|idx_paths_entry_id", "table|entries", "table|entry_current_blob", "table|facts",
                         "table|paths", "table|vault_state"}));
  // SQLite keeps each statement's text without "IF NOT EXISTS".
  std::string stored;
  // Ordering by rowid gives the order of creation, so the joined statements can be compared with
  // the whole schema script, line breaks included.
  for (const std::string& sql : rows("SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"))
    stored += "\n" + sql + ";";
  std::string expected = index_schema_sql;
  // 14 is the length of " IF NOT EXISTS" with its leading space. The search starts over after each
  // removal and ends when none is left.
  for (std::size_t at; (at = expected.find(" IF NOT EXISTS")) != std::string::npos;) expected.erase(at, 14);
  EXPECT_EQ(stored + "\n", expected);
  // A new index has no head: the read succeeds and holds an empty optional, which is not an error.
  EXPECT_FALSE(read_indexed_head(connection_).value());

  ASSERT_TRUE(drop_index_tables(connection_));
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), Rows{"0"});
  // Pins the layout of the drop script: exactly 40 characters stand before the line break that
  // leads to this statement.
  EXPECT_EQ(std::string(index_drop_sql).find("\n         DROP TABLE IF EXISTS paths;"), 40u);
}

TEST_F(IndexTest, FactsProjectIntoTheirTables) {
  // Paths: linking moves a path held by another entry; unlinking touches only this entry's.
  add("core/path", 1, R"({"path":"docs/a","linked":true})", 10);
  add("core/path", 2, R"({"path":"docs/a","linked":true})", 20);
  EXPECT_EQ(rows("SELECT path, entry_id, added_at_ns FROM paths"), Rows{"docs/a|" + v7_id(2) + "|20"});
  // Entry 1 lost the path to entry 2 at 20, so its unlinking at 30 removes nothing. The next three
  // facts change nothing either: "linked" is absent or not a boolean, or the path is not a string.
  add("core/path", 1, R"({"path":"docs/a","linked":false})", 30);
  add("core/path", 2, R"({"path":"docs/a"})", 30);
  add("core/path", 2, R"({"path":"docs/a","linked":"yes"})", 30);
  add("core/path", 2, R"({"path":7,"linked":false})", 30);
  EXPECT_EQ(rows("SELECT path, entry_id, added_at_ns FROM paths"), Rows{"docs/a|" + v7_id(2) + "|20"});
  add("core/path", 2, R"({"path":"docs/a","linked":false})", 40);
  EXPECT_EQ(rows("SELECT count(*) FROM paths"), Rows{"0"});

  // Blob and MIME: the MIME type alone changes on conflict; a blob needs an exact size.
  add("core/blob-ref", 3, R"({"blob":"b1","size":5})", 100);
  // The type joins the row the blob made, and the time stays at 100, not 200: `set_at_ns` does not
  // follow a change of MIME type.
  add("core/mime", 3, R"({"mime_type":"text/plain"})", 200);
  EXPECT_EQ(rows("SELECT blob_hash, size, mime_type, set_at_ns FROM entry_current_blob"), Rows{"b1|5|text/plain|100"});
  // No size, a fraction, 2^63 (one above the largest signed 64-bit value) and no blob: each leaves
  // entry 4 without a row.
  for (const char* body : {R"({"blob":"b2"})", R"({"blob":"b2","size":1.5})", R"({"blob":"b2","size":9223372036854775808})",
                           R"({"size":3})"})
    add("core/blob-ref", 4, body, 300);
  EXPECT_EQ(rows("SELECT count(*) FROM entry_current_blob WHERE entry_id = '" + v7_id(4) + "'"), Rows{"0"});
  // A size has to be a signed 64-bit integer, but not a positive one, so -1 is stored.
  add("core/blob-ref", 4, R"({"blob":"b3","size":-1})", 300);
  add("core/mime", 5, R"({"mime_type":"image/png"})", 400);
  // Entry 5 has no blob, so its hash and size stay NULL. The second type replaces the first, while
  // the time of the first, 400, remains.
  add("core/mime", 5, R"({"mime_type":"image/gif"})", 500);
  EXPECT_EQ(rows("SELECT entry_id, blob_hash, size, mime_type, set_at_ns FROM entry_current_blob ORDER BY entry_id"),
            (Rows{v7_id(3) + "|b1|5|text/plain|100", v7_id(4) + "|b3|-1|NULL|300", v7_id(5) + "|NULL|NULL|image/gif|400"}));

  // File-system metadata: only the members a fact carries, and only integers.
  add("core/fs-metadata", 6, R"({"mtime_ns":7,"ctime_ns":8,"birthtime_ns":9,"mode":420,"source_path":"/x"})", 600);
  add("core/fs-metadata", 6, "{}", 700);
  // The mode goes from 420 to 384. The fraction and the number given as a path are passed over, so
  // the values from the first fact stay, as does the ingestion time of 600.
  add("core/fs-metadata", 6, R"({"mode":384,"mtime_ns":1.5,"source_path":3})", 800);
  EXPECT_EQ(rows("SELECT fs_ctime_ns, fs_mtime_ns, fs_birthtime_ns, fs_mode, source_path, ingested_at_ns FROM entries "
                 "WHERE id = '" + v7_id(6) + "'"),
            Rows{"8|7|9|384|/x|600"});

  // Any other kind: its facts row and a new entry, nothing else.
  add("x/other", 7, R"({"path":"p","linked":true,"s":"\b\u001f"})", 900);
  EXPECT_EQ(rows("SELECT ingested_at_ns FROM entries WHERE id = '" + v7_id(7) + "'"), Rows{"900"});
  EXPECT_EQ(rows("SELECT count(*) FROM paths"), Rows{"0"});
  EXPECT_EQ(rows("SELECT body, state_ns FROM facts WHERE kind = 'x/other'"),
            Rows{R"({"path":"p","linked":true,"s":"\b\u001f"}|900)"});
  // `seq` counts facts in the order they were added, and the fifth was the one with "linked" as a
  // string. It changed no path but still has its row.
  EXPECT_EQ(rows("SELECT body FROM facts WHERE seq = 5"), Rows{R"({"path":"docs/a","linked":"yes"})"});
  // Entry 1 had a second fact at 30; the time of its first one is kept.
  EXPECT_EQ(rows("SELECT ingested_at_ns FROM entries WHERE id = '" + v7_id(1) + "'"), Rows{"10"});
}

TEST(FactBodies, IntegersAreSignedSixtyFourBit) {
  const auto body = read_json_strict(
      R"({"a":-9223372036854775808,"b":9223372036854775807,"c":9223372036854775808,"d":1.0,"e":"1","f":-0})", true);
  ASSERT_TRUE(body);
  EXPECT_EQ(fact_body_integer(*body, "a"), INT64_MIN);
  EXPECT_EQ(fact_body_integer(*body, "b"), INT64_MAX);
  // "c" is one above the maximum and is reported as absent, not clamped or wrapped. So are 1.0, a
  // string, -0 and a member that does not exist.
  for (const char* absent : {"c", "d", "e", "f", "g"}) EXPECT_FALSE(fact_body_integer(*body, absent)) << absent;
}

TEST_F(IndexTest, ReadsDecodeRows) {
  add("core/mime", 1, R"({"mime_type":"a"})", 1);
  add("core/mime", 1, R"({"mime_type":"b"})", 1);
  // Both facts carry the same state time, so time cannot choose between them: the one added last
  // wins.
  auto latest = latest_fact(connection_, v7_id(1), "core/mime");
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ(document_compact_json((*latest)->body), R"({"mime_type":"b"})");
  EXPECT_EQ(entry_id_text((*latest)->entry), v7_id(1));
  EXPECT_FALSE(latest_fact(connection_, v7_id(1), "core/path").value());
  EXPECT_TRUE(entry_exists(connection_, v7_id(1)).value());
  EXPECT_FALSE(entry_exists(connection_, v7_id(2)).value());

  // Plants a row directly, going round `index_fact`, to see how the reader copes with bodies and
  // ids the normal path would not write. The text is bound by length because a string_view need
  // not end in NUL, and SQLITE_TRANSIENT makes SQLite take its own copy.
  const auto stored = [&](std::string_view id, std::string_view body) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection_.handle(), "INSERT INTO facts (entry_id, kind, body, state_ns) VALUES (?1, 'k/k', ?2, 0)",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    auto fact = latest_fact(connection_, id, "k/k");
    return fact ? std::string("(read)") : fact.error().message();
  };
  EXPECT_EQ(stored(v7_id(3), "[1]"), "index error: fact body is not an object");
  EXPECT_TRUE(stored(v7_id(4), "x").starts_with("index error: fact body from JSON: ")) << stored(v7_id(4), "x");
  EXPECT_TRUE(stored(v7_id(5), std::string(129, '[') + std::string(129, ']')).starts_with("index error: fact body from JSON: "));
  // The entry id is decoded from the row as well, so a bad one fails the read even when the body
  // is fine.
  EXPECT_EQ(stored("XYZ", "{}"), "malformed: not a UUID v7 entry id: XYZ");
  EXPECT_EQ(stored(v7_id(6), R"({"a":1.5})"), "(read)");  // bodies are taken as stored

  ASSERT_TRUE(record_indexed_head(connection_, "abc", 5, 9));
  // The second call replaces the first: the table keeps a single row with id 1. The arguments
  // after the hash are the time, 6, and the fact count, 10.
  ASSERT_TRUE(record_indexed_head(connection_, "def", 6, 10));
  const auto head = read_indexed_head(connection_).value();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->head_hash, "def");
  EXPECT_EQ(head->fact_count, 10);
  EXPECT_EQ(rows("SELECT id, head_updated_at_ns FROM vault_state"), Rows{"1|6"});
}

TEST_F(IndexTest, StatementsKeptForTheirTextAnswerWithTheirOwnBindings) {
  ASSERT_TRUE(run_batch(connection_, "CREATE TABLE kv (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO kv VALUES (1, 'a'), (2, 'b');"));
  constexpr std::string_view sql = "SELECT v FROM kv WHERE k = ?";
  const auto value_of = [&](IndexStatement& statement) {
    auto row = statement.step();
    if (!row) return "error: " + row.error().message();
    return *row ? (statement.is_null(0) ? std::string("null") : statement.text(0)) : std::string("no row");
  };
  {
    // The block ends this statement's life before the same text is prepared again; the reuse below
    // depends on that.
    auto first = IndexStatement::prepare(connection_, sql);
    ASSERT_TRUE(first);
    first->bind(1, std::int64_t{1});
    EXPECT_EQ(value_of(*first), "a");
  }
  {
    // The kept statement again, and beside it one of the same text prepared apart.
    auto again = IndexStatement::prepare(connection_, sql);
    auto beside = IndexStatement::prepare(connection_, sql);
    ASSERT_TRUE(again && beside);
    again->bind(1, std::int64_t{2});
    beside->bind(1, std::int64_t{1});
    // Had both shared one statement, the later binding of 1 would have replaced 2 and this would
    // read "a".
    EXPECT_EQ(value_of(*again), "b");
    EXPECT_EQ(value_of(*beside), "a");
  }
  // Kept statements hold no lock and see what was written since; their old bindings are gone.
  ASSERT_TRUE(run_batch(connection_, "INSERT INTO kv VALUES (3, 'c');"));
  auto later = IndexStatement::prepare(connection_, sql);
  ASSERT_TRUE(later);
  // Nothing was bound, so the parameter is NULL and `k = NULL` matches no row. A binding left from
  // before would have given "a" or "b".
  EXPECT_EQ(value_of(*later), "no row");
  auto third = IndexStatement::prepare(connection_, sql);
  ASSERT_TRUE(third);
  third->bind(1, std::int64_t{3});
  EXPECT_EQ(value_of(*third), "c");
}

TEST_F(IndexTest, PathsByPrefixCountCharacters) {
  // One entry may hold several paths; all five stay linked to entry 1.
  for (const char* path : {"docs/b", "doc/a", "\xc3\xa9t\xc3\xa9", "\xc3\xa9x", "e"})
    add("core/path", 1, std::string(R"({"linked":true,"path":")") + path + "\"}", 1);
  const auto listed = [&](std::string_view prefix) {
    Rows out;
    const auto found = paths_with_prefix(connection_, prefix);
    for (const PathRow& row : found.value()) out.push_back(row.path);
    return out;
  };
  // The order is by bytes: "/" comes before "s", and the two-byte \xc3\xa9 comes after "e".
  EXPECT_EQ(listed(""), (Rows{"doc/a", "docs/b", "e", "\xc3\xa9t\xc3\xa9", "\xc3\xa9x"}));
  EXPECT_EQ(listed("doc"), (Rows{"doc/a", "docs/b"}));
  // This prefix is one character but two bytes. If its length were taken in bytes and the paths
  // cut in characters, two characters of each path would be compared with one, and nothing would
  // match.
  EXPECT_EQ(listed("\xc3\xa9"), (Rows{"\xc3\xa9t\xc3\xa9", "\xc3\xa9x"}));
  EXPECT_EQ(listed("doc/a"), Rows{"doc/a"});
  EXPECT_EQ(listed("doc/ab"), Rows{});
  EXPECT_EQ(paths_with_prefix(connection_, "e").value().at(0).entry_id, v7_id(1));
  EXPECT_EQ(entry_for_path(connection_, "e").value(), v7_id(1));
  EXPECT_FALSE(entry_for_path(connection_, "E").value());
}

}  // namespace
}  // namespace nilvo::pobrunsil

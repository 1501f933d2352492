/*
 * Opens vaults on disk and checks what ends up in index.db, which errors come back, and what the
 * lookups answer. A test usually writes facts and states through the fixture, points the head at
 * the newest state, opens the vault, and then reads the index over a connection of its own. The
 * hashes in `f_` and `s_` are shared between the helper that writes two states and the tests that
 * extend or replace that history. Two globals, the busy timeout and the synchronisation seam, are
 * changed by some tests and put back there, since later tests in the same process use them too.
 */
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/lookup/lookup.hpp"
#include "pobrunsil/src/sync/sync.hpp"
#include "pobrunsil/src/vault/vault.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "pobrunsil/tests/index_rows.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nilvo::pobrunsil {
namespace {

namespace fs = std::filesystem;
using testing::rows_of;
using testing::rows_of_file;
using testing::v7_id;
using testing::VaultFixture;
using Rows = std::vector<std::string>;

// Lets success and failure be compared as text. A vault opened inside the argument lives until the
// end of that statement, so it is gone before the next one runs.
std::string message_of(const std::expected<Vault, VaultError>& vault) { return vault ? "(opened)" : vault.error().message(); }

class OpenTest : public nilvo::testing::ScratchDirectoryTest {
 protected:
  // The base class comes first because `dir_` belongs to it, and the fixture is built below that
  // directory.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    vault_.emplace(dir_ / "v");
    root_ = (dir_ / "v").string();
  }
  // Two entries over two states: a.txt and b.md under docs, b's MIME type set twice.
  void write_two_states() {
    const VaultFixture& v = *vault_;
    f_[0] = v.fact("core/path", v7_id(1), R"({"path":"docs/a.txt","linked":true})");
    f_[1] = v.fact("core/mime", v7_id(1), R"({"mime_type":"text/plain"})");
    f_[2] = v.fact("core/path", v7_id(2), R"({"path":"docs/b.md","linked":true})");
    // The first state has no parent and lists three facts; the second names it as parent and adds
    // two. That makes the 5 facts the later counts start from.
    s_[0] = v.state(std::nullopt, {f_[0], f_[1], f_[2]}, 100);
    f_[3] = v.fact("core/mime", v7_id(2), R"({"mime_type":"text/markdown"})");
    f_[4] = v.fact("core/mime", v7_id(2), R"({"mime_type":"text/x-markdown"})");
    s_[1] = v.state(s_[0], {f_[3], f_[4]}, 200);
    v.set_head(s_[1]);
  }
  Rows rows(const std::string& sql) const { return rows_of_file(root_ + "/index.db", sql); }
  // The table name in front of each row keeps equal rows of different tables apart when whole
  // indexes are compared.
  Rows all_rows() const {
    Rows out;
    for (const char* table : {"entries", "entry_current_blob", "paths", "vault_state", "facts"})
      for (const std::string& row : rows(std::string("SELECT * FROM ") + table)) out.push_back(std::string(table) + ":" + row);
    return out;
  }

  // Optional because its directory is not known until SetUp runs.
  std::optional<VaultFixture> vault_;
  std::string root_;
  ContentHash f_[5];
  // The helper fills the first two; the third is for tests that add a state on top.
  ContentHash s_[3];
};

TEST_F(OpenTest, DirectoryChecks) {
  const std::string missing = "not found: no vault at " + root_ + " (missing cella/)";
  // SetUp already made a vault here, so it is cleared away to start from a bare directory.
  fs::remove_all(dir_ / "v");
  fs::create_directories(dir_ / "v");
  EXPECT_EQ(message_of(open_vault(root_)), missing);
  // A plain file named cella gives the same message as no cella, and the count below shows that
  // the refusal left nothing new beside it.
  VaultFixture::put_file(dir_ / "v/cella", "x");
  EXPECT_EQ(message_of(open_vault(root_)), missing);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "v"), fs::directory_iterator()), 1);  // cella alone
  fs::remove(dir_ / "v/cella");
  EXPECT_FALSE(fs::exists(dir_ / "v/index.db"));

  // An empty cella gains its directories and an index, then has no head.
  fs::create_directories(dir_ / "v/cella");
  // The head is looked for after the store and index are prepared, so the open fails yet leaves
  // the directories and an empty index behind.
  EXPECT_EQ(message_of(open_vault(root_)), "not found: head pinax (not a vault?)");
  for (const char* sub : {"deposita", "pinakes", "pinax-locks", "tmp"}) EXPECT_TRUE(fs::is_directory(dir_ / "v/cella" / sub));
  EXPECT_EQ(rows("PRAGMA user_version"), Rows{"2"});
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), Rows{"5"});

  // One state without parent or facts is enough for a vault to open.
  vault_->set_head(vault_->state(std::nullopt, {}, 1));
  EXPECT_EQ(message_of(open_vault(root_)), "(opened)");

  // The head can be read here, but the state it names was never stored; the error names the state,
  // not the head.
  vault_->set_head(bropelik::blake3_digest("no state"));
  EXPECT_EQ(message_of(open_vault(root_)), "not found: state " + hash_to_hex(bropelik::blake3_digest("no state")));

  // The contents are no SQLite database, so the open reports SQLite's own message and does not
  // replace the file.
  VaultFixture::put_file(dir_ / "v/index.db", std::string(4096, 'x'));
  EXPECT_EQ(message_of(open_vault(root_)), "index error: file is not a database");
}

// A vault writes only inside itself: a link where its folder or its index should be, or
// an index that is not a regular file, is refused before anything is written, and the
// link's target is neither created nor touched.
TEST_F(OpenTest, LinksAndOtherFilesAreRefused) {
  vault_->set_head(vault_->state(std::nullopt, {}, 1));
  const std::string index = root_ + "/index.db";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);

  fs::create_symlink(elsewhere / "missing.db", index);  // dangling: SQLite would create the target
  EXPECT_EQ(message_of(open_vault(root_)), "index error: " + index + " is a symbolic link, not the vault's own index");
  EXPECT_FALSE(fs::exists(elsewhere / "missing.db"));
  fs::remove(index);

  // SQLite accepts an empty file as a new database and would write into it, so a size still at 0
  // shows that the link was not followed.
  VaultFixture::put_file(elsewhere / "kept.db", "");
  fs::create_symlink(elsewhere / "kept.db", index);
  EXPECT_EQ(message_of(open_vault(root_)), "index error: " + index + " is a symbolic link, not the vault's own index");
  EXPECT_EQ(fs::file_size(elsewhere / "kept.db"), 0u);
  fs::remove(index);

  fs::create_directory(index);
  EXPECT_EQ(message_of(open_vault(root_)), "index error: " + index + " is not a regular file, not the vault's own index");
  fs::remove(index);
  ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);  // opening it would block
  EXPECT_EQ(message_of(open_vault(root_)), "index error: " + index + " is not a regular file, not the vault's own index");
  fs::remove(index);

  // The store folder reached through a link: its missing directories would be made there.
  fs::rename(dir_ / "v/cella", dir_ / "real-cella");
  // With tmp removed, preparing the store through the link would bring it back, which the check
  // below would notice.
  fs::remove_all(dir_ / "real-cella/tmp");
  fs::create_directory_symlink(dir_ / "real-cella", dir_ / "v/cella");
  EXPECT_EQ(message_of(open_vault(root_)), "malformed: " + root_ + "/cella is a symbolic link, not the vault's own folder");
  EXPECT_FALSE(fs::exists(dir_ / "real-cella/tmp"));
  // The folder is checked before the index is opened, so the refusal leaves no index.db either.
  EXPECT_FALSE(fs::exists(index));
}

// Another program's database in the index's place is never dropped, whatever its version:
// neither one with tables of its own, nor one whose tables bear our names with other columns.
TEST_F(OpenTest, ForeignDatabaseIsNeverDropped) {
  vault_->set_head(vault_->state(std::nullopt, {}, 1));
  const std::string index = root_ + "/index.db";
  // `sql` builds the other program's database, and `holds` is the object the message has to name.
  // The first case has a fitting `vault_state` beside a strange table, the second has our table
  // names with other columns, and the last two have a fitting table plus a view or an index of
  // their own. The versions are 7, 1 and, where none is set, 0.
  const struct Case {
    const char* sql;
    const char* holds;
  } cases[] = {
      {"CREATE TABLE vault_state (id INTEGER, head_hash TEXT, head_updated_at_ns INTEGER, fact_count INTEGER);"
       "CREATE TABLE notes (body TEXT); PRAGMA user_version = 7",
       "table 'notes'"},
      {"CREATE TABLE entries (id TEXT, title TEXT); CREATE TABLE facts (n INTEGER); PRAGMA user_version = 1",
       "table 'entries'"},
      {"CREATE TABLE paths (path TEXT, entry_id TEXT, added_at_ns INTEGER); CREATE VIEW v AS SELECT 1", "view 'v'"},
      {"CREATE TABLE paths (path TEXT, entry_id TEXT, added_at_ns INTEGER); CREATE INDEX mine ON paths(path)",
       "index 'mine'"},
  };
  for (const Case& c : cases) {
    fs::remove(index);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(index.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
    // The first two cases have no `paths` table yet, so it is added where needed. Its one row
    // serves as proof that the contents, and not just the schema, survive.
    ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE IF NOT EXISTS paths (path TEXT, entry_id TEXT, added_at_ns INTEGER);"
                                   "INSERT INTO paths VALUES ('theirs', 'x', 0)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    const Rows before = rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    EXPECT_EQ(message_of(open_vault(root_)),
              "index error: " + index + " is not this vault's index (it holds the " + c.holds + "); it was left unchanged")
        << c.sql;
    EXPECT_EQ(rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), before) << c.sql;
    EXPECT_EQ(rows("SELECT path FROM paths"), Rows{"theirs"}) << c.sql;
  }
}

TEST_F(OpenTest, FileColonRootIsAPlainDirectory) {
  // SQLite, when it reads names as URIs, would take this one as the file "v" opened read-only. It
  // has to stay the literal name of a directory.
  const fs::path odd = dir_ / "file:v?mode=ro";
  const VaultFixture v(odd);
  v.set_head(v.state(std::nullopt, {}, 1));
  // The root is relative, so this works only while `dir_` is the working directory. It is also
  // kept as given, not made absolute.
  const auto opened = open_vault("file:v?mode=ro");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_TRUE(fs::exists(odd / "index.db"));
  EXPECT_EQ(opened->root, "file:v?mode=ro");
}

TEST_F(OpenTest, SchemaVersionDecidesWhatStays) {
  write_two_states();
  ASSERT_TRUE(open_vault(root_));
  const Rows first = all_rows();
  // The recorded count covers the whole history: three facts from the first state and two from the
  // second.
  EXPECT_EQ(rows("SELECT head_hash, fact_count FROM vault_state"), Rows{hash_to_hex(s_[1]) + "|5"});
  ASSERT_TRUE(open_vault(root_));
  EXPECT_EQ(all_rows(), first);

  // Changes the version number behind the vault's back and can plant a path that no fact supports,
  // which shows whether the tables were rebuilt or kept.
  const auto set_version = [&](int version, bool add_row) {
    sqlite3* handle = nullptr;
    sqlite3_open(( root_ + "/index.db").c_str(), &handle);
    sqlite3_exec(handle, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr);
    if (add_row) sqlite3_exec(handle, "INSERT INTO paths VALUES ('planted', 'x', 0)", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
  };
  // An older and a newer version are treated alike: the tables are built again from the states,
  // which removes the planted row and restores the others exactly.
  for (int version : {1, 3}) {
    set_version(version, true);
    ASSERT_TRUE(open_vault(root_));
    EXPECT_EQ(all_rows(), first) << version;
  }
  // With the current version and an unchanged head the tables are taken as they are, so the same
  // planted row stays.
  set_version(2, true);
  ASSERT_TRUE(open_vault(root_));
  EXPECT_EQ(rows("SELECT count(*) FROM paths WHERE path = 'planted'"), Rows{"1"});
}

TEST_F(OpenTest, BusyTimeoutIsFiveSeconds) {
  write_two_states();
  auto vault = open_vault(root_);
  ASSERT_TRUE(vault);
  // The timeout belongs to a connection, so it is asked of the vault's own handle; `rows` would
  // open another one and see that one's value.
  EXPECT_EQ(rows_of(vault->index.handle(), "PRAGMA busy_timeout"), Rows{"5000"});
  EXPECT_EQ(vault->head, s_[1]);
}

TEST_F(OpenTest, LockedIndexFailsAfterTheTimeout) {
  write_two_states();
  sqlite3* holder = nullptr;
  fs::create_directories(dir_ / "v");
  ASSERT_EQ(sqlite3_open((root_ + "/index.db").c_str(), &holder), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading as well as writing, so the open
  // cannot get past its first use of the index.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Set before the open, so that the wait is 50 ms and not five seconds. It is a global, and is
  // put back before the lock is released.
  index_busy_timeout_ms = 50;
  EXPECT_EQ(message_of(open_vault(root_)), "index error: database is locked");
  index_busy_timeout_ms = 5000;
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(message_of(open_vault(root_)), "(opened)");
}

TEST_F(OpenTest, CatchUpAppliesOnlyNewStates) {
  write_two_states();
  auto vault = open_vault(root_);
  ASSERT_TRUE(vault);
  const Rows before = all_rows();

  // At the head: nothing is read (the store is gone) and nothing written.
  fs::rename(dir_ / "v/cella/deposita", dir_ / "v/cella/away");
  // The store's contents are out of reach at this point, so this succeeds only if the matching
  // head ends the work early.
  ASSERT_TRUE(sync_index(*vault, s_[1]));
  EXPECT_EQ(all_rows(), before);
  fs::rename(dir_ / "v/cella/away", dir_ / "v/cella/deposita");

  // One state behind: only that state is loaded (the older ones are gone).
  const ContentHash f = vault_->fact("core/path", v7_id(3), R"({"path":"c","linked":true})");
  const ContentHash not_a_fact = vault_->put(VaultFixture::state_json(std::nullopt, std::vector<std::string>{}, 7));
  s_[2] = vault_->state(s_[1], {f, not_a_fact}, 300);  // a state blob listed as a fact is skipped, counted
  // With both older states deleted, the walk back from the new head has to stop at the hash the
  // index already holds, without loading that state.
  vault_->remove(s_[0]);
  vault_->remove(s_[1]);
  ASSERT_TRUE(sync_index(*vault, s_[2]));
  // The count rises by both listed hashes, 5 + 2 = 7, while the facts table gains one row, 5 + 1 =
  // 6, since the state blob is not a fact.
  EXPECT_EQ(rows("SELECT head_hash, fact_count FROM vault_state"), Rows{hash_to_hex(s_[2]) + "|7"});
  EXPECT_EQ(rows("SELECT count(*) FROM facts"), Rows{"6"});
  EXPECT_EQ(rows("SELECT path, added_at_ns FROM paths WHERE entry_id = '" + v7_id(3) + "'"), Rows{"c|300"});
}

TEST_F(OpenTest, RewrittenHistoryRebuilds) {
  write_two_states();
  ASSERT_TRUE(open_vault(root_));
  // A new history sharing nothing with the indexed head.
  const ContentHash f = vault_->fact("core/path", v7_id(9), R"({"path":"z","linked":true})");
  const ContentHash n1 = vault_->state(std::nullopt, {f}, 50);
  // Walking back from n2 reaches n1, which has no parent, and never meets the indexed head. The
  // index therefore cannot be extended and is filled again from the start.
  const ContentHash n2 = vault_->state(n1, {vault_->fact("core/mime", v7_id(9), R"({"mime_type":"m"})")}, 60);
  vault_->set_head(n2);
  ASSERT_TRUE(open_vault(root_));
  EXPECT_EQ(rows("SELECT id, ingested_at_ns FROM entries"), Rows{v7_id(9) + "|50"});
  EXPECT_EQ(rows("SELECT path FROM paths"), Rows{"z"});
  // The numbering starts at 1 again, and the count below is 2, not 7: nothing of the old history
  // remains.
  EXPECT_EQ(rows("SELECT seq, kind, state_ns FROM facts"), (Rows{"1|core/path|50", "2|core/mime|60"}));
  EXPECT_EQ(rows("SELECT head_hash, head_updated_at_ns, fact_count FROM vault_state"), Rows{hash_to_hex(n2) + "|60|2"});
  EXPECT_EQ(rows("SELECT entry_id, mime_type, set_at_ns FROM entry_current_blob"), Rows{v7_id(9) + "|m|60"});
}

TEST_F(OpenTest, AFailedStateLeavesNoneOfItsRows) {
  write_two_states();
  ASSERT_TRUE(open_vault(root_));
  const ContentHash kept = vault_->fact("core/path", v7_id(4), R"({"path":"d","linked":true})");
  const ContentHash lost = bropelik::blake3_digest("never written");
  // The order matters: `kept` is listed before `lost`, so the state fails after a good fact has
  // already been read.
  s_[2] = vault_->state(s_[1], {kept, lost}, 300);
  vault_->set_head(s_[2]);
  EXPECT_EQ(message_of(open_vault(root_)), "not found: fact " + hash_to_hex(lost));
  EXPECT_EQ(rows("SELECT count(*) FROM facts WHERE entry_id = '" + v7_id(4) + "'"), Rows{"0"});
  // The head stays with the rows it describes, so the next open tries the same state again from
  // the beginning.
  EXPECT_EQ(rows("SELECT head_hash FROM vault_state"), Rows{hash_to_hex(s_[1])});

  // The bytes do match the hash but are not a fact. The state can now be applied: the count goes
  // from 5 to 7, and the earlier fact appears once, not twice.
  vault_->put_named(hash_to_hex(lost), "never written");
  ASSERT_EQ(message_of(open_vault(root_)), "(opened)");
  EXPECT_EQ(rows("SELECT count(*) FROM facts WHERE entry_id = '" + v7_id(4) + "'"), Rows{"1"});
  EXPECT_EQ(rows("SELECT head_hash, fact_count FROM vault_state"), Rows{hash_to_hex(s_[2]) + "|7"});
}

TEST_F(OpenTest, AnotherProcessApplyingFirstIsNotDoubled) {
  write_two_states();
  ASSERT_TRUE(open_vault(root_));
  const ContentHash f = vault_->fact("core/path", v7_id(5), R"({"path":"e","linked":true})");
  s_[2] = vault_->state(s_[1], {f}, 300);
  vault_->set_head(s_[2]);
  int calls = 0;
  // The open inside this hook reaches the hook again, so the counter lets just the first call
  // start it; otherwise the two would call each other without end.
  sync_pending_seam = [&] {
    // The other process: its own connection, its whole synchronisation, right now.
    if (++calls == 1) {
      EXPECT_EQ(message_of(open_vault(root_)), "(opened)");
    }
  };
  const auto opened = open_vault(root_);
  // Cleared before the assertions: a failed ASSERT would leave the test with the global still
  // holding references to its local variables.
  sync_pending_seam = nullptr;
  ASSERT_EQ(message_of(opened), "(opened)");
  EXPECT_EQ(calls, 2);  // ours, then the other's; ours started again and found the index current
  EXPECT_EQ(rows("SELECT count(*) FROM facts WHERE entry_id = '" + v7_id(5) + "'"), Rows{"1"});
  // The new state adds one fact to the five, 5 + 1 = 6. Applied by both processes, it would have
  // been counted twice.
  EXPECT_EQ(rows("SELECT fact_count FROM vault_state"), Rows{"6"});

  // A process that keeps moving the index under this one makes it give up.
  sync_pending_seam = [&] {
    sqlite3* other = nullptr;
    sqlite3_open((root_ + "/index.db").c_str(), &other);
    sqlite3_exec(other, "INSERT OR REPLACE INTO vault_state VALUES (1, 'elsewhere', 0, 0)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  };
  // The index already stands at this head, so nothing is pending and the open succeeds in spite of
  // the hook.
  auto vault = open_vault(root_);
  ASSERT_TRUE(vault);
  // Called once by hand to move the recorded head away from s_[2]; otherwise the synchronisation
  // would find nothing to do and never reach the hook. From then on the hook interferes from
  // within, until the attempt ends in an error.
  sync_pending_seam();
  const auto moved = sync_index(*vault, s_[2]);
  sync_pending_seam = nullptr;
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(),
            "index error: the index changed under another process while it was brought up to date");
}

TEST_F(OpenTest, Lookups) {
  write_two_states();
  const ContentHash blob = vault_->put("hello");
  const std::string composed = "caf\xc3\xa9";
  // Both spellings show the same word: one has the single character U+00E9, the other an "e"
  // followed by the combining accent U+0301.
  const std::string decomposed = "cafe\xcc\x81";
  const ContentHash f1 = vault_->fact("core/path", v7_id(6), R"({"path":")" + composed + R"(","linked":true})");
  const ContentHash f2 = vault_->fact("core/path", v7_id(7), R"({"path":")" + decomposed + R"(/x","linked":true})");
  // A path may look like an entry id. This one is spelled as the id of entry 8, which does not
  // exist, and belongs to entry 7.
  const ContentHash f3 = vault_->fact("core/path", v7_id(7), R"({"path":")" + v7_id(8) + R"(","linked":true})");
  const std::string upper = "0190A1B2-C3D4-7E5F-8A6B-000000000001";
  const ContentHash f4 = vault_->fact("core/path", v7_id(7), R"({"path":")" + upper + R"(","linked":true})");
  s_[2] = vault_->state(s_[1], {f1, f2, f3, f4}, 300);
  vault_->set_head(s_[2]);
  auto vault = open_vault(root_);
  ASSERT_TRUE(vault) << vault.error().message();

  const auto target = [&](std::string_view text) {
    auto id = resolve_target(*vault, text);
    return id ? entry_id_text(*id) : id.error().message();
  };
  EXPECT_EQ(target(v7_id(1)), v7_id(1));
  EXPECT_EQ(target("docs/a.txt"), v7_id(1));
  EXPECT_EQ(target(decomposed), v7_id(6));
  // The text asked for is composed before the search, as the message shows, while the index holds
  // the path as the fact spelled it. The two differ in their bytes, so there is no match.
  EXPECT_EQ(target(decomposed + "/x"), "not found: path " + composed + "/x");
  // Text that parses as an entry id is taken as one, and a path of the same spelling is not tried.
  EXPECT_EQ(target(v7_id(8)), "not found: entry " + v7_id(8));
  // Upper case is not a valid entry id, so this text falls through to the paths and finds entry 7,
  // not entry 1.
  EXPECT_EQ(target(upper), v7_id(7));
  EXPECT_EQ(target("0190A1B2-C3D4-7E5F-8A6B-000000000002"), "not found: path 0190A1B2-C3D4-7E5F-8A6B-000000000002");
  EXPECT_EQ(target(""), "malformed: empty path");

  const auto fact = [&](std::string_view text, std::string_view kind) {
    auto found = current_fact(*vault, text, kind);
    if (!found) return found.error().message();
    return *found ? document_compact_json((*found)->body) : std::string("(none)");
  };
  // Both types were set in the same state; the one listed later is current.
  EXPECT_EQ(fact("docs/b.md", "core/mime"), R"({"mime_type":"text/x-markdown"})");
  EXPECT_EQ(fact("docs/b.md", "core/blob-ref"), "(none)");
  // Kind and path are both wrong here, and the kind is the one reported: it is checked before the
  // target is looked up.
  EXPECT_EQ(fact("nowhere", "mime"), "malformed: invalid fact kind: mime");
  EXPECT_EQ(fact("nowhere", "core/mime"), "not found: path nowhere");

  const auto under = [&](std::optional<std::string_view> prefix) {
    auto found = paths_under(*vault, prefix);
    if (!found) return Rows{found.error().message()};
    Rows out;
    for (const PathRow& row : *found) out.push_back(row.path);
    return out;
  };
  EXPECT_EQ(under("docs/"), (Rows{"docs/a.txt", "docs/b.md"}));
  // Two paths come from the first states and four from this test, three of them held by entry 7.
  EXPECT_EQ(under(std::nullopt).size(), 6u);
  EXPECT_EQ(under(""), under(std::nullopt));
  // The prefix is composed like a target, so it matches the composed path and not the decomposed
  // one that continues with "/x".
  EXPECT_EQ(under(decomposed), Rows{composed});
  // The explicit length keeps the NUL in the view; built from the literal alone, it would end
  // after "a".
  EXPECT_EQ(under(std::string_view("a\0", 2)), Rows{"malformed: path contains NUL"});

  EXPECT_EQ(read_content_blob(*vault, blob).value(), "hello");
  const auto absent = bropelik::blake3_digest("absent");
  EXPECT_EQ(read_content_blob(*vault, absent).error().message(), "not found: blob " + hash_to_hex(absent));
  // Content blobs go through the same checks as facts: altered content is an integrity error, and
  // a damaged meta file is reported ahead of it.
  vault_->alter(blob);
  EXPECT_EQ(read_content_blob(*vault, blob).error().message(), "integrity error: blob " + hash_to_hex(blob));
  vault_->damage_meta(blob);
  EXPECT_EQ(read_content_blob(*vault, blob).error().message(), "substrate error: malformed meta file in cella");

  // Linked after the open: found only by the next open.
  const ContentHash later = vault_->fact("core/path", v7_id(9), R"({"path":"later","linked":true})");
  vault_->set_head(vault_->state(s_[2], {later}, 400));
  // The head on disk has moved, but a lookup does not synchronise; this vault answers from the
  // index as its own open left it.
  EXPECT_EQ(target("later"), "not found: path later");
  auto reopened = open_vault(root_);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(entry_id_text(resolve_target(*reopened, "later").value()), v7_id(9));
}

}  // namespace
}  // namespace nilvo::pobrunsil

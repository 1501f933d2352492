/*
 * Builds small vaults in a scratch directory, mounts them and checks the node tree the source
 * answers: ids, names, paths, traits, links and history. A test puts facts, chains them into
 * states and hands the last one to mount, which sets the head and then opens the source. Blobs and
 * states may still be added or removed after that, to see which answers survive. Nodes get their
 * ids on demand, so the order of a test's questions can decide the numbers it sees.
 */
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using pobrunsil::testing::v7_id;
using pobrunsil::testing::VaultFixture;
using Texts = std::vector<std::string>;

// The parse result is dereferenced unchecked, which holds as long as v7_id writes a well-formed
// entry id for n.
EntryId id_of(std::uint64_t n) { return *pobrunsil::parse_entry_id(v7_id(n)); }

// Holds one vault and the source last mounted from it. A test may mount again after adding states;
// source_ is then replaced, and node ids taken from the earlier source must not be used with the
// new one.
class MountTest : public nilvo::testing::ScratchDirectoryTest {
 protected:
  // The base set-up runs before dir_ is used for the vault's path.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    vault_.emplace(dir_ / "v");
  }
  // The path is pasted into the JSON as it stands, so it must not hold quotes, backslashes or
  // control characters. Passing linked as false makes the fact that takes the path away again.
  std::string path_fact(std::uint64_t entry, std::string_view path, bool linked = true) const {
    return VaultFixture::fact_json("core/path", v7_id(entry),
                                   std::string(R"({"path":")") + std::string(path) + "\",\"linked\":" + (linked ? "true" : "false") + "}");
  }
  ContentHash put(std::string_view bytes) const { return vault_->put(bytes); }
  // No previous state makes a genesis state. The time is in nanoseconds since 1970, and the order
  // of the facts is kept, which the link checks rely on.
  ContentHash state(std::optional<ContentHash> previous, std::vector<ContentHash> facts, std::int64_t at) const {
    return vault_->state(previous, facts, at);
  }
  // The head has to be set before the open, because a source keeps the head it was opened with;
  // OneHeadForTheWholeMount depends on that.
  void mount(const ContentHash& head) {
    vault_->set_head(head);
    auto opened = open_pobrunsil_source((dir_ / "v").string(), DecodeOptions{});
    ASSERT_TRUE(opened) << opened.error().message();
    source_ = *opened;
  }
  std::string path(NodeId id) const { return pobrunsil_node_path(*source_, id); }
  Texts paths(const std::vector<NodeId>& ids) const {
    Texts out;
    for (NodeId id : ids) out.push_back(path(id));
    return out;
  }
  // A node without a name shows as "(none)", which keeps it apart from a node whose name is the
  // empty string, such as the directory a leading "/" makes.
  Texts names(const std::vector<NodeId>& ids) const {
    Texts out;
    for (NodeId id : ids) out.push_back(source_->name(id).value_or("(none)"));
    return out;
  }
  // The node a chain of child names leads to from the root, or none.
  std::optional<NodeId> walk(std::initializer_list<std::string_view> steps) const {
    // Starts at the root, node 0, so an empty chain gives the root itself. A step matching two
    // nodes fails like one matching none: a name that is both an entry and a directory cannot be
    // walked through.
    NodeId at = 0;
    for (std::string_view step : steps) {
      const auto found = source_->children_named(at, step);
      if (found.size() != 1) return std::nullopt;
      at = found[0];
    }
    return at;
  }

  // Optional because the vault needs dir_, so it is built in SetUp and not with the fixture.
  std::optional<VaultFixture> vault_;
  std::shared_ptr<const PobrunsilAdapter> source_;
};

TEST_F(MountTest, NodeModel) {
  const ContentHash f1 = put(path_fact(1, "a.txt"));
  const ContentHash s1 = state(std::nullopt, {f1}, 100);
  const ContentHash f2 = put(VaultFixture::fact_json("core/mime", v7_id(1), R"({"mime_type":"text/plain"})"));
  const ContentHash s2 = state(s1, {f2}, 200);
  mount(s2);
  // The root and its four children exist from the open on. The count is taken before any other
  // question, since state, entry and fact nodes are added as they are asked for.
  EXPECT_EQ(source_->node_count(), 5u);
  EXPECT_EQ(paths(source_->children(0)), (Texts{"/states", "/head", "/entries", "/paths"}));
  EXPECT_EQ(path(0), "/");
  EXPECT_EQ(path(3), "/entries");

  const NodeId n1 = source_->state_node(s1);
  // Asking again must find the node already made; a second id for one state would break
  // comparisons by id.
  EXPECT_EQ(source_->state_node(s1), n1);
  EXPECT_EQ(path(n1), "/states/" + hash_to_hex(s1).substr(0, 12));
  EXPECT_EQ(source_->name(n1), hash_to_hex(s1));
  const auto dirs = source_->state_dirs(n1);
  ASSERT_TRUE(dirs);
  // Both directories of a state are made together and take neighbouring ids, entries first and
  // paths second.
  EXPECT_EQ(dirs->second, dirs->first + 1);
  EXPECT_EQ(path(dirs->first), path(n1) + "/entries");
  EXPECT_EQ(path(dirs->second), path(n1) + "/paths");
  EXPECT_EQ(source_->state_dirs(n1), dirs);
  // Node 3 is "/entries", not a state, so it has no pair of state directories.
  EXPECT_FALSE(source_->state_dirs(3));

  // An entry at the head has its path under "/entries", although it can also be reached through
  // "/head/entries". Both ways must end at the same node id.
  const NodeId at_head = source_->entry_node(s2, id_of(1));
  EXPECT_EQ(path(at_head), "/entries/" + v7_id(1));
  const auto via_head = walk({"head", "entries", v7_id(1)});
  ASSERT_TRUE(via_head);
  EXPECT_EQ(*via_head, at_head);
  // The directory itself keeps the path it was reached by, unlike the entries listed in it.
  EXPECT_EQ(path(*walk({"head", "entries"})), "/head/entries");

  // An older state's entry brings its state node and directories with it.
  const ContentHash s0 = state(std::nullopt, {}, 1);
  // s0 was put after the mount, lies outside the head's chain and has no facts, yet a node for the
  // entry is still made under it.
  const NodeId old = source_->entry_node(s0, id_of(1));
  EXPECT_EQ(path(old), "/states/" + hash_to_hex(s0).substr(0, 12) + "/entries/" + v7_id(1));

  const auto facts = source_->children(at_head);
  // Facts come in the order the states added them, f1 from s1 and then f2 from s2. A path shows
  // the first 12 hex digits, while the name is the full hash.
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(path(facts[1]), "/entries/" + v7_id(1) + "/" + hash_to_hex(f2).substr(0, 12));
  EXPECT_EQ(source_->name(facts[0]), hash_to_hex(f1));

  // Ids the source never made answer nothing.
  const NodeId far = 1'000'000'000;
  EXPECT_FALSE(source_->name(far));
  EXPECT_TRUE(source_->children(far).empty());
  EXPECT_TRUE(source_->traits(far).empty());
  EXPECT_TRUE(source_->links(far).empty());
  EXPECT_FALSE(source_->parent(far));
  EXPECT_EQ(path(far), "/?");
}

TEST_F(MountTest, NotAVault) {
  const auto opened = open_pobrunsil_source((dir_ / "nothing").string(), DecodeOptions{});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "pobrunsil: not found: no vault at " + (dir_ / "nothing").string() + " (missing cella/)");
}

TEST_F(MountTest, HistoryAndPaths) {
  // Entry 1 sits at "a" while entries 3, 4 and 6 lie below "a/", so "a" is both an entry and a
  // directory. Entries 7 and 8 hold the paths that s2 moves and unlinks.
  const ContentHash s1 = state(std::nullopt,
                               {put(path_fact(1, "a")), put(path_fact(2, "a.txt")), put(path_fact(3, "a/b")),
                                put(path_fact(4, "a/c")), put(path_fact(5, "ab/x")), put(path_fact(6, "a/b2/c")),
                                put(path_fact(7, "moved")), put(path_fact(8, "gone")),
                                put(VaultFixture::fact_json("core/mime", v7_id(1), R"({"mime_type":"one"})"))},
                               100);
  // Entry 9 takes over "moved" and entry 8 drops "gone". Two path facts of entry 1 are malformed
  // on purpose: one lacks "linked", the other has a number as its path, and "x" must not appear
  // because of them.
  const ContentHash s2 = state(s1,
                               {put(path_fact(9, "moved")), put(path_fact(8, "gone", false)),
                                put(VaultFixture::fact_json("core/path", v7_id(1), R"({"path":"x"})")),
                                put(VaultFixture::fact_json("core/path", v7_id(1), R"({"path":3,"linked":true})")),
                                put(VaultFixture::fact_json("core/mime", v7_id(1), R"({"mime_type":"two"})"))},
                               200);
  const ContentHash s3 = state(s2, {put(path_fact(10, "/etc/x"))}, 300);
  mount(s3);

  const NodeId s1_paths = source_->state_dirs(source_->state_node(s1))->second;
  const auto top = source_->children(s1_paths);
  // The order is that of the whole keys, in which a directory counts with its slash: "a", then
  // "a.txt", then "a/", since '.' (0x2E) sorts before '/' (0x2F), and then "ab". That puts the
  // directory "a" third, apart from the entry "a".
  EXPECT_EQ(names(top), (Texts{"a", "a.txt", "a", "ab", "gone", "moved"}));
  EXPECT_EQ(source_->traits(top[0]), (Texts{"entry", "changed"}));
  EXPECT_EQ(source_->traits(top[2]), (Texts{"dir"}));
  const auto in_a = source_->children(top[2]);
  EXPECT_EQ(names(in_a), (Texts{"b", "b2", "c"}));
  // A directory node's text is its key from the top without a closing slash, while its name is
  // just the last segment.
  EXPECT_EQ(source_->node(in_a[1])->text, "a/b2");
  EXPECT_EQ(names(source_->children(in_a[1])), Texts{"c"});
  EXPECT_EQ(source_->children(top[2]), in_a);  // listed once

  // A path moves and disappears from the state that says so on.
  const auto entry_of = [&](const ContentHash& at, const std::string& key) {
    // Looks up the full stored path, not a segment, in the index of one state, so the same key can
    // be followed through the history.
    const auto index = source_->path_index(at);
    const auto found = index->by_path.find(key);
    return found == index->by_path.end() ? std::string("(absent)") : pobrunsil::entry_id_text(found->second);
  };
  EXPECT_EQ(entry_of(s1, "moved"), v7_id(7));
  EXPECT_EQ(entry_of(s2, "moved"), v7_id(9));
  EXPECT_EQ(entry_of(s3, "moved"), v7_id(9));
  EXPECT_EQ(entry_of(s1, "gone"), v7_id(8));
  EXPECT_EQ(entry_of(s2, "gone"), "(absent)");
  EXPECT_EQ(entry_of(s3, "gone"), "(absent)");
  EXPECT_EQ(entry_of(s2, "x"), "(absent)");
  EXPECT_EQ(source_->entry_paths(s1, id_of(1)), Texts{"a"});
  EXPECT_EQ(source_->path_index(s1), source_->path_index(s1));

  // The current fact of a kind at a state, the head from the index.
  const auto mime = [&](const ContentHash& at, std::uint64_t entry) {
    const auto fact = source_->fact_at(at, id_of(entry), "core/mime");
    return fact ? document_compact_json(*fact->body) : std::string("(none)");
  };
  EXPECT_EQ(mime(s1, 1), R"({"mime_type":"one"})");
  EXPECT_EQ(mime(s2, 1), R"({"mime_type":"two"})");
  // s3 adds no mime fact, so the one from s2 still holds there, while s1 keeps answering with its
  // own.
  EXPECT_EQ(mime(s3, 1), R"({"mime_type":"two"})");
  EXPECT_EQ(mime(s1, 2), "(none)");

  // A stored path beginning with "/": a directory of the empty segment lists only those keys.
  const auto head_top = source_->children(PobrunsilAdapter::head_paths_node);
  ASSERT_FALSE(head_top.empty());
  // "/etc/x" splits into the segments "", "etc" and "x". Its leading '/' sorts before the letters,
  // so the directory with the empty name comes first.
  EXPECT_EQ(source_->name(head_top[0]), "");
  EXPECT_EQ(source_->traits(head_top[0]), Texts{"dir"});
  const auto slash_dir = source_->children(head_top[0]);
  EXPECT_EQ(names(slash_dir), Texts{"etc"});
  EXPECT_EQ(source_->node(slash_dir[0])->text, "/etc");
  EXPECT_EQ(names(source_->children(slash_dir[0])), Texts{"x"});
}

TEST_F(MountTest, UnreadableChainStillAnswersTheHead) {
  // "docs/a" is known from s1 alone and "docs/b" from s2, so listing both later shows that the
  // head does not need the older blob.
  const ContentHash s1 = state(std::nullopt, {put(path_fact(1, "docs/a"))}, 100);
  const ContentHash s2 = state(s1, {put(path_fact(2, "docs/b"))}, 200);
  mount(s2);
  // Removed after the mount, so the open could still read the whole chain.
  vault_->remove(s1);
  // One unreadable state empties the whole list, even though the head's own blob is still there.
  EXPECT_TRUE(source_->children(PobrunsilAdapter::states_node).empty());
  const auto docs = walk({"paths", "docs"});
  ASSERT_TRUE(docs);
  EXPECT_EQ(names(source_->children(*docs)), (Texts{"a", "b"}));
  EXPECT_EQ(source_->quantifier_hint(), 32u);
}

TEST_F(MountTest, Navigation) {
  // A one-state vault.
  const ContentHash g = state(std::nullopt, {}, 100);
  mount(g);
  const auto listed = source_->children(PobrunsilAdapter::states_node);
  ASSERT_EQ(listed.size(), 1u);
  // A lone state is head and genesis at once. The fixed head node below carries no "genesis",
  // although it stands for the same state.
  EXPECT_EQ(source_->traits(listed[0]), (Texts{"state", "head", "genesis"}));
  EXPECT_EQ(source_->traits(PobrunsilAdapter::head_node), (Texts{"state", "head"}));
  EXPECT_TRUE(source_->backlinks(PobrunsilAdapter::head_node).empty());
  EXPECT_TRUE(source_->links(listed[0]).empty());
  // With one state the hint is 32; with the forty states below it is 41, one more than the chain's
  // length.
  EXPECT_EQ(source_->quantifier_hint(), 32u);

  // Forty states.
  ContentHash at = g;
  for (int i = 1; i < 40; ++i) at = state(at, {}, 100 + i);
  // This mount opens a new source on the longer chain, whose length the hint then follows.
  mount(at);
  EXPECT_EQ(source_->quantifier_hint(), 41u);
}

TEST_F(MountTest, StatesEntriesAndReferences) {
  const ContentHash a1 = put(path_fact(1, "docs/a"));
  const ContentHash s1 = state(std::nullopt, {a1}, 100);
  const ContentHash b1 = put(path_fact(2, "docs/b"));
  const ContentHash b2 = put(VaultFixture::fact_json("core/mime", v7_id(2), R"({"mime_type":"m"})"));
  const ContentHash missing = put(VaultFixture::fact_json("x/lost", v7_id(2), "{}"));
  // The fact to be lost stands between b1 and b2, so the links must skip it without disturbing the
  // order of the others. The last fact unlinks the one path entry 1 has.
  const ContentHash s2 = state(s1, {b1, missing, b2, put(path_fact(1, "docs/a", false))}, 200);
  const ContentHash s3 = state(s2, {}, 300);
  mount(s3);
  vault_->remove(missing);  // after the open: the history cannot read it

  const NodeId n1 = source_->state_node(s1), n2 = source_->state_node(s2), n3 = source_->state_node(s3);
  // States are listed from the newest to the oldest.
  EXPECT_EQ(source_->children(PobrunsilAdapter::states_node), (std::vector<NodeId>{n3, n2, n1}));
  const std::string h1 = hash_to_hex(s1);
  EXPECT_EQ(walk({"states", h1.substr(0, 12)}), n1);
  EXPECT_EQ(walk({"states", h1}), n1);
  // "~N" counts back from the head: "~1" is s2 in this chain of three, and "~9" further down runs
  // past genesis and finds nothing.
  EXPECT_EQ(walk({"states", "~1"}), n2);
  EXPECT_EQ(walk({"states", "current"}), n3);
  // The time is 150 ns after 1970, between s1 at 100 and s2 at 200. It picks the last state not
  // later than it, s1.
  EXPECT_EQ(walk({"states", "1970-01-01T00:00:00.00000015Z"}), n1);
  EXPECT_FALSE(walk({"states", "~9"}));

  // Entries by id: only ids the state sees, and never upper case.
  std::string upper = v7_id(1);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_TRUE(walk({"entries", v7_id(1)}));
  EXPECT_FALSE(walk({"entries", upper}));
  EXPECT_FALSE(walk({"entries", v7_id(77)}));
  const NodeId s1_entries = source_->state_dirs(n1)->first;
  // Entry 2 first appears in s2, so the listing of s1 must not find it, although the head does.
  EXPECT_TRUE(source_->children_named(s1_entries, v7_id(2)).empty());
  EXPECT_EQ(source_->children_named(s1_entries, v7_id(1)).size(), 1u);
  EXPECT_EQ(names(source_->children(s1_entries)), Texts{v7_id(1)});

  // Orphaned where its paths were all unlinked; changed only where a state touched it.
  const NodeId s2_entries = source_->state_dirs(n2)->first;
  const auto at_s2 = source_->children(s2_entries);
  ASSERT_EQ(at_s2.size(), 2u);
  // Entry 1 comes first by id. In s2 it lost its path, which makes it both an orphan and changed.
  // In s3, which adds nothing, entry 2 is no longer "changed".
  EXPECT_EQ(source_->traits(at_s2[0]), (Texts{"entry", "orphan", "changed"}));
  EXPECT_EQ(source_->traits(at_s2[1]), (Texts{"entry", "changed"}));
  const NodeId s3_entries = source_->state_dirs(n3)->first;
  EXPECT_EQ(source_->traits(source_->children(s3_entries)[1]), (Texts{"entry"}));

  // State references: the previous state, then the added facts that read, in order.
  const auto refs = source_->links(n2);
  Texts shown;
  for (const Link& link : refs) shown.push_back(link.label + " " + source_->name(link.node).value_or("?"));
  // Putting the same bytes again gives the same hash, so the second put names the unlinking fact
  // of s2.
  EXPECT_EQ(shown, (Texts{"previous " + h1, "added " + hash_to_hex(b1), "added " + hash_to_hex(b2),
                          "added " + hash_to_hex(put(path_fact(1, "docs/a", false)))}));
  EXPECT_EQ(source_->links(n1).size(), 1u);  // genesis: its one added fact, no previous
  EXPECT_EQ(source_->links(n1)[0].label, "added");
  EXPECT_EQ(source_->backlinks(n2), (std::vector<Link>{{"previous", n3}}));
  EXPECT_TRUE(source_->backlinks(n3).empty());
  EXPECT_EQ(source_->resolve(n2, "previous", std::nullopt), n1);
  EXPECT_FALSE(source_->resolve(n1, "previous", std::nullopt));
  // The head node resolves as the state it stands for, s3, so its previous state is s2.
  EXPECT_EQ(source_->resolve(PobrunsilAdapter::head_node, "previous", std::nullopt), n2);

  // A fact reached under an older state resolves to the head's entry node.
  const auto old_entry = source_->children_named(s1_entries, v7_id(1));
  const auto old_facts = source_->children(old_entry.at(0));
  ASSERT_EQ(old_facts.size(), 1u);
  // "entry" leads to the head's node even though the fact was reached under s1, while "state"
  // names the state that added it.
  EXPECT_EQ(source_->resolve(old_facts[0], "entry", std::nullopt), source_->entry_node(s3, id_of(1)));
  EXPECT_EQ(source_->resolve(old_facts[0], "state", std::nullopt), n1);
  EXPECT_EQ(source_->links(old_facts[0]),
            (std::vector<Link>{{"state", n1}, {"entry", source_->entry_node(s3, id_of(1))}}));
  EXPECT_EQ(source_->traits(old_facts[0]), Texts{"fact"});
}

TEST_F(MountTest, EntriesListedAtOnceTakeTheIdsOfOneByOne) {
  // Entries added out of id order, one changed later, over three states.
  const ContentHash s1 = state(std::nullopt, {put(path_fact(5, "e")), put(path_fact(2, "b")), put(path_fact(9, "i"))}, 100);
  const ContentHash s2 = state(s1, {put(path_fact(7, "g")), put(path_fact(1, "a")), put(path_fact(2, "b2"))}, 200);
  const ContentHash s3 = state(s2, {put(path_fact(3, "c"))}, 300);
  vault_->set_head(s3);
  // Each call opens a source of its own with no nodes made yet, so the ids of two sources can be
  // compared number by number.
  const auto fresh = [&] { return *open_pobrunsil_source((dir_ / "v").string(), DecodeOptions{}); };
  // The entries each state sees, in ascending id order, which is the order a listing must have
  // whatever order they were added in.
  const std::vector<std::pair<ContentHash, std::vector<std::uint64_t>>> seen{
      {s1, {2, 5, 9}}, {s2, {1, 2, 5, 7, 9}}, {s3, {1, 2, 3, 5, 7, 9}}};
  for (const auto& [at, entries] : seen) {
    const auto whole = fresh();
    const auto single = fresh();
    // Both sources make the state node and its directories first, so the entries start from the
    // same next id in each.
    const NodeId whole_dir = whole->state_dirs(whole->state_node(at))->first;
    const NodeId single_dir = single->state_dirs(single->state_node(at))->first;
    std::vector<NodeId> made;
    for (std::uint64_t entry : entries) made.push_back(single->entry_node(at, id_of(entry)));
    const auto listed = whole->children(whole_dir);
    EXPECT_EQ(listed, made);
    // Listing after the single calls must reuse their nodes and not number the entries afresh.
    EXPECT_EQ(single->children(single_dir), made);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(whole->entry_node(at, id_of(entries[i])), listed[i]);
      EXPECT_EQ(pobrunsil_node_path(*whole, listed[i]), pobrunsil_node_path(*single, made[i]));
      EXPECT_EQ(whole->name(listed[i]), v7_id(entries[i]));
      // Entries at the head belong to the shared "/entries" directory even when listed through the
      // state's own directory; those of older states stay with their state.
      EXPECT_EQ(whole->parent(listed[i]), at == s3 ? PobrunsilAdapter::head_entries_node : whole_dir);
    }
    // An entry the state does not see gets a node of its own, once.
    const NodeId unseen = whole->entry_node(at, id_of(4));
    // The newest node has the highest id, node_count() - 1. Asking a second time must not add
    // another.
    EXPECT_EQ(unseen, whole->node_count() - 1);
    EXPECT_EQ(whole->entry_node(at, id_of(4)), unseen);
    EXPECT_EQ(whole->name(unseen), v7_id(4));
  }
  // The head's entries under /states, /head and /entries are one set of nodes.
  const auto source = fresh();
  const auto under_states = source->children(source->state_dirs(source->state_node(s3))->first);
  EXPECT_EQ(source->children(PobrunsilAdapter::head_entries_node), under_states);
  const auto head_dirs = source->children(PobrunsilAdapter::head_node);
  // The first child of the head node is its entries directory.
  EXPECT_EQ(source->children(head_dirs.at(0)), under_states);
}

TEST_F(MountTest, OneHeadForTheWholeMount) {
  const ContentHash s1 = state(std::nullopt, {put(path_fact(1, "docs/a"))}, 100);
  const ContentHash s2 = state(s1, {put(path_fact(2, "docs/b"))}, 200);
  const ContentHash s3 = state(s2, {put(VaultFixture::fact_json("core/mime", v7_id(2), R"({"mime_type":"old"})"))}, 300);
  mount(s3);
  // Another process commits and opens the vault: the index moves on to s4.
  const ContentHash s4 = state(s3, {put(VaultFixture::fact_json("core/mime", v7_id(2), R"({"mime_type":"new"})")),
                                    put(path_fact(3, "docs/c"))},
                               400);
  vault_->set_head(s4);
  // Opening the vault directly brings the index on disk up to s4, while source_ stays open on s3.
  ASSERT_TRUE(pobrunsil::open_vault((dir_ / "v").string()));
  // The source can tell that the index is no longer at its head, so the answers below must still
  // be those of s3: no entry 3, no "docs/c" and the old mime type.
  EXPECT_FALSE(source_->index_at_head());
  EXPECT_EQ(names(source_->children(*walk({"entries"}))), (Texts{v7_id(1), v7_id(2)}));
  EXPECT_EQ(names(source_->children(*walk({"head", "paths", "docs"}))), (Texts{"a", "b"}));
  EXPECT_FALSE(walk({"entries", v7_id(3)}));
  const auto fact = source_->fact_at(s3, id_of(2), "core/mime");
  ASSERT_TRUE(fact);
  EXPECT_EQ(document_compact_json(*fact->body), R"({"mime_type":"old"})");
  EXPECT_EQ(walk({"states", "current"}), source_->state_node(s3));
  // Steps back are counted from the mounted head s3 and not from s4, which would make "~1" s3.
  EXPECT_EQ(walk({"states", "~1"}), source_->state_node(s2));
}

}  // namespace
}  // namespace nilvo

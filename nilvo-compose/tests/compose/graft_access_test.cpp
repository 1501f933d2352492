#include "nilvo-compose/tests/compose/compose_fixtures.hpp"
#include "nilvo-base/tests/support/heap_peak.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <fcntl.h>

namespace nilvo::compose_tests {
namespace {

using archive_tests::zip_bytes;

// "Привет" in KOI8-R and in windows-1251.
constexpr std::string_view kKoi8Word = "\xF0\xD2\xC9\xD7\xC5\xD4";
constexpr std::string_view kCp1251Word = "\xCF\xF0\xE8\xE2\xE5\xF2";

class GraftOnAccess : public ComposeFiles {};

TEST_F(GraftOnAccess, DecodesByTheDeclarationOrTheMountLabel) {
  write("a.xml", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><r>" + std::string(kKoi8Word) + "</r>");
  write("page.html", "<html><head><meta charset=\"windows-1251\"></head><body><p>" + std::string(kCp1251Word) +
                         "</p></body></html>");
  struct Case {
    std::optional<std::string_view> label;
    std::string file;
    GraftKind kind;
    DecodeReport report;
  };
  const Case cases[] = {
      {std::nullopt, "a.xml", GraftKind::xml, {"KOI8-R", 0}},
      {"utf-8", "a.xml", GraftKind::xml, {"UTF-8", kKoi8Word.size()}},  // each byte replaced
      {std::nullopt, "page.html", GraftKind::html, {"windows-1251", 0}},
  };
  for (const Case& c : cases) {
    auto composed = compose_dir();
    composed->set_decode_options(*text_decode_options(c.label));
    const GraftDecision decision = composed->graft_on_access(fs_node(*composed, c.file));
    ASSERT_TRUE(decision.grafted) << c.file;
    EXPECT_EQ(composed->graft_at(decision.slot)->model.kind, c.kind);
    EXPECT_EQ(composed->decode_report(decision.slot), c.report) << c.file;
  }
  // The KOI8-R text reached the tree decoded.
  auto composed = compose_dir();
  const NodeId a = fs_node(*composed, "a.xml");
  const NodeId r = composed->children(a).at(0);
  const Graft graft = *composed->graft_at(0);
  EXPECT_EQ(graft.model.model->default_value(composed->graft_of(r)->node)->as_text(),
            "\u041f\u0440\u0438\u0432\u0435\u0442");
}

TEST_F(GraftOnAccess, UndecodableFileIsRefusedNamedAndTheContainerTextIsNotTried) {
  const std::string path = write("table.csv", "a,b\n\xE9,2\n");
  auto container = counting_container();
  const NodeId table = container->add(0, "table.csv", "a,b\n1,2\n");
  CountedCompose composed(container);
  composed.set_decode_options(*text_decode_options(std::nullopt));
  composed.set_file_path([&](const CountingContainer&, NodeId node) -> std::optional<std::string> {
    if (node == table) return path;
    return std::nullopt;
  });
  (void)take_source_error();
  EXPECT_FALSE(composed.graft_on_access(table).grafted);
  EXPECT_EQ(take_source_error(), "reading " + path +
                                     ": not valid UTF-8 at byte 4 (no byte-order mark, no declaration); say its "
                                     "encoding with ?encoding=LABEL");
  EXPECT_EQ(container->text_calls, 0);
  EXPECT_EQ(composed.decision_count(), 1u);
}

TEST_F(GraftOnAccess, DecidesOnceAndReadsNothingForDirectoriesAndNonDocuments) {
  write("broken.json", "{\"a\": ");
  write("data.json/entry.txt", "x");
  fs::create_directories(dir_ / "empty.json");
  write("notes.zip", "this is no archive");
  // A binary's first bytes hold a NUL: it is never read whole.
  write("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  auto composed = compose_dir();

  // A document its reader refuses is read once; each access tells the run why.
  const NodeId broken = fs_node(*composed, "broken.json");
  EXPECT_TRUE(composed->children(broken).empty());
  const std::optional<std::string> refusal = take_source_error();
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->ends_with("broken.json as JSON: parsing JSON: EOF while parsing a value at line 1 column 6")) << *refusal;
  EXPECT_TRUE(composed->children(broken).empty());
  EXPECT_EQ(take_source_error(), refusal);
  EXPECT_EQ(file_reads_, 1);

  const NodeId data = fs_node(*composed, "data.json");
  EXPECT_EQ(composed->children(data).size(), 1u);  // its entries, not a graft
  EXPECT_FALSE(composed->graft_on_access(data).grafted);
  EXPECT_EQ(file_reads_, 1);

  const NodeId empty = fs_node(*composed, "empty.json");
  EXPECT_FALSE(composed->graft_on_access(empty).grafted);
  EXPECT_FALSE(composed->graft_on_access(empty).grafted);
  EXPECT_EQ(file_reads_, 2);

  // An archive that cannot be opened is refused like any member, named; "zip"
  // is no document extension, so nothing is read as a document.
  const NodeId notes = fs_node(*composed, "notes.zip");
  EXPECT_FALSE(composed->graft_on_access(notes).grafted);
  const std::optional<std::string> no_archive = take_source_error();
  ASSERT_TRUE(no_archive);
  EXPECT_TRUE(no_archive->starts_with("reading ") && no_archive->find("notes.zip: archive: unrecognized format") != std::string::npos)
      << *no_archive;
  EXPECT_EQ(composed->name(notes), "notes.zip");
  EXPECT_FALSE(composed->graft_on_access(fs_node(*composed, "picture.png")).grafted);
  EXPECT_EQ(file_reads_, 2);
  EXPECT_EQ(composed->graft_count(), 0u);
  EXPECT_EQ(composed->decision_count(), 5u);
}

TEST(GraftOnAccessCounts, CheapTestsFirstAndOneLookupAfter) {
  auto container = counting_container();
  const NodeId dir = container->add(0, "dir.json");
  container->add(dir, "x.json", "{}");
  const NodeId b = container->add(0, "b.json", "{\"k\": 1}");
  const NodeId a = container->add(0, "a.json", "[1]");
  const NodeId odd = container->add(0, "odd.bin", "{}");
  const NodeId deep = container->add(0, "deep.json", std::string(200, '[') + std::string(200, ']'));
  CountedCompose composed(container);

  EXPECT_FALSE(composed.graft_on_access(dir).grafted);
  EXPECT_EQ(container->name_calls, 0);  // a node with children is not named
  EXPECT_FALSE(composed.graft_on_access(odd).grafted);
  EXPECT_EQ(container->text_calls, 0);  // nor is a non-document read
  EXPECT_FALSE(composed.graft_on_access(deep).grafted);

  // Slots follow first access; the container's text is used without a file hook.
  EXPECT_EQ(composed.graft_on_access(b), (GraftDecision{true, 0}));
  EXPECT_EQ(composed.graft_on_access(a), (GraftDecision{true, 1}));
  EXPECT_EQ(composed.decode_report(0), std::nullopt);
  const int children = container->children_calls, names = container->name_calls, texts = container->text_calls;
  for (NodeId node : {dir, odd, deep, a, b}) (void)composed.graft_on_access(node);
  EXPECT_EQ(container->children_calls, children);
  EXPECT_EQ(container->name_calls, names);
  EXPECT_EQ(container->text_calls, texts);
}

TEST(GraftOnAccessCounts, ContainerFailureIsTriedAgain) {
  auto container = counting_container();
  const NodeId doc = container->add(0, "doc.json", "{\"k\": 1}");
  container->entries[doc].text_fails = true;
  CountedCompose composed(container);
  EXPECT_FALSE(composed.graft_on_access(doc).grafted);
  EXPECT_EQ(composed.decision_count(), 0u);
  (void)take_source_error();
  container->entries[doc].text_fails = false;
  EXPECT_TRUE(composed.graft_on_access(doc).grafted);
  EXPECT_EQ(composed.decision_count(), 1u);
}

TEST_F(GraftOnAccess, PassingReadFailureIsTriedAgain) {
  write("doc.json", "{\"k\": [1, 2]}");
  auto composed = compose_dir();
  int attempts = 0;
  composed->set_file_reader([&](std::string_view path) {
    if (++attempts == 1) return DocumentFileRead{DocumentFileStatus::failed, {}, EIO};
    return read_document_file(path);
  });
  const NodeId doc = fs_node(*composed, "doc.json");
  EXPECT_TRUE(composed->children(doc).empty());
  EXPECT_EQ(composed->decision_count(), 0u);
  EXPECT_EQ(composed->children(doc).size(), 1u);
  EXPECT_EQ(attempts, 2);
}

TEST_F(GraftOnAccess, ArchiveThatFailedToOpenForAPassingReasonIsTriedAgain) {
  write("outer.zip", zip_bytes({{"a.json", "{}"}}));
  write("plain.zip", "no archive");
  auto composed = compose_dir();
  int opens = 0;
  composed->set_archive_opener([&](std::string_view path, DecodeOptions options) {
    if (++opens == 1) return ArchiveResult(std::unexpected(ArchiveError::io(IoError(EIO, "Input/output error"))));
    return archive_open(path, std::move(options));
  });
  const NodeId outer = fs_node(*composed, "outer.zip");
  EXPECT_FALSE(composed->graft_on_access(outer).grafted);
  EXPECT_EQ(composed->decision_count(), 0u);
  EXPECT_TRUE(composed->graft_on_access(outer).grafted);
  // One that is no archive at all is decided at once.
  const NodeId plain = fs_node(*composed, "plain.zip");
  EXPECT_FALSE(composed->graft_on_access(plain).grafted);
  EXPECT_FALSE(composed->graft_on_access(plain).grafted);
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(composed->decision_count(), 2u);
}

TEST_F(GraftOnAccess, GraftedArchivesShareOneBudget) {
  const std::string body(4000, 'x');
  for (const char* name : {"a.tar", "b.tar", "c.tar"})
    write(name, archive_tests::tar_bytes({{std::string(name) + ".txt", body}}));
  auto composed = compose_dir();
  composed->set_archive_budget(10'000);
  (void)take_source_error();
  EXPECT_TRUE(composed->graft_on_access(fs_node(*composed, "a.tar")).grafted);
  EXPECT_TRUE(composed->graft_on_access(fs_node(*composed, "b.tar")).grafted);
  EXPECT_FALSE(take_source_error().has_value());
  EXPECT_FALSE(composed->graft_on_access(fs_node(*composed, "c.tar")).grafted);
  const std::optional<std::string> refused = take_source_error();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->ends_with(
      "c.tar: archive: c.tar.txt: the members read so far exceed 10000 bytes decompressed; this reading holds a tar or "
      "7z archive in memory"))
      << *refused;
}

// A member of a grafted archive reads as the same member one level up: its
// tree is held to the reading's memory budget, and the budget the archives
// share counts decompressed bytes only, so two members whose trees (four times
// their text, more than a tree of records like these holds at its peak) would
// pass it are both read.
TEST_F(GraftOnAccess, TheTreesOfGraftedMembersAreNotClaimedFromTheSharedBudget) {
  std::string json = "[";
  for (int i = 0; i < 20000; ++i)
    json += (i ? ",{\"k\":" : "{\"k\":") + std::to_string(i) + ",\"name\":\"item number " + std::to_string(i) + "\"}";
  json += "]";
  {
    testing::HeapPeak heap;
    auto model = read_graft_text("a.json", json, GraftOptions{});
    ASSERT_TRUE(model);
    if (heap.counting()) EXPECT_LE(heap.peak(), graft_tree_bytes_per_text_byte * json.size());
  }
  for (const char* name : {"a", "b"}) write(std::string(name) + ".tar", archive_tests::tar_bytes({{std::string(name) + ".json", json}}));
  auto composed = compose_dir();
  composed->set_archive_budget(8 * json.size());
  (void)take_source_error();
  const auto member = [&](const char* archive, const char* name) -> std::optional<NodeId> {
    const NodeId host = fs_node(*composed, archive);
    if (!composed->graft_on_access(host).grafted) return std::nullopt;
    for (const NodeId child : composed->children(host))
      if (composed->name(child) == name) return child;
    return std::nullopt;
  };
  const auto a = member("a.tar", "a.json");
  ASSERT_TRUE(a);
  EXPECT_EQ(composed->children(*a).size(), 20000u);
  EXPECT_EQ(take_source_error(), std::nullopt);
  const auto b = member("b.tar", "b.json");
  ASSERT_TRUE(b);
  EXPECT_EQ(composed->children(*b).size(), 20000u);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST_F(GraftOnAccess, FilePastTheLimitIsNotRead) {
  const std::string path = write("data.json", "");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(fs_text_limit + 1)), 0);
  ::close(fd);
  const DocumentFileRead read = read_document_file(path);
  EXPECT_EQ(read.status, DocumentFileStatus::too_large);
  EXPECT_TRUE(read.bytes.empty());

  auto composed = compose_dir();
  const NodeId data = fs_node(*composed, "data.json");
  (void)take_source_error();
  EXPECT_FALSE(composed->graft_on_access(data).grafted);
  // Past the bound the document is refused, named, as any reader's bound.
  const std::string said = "reading " + path + ": the file is larger than the " + std::to_string(fs_text_limit) +
                           "-byte bound on a document read into memory";
  EXPECT_EQ(take_source_error(), said);
  EXPECT_EQ(composed->decision_count(), 1u);  // lasting: not tried again
  EXPECT_FALSE(composed->graft_on_access(data).grafted);
  EXPECT_EQ(take_source_error(), said);
  EXPECT_EQ(file_reads_, 1);
}

// A member a reader takes by its name is asked of the budget for its size at
// what its reader holds per byte, before its file is read or its archive
// member inflated; one the budget holds is read.
TEST_F(GraftOnAccess, AMemberIsPricedBeforeItIsRead) {
  const std::string json = "[" + std::string(997, ' ') + "1,2]";  // 1002 bytes
  const std::string a_path = write("a.json", json);
  const std::string zip_path = write("m.zip", zip_bytes({{"b.json", json}}));
  GraftReaders readers;
  readers.held_per_byte = [](std::string_view name) { return name.ends_with(".json") ? 3u : 1u; };
  struct Case {
    std::uint64_t bound;
    bool grafted;
  };
  for (const Case c : {Case{3005, false}, Case{3006, true}}) {
    auto composed = compose_dir();
    composed->set_graft_readers(readers);
    (void)take_source_error();
    file_reads_ = 0;
    const MemoryBudget reading(c.bound);
    const NodeId a = fs_node(*composed, "a.json");
    EXPECT_EQ(composed->graft_on_access(a).grafted, c.grafted) << c.bound;
    if (!c.grafted) {
      EXPECT_EQ(take_source_error(), a_path + ": " + document_memory_message(c.bound));
      EXPECT_EQ(file_reads_, 0) << "refused unread";
    }
    // The archive's member, by the size its directory gives.
    const NodeId zip = fs_node(*composed, "m.zip");
    ASSERT_TRUE(composed->graft_on_access(zip).grafted);
    const std::vector<NodeId> members = composed->children(zip);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(composed->children(members[0]).size(), c.grafted ? 2u : 0u) << c.bound;
    if (!c.grafted) {
      EXPECT_EQ(take_source_error(), zip_path + "/b.json: " + document_memory_message(c.bound));
    }
  }
}

TEST_F(GraftOnAccess, NestedArchiveOpensTheArchivesInsideFromTheirBytes) {
  write("outer.zip", zip_bytes({{"inner.zip", zip_bytes({{"x.json", "{}"}})}, {"a.json", "{\"m\": [1]}"}}));
  auto composed = compose_dir();
  composed->set_text_models(true);
  composed->set_csv_delimiter(';');
  const NodeId outer = fs_node(*composed, "outer.zip");
  const GraftDecision decision = composed->graft_on_access(outer);
  ASSERT_TRUE(decision.grafted);
  const Graft graft = *composed->graft_at(decision.slot);
  ASSERT_EQ(graft.model.kind, GraftKind::archive);
  const auto& nested = static_cast<const ComposeAdapter<ArchiveAdapter>&>(*graft.model.model);
  EXPECT_FALSE(nested.has_file_path());
  EXPECT_TRUE(nested.graft_options().text_models);
  EXPECT_EQ(nested.graft_options().csv_delimiter, std::optional<std::uint8_t>(';'));

  const NodeId a = *child_named(*composed, outer, "a.json");
  const NodeId m = *child_named(*composed, a, "m");
  EXPECT_EQ(composed->children(m).size(), 1u);
  const NodeId inner = *child_named(*composed, outer, "inner.zip");
  const NodeId x = *child_named(*composed, inner, "x.json");
  EXPECT_EQ(composed->node_path(x), (dir_ / "outer.zip").string() + "!/inner.zip!/x.json");
  EXPECT_EQ(nested.graft_count(), 2u);
  EXPECT_EQ(file_reads_, 0);  // members come from the archive, not the disk
}

TEST_F(GraftOnAccess, ArchivesNestedPastTheBoundAreRefusedNamed) {
  std::string archive = zip_bytes({{"x.json", "{}"}});
  for (unsigned level = 0; level < nested_archive_depth_bound; ++level)
    archive = zip_bytes({{"l" + std::to_string(level) + ".zip", archive}});
  write("outer.zip", archive);
  auto composed = compose_dir();
  NodeId at = fs_node(*composed, "outer.zip");
  for (unsigned level = nested_archive_depth_bound; level-- > 1;) {
    const auto kid = child_named(*composed, at, "l" + std::to_string(level) + ".zip");
    ASSERT_TRUE(kid) << level;
    at = *kid;
    EXPECT_FALSE(take_source_error().has_value()) << level;
  }
  // The eighth archive inside outer.zip is one too deep.
  const NodeId last = *child_named(*composed, at, "l0.zip");
  EXPECT_TRUE(composed->children(last).empty());
  const std::string said = take_source_error().value_or("");
  EXPECT_TRUE(said.starts_with("reading " + (dir_ / "outer.zip").string() + "/l7.zip/")) << said;
  EXPECT_TRUE(said.ends_with("/l0.zip: archives nest more than 8 deep")) << said;
}

TEST_F(GraftOnAccess, RouteReaderAndBaseUrl) {
  write("notes.weird", "anything");
  write("a.txt", "one paragraph\n\nanother");
  auto composed = compose_dir();
  std::vector<std::string> offered;
  const RouteReader route = [&](std::string_view path) -> std::optional<std::expected<TextModel, std::string>> {
    offered.emplace_back(path);
    if (!path.ends_with(".weird")) return std::nullopt;
    return text_model_from_plain_text("read by the route");
  };
  composed->set_route_reader(std::make_shared<const RouteReader>(route));
  composed->set_node_url([](NodeId) -> std::optional<std::string> { return "https://example.org/docs/a.txt"; });

  const GraftDecision weird = composed->graft_on_access(fs_node(*composed, "notes.weird"));
  ASSERT_TRUE(weird.grafted);
  EXPECT_EQ(composed->graft_at(weird.slot)->model.kind, GraftKind::text);
  const auto& route_model = static_cast<const TextModelAdapter&>(*composed->graft_at(weird.slot)->model.model);
  EXPECT_FALSE(route_model.model().base_url.has_value());  // the route's model gets no base URL

  const GraftDecision text = composed->graft_on_access(fs_node(*composed, "a.txt"));
  ASSERT_TRUE(text.grafted);
  const auto& model = static_cast<const TextModelAdapter&>(*composed->graft_at(text.slot)->model.model);
  ASSERT_TRUE(model.model().base_url.has_value());
  EXPECT_EQ(serialize_url(*model.model().base_url), "https://example.org/docs/a.txt");
  EXPECT_EQ(offered, (std::vector<std::string>{(dir_ / "notes.weird").string(), (dir_ / "a.txt").string()}));
}

TEST_F(GraftOnAccess, ARefusalOfTheRouteReaderIsToldToEveryLaterRun) {
  write("cut.weird", "anything");
  auto composed = compose_dir();
  int reads = 0;
  const RouteReader route = [&](std::string_view) -> std::optional<std::expected<TextModel, std::string>> {
    ++reads;
    return std::unexpected(std::string("refused"));
  };
  composed->set_route_reader(std::make_shared<const RouteReader>(route));
  (void)take_source_error();
  const NodeId cut = fs_node(*composed, "cut.weird");
  const std::string shown = composed->node_path(cut).substr(1);
  for (int run = 0; run < 2; ++run) {
    EXPECT_FALSE(composed->graft_on_access(cut).grafted);
    const std::optional<std::string> said = take_source_error();
    ASSERT_TRUE(said.has_value()) << run;
    EXPECT_TRUE(said->starts_with("reading ") && said->ends_with("cut.weird: refused")) << *said;
  }
  EXPECT_EQ(reads, 1);
}

// A hook that reaches back into the source while it grafts finds its tables whole.
TEST(GraftOnAccessCounts, HookMayReachBack) {
  auto container = counting_container();
  const NodeId first = container->add(0, "first.json", "{\"a\": {\"b\": 1}}");
  const NodeId second = container->add(0, "second.txt", "words");
  CountedCompose composed(container);
  composed.set_node_url([&](NodeId) -> std::optional<std::string> {
    EXPECT_TRUE(composed.children(second).empty());  // the node being decided: no loop
    const std::vector<NodeId> kids = composed.children(first);  // grafts first.json meanwhile
    composed.children(kids.at(0));
    return "https://example.org/" + std::to_string(kids.size());
  });
  const GraftDecision decision = composed.graft_on_access(second);
  ASSERT_TRUE(decision.grafted);
  EXPECT_EQ(decision.slot, 1u);
  EXPECT_EQ(composed.graft_at(0)->host, first);
  EXPECT_EQ(composed.graft_at(1)->host, second);
  EXPECT_EQ(composed.interned_count(), 2u);
}

}  // namespace
}  // namespace nilvo::compose_tests

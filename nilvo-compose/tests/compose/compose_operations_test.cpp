#include "nilvo-compose/tests/compose/compose_fixtures.hpp"

#include "nilvo-engine/src/plan/plan.hpp"

#include <sys/stat.h>

namespace nilvo::compose_tests {
namespace {

using archive_tests::zip_bytes;

// "Привет" in windows-1251.
constexpr std::string_view kCp1251Hello = "\xCF\xF0\xE8\xE2\xE5\xF2";

class ComposedOperations : public ComposeFiles {
 protected:
  std::shared_ptr<ComposeAdapter<ArchiveAdapter>> compose_zip(const std::string& name) {
    auto archive = archive_open((dir_ / name).string(), *text_decode_options(std::nullopt));
    EXPECT_TRUE(archive.has_value());
    return std::make_shared<ComposeAdapter<ArchiveAdapter>>(*archive);
  }
};

TEST_F(ComposedOperations, TheSeamBetweenADirectoryAndItsDocuments) {
  write("a.json", "{\"x\": {\"y\": 1}, \"s\": \"two\"}");
  write("b.csv", "k,v\n1,a\n");
  write("c.txt", "words");
  write("notes.zip", zip_bytes({{"m.json", "{\"n\": [5]}"}}));
  auto composed = compose_dir();
  const NodeId dir = composed->root();
  const NodeId a = fs_node(*composed, "a.json");

  // A name step into the directory answers from the container's names.
  EXPECT_EQ(composed->children_named(dir, "a.json"), std::vector<NodeId>{a});
  EXPECT_EQ(file_reads_, 0);
  EXPECT_EQ(composed->default_value(a)->as_text(), "{\"x\": {\"y\": 1}, \"s\": \"two\"}");
  EXPECT_EQ(composed->graft_count(), 0u) << "the container's text grafts nothing";

  const std::vector<NodeId> kids = composed->children(a);
  ASSERT_EQ(kids.size(), 2u);
  const NodeId x = kids[0];
  EXPECT_NE(x & graft_flag, 0u);
  EXPECT_EQ(composed->name(x), "x");
  EXPECT_EQ(composed->parent(x), a);
  EXPECT_EQ(composed->name(a), "a.json");
  EXPECT_EQ(composed->children_named(a, "x"), std::vector<NodeId>{x});
  const NodeId y = composed->children_named(x, "y").at(0);
  EXPECT_EQ(composed->default_value(y)->as_int(), 1);
  EXPECT_EQ(composed->default_value(a)->as_text(), "{\"x\": {\"y\": 1}, \"s\": \"two\"}") << "never the model's";
  EXPECT_EQ(file_reads_, 1) << "parsed once";

  // The container's traits, then the model root's that are new.
  const Graft graft = *composed->graft_at(0);
  const Adapter& json = *graft.model.model;
  std::vector<std::string> expected = composed->inner().traits(a);
  ASSERT_EQ(expected, (std::vector<std::string>{"file", "data"}));
  for (const std::string& word : json.traits(json.root()))
    if (std::find(expected.begin(), expected.end(), word) == expected.end()) expected.push_back(word);
  EXPECT_EQ(composed->traits(a), expected);
  EXPECT_GT(expected.size(), 2u);

  // Properties are the container's; a named property falls through to the root.
  EXPECT_TRUE(composed->properties(a).empty());
  EXPECT_EQ(composed->property(a, "s")->as_text(), "two");
  EXPECT_EQ(composed->property(a, "s")->as_text(), json.property(json.root(), "s")->as_text());

  // The other documents graft by their kind; the zip is a nested archive.
  EXPECT_EQ(composed->children(fs_node(*composed, "b.csv")).size(), 1u);
  EXPECT_EQ(composed->children(fs_node(*composed, "c.txt")).size(), 1u);
  const NodeId notes = fs_node(*composed, "notes.zip");
  const std::vector<NodeId> members = composed->children(notes);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(composed->name(members[0]), "m.json");
  const NodeId n = composed->children_named(members[0], "n").at(0);
  EXPECT_EQ(composed->node_path(n), composed->node_path(notes) + "!/m.json!/n");
  EXPECT_EQ(composed->parent(composed->parent(n).value()), notes);

  // No count: one would stand for the whole step's result.
  EXPECT_EQ(composed->child_count(a, ChildStep{}), std::nullopt);
  EXPECT_EQ(composed->child_count(dir, ChildStep{}), std::nullopt);

  // The estimate is the tree's own: through a file into its document, none.
  ChildStep step;
  const std::vector<std::string> to_file{"a.json"};
  const std::vector<std::string> into_document{"a.json", "x"};
  EXPECT_TRUE(composed->estimate_step({}, step).has_value());
  EXPECT_TRUE(composed->estimate_step(to_file, step).has_value());
  EXPECT_FALSE(composed->estimate_step(into_document, step).has_value());

  // The default step path over a leaf uses the composed name step.
  step.name = "x";
  const std::optional<StepAnswer> answer = composed->step_fast_path(a, step);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->hits.size(), 1u);
  EXPECT_EQ(answer->hits[0], (DepthPair{x, 1}));
  step.descendant = true;
  EXPECT_FALSE(composed->step_fast_path(dir, step).has_value()) << "would miss the grafted descendants";
}

// Two nodes of one document ask its model; across slots or the container only
// the reference property of the first tells, so no model sees another's id.
TEST(ComposedOperationsCounts, TwoNodeQuestionsStayInTheirSlot) {
  auto container = counting_container();
  const NodeId refs = container->add(0, "refs.json", "{\"p\": {\"$ref\": \"#/q\"}, \"q\": {\"v\": 1}}");
  const NodeId plain = container->add(0, "plain.json", "{\"w\": {\"z\": 2}}");
  const NodeId other = container->add(0, "other.bin");
  CountedCompose composed(container);
  const NodeId p = *child_named(composed, refs, "p");
  const NodeId q = *child_named(composed, refs, "q");
  const NodeId w = *child_named(composed, plain, "w");
  const Graft refs_graft = *composed.graft_at(0);
  const Adapter& model = *refs_graft.model.model;

  EXPECT_EQ(composed.may_link(q, p), model.may_link(composed.graft_of(q)->node, composed.graft_of(p)->node));
  EXPECT_EQ(composed.reference_property(p), "$ref");
  struct Case {
    NodeId from, to;
    std::optional<bool> may_link;
    std::vector<std::string> properties;
  };
  const Case cases[] = {
      {p, w, true, {"$ref"}},        // across slots, a reference property
      {w, p, std::nullopt, {}},      // across slots, none
      {p, other, true, {"$ref"}},    // to a container node
      {q, other, std::nullopt, {}},  // none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composed.may_link(c.from, c.to), c.may_link) << c.from << " " << c.to;
    EXPECT_EQ(composed.link_properties(c.from, c.to), c.properties) << c.from << " " << c.to;
    EXPECT_EQ(composed.link_property(c.from, "$ref", c.to, "x"), std::nullopt);
  }
  EXPECT_EQ(composed.resolve(p, "$ref", std::nullopt), q) << "the reference resolves to a composed id";

  // An id with the graft flag that was never issued is a container id.
  const NodeId unissued = graft_flag | 1000;
  EXPECT_EQ(composed.name(unissued), std::nullopt);
  EXPECT_FALSE(composed.is_attached(unissued));
  EXPECT_TRUE(composed.is_attached(p));
  EXPECT_TRUE(composed.children(unissued).empty());
}

TEST_F(ComposedOperations, DecodingReportsAndDeclaredTexts) {
  write("cp.csv", "k,v\n1," + std::string(kCp1251Hello) + "\n");
  std::string wide_bytes = "\xFF\xFE";
  for (char c : std::string_view("{\"w\": 1}")) wide_bytes += std::string{c, '\0'};
  write("wide.json", wide_bytes);
  write("plain.txt", "plain words");

  // With the label: grafted and reported; the text is the file decoded.
  auto labelled = compose_dir();
  labelled->set_decode_options(*text_decode_options("windows-1251"));
  const NodeId cp = fs_node(*labelled, "cp.csv");
  EXPECT_EQ(labelled->default_value(cp)->as_text(), "k,v\n1,\u041f\u0440\u0438\u0432\u0435\u0442\n");
  EXPECT_EQ(labelled->graft_count(), 0u) << "text makes no graft";
  EXPECT_EQ(labelled->metadata(cp, "encoding")->as_text(), "windows-1251");
  EXPECT_EQ(labelled->metadata(cp, "replaced")->as_int(), 0);
  EXPECT_EQ(labelled->children(cp).size(), 1u);
  EXPECT_TRUE(labelled->metadata(cp, "size").has_value()) << "the tree's attributes come first";

  // Without it: strict UTF-8 fails, so no graft and no text.
  auto bare = compose_dir();
  const NodeId cp_bare = fs_node(*bare, "cp.csv");
  EXPECT_TRUE(bare->children(cp_bare).empty());
  EXPECT_EQ(bare->default_value(cp_bare), std::nullopt);
  EXPECT_EQ(bare->metadata(cp_bare, "encoding"), std::nullopt);
  // A byte-order mark decodes for the graft; the tree's text is UTF-8 only.
  const NodeId wide = fs_node(*bare, "wide.json");
  EXPECT_EQ(bare->default_value(wide), std::nullopt);
  EXPECT_EQ(bare->children(wide).size(), 1u);
  EXPECT_EQ(bare->metadata(wide, "encoding")->as_text(), "UTF-16LE");

  // Under a label a file that cannot be read whole (failed, past the limit,
  // gone) falls back to the container's text.
  for (DocumentFileStatus status :
       {DocumentFileStatus::failed, DocumentFileStatus::too_large, DocumentFileStatus::absent}) {
    auto seam = compose_dir();
    seam->set_decode_options(*text_decode_options("windows-1251"));
    seam->set_file_reader([status](std::string_view) { return DocumentFileRead{status, {}, EIO}; });
    EXPECT_EQ(seam->default_value(fs_node(*seam, "plain.txt"))->as_text(), "plain words")
        << static_cast<int>(status);
    EXPECT_EQ(seam->default_value(fs_node(*seam, "cp.csv")), std::nullopt) << "the tree's UTF-8 text has none";
  }
}

// A report asked of a graft made from the container's text is made then from
// the file; without a file the model root answers the name.
TEST(ComposedOperationsCounts, ReportOfAGraftMadeFromTheContainerText) {
  auto container = counting_container();
  const NodeId doc = container->add(0, "doc.txt", "some words");
  CountedCompose composed(container);
  EXPECT_EQ(composed.metadata(doc, "no such name"), std::nullopt);
  EXPECT_EQ(composed.decision_count(), 1u) << "an attribute the container lacks grafts the node";
  const Graft graft = *composed.graft_at(0);
  const Adapter& model = *graft.model.model;
  for (std::string_view name : model.metadata_names(model.root()))
    EXPECT_EQ(composed.metadata(doc, name).has_value(), model.metadata(model.root(), name).has_value()) << name;
}

TEST_F(ComposedOperations, ArchiveMembersAndReferencesOnceAJsonIsGrafted) {
  write("tables.zip", zip_bytes({{"a.csv", "k\n1\n"}, {"b.csv", "k\n2\n"}, {"c.json", "{\"k\": 3}"}}));
  auto composed = compose_zip("tables.zip");
  const std::vector<NodeId> members = composed->children(composed->root());
  ASSERT_EQ(members.size(), 3u);
  EXPECT_FALSE(composed->defines_references());
  EXPECT_EQ(composed->children(members[0]).size(), 1u);
  EXPECT_EQ(composed->children(members[1]).size(), 1u);
  EXPECT_FALSE(composed->defines_references()) << "the CSV models declare none";
  EXPECT_EQ(composed->children(members[2]).size(), 1u);
  EXPECT_TRUE(composed->defines_references());

  // A member's properties are the archive's (none); its size is the archive's.
  EXPECT_TRUE(composed->properties(members[2]).empty());
  ASSERT_TRUE(composed->metadata(members[2], "size").has_value());
  std::string composed_size, own_size;
  display_value(*composed->metadata(members[2], "size"), composed_size);
  display_value(*composed->inner().metadata(members[2], "size"), own_size);
  EXPECT_EQ(composed_size, own_size);
  EXPECT_TRUE(composed->origins(members[2]).records.empty()) << "an archive member has no origin";
  const NodeId k = composed->children(members[2]).at(0);
  EXPECT_TRUE(composed->origins(k).records.empty()) << "nor has a node inside it without one of its own";
  EXPECT_EQ(composed->origin(k).path, "/k");
}

TEST_F(ComposedOperations, LinksAndOriginsOverADirectory) {
  write("data/real.json", "{\"r\": 1}");
  const std::string outside = (dir_.parent_path() / ("nilvo-compose-outside-" + std::to_string(::getpid()) + ".json")).string();
  std::ofstream(outside) << "{\"o\": 2}";
  fs::create_symlink(dir_ / "data/real.json", dir_ / "link.json");
  fs::create_symlink(outside, dir_ / "away.json");
  auto composed = compose_dir();
  const NodeId real = fs_node(*composed, "data/real.json");
  const NodeId link = fs_node(*composed, "link.json");
  const NodeId away = fs_node(*composed, "away.json");

  EXPECT_EQ(composed->child_host(link), real);
  EXPECT_EQ(composed->links(link), (std::vector<Link>{{"target", real}}));
  EXPECT_EQ(composed->backlinks(real), (std::vector<Link>{{"target", link}}));
  const GraftDecision of_link = composed->graft_on_access(link);
  const GraftDecision of_real = composed->graft_on_access(real);
  ASSERT_TRUE(of_link.grafted && of_real.grafted);
  EXPECT_NE(of_link.slot, of_real.slot) << "the link has its own graft";
  EXPECT_EQ(composed->child_host(away), away);
  const NodeId o = composed->children_named(away, "o").at(0);
  EXPECT_EQ(composed->default_value(o)->as_int(), 2);
  fs::remove(outside);

  // A node inside the file: the file's path and time, marked as the file's.
  const NodeId r = composed->children_named(real, "r").at(0);
  const OriginRecord file = composed->inner().origin(real);
  const OriginRecord inside = composed->origin(r);
  EXPECT_EQ(inside.source, file.source);
  EXPECT_EQ(inside.path, "/r");
  ASSERT_TRUE(inside.instant.has_value());
  EXPECT_EQ(inside.instant, file.instant);
  EXPECT_EQ(inside.instant_from, 1);
  const OriginList listed = composed->origins(r);
  ASSERT_EQ(listed.records.size(), 1u);
  EXPECT_EQ(listed.records[0], inside);
  EXPECT_EQ(composed->origin(real), file) << "a container node keeps its own";

  // The composed root is the walk root: unnamed, attached.
  EXPECT_EQ(composed->root(), composed->inner().root());
  EXPECT_EQ(composed->name(composed->root()), std::nullopt);
  EXPECT_TRUE(composed->is_attached(composed->root()));
  EXPECT_EQ(composed->path_anchors(), composed->inner().path_anchors());
  EXPECT_EQ(composed->metadata_names(real).size(), 7u);
}

// Only leaves of the container are indexed, by their URL without a fragment,
// once; a hit is grafted.
TEST(ComposedOperationsCounts, AddressesThroughTheUrlIndex) {
  auto container = counting_container();
  const NodeId dir = container->add(0, "docs");
  const NodeId a = container->add(dir, "a.json", "{\"k\": 1}");
  const NodeId b = container->add(dir, "b.json", "{\"k\": 2}");
  CountedCompose composed(container);
  int asked = 0;
  composed.set_node_url([&](NodeId node) -> std::optional<std::string> {
    ++asked;
    if (node == a) return "https://example.org/a.json#top";
    if (node == b) return "https://example.org/a.json";  // met first (the last child is), so it keeps the URL
    return std::nullopt;
  });
  EXPECT_EQ(composed.resolve_address("https://example.org/a.json#top"), std::nullopt);
  EXPECT_EQ(composed.decision_count(), 0u);
  const int indexed = asked;
  EXPECT_EQ(indexed, 2);
  EXPECT_EQ(composed.resolve_address("https://example.org/a.json"), b);
  EXPECT_EQ(composed.decision_count(), 1u);
  EXPECT_TRUE(composed.graft_on_access(b).grafted);
  EXPECT_EQ(asked, indexed) << "built once";
}

}  // namespace
}  // namespace nilvo::compose_tests

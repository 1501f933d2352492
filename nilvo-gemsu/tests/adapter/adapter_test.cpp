// Gemsu documents as sources: opening, the node table, reference
// resolution, the operations and node paths, over small documents written
// by hand in the built-in definitions (and one definition file of a test's
// own beside its document).

#include "nilvo-gemsu/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace nilvo {
namespace {

namespace fs = std::filesystem;
using gemsu::GemsuBlock;
using gemsu::GemsuDocument;
using gemsu::GemsuInline;

// display appends to a string the caller supplies, so a fresh one is filled here and returned for
// use in streams and comparisons.
std::string shown(const GemsuBridgeError& error) {
  std::string out;
  error.display(out);
  return out;
}

GemsuAdapter opened(std::string_view text, std::string_view directory = "") {
  auto source = open_gemsu(text, directory);
  if (!source) {
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // with its cause and text, and the caller goes on with a tree built from an empty tasvu
    // document.
    ADD_FAILURE() << "opening failed: " << shown(source.error()) << "\n" << text;
    return build_gemsu_tree(GemsuDocument{"tasvu", {}, std::nullopt}, *gemsu::dialektos_by_name("", "tasvu"), "")
        .value();
  }
  return std::move(*source);
}

std::string refusal(std::string_view text, std::string_view directory = "", std::string_view name = "") {
  auto source = open_gemsu(text, directory, name);
  // A text that opens against expectation yields this word, so the caller's comparison fails with
  // a readable difference and error() is not asked of a success.
  if (source) return "opened";
  return shown(source.error());
}

// One line a node: its path, its kind word (or "root") and its text.
std::string listing(const GemsuAdapter& source) {
  std::string out;
  for (NodeId id = 0; id < source.node_count(); ++id) {
    const GemsuNode& node = *source.node(id);
    const std::string_view kind = gemsu_kind_word(node.kind);
    // The kind word is empty for the root, which prints as "root". A node holds only the place of
    // its text, so slice fetches the characters; line breaks in them are printed raw, and one
    // entry may therefore span several lines.
    out += std::to_string(id) + " " + gemsu_node_path(source, id) + " " + std::string(kind.empty() ? "root" : kind) +
           " {" + std::string(source.slice(node.text)) + "}\n";
  }
  return out;
}

std::string text_of(const std::optional<Value>& value) {
  if (!value) return "<none>";
  if (value->is(ValueTag::Boolean)) return value->as_bool() ? "true" : "false";
  return value->as_text();
}

// Joining the words with single spaces lets one comparison check which traits a node has and the
// order they come in.
std::string traits_of(const GemsuAdapter& source, NodeId id) {
  std::string out;
  for (const std::string& word : source.traits(id)) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The first node of the kind word.
NodeId first_of(const GemsuAdapter& source, std::string_view kind, std::size_t skip = 0) {
  // skip is counted down only on nodes of the right kind, because && stops before it on the
  // others. With skip 1 the first match lowers it to 0 and the second match is returned.
  for (NodeId id = 0; id < source.node_count(); ++id)
    if (gemsu_kind_word(source.node(id)->kind) == kind && skip-- == 0) return id;
  // The root's id is a valid one, so after this non-fatal failure the caller's later lookups still
  // run, though on the wrong node.
  ADD_FAILURE() << "no " << kind;
  return 0;
}

// The definition is looked up once and kept for the whole run, so the reference stays good across
// tests. A test that needs a changed definition takes a copy first.
const gemsu::Dialektos& tasvu() {
  static const gemsu::Dialektos definition = *gemsu::dialektos_by_name("", "tasvu");
  return definition;
}

GemsuInline text_inline(std::string text) { return GemsuInline{GemsuInline::Text{std::move(text)}}; }

GemsuBlock paragraph(std::string text) { return GemsuBlock{GemsuBlock::Paragraph{{text_inline(std::move(text))}}}; }

// A directory of the test's own under the system's temporary one.
fs::path scratch(std::string_view name) {
  // The process id keeps test processes that run side by side out of each other's files, and the
  // name does the same for tests within one process.
  const fs::path dir = fs::temp_directory_path() / ("nilvo-gemsu-" + std::to_string(::getpid()) + "-" + std::string(name));
  // Removal comes before creation so that files left by an earlier run under the same process id
  // cannot take part in a lookup.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write(const fs::path& path, std::string_view text) {
  // Binary mode keeps line ends as written on every platform. The temporary stream is destroyed at
  // the end of the statement, so the file is flushed and closed before anything opens it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(GemsuOpening, RefusalsShowTheirCause) {
  EXPECT_EQ(refusal("@@@!gemsu\n@=== x\n@* grammata *@\n===@\n"),
            "input is an gemsu dialektos definition, not a document");
  // refusal gives only the message, so the same text is opened again to check the variant that
  // callers branch on.
  auto definition = open_gemsu("@@@!gemsu\n@=== x\n@* grammata *@\n===@\n", "");
  ASSERT_FALSE(definition);
  EXPECT_EQ(definition.error().variant(), GemsuBridgeError::Variant::NotADocument);

  // A parse failure is the library's own display, at the path the parser was given.
  const std::string bad = "@@@!tasvu\n@@@x\n";
  auto library = gemsu::parse_gemsu_text(bad, "<memory>.gvx");
  ASSERT_FALSE(library);
  std::string expected;
  library.error().display(expected);
  EXPECT_EQ(refusal(bad), expected);
  EXPECT_EQ(refusal(bad), "<memory>.gvx:2:1: undefined sim `@@@x`");
  EXPECT_EQ(refusal(bad, "d"), "d/<memory>.gvx:2:1: undefined sim `@@@x`");
  EXPECT_EQ(refusal(bad, "d/"), "d/<memory>.gvx:2:1: undefined sim `@@@x`");
  // A text read from a file is shown by the file's name as given.
  EXPECT_EQ(refusal(bad, "d", "d/doc.gvx"), "d/doc.gvx:2:1: undefined sim `@@@x`");
  // A given name is shown whole and the directory is not added to it: with directory "d" and name
  // "d/doc.gvx" the call above must not show "d/d/doc.gvx".
  EXPECT_EQ(refusal(bad, "", "doc.gvx"), "doc.gvx:2:1: undefined sim `@@@x`");
  // A definition that cannot be found is reported by its name alone, with no path or position
  // before it.
  EXPECT_EQ(refusal("@@@!gv-missing\nx\n"), "cannot resolve dialektos `gv-missing`: no local .lektos/.dia file");
}

TEST(GemsuOpening, AnEmptyDocumentIsItsRoot) {
  // Even with no blocks the tree has node 0. Its default value is an empty text, not an absent
  // one.
  const GemsuAdapter empty = opened("@@@!tasvu\n");
  EXPECT_EQ(empty.node_count(), 1U);
  EXPECT_EQ(text_of(empty.default_value(0)), "");
  EXPECT_TRUE(empty.children(0).empty());
  EXPECT_EQ(gemsu_node_path(empty, 0), "/");
}

// A definition file beside the document is found whatever the working
// directory; a declared name that would climb out of it never becomes a path.
TEST(GemsuOpening, DefinitionsLoadFromTheDocumentsDirectory) {
  const fs::path dir = scratch("beside");
  // The definition declares one sim with the symbol "!" and the name "aside"; the quoted remark is
  // what later comes back as its short-desc.
  write(dir / "mine.dia", "@@@!gemsu\n@=== aside\n@! grammata !@\n@\"a remark\"@\n===@\n");
  fs::create_directories(dir / "sub");
  // This file lies one level above "sub", so "../x" seen from there points at a file that exists.
  // The refusal below therefore comes from the form of the name, not from a failed search.
  write(dir / "x.dia", "@@@!gemsu\n@=== aside\n@! grammata !@\n===@\n");
  // If the tests ran inside this directory, the lookup could succeed through the working directory
  // and prove nothing about the directory argument.
  ASSERT_NE(fs::current_path(), dir);
  const GemsuAdapter mine = opened("@@@!mine\nSee @! this !@.\n", dir.string());
  EXPECT_EQ(mine.dialect(), "mine");
  const NodeId aside = first_of(mine, "endo");
  EXPECT_EQ(mine.name(aside), "aside");
  EXPECT_EQ(text_of(mine.metadata(aside, "short-desc")), "a remark");
  // The same declared name fails once no directory is passed, which shows that the opening above
  // relied on it.
  EXPECT_EQ(refusal("@@@!mine\nx\n"), "cannot resolve dialektos `mine`: no local .lektos/.dia file");
  EXPECT_EQ(refusal("@@@!../x\nSee @! this !@.\n", (dir / "sub").string()),
            (dir / "sub").string() + "/<memory>.gvx:1:1: invalid dialektos declaration: ../x");
  // An englossis name is looked up the same way: "x" beside the document
  // loads, "../x" from below it does not, and its children keep the
  // enclosing definition.
  for (const auto& [name, directory, sim] :
       {std::tuple{"x", dir.string(), "aside"}, std::tuple{"../x", (dir / "sub").string(), "!"}}) {
    // The document is made anew on each pass because it is moved into the builder. Its sim "!"
    // tells the two outcomes apart: x.dia names it "aside", while under tasvu the node is named by
    // the bare symbol.
    GemsuDocument document{"tasvu", {}, std::nullopt};
    GemsuBlock::Englossis englossis{name, {}, {}};
    englossis.blocks.push_back(
        GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Simmere{"!", {text_inline("x")}}}}}});
    document.blocks.push_back(GemsuBlock{std::move(englossis)});
    auto built = build_gemsu_tree(std::move(document), tasvu(), directory);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->name(first_of(*built, "endo")), sim) << name;
  }
  fs::remove_all(dir);
}

TEST(GemsuOpening, EnglossisDefinitions) {
  // Naming the document's own definition reuses it: a definition named like
  // a built-in one, but not it, keeps its own sim names.
  gemsu::Dialektos own = tasvu();
  // The new name marks this copy of the definition. Had the englossis looked up "tasvu" by name,
  // the sim would carry the built-in name and not "bold".
  own.sims.at("*").name = "bold";
  GemsuDocument inside{"tasvu", {}, std::nullopt};
  GemsuBlock::Englossis englossis{"tasvu", {}, {}};
  englossis.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Simmere{"*", {text_inline("x")}}}}}});
  inside.blocks.push_back(GemsuBlock{englossis});
  auto reused = build_gemsu_tree(inside, own, "");
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->name(first_of(*reused, "endo")), "bold");

  // An unknown one still gives its children, walked under the enclosing one.
  GemsuDocument unknown{"tasvu", {}, std::nullopt};
  GemsuBlock::Englossis other{"nosuch-definition", {}, {}};
  other.blocks.push_back(paragraph("Hello."));
  unknown.blocks.push_back(GemsuBlock{other});
  // An unresolvable name inside a document is no error, unlike one in the opening declaration: the
  // englossis node stays, its paragraph becomes node 2, and the name remains readable through
  // "dialect".
  auto walked = build_gemsu_tree(unknown, tasvu(), "");
  ASSERT_TRUE(walked);
  EXPECT_EQ(listing(*walked),
            "0 / root {Hello.}\n1 /englossis englossis {Hello.}\n2 /englossis/paragraph paragraph {Hello.}\n");
  EXPECT_EQ(text_of(walked->property(1, "dialect")), "nosuch-definition");

  // Parsed, an englossis under another built-in definition takes its names.
  const GemsuAdapter poem = opened("@@@!tasvu\n@@@!(gv-poesia)\n@~ Song\nla la\n~@\n!@@@(en)\n");
  // The outer document is tasvu, but "@~" stands inside the gv-poesia englossis, so the name
  // "verse" can only come from the inner definition.
  EXPECT_EQ(poem.name(first_of(poem, "stichoi")), "verse");
}

// Deeper than the walk takes fails with the library's error, not the stack.
TEST(GemsuOpening, DeepTreesFailOpening) {
  GemsuBlock deep = paragraph("core");
  // The nest is built from the inside out, ten levels past the limit. Building it by hand means
  // that only the tree walk is tried, with no parser involved.
  for (std::size_t k = 0; k < max_build_depth + 10; ++k) {
    GemsuBlock::Diaphane around;
    // Moving hands over the chain built so far; copying would duplicate every inner level again at
    // each step.
    around.blocks.push_back(std::move(deep));
    deep = GemsuBlock{std::move(around)};
  }
  GemsuDocument document{"tasvu", {}, std::nullopt};
  document.blocks.push_back(std::move(deep));
  auto built = build_gemsu_tree(std::move(document), tasvu(), "");
  ASSERT_FALSE(built);
  std::string message;
  built.error().display(message);
  EXPECT_EQ(message, "nesting exceeds " + std::to_string(max_build_depth) + " levels");
}

TEST(GemsuNodeTable, BuiltTrees) {
  // Each case pairs a source text with its whole expected listing, so a change in ids, order,
  // paths or text shows up at once; what labels the failure.
  struct Case {
    const char* what;
    std::string text;
    std::string listing;
  };
  // Inline texts are joined exactly as written, blocks with a line break. "Body ", " em " and "
  // end." therefore give "Body  em  end." with two spaces on each side. A path step gets a number
  // only where siblings share its name: a lone strophe is "strophe", two are "strophe[1]" and
  // "strophe[2]". In the case with the empty line, the strophe reads "a", an empty line, "b",
  // while the stichoi and the root drop that line.
  const Case cases[] = {
      {"ids in pre-order; text inlines are no nodes",
       "@@@!vendasorik\n@# Intro\nBody @/ em /@ end.\n#@(intro)\n\nAfter.\n",
       "0 / root {Intro\nBody  em  end.\nAfter.}\n"
       "1 /section(intro) para {Intro\nBody  em  end.}\n"
       "2 /section(intro)/lemma lemma {Intro}\n"
       "3 /section(intro)/paragraph paragraph {Body  em  end.}\n"
       "4 /section(intro)/paragraph/emphasis endo { em }\n"
       "5 /paragraph paragraph {After.}\n"},
      {"a sim without lemma has no lemma group", "@@@!vendasorik\n@_\ninside\n_@\n",
       "0 / root {inside}\n1 /container para {inside}\n2 /container/paragraph paragraph {inside}\n"},
      {"verse: the stichoi's text is its lines, each strophe keeps its own",
       "@@@!gv-poesia\n@~\na\nb\n\nc\nd\n~@\n",
       "0 / root {a\nb\nc\nd}\n1 /verse stichoi {a\nb\nc\nd}\n"
       "2 /verse/strophe[1] strophe {a\nb}\n3 /verse/strophe[1]/stichos[1] stichos {a}\n"
       "4 /verse/strophe[1]/stichos[2] stichos {b}\n5 /verse/strophe[2] strophe {c\nd}\n"
       "6 /verse/strophe[2]/stichos[1] stichos {c}\n7 /verse/strophe[2]/stichos[2] stichos {d}\n"},
      {"an empty line stays in its strophe's text only",
       "@@@!vendasorik\n@~ Song\na\n@?~(x)\nb\n~@ 1820\n",
       "0 / root {Song\na\nb\n1820}\n1 /verse stichoi {Song\na\nb\n1820}\n2 /verse/lemma lemma {Song}\n"
       "3 /verse/strophe strophe {a\n\nb}\n4 /verse/strophe/stichos[1] stichos {a}\n"
       "5 /verse/strophe/stichos[2] stichos {}\n6 /verse/strophe/stichos[2]/paradosis mono {}\n"
       "7 /verse/strophe/stichos[3] stichos {b}\n8 /verse/hypograph hypograph {1820}\n"},
      {"core verse is named stichoi", "@@@!tasvu\n@@@= Untitled\none\n\ntwo\n=@@@ 1820\n",
       "0 / root {Untitled\none\ntwo\n1820}\n1 /stichoi stichoi {Untitled\none\ntwo\n1820}\n"
       "2 /stichoi/lemma lemma {Untitled}\n3 /stichoi/strophe[1] strophe {one}\n"
       "4 /stichoi/strophe[1]/stichos stichos {one}\n5 /stichoi/strophe[2] strophe {two}\n"
       "6 /stichoi/strophe[2]/stichos stichos {two}\n7 /stichoi/hypograph hypograph {1820}\n"},
      {"core forms", "@@@!tasvu\n@@@\"\n  fn main() {}\n\"@@@.rust\n@@@(other.gvx)\n@@@@(fig\\ 1.png)\n"
       "@@@:\nSaid once.\n:@@@(motto)\n@@@(:motto:)\n",
       "0 / root {  fn main() {}\n\nSaid once.}\n1 /verbatim verbatim {  fn main() {}\n}\n2 /anaphor anaphor {}\n"
       "3 /enmedia enmedia {}\n4 /axioma(motto) axioma {Said once.}\n5 /axioma(motto)/paragraph paragraph {Said once.}\n"
       "6 /axioma-ref axioma-ref {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listing(opened(c.text)), c.listing);
  }

  // The rows are picked by position: 4 is the core verse and 1 the container without a lemma, so
  // reordering the table changes what is checked here. Core verse has no sim behind it, hence no
  // symbol, form or sim_info.
  const GemsuAdapter core = opened(cases[4].text);
  EXPECT_FALSE(core.property(1, "symbol"));
  EXPECT_FALSE(core.metadata(1, "form"));
  EXPECT_EQ(core.sim_info(*core.node(1)), nullptr);
  const GemsuAdapter container = opened(cases[1].text);
  EXPECT_FALSE(container.property(1, "lemma"));
  EXPECT_EQ(text_of(container.metadata(1, "form")), "para");
  // The paragraph holds only a text inline, and those are not nodes.
  EXPECT_TRUE(container.children(2).empty());

  // A symbol the definition does not declare names its node, with no form.
  GemsuDocument undeclared{"tasvu", {}, std::nullopt};
  undeclared.blocks.push_back(
      GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Simmere{"~~", {text_inline("x")}}}}}});
  auto built = build_gemsu_tree(undeclared, tasvu(), "");
  ASSERT_TRUE(built);
  // The root is 0, the paragraph 1 and the sim 2, so the id written as 3 - 1 below is the sim
  // again. It refers to nothing, so "resolved" is absent for it and not false.
  EXPECT_EQ(built->name(2), "~~");
  EXPECT_EQ(text_of(built->property(2, "symbol")), "~~");
  EXPECT_FALSE(built->metadata(2, "form"));
  EXPECT_FALSE(built->metadata(2, "bracket-matching"));
  EXPECT_EQ(text_of(built->metadata(3 - 1, "resolved")), "<none>");

  // Nested texts share one buffer: 200 levels of emphasis around 1000 bytes
  // cost the text once, not once per level.
  std::string nested = "@@@!tasvu\n";
  for (int k = 0; k < 200; ++k) nested += "@/ ";
  nested += std::string(1000, 'x');
  for (int k = 0; k < 200; ++k) nested += " /@";
  const GemsuAdapter deep = opened(nested + "\n");
  // The root, one paragraph and 200 emphases make 202 nodes, the innermost being id 201.
  EXPECT_EQ(deep.node_count(), 202U);
  EXPECT_EQ(deep.slice(deep.node(201)->text).size(), 1002U);  // the spaces inside its marks
  // Each level adds one space after its opening mark and one before its closing mark, so the
  // paragraph spans 1000 + 400 = 1400 bytes. Separate copies would come to more than 200,000, far
  // over the bound on the next line.
  EXPECT_EQ(deep.slice(deep.node(1)->text).size(), 1000U + 2 * 200);
  EXPECT_LT(deep.buffer_size(), 1500U);

  // One declaration kept per distinct symbol, however many nodes use it.
  const GemsuAdapter many = opened("@@@!tasvu\n@/ a /@ @/ b /@ @* c *@ @/ d /@ @* e *@\n");
  // The root, the paragraph and five sims make seven nodes, but only "/" and "*" are in use, so
  // two declarations are kept.
  EXPECT_EQ(many.node_count(), 7U);
  EXPECT_EQ(many.declaration_count(), 2U);
}

TEST(GemsuResolution, References) {
  // The first node of an onym wins, for the index and every reference.
  const GemsuAdapter twice = opened("@@@!tasvu\n@# A\nx\n#@(dup)\n\n@# B\ny\n#@(dup)\n\nSee @#(dup).\n");
  EXPECT_EQ(twice.onym_node("dup"), NodeId{1});
  const NodeId see = first_of(twice, "deixis");
  ASSERT_EQ(twice.links(see).size(), 1U);
  EXPECT_EQ(twice.links(see)[0], (Link{"section", 1}));
  // A resolved reference shows its target's lemma; the later section with the same onym, "B", must
  // not appear.
  EXPECT_EQ(text_of(twice.default_value(see)), "A");

  const GemsuAdapter axiomas = opened("@@@!tasvu\n@@@:\nOne.\n:@@@(ax)\n@@@:\nTwo.\n:@@@(ax)\n@@@(:ax:)\n");
  const NodeId ref = first_of(axiomas, "axioma-ref");
  EXPECT_EQ(axiomas.links(ref), (std::vector<Link>{{"axioma", first_of(axiomas, "axioma")}}));
  // An axioma has no lemma here, so the reference shows its text, again that of the first one
  // declared.
  EXPECT_EQ(text_of(axiomas.default_value(ref)), "One.");

  // A deixis before its onym resolves; the target is noted.
  const GemsuAdapter ahead = opened("@@@!tasvu\nSee @#(intro).\n\n@# Intro\nx\n#@(intro)\n");
  const NodeId deixis = first_of(ahead, "deixis");
  const NodeId section = first_of(ahead, "para");
  EXPECT_EQ(traits_of(ahead, deixis), "inline deixis ref");
  EXPECT_EQ(text_of(ahead.default_value(deixis)), "Intro");
  EXPECT_EQ(text_of(ahead.metadata(deixis, "resolved")), "true");
  EXPECT_EQ(ahead.links(deixis), (std::vector<Link>{{"section", section}}));
  // A backlink carries the same link name as the forward link, with the referring node at its
  // other end.
  EXPECT_EQ(ahead.backlinks(section), (std::vector<Link>{{"section", deixis}}));
  EXPECT_EQ(traits_of(ahead, section), "block para target note noted");
  // Steps that name no property take the one reference.
  EXPECT_EQ(ahead.reference_property(deixis), "target");
  EXPECT_EQ(ahead.resolve(deixis, "target", std::nullopt), section);
  EXPECT_FALSE(ahead.reference_property(section));
  EXPECT_EQ(ahead.referrers_of(section, std::nullopt, std::nullopt), std::vector<NodeId>{deixis});
  EXPECT_EQ(ahead.referrers_of(section, "target", "section"), std::vector<NodeId>{deixis});
  // No referrer under a link name gives an empty list, whereas a property that is no reference,
  // such as "lemma", gives no answer at all. Callers can tell the two apart.
  EXPECT_EQ(ahead.referrers_of(section, std::nullopt, "cite"), std::vector<NodeId>{});
  EXPECT_FALSE(ahead.referrers_of(section, "lemma", std::nullopt));

  // A mono sim with a keyword of its own refers only after the onym's node,
  // yet follows "param" to it either way.
  const GemsuAdapter monos = opened("@@@!vendasorik\nSee @?~(intro) then\n\n@# Intro\nx\n#@(intro)\n\nAnd @?~(intro).\n");
  const NodeId before = first_of(monos, "mono");
  const NodeId after = first_of(monos, "mono", 1);
  const NodeId intro = first_of(monos, "para");
  // The mono ahead of the section gets neither the ref trait nor a link, and shows its own
  // parameter "intro". The one after the section is linked and shows the lemma "Intro".
  EXPECT_EQ(traits_of(monos, before), "mono mono");
  EXPECT_EQ(traits_of(monos, after), "mono mono ref");
  EXPECT_TRUE(monos.links(before).empty());
  EXPECT_EQ(monos.links(after), (std::vector<Link>{{"paradosis", intro}}));
  EXPECT_EQ(text_of(monos.default_value(before)), "intro");
  EXPECT_EQ(text_of(monos.default_value(after)), "Intro");
  for (NodeId mono : {before, after}) {
    // The last argument filters by the target's name: none or "*" accepts the section, "section"
    // matches it, and "paragraph" rejects it. "text" fails because it names no reference.
    EXPECT_EQ(monos.resolve(mono, "param", std::nullopt), intro);
    EXPECT_EQ(monos.resolve(mono, "param", "section"), intro);
    EXPECT_EQ(monos.resolve(mono, "target", "*"), intro);
    EXPECT_FALSE(monos.resolve(mono, "param", "paragraph"));
    EXPECT_FALSE(monos.resolve(mono, "text", std::nullopt));
  }
  // Following a node's own onym leads back to that node.
  EXPECT_EQ(monos.resolve(intro, "onym", std::nullopt), intro);

  // An anaphor is never looked up, and never dangling.
  const GemsuAdapter anaphor = opened("@@@!tasvu\n@@@(other.gvx)\n");
  // It carries ref without dangling and reads as unresolved, so "resolved" alone does not mark a
  // broken reference; the deixis below has the dangling trait as well.
  EXPECT_EQ(traits_of(anaphor, 1), "block anaphor ref");
  EXPECT_EQ(text_of(anaphor.default_value(1)), "other.gvx");
  EXPECT_EQ(text_of(anaphor.metadata(1, "resolved")), "false");

  // A deixis that finds nothing.
  const GemsuAdapter dangling = opened("@@@!tasvu\nSee @#(nowhere).\n");
  const NodeId lost = first_of(dangling, "deixis");
  EXPECT_EQ(traits_of(dangling, lost), "inline deixis ref dangling");
  // With no target to show, the value falls back to the name as written.
  EXPECT_EQ(text_of(dangling.default_value(lost)), "nowhere");
  EXPECT_EQ(text_of(dangling.property(lost, "target")), "nowhere");
  EXPECT_EQ(text_of(dangling.metadata(lost, "resolved")), "false");
  EXPECT_TRUE(dangling.links(lost).empty());

  // Citation keys: the lemmas of a bibliography's entries, trimmed; the first wins.
  GemsuDocument cited{"vendasorik", {}, std::nullopt};
  cited.blocks.push_back(
      GemsuBlock{GemsuBlock::Paragraph{{text_inline("See "), gemsu::make_monosim(">[", "knuth84")}}});
  GemsuBlock::Englossis bibliography{"fendoquestil", {}, {}};
  // Trimmed, the second key equals the first, so the two entries compete for one citation. The
  // first takes the link and the second ends up with no backlinks.
  for (const char* key : {"knuth84", " knuth84\t"}) {
    GemsuBlock::Simmere entry{"&"};
    entry.lemma.push_back(text_inline(key));
    entry.grammata.push_back(paragraph("TeX"));
    bibliography.blocks.push_back(GemsuBlock{std::move(entry)});
  }
  cited.blocks.push_back(GemsuBlock{std::move(bibliography)});
  const gemsu::Dialektos vendasorik = *gemsu::dialektos_by_name("", "vendasorik");
  auto with_keys = build_gemsu_tree(cited, vendasorik, "");
  ASSERT_TRUE(with_keys);
  const NodeId cite = first_of(*with_keys, "mono");
  const NodeId first_entry = first_of(*with_keys, "para");
  EXPECT_EQ(with_keys->name(first_entry), "entry");
  // The citation stands before the bibliography and still links, unlike the mono with its own
  // keyword above, which needs its target to come first.
  EXPECT_EQ(with_keys->links(cite), (std::vector<Link>{{"cite", first_entry}}));
  EXPECT_EQ(with_keys->backlinks(first_of(*with_keys, "para", 1)), std::vector<Link>{});
  EXPECT_EQ(traits_of(*with_keys, cite), "mono mono ref");
}

TEST(GemsuOperations, PropertiesTraitsAndAttributes) {
  const GemsuAdapter doc = opened("@@@!vendasorik@1.2\nPage @(\"page:12\").recto here.\n\n@@@\"\nx\n\"@@@.rust.long\n");
  EXPECT_FALSE(doc.name(0));
  EXPECT_FALSE(doc.parent(0));
  EXPECT_TRUE(doc.traits(0).empty());
  EXPECT_EQ(text_of(doc.property(0, "dialect")), "vendasorik");
  EXPECT_EQ(text_of(doc.metadata(0, "dialect")), "vendasorik");
  EXPECT_EQ(text_of(doc.metadata(0, "dialect-version")), "1.2");
  EXPECT_EQ(text_of(doc.property(1, "dialect")), "<none>");
  const NodeId milestone = first_of(doc, "milestone");
  // The quoted reference splits at the colon into scheme "page" and value "12", and the genos
  // after the dot joins the end of the traits.
  EXPECT_EQ(traits_of(doc, milestone), "inline milestone target recto");
  EXPECT_EQ(text_of(doc.property(milestone, "scheme")), "page");
  EXPECT_EQ(text_of(doc.property(milestone, "value")), "12");
  const NodeId verbatim = first_of(doc, "verbatim");
  EXPECT_EQ(traits_of(doc, verbatim), "verbatim rust long");
  // The first genos serves as the language, yet both "rust" and "long" remain traits. The class
  // word of this node is "verbatim", so "block" is not among them.
  EXPECT_EQ(text_of(doc.metadata(verbatim, "lang")), "rust");
  EXPECT_TRUE(doc.has_trait(verbatim, "long"));
  EXPECT_FALSE(doc.has_trait(verbatim, "block"));
  EXPECT_FALSE(doc.has_trait(verbatim, ""));
  // Always a list for "genoses", always a text for "text".
  const std::optional<Value> none = doc.property(1, "genoses");
  ASSERT_TRUE(none && none->is(ValueTag::List));
  EXPECT_TRUE(none->as_list().empty());
  ASSERT_TRUE(doc.property(milestone, "text"));
  EXPECT_EQ(text_of(doc.property(milestone, "text")), "");
  EXPECT_EQ(doc.property(verbatim, "genoses")->as_list().size(), 2U);

  // Traits in their order: class, kind, target, note, noted, autonym, genoses.
  const GemsuAdapter entry = opened("@@@!brudenswak\n@! word\nA sense.\n!@.rare\n\nSee @!(word).\n");
  const NodeId head = first_of(entry, "para");
  // No onym is written on the entry: its lemma "word" serves as one, which the autonym trait
  // marks, and the reference after it makes the entry noted.
  EXPECT_EQ(traits_of(entry, head), "block para target note noted autonym rare");
  EXPECT_EQ(text_of(entry.property(head, "onym")), "word");
  EXPECT_EQ(text_of(entry.property(head, "sim")), "entry");
  EXPECT_EQ(text_of(entry.property(head, "symbol")), "!");
  EXPECT_EQ(text_of(entry.metadata(head, "form")), "para");
  EXPECT_EQ(text_of(entry.metadata(head, "bracket-matching")), "true");
  EXPECT_EQ(text_of(entry.metadata(head, "keyword")), "<none>");
  // Only a phrase of each description is looked for, so other wording in the definition can change
  // without breaking the test.
  EXPECT_NE(text_of(entry.metadata(head, "short-desc")).find("dictionary entry"), std::string::npos);
  EXPECT_NE(text_of(entry.metadata(head, "long-desc")).find("homograph numbers"), std::string::npos);
  // The reference is written with the entry's own symbol, so it reports that sim's form even
  // though the node itself is an inline deixis.
  EXPECT_EQ(text_of(entry.metadata(first_of(entry, "deixis"), "form")), "para");

  // Names are exact.
  EXPECT_EQ(text_of(entry.property(head, "lemma")), "word");
  EXPECT_EQ(text_of(entry.property(head, "title")), "word");
  EXPECT_FALSE(entry.property(head, "LEMMA"));
  EXPECT_FALSE(entry.property(head, "lemma "));
  EXPECT_FALSE(entry.metadata(head, "Form"));

  // The body: the text less the lemma and hypograph lines.
  const GemsuAdapter block = opened("@@@!gv-tei\n@_ Head\nBody text.\n_@ Hyp\n");
  EXPECT_EQ(text_of(block.property(1, "text")), "Head\nBody text.\nHyp");
  // "Head" and "Hyp" stand on the first and last lines of the text, and taking both away leaves
  // the body. "body" and "grammata" give the same result.
  EXPECT_EQ(text_of(block.property(1, "body")), "Body text.");
  EXPECT_EQ(text_of(block.property(1, "grammata")), "Body text.");
  EXPECT_EQ(text_of(block.property(1, "attribution")), "Hyp");
  GemsuDocument spaces{"tasvu", {}, std::nullopt};
  GemsuBlock::Simmere quote{"\""};
  quote.grammata.push_back(paragraph("   "));
  quote.hypograph.push_back(text_inline("Someone"));
  spaces.blocks.push_back(GemsuBlock{std::move(quote)});
  auto blank = build_gemsu_tree(spaces, tasvu(), "");
  ASSERT_TRUE(blank);
  EXPECT_EQ(text_of(blank->property(1, "text")), "   \nSomeone");
  // A body of nothing but blanks counts as absent, while "text" keeps the three spaces.
  EXPECT_FALSE(blank->property(1, "body"));

  // A taxis past the signed range reads as the nearest Float, never wrapped.
  GemsuDocument numbered{"tasvu", {}, std::nullopt};
  for (std::uint64_t n : {std::uint64_t{5}, std::numeric_limits<std::uint64_t>::max()}) {
    GemsuBlock::Simmere section{"#"};
    section.taxis = gemsu::Taxis::numbered(n);
    section.lemma.push_back(text_inline("T"));
    numbered.blocks.push_back(GemsuBlock{std::move(section)});
  }
  auto taxes = build_gemsu_tree(numbered, tasvu(), "");
  ASSERT_TRUE(taxes);
  const NodeId low = taxes->children(0)[0];
  const NodeId high = taxes->children(0)[1];
  ASSERT_TRUE(taxes->property(low, "ord")->is(ValueTag::Integer));
  EXPECT_EQ(taxes->property(low, "taxis")->as_int(), 5);
  ASSERT_TRUE(taxes->property(high, "ord")->is(ValueTag::Float));
  // The largest unsigned value, 2^64 - 1, has no exact double. Both it and this literal round to
  // 2^64, so the exact comparison holds.
  EXPECT_EQ(taxes->property(high, "ord")->as_float(), 18446744073709551615.0);
}

// An id the source never issued answers none, empty or false.
TEST(GemsuOperations, ForeignIdsAnswerNothing) {
  const GemsuAdapter doc = opened("@@@!tasvu\nSee @#(x) and @/ y /@.\n\n@# X\nz\n#@(x)\n");
  // The ids are the first one past the end, one whose low 32 bits are zero, and the largest. Cut
  // to 32 bits, the middle one would turn into 0 and wrongly answer as the root.
  for (NodeId id : {NodeId{doc.node_count()}, NodeId{1} << 40, ~NodeId{0}}) {
    EXPECT_TRUE(doc.children(id).empty());
    EXPECT_FALSE(doc.name(id));
    EXPECT_FALSE(doc.parent(id));
    EXPECT_TRUE(doc.traits(id).empty());
    EXPECT_FALSE(doc.property(id, "text"));
    EXPECT_FALSE(doc.property(id, "genoses"));
    EXPECT_TRUE(doc.children_named(id, "paragraph").empty());
    EXPECT_FALSE(doc.name_is(id, "paragraph"));
    EXPECT_FALSE(doc.has_trait(id, "block"));
    EXPECT_FALSE(doc.default_value(id));
    EXPECT_FALSE(doc.metadata(id, "dialect"));
    EXPECT_TRUE(doc.links(id).empty());
    EXPECT_TRUE(doc.backlinks(id).empty());
    EXPECT_FALSE(doc.resolve(id, "param", std::nullopt));
    EXPECT_FALSE(doc.is_attached(id));
    // The path of a foreign id equals the root's, so a path alone does not show that an id is
    // valid.
    EXPECT_EQ(gemsu_node_path(doc, id), "/");
  }
}

TEST(GemsuPaths, NamesPlacesAndOnyms) {
  const GemsuAdapter two = opened("@@@!tasvu\nOne.\n\nTwo.\n\n@# A\nx\n\ny\n#@(intro)\n\n@# B\nz\n#@\n");
  const std::vector<NodeId> top = two.children(0);
  ASSERT_EQ(top.size(), 4U);
  EXPECT_EQ(gemsu_node_path(two, top[0]), "/paragraph[1]");
  EXPECT_EQ(gemsu_node_path(two, top[1]), "/paragraph[2]");
  EXPECT_EQ(gemsu_node_path(two, top[2]), "/section(intro)");
  // The second section closes without an onym and is named by its place. The first counts towards
  // that number although its own path shows the onym, hence 2 and not 1.
  EXPECT_EQ(gemsu_node_path(two, top[3]), "/section[2]");
  // Vector positions start at 0 and path numbers at 1, so at(1) is "paragraph[2]". The section's
  // lemma is a child too, but only siblings of the same name are counted.
  EXPECT_EQ(gemsu_node_path(two, two.children_named(top[2], "paragraph").at(1)), "/section(intro)/paragraph[2]");
  EXPECT_EQ(gemsu_node_path(two, 0), "/");
  const GemsuAdapter lone = opened("@@@!tasvu\nOnly.\n");
  EXPECT_EQ(gemsu_node_path(lone, 1), "/paragraph");
}

}  // namespace
}  // namespace nilvo

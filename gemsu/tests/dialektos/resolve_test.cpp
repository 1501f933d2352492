/*
 * Checks how a named definition is resolved: found among local files or built-ins, read, parsed,
 * and completed with its imports and glossae. Most tests put texts into a MemoryResolver and
 * resolve by name through it; CountingResolver wraps one to show how often a text is read or the
 * names are listed. Tests of file access use TempDir and a real folder instead, through FsResolver
 * or dialektos_by_name. outcome turns a result into text, so error messages, with the file and
 * position they name, are compared whole.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nilvo::gemsu {
namespace {

// A success has a fixed word of its own, so one comparison covers both cases and a failed
// assertion prints the error.
std::string outcome(const Result<Dialektos>& result) { return result ? "resolved" : result.error().message(); }

// Counts the reads of each name, so a test sees what was compiled how often.
class CountingResolver final : public SourceResolver {
 public:
  explicit CountingResolver(MemoryResolver inner) : inner_(std::move(inner)) {}
  Result<std::optional<std::string>> read(std::string_view name) const override {
    // Counted before the inner resolver answers, so a request for an absent name counts too.
    ++reads_[std::string(name)];
    return inner_.read(name);
  }
  std::vector<std::string> list() const override {
    ++lists_;
    return inner_.list();
  }
  int reads(const std::string& name) const { return reads_.contains(name) ? reads_.at(name) : 0; }
  int lists() const { return lists_; }

 private:
  MemoryResolver inner_;
  mutable std::map<std::string, int> reads_;
  mutable int lists_ = 0;
};

// A folder of its own for one test, deleted with all its content when the object goes. It must
// outlive the resolvers that read from it, so the tests declare it first.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer; path_ takes a copy of
    // the result before pattern is gone.
    std::string pattern = ::testing::TempDir() + "gemsu-resolve-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path_ + "/" + name).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // write returns. Binary mode keeps the bytes as given, even ill-formed UTF-8.
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

const std::string header = "@@@!gemsu\n";
std::string endo(const std::string& name, const std::string& symbol, const std::string& closing) {
  return "@=== " + name + "\n@" + symbol + " grammata " + closing + "@\n===@\n";
}

TEST(Imports, CopySimsGlossaeAndVocabularies) {
  MemoryResolver texts;
  // Three sims and two vocabularies: "::" names "words", and nothing names "other". The difference
  // shows which vocabularies an import brings along.
  texts.insert("src.lektos", header + endo("star", "*", "*") + endo("slash", "/", "/") +
                                 "@=== term\n@:: lemma=words\ngrammata\n::@\n===@\n" + "@==% words\nw: word\n%==@\n" +
                                 "@==% other\no: oo\n%==@\n");
  texts.insert("src.en.glossa", "@@@!gemsu-glossa\n@=src=>en\n@/ oblique\n@* asterisk\n");
  {
    // "/" under "*": its translation moves only where "*" has none yet.
    auto d = dialektos_by_name_with(texts, "t");
    EXPECT_EQ(outcome(d), "cannot resolve dialektos `t`: no local .lektos/.dia file");
  }
  MemoryResolver with_child = texts;
  with_child.insert("t.lektos", header + "@@::src@2::/ *\n");
  auto single = dialektos_by_name_with(with_child, "t");
  ASSERT_TRUE(single) << outcome(single);
  EXPECT_EQ(single->sims.size(), 1u);
  // The sim of "/" now stands under "*", and its translation "oblique" moves with it. The source's
  // own "*" was not imported, so "asterisk" must not appear.
  EXPECT_EQ(single->sims.at("*").name, "slash");
  EXPECT_EQ(single->glossae.at("en").at("*"), "oblique");
  EXPECT_TRUE(single->vocabularies.empty());  // the sim names no vocabulary
  ASSERT_EQ(single->imports.size(), 1u);
  EXPECT_EQ(single->imports[0].source, "src");
  EXPECT_EQ(single->imports[0].kind, ImportMode::Single);
  EXPECT_EQ(single->imports[0].alias, "*");

  // An own translation of "*" is kept.
  MemoryResolver kept = texts;
  kept.insert("t.lektos", header + "@@::src::/ *\n");
  kept.insert("t.en.glossa", "@@@!gemsu-glossa\n@=t=>en\n@* star\n");
  auto own = dialektos_by_name_with(kept, "t");
  ASSERT_TRUE(own) << outcome(own);
  EXPECT_EQ(own->glossae.at("en").at("*"), "star");

  MemoryResolver picked = texts;
  // The bracketed list picks sims by symbol, and an empty list copies none. The language "en"
  // still gets an entry, though an empty one, since "::" has no translation.
  picked.insert("t.lektos", header + "@@::src::[::]\n@@::src::[]\n");
  auto only = dialektos_by_name_with(picked, "t");
  ASSERT_TRUE(only) << outcome(only);
  EXPECT_EQ(only->sims.size(), 1u);
  EXPECT_EQ(only->vocabularies.size(), 1u);  // "words", named by the copied sim
  EXPECT_TRUE(only->vocabularies.contains("words"));
  EXPECT_TRUE(only->glossae.at("en").empty());

  MemoryResolver except = texts;
  // ":-:" copies all sims but those listed: three less "*" leaves two. An unknown name in this
  // list is no error, unlike in "::[...]". All vocabularies come along here, "other" too, and the
  // terms of "words" are joined with the importer's own.
  except.insert("t.lektos", header + "@@::src:-:[* nothing]\n@==% words\nw: wd\n%==@\n");
  auto rest = dialektos_by_name_with(except, "t");
  ASSERT_TRUE(rest) << outcome(rest);
  EXPECT_EQ(rest->sims.size(), 2u);
  EXPECT_FALSE(rest->sims.contains("*"));
  EXPECT_EQ(rest->vocabularies.size(), 2u);
  EXPECT_EQ(rest->vocabularies.at("words").at("w"), (std::set<std::string, std::less<>>{"wd", "word"}));
}

TEST(Imports, Errors) {
  MemoryResolver texts;
  // The first two files define the same two symbols in opposite order, so the reported "#" (0x23,
  // before "*" at 0x2A) cannot come from the order in "b".
  texts.insert("a.lektos", header + endo("hash", "#", "#") + endo("star", "*", "*"));
  texts.insert("b.lektos", header + endo("star", "*", "*") + endo("hash", "#", "#"));
  texts.insert("notes.lektos", header + "\n@@::notes\n");
  texts.insert("broken.lektos", header + "junk\n");
  texts.insert("via.lektos", header + "@@::broken\n");
  const std::string invalid = "invalid dialektos definition: ";
  const std::pair<std::string, std::string> rows[] = {
      // The first symbol in byte order collides.
      {"@@::a\n@@::b\n", "t.lektos:3:1: conflicting definitions for sim symbol `#`"},
      {"@@::a\n" + endo("again", "*", "*"), "t.lektos:3:1: conflicting definitions for sim symbol `*`"},
      {endo("again", "*", "*") + "@@::a\n", "t.lektos:5:1: conflicting definitions for sim symbol `*`"},
      {"@@::a::[* *]\n", "t.lektos:2:1: conflicting definitions for sim symbol `*`"},
      {"@@::a::[/]\n", "t.lektos:2:1: undefined sim `/`"},
      {"@@::a::/\n", "t.lektos:2:1: undefined sim `/`"},
      {"@@::a:-:* #\n", "t.lektos:2:1: " + invalid + "expected `[sym ...]`, found `* #`"},
      {"@@::a::\n", "t.lektos:2:1: " + invalid + "malformed import: ``"},
      {"@@::a::* + -\n", "t.lektos:2:1: " + invalid + "malformed import: `* + -`"},
      {"@@::a::* x\n", "t.lektos:2:1: " + invalid + "import alias `x`: a symbol is a run of symbolic characters"},
      {"@@::a::* {\n",
       "t.lektos:2:1: " + invalid + "import alias `{`: `{` and `}` are reserved and cannot appear in a symbol"},
      {"@@::missing\n", "t.lektos:2:1: cannot resolve dialektos `missing`: no local .lektos/.dia file"},
      {"@@::notes\n", "t.lektos:2:1: transclusion cycle through dialektos inheritance cycle through `notes`"},
      // An error deep in a chain is placed at the outermost import line, kind and payload kept.
      {"\n@@::via\n", "t.lektos:3:1: " + invalid + "unexpected line: `junk`"},
      // Names that could leave the resolver's directory are never read.
      {"@@::../a\n", "t.lektos:2:1: cannot resolve dialektos `../a`: no local .lektos/.dia file"},
  };
  for (const auto& [body, expected] : rows) {
    MemoryResolver with = texts;
    with.insert("t.lektos", header + body);
    EXPECT_EQ(outcome(dialektos_by_name_with(with, "t")), expected) << body;
  }
}

TEST(Resolution, LocalFilesBeforeBuiltIns) {
  TempDir dir;
  dir.write("x.lektos", header + endo("from-lektos", "*", "*"));
  // This text would fail to parse, so a resolved result shows that ".lektos" goes before ".dia".
  dir.write("x.dia", "not even a definition");
  auto x = dialektos_by_name(dir.path(), "x");
  ASSERT_TRUE(x) << outcome(x);
  EXPECT_EQ(x->sims.at("*").name, "from-lektos");

  // A local glossa replaces the built-in one of its language; the others stay.
  dir.write("gv-aphanes.en.glossa", "@@@!gemsu-glossa\n@=gv-aphanes=>en\n@?: speaker\n");
  // Neither this name nor the next has the form name, language, "glossa": one has a part too many,
  // the other an empty language. If they were read, their content would be an error.
  dir.write("gv-aphanes.en.old.glossa", "ignored");
  dir.write("gv-aphanes..glossa", "ignored");
  auto aphanes = dialektos_by_name(dir.path(), "gv-aphanes");
  ASSERT_TRUE(aphanes) << outcome(aphanes);
  EXPECT_EQ(aphanes->glossae.at("en"), (Glossa{{"?:", "speaker"}}));
  EXPECT_EQ(aphanes->glossae.at("ru").at("?:"), "лицо");

  // A local definition of a built-in name gets no built-in glossa.
  dir.write("gv-aphanes.dia", header + "@=== prosopon\n@?:(who)\n===@\n");
  auto local = dialektos_by_name(dir.path(), "gv-aphanes");
  ASSERT_TRUE(local) << outcome(local);
  EXPECT_EQ(local->glossae.size(), 1u);
  EXPECT_EQ(local->glossae.at("en").at("?:"), "speaker");

  EXPECT_EQ(outcome(dialektos_by_name(dir.path(), "GV-DJOT")),
            "cannot resolve dialektos `GV-DJOT`: no local .lektos/.dia file");
  EXPECT_EQ(outcome(dialektos_by_name(dir.path(), "gv-djot")), "resolved");
  dir.write("bad.dia", "\xff\xfe");
  EXPECT_EQ(outcome(dialektos_by_name(dir.path(), "bad")), "input is not valid UTF-8");
}

TEST(Resolution, NamesNeverLeaveTheBaseDirectory) {
  TempDir dir;
  dir.write("outside.lektos", header + endo("outside", "*", "*"));
  // The import target exists one level up, so the refusal must come from the name, not from an
  // absent file.
  dir.write("base/t.lektos", header + "@@::../outside\n");
  EXPECT_EQ(outcome(dialektos_by_name(dir.path() + "/base", "t")),
            "t.lektos:2:1: cannot resolve dialektos `../outside`: no local .lektos/.dia file");
  const FsResolver resolver(dir.path() + "/base");
  for (const char* name : {"../outside.lektos", "/etc/passwd", "..", "a/../../outside.lektos"}) {
    auto read = resolver.read(name);
    ASSERT_TRUE(read) << name;
    EXPECT_FALSE(*read) << name;
  }
  EXPECT_EQ(resolver.list(), std::vector<std::string>{"t.lektos"});
  EXPECT_EQ(FsResolver("").base_directory(), ".");
}

// Names with a separator, or "." and "..", are never joined to the folder,
// even where such a path exists inside it.
TEST(Resolution, SeparatedNamesAreNotFound) {
  TempDir dir;
  dir.write("a/b", "inside a subfolder");
  dir.write("\\", "a file named by a backslash");
  dir.write("x", "outside the base");
  dir.write("a/x.lektos", header + endo("sub", "*", "*"));
  const FsResolver resolver(dir.path() + "/a");
  for (const char* name : {"a/b", "\\", "..\\x", "../x", ".", "..", "", "b/"}) {
    auto read = resolver.read(name);
    ASSERT_TRUE(read) << name;
    EXPECT_FALSE(*read) << name;
  }
  const FsResolver top(dir.path());
  // Seen from this folder "a/b" and "a/x.lektos" do exist, so only the rule on names can make them
  // absent.
  for (const char* name : {"a/b", "a\\b", "a/x.lektos"}) {
    auto read = top.read(name);
    ASSERT_TRUE(read) << name;
    EXPECT_FALSE(*read) << name;
  }
  // The length is given because the literal would otherwise end at its NUL; a path passed on as a
  // C string would be cut to "a".
  auto nul = top.read(std::string_view("a\0b", 3));
  ASSERT_TRUE(nul);
  EXPECT_FALSE(*nul);
}

// What the loader reads from a resolver is in Normalization Form C.
TEST(Resolution, ResourceTextsInNfc) {
  TempDir dir;
  // First "e" with the combining accent U+0301, then the composed U+00E9: both must come out as
  // the same two bytes.
  dir.write("d.lektos", "e\xcc\x81 \xc3\xa9");
  dir.write("n.lektos", "already \xc3\xa9");
  const FsResolver resolver(dir.path());
  auto decomposed = read_resource(resolver, "d.lektos");
  // Two layers: the result says whether reading worked, the optional whether the resource exists.
  // An absent one is a success, ill-formed UTF-8 a failure.
  ASSERT_TRUE(decomposed && *decomposed);
  EXPECT_EQ(**decomposed, "\xc3\xa9 \xc3\xa9");
  auto composed = read_resource(resolver, "n.lektos");
  ASSERT_TRUE(composed && *composed);
  EXPECT_EQ(**composed, "already \xc3\xa9");
  auto absent = read_resource(resolver, "none.lektos");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  dir.write("bad.lektos", "\xff");
  auto bad = read_resource(resolver, "bad.lektos");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "input is not valid UTF-8");
  // Through a definition: the decomposed name of a sim comes out composed.
  dir.write("acc.lektos", header + "@=== caf\x65\xcc\x81\n@* grammata *@\n===@\n");
  auto acc = dialektos_by_name(dir.path(), "acc");
  ASSERT_TRUE(acc) << outcome(acc);
  EXPECT_EQ(acc->sims.at("*").name, "caf\xc3\xa9");
}

TEST(Resolution, CyclesDiamondsAndDepth) {
  MemoryResolver cycle;
  cycle.insert("a.lektos", header + "@@::b\n");
  cycle.insert("b.lektos", header + "@@::a\n");
  EXPECT_EQ(outcome(dialektos_by_name_with(cycle, "a")),
            "a.lektos:2:1: transclusion cycle through dialektos inheritance cycle through `a`");

  // top imports left and right, both import base: base is compiled once.
  MemoryResolver diamond;
  diamond.insert("base.lektos", header + endo("star", "*", "*"));
  diamond.insert("left.lektos", header + "@@::base::* +\n");
  diamond.insert("right.lektos", header + "@@::base::* -\n");
  diamond.insert("top.lektos", header + "@@::left\n@@::right\n");
  const CountingResolver counting(diamond);
  auto top = dialektos_by_name_with(counting, "top");
  ASSERT_TRUE(top) << outcome(top);
  EXPECT_EQ(top->sims.size(), 2u);
  EXPECT_EQ(counting.reads("base.lektos"), 1);

  // The depth is bounded.
  MemoryResolver chain;
  // c0 to c69 each import the next one, well past the bound of 64. c70 exists, so that depth and
  // not an absent file ends the chain.
  for (int i = 0; i < 70; ++i)
    chain.insert("c" + std::to_string(i) + ".lektos", header + "@@::c" + std::to_string(i + 1) + "\n");
  chain.insert("c70.lektos", header);
  EXPECT_EQ(outcome(dialektos_by_name_with(chain, "c0")),
            "c0.lektos:2:1: invalid dialektos definition: imports nested deeper than 64 levels");
  // Each level imports the next twice: without the memo the last is read 2^12 times.
  MemoryResolver shallow;
  // The second import takes no sims: it makes the loader visit the next definition again without
  // bringing the same symbol twice.
  for (int i = 0; i < 12; ++i)
    shallow.insert("c" + std::to_string(i) + ".lektos",
                   header + "@@::c" + std::to_string(i + 1) + "\n@@::c" + std::to_string(i + 1) + "::[]\n");
  shallow.insert("c12.lektos", header + endo("star", "*", "*"));
  const CountingResolver wide(shallow);
  auto wide_top = dialektos_by_name_with(wide, "c0");
  ASSERT_TRUE(wide_top) << outcome(wide_top);
  EXPECT_EQ(wide.reads("c12.lektos"), 1);
}

// A definition importing many beside it lists the folder once for the whole
// resolution, and each one still gets its own glossa.
TEST(Resolution, OneListingPerResolution) {
  MemoryResolver texts;
  std::string imports;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i);
    // Each definition needs a symbol of its own or the imports would collide: "d0" has "*+", "d2"
    // has "*+++", which is why the lookup below gives "n2".
    texts.insert(name + ".lektos", header + endo(name, "*" + std::string(i + 1, '+'), std::string(i + 1, '+') + "*"));
    texts.insert(name + ".en.glossa", "@@@!gemsu-glossa\n@=" + name + "=>en\n@*" + std::string(i + 1, '+') + " n" +
                                          std::to_string(i) + "\n");
    imports += "@@::" + name + "\n";
  }
  texts.insert("top.lektos", header + imports);
  const CountingResolver counting(texts);
  auto top = dialektos_by_name_with(counting, "top");
  ASSERT_TRUE(top) << outcome(top);
  EXPECT_EQ(top->sims.size(), 40u);
  EXPECT_EQ(counting.lists(), 1);
  EXPECT_EQ(top->glossae.at("en").at("*+++"), "n2");
  EXPECT_EQ(counting.reads("d7.en.glossa"), 1);
}

// A definition or glossa beside a document that is a link out of its folder,
// a FIFO or a device is absent: neither listed nor read.
TEST(Resolution, EntriesLeadingOutOfTheFolderAreAbsent) {
  TempDir dir;
  dir.write("elsewhere/mine.dia", header + endo("secret", "*", "*"));
  dir.write("elsewhere/gv-aphanes.en.glossa", "@@@!gemsu-glossa\n@=gv-aphanes=>en\n@?: leaked\n");
  dir.write("doc/own.dia", header + endo("own", "*", "*"));
  const std::string doc = dir.path() + "/doc";
  std::filesystem::create_symlink(dir.path() + "/elsewhere/mine.dia", doc + "/mine.dia");
  std::filesystem::create_symlink("../elsewhere/gv-aphanes.en.glossa", doc + "/gv-aphanes.en.glossa");
  std::filesystem::create_symlink("own.dia", doc + "/alias.dia");
  std::filesystem::create_symlink("/dev/zero", doc + "/zero.dia");
  // Opening a FIFO for reading normally blocks until a writer comes. The loader has to tell what
  // it is without such an open, or the test would hang.
  ASSERT_EQ(::mkfifo((doc + "/pipe.dia").c_str(), 0600), 0);

  EXPECT_EQ(outcome(dialektos_by_name(doc, "mine")), "cannot resolve dialektos `mine`: no local .lektos/.dia file");
  EXPECT_EQ(outcome(dialektos_by_name(doc, "zero")), "cannot resolve dialektos `zero`: no local .lektos/.dia file");
  EXPECT_EQ(outcome(dialektos_by_name(doc, "pipe")), "cannot resolve dialektos `pipe`: no local .lektos/.dia file");
  auto aphanes = dialektos_by_name(doc, "gv-aphanes");
  ASSERT_TRUE(aphanes) << outcome(aphanes);
  EXPECT_NE(aphanes->glossae.at("en").at("?:"), "leaked");
  // A link that stays inside the folder is followed.
  auto alias = dialektos_by_name(doc, "alias");
  ASSERT_TRUE(alias) << outcome(alias);
  EXPECT_EQ(alias->sims.at("*").name, "own");
  EXPECT_EQ(FsResolver(doc).list(), (std::vector<std::string>{"alias.dia", "own.dia"}));
}

}  // namespace
}  // namespace nilvo::gemsu

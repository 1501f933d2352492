/*
 * Writes small dictionaries, archives, links and FIFOs into a folder of the running test and reads
 * them back through read_maybe_gzipped and read_dsl_dictionary. The first group checks unpacking
 * and its limits, the next two check what an #INCLUDE line may reach, and the last compares two
 * ways of building a model from the same text. Refusals are compared by message as well as by
 * kind, so the full path in front of a message is part of what is tested. The fixture owns the
 * folder and the process's working directory: SetUp makes the folder, and TearDown goes back to
 * the old directory before it deletes anything.
 */
#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/dsl/dsl.hpp"
#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-text-tasvu/tests/lib/model_dump.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so a file name can be appended directly.
const std::string dsl_data = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/dsl/data/";

// Gives a test its own folder, named after the test, and a few helpers to fill it. Tests that run
// in parallel processes don't share files as long as their names differ.
class DictionaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tasvu-dict-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run killed before TearDown leaves its folder behind. Clearing it first matters most for
    // links and FIFOs, since create_symlink and mkfifo fail when the name already exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may have moved into dir_ and then left early on a failed ASSERT. Going back first
    // keeps the process out of a deleted folder, where later relative paths would fail.
    fs::current_path(cwd_);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the bytes as they are and returns the full path, ready to pass to a reader. An existing
  // file is replaced, and parent folders are made, so "dict/main.dsl" works at once. The stream is
  // a temporary: it is flushed and closed at the end of its statement, before the path is
  // returned.
  std::string file(const std::string& name, const std::string& bytes) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return path(name);
  }
  // Runs through the shell inside dir_, so commands can use bare names, pipes and "&&". A failed
  // ASSERT here returns from this helper and not from the test, which goes on with the failure
  // recorded.
  void run(const std::string& command) const {
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + command).c_str()), 0) << command;
  }
  // Binary mode keeps the bytes of an archive unchanged. A file that can't be opened gives an
  // empty string, not an error.
  static std::string slurp(const std::string& from) {
    std::ifstream in(from, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  // Taken when the fixture is constructed, before SetUp and before a test can change directory.
  fs::path cwd_ = fs::current_path();
};

TEST_F(DictionaryFiles, MaybeGzipped) {
  NILVO_NEED_TOOL("dictzip", "dictzip");
  NILVO_NEED_TOOL("gzip", "gzip");
  const std::string words = "#NAME \"w\"\n\nword\n\tmeaning\n";
  file("words.dsl", words);
  run("dictzip -k words.dsl");  // words.dsl.dz: one member with its chunk table
  // The same compressed bytes under an upper-case name and under a name with no ".dz". Both must
  // unpack, so detection can't rest on a lower-case suffix alone.
  run("cp words.dsl.dz WORDS.DSL.DZ && cp words.dsl.dz magic.dsl");
  file("a.txt", "first part\n");
  file("b.txt", "second part\n");
  // Two gzip members joined end to end are still one valid gzip file, and its content is both
  // texts in order.
  run("gzip -k a.txt b.txt && cat a.txt.gz b.txt.gz > two.gz");
  // The gzip header takes 10 bytes and the stored name "a.txt" with its closing zero 6 more, so 20
  // bytes end 4 bytes into the compressed data. The header is whole, and the error has to come
  // from the stream.
  run("head -c 20 two.gz > cut.gz");
  // A ".dz" name promises gzip, so plain text under it is an error. Plain text under ".dsl" comes
  // back unchanged, even the single byte of x.dsl, which is shorter than the two-byte gzip
  // signature.
  file("plain.dz", "just some text, not gzip");
  file("x.dsl", "x");
  struct Row {
    std::string name;
    std::string expected;  // the bytes, or "error: " and the message's tail
  };
  const Row rows[] = {
      {"words.dsl.dz", words},
      {"WORDS.DSL.DZ", words},
      {"magic.dsl", words},
      {"two.gz", "first part\nsecond part\n"},
      {"x.dsl", "x"},
      {"plain.dz", "error: plain.dz: gzip: incorrect header check"},
      {"cut.gz", "error: cut.gz: gzip: truncated stream"},
      {"gone.dz", "error: gone.dz: No such file or directory"},
  };
  for (const Row& row : rows) {
    auto read = read_maybe_gzipped(path(row.name));
    // "error: " is 7 characters long, so substr(7) leaves the file name followed by the message.
    // Joining that to dir_ gives the full expected message, path included; this works because the
    // tail starts with the file name.
    if (row.expected.starts_with("error: ")) {
      ASSERT_FALSE(read) << row.name;
      EXPECT_EQ(read.error().variant(), TasvuError::Variant::Io) << row.name;
      EXPECT_EQ(read.error().message(), (dir_ / row.expected.substr(7)).string()) << row.name;
    } else {
      ASSERT_TRUE(read) << row.name << ": " << read.error().message();
      EXPECT_EQ(*read, row.expected) << row.name;
    }
  }
}

TEST_F(DictionaryFiles, DecompressionBounds) {
  NILVO_NEED_TOOL("gzip", "gzip");
  // 16 MiB of zeros compresses past 1000 times (deflate reaches about 1030).
  run("head -c 16777216 /dev/zero | gzip -9 > zeros.dsl.dz");
  // The limit follows the compressed size. At about 1030 to 1 the archive is near 16,300 bytes,
  // which allows about 16.3 million, just under the 16,777,216 zeros inside. The margin is narrow,
  // so a weaker compression level could bring the file under the limit.
  const std::uint64_t compressed = fs::file_size(dir_ / "zeros.dsl.dz");
  auto bomb = read_maybe_gzipped(path("zeros.dsl.dz"));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().variant(), TasvuError::Variant::Io);
  EXPECT_EQ(bomb.error().message(), path("zeros.dsl.dz") + ": decompressed dictionary larger than " +
                                        std::to_string(compressed * 1000) + " bytes");
  // More members than the count allows, each one empty.
  file("empty.txt", "");
  run("gzip -k empty.txt");
  const std::string member = slurp(path("empty.txt.gz"));
  std::string many;
  // One member over the limit of 10000. Empty members unpack to nothing, so the size limit can't
  // be reached first and the count alone must stop the read.
  for (int i = 0; i < 10001; ++i) many += member;
  file("many.dz", many);
  auto members = read_maybe_gzipped(path("many.dz"));
  ASSERT_FALSE(members);
  EXPECT_EQ(members.error().message(), path("many.dz") + ": more than 10000 gzip members");
}

TEST_F(DictionaryFiles, IncludesAndTheCommonRoad) {
  NILVO_NEED_TOOL("dictzip", "dictzip");
  fs::copy_file(dsl_data + "dictionary.utf16le.dsl", dir_ / "bank.dsl");
  fs::copy_file(dsl_data + "abbrev.dsl", dir_ / "abbrev.dsl");
  // Without -k dictzip replaces its input, so bank.dsl is gone and the read has to go through the
  // compressed file.
  run("dictzip bank.dsl");
  auto model = read_dsl_dictionary(path("bank.dsl.dz"));
  ASSERT_TRUE(model) << model.error().message();
  std::size_t entries = 0;
  for (const TextBlock& block : model->blocks)
    if (block.kind == TextBlockKind::entry) ++entries;
  EXPECT_GE(entries, 4u);

  // A planted definition in the working directory changes nothing.
  fs::current_path(dir_);
  file("brudenswak.lektos", "@@@!gemsu\n@=== planted\n@% grammata %@\n===@\n");
  file("brudenswak.dia", "not a definition\n");
  auto again = read_dsl_dictionary(path("bank.dsl.dz"));
  ASSERT_TRUE(again) << again.error().message();
  // A planted definition that was picked up would show as an error or as a different number of
  // blocks.
  EXPECT_EQ(again->blocks.size(), model->blocks.size());
  fs::current_path(cwd_);

  // The first newline ends the #INCLUDE line it is appended to, and the second makes the blank
  // line between the header and the cards.
  const std::string body = "\n\nword\n\tmeaning\n";
  // The name is acceptable but the file isn't there. The error then names the included file's
  // path, while a refused name is reported under the dictionary's own path.
  file("lonely.dsl", "#NAME \"l\"\n#INCLUDE \"missing.dsl\"" + body);
  auto missing = read_dsl_dictionary(path("lonely.dsl"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant(), TasvuError::Variant::Io);
  EXPECT_EQ(missing.error().message(), path("missing.dsl") + ": No such file or directory");
  // Names are judged as written, whether or not a file is there. Even "sub/x.dsl", which lies
  // below the dictionary's folder, is refused. The last literal puts two backslashes into the
  // dictionary text.
  for (const std::string name : {"../x.dsl", "/etc/passwd", "sub/x.dsl", "..", "a\\\\b.dsl"}) {
    const std::string dictionary = file("outside.dsl", "#NAME \"o\"\n#INCLUDE \"" + name + "\"" + body);
    auto refused = read_dsl_dictionary(dictionary);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().variant(), TasvuError::Variant::Io) << name;
    EXPECT_TRUE(refused.error().message().starts_with(
        dictionary + ": #INCLUDE names a file outside the dictionary's directory: \""))
        << refused.error().message();
  }
}

// "#INCLUDE" reaches only a regular file of the dictionary's folder: a link
// out of it (to a file above, to a device) is outside, a FIFO is refused at
// once instead of waiting for a writer, and a link that stays inside is read.
TEST_F(DictionaryFiles, IncludesOnlyRegularFilesInside) {
  const std::string body = "\n\nword\n\tmeaning {{}}\n";
  file("secret.dsl", "secret\n\tnot yours\n");
  file("dict/abbrev.dsl", "abbr\n\tabbreviation\n");
  // A relative link is resolved from the folder that holds it, so this one and the absolute one
  // below lead to the same secret.dsl, one level above dict.
  fs::create_symlink("../secret.dsl", dir_ / "dict/up.dsl");
  fs::create_symlink(dir_ / "secret.dsl", dir_ / "dict/absolute.dsl");
  fs::create_symlink("/dev/zero", dir_ / "dict/zero.dsl");
  fs::create_symlink("abbrev.dsl", dir_ / "dict/alias.dsl");
  // Nothing opens the other end, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(path("dict/pipe.dsl").c_str(), 0600), 0);
  fs::create_directory(dir_ / "dict/folder.dsl");
  struct Row {
    std::string include;
    std::string refusal;  // empty: read
  };
  // A link is judged by where it leads. The link to the device is therefore reported as outside
  // the folder, not as a device, and alias.dsl passes because its target stays inside.
  const Row rows[] = {
      {"up.dsl", "#INCLUDE names a file outside the dictionary's directory: \"up.dsl\""},
      {"absolute.dsl", "#INCLUDE names a file outside the dictionary's directory: \"absolute.dsl\""},
      {"zero.dsl", "#INCLUDE names a file outside the dictionary's directory: \"zero.dsl\""},
      {"pipe.dsl", "#INCLUDE names a FIFO, not a file: \"pipe.dsl\""},
      {"folder.dsl", "#INCLUDE names a directory, not a file: \"folder.dsl\""},
      {"alias.dsl", ""},
  };
  for (const Row& row : rows) {
    const std::string dictionary = file("dict/main.dsl", "#NAME \"m\"\n#INCLUDE \"" + row.include + "\"" + body);
    auto read = read_dsl_dictionary(dictionary);
    if (row.refusal.empty()) {
      ASSERT_TRUE(read) << row.include << ": " << read.error().message();
      bool abbreviations = false;
      // The word "abbreviation" stands in abbrev.dsl and not in main.dsl, so finding it in a block
      // proves that the include was followed and its content reached the model.
      for (std::uint64_t i = 0; i < read->blocks.size(); ++i)
        abbreviations = abbreviations || block_text(*read, i).find("abbreviation") != std::string_view::npos;
      EXPECT_TRUE(abbreviations) << row.include;
      continue;
    }
    ASSERT_FALSE(read) << row.include;
    EXPECT_EQ(read.error().variant(), TasvuError::Variant::Io) << row.include;
    EXPECT_EQ(read.error().message(), dictionary + ": " + row.refusal);
  }
  // The dictionary itself: a FIFO is refused at once too.
  ASSERT_EQ(::mkfifo(path("named.dsl").c_str(), 0600), 0);
  auto pipe = read_dsl_dictionary(path("named.dsl"));
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().message(), path("named.dsl") + ": not a regular file");
}

// Dictionaries written of every kind of card line: homographs, variants,
// sub-entries, senses on margins, labels, examples, references, media, "~",
// braces, comments and an abbreviations file; headwords that clash once
// slugged too, which take the whole tree's road.
std::string generated_dictionary(std::mt19937& random, bool& include) {
  // The repeated "set" makes homographs likelier. "bank" and "Bank" differ in case alone, and "a
  // b" and "a-b" in one separator, so they are distinct headwords that can meet in one slug.
  const std::vector<std::string> words = {"bank", "bark", "go", "a b", "a-b", "Bank", "caf\xC3\xA9", "{to }run",
                                          "set", "set", "a", "a 1", "\xD0\xB4\xD0\xBE\xD0\xBC"};
  // A tab is put before each of these when it is written, so "\tthe keeper" ends up with two. "@
  // bank account" opens a sub-entry and a bare "@" closes one; as lines are drawn at random,
  // either may turn up without the other.
  const std::vector<std::string> lines = {
      "[m1]1. [trn]a shore[/trn]", "[m2]a) [ex]~ of a river[/ex]", "[p]n[/p] [c]noun[/c]", "[m1]2. see <<bark>>",
      "[ref]go[/ref], [i]also[/i] [lang id=1033]x[/lang]", "[s]bank.wav[/s]", "@ bank account", "\tthe keeper",
      "[t]b\xC3\xA6\xC5\x8Bk[/t]", "{{a comment}}plain [b]bold[/b] text", "[com]rare[/com] \\[escaped\\]", "@",
      "[m1]1. first", "[m1]2. second", "[m2]- sub", "[*]hidden part[/*]"};
  // Both bounds are inclusive, hence the size() - 1. The standard doesn't fix how these
  // distributions map random bits to values, so the same seed may give other texts with another
  // standard library.
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1), line(0, lines.size() - 1), count(1, 5);
  std::string text = "#NAME \"Generated\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"Russian\"\n";
  include = random() % 3 == 0;
  if (include) text += "#INCLUDE \"abbrev.dsl\"\n";
  text += "\n";
  const std::size_t cards = 1 + random() % 25;
  for (std::size_t c = 0; c < cards; ++c) {
    // About one card in four gets two headword lines over one body, which makes them variants of
    // the same card.
    const std::size_t heads = random() % 4 == 0 ? 2 : 1;
    for (std::size_t h = 0; h < heads; ++h) text += words[word(random)] + "\n";
    for (std::size_t l = count(random); l > 0; --l) text += "\t" + lines[line(random)] + "\n";
  }
  return text;
}

// Entries read as they are imported make the model the whole tree makes,
// refusals included; the table reaches both roads.
TEST_F(DictionaryFiles, EntriesReadAsImportedMakeTheWholeTreesModel) {
  file("abbrev.dsl", "n\n\tnoun\nadj\n\tadjective\n");
  std::mt19937 random(20261231);
  std::size_t streamed = 0, whole = 0;
  std::vector<std::string> texts;
  for (int k = 0; k < 60; ++k) {
    bool include = false;
    texts.push_back(generated_dictionary(random, include));
  }
  // Refused in the first entry, and in a later one once the first is read.
  std::string tags;
  for (int i = 0; i < 300; ++i) tags += "[b]";
  texts.push_back("#NAME \"Deep\"\n\nword\n\t" + tags + "\n");
  texts.push_back("#NAME \"Deep\"\n\nfine\n\tyes\nword\n\t" + tags + "\n");
  for (const std::string& text : texts) {
    const std::string dictionary = file("gen.dsl", text);
    const std::optional<std::string> include_name = gemsu::dsl_include_name_of_text(text);
    // Must equal the abbrev.dsl written above: read_dsl_dictionary takes that file from disk,
    // while import_dsl_text is handed this string. If they differ, the two models differ for a
    // reason unrelated to the import.
    const std::string abbreviations = "n\n\tnoun\nadj\n\tadjective\n";
    // A view into the string above, which outlives the import call. It stays empty when the text
    // names no include.
    const std::optional<std::string_view> included =
        include_name ? std::optional<std::string_view>(abbreviations) : std::nullopt;
    // The cards are split and registered here just to learn which way the text goes, through
    // entries_alone. The result feeds the two counters and isn't passed to either reader.
    auto source = gemsu::split_dsl_source(text);
    auto registry = gemsu::register_dsl_cards(source.cards);
    ASSERT_TRUE(registry) << text;
    ++(registry->entries_alone ? streamed : whole);

    auto read = read_dsl_dictionary(dictionary);
    auto tree = gemsu::import_dsl_text(text, included);
    // A failed import is wrapped as a TasvuError, so both sides have the same error type and their
    // messages can be compared directly. The second branch spells out its type because the two
    // arms of the conditional must agree.
    std::expected<TextModel, TasvuError> expected =
        tree ? read_gemsu_document(std::move(*tree), false)
             : std::expected<TextModel, TasvuError>(std::unexpected(TasvuError::gemsu(std::move(tree.error()))));
    // This message is built on a mismatch, when exactly one side failed, so it takes the error
    // from the side that has one.
    ASSERT_EQ(read.has_value(), expected.has_value())
        << text << (read ? expected.error().message() : read.error().message());
    if (!read) {
      EXPECT_EQ(read.error().message(), expected.error().message()) << text;
      continue;
    }
    EXPECT_EQ(test::model_dump(*read), test::model_dump(*expected)) << text;
  }
  // Without these floors a change to the generator could send all texts one way and the comparison
  // would still pass. They are bounds and not exact counts, because the draws may vary with the
  // standard library.
  EXPECT_GT(streamed, 20u);
  EXPECT_GT(whole, 5u);
}

}  // namespace
}  // namespace nilvo

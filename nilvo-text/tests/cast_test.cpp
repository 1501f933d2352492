/*
 * Exercises the reading of cast tables from CSV and their application to text models, where words
 * are marked with the ids of matching rows. Table text goes through CastFiles to disk and comes
 * back as entries, which apply_person_cast or apply_place_cast then spread over a model. Persons
 * are marked under "prosopon" and places under "chora"; blocks and links in both directions follow
 * from those marks. Models built from plain text or reader blocks have their tiers cut before a
 * cast is applied. Expected results are written out by hand, except in one test that works them
 * out from a fixed pseudo-random table.
 */
#include "nilvo-text/src/cast/cast.hpp"

#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace nilvo::cast_tests {

namespace fs = std::filesystem;
using Kind = TextBlockKind;
namespace r = reader;

// Cast files are read from disk, so each test writes its own into a directory
// of its own.
class CastFiles {
 public:
  // The test's name and the process id together keep directories apart when tests run in parallel
  // processes. GoogleTest gives a null current_test_info() outside a running test, so an object of
  // this class has to be created inside a test body.
  CastFiles()
      : dir_(fs::temp_directory_path() /
             ("cast-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
              std::to_string(::getpid()))) {
    // A run that ended before its destructor may have left files under the same name and process
    // id, so the directory starts out empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~CastFiles() { fs::remove_all(dir_); }

  // Each call takes the next number, table1.csv and then table2.csv, so one test can hold several
  // tables at once.
  std::string write(const std::string& text) {
    const fs::path path = dir_ / ("table" + std::to_string(++count_) + ".csv");
    // The stream is a temporary, closed and flushed at the end of this statement, so the text is
    // on disk before the path is returned. Binary mode keeps the bytes as given, which the byte
    // offsets in the error tests depend on.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // A table that fails to read is recorded as a failure, but the test goes on with an empty
  // vector, so callers assert the size before they index the result.
  std::vector<CastEntry> read(const std::string& text) {
    auto entries = read_cast_table(write(text));
    EXPECT_TRUE(entries) << (entries ? "" : entries.error());
    return entries ? std::move(*entries) : std::vector<CastEntry>{};
  }

  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  int count_ = 0;
};

TextModel lazy_model(std::string_view text) {
  TextModel model = text_model_from_plain_text(text);
  EXPECT_TRUE(segment_text_tiers(model));
  return model;
}

TextModel materialised_model(std::string_view text) {
  TextModel model = text_model_from_plain_text(text);
  materialise_tiers(model, nullptr);
  // Without tokens in the model the corpus half of a test would quietly repeat the lazy half.
  EXPECT_FALSE(model.tokens.empty());
  return model;
}

// "form=value" for every word carrying the attribute, in document order.
std::vector<std::string> marked_words(const TextModel& model, std::string_view attribute) {
  std::vector<std::string> out;
  // The order comes from the words, not from the attribute map, so results can be compared with a
  // plain list.
  for (const WordToken& word : word_tokens(model)) {
    const auto it = model.node_attributes.find(word.token);
    if (it == model.node_attributes.end()) continue;
    // Pairs are walked one by one, so a word marked twice with the same attribute gives two
    // strings and a doubled mark shows up.
    for (const auto& [name, value] : it->second)
      if (name == attribute) out.push_back(std::string(word.form) + "=" + value);
  }
  return out;
}

// Gives indices in ascending order rather than references: links between blocks are stored as
// indices, and an index still holds after further blocks are appended.
std::vector<std::uint64_t> blocks_of(const TextModel& model, Kind kind) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t at = 0; at < model.blocks.size(); ++at)
    if (model.blocks[at].kind == kind) out.push_back(at);
  return out;
}

using Texts = std::vector<std::string>;

TEST(CastRead, FailuresNameTheirCause) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The offsets can be counted by hand. The header takes 8 bytes and the anna row 10, so the
  // overlong boris row starts at byte 18. In the last case "boris,B" adds 7 more, which puts the
  // invalid byte at 25. The header counts as record 0, hence record 2 on the third line.
  const std::vector<Case> cases = {
      {"name,form\nAnna,Anna\n", "a cast table needs an id column (found: name, form)"},
      // Header names are exact: no trimming, no case folding.
      {" id,form\nanna,Anna\n", "a cast table needs an id column (found:  id, form)"},
      {"ID,form\nanna,Anna\n", "a cast table needs an id column (found: ID, form)"},
      {"", "a cast table needs an id column (found: )"},
      {"id,pattern\nanna,(\n", "cast pattern for anna: missing ): ("},
      // What RE2 cannot take in linear time fails the table, with RE2's words.
      {"id,pattern\nbo,(a)\\1\n", "cast pattern for bo: invalid escape sequence: \\1"},
      {"id,pattern\ncy,Anna(?=K)\n", "cast pattern for cy: invalid perl operator: (?="},
      // A later row's fault fails rows read before it too.
      {"id,form\nanna,Anna\nboris,Boris,extra\n",
       "CSV error: record 2 (line: 3, byte: 18): found record with 3 fields, but the previous record has 2 fields"},
      {"id,form\nanna,Anna\nboris,B\xFF\n", "CSV error: line 3 (byte: 25): invalid UTF-8"},
  };
  CastFiles files;
  for (const Case& c : cases) {
    auto got = read_cast_table(files.write(c.text));
    // Stops the test here if the table was accepted, since error() is only meaningful on a failed
    // result.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
  // The system's own error text is expected bare, with no path added.
  auto missing = read_cast_table((files.dir() / "absent.csv").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // Linux lets a directory be opened for reading and refuses only the read itself, so this is
  // another kind of failure than a missing file.
  auto directory = read_cast_table(files.dir().string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Is a directory");
}

TEST(CastRead, RowsBecomeEntries) {
  CastFiles files;
  // A byte-order mark, a quoted cell with a comma, cells padded with white
  // space (a no-break space among it), a second "form" column, which never
  // gives the pattern, rows without an id skipped.
  const auto entries = files.read(
      "\xEF\xBB\xBFid,name,form,note,form,stem\n"
      " anna ,\u00A0Anna Arkadyevna ,  Anna  Karenina ,\"wife, mother\",Other,\n"
      "   ,Nobody,Nobody,,,\n"
      "boris,, ,,Boris,\n"
      "stiva,,Stiva,,,Obl\n"
      "vron,,,,,\n");
  // Five data rows leave four entries, because an id of nothing but spaces counts as no id.
  ASSERT_EQ(entries.size(), 4u);

  EXPECT_EQ(entries[0].id, "anna");
  EXPECT_EQ(entries[0].name, "Anna Arkadyevna");
  // Attributes keep the column order and leave out the id and empty cells such as the stem. Both
  // "form" columns survive as separate pairs, so a name may occur more than once.
  EXPECT_EQ(entries[0].attributes, (TextPairs{{"name", "Anna Arkadyevna"},
                                              {"form", "Anna  Karenina"},
                                              {"note", "wife, mother"},
                                              {"form", "Other"}}));
  ASSERT_TRUE(entries[0].pattern);
  // Trimming touches only the ends of a cell: the two inner spaces stay, and each is escaped. The
  // run still separates just two words, which is the count expected next.
  EXPECT_EQ(entries[0].pattern->pattern(), "^Anna\\ \\ Karenina$");
  EXPECT_EQ(entries[0].words, 2u);

  // The name falls back to the id; only the first "form" column is read.
  EXPECT_EQ(entries[1].name, "boris");
  // The first "form" cell holds only a space, so there is no pattern, although the second one says
  // Boris and is kept as an attribute. An entry without a pattern has a word count of 0.
  EXPECT_FALSE(entries[1].pattern);
  EXPECT_EQ(entries[1].words, 0u);
  EXPECT_EQ(entries[1].attributes, (TextPairs{{"form", "Boris"}}));

  // A stem comes before a form.
  ASSERT_TRUE(entries[2].pattern);
  // A stem is anchored at the start only, so this matches Oblonsky as well. The form Stiva in the
  // same row plays no part in the pattern.
  EXPECT_EQ(entries[2].pattern->pattern(), "^Obl");

  EXPECT_EQ(entries[3].id, "vron");
  EXPECT_EQ(entries[3].name, "vron");
  EXPECT_FALSE(entries[3].pattern);
  // The fallback name is not written back as an attribute: name is "vron" while the pairs stay
  // empty.
  EXPECT_TRUE(entries[3].attributes.empty());
}

TEST(CastRead, PatternSourcesByPriority) {
  struct Case {
    std::string header;
    std::string cells;
    std::string expression;
    std::uint32_t words;
  };
  // The first four cases drop one column at a time from the right, so each shows the next source
  // in rank: pattern, stem, prefix, mention, form. A pattern is taken as written, a stem or prefix
  // is anchored at the start, a mention or form at both ends. Words are counted by runs of white
  // space, so "a\tb  c" has three.
  const std::vector<Case> cases = {
      {"form,mention,prefix,stem,pattern", "f,m,p,s,P+ q", "P+ q", 2},
      {"form,mention,prefix,stem", "f,m,p,s", "^s", 1},
      {"form,mention,prefix", "f,m,p", "^p", 1},
      {"form,mention", "f,m", "^m$", 1},
      // Escaped: a form is a literal text, special characters and all.
      {"form", "St. (Petersburg)", "^St\\.\\ \\(Petersburg\\)$", 2},
      {"stem", "a\tb  c", "^a\\\tb\\ \\ c", 3},
  };
  CastFiles files;
  for (const Case& c : cases) {
    // The row id is fixed as x, and the tested columns follow it in the header's order.
    const auto entries = files.read("id," + c.header + "\nx," + c.cells + "\n");
    ASSERT_EQ(entries.size(), 1u) << c.header;
    ASSERT_TRUE(entries[0].pattern) << c.header;
    EXPECT_EQ(entries[0].pattern->pattern(), c.expression) << c.header;
    EXPECT_EQ(entries[0].words, c.words) << c.header;
  }
}

// Each case runs on a model whose tiers are cut lazily and on one whose tiers
// are corpus tokens: the two roads give the words differently.
TEST(CastWords, WindowsAndTableOrder) {
  struct Case {
    const char* what;
    std::string table;
    std::string text;
    Texts marked;
  };
  // A row is tried on runs of neighbouring words, no longer than its own word count and joined by
  // one space. Commas and numbers are not words, so "Anna, 12 Karenina" reads as "Anna Karenina",
  // while a sentence end cuts the run. The count comes from white space in the expression itself:
  // Anna\s+Karenina contains none, counts as one word and never sees two.
  const std::vector<Case> cases = {
      {"a form is the whole word", "id,form\nanna,Anna\n", "Anna met Annas.", {"Anna=anna"}},
      {"a stem begins it", "id,stem\nanna,Anna\n", "Anna met Annas.", {"Anna=anna", "Annas=anna"}},
      {"matching is case-sensitive", "id,form\nanna,anna\n", "Anna met anna.", {"anna=anna"}},
      {"a pattern's own flag", "id,pattern\nanna,(?i)^anna$\n", "ANNA met Annas.", {"ANNA=anna"}},
      {"a pattern matches anywhere", "id,pattern\nnn,nn\n", "Anna met Annas.", {"Anna=nn", "Annas=nn"}},
      {"two words within a sentence, past commas and numbers",
       "id,form\nak,Anna Karenina\n",
       "Anna Karenina came. Anna, 12 Karenina came. Anna. Karenina left.",
       {"Anna=ak", "Anna=ak"}},
      {"a match marks its first word only, the next is tested in turn",
       "id,form\nak,Anna Karenina\nk,Karenina\n",
       "Anna Karenina came.",
       {"Anna=ak", "Karenina=k"}},
      {"the earlier row wins", "id,stem\nfirst,An\nsecond,Anna\n", "Anna came.", {"Anna=first"}},
      {"the earlier row wins over a longer match",
       "id,form\nshort,Anna\nlong,Anna Karenina\n",
       "Anna Karenina came.",
       {"Anna=short"}},
      {"a stem over two words", "id,stem\nak,Anna K\n", "Anna Karenina came. Anna came.", {"Anna=ak"}},
      {"a two-word pattern also tries one word",
       "id,pattern\nak,^Anna( Karenina)?$\n",
       "Anna came. Anna Karenina came.",
       {"Anna=ak", "Anna=ak"}},
      {"windows are joined with single spaces", "id,form\nak,Anna  Karenina\n", "Anna Karenina came.", {}},
      {"a one-word pattern sees one word", "id,pattern\nak,Anna\\s+Karenina\n", "Anna Karenina came.", {}},
      {"a pattern with a space sees two", "id,pattern\nak,Anna Karenina\n", "Anna Karenina came.", {"Anna=ak"}},
      {"a window stops at the paragraph's end",
       "id,form\nak,Anna Karenina\n",
       "Anna\n\nKarenina came.",
       {}},
      {"rows without a pattern mark nothing", "id,name\nanna,Anna\n", "Anna came.", {}},
  };
  CastFiles files;
  for (const Case& c : cases) {
    const auto entries = files.read(c.table);
    TextModel lazy = lazy_model(c.text);
    apply_person_cast(lazy, entries);
    EXPECT_EQ(marked_words(lazy, "prosopon"), c.marked) << c.what << " (lazy tiers)";
    TextModel corpus = materialised_model(c.text);
    // Places run through the same table and text as persons, so both functions and both sources of
    // words have to agree with one expected list.
    apply_place_cast(corpus, entries);
    EXPECT_EQ(marked_words(corpus, "chora"), c.marked) << c.what << " (corpus tokens)";
  }
}

// The word windows test the table through a set of all its patterns; this
// holds them to the plain reading: every row in table order, its joins from
// the longest down.
TEST(CastWords, SameAnswersAsTestingEveryRow) {
  // "Anna" begins "Annas" and "Lev" begins "Levin", so rows cut from these words often compete for
  // the same word and table order matters.
  const std::vector<std::string> vocabulary = {"Anna", "Annas", "Karenina", "Levin", "Kitty", "and", "Lev"};
  // The fixed seed gives a build the same text and table on each run, so a mismatch can be
  // repeated.
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string text;
  for (int sentence = 0; sentence < 60; ++sentence) {
    // Sentences have one to six words, so many windows of up to three words are cut short by a
    // sentence end.
    const std::size_t length = 1 + pick(6);
    // About one separator in four is a comma, which a window has to pass over.
    for (std::size_t w = 0; w < length; ++w) text += (w ? (pick(4) == 0 ? ", " : " ") : "") + vocabulary[pick(7)];
    text += ". ";
  }
  std::string table = "id,form,stem,pattern\n";
  for (int row = 0; row < 40; ++row) {
    std::string cell;
    const std::size_t words = 1 + pick(3);
    // Each word is cut to its first two to five letters, so "Karenina" may become "Kar". Shorter
    // words such as "and" come out whole when the cut is longer than they are.
    for (std::size_t w = 0; w < words; ++w) cell += (w ? " " : "") + vocabulary[pick(7)].substr(0, 2 + pick(4));
    const std::size_t column = pick(3);
    table += "r" + std::to_string(row);
    // Exactly one of the three columns is filled. The added "$" anchors a pattern at the end only,
    // so the table mixes rows anchored at both ends, at the start and at the end.
    for (std::size_t c = 0; c < 3; ++c) table += "," + (c == column ? (c == 2 ? cell + "$" : cell) : "");
    table += "\n";
  }
  CastFiles files;
  const auto entries = files.read(table);
  // Each row has an id and a filled cell, so none may be dropped. The check below also
  // dereferences e.pattern without testing it.
  ASSERT_EQ(entries.size(), 40u);

  TextModel model = lazy_model(text);
  apply_person_cast(model, entries);

  const std::vector<WordToken> words = word_tokens(model);
  std::size_t widest = 0;
  for (const CastEntry& e : entries) widest = std::max<std::size_t>(widest, e.words);
  Texts expected;
  std::size_t marked = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Counts how many words from i on belong to its sentence, up to the widest row. With a widest
    // of 3 and two words left in the sentence, window ends at 2.
    std::size_t window = 1;
    while (i + window < words.size() && window < widest && words[i + window].sentence == words[i].sentence) ++window;
    for (const CastEntry& e : entries) {
      bool hit = false;
      // The row's own word count limits the joins too: a two-word row in a window of three tries
      // two words, then one. The condition k >= 1 ends the loop before the unsigned counter could
      // wrap below zero.
      for (std::size_t k = std::min<std::size_t>(window, e.words); k >= 1 && !hit; --k) {
        std::string joined;
        for (std::size_t j = 0; j < k; ++j) joined += (j ? " " : "") + std::string(words[i + j].form);
        hit = RE2::PartialMatch(joined, *e.pattern);
      }
      if (hit) {
        expected.push_back(std::string(words[i].form) + "=" + e.id);
        ++marked;
        // The first matching row in table order takes the word, and later rows are not asked.
        break;
      }
    }
  }
  EXPECT_GT(marked, 10u) << "the fixture should mark a fair share of words";
  EXPECT_LT(marked, words.size()) << "and leave some unmarked";
  EXPECT_EQ(marked_words(model, "prosopon"), expected);
}

TEST(CastPersons, BlocksLinksAndASecondRun) {
  CastFiles files;
  // The id anna stands twice with different names and forms, levin meets a block that already
  // exists, and oblonsky has no form to match.
  const auto entries = files.read(
      "id,name,form,age\n"
      "anna,Anna Karenina,Anna,28\n"
      "levin,,Levin,\n"
      "anna,Again,Karenina,\n"
      "oblonsky,Stiva,,\n");
  // A character the reader already gave keeps its block.
  TextModel model = build_text_model({r::Paragraph{"Anna saw Levin. Levin saw Anna and Karenina."},
                                      r::Character{"levin", "Konstantin Levin", "", {}}});
  ASSERT_TRUE(segment_text_tiers(model));
  // New blocks are appended, so this count is also the index of the first one added.
  const std::size_t before = model.blocks.size();
  apply_person_cast(model, entries);

  const auto characters = blocks_of(model, Kind::character);
  ASSERT_EQ(characters.size(), 3u);
  ASSERT_EQ(model.blocks.size(), before + 2) << "one block for anna (twice in the table), one for oblonsky";
  // The reference is used only up to the second run; after it the block is fetched by index again,
  // since a growing container may move its elements.
  const TextBlock& anna = model.blocks[before];
  EXPECT_EQ(anna.parent, std::optional<std::uint64_t>(model.root));
  EXPECT_EQ(model.blocks[model.root].children.back(), before + 1);
  EXPECT_EQ(anna.parts().name, std::optional<std::string>("anna"));
  EXPECT_EQ(anna.parts().title, std::optional<std::string>("Anna Karenina"));
  // Title and attributes come from the first anna row. The second row adds its pattern but does
  // not overwrite the name with "Again".
  EXPECT_EQ(anna.parts().attributes, (TextPairs{{"name", "Anna Karenina"}, {"form", "Anna"}, {"age", "28"}}));
  // A row gets its block even when it has no pattern and marks no word.
  EXPECT_EQ(model.blocks[before + 1].edit().title, std::optional<std::string>("Stiva"));

  // "Karenina" is the second anna row's: the id names the one block.
  const Texts marked = {"Anna=anna", "Levin=levin", "Levin=levin", "Anna=anna", "Karenina=anna"};
  EXPECT_EQ(marked_words(model, "prosopon"), marked);
  EXPECT_EQ(anna.parts().extras().mentions.size(), 3u);
  EXPECT_EQ(model.blocks[characters[0]].parts().extras().mentions.size(), 2u)
      << "the reader's levin block takes the links";
  // Links are kept in both directions: the block lists its nodes, and node_characters leads from
  // each node back to the block's index.
  for (TextNodeId node : anna.parts().extras().mentions) EXPECT_EQ(model.node_characters.at(node), before);

  const auto attributes = model.node_attributes;
  const auto links = model.node_characters;
  // Applying the same table again must change nothing. Links that were appended instead of rebuilt
  // would leave anna with six mentions rather than three.
  apply_person_cast(model, entries);
  EXPECT_EQ(model.blocks.size(), before + 2);
  EXPECT_EQ(model.node_attributes, attributes);
  EXPECT_EQ(model.node_characters, links);
  EXPECT_EQ(model.blocks[before].edit().edit_extras().mentions.size(), 3u);
}

TEST(CastPersons, RowsWithoutIdsAddNothing) {
  CastFiles files;
  const auto entries = files.read("id,form\n,Anna\n  ,Levin\n");
  EXPECT_TRUE(entries.empty());
  // The root is block 0, the paragraph 1 and the character 2. The attributes attach to the block
  // before them, so the paragraph is the one that names levin.
  TextModel model = build_text_model({r::Paragraph{"Anna saw Levin."}, r::Attributes{{{"prosopon", "levin"}}},
                                      r::Character{"levin", "Levin", "", {}}});
  ASSERT_TRUE(segment_text_tiers(model));
  // A link dropped by hand comes back: applying rebuilds the links.
  model.blocks[1].edit().edit_extras().character.reset();
  // The link is removed from both ends, so neither side could be restored from the other, only
  // from the paragraph's attribute.
  model.blocks[2].edit().edit_extras().mentions.clear();
  const std::size_t before = model.blocks.size();
  apply_person_cast(model, entries);
  EXPECT_EQ(model.blocks.size(), before);
  EXPECT_EQ(model.blocks[1].edit().edit_extras().character, std::optional<std::uint64_t>(2));
  // For a block the node id is its index, so the 1 here is the paragraph itself.
  EXPECT_EQ(model.blocks[2].edit().edit_extras().mentions, (std::vector<TextNodeId>{1}));
}

TEST(CastPersons, CoreferenceChains) {
  // Anna (e3) ... her (e3) ... Boris (e1) ... she (e3); "her" is also a form of
  // another row, which marks it first.
  const std::string conllu =
      "1\tAnna\t_\t_\t_\t_\t_\t_\t_\tEntity=(e3-person-1)\n"
      "2\tsaw\t_\t_\t_\t_\t_\t_\t_\t_\n"
      "3\ther\t_\t_\t_\t_\t_\t_\t_\tEntity=(e3-person-1)\n"
      "4\tand\t_\t_\t_\t_\t_\t_\t_\t_\n"
      "5\tBoris\t_\t_\t_\t_\t_\t_\t_\tEntity=(e1-person-1\n"
      "6\tGodunov\t_\t_\t_\t_\t_\t_\t_\tEntity=e1)\n"
      "\n"
      "1\tshe\t_\t_\t_\t_\t_\t_\t_\tEntity=(e3-person-1)\n"
      "2\tleft\t_\t_\t_\t_\t_\t_\t_\t_\n"
      "\n";
  auto model = read_conllu_corpus_text(conllu);
  ASSERT_TRUE(model) << model.error();
  CastFiles files;
  // Both "cluster" and "chain" can name an entity of the corpus. Anna and annie claim the same e3,
  // and the earlier row gets it.
  const auto entries = files.read(
      "id,form,cluster,chain\n"
      "sister,her,,\n"
      "anna,,e3,\n"
      "annie,,e3,\n"
      "boris,,,e1\n");
  apply_person_cast(*model, entries);
  const Texts marked = {"Anna=anna", "her=sister", "Boris=boris", "she=anna"};
  EXPECT_EQ(marked_words(*model, "prosopon"), marked);
  // Token indices start at 0 and run over the whole corpus, so 5 is "Godunov", the second word of
  // the e1 mention.
  EXPECT_FALSE(has_node_attribute(*model, corpus_token(5), "prosopon")) << "only a mention's first token";
}

TEST(CastPersons, DialoguesTitledByAName) {
  CastFiles files;
  const auto entries = files.read("id,form\nanna,Anna\nlevin,Levin\n");
  // The flag decides the kind: true makes a dialogue, false a paragraph with the same speaker. The
  // attributes belong to Levin's speech, which stands before them.
  TextModel model = build_text_model({
      r::Speech{true, "Anna", "Hello."},
      r::Speech{true, "Levin", "Hello to you."},
      r::Attributes{{{"prosopon", "kitty"}}},
      r::Speech{true, "Annas", "No."},
      r::Speech{false, "Anna", "A paragraph with a speaker."},
  });
  ASSERT_TRUE(segment_text_tiers(model));
  apply_person_cast(model, entries);
  const auto dialogues = blocks_of(model, Kind::dialogue);
  ASSERT_EQ(dialogues.size(), 3u);
  // The title is matched like a word against the form, which is why "Anna" finds its row and
  // "Annas" below does not.
  EXPECT_EQ(model.blocks[dialogues[0]].edit().attributes, (TextPairs{{"prosopon", "anna"}}));
  EXPECT_EQ(model.blocks[dialogues[1]].edit().attributes, (TextPairs{{"prosopon", "kitty"}})) << "already attributed";
  EXPECT_TRUE(model.blocks[dialogues[2]].edit().attributes.empty());
  const auto paragraphs = blocks_of(model, Kind::paragraph);
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_TRUE(model.blocks[paragraphs[0]].edit().attributes.empty()) << "only dialogues";

  const auto characters = blocks_of(model, Kind::character);
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(model.blocks[dialogues[0]].edit().edit_extras().character, std::optional<std::uint64_t>(characters[0]));
  EXPECT_FALSE(model.blocks[dialogues[1]].edit().edit_extras().character) << "kitty names no block";
  const auto& mentions = model.blocks[characters[0]].edit().edit_extras().mentions;
  // The dialogue's own index must be in the list; other mentions beside it would do no harm.
  EXPECT_NE(std::find(mentions.begin(), mentions.end(), dialogues[0]), mentions.end());
}

TEST(CastPlaces, FirstChoraCountsAndPersonsKeepTheirs) {
  CastFiles files;
  const auto persons = files.read("id,form\nanna,Anna\n");
  const auto places = files.read("id,name,form\nmoscow,Moscow,Moscow\npiter,St Petersburg,Petersburg\n");
  // The second paragraph names two places that both exist, the third an unknown one and then a
  // known one. Together they show that the choice falls on the first chora, not on the first that
  // can be resolved.
  TextModel model = build_text_model({
      r::Paragraph{"Anna left Moscow for Petersburg."},
      r::Paragraph{"Nothing here."},
      r::Attributes{{{"chora", "moscow"}, {"chora", "piter"}}},
      r::Paragraph{"Nor here."},
      r::Attributes{{{"chora", "tver"}, {"chora", "moscow"}}},
  });
  ASSERT_TRUE(segment_text_tiers(model));
  apply_person_cast(model, persons);
  apply_place_cast(model, places);

  EXPECT_EQ(marked_words(model, "chora"), (Texts{"Moscow=moscow", "Petersburg=piter"}));
  const auto place_blocks = blocks_of(model, Kind::place);
  ASSERT_EQ(place_blocks.size(), 2u);
  EXPECT_EQ(model.blocks[place_blocks[1]].edit().title, std::optional<std::string>("St Petersburg"));
  const auto paragraphs = blocks_of(model, Kind::paragraph);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(model.blocks[paragraphs[1]].edit().edit_extras().place, std::optional<std::uint64_t>(place_blocks[0]));
  EXPECT_FALSE(model.blocks[paragraphs[2]].parts().extras().place)
      << "the first chora names no place; the second does not count";
  // Moscow is mentioned by the word in the first paragraph and by the second paragraph as a block.
  // Petersburg has only its word, since its chora on that paragraph comes second.
  EXPECT_EQ(model.blocks[place_blocks[0]].edit().edit_extras().mentions.size(), 2u);
  EXPECT_EQ(model.blocks[place_blocks[1]].edit().edit_extras().mentions.size(), 1u);
  // Only the two marked words are counted here; the paragraph's link is held in its own extras.
  EXPECT_EQ(model.node_places.size(), 2u);

  // The places' links left the persons' alone.
  const auto characters = blocks_of(model, Kind::character);
  ASSERT_EQ(characters.size(), 1u);
  EXPECT_EQ(model.blocks[characters[0]].edit().edit_extras().mentions.size(), 1u);
  EXPECT_EQ(model.node_characters.size(), 1u);
}

}  // namespace nilvo::cast_tests

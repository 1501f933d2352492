/*
 * Follows CoNLL-U input through its stages: parse_conllu splits text into sentences and tokens,
 * read_conllu builds a text model from one or more documents, and find_conllu_files and
 * looks_like_conllu decide which files are input at all. Short helpers build word lines and turn
 * results into plain strings or values, so the tests can compare them exactly. The file tests lay
 * out real directory trees with symbolic links in temporary directories, which are removed when
 * the test ends.
 */
#include "nilvo-text/src/conllu/conllu.hpp"

#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace nilvo::conllu_tests {

namespace fs = std::filesystem;

// The last sentence ends without a blank line, so the end of the input has to close it.
const std::string kHello =
    "# sent_id = 1\n# text = Hello world!\n1\tHello\thello\tINTJ\t_\t_\t0\troot\t_\t_\n"
    "2\tworld\tworld\tNOUN\t_\t_\t1\tvocative\t_\tSpaceAfter=No\n3\t!\t!\tPUNCT\t_\t_\t1\tpunct\t_\t_\n\n"
    "1\tBye\tbye\tINTJ\t_\t_\t0\troot\t_\t_\n";

// A ten-column word line.
std::string word(std::string_view id, std::string_view form, std::string_view head = "_",
                 std::string_view deps = "_", std::string_view misc = "_") {
  // Only ID, FORM, HEAD, DEPS and MISC can be set; the other five columns are "_". The string ends
  // one line, not the sentence, so callers add a "\n" where a sentence should end.
  return std::string(id) + "\t" + std::string(form) + "\t_\t_\t_\t_\t" + std::string(head) + "\t_\t" +
         std::string(deps) + "\t" + std::string(misc) + "\n";
}

// A successful parse yields the text "<parsed>", so an unexpected success shows up as a mismatch
// and error() is not asked of a good result.
std::string parse_error(std::string_view text) {
  auto parse = parse_conllu(text);
  return parse ? std::string("<parsed>") : parse.error();
}

// Any other shape than one sentence with one token is reported as a failure and gives an empty
// token, so the caller's checks still run. The token is returned by value because the parse it
// comes from ends here.
ConlluToken only_token(std::string_view text) {
  auto parse = parse_conllu(text);
  EXPECT_TRUE(parse) << (parse ? "" : parse.error());
  if (!parse || parse->sentences.size() != 1 || parse->sentences[0].tokens.size() != 1) {
    ADD_FAILURE() << "expected one sentence of one token in " << text;
    return {};
  }
  return parse->sentences[0].tokens[0];
}

TEST(ConlluParse, Failures) {
  // Lines are counted from 1, with comments and blank lines included, and a line ending in "\r\n"
  // counts once. A range needs both ends and may not run backwards. 4294967296 is one more than 32
  // unsigned bits hold, so it is refused, not wrapped to 0.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 dog\n", "CoNLL-U line 1: expected tab-separated columns"},
      {"# c\n\n\tdog\n", "CoNLL-U line 3: no token id"},
      {"# global.columns =\n1\tdog\n", "CoNLL-U line 2: no token id"},
      {"4-3\tx\n", "CoNLL-U line 1: malformed multiword range 4-3"},
      {"-4\tx\n", "CoNLL-U line 1: malformed multiword range -4"},
      {"3-\tx\n", "CoNLL-U line 1: malformed multiword range 3-"},
      {"3-x\tx\n", "CoNLL-U line 1: malformed multiword range 3-x"},
      {".1\tx\n", "CoNLL-U line 1: malformed empty-node id .1"},
      {"x\tx\n", "CoNLL-U line 1: malformed token id x"},
      {"4294967296\tx\n", "CoNLL-U line 1: malformed token id 4294967296"},
      {"1-4294967296\tx\n", "CoNLL-U line 1: malformed multiword range 1-4294967296"},
      {"-7\tx\n", "CoNLL-U line 1: malformed multiword range -7"},
      {"1\ta\r\n2\tb\r\r\n\r\nbad\r\n", "CoNLL-U line 4: expected tab-separated columns"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text), message) << text;
}

TEST(ConlluParse, Ids) {
  struct Case {
    std::string id;
    std::uint32_t number;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    bool empty;
  };
  // A range takes its first number as the token's number, and 3-3 is allowed. For an empty node
  // only the part before the point has to be a number, so 8.x passes. 4294967295 is the largest
  // number that fits.
  const std::vector<Case> cases = {
      {"3-4", 3, std::pair{3u, 4u}, false}, {"3-3", 3, std::pair{3u, 3u}, false}, {"8.1", 8, std::nullopt, true},
      {"8.x", 8, std::nullopt, true},       {"+7", 7, std::nullopt, false},        {"007", 7, std::nullopt, false},
      {"4294967295", 4294967295u, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ConlluToken token = only_token(c.id + "\tx\n");
    // The id stays as written, so "007" and "+7" keep their spelling although both have the number
    // 7.
    EXPECT_EQ(token.id, c.id);
    EXPECT_EQ(token.number, c.number) << c.id;
    EXPECT_EQ(token.range, c.range) << c.id;
    EXPECT_EQ(token.empty, c.empty) << c.id;
  }
}

TEST(ConlluParse, Columns) {
  // With the default ten columns a line may stop early, and the fields it lacks read as "_".
  const ConlluToken two = only_token("1\tdog\n");
  EXPECT_EQ(two.form, "dog");
  for (const std::string* field : {&two.lemma, &two.upos, &two.xpos, &two.feats, &two.head, &two.deprel, &two.deps,
                                   &two.misc})
    EXPECT_EQ(*field, "_");

  auto plus = parse_conllu("# global.columns = ID FORM UPOS\n1\tdog\tNOUN\textra\n");
  ASSERT_TRUE(plus);
  const ConlluToken& token = plus->sentences.at(0).tokens.at(0);
  EXPECT_EQ(token.upos, "NOUN");
  // A column missing from the declared list is an empty string, unlike the "_" given for a field
  // that a short line leaves out.
  EXPECT_EQ(token.lemma, "");
  EXPECT_EQ(token.misc, "");
  EXPECT_TRUE(token.extra.empty()) << "a field past the column list is ignored";
  // The prefix "global." is cut from the key, while the value keeps its capitals.
  EXPECT_EQ(plus->globals, (std::vector<std::pair<std::string, std::string>>{{"columns", "ID FORM UPOS"}}));

  auto mwe = parse_conllu("# global.columns = id form PARSEME:MWE\n1\tdog\t1:VID\n2\tcat\t_\n");
  ASSERT_TRUE(mwe);
  const auto& tokens = mwe->sentences.at(0).tokens;
  EXPECT_EQ(tokens.at(0).id, "1") << "column names match without case";
  EXPECT_EQ(tokens.at(0).form, "dog");
  // A column without a field of its own goes into extra, with the ":" of its name turned into "-".
  // A cell holding "_" adds no pair, as the second token shows.
  EXPECT_EQ(tokens.at(0).extra, (std::vector<std::pair<std::string, std::string>>{{"PARSEME-MWE", "1:VID"}}));
  EXPECT_TRUE(tokens.at(1).extra.empty());
}

TEST(ConlluParse, LinesCommentsAndMarks) {
  auto parse = parse_conllu(
      "# newdoc id = d1\n# newdoc\n# newpar id =\n# sent_id = a = b\n# no equals here\n1\tx\r\n\t \t\n"
      "# newdoc id = late\n# text = dropped\n");
  ASSERT_TRUE(parse);
  // The comments after the blank line have no word line to belong to, so they form no second
  // sentence.
  ASSERT_EQ(parse->sentences.size(), 1u) << "a line of tabs and spaces is blank";
  const ConlluSentence& s = parse->sentences[0];
  EXPECT_EQ(s.newdoc, ConlluMark(std::optional<std::string>{})) << "the second newdoc counts";
  // A mark with an empty id is not the same as a mark without one: "id =" gives an empty string, a
  // bare "newdoc" no string at all.
  EXPECT_EQ(s.newpar, ConlluMark(std::optional<std::string>("")));
  // The text is split at the first equals sign only, so the value keeps "a = b". Comments without
  // an equals sign are dropped, and the document and paragraph marks are not repeated here.
  EXPECT_EQ(s.comments, (std::vector<std::pair<std::string, std::string>>{{"sent_id", "a = b"}}));
  EXPECT_EQ(s.tokens.at(0).form, "x") << "the carriage return is no part of the field";

  auto trailing = parse_conllu("1\tx\n# after = token\n");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->sentences.at(0).comments.size(), 1u) << "a comment before the blank line stays";
  // Global settings belong to the whole parse, so they are kept even when no sentence follows.
  auto empty = parse_conllu("# global.Entity = eid\n\n# x = y\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->sentences.empty());
  EXPECT_EQ(empty->globals.size(), 1u);
}

// Describes the direct children only, each as its kind, then ":" and the title, then "#" and the
// number where it has them, such as "section:d2" or "sentence#3".
std::vector<std::string> names_of(const TextModel& model, std::uint64_t block) {
  std::vector<std::string> out;
  for (std::uint64_t kid : model.blocks[block].children) {
    const TextBlock& b = model.blocks[kid];
    out.push_back(std::string(kind_word(b).value_or("?")) + (b.parts().title ? ":" + *b.parts().title : "") +
                  (b.number() ? "#" + std::to_string(*b.number()) : ""));
  }
  return out;
}

// A failed read is recorded and gives an empty model, so the test goes on to its own checks.
TextModel read(std::vector<ConlluDocument> documents, bool annotate) {
  auto model = read_conllu(documents, annotate);
  EXPECT_TRUE(model) << (model ? "" : model.error());
  return model ? std::move(*model) : TextModel{};
}

TEST(ConlluRead, Structure) {
  // A document without a name gets no section, so its sentences hang directly under the root. That
  // makes the second sentence block 2.
  const TextModel one = read({{std::nullopt, kHello}}, false);
  EXPECT_EQ(names_of(one, 0), (std::vector<std::string>{"sentence#1", "sentence#2"}));
  EXPECT_TRUE(one.tokens.empty()) << "no corpus tokens with annotation off";
  EXPECT_EQ(block_text(one, 2), "Bye");

  const std::string doc = word("1", "a") + "\n" + word("1", "b") + "\n";
  const std::string newdoc = "# newdoc id = d2\n" + word("1", "c");
  // Each named document becomes a section, and the newdoc inside b.conllu opens another below it,
  // hence level 2. The first document has two sentences, so the next one is number 3.
  const TextModel two = read({{"a.conllu", doc}, {"b.conllu", newdoc}}, false);
  EXPECT_EQ(names_of(two, 0), (std::vector<std::string>{"section:a.conllu", "section:b.conllu"}));
  const std::uint64_t second = two.blocks[0].children[1];
  EXPECT_EQ(names_of(two, second), (std::vector<std::string>{"section:d2"}));
  const std::uint64_t d2 = two.blocks[second].children[0];
  EXPECT_EQ(two.blocks[d2].parts().level, 2);
  EXPECT_EQ(names_of(two, d2), (std::vector<std::string>{"sentence#3"})) << "numbers run across documents";

  // The third sentence has no newpar of its own and stays in the paragraph opened before the
  // second.
  const std::string marked = "# newpar\n" + word("1", "a") + "\n# newpar\n" + word("1", "b") + "\n" + word("1", "c");
  const TextModel paragraphs = read({{std::nullopt, marked}}, false);
  EXPECT_EQ(names_of(paragraphs, 0), (std::vector<std::string>{"paragraph", "paragraph"}))
      << "a newpar before any newdoc hangs under the root";
  EXPECT_EQ(names_of(paragraphs, paragraphs.blocks[0].children[1]),
            (std::vector<std::string>{"sentence#2", "sentence#3"}));
}

TEST(ConlluRead, SentenceTexts) {
  // Without a text comment the forms are joined by spaces. A range line gives its own form and
  // hides its words, so "du" replaces "de le", and an empty node adds nothing. The key SpaceAfter
  // is matched without case but its value exactly: "No" removes the space, "no" does not. A text
  // comment wins even when it is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {word("1", "Hello") + word("2", "world", "_", "_", "SpaceAfter=No") + word("3", "!"), "Hello world!"},
      {"1-2\tdu\t_\t_\t_\t_\t_\t_\t_\t_\n" + word("1", "de") + word("2", "le") + word("3", "chat"), "du chat"},
      {word("1", "a", "_", "_", "spaceafter=No") + word("1.1", "gap") + word("2", "b"), "ab"},
      {word("1", "a", "_", "_", "SpaceAfter=no") + word("2", "b"), "a b"},
      {"# text = given\n" + word("1", "other"), "given"},
      {"# text =\n" + word("1", "other"), ""},
  };
  for (const auto& [text, expected] : cases) {
    const TextModel model = read({{std::nullopt, text}}, false);
    EXPECT_EQ(block_text(model, 1), expected) << text;
  }
}

TEST(ConlluRead, CorpusTokens) {
  const std::string du = "# text = du chat\n1-2\tdu\t_\t_\t_\t_\t_\t_\t_\t_\n" + word("1", "de") + word("2", "le") +
                         word("3", "chat", "07") + word("3.1", "e") + word("7", "x", "0");
  const std::string three = word("1", "a") + word("2", "b", "1", "2:nsubj|0:root") + word("3", "c", "_", "2");
  const TextModel model = read({{"d1", du}, {"d2", three}}, true);
  ASSERT_EQ(model.tokens.size(), 8u);
  std::vector<std::uint32_t> numbers, offsets;
  for (const TextToken& t : model.tokens) {
    numbers.push_back(t.number);
    offsets.push_back(t.offset);
  }
  // The ordinals run on across documents and do not follow the IDs: the word with ID 7 gets 4,
  // because the empty node before it is not counted.
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 0, 4, 5, 6, 7})) << "an empty node has ordinal 0";
  // Offsets are places in the sentence text. In "du chat" both words of the range sit at 0 and
  // "chat" at 3. The empty node and "x", which does not occur in the text, have 0. In "a b c" they
  // are 0, 2 and 4.
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 0, 3, 0, 0, 0, 2, 4}));
  ASSERT_TRUE(model.tokens[0].mwt);
  EXPECT_EQ(string_pool_text(model, model.tokens[0].mwt->first), "1-2");
  EXPECT_EQ(string_pool_text(model, model.tokens[1].mwt->second), "du");
  EXPECT_FALSE(model.tokens[2].mwt);
  EXPECT_FALSE(model.tokens[2].head) << "07 does not find 7";
  EXPECT_FALSE(model.tokens[4].head) << "HEAD 0";
  EXPECT_TRUE(model.tokens[3].empty);
  EXPECT_FALSE(model.tokens[5].head) << "HEAD _";
  // Heads are stored as indices into model.tokens, not as IDs: HEAD 1 in the second document is
  // token 5.
  EXPECT_EQ(model.tokens[6].head, 5u);
  ASSERT_EQ(model.tokens[6].enhanced.size(), 1u) << "the root relation is not kept";
  EXPECT_EQ(model.tokens[6].enhanced[0].first, 6u) << "to the token with ID 2";
  EXPECT_EQ(string_pool_text(model, model.tokens[6].enhanced[0].second), "nsubj");
  EXPECT_TRUE(model.tokens[7].enhanced.empty()) << "DEPS without ':'";
  EXPECT_EQ(model.tokens[7].sentence_number, 2u);
  // The path counts tokens from 1, so index 2 becomes token[3]. The only sentence of a section
  // carries no number.
  EXPECT_EQ(text_node_path(model, corpus_token(2)), "/section[1]/sentence/token[3]");
}

TEST(ConlluRead, NamedFailure) {
  const std::string good = word("1", "a");
  // The sound first document does not save the read: one bad document fails it all. The line is
  // counted within that document, and its name is put in front.
  const std::vector<ConlluDocument> documents = {{"a.conllu", good}, {"d.conllu", "# c\n\n1 x\n"}};
  auto model = read_conllu(documents, true);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error(), "d.conllu: CoNLL-U line 3: expected tab-separated columns");
}

// Owns a directory for the length of a test; the tag keeps several of them apart within one
// process. A copy would delete the same tree when it ends, so it should not be passed by value.
struct TempDir {
  fs::path path;
  explicit TempDir(std::string_view tag)
      : path(fs::temp_directory_path() / ("conllu-walk-" + std::string(tag) + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& name, const std::string& text) const {
    // Names may contain folders, such as "a/x.conllu", which have to exist before the file can be
    // opened.
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
  }
};

TEST(ConlluFiles, WalkInNameOrder) {
  TempDir dir("tree");
  dir.write("b.conllu", "\xEF\xBB\xBF" + word("1", "b"));
  dir.write("a/x.CONLLU", word("1", "x"));
  dir.write("a/y.txt", "no");
  dir.write(".hidden/z.conllu", word("1", "z"));
  dir.write("a/.h.conllu", word("1", "h"));
  // This link leads back to the root, so a walk that followed it without remembering visited
  // directories would not end.
  fs::create_directory_symlink(dir.path, dir.path / "a" / "loop");
  auto files = find_conllu_files(dir.path.string(), std::nullopt);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> names;
  for (const auto& [name, text] : *files) names.push_back(name);
  // Names are relative to the starting directory and sorted. The extension is matched without
  // case, and entries beginning with a dot are skipped, whether file or directory.
  EXPECT_EQ(names, (std::vector<std::string>{"a/x.CONLLU", "b.conllu"})) << "the link back to the root ends";
  EXPECT_EQ(files->at(1).second, word("1", "b")) << "the byte-order mark is dropped";

  TempDir empty("empty");
  empty.write("a/y.txt", "no");
  // A tree with no match is an error that names the directory, not an empty list.
  auto none = find_conllu_files(empty.path.string(), std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), empty.path.string() + " holds no .conllu file");
  auto missing = find_conllu_files((empty.path / "gone").string(), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("reading " + (empty.path / "gone").string() + ": ")) << missing.error();
}

TEST(ConlluFiles, LinksAreFollowedOnlyInsideTheDirectory) {
  TempDir outside("outside");
  outside.write("secret.conllu", word("1", "s"));
  TempDir dir("links");
  dir.write("a/x.conllu", word("1", "x"));
  fs::create_directory_symlink(outside.path, dir.path / "out");
  fs::create_symlink(outside.path / "secret.conllu", dir.path / "s.conllu");
  // Unlike the two links before it, this one stays inside the tree, but it leads to a directory
  // that is walked anyway, so its file must not appear twice.
  fs::create_directory_symlink(dir.path / "a", dir.path / "b");
  auto files = find_conllu_files(dir.path.string(), std::nullopt);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> names;
  for (const auto& [name, text] : *files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a/x.conllu"})) << "nothing outside; a directory inside once";

  // Walked from a link to it, the directory is still the root.
  TempDir from("from");
  fs::create_directory_symlink(dir.path, from.path / "tree");
  // Inside and outside are judged by the directory the link leads to. Judged by the link's own
  // path, each file would lie outside and nothing would be found.
  auto linked = find_conllu_files((from.path / "tree").string(), std::nullopt);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(linked->size(), 1u);
}

TEST(ConlluFiles, LooksLikeConllu) {
  // The id is left out so that each case can put its own in front, which makes ten columns. The
  // other string is complete but one column short.
  const std::string ten = "\tf\tl\tu\tx\tf\th\td\td\tm\n";
  const std::string nine = "1\tf\tl\tu\tx\tf\th\td\td\n";
  std::string comments;
  // Two hundred comments push a good word line far down, and the answer is then no: only a limited
  // stretch at the start is looked at.
  for (int i = 0; i < 200; ++i) comments += "# c\n";
  // The first word line decides. It needs a well-formed id, a range or an empty node included, and
  // a field count that suits the columns: ten fields pass by default but not under a declared list
  // of three. A list naming only ID still accepts a line of two fields.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"# sent_id = 1\n\n1" + ten, true},
      {"1-2" + ten, true},
      {"2.1" + ten, true},
      {"a1" + ten, false},
      {ten, false},
      {"1-" + ten, false},
      {nine, false},
      {"# global.columns = ID FORM UPOS\n1\tdog\tNOUN\n", true},
      {"# global.columns = ID FORM UPOS\n1" + ten, false},
      {"# global.columns = ID\n1\tdog\n", true},
      {comments + "1" + ten, false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looks_like_conllu(text), expected) << text.substr(0, 60);
}

}  // namespace nilvo::conllu_tests

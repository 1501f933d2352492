// The corpus: and lit: routes over real files in a fresh directory: the
// option parse, the refusals that name the reading that works, the prose and
// treebank readings, the annotation stage (given sentences, a CoNLL-U file,
// cast tables) and the member opener of document directories.

#include "nilvo-open/src/corpus/corpus.hpp"

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/open_failure.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::failure_of;

// No newline at the end: the annotation below has to spell exactly this text, and some tests
// compare the file's whole content with it.
const std::string kCorpusProse = "Anna met Vronsky. He left.";
// Aligned with kCorpusProse token by token. SpaceAfter=No stands on "Vronsky" and "left" because
// the full stop follows them directly; the blank line after each block ends a sentence. Changing
// the prose means changing this too.
const std::string kProseConllu =
    "# text = Anna met Vronsky.\n"
    "1\tAnna\tAnna\tPROPN\t_\t_\t2\tnsubj\t_\t_\n"
    "2\tmet\tmeet\tVERB\t_\t_\t0\troot\t_\t_\n"
    "3\tVronsky\tVronsky\tPROPN\t_\t_\t2\tobj\t_\tSpaceAfter=No\n"
    "4\t.\t.\tPUNCT\t_\t_\t2\tpunct\t_\t_\n"
    "\n"
    "1\tHe\the\tPRON\t_\t_\t2\tnsubj\t_\t_\n"
    "2\tleft\tleave\tVERB\t_\t_\t0\troot\t_\tSpaceAfter=No\n"
    "3\t.\t.\tPUNCT\t_\t_\t2\tpunct\t_\t_\n"
    "\n";
// The seven tags of kProseConllu in document order, four from the first sentence and three from
// the second.
const std::vector<std::string> kProseUpos = {"PROPN", "VERB", "PROPN", "PUNCT", "PRON", "VERB", "PUNCT"};
// A treebank with a different text and a different number of tokens, two against seven, so that an
// answer shows which of the two sources was read.
const std::string kCorpusBank =
    "1\tБыл\tбыть\tAUX\t_\t_\t2\tcop\t_\t_\n"
    "2\tвечер\tвечер\tNOUN\t_\t_\t0\troot\t_\t_\n"
    "\n";

// Gives each test the same four files, named relative to the scratch directory. Tests add their
// own files on top and may rewrite these.
class CorpusRoutes : public testing::ScratchDirectoryTest {
 protected:
  // The base class goes first, since the files are written into the directory it prepares. Taking
  // the notices at the end drops those left from earlier, so a later check for an empty list sees
  // just what the test itself caused.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    write("n.txt", kCorpusProse);
    write("a.conllu", kProseConllu);
    write("c.csv", "id,name,form\nanna,Anna Karenina,Anna\n");
    write("bank.conllu", kCorpusBank);
    take_notices();
  }
};

std::vector<std::string> corpus_lines(const std::string& target, const std::string& query, bool allow_shell = false) {
  OpenOptions options;
  options.allow_shell = allow_shell;
  return testing::target_lines(target, query, options);
}

// For tests that hold a TextModel instead of a target string. A failed query comes back as a
// single line with its message, so the comparison in the test fails and prints the reason.
std::vector<std::string> corpus_model_lines(const TextModel& model, const std::string& query) {
  HostDocument document("text", std::make_shared<const TextModelAdapter>(model));
  auto lines = query_lines(document, query);
  if (!lines) return {"query failed: " + lines.error().message};
  return *lines;
}

// The tail shared by the messages for an unknown corpus option. The lit: list has scheme= as well
// and another order, so the test spells that one out.
const std::string kCorpusKeys =
    " \u2014 supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, modernize=, notes=, format=, "
    "encoding=, memory=";

// Every option error comes before any file test: none of these files exists.
TEST_F(CorpusRoutes, OptionsAreRefusedBeforeAnythingIsRead) {
  // The option text is cut at each "&", and an empty piece counts as an unknown option: "?" alone
  // has one, and "cast=c.csv&" has a good piece followed by an empty one. Keys match by case and
  // need their "=", so "Format=conllu" and "notes" are both unknown. The n.txt case shows that the
  // answer is the same when the file does exist.
  const std::pair<std::string, std::string> cases[] = {
      {"corpus:none.txt?", "unknown corpus option \"\"" + kCorpusKeys},
      {"corpus:none.txt?&", "unknown corpus option \"\"" + kCorpusKeys},
      {"corpus:none.txt?cast=c.csv&", "unknown corpus option \"\"" + kCorpusKeys},
      {"corpus:none.txt?Format=conllu", "unknown corpus option \"Format=conllu\"" + kCorpusKeys},
      {"corpus:none.txt?scheme=x", "unknown corpus option \"scheme=x\"" + kCorpusKeys},
      {"corpus:none.txt?notes", "unknown corpus option \"notes\"" + kCorpusKeys},
      {"corpus:none.txt?format=CoNLLU", "corpus: format=CoNLLU is not a treebank format \u2014 format= takes conllu"},
      {"corpus:none.txt?encoding=nope", "unknown encoding label \"nope\""},
      {"corpus:n.txt?encoding=nope", "unknown encoding label \"nope\""},
      // The first bad piece is the one reported.
      {"corpus:none.txt?x&encoding=nope", "unknown corpus option \"x\"" + kCorpusKeys},
      {"corpus:map.ofd?x", "unknown corpus option \"x\"" + kCorpusKeys},
      {"lit:none?x",
       "unknown lit option \"x\" \u2014 supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, format=, "
       "scheme=, modernize=, notes=, encoding=, memory="},
  };
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
}

TEST_F(CorpusRoutes, OptionValuesAsGivenRepeatsReplaceAndKvrtAppends) {
  // The encoding lands here and not in the returned options, because it belongs to the target as a
  // whole.
  TargetOptions into;
  // A piece is split at its first "=", so "annotate=tr a=b c" keeps the later "=" and the spaces
  // in its value. The cast is given twice and the last one wins; the two kvrt files are both kept,
  // in the order given.
  auto options = parse_corpus_options("cast=a.csv&kvrt=1.txt&cast=b.csv&kvrt=2.txt&annotate=tr a=b c&encoding=koi8-r",
                                      "corpus", into);
  ASSERT_TRUE(options.has_value()) << options.error().chain_text();
  EXPECT_EQ(options->cast, "b.csv");
  EXPECT_EQ(options->kvrt, (std::vector<std::string>{"1.txt", "2.txt"}));
  EXPECT_EQ(options->annotate, "tr a=b c");
  EXPECT_EQ(into.encoding, "koi8-r");
  EXPECT_FALSE(options->sentences.has_value());

  // A target's path ends at its first "?"; the rest is all option text.
  const CorpusTarget split = split_corpus_target("a?b.txt?notes=omit");
  EXPECT_EQ(split.path, "a");
  EXPECT_EQ(split.options, "b.txt?notes=omit");
  EXPECT_EQ(split_corpus_target("a.txt").options, std::nullopt);
}

// In the order OFD, archive, PDF, own annotation; none of these files exists,
// so nothing was read for them.
TEST_F(CorpusRoutes, RefusalsNameTheReadingThatWorks) {
  // Extensions are matched without regard to case, yet the message repeats the name as typed:
  // map.Ofd and scan.PDF. With "gone" it is format=conllu, not the name, that makes the target a
  // treebank and so rules out annotate=.
  const std::pair<std::string, std::string> cases[] = {
      {"corpus:map.Ofd",
       "corpus: needs a prose reading, and an OFD's is line geometry \u2014 text:map.Ofd reads its lines"},
      {"corpus:a.zip", "corpus: over an archive is not supported yet \u2014 mount it as text:a.zip, or corpus: one member"},
      {"corpus:scan.PDF",
       "corpus: needs a prose reading, and a PDF's is line geometry \u2014 text:scan.PDF reads its lines"},
      {"corpus:gone.conllu?annotate=x",
       "corpus: gone.conllu is its own annotation \u2014 conllu= and annotate= apply to prose"},
      {"corpus:gone.conllu?conllu=a.conllu",
       "corpus: gone.conllu is its own annotation \u2014 conllu= and annotate= apply to prose"},
      {"corpus:gone?format=conllu&annotate=x",
       "corpus: gone is its own annotation \u2014 conllu= and annotate= apply to prose"},
  };
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
}

TEST_F(CorpusRoutes, ProseAndTreebankReadings) {
  EXPECT_EQ(corpus_lines("corpus:n.txt", "//sentence::"), (std::vector<std::string>{"Anna met Vronsky.", "He left."}));
  const std::vector<std::string> bank_upos = {"AUX", "NOUN"};
  EXPECT_EQ(corpus_lines("corpus:bank.conllu", "/sentence[1]/token::upos"), bank_upos);
  // sentences= and kvrt= do not apply to a treebank and are not read.
  EXPECT_EQ(corpus_lines("corpus:bank.conllu?sentences=none.txt&kvrt=none.kvrt", "/sentence[1]/token::upos"),
            bank_upos);
  // No extension: sniffed; format=conllu reads any name as CoNLL-U.
  write("data", kCorpusBank);
  // Neither the name nor an option says CoNLL-U here, so the two tags can come only from looking
  // at the content.
  EXPECT_EQ(corpus_lines("corpus:data", "/sentence[1]/token::upos"), bank_upos);
  write("bank.txt", kCorpusBank);
  // The .txt name would lead to the prose reading; the option overrides it.
  EXPECT_EQ(corpus_lines("corpus:bank.txt?format=conllu", "/sentence[1]/token::upos"), bank_upos);
  // A name ending in a dot has an empty extension: never sniffed, read as prose.
  write("data.", kCorpusBank);
  // Read as prose, the same text carries no tags, hence no lines. The query itself still succeeds.
  EXPECT_EQ(corpus_lines("corpus:data.", "/sentence[1]/token::upos"), std::vector<std::string>{});
  // A directory of CoNLL-U files is one corpus model.
  std::filesystem::create_directories("bank/part");
  write("bank/one.conllu", kCorpusBank);
  write("bank/part/two.conllu", kProseConllu);
  // Files in subdirectories are included: two tokens from bank/one.conllu and seven from
  // bank/part/two.conllu make nine.
  EXPECT_EQ(corpus_lines("corpus:bank", "//token::upos").size(), 2 + kProseUpos.size());
  // A directory that holds a treebank is refused in the same words as a single .conllu file.
  EXPECT_EQ(failure_of("corpus:bank?annotate=cat"),
            "corpus: bank is its own annotation \u2014 conllu= and annotate= apply to prose");
  std::filesystem::create_directories("empty");
  EXPECT_EQ(failure_of("corpus:empty"), "corpus: over a directory reads its treebank \u2014 empty holds no .conllu file");

  // The unknown table reads the same on either reading.
  const std::string unknown_table =
      "corpus: modernize: unknown spelling table 'x' (ru-1918/\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435"
      "\u043d\u043d\u0430\u044f, long-s)";
  EXPECT_EQ(failure_of("corpus:bank.conllu?modernize=x"), unknown_table);
  EXPECT_EQ(failure_of("corpus:n.txt?modernize=x"), unknown_table);
  // A reading error wins over a bad combination of options.
  EXPECT_TRUE(failure_of("corpus:none.txt?conllu=a.conllu&annotate=cat").starts_with("reading none.txt"));
}

// A directory of documents and a treebank reads its treebank; the files the
// treebank test collected are the ones read, unless an encoding asks for a
// reading of its own.
TEST_F(CorpusRoutes, ADirectoryOfDocumentsAndATreebankIsCollectedOnce) {
  std::filesystem::create_directories("mixed");
  write("mixed/readme.md", "# readme");
  write("mixed/x.conllu", kCorpusBank);
  const std::vector<std::string> bank_upos = {"AUX", "NOUN"};
  EXPECT_EQ(corpus_lines("corpus:mixed", "//token::upos"), bank_upos);

  // Deliberately a different text from the x.conllu on disk: seven tags in the answer mean that
  // the handed files were used, two mean that the disk was read again.
  const ConlluFiles handed = {{"x.conllu", kProseConllu}};
  TargetOptions plain;
  // The arguments after the path are the option text, here none, and the shell permission. With
  // nothing that changes the decoding, the handed texts are taken as they are.
  auto taken = open_corpus_route("mixed", std::nullopt, false, plain, handed);
  ASSERT_TRUE(taken.has_value()) << taken.error().chain_text();
  EXPECT_EQ(corpus_model_lines(*taken, "//token::upos"), kProseUpos);
  TargetOptions labelled;
  // The handed texts are already decoded, so an encoding, even utf-8, has to go back to the bytes
  // on disk. The answer changes to the two tags of kCorpusBank.
  auto reread = open_corpus_route("mixed", "encoding=utf-8", false, labelled, handed);
  ASSERT_TRUE(reread.has_value()) << reread.error().chain_text();
  EXPECT_EQ(corpus_model_lines(*reread, "//token::upos"), bank_upos);
}

TEST_F(CorpusRoutes, AnnotationOptionsAreCheckedInOrder) {
  // Taken before the refusals and compared after them: none of these targets may start a command,
  // not even the one that is opened with the shell permitted.
  const std::uint64_t launched = child_launch_count();
  const std::string not_both = "corpus: takes conllu= or annotate=, not both";
  // Where two rules are broken, the table fixes which one speaks. A wrong notes= comes before the
  // shell permission, conllu= with annotate= is a conflict before it is a question of permission,
  // and sentences= with annotate= is reported ahead of sentences= with kvrt=. The files s.txt and
  // r.txt are not written in this test, so these checks come before either is read.
  const std::pair<std::string, std::string> cases[] = {
      {"corpus:n.txt?notes=Omit", "corpus: notes=Omit \u2014 notes= takes omit (a note is part of the text by default)"},
      {"corpus:n.txt?notes=keep", "corpus: notes=keep \u2014 notes= takes omit (a note is part of the text by default)"},
      {"corpus:n.txt?notes=", "corpus: notes= \u2014 notes= takes omit (a note is part of the text by default)"},
      {"corpus:n.txt?annotate=cat", "corpus: annotate= runs a command; pass --allow-shell to permit it"},
      {"corpus:n.txt?conllu=a.conllu&annotate=cat", not_both},
      {"corpus:n.txt?sentences=s.txt&conllu=a.conllu",
       "corpus: sentences= is a given segmentation of its own; it takes neither conllu= nor annotate="},
      {"corpus:n.txt?sentences=s.txt&kvrt=r.txt&annotate=cat",
       "corpus: sentences= is a given segmentation of its own; it takes neither conllu= nor annotate="},
      {"corpus:n.txt?sentences=s.txt&kvrt=r.txt", "corpus: sentences= gives the sentences as they are; kvrt= does not apply"},
      {"corpus:n.txt?notes=keep&annotate=cat", "corpus: notes=keep \u2014 notes= takes omit (a note is part of the text by default)"},
  };
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
  OpenOptions shell;
  shell.allow_shell = true;
  // Permitting the shell does not change this answer: the conflict stands by itself.
  EXPECT_EQ(failure_of("corpus:n.txt?conllu=a.conllu&annotate=cat", shell), not_both);
  EXPECT_EQ(child_launch_count(), launched);

  // With a given annotation the rule files are not read at all.
  EXPECT_EQ(corpus_lines("corpus:n.txt?kvrt=missing.txt&conllu=a.conllu", "//token::upos"), kProseUpos);
}

TEST_F(CorpusRoutes, RuleFilesHoldTheTextsOwnSentencesTogether) {
  // Three abbreviations end in a full stop before a space: "Mr.", "e.g." and "Dr.". Without rules
  // each one ends a sentence, which gives five pieces in place of two.
  write("prose.txt", "Mr. Smith met a doctor, e.g. Dr. Brown, at noon. They talked.\n");
  write("en.kvrt", "#!cldr en\n");
  // After the C++ escapes the file holds a comment, the literal "Dr." and the pattern /e\.g\.\s/.
  // These are the two breaks that the English set in en.kvrt leaves in place.
  write("mine.kvrt", "# ours\nDr.\n/e\\.g\\.\\s/\n");
  write("bad.kvrt", "Dr.\n/(/\n");
  const std::vector<std::string> plain = corpus_lines("corpus:prose.txt", "//sentence::");
  EXPECT_EQ(plain, (std::vector<std::string>{"Mr.", "Smith met a doctor, e.g.", "Dr.", "Brown, at noon.", "They talked."}));
  // The English set joins "Mr." to what follows but still breaks after "e.g." and "Dr.", so four
  // sentences remain.
  EXPECT_EQ(corpus_lines("corpus:prose.txt?kvrt=en.kvrt", "//sentence::"),
            (std::vector<std::string>{"Mr. Smith met a doctor, e.g.", "Dr.", "Brown, at noon.", "They talked."}));
  const std::vector<std::string> both = {"Mr. Smith met a doctor, e.g. Dr. Brown, at noon.", "They talked."};
  // Rules from several files add up, and their order does not matter: either way the three false
  // breaks vanish and two sentences are left.
  EXPECT_EQ(corpus_lines("corpus:prose.txt?kvrt=en.kvrt&kvrt=mine.kvrt", "//sentence::"), both);
  EXPECT_EQ(corpus_lines("corpus:prose.txt?kvrt=mine.kvrt&kvrt=en.kvrt", "//sentence::"), both);
  // The tokens follow the bonded sentences.
  EXPECT_EQ(corpus_lines("corpus:prose.txt?kvrt=en.kvrt&kvrt=mine.kvrt", "//sentence[1]/token[3]::"),
            std::vector<std::string>{"Smith"});

  // The first failing file ends the stage; the path leads its message.
  EXPECT_EQ(failure_of("corpus:prose.txt?kvrt=gone.kvrt&kvrt=bad.kvrt"), "reading gone.kvrt: No such file or directory");
  EXPECT_EQ(failure_of("corpus:prose.txt?kvrt=en.kvrt&kvrt=bad.kvrt"), "reading bad.kvrt: line 2: bad regex: missing ): (");
  // The shortest cycle, a file that includes itself. The message names the resolved path, so the
  // expected text is built with canonical(), which needs the file to exist already.
  write("cyc.kvrt", "#!include cyc.kvrt\n");
  EXPECT_EQ(failure_of("corpus:prose.txt?kvrt=cyc.kvrt"),
            "reading cyc.kvrt: line 1: #!include cyc.kvrt: include cycle through " +
                std::filesystem::canonical("cyc.kvrt").string());
}

TEST_F(CorpusRoutes, GivenSentencesConlluAndCast) {
  write("s.txt", "Anna met Vronsky.\nHe left.\n");
  write("wrong.txt", "Anna met Vronsky.\nHe went.\n");
  EXPECT_EQ(corpus_lines("corpus:n.txt?sentences=s.txt", "//sentence::"),
            (std::vector<std::string>{"Anna met Vronsky.", "He left."}));
  EXPECT_EQ(failure_of("corpus:n.txt?sentences=wrong.txt"),
            "corpus: wrong.txt: sentences line 2 does not match the text at /paragraph (He went.): the text reads He "
            "left.");
  EXPECT_EQ(failure_of("corpus:n.txt?sentences=gone.txt"), "reading gone.txt as sentences: No such file or directory");

  EXPECT_EQ(corpus_lines("corpus:n.txt?conllu=a.conllu", "//token::upos"), kProseUpos);
  // Index 1 is the second token, "met". Its lemma "meet" stands in the annotation file and nowhere
  // in the prose.
  EXPECT_EQ(corpus_lines("corpus:n.txt?conllu=a.conllu", "//token::lemma")[1], "meet");
  EXPECT_EQ(failure_of("corpus:n.txt?conllu=missing.conllu"),
            "reading missing.conllu as CoNLL-U: No such file or directory");
  // The annotation file is decoded under the target's label, as the text is.
  write("n1.txt", "Caf\xE9 open.");
  // The byte E9 is "é" in windows-1252 and is not valid UTF-8 where it stands here. Prose and
  // annotation are both written that way, so they line up only if the one label is applied to both
  // files.
  write("n1.conllu", "1\tCaf\xE9\t_\tNOUN\t_\t_\t0\troot\t_\t_\n2\topen\t_\tADJ\t_\t_\t1\tamod\t_\tSpaceAfter=No\n"
                     "3\t.\t_\tPUNCT\t_\t_\t1\tpunct\t_\t_\n\n");
  EXPECT_EQ(corpus_lines("corpus:n1.txt?conllu=n1.conllu&encoding=windows-1252", "//token[::upos = 'NOUN']::"),
            std::vector<std::string>{"Caf\u00e9"});
  // Now the text is UTF-8 and no label is given. The text reads well, and the failure has to name
  // the annotation file, which still holds the single byte.
  write("u1.txt", "Caf\u00e9 open.");
  EXPECT_TRUE(failure_of("corpus:u1.txt?conllu=n1.conllu").starts_with("reading n1.conllu as CoNLL-U: not valid UTF-8"))
      << failure_of("corpus:u1.txt?conllu=n1.conllu");
  // A misaligned annotation names the route.
  write("other.conllu", "1\tBoris\t_\tPROPN\t_\t_\t0\troot\t_\t_\n\n");
  // The text begins with "Anna", so "Boris" cannot be placed. Only the start of the message is
  // compared: the route, then the sentence and the token at which the alignment stopped.
  EXPECT_TRUE(failure_of("corpus:n.txt?conllu=other.conllu").starts_with("corpus: CoNLL-U sentence 1, token 1"))
      << failure_of("corpus:n.txt?conllu=other.conllu");

  // The cast table feeds two things: its name column becomes the character's title, and its form
  // column is looked up in the text, so the token "Anna" carries the id "anna".
  EXPECT_EQ(corpus_lines("corpus:n.txt?cast=c.csv", "/character::title"), std::vector<std::string>{"Anna Karenina"});
  EXPECT_EQ(corpus_lines("corpus:n.txt?cast=c.csv", "//token[::prosopon = 'anna']::"), std::vector<std::string>{"Anna"});
  // The header lacks the id column, which the table cannot do without. The same table given as
  // places= fails on the same check, so the second half of the message still says "a cast table"
  // while the first half names the option.
  write("noid.csv", "name,form\nAnna Karenina,Anna\n");
  EXPECT_EQ(failure_of("corpus:n.txt?cast=noid.csv"),
            "corpus: reading the cast table noid.csv: a cast table needs an id column (found: name, form)");
  EXPECT_EQ(failure_of("corpus:n.txt?places=noid.csv"),
            "corpus: reading the places table noid.csv: a cast table needs an id column (found: name, form)");
  // The treebank reading takes the tables too.
  EXPECT_EQ(failure_of("corpus:bank.conllu?cast=noid.csv"),
            "corpus: reading the cast table noid.csv: a cast table needs an id column (found: name, form)");
}

TEST_F(CorpusRoutes, LitTakesLiteraryEditionsOnly) {
  const std::string reads = "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik \u2014 ";
  // The content is no Word document at all, which shows that the refusal goes by the extension
  // alone.
  write("book.docx", "not read");
  write("d.dsl", "#NAME \"d\"\n");
  write("x.xml", "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"/>");
  write("db.xml", "<?xml version=\"1.0\"?><!DOCTYPE book PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\" \"\"><book/>");
  write("u.xml", "<?xml version=\"1.0\"?><unknown/>");
  // An upper-case extension still selects the usx reader. The file then fails inside that reader
  // for want of a book code, and the error repeats the name as given.
  write("b.USX", "<usx version=\"3.0\"/>");
  write("j.xml", "<!DOCTYPE article PUBLIC \"-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2//EN\" \"j.dtd\">"
                 "<article><body><p>x</p></body></article>");
  // Each refusal starts with the same list and ends with the route that does read the file. Some
  // are decided by the name, so m.ofd, p.pdf, t.conllu and a.zip are never written; XML files are
  // told apart by their content. The plain x.xml opens, so with format=TEI it is the option's
  // value, taken as spelled, that is refused. The pair for j.xml proves the advice: tasvu: opens
  // what lit: turns down.
  const std::pair<std::string, std::string> cases[] = {
      {"lit:book.docx", reads + "book.docx is a Word document, whose prose corpus:book.docx reads (text:book.docx its "
                                "structure)"},
      {"lit:d.dsl", reads + "d.dsl is a dictionary, no literary edition; tasvu:d.dsl reads it (text:d.dsl and "
                            "corpus:d.dsl alike)"},
      {"lit:x.xml?format=TEI", reads + "not TEI "
                               "(tasvu:x.xml reads the other XML vocabularies)"},
      {"lit:db.xml", reads + "not docbook "
                     "(tasvu:db.xml reads the other XML vocabularies)"},
      {"lit:n.txt", reads + "corpus:n.txt "
                    "reads plain prose"},
      {"lit:u.xml", reads + "u.xml "
                    "declares none of them (tasvu:u.xml reads the other XML vocabularies)"},
      {"lit:b.USX", "reading b.USX as usx: usx import: missing <book code> (line 1, column 1)"},
      {"lit:x.xml", "(opened)"},
      {"lit:e.gvx",
       "reading e.gvx as an gemsu document: missing or unreadable resource: e.gvx: No such file or directory"},
      {"lit:j.xml", reads + "not jats "
                    "(tasvu:j.xml reads the other XML vocabularies)"},
      {"tasvu:j.xml", "(opened)"},
      {"lit:m.ofd", reads + "m.ofd is an OFD, a fixed layout whose lines text:m.ofd reads"},
      // corpus: refuses a PDF as well: the route named is the one that reads it.
      {"lit:p.pdf", reads + "p.pdf is a PDF, a fixed layout whose lines text:p.pdf reads"},
      {"lit:t.conllu", reads + "t.conllu is a treebank, whose tokens corpus:t.conllu reads"},
      {"lit:a.zip", "lit: over an archive is not supported yet \u2014 mount it as text:a.zip, or lit: one member"},
      {"lit:gone.xml", "reading gone.xml: No such file or directory"},
  };
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
}

// A directory's members are read by their names' imports, as a lone file is:
// text: and corpus: read the DocBook chapter, lit: passes over it.
TEST_F(CorpusRoutes, DirectoryMembersGoByTheirNames) {
  // Three vocabularies with one member each, under extensions that name them. Two have section
  // titles, "Act" in the TEI file and "Chapter" in the DocBook one; the OSIS file adds none, but
  // it has the chapter and verse marks queried below.
  std::filesystem::create_directory("ed");
  write("ed/a.tei",
        "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><div><head>Act</head><p>Tide out.</p></div></body>"
        "</text></TEI>");
  write("ed/b.osis",
        "<osis xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"><osisText osisIDWork=\"T\">"
        "<div type=\"book\" osisID=\"John\"><chapter osisID=\"John.1\"><p><verse osisID=\"John.1.1\">In the "
        "beginning.</verse></p></chapter></div></osisText></osis>");
  write("ed/c.dbk",
        "<book xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\"><chapter><title>Chapter</title><para>Words."
        "</para></chapter></book>");
  EXPECT_EQ(corpus_lines("text:ed", "//section::title"), (std::vector<std::string>{"Act", "Chapter"}));
  EXPECT_EQ(corpus_lines("corpus:ed", "//section::title"), (std::vector<std::string>{"Act", "Chapter"}));
  EXPECT_EQ(corpus_lines("lit:ed", "//section::title"), std::vector<std::string>{"Act"});
  // The scheme applies to the OSIS member and gives its chapter first and then the verse within
  // it, by their osisID values.
  EXPECT_EQ(corpus_lines("lit:ed?scheme=verse", "//milestone::value"),
            (std::vector<std::string>{"John.1", "John.1.1"}));
  // Passing over the DocBook member under lit: is normal and must not raise a notice.
  EXPECT_TRUE(take_notices().empty());
}

TEST_F(CorpusRoutes, DirectoryMembersOpenOneByOne) {
  write("a.txt", kCorpusProse);
  write("noext", kCorpusProse);
  write("u.xml", "<?xml version=\"1.0\"?><unknown/>");
  write("x.tex", "\\section{A}");
  write("t.xml", "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p>Tei words.</p></body></text></TEI>");
  // The opener's answer has three forms. An empty optional means that the member is not one for
  // this route and is left to the container, an error inside it means that the member was refused,
  // with the reason as text, and otherwise it holds the model.
  MemberOpenerSettings lit{"lit", std::nullopt, false, {}};
  // Plain prose, with or without an extension, unknown XML and a file that does not exist are all
  // left alone, without an error and without a notice.
  for (const char* member : {"a.txt", "noext", "u.xml", "missing.xml"})
    EXPECT_FALSE(open_directory_member(lit, member).has_value()) << member;
  EXPECT_TRUE(take_notices().empty());

  // Without the shell permission the member is refused with why, named.
  MemberOpenerSettings annotated{"corpus", "annotate=cat", false, {}};
  auto failed = open_directory_member(annotated, "n.txt");
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->has_value());
  // The member's name is put in front of the route's own message, which is why "corpus:" appears
  // twice. In a directory of many files the reader could not otherwise tell which one was meant.
  EXPECT_EQ(failed->error(), "corpus: n.txt: corpus: annotate= runs a command; pass --allow-shell to permit it");
  EXPECT_TRUE(take_notices().empty());

  // A member's name is its path, never options: this one would otherwise
  // ask for the annotator (and fail without the shell).
  write("x?annotate=cat&.txt", kCorpusProse);
  MemberOpenerSettings plain{"corpus", std::nullopt, false, {}};
  // Split like a target, this name would end at "x" and ask for annotate=cat, which is refused
  // without the shell. Two sentences in the answer show that the whole string was used as the
  // path.
  auto named = open_directory_member(plain, "x?annotate=cat&.txt");
  ASSERT_TRUE(named.has_value() && named->has_value());
  EXPECT_EQ(corpus_model_lines(**named, "//sentence::"), (std::vector<std::string>{"Anna met Vronsky.", "He left."}));
  EXPECT_TRUE(take_notices().empty());
  // Without an extension a member's text decides, as for the file alone.
  auto noext = open_directory_member(plain, "noext");
  ASSERT_TRUE(noext.has_value() && noext->has_value());
  EXPECT_EQ(corpus_model_lines(**noext, "//sentence::"), (std::vector<std::string>{"Anna met Vronsky.", "He left."}));
  // The length is given because the third byte is zero: built from the bare literal, the string
  // would stop after two bytes. These bytes are not text, so the member is left alone.
  write("bytes", std::string("\x01\xff\x00\xfe\x80", 5));
  EXPECT_FALSE(open_directory_member(plain, "bytes").has_value());

  // The text form reads markup members by their reader, a TEI one through
  // the gemsu import.
  MemberOpenerSettings text{"text", std::nullopt, false, {}};
  auto tei = open_directory_member(text, "t.xml");
  ASSERT_TRUE(tei.has_value() && tei->has_value());
  EXPECT_EQ(corpus_model_lines(**tei, "//paragraph::"), std::vector<std::string>{"Tei words."});
  EXPECT_TRUE(take_notices().empty());
  auto tex = open_directory_member(text, "x.tex");
  ASSERT_TRUE(tex.has_value() && tex->has_value());
  EXPECT_EQ(corpus_model_lines(**tex, "/section::title"), std::vector<std::string>{"A"});
  // Plain text reads as the file alone does; Markdown is left to the container's reader.
  auto plain_text = open_directory_member(text, "a.txt");
  ASSERT_TRUE(plain_text.has_value() && plain_text->has_value());
  write("m.md", "Words.\n");
  EXPECT_FALSE(open_directory_member(text, "m.md").has_value());

  // Through the opener the member opener is made from the target's options.
  auto opener = make_member_opener("corpus", "cast=c.csv", false, TargetOptions{});
  // The option text was fixed when the opener was made, so a call takes nothing but the member's
  // name. The cast table shows up in the model, which proves that the options reached it.
  auto cast = opener("n.txt");
  ASSERT_TRUE(cast.has_value() && cast->has_value());
  EXPECT_EQ(corpus_model_lines(**cast, "/character::title"), std::vector<std::string>{"Anna Karenina"});
}

TEST_F(CorpusRoutes, DocumentDirectoriesComposeTheirMembers) {
  std::filesystem::create_directories("docs");
  write("docs/a.txt", kCorpusProse);
  write("docs/c.csv", "id,name,form\nanna,Anna Karenina,Anna\n");
  // Each member opens through the route with the directory's options.
  EXPECT_EQ(corpus_lines("corpus:docs", "/a.txt//sentence::"),
            (std::vector<std::string>{"Anna met Vronsky.", "He left."}));
  // The cast path is taken from the working directory or from docs, which hold the same table, and
  // it applies to the member a.txt.
  EXPECT_EQ(corpus_lines("corpus:docs?cast=c.csv", "/a.txt/character::title"),
            std::vector<std::string>{"Anna Karenina"});
  // Plain prose is no literary edition: under lit: it stays a file of the tree.
  EXPECT_EQ(corpus_lines("lit:docs?scheme=x", "//sentence::"), std::vector<std::string>{});
  // The file is still there as a node of the tree, and its value is the whole text in one line,
  // not cut into sentences.
  EXPECT_EQ(corpus_lines("lit:docs?scheme=x", "/a.txt::"), std::vector<std::string>{kCorpusProse});
  // A bad option is refused once for the whole directory.
  EXPECT_EQ(failure_of("corpus:docs?x"), "unknown corpus option \"x\"" + kCorpusKeys);
}

}  // namespace
}  // namespace nilvo

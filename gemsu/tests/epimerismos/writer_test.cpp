/*
 * Checks the step that the corpus importers share: write_corpus_document turns a hand-built
 * CorpusDocument into blocks, and the dump of these blocks is compared with a string. The small
 * builders at the top nest into each other, token into sentence into paragraph, so that a row can
 * state a whole corpus in one expression. The second test calls the helpers on their own: merging
 * of texts, the rule for parameters, the section stack and the collecting of a title. No XML
 * importer runs here, so a failure points at the writer or a helper and not at the reading of a
 * format.
 */
#include "gemsu/src/epimerismos/epimerismos.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::gemsu::corpus_writer_test {

using Corpus = CorpusDocument;
using test::dump;

Corpus::Token token(std::string form, std::vector<Corpus::Analysis> analyses = {},
                    std::optional<std::string> onym = std::nullopt) {
  return Corpus::Token{std::move(form), std::move(analyses), std::move(onym)};
}

Corpus::Sentence sentence(std::vector<Corpus::SentenceItem> items, std::optional<std::string> id = std::nullopt) {
  return Corpus::Sentence{std::move(items), std::move(id)};
}

Corpus::Paragraph paragraph(std::vector<Corpus::ParagraphItem> items) { return Corpus::Paragraph{std::move(items)}; }

// The shortest paragraph with something in it: one sentence of one token without analyses. Without
// an id the sentence shows its running number.
Corpus::Paragraph one(std::string form, std::optional<std::string> id = std::nullopt) {
  return paragraph({sentence({token(std::move(form))}, std::move(id))});
}

Corpus::Heading heading(std::string text, std::size_t level) { return Corpus::Heading{std::move(text), level}; }

// Covers the three fields most rows need; semantic class, head and relation stay unset until a
// caller assigns them, as "full" does below.
Corpus::Analysis analysis(std::optional<std::string> lemma, std::optional<std::string> pos = std::nullopt,
                          std::optional<std::string> features = std::nullopt) {
  Corpus::Analysis a;
  a.lemma = std::move(lemma);
  a.part_of_speech = std::move(pos);
  a.features = std::move(features);
  return a;
}

// The corpus is not const, since the loop moves it into the writer.
struct WriterCase {
  std::string name;
  Corpus corpus;
  std::string expected;
};

TEST(CorpusWriter, Table) {
  Corpus::Analysis full = analysis("дом", "S", "m,inan=sg,nom");
  full.semantic_class = "r:concr_t:stuff";
  full.head = "t1";
  full.relation = "obj";
  // No field of this analysis can be written: the lemma holds a tab, the part of speech closes a
  // bracket before opening one, the features are empty and the relation holds a no-break space.
  // With no onym either, the token "bare" loses its wrapper and comes out as plain text.
  Corpus::Analysis unqualified = analysis("a\tb", "x)(", "");
  unqualified.relation = "a\u00a0b";

  std::vector<WriterCase> cases;
  cases.push_back({"no title or author", Corpus{std::nullopt, std::nullopt, {one("a")}}, "P[D(@!.[1] 'a')]"});
  cases.push_back({"title and author first", Corpus{"T", "A", {one("a")}}, "P[=('T')] P[=:('A')] P[D(@!.[1] 'a')]"});
  cases.push_back({"empty title", Corpus{"", std::nullopt, {}}, "P[=('')]"});
  // A heading closes the open sections of its own level or deeper, so 'A' at level 1 stands beside
  // the level 2 section and not inside it. The missing level 1 before 'B' is not filled in.
  cases.push_back({"level 2 without level 1, then level 1",
                   Corpus{std::nullopt, std::nullopt, {heading("B", 2), one("x"), heading("A", 1), one("y")}},
                   "##{'B'}(P[D(@!.[1] 'x')]) #{'A'}(P[D(@!.[2] 'y')])"});
  // The sigil stops at four signs but the nesting still goes by level: 6 after 5 opens inside it
  // although both print as ####.
  cases.push_back({"levels 5 and 6 nest under one sigil, level 0 is 1",
                   Corpus{std::nullopt, std::nullopt,
                          {heading("five", 5), one("x"), heading("six", 6), one("y"), heading("zero", 0)}},
                   "####{'five'}(P[D(@!.[1] 'x')] ####{'six'}(P[D(@!.[2] 'y')])) #{'zero'}()"});
  // Levels past 6 count as 6: the stack never grows deeper than six.
  cases.push_back({"levels past 6",
                   Corpus{std::nullopt, std::nullopt,
                          {heading("1", 1), heading("6", 6), heading("9", 9), heading("1000", 1000), heading("3", 3)}},
                   "#{'1'}(####{'6'}() ####{'9'}() ####{'1000'}() ###{'3'}())"});
  cases.push_back({"paragraph before every heading",
                   Corpus{std::nullopt, std::nullopt, {one("p"), heading("H", 1), one("q")}},
                   "P[D(@!.[1] 'p')] #{'H'}(P[D(@!.[2] 'q')])"});
  // Sentences with their own ids are counted too, so the third one is 3 and not 1.
  cases.push_back({"numbering across paragraphs and sections",
                   Corpus{std::nullopt, std::nullopt, {one("a", "s1"), heading("H", 1), one("b", "s2"), one("c")}},
                   "P[D(@!.[s1] 'a')] #{'H'}(P[D(@!.[s2] 'b')] P[D(@!.[3] 'c')])"});
  // A plain blank and balanced brackets are allowed, hence "s 1" and "(a)" stay. The others give
  // way to the sentence's position: the empty id is the fourth sentence and becomes 4.
  cases.push_back({"ids that do not qualify",
                   Corpus{std::nullopt,
                          std::nullopt,
                          {one("a", "a\tb"), one("b", "a)b("), one("c", "s 1"), one("d", ""), one("e", "(a)"),
                           one("f", "a\u00a0b"), one("g", "((a)")}},
                   "P[D(@!.[1] 'a')] P[D(@!.[2] 'b')] P[D(@!.[s 1] 'c')] P[D(@!.[4] 'd')] P[D(@!.[(a)] 'e')] "
                   "P[D(@!.[6] 'f')] P[D(@!.[7] 'g')]"});
  // A token is wrapped when it has an onym or at least one field to write. So an empty form with
  // onym t1 gives D#t1() and one with a lemma D(@!=[only]), while an empty form with a blank
  // analysis is left as the empty text ''.
  cases.push_back({"tokens",
                   Corpus{std::nullopt,
                          std::nullopt,
                          {paragraph({sentence({token("bare", {unqualified}), Corpus::Text{" "},
                                                token("", {}, "t1"), token("w", {}, "t2"), token("", {Corpus::Analysis{}}),
                                                token("дом", {full}, "t3"),
                                                token("x", {analysis("l1", "N"), analysis("l2", std::nullopt, "pl")}),
                                                token("", {analysis("only")}),
                                                Corpus::Milestone{"proiel", "MATT_5.3"}})})}},
                   "P[D(@!.[1] 'bare' ' ' D#t1() D#t2('w') '' D#t3(@!=[дом] @!/[S] @!%[m,inan=sg,nom] "
                   "@!&[r:concr_t:stuff] @!>[t1] @!-[obj] 'дом') D(@!=[l1] @!/[N] @!=[l2] @!%[pl] 'x') "
                   "D(@!=[only]) ms[proiel:MATT_5.3])]"});
  cases.push_back({"paragraph texts",
                   Corpus{std::nullopt, std::nullopt,
                          {paragraph({Corpus::Text{"lead "}, sentence({token("a")}), Corpus::Text{" "},
                                      sentence({})})}},
                   "P['lead ' D(@!.[1] 'a') ' ' D(@!.[2])]"});
  // After the move only name and expected of the row may be read.
  for (WriterCase& c : cases) {
    GemsuDocument doc = write_corpus_document(std::move(c.corpus));
    EXPECT_EQ(doc.name, "vendasorik") << c.name;
    EXPECT_FALSE(doc.version) << c.name;
    EXPECT_EQ(dump(doc.blocks), c.expected) << c.name;
  }
}

// An empty piece adds no item and a piece after a text is joined to it, so "a" and " b" are one
// item. The milestone ends that run and "c" starts a new one, which makes three.
TEST(CorpusWriter, SharedSteps) {
  std::vector<Corpus::SentenceItem> items;
  push_text_piece(items, "");
  EXPECT_TRUE(items.empty());
  push_text_piece(items, "a");
  push_text_piece(items, " b");
  push_text_piece(items, "");
  items.emplace_back(Corpus::Milestone{"s", "v"});
  push_text_piece(items, "c");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(std::get<Corpus::Text>(items[0]).text, "a b");
  EXPECT_EQ(std::get<Corpus::Text>(items[2]).text, "c");

  struct Row {
    std::optional<std::string> value;
    bool qualifies;
  };
  // To qualify, a value must be present and not empty, hold no white space but the plain blank,
  // and have brackets that pair up in order. ")(" has equal numbers and still fails, because it
  // closes first.
  const Row rows[] = {
      {std::nullopt, false}, {"", false},        {"a b", true},       {"a\tb", false},   {"a\nb", false},
      {"a\u2028b", false},   {"a\u3000", false}, {"f(x)", true},      {"(()", false},    {")(", false},
      {"a)", false},         {"((a)(b))", true}, {"\u00a0", false},   {"дом", true},     {"a\u202fb", false},
  };
  for (const Row& r : rows) EXPECT_EQ(qualifies_as_parameter(r.value), r.qualifies) << r.value.value_or("<none>");

  EXPECT_EQ(dump(BlockList{corpus_sim_paragraph("=:", "Ann")}), "P[=:('Ann')]");

  // attach_block writes to the top list while no section is open and otherwise into the open one.
  // A section reaches the top list only when it is closed, so leaving out close_all would lose
  // 'inside'; the dump before the call shows it is not there yet.
  SectionStack sections;
  BlockList top;
  attach_block(sections, top, corpus_sim_paragraph("=", "top"));
  GemsuBlock::Simmere open;
  open.symbol = "#";
  sections.open(1, GemsuBlock{std::move(open)});
  attach_block(sections, top, corpus_sim_paragraph("=", "inside"));
  EXPECT_EQ(dump(top), "P[=('top')]");
  sections.close_all(top);
  EXPECT_TRUE(sections.empty());
  EXPECT_EQ(dump(top), "P[=('top')] #(P[=('inside')])");

  // "next" is the index just past the title. An empty element is a single event, so the first
  // title ends at 1, where the second begins; after the second only the event for "x" is left, at
  // size minus 1.
  auto events = parse_xml_tree("<title/><title>a <b>b</b> &amp;</title>x");
  ASSERT_TRUE(events);
  const CollectedText empty = title_text_at(*events, 0);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.next, 1u);
  const CollectedText full = title_text_at(*events, 1);
  EXPECT_EQ(full.text, "a b &");
  EXPECT_EQ(full.next, events->size() - 1);
}

}  // namespace nilvo::gemsu::corpus_writer_test

// The three corpus importers over inputs written after the formats' published
// descriptions (PROIEL's XML schema, the RNC markup, OpenCorpora's export).

#include "gemsu/src/epimerismos/epimerismos.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::gemsu::corpora_test {

using test::dump_result;

// An accepted input and a refused one fit the same row type, because dump_result gives a refusal
// as "error: " and its message in the place where a tree would stand.
struct Case {
  std::string xml;
  std::string expected;
};

// The wrapper closes source and proiel even when "inside" leaves something open, so an open token
// given to it meets a foreign closing tag before its own. An input that must simply stop in the
// middle has to be written out by hand, as the row with the unclosed sentence is.
std::string proiel(const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<proiel export-time=\"2020-01-01T00:00:00+00:00\" "
         "schema-version=\"2.1\"><source id=\"greek-nt\" language=\"grc\">" +
         inside + "</source></proiel>";
}

// In the expected trees P[...] is a paragraph and D(...) wraps a sentence or a token together with
// its parameters: @!.[1] is the sentence id, @!=[...] the lemma, @!/[...] the part of speech,
// @!%[...] the morphology, @!>[t2] the head and @!-[...] the relation. #t1 is the onym made from
// token id 1. A token with neither onym nor parameter stands as bare text. In ms[proiel:MATT_5.3]
// each run of blanks in the citation has become one underscore.
TEST(ProielImport, Table) {
  // Some rows pin more than their heading says. The running number counts sentences that bring
  // their own id, so the empty id after "x" gives 2. The presentation text after "a" and the one
  // before "b" meet as one ' (' piece. Formless token 2 loses its citation and its "X" as well,
  // and token 3, which pointed at it, keeps only its relation r. A blank division title neither
  // opens a heading nor closes the last one, so sentence 3 still falls under 'Inner part'.
  const std::vector<Case> cases{
      // Sentences without ids are "0"; an empty id takes the running number.
      {proiel("<div><sentence><token form=\"a\"/></sentence><sentence><token form=\"b\"/></sentence></div>"),
       "P[D(@!.[0] 'a')] P[D(@!.[0] 'b')]"},
      {proiel("<sentence id=\"x\"/><sentence id=\"\"><token form=\"a\"/></sentence>"),
       "P[D(@!.[x])] P[D(@!.[2] 'a')]"},
      // One milestone per change of citation, a change back written again.
      {proiel("<sentence id=\"1\"><token form=\"a\" citation-part=\"MATT 5.3\" presentation-after=\" \"/>"
              "<token form=\"b\" citation-part=\"MATT 5.3\" presentation-after=\" \"/>"
              "<token form=\"c\" citation-part=\"MATT 5.4\" presentation-after=\" \"/>"
              "<token form=\"d\" citation-part=\"MATT 5.3\"/></sentence>"),
       "P[D(@!.[1] ms[proiel:MATT_5.3] 'a' ' ' 'b' ' ' ms[proiel:MATT_5.4] 'c' ' ' ms[proiel:MATT_5.3] 'd')]"},
      // Citations that are not names write nothing but still count as current.
      {proiel("<sentence id=\"1\"><token form=\"a\" citation-part=\"MATT 5.3.\"/><token form=\"b\" "
              "citation-part=\"MATT 5.3.\"/><token form=\"c\" citation-part=\"MATT (5)\"/><token form=\"d\" "
              "citation-part=\"MATT (5)\"/><token form=\"e\" citation-part=\"MATT  5.3\"/></sentence>"),
       "P[D(@!.[1] 'a' 'b' 'c' 'd' ms[proiel:MATT_5.3] 'e')]"},
      // The citation runs on across sentences and divisions.
      {proiel("<div><sentence id=\"1\"><token form=\"a\" citation-part=\"J 1\"/></sentence></div>"
              "<div><sentence id=\"2\"><token form=\"b\" citation-part=\"J 1\"/></sentence></div>"),
       "P[D(@!.[1] ms[proiel:J_1] 'a')] P[D(@!.[2] 'b')]"},
      // Heads: only to tokens of the same sentence; the relation stays.
      {proiel("<sentence id=\"1\"><token id=\"1\" form=\"a\" relation=\"pred\"/></sentence>"
              "<sentence id=\"2\"><token id=\"2\" form=\"b\" head-id=\"1\" relation=\"sub\"/>"
              "<token id=\"3\" form=\"c\" head-id=\"2\" relation=\"obj\"/><token form=\"d\" head-id=\"3\"/></sentence>"),
       "P[D(@!.[1] D#t1(@!-[pred] 'a'))] P[D(@!.[2] D#t2(@!-[sub] 'b') D#t3(@!>[t2] @!-[obj] 'c') "
       "D(@!>[t3] 'd'))]"},
      // Spacing: presentation texts merge; trailing white space at the end is trimmed.
      {proiel("<sentence id=\"1\" presentation-before=\"« \" presentation-after=\"  \">"
              "<token form=\"a\" presentation-after=\" \"/><token form=\"b\" presentation-before=\"(\" "
              "presentation-after=\") » \n\"/></sentence><sentence id=\"2\" presentation-after=\" \">"
              "<token form=\"c\" presentation-after=\" \"/></sentence>"),
       "P[D(@!.[1] '« ' 'a' ' (' 'b' ') »')] P[D(@!.[2] 'c')]"},
      // Empty tokens leave no trace; heads pointing at them go.
      {proiel("<sentence id=\"1\"><token id=\"1\" form=\"a\" presentation-after=\" \"/>"
              "<token id=\"2\" empty-token-sort=\"V\" head-id=\"1\" citation-part=\"X 1\" presentation-after=\"X\"/>"
              "<token id=\"5\" form=\"\" presentation-before=\"Y\"><slash target-id=\"1\" relation=\"xsub\"/></token>"
              "<token id=\"3\" form=\"b\" head-id=\"2\" relation=\"r\"/><token id=\"4\" form=\"c\" head-id=\"1\" "
              "relation=\"atr\"><slash target-id=\"3\" relation=\"xadv\"/></token></sentence>"),
       "P[D(@!.[1] D#t1('a') ' ' D#t3(@!-[r] 'b') D#t4(@!>[t1] @!-[atr] 'c'))]"},
      // A whole token: lemma, part of speech, morphology, head, relation.
      {proiel("<sentence id=\"52548\"><token id=\"1\" form=\"Ἰδὼν\" citation-part=\"MATT 5.1\" lemma=\"ὁράω\" "
              "part-of-speech=\"V-\" morphology=\"-sapamsn---i\" head-id=\"2\" relation=\"adv\" "
              "presentation-after=\" \"/><token id=\"2\" form=\"ἀνέβη\" citation-part=\"MATT 5.1\" lemma=\"ἀναβαίνω\" "
              "part-of-speech=\"V-\" morphology=\"3saia----i\" relation=\"pred\" presentation-after=\". \"/>"
              "</sentence>"),
       "P[D(@!.[52548] ms[proiel:MATT_5.1] D#t1(@!=[ὁράω] @!/[V-] @!%[-sapamsn---i] @!>[t2] @!-[adv] 'Ἰδὼν') ' ' "
       "D#t2(@!=[ἀναβαίνω] @!/[V-] @!%[3saia----i] @!-[pred] 'ἀνέβη') '.')]"},
      // Divisions: a title first is a heading at the division's depth, a later one is not.
      {proiel("<div><sentence id=\"1\"><token form=\"a\"/></sentence><title>Late</title>"
              "<div>\n  <title> Inner   part </title><sentence id=\"2\"><token form=\"b\"/></sentence></div></div>"
              "<div><title>  </title><sentence id=\"3\"><token form=\"c\"/></sentence></div><div/>"),
       "P[D(@!.[1] 'a')] ##{'Inner part'}(P[D(@!.[2] 'b')] P[D(@!.[3] 'c')])"},
      // Title and author outside every division are the document's; the first wins.
      {proiel("<title> The  Gospel </title><author>Matthew</author><title>Other</title><author/>"
              "<div><title>Chapter 5</title><sentence id=\"1\"><token form=\"a\"/></sentence></div>"),
       "P[=('The Gospel')] P[=:('Matthew')] #{'Chapter 5'}(P[D(@!.[1] 'a')])"},
      {proiel("<annotation><relations><value tag=\"pred\"/></relations><sentence id=\"9\"><token form=\"z\"/>"
              "</sentence><title>No</title><annotation>inner</annotation></annotation><sentence id=\"1\"/>"),
       "P[D(@!.[1])]"},
      // An unclosed sentence ends with the events; an unclosed token fails.
      {"<proiel><sentence id=\"1\"><token form=\"a\"/>", "P[D(@!.[1] 'a')]"},
      {proiel("<sentence id=\"1\"><token form=\"a\">"),
       "error: tei import: unterminated <token>"},
      {proiel("<annotation><sentence/>"), "error: tei import: unterminated <annotation>"},
  };
  // Rows have no names, so the XML itself is printed to tell which one failed; EXPECT lets the
  // remaining rows run.
  for (const Case& c : cases) EXPECT_EQ(dump_result(import_proiel(c.xml)), c.expected) << c.xml;
}

// Title and author come from the head, and the first one found wins: a title element before the
// "header" meta beats it, and the other way round. The title element is trimmed and its blank runs
// joined, while the meta content is taken as written, so ' Header ' keeps its edges. A blank title
// element does not count as found, but an empty header does and gives P[=('')]. Meta names match
// exactly, so "Author" and "authors" are passed over.
TEST(RncImport, Table) {
  // "gr" is cut at its first comma or equals sign. A comma is dropped and an equals sign stays
  // with the features: "S,m,inan=sg,nom" gives S and "m,inan=sg,nom", "A=pl,nom" gives A and
  // "=pl,nom", "=sg" has features only and "V," a part of speech only. Blanks in "sem" become
  // underscores. A sentence outside a paragraph writes nothing, an empty sentence inside one still
  // takes its number, and a word without text leaves no token.
  const std::vector<Case> cases{
      {"<html><body><se><w><ana lex=\"a\"/>a</w></se></body></html>", ""},
      {"<html><head><meta name=\"author\" content=\"Толстой\"/><meta name=\"author\" content=\"Other\"/>"
       "<meta name=\"Author\" content=\"X\"/><meta name=\"authors\" content=\"Y\"/><meta content=\"Z\"/>"
       "</head><body><p><se><w>a</w></se></p></body></html>",
       "P[=:('Толстой')] P[D(@!.[1] 'a')]"},
      {"<html><head><title> Война \n и мир </title><meta name=\"header\" content=\"Header\"/></head></html>",
       "P[=('Война и мир')]"},
      {"<html><head><meta name=\"header\" content=\" Header \"/><title>Война и мир</title></head></html>",
       "P[=(' Header ')]"},
      {"<html><head><title>  </title><meta name=\"header\" content=\"\"/></head></html>", "P[=('')]"},
      // White space between sentences is one text, after the last none.
      {"<body><p>\n  <se><w>a</w></se> \n <se><w>b</w></se>\n</p></body>",
       "P[D(@!.[1] 'a') ' ' D(@!.[2] 'b')]"},
      {"<body><p><se><w><ana lex=\"дом\" gr=\"S,m,inan=sg,nom\"/>дом</w>.</se></p></body>",
       "P[D(@!.[1] D(@!=[дом] @!/[S] @!%[m,inan=sg,nom] 'дом') '.')]"},
      {"<body><p><se><w><ana lex=\"стол\" gr=\"S\" sem=\"r:concr t:stuff\"/>стол</w></se></p></body>",
       "P[D(@!.[1] D(@!=[стол] @!/[S] @!&[r:concr_t:stuff] 'стол'))]"},
      // Three analyses, each from its own lemma; the forms of "gr".
      {"<body><p><se><w><ana lex=\"a\" gr=\"A=pl,nom\"/><ana lex=\"b\" gr=\"PR\"/><ana lex=\"c\" gr=\"=sg\"/>"
       "<ana gr=\"V,\"/><ana lex=\"\" gr=\"\"/>x</w></se></p></body>",
       "P[D(@!.[1] D(@!=[a] @!/[A] @!%[=pl,nom] @!=[b] @!/[PR] @!=[c] @!%[=sg] @!/[V] 'x'))]"},
      // The text of an "ana" joins the form; line breaks are one space, edges kept.
      {"<body><p><se><w>до<ana lex=\"дом\" gr=\"S\">м</ana></w> <w> до\nм </w><w>a<b>b</b></w></se></p></body>",
       "P[D(@!.[1] D(@!=[дом] @!/[S] 'дом') ' ' ' до м ' 'ab')]"},
      // Texts of other elements count where they stand; empty paragraphs go.
      {"<body><p>Intro <b>bold</b> <se><w>a</w> <x>y</x> </se> </p><p> </p><p/><p><b> </b></p></body>",
       "P['Intro bold ' D(@!.[1] 'a' ' y ')]"},
      {"<body><p><se/><se><w/><w>a</w></se></p></body>", "P[D(@!.[1]) D(@!.[2] 'a')]"},
      {"<body><p><se><w>a</w>", "P[D(@!.[1] 'a')]"},
      {"<body><p>a &amp; <se><w>b&lt;</w></se></p></body>", "P['a & ' D(@!.[1] 'b<')]"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_result(import_rnc(c.xml)), c.expected) << c.xml;
}

// An empty lemma leaves the "t" attribute out instead of writing it empty. The order of the
// grammemes matters to the importer: the first gives the part of speech and the rest are joined by
// commas as features, so {"NOUN", "inan", "femn"} reads as NOUN and "inan,femn".
std::string variant(const std::string& lemma, std::initializer_list<std::string> grammemes) {
  std::string out = "<v><l id=\"1\"" + (lemma.empty() ? std::string() : " t=\"" + lemma + "\"") + ">";
  for (const std::string& g : grammemes) out += "<g v=\"" + g + "\"/>";
  return out + "</l></v>";
}

// The text goes into the attributes unescaped, so callers must not pass quotes, ampersands or
// angle brackets. Each token gets id 1; the expected trees show no token onyms, so the repeated id
// does not matter to them.
std::string oc_token(const std::string& text, const std::string& variants = "") {
  if (variants.empty()) return "<token id=\"1\" text=\"" + text + "\"/>";
  return "<token id=\"1\" text=\"" + text + "\"><tfr rev_id=\"1\" t=\"" + text + "\">" + variants + "</tfr></token>";
}

// Absent and empty are different inputs here. The id "-" leaves the attribute out while "" writes
// an empty one, and a nullopt source leaves the element out while "" writes it with no text. The
// rows need both forms to show that each pair ends alike: in the running number for ids, and in
// tokens set side by side for sources.
std::string oc_sentence(const std::string& id, const std::optional<std::string>& source, const std::string& tokens) {
  return "<sentence" + (id == "-" ? std::string() : " id=\"" + id + "\"") + ">" +
         (source ? "<source>" + *source + "</source>" : std::string()) + "<tokens>" + tokens + "</tokens></sentence>";
}

// The text's name is left empty on purpose of the expected trees: an empty name gives no title
// paragraph, so the dumps begin with the first sentence. Rows about titles write their own
// annotation element.
std::string oc(const std::string& paragraphs) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><annotation version=\"0.12\" revision=\"1\">"
         "<text id=\"1\" parent=\"0\" name=\"\"><tags/><paragraphs>" +
         paragraphs + "</paragraphs></text></annotation>";
}

// Blanks and other text between tokens come from the sentence's source. Each form is looked for
// from the end of the last match, the stretch skipped becomes a text, and what is left after the
// last token follows it. For "a b c" with tokens a, x, c, the x is not found and leaves the
// position alone, so c is then found behind ' b ' and the order is 'a' 'x' ' b ' 'c'. Between two
// sentences of a paragraph stands one blank.
TEST(OpenCorporaImport, Table) {
  // An empty grammeme and a grammeme without a value differ. The variant {"", "A"} has its first
  // place taken by the empty value, so A is a feature and no part of speech is written; in the
  // variant after it the element without "v" is passed over and B becomes the part of speech.
  const std::vector<Case> cases{
      {oc("<paragraph id=\"1\">" +
          oc_sentence("1", "Школа, дом.",
                      oc_token("Школа", variant("школа", {"NOUN", "inan", "femn", "sing", "nomn"})) +
                          oc_token(",", variant(",", {"PNCT"})) + oc_token("дом") + oc_token(".")) +
          "</paragraph>"),
       "P[D(@!.[1] D(@!=[школа] @!/[NOUN] @!%[inan,femn,sing,nomn] 'Школа') D(@!=[,] @!/[PNCT] ',') ' ' 'дом' "
       "'.')]"},
      // A form missing from the rest of the source follows the previous item.
      {oc("<paragraph>" + oc_sentence("1", "a b c", oc_token("a") + oc_token("x") + oc_token("c")) +
          oc_sentence("2", "a b", oc_token("a") + oc_token("z")) + "</paragraph>"),
       "P[D(@!.[1] 'a' 'x' ' b ' 'c') ' ' D(@!.[2] 'a' 'z' ' b')]"},
      {oc("<paragraph>" + oc_sentence("1", "  a  b ", oc_token("a") + oc_token("b")) + "</paragraph>"),
       "P[D(@!.[1] '  ' 'a' '  ' 'b' ' ')]"},
      {oc("<paragraph>" + oc_sentence("1", std::nullopt, oc_token("a") + oc_token("b")) +
          oc_sentence("2", "", oc_token("c")) + "</paragraph>"),
       "P[D(@!.[1] 'a' 'b') ' ' D(@!.[2] 'c')]"},
      // Variants, grammemes, lemmas.
      {oc("<paragraph>" +
          oc_sentence("1", "стали",
                      oc_token("стали", variant("стать", {"VERB", "perf", "past", "plur"}) +
                                            variant("сталь", {"NOUN", "inan", "femn", "sing", "gent"}))) +
          oc_sentence("2", "и", oc_token("и", variant("", {"CONJ"}))) +
          oc_sentence("3", "x", oc_token("x", variant("x", {"", "A"}) + "<v><l t=\"y\"><g/><g v=\"B\"/></l></v>")) +
          "</paragraph>"),
       "P[D(@!.[1] D(@!=[стать] @!/[VERB] @!%[perf,past,plur] @!=[сталь] @!/[NOUN] @!%[inan,femn,sing,gent] 'стали')) "
       "' ' D(@!.[2] D(@!/[CONJ] 'и')) ' ' D(@!.[3] D(@!=[x] @!%[A] @!=[y] @!/[B] 'x'))]"},
      // Ids: empty or absent take the running number.
      {oc("<paragraph>" + oc_sentence("", "a", oc_token("a")) + oc_sentence("12", "b", oc_token("b")) +
          oc_sentence("-", "c", oc_token("c")) + "</paragraph><paragraph></paragraph><paragraph/>"),
       "P[D(@!.[1] 'a') ' ' D(@!.[12] 'b') ' ' D(@!.[3] 'c')]"},
      // The first text with a name is the title; a later source replaces an earlier one.
      {"<annotation><text name=\"\"/><text name=\"First\"><paragraphs><paragraph><sentence id=\"1\">"
       "<source>old</source><source>a, b</source><tokens><token text=\"a\"/><token text=\"b\"/></tokens>"
       "</sentence></paragraph></paragraphs></text><text name=\"Second\"/></annotation>",
       "P[=('First')] P[D(@!.[1] 'a' ', ' 'b')]"},
      {"<annotation><paragraph><sentence id=\"1\"><source>a b</source><token text=\"a\"/>",
       "P[D(@!.[1] 'a' ' b')]"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_result(import_opencorpora(c.xml)), c.expected) << c.xml;

  // The alignment called directly, with an empty form between two equal ones. In "xabab" the x
  // becomes a text, the first "ab" takes positions 1 to 2, the empty form uses up nothing and the
  // second "ab" matches at 3. That makes four items, one text and three tokens, with no empty text
  // between neighbours or at the end.
  std::vector<CorpusDocument::Token> tokens(3);
  tokens[0].form = "ab";
  tokens[1].form = "";
  tokens[2].form = "ab";
  const auto items = align_tokens_to_source("xabab", std::move(tokens));
  // ASSERT, because the lines below index up to 3 and would read past the end of a shorter list.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(std::get<CorpusDocument::Text>(items[0]).text, "x");
  EXPECT_EQ(std::get<CorpusDocument::Token>(items[3]).form, "ab");
}

// The import over a text handed over (which frees it before the tree is
// written) and over a borrowed one give the same tree or the same refusal.
TEST(CorpusImports, TextHandedOverImportsAsBorrowed) {
  // "import" takes the borrowed text and "read" is what import_corpus_owned is given for the same
  // format. The two must belong together in each row, or the comparison would set one format's
  // reading against another's.
  struct Row {
    std::string xml;
    Result<GemsuDocument> (*import)(std::string_view);
    CorpusReader read;
    bool reads;  // a document, else a refusal
  };
  const std::string rnc_text = "<html><body><p><se><w><ana lex=\"дом\" gr=\"S,m\"/>дом</w> <w>и</w></se></p></body></html>";
  const std::string corpora_text =
      "<annotation><text id=\"1\" name=\"T\"><paragraphs><paragraph id=\"1\"><sentence id=\"1\"><source>дом и</source>"
      "<tokens><token id=\"1\" text=\"дом\"><tfr t=\"дом\"><v><l id=\"1\" t=\"дом\"><g v=\"NOUN\"/><g v=\"inan\"/></l></v>"
      "</tfr></token></tokens></sentence></paragraph></paragraphs></text></annotation>";
  const std::string proiel_text =
      proiel("<div><title>One</title><sentence id=\"1\"><token id=\"1\" form=\"Gallia\" lemma=\"Gallia\" "
             "part-of-speech=\"Ne\" morphology=\"-s---fn--i\" head-id=\"2\" relation=\"sub\" presentation-after=\" \"/>"
             "<token id=\"2\" form=\"est\" relation=\"pred\"/></sentence></div>");
  // The last two rows break at the XML level, one in an unfinished tag and one in an attribute
  // without a value, so the refusals of both ways are compared too.
  const std::vector<Row> rows{
      {proiel_text, import_proiel, read_proiel_corpus, true},
      {rnc_text, import_rnc, read_rnc_corpus, true},
      {corpora_text, import_opencorpora, read_opencorpora_corpus, true},
      {"<proiel><sentence><token", import_proiel, read_proiel_corpus, false},
      {"<html><p><se><w a=>x</w>", import_rnc, read_rnc_corpus, false},
  };
  for (const Row& row : rows) {
    // A copy is handed over because row.xml is still needed for the borrowed import and for the
    // messages.
    std::string owned = row.xml;
    const std::string handed = dump_result(import_corpus_owned(std::move(owned), row.read));
    // The text must really be taken. Had the import only looked at it through the reference,
    // "owned" would still hold the XML here.
    EXPECT_TRUE(owned.empty()) << row.xml;
    EXPECT_EQ(handed, dump_result(row.import(row.xml))) << row.xml;
    // Equal results alone would also pass if both ways refused a good input, so each row states
    // which outcome it expects.
    EXPECT_EQ(handed.starts_with("error: "), !row.reads) << handed;
    // Two empty documents would be equal as well and carry no error; a paragraph in the dump rules
    // that out.
    if (row.reads) EXPECT_NE(handed.find("P["), std::string::npos) << "the fixture reads into paragraphs: " << handed;
  }
}

// Malformed XML must come out of each importer with the reader's own message, neither reworded nor
// prefixed. The expected text is taken from parse_xml_tree at run time, so a change of wording in
// the reader needs no change here.
TEST(CorpusImports, ReaderErrorsUnchanged) {
  for (const std::string bad : {"<a", "<a b=>", "<!-- open"}) {
    auto reader = parse_xml_tree(bad);
    ASSERT_FALSE(reader) << bad;
    const std::string expected = "error: " + reader.error().message();
    EXPECT_EQ(dump_result(import_proiel(bad)), expected) << bad;
    EXPECT_EQ(dump_result(import_rnc(bad)), expected) << bad;
    EXPECT_EQ(dump_result(import_opencorpora(bad)), expected) << bad;
  }
}

}  // namespace nilvo::gemsu::corpora_test

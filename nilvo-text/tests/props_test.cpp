/*
 * Checks the values that nodes of a text model report: plain properties, meta properties, edge
 * properties, links and citations. Models come from three sources: blocks pushed by hand onto a
 * bare root, reader events, and CoNLL-U text. Tier tokens and tier sentences exist after
 * segment_text_tiers has run, so tests that ask for them segment first. Lookups return an optional
 * Value, which the helpers flatten into a list of strings, so absent, single and repeated values
 * can be compared in the same way.
 */
#include "nilvo-text/src/props/props.hpp"

#include "nilvo-text/src/cite/cite.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::props_tests {

using Kind = TextBlockKind;
using Texts = std::vector<std::string>;

// Appends a block under the given parent and returns its index, which block_node turns into a node
// id. The parent has to exist already.
std::uint64_t add(TextModel& model, Kind kind, std::uint64_t parent, std::string_view text = "") {
  const std::uint64_t at = push_block(model.blocks, kind, parent);
  set_block_text(model, at, text);
  return at;
}

// A model with block 0 as its root and nothing else. Tests use it to set fields directly, without
// going through reader events.
TextModel rooted() {
  TextModel model;
  model.blocks.emplace_back();
  return model;
}

// A Text as one text, a List as its texts, an Integer or Boolean as its digits; "<none>" for nothing.
Texts shown(const std::optional<Value>& value) {
  // Absence has its own marker, so it cannot be confused with an empty list, an empty text or a
  // null value.
  if (!value) return {"<none>"};
  switch (value->tag()) {
    case ValueTag::Text:
      return {value->as_text()};
    case ValueTag::Integer:
      return {std::to_string(value->as_int())};
    case ValueTag::Boolean:
      return {value->as_bool() ? "true" : "false"};
    case ValueTag::Null:
      return {"null"};
    case ValueTag::List: {
      Texts out;
      // Items are rendered by the same rules and contribute their first text, which is enough for
      // lists of scalars.
      for (const Value& item : value->as_list()) out.push_back(shown(item).front());
      return out;
    }
    // Records land here, which is why the link test reads the record's fields one by one.
    default:
      return {"<other>"};
  }
}

// Property and meta lookups can answer differently for one name: "entity" on a corpus token gives
// types here and ids through meta.
Texts prop(const TextModel& model, TextNodeId node, std::string_view name) {
  return shown(text_property(model, node, name));
}

Texts meta(const TextModel& model, TextNodeId node, std::string_view name) {
  return shown(text_meta_property(model, node, name));
}

const Texts kNone = {"<none>"};

TEST(BlockProperties, AttributesByKindAndBuiltIns) {
  TextModel model = rooted();
  model.metadata.title = "The Book";
  // The stored text repeats the title: "T: more" with title "T" leaves "more" as the body. In the
  // block named titled, text and title are equal, so no body remains.
  const auto section = add(model, Kind::section, 0, "T: more");
  model.blocks[section].edit().title = "T";
  // The paragraph below gets the same two attributes. The paragraph reports both values in order,
  // the section reports none, so attribute lookup depends on the kind of block.
  model.blocks[section].edit().attributes = {{"lang", "de"}, {"lang", "fr"}};
  const auto paragraph = add(model, Kind::paragraph, section, "words");
  model.blocks[paragraph].edit().attributes = {{"lang", "de"}, {"lang", "fr"}, {"Text", "own"}};
  const auto sentence = add(model, Kind::sentence, paragraph, "s");
  // An exact spelling wins, so "speaker" finds B. "SPEAKER" has no exact match and takes the first
  // one that differs in case alone, which is A. An attribute called "id" stays hidden, because
  // that name is built in.
  model.blocks[sentence].edit().attributes = {{"Speaker", "A"}, {"speaker", "B"}, {"id", "x"}};
  const auto titled = add(model, Kind::section, 0, "Same");
  model.blocks[titled].edit().title = "Same";
  const auto bib = add(model, Kind::bib, 0, "stored text");
  model.blocks[bib].edit().attributes = {{"author", "X"}};
  // Maps a queried name to the stored field. "auctor" is found in any case, while the stored name
  // "author" has to be spelled exactly.
  model.bib_field_names = {{"auctor", "author"}};

  struct Case {
    std::uint64_t block;
    std::string name;
    Texts expected;
  };
  // On the paragraph, "Text" is an attribute and "text" the built-in property, and neither hides
  // the other. A bib entry does not report its stored text at all.
  const std::vector<Case> cases = {
      {paragraph, "lang", {"de", "fr"}},
      {section, "lang", kNone},
      {paragraph, "Text", {"own"}},
      {paragraph, "text", {"words"}},
      {sentence, "speaker", {"B"}},
      {sentence, "SPEAKER", {"A"}},
      {sentence, "id", kNone},
      {titled, "body", kNone},
      {section, "body", {"more"}},
      {section, "title", {"T"}},
      {0, "lemma", {"The Book"}},
      {0, "tags", kNone},
      {bib, "text", kNone},
      {bib, "auctor", {"X"}},
      {bib, "AUCTOR", {"X"}},
      {bib, "author", {"X"}},
      {bib, "AUTHOR", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(prop(model, block_node(c.block), c.name), c.expected) << c.name;
  model.metadata.tags = {"a", "b"};
  EXPECT_EQ(prop(model, block_node(0), "tags"), (Texts{"a", "b"}));
  // The sentence's id is read from "sent_id", so the earlier "id" attribute still has no effect.
  model.blocks[sentence].edit().attributes.emplace_back("sent_id", "s-1");
  EXPECT_EQ(prop(model, block_node(sentence), "id"), (Texts{"s-1"}));
  EXPECT_EQ(prop(model, block_node(99), "text"), kNone) << "a block past the table";
}

TEST(TokenProperties, TierTokens) {
  ReaderDocument events;
  events.push_back(reader::Paragraph{"ΟΔΟΣ 42 ."});
  // Attributes belong to the paragraph event before them. Tokens inherit "mood" from it, but not
  // "ord", which tokens define themselves.
  events.push_back(reader::Attributes{{{"ord", "p"}, {"mood", "calm"}}});
  TextModel model = build_text_model(std::move(events));
  // Creates the tier sentences and tokens; without it the ids below would name nothing.
  ASSERT_TRUE(segment_text_tiers(model));
  const TextNodeId word = tier_token(1, 0);
  EXPECT_EQ(prop(model, word, "ord"), kNone) << "a token's built-in name never reaches the paragraph";
  EXPECT_EQ(prop(model, word, "mood"), (Texts{"calm"}));
  EXPECT_EQ(prop(model, word, "lower"), (Texts{"\u03BF\u03B4\u03BF\u03C2"})) << "full lower-casing with the final sigma";
  EXPECT_EQ(prop(model, word, "class"), (Texts{"word"}));
  // Token indexes count from 0 within the paragraph: 0 is the Greek word, 1 the number 42, 2 the
  // full stop.
  EXPECT_EQ(prop(model, tier_token(1, 1), "class"), (Texts{"number"}));
  EXPECT_EQ(prop(model, tier_token(1, 2), "class"), (Texts{"punct"}));
  EXPECT_EQ(prop(model, word, "sentence"), (Texts{"ΟΔΟΣ 42 ."}));
  EXPECT_EQ(prop(model, word, "modern"), (Texts{"ΟΔΟΣ"})) << "no spelling table: the text itself";
  EXPECT_EQ(prop(model, tier_token(1, 9), "text"), kNone);
  // An index of 0 is reported as ordinal 1.
  EXPECT_EQ(prop(model, tier_sentence(1, 0), "ord"), (Texts{"1"}));
  EXPECT_EQ(prop(model, tier_sentence(1, 0), "mood"), kNone) << "tier sentences have no generic lookup";
}

// Columns 3 to 9 of a CoNLL-U row, all blank, with the tabs around them. A row is the ID, a tab,
// the form, this string and then the MISC column.
const std::string kWord = "\t_\t_\t_\t_\t_\t_\t_\t";

TEST(TokenProperties, CorpusTokens) {
  // Gives section 1, paragraph 2 and two sentences, the first being block 3. Token indexes run on
  // across sentences: one, two and three are 0 to 2, solo is 3.
  const std::string text = "# newdoc\n# newpar\n1\tone" + kWord + "_\n2\ttwo" + kWord + "ner=B-PER|Entity=(e1-person-1\n" +
                           "3\tthree" + kWord + "ner=E-PER|Entity=e1)\n\n# sent_id = x\n1\tsolo" + kWord + "_\n";
  auto read = read_conllu_corpus_text(text);
  ASSERT_TRUE(read) << read.error();
  // A reference into the read result, so the edits below change the model that is queried.
  TextModel& model = *read;
  const std::uint64_t section = 1;
  const std::uint64_t paragraph = 2;
  model.blocks[section].edit().attributes = {{"mood", "section"}};
  EXPECT_EQ(prop(model, corpus_token(0), "mood"), kNone) << "only the sentence block is consulted";
  model.blocks[paragraph + 1].edit().attributes.emplace_back("mood", "sentence");
  EXPECT_EQ(prop(model, corpus_token(0), "mood"), (Texts{"sentence"}));
  // Two annotations cover the same words: the NER tags B-PER and E-PER, and the Entity brackets
  // around e1. Both give a type, and each counts as a mention, hence "two three" twice.
  EXPECT_EQ(prop(model, corpus_token(1), "entity"), (Texts{"PER", "person"}));
  EXPECT_EQ(prop(model, corpus_token(1), "mention"), (Texts{"two three", "two three"}));
  EXPECT_EQ(prop(model, corpus_token(2), "entity"), (Texts{"PER", "person"}));
  // Meta gives identifiers instead of types. The NER mention has none, so e1 stands alone, while
  // the mentions are numbered 1 and 2.
  EXPECT_EQ(meta(model, corpus_token(1), "entity"), (Texts{"e1"}));
  EXPECT_EQ(meta(model, corpus_token(1), "mention"), (Texts{"1", "2"}));
  EXPECT_EQ(prop(model, corpus_token(1), "ner"), (Texts{"B-PER"}));
  EXPECT_EQ(prop(model, corpus_token(0), "body"), kNone);
  EXPECT_EQ(prop(model, corpus_token(3), "sentence"), (Texts{"solo"}));
  // The id comes from the row and starts again in each sentence, unlike the token index, which is
  // 3 here.
  EXPECT_EQ(prop(model, corpus_token(3), "id"), (Texts{"1"}));
  EXPECT_EQ(prop(model, corpus_token(9), "id"), kNone);

  // A corpus token under a derived sentence reads its paragraph's attribute.
  ReaderDocument events;
  events.push_back(reader::Paragraph{"du chat"});
  events.push_back(reader::Attributes{{{"mood", "para"}}});
  // Supplies one token for bytes 0 to 2, "du", with the lemma "de". No event covers "chat", yet
  // the model ends up with two tokens.
  events.push_back(reader::GivenTokenEvent{0, 2, std::string("1"), {TokenAnalysis{"de", "ADP", {}, {}, {}, {}}}});
  TextModel derived = build_text_model(std::move(events));
  segment_text_tiers(derived);
  ASSERT_EQ(derived.tokens.size(), 2u);
  EXPECT_EQ(prop(derived, corpus_token(0), "mood"), (Texts{"para"}));
  EXPECT_EQ(prop(derived, corpus_token(0), "lemma"), (Texts{"de"}));
  EXPECT_EQ(prop(derived, corpus_token(1), "class"), (Texts{"word"}));
}

TEST(TokenProperties, MultiwordForm) {
  // The 1-2 row gives the written form of words 1 and 2. The property reports that form, "du", and
  // meta reports the range it covers.
  auto read = read_conllu_corpus_text("1-2\tdu" + kWord + "_\n1\tde" + kWord + "_\n2\tle" + kWord + "_\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(prop(*read, corpus_token(0), "mwt"), (Texts{"du"}));
  EXPECT_EQ(meta(*read, corpus_token(1), "mwt"), (Texts{"1-2"}));
}

TEST(Links, HrefAndLink) {
  TextModel model = rooted();
  // Thirteen words, one more than the twelve a long text fragment quotes, so exactly one word is
  // left out of the link.
  std::string thirteen;
  for (int i = 1; i <= 13; ++i) thirteen += (i > 1 ? " w" : "w") + std::to_string(i);
  const auto named = add(model, Kind::paragraph, 0, "named text");
  model.blocks[named].edit().name = "s2";
  const auto plain = add(model, Kind::paragraph, 0, thirteen);
  const auto short_one = add(model, Kind::paragraph, 0, "a-b c");
  EXPECT_EQ(prop(model, block_node(named), "href"), kNone) << "no base, no link";
  EXPECT_EQ(prop(model, block_node(named), "link"), kNone);

  set_text_source_name(model, "doc.txt");
  // For a file that is not HTML the link is the bare name, whether or not the block has a name of
  // its own.
  for (std::uint64_t block : {std::uint64_t{0}, named, plain})
    EXPECT_EQ(prop(model, block_node(block), "href"), (Texts{"doc.txt"}));
  set_text_source_name(model, "doc.html");
  // In an HTML file a named block is addressed by its name; a block without one gets a text
  // fragment.
  EXPECT_EQ(prop(model, block_node(named), "href"), (Texts{"doc.html#s2"}));
  // A long text is quoted as its first six and last six words with a comma between, so w7 is
  // skipped.
  EXPECT_EQ(prop(model, block_node(plain), "href"),
            (Texts{"doc.html#:~:text=w1%20w2%20w3%20w4%20w5%20w6,w8%20w9%20w10%20w11%20w12%20w13"}));
  // A short text is quoted whole. The hyphen is escaped because it has a meaning of its own in
  // text fragments.
  EXPECT_EQ(prop(model, block_node(short_one), "href"), (Texts{"doc.html#:~:text=a%2Db%20c"}));
  const auto link = text_property(model, block_node(named), "link");
  // Stops the test before the fields are read if the value is missing or not a record.
  ASSERT_TRUE(link && link->tag() == ValueTag::Record);
  ASSERT_EQ(link->as_record().size(), 3u);
  EXPECT_EQ(link->as_record()[0].name, "title");
  // The title field is present but null until the document has a title.
  EXPECT_TRUE(link->as_record()[0].value.is_null());
  EXPECT_EQ(shown(link->as_record()[1].value), (Texts{"doc.html#s2"}));
  EXPECT_EQ(shown(link->as_record()[2].value), (Texts{"named text"}));
  model.metadata.title = "Book";
  EXPECT_EQ(shown(text_property(model, block_node(named), "link")->as_record()[0].value), (Texts{"Book"}));
}

TEST(Citations, MilestonesAndSectionPaths) {
  TextModel model = rooted();
  const auto outer = add(model, Kind::section, 0);
  model.blocks[outer].edit().title = "Outer";
  // Without a title this section adds nothing to the path, so the citation reads "Outer / Inner"
  // with no gap between.
  const auto untitled = add(model, Kind::section, outer);
  const auto inner = add(model, Kind::section, untitled);
  model.blocks[inner].edit().title = "Inner";
  const auto paragraph = add(model, Kind::paragraph, inner, "text here");
  EXPECT_EQ(prop(model, block_node(paragraph), "cite"), (Texts{"Outer / Inner"}));

  // Adds a zero-width mark at a byte offset of its parent's text. An empty scheme leaves the
  // attribute out altogether.
  auto milestone = [&](std::uint64_t parent, std::uint32_t at, std::string scheme, std::string value) {
    const auto m = add(model, Kind::milestone, parent);
    model.blocks[m].edit().span = ByteSpan{at, at};
    if (!scheme.empty()) model.blocks[m].edit().attributes.emplace_back("scheme", scheme);
    model.blocks[m].edit().attributes.emplace_back("value", value);
    return m;
  };
  const auto element = add(model, Kind::element, paragraph);
  model.blocks[element].edit().span = ByteSpan{0, 4};
  // This one comes first in block order, but having no scheme it does not decide the default. The
  // next one does, so "page" is used and verse v1 is not listed.
  milestone(element, 0, "", "unlisted");
  milestone(element, 0, "page", "p1");
  milestone(paragraph, 5, "verse", "v1");
  milestone(paragraph, 5, "page", "p2a");
  milestone(paragraph, 5, "page", "p2b");
  // Blocks were added after a citation had already been looked up, so indexes derived from the old
  // blocks are dropped before asking again.
  drop_derived_indexes(model);
  const auto records = milestone_list(model);
  ASSERT_EQ(records.size(), 3u) << "the first scheme named decides; a milestone without one is never listed";
  EXPECT_EQ(records[0].container, paragraph) << "a milestone inside an element has the paragraph as container";
  EXPECT_EQ(cite_at(model, paragraph, 2), "p1");
  EXPECT_EQ(cite_at(model, paragraph, 6), "p2b") << "the later of two at one position is the last";
  // Offset 6 now finds the verse at 5. Offset 2 lies before it, and p1 no longer counts because it
  // belongs to another scheme.
  set_cite_scheme(model, "verse");
  EXPECT_EQ(cite_at(model, paragraph, 6), "v1");
  EXPECT_EQ(cite_at(model, paragraph, 2), "Outer / Inner") << "before the first milestone: the section path";
  EXPECT_EQ(prop(model, block_node(outer), "cite"), (Texts{"v1"})) << "a section cites its first milestone";

  // A footnote body is cited at its first call-out; one nobody calls has no citation.
  const auto called = add(model, Kind::footnote, 0, "note");
  const auto body_text = add(model, Kind::paragraph, called, "note text");
  const auto first_call = add(model, Kind::footnote, paragraph);
  model.blocks[first_call].callout = true;
  model.blocks[first_call].edit().note = called;
  model.blocks[first_call].edit().span = ByteSpan{6, 6};
  // This call-out sits earlier in the text, at 1, but later in block order. If it were used, the
  // note would be cited as "Outer / Inner", not as v1.
  const auto second_call = add(model, Kind::footnote, paragraph);
  model.blocks[second_call].callout = true;
  model.blocks[second_call].edit().note = called;
  model.blocks[second_call].edit().span = ByteSpan{1, 1};
  const auto lonely = add(model, Kind::footnote, 0, "alone");
  const auto lonely_text = add(model, Kind::paragraph, lonely, "alone");
  drop_derived_indexes(model);
  EXPECT_EQ(cite_at(model, body_text, 0), "v1") << "cited at the first call-out in block order";
  // A note that is never called gives no value, not even an empty section path.
  EXPECT_EQ(cite_at(model, lonely_text, 0), std::nullopt);
}

TEST(MetaProperties, Positions) {
  ReaderDocument events;
  events.push_back(reader::Paragraph{"é word"});
  TextModel model = build_text_model(std::move(events));
  ASSERT_TRUE(segment_text_tiers(model));
  // The letter é takes two bytes, so "word" starts at byte 3 but at character 2, and ends at
  // character 6.
  EXPECT_EQ(meta(model, tier_token(1, 1), "at"), (Texts{"2"})) << "characters, not bytes";
  EXPECT_EQ(meta(model, tier_token(1, 1), "end"), (Texts{"6"}));
  EXPECT_EQ(meta(model, tier_token(1, 1), "n"), (Texts{"2"}));
  EXPECT_EQ(meta(model, tier_token(1, 1), "sentence"), (Texts{"1"}));
  EXPECT_EQ(meta(model, tier_sentence(1, 0), "n"), (Texts{"1"}));

  TextModel spaced = rooted();
  const auto p = add(spaced, Kind::paragraph, 0, "Hi.  Then more.");
  // The second range starts at 3, on the two spaces. The sentence is reported from its first
  // letter at 5, so "at" can differ from the stored range.
  spaced.given_sentences[p] = {ByteSpan{0, 3}, ByteSpan{3, 15}};
  ASSERT_TRUE(segment_text_tiers(spaced));
  EXPECT_EQ(meta(spaced, tier_sentence(p, 1), "at"), (Texts{"5"})) << "two past the range start";
  EXPECT_EQ(meta(spaced, tier_sentence(p, 1), "end"), (Texts{"15"}));
  // The token lies in the second sentence and still has number 4, so numbering runs through the
  // paragraph and does not restart.
  EXPECT_EQ(meta(spaced, tier_token(p, 3), "n"), (Texts{"4"}));

  TextModel blocks = rooted();
  const auto host = add(blocks, Kind::paragraph, 0, "é word");
  const auto span = add(blocks, Kind::element, host);
  blocks.blocks[span].edit().span = ByteSpan{3, 7};
  // The same word as in the first model reports 3 here and 2 there, because spans and tokens
  // measure in different units.
  EXPECT_EQ(meta(blocks, block_node(span), "at"), (Texts{"3"})) << "a span's start is a byte offset";
  EXPECT_EQ(meta(blocks, block_node(host), "at"), kNone);

  // Long texts: the checkpoint table answers past its first stretch.
  std::string long_text;
  // Each round adds three bytes but two characters. Token 300, "end", therefore starts at byte 900
  // and at character 600.
  for (int i = 0; i < 300; ++i) long_text += "é ";
  long_text += "end";
  TextModel wide = rooted();
  const auto w = add(wide, Kind::paragraph, 0, long_text);
  ASSERT_TRUE(segment_text_tiers(wide));
  EXPECT_EQ(meta(wide, tier_token(w, 300), "at"), (Texts{"600"}));
  // A result of 0 has several meanings: the start of the text, an offset that splits a character,
  // or one past the end.
  EXPECT_EQ(char_offset(wide, w, 1), 0u) << "inside a character";
  EXPECT_EQ(char_offset(wide, w, 9999), 0u) << "past the end";
}

TEST(MetaProperties, BlocksAndCorpusTokens) {
  TextModel model = rooted();
  // Repeated values under one key are kept, so "k" answers with both.
  model.metadata.entries = {{"lang", {"xx"}}, {"k", {"v", "v"}}};
  const auto foreign = add(model, Kind::paragraph, 0, "x");
  // The class after "foreign" names the language. In the reversed order nothing follows "foreign",
  // so there is no language.
  model.blocks[foreign].edit().classes = {"foreign", "la"};
  const auto reversed = add(model, Kind::paragraph, 0, "x");
  model.blocks[reversed].edit().classes = {"la", "foreign"};
  const auto ref = add(model, Kind::ref, 0);
  // The internal reference has no target, so it is reported as unresolved. Blocks that are not
  // references have no such property.
  model.blocks[ref].internal = true;
  const auto margin = add(model, Kind::aside, 0, "m");
  model.blocks[margin].margin = true;
  const auto level = add(model, Kind::section, 0);
  model.blocks[level].edit().level = 2;
  EXPECT_EQ(meta(model, block_node(0), "lang"), (Texts{"xx"})) << "the root's metadata wins";
  EXPECT_EQ(meta(model, block_node(0), "k"), (Texts{"v", "v"}));
  EXPECT_EQ(meta(model, block_node(foreign), "lang"), (Texts{"la"}));
  EXPECT_EQ(meta(model, block_node(reversed), "lang"), kNone);
  EXPECT_EQ(meta(model, block_node(ref), "resolved"), (Texts{"false"}));
  EXPECT_EQ(meta(model, block_node(foreign), "resolved"), kNone);
  EXPECT_EQ(meta(model, block_node(margin), "form"), (Texts{"margin"}));
  EXPECT_EQ(meta(model, block_node(level), "level"), (Texts{"2"}));
  const std::vector<std::string_view> names(metadata_names().begin(), metadata_names().end());
  // Fixes both the set of names and their order, so a new name has to be added here too.
  EXPECT_EQ(names, (std::vector<std::string_view>{"level", "lang", "form", "n"}));

  // Row 1.1 is an empty node. It takes token index 1 but has no number or position, so "wörld" is
  // token index 2 with n equal to 2.
  auto read = read_conllu_corpus_text("1\tHéllo" + kWord + "_\n1.1\tgap" + kWord + "_\n2\twörld" + kWord + "_\n");
  ASSERT_TRUE(read);
  // Positions count characters: "Héllo " is six of them, though seven bytes.
  EXPECT_EQ(meta(*read, corpus_token(2), "at"), (Texts{"6"}));
  EXPECT_EQ(meta(*read, corpus_token(2), "end"), (Texts{"11"}));
  EXPECT_EQ(meta(*read, corpus_token(2), "n"), (Texts{"2"}));
  for (std::string_view name : {"n", "at", "end"}) EXPECT_EQ(meta(*read, corpus_token(1), name), kNone) << name;
  EXPECT_EQ(meta(*read, corpus_token(0), "sentence_"), kNone) << "a name past 8 bytes";
  EXPECT_EQ(meta(*read, block_node(1), "at"), (Texts{"0"}));
  EXPECT_EQ(meta(*read, block_node(1), "end"), (Texts{"11"}));
  EXPECT_EQ(meta(*read, block_node(1), "n"), (Texts{"1"}));
}

TEST(EdgeProperties, Relations) {
  // Three tokens: a depends on b as nsubj, b is the root, and c depends on b without naming a
  // relation. The enhanced column of a lists two relations to the same head.
  auto read = read_conllu_corpus_text(
      "1\ta\t_\t_\t_\t_\t2\tnsubj\t2:nsubj|2:obj\t_\n2\tb\t_\t_\t_\t_\t0\troot\t_\t_\n3\tc\t_\t_\t_\t_\t2\t_\t_\t_\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(shown(text_edge_property(*read, corpus_token(0), "head", corpus_token(1), "rel")), (Texts{"nsubj"}));
  EXPECT_EQ(shown(text_edge_property(*read, corpus_token(0), "head", corpus_token(2), "rel")), kNone)
      << "the target is not the head";
  // Of the two enhanced relations to b, nsubj and obj, the first is returned.
  EXPECT_EQ(shown(text_edge_property(*read, corpus_token(0), "ehead", corpus_token(1), "rel")), (Texts{"nsubj"}));
  EXPECT_EQ(shown(text_edge_property(*read, corpus_token(2), "head", corpus_token(1), "rel")), kNone)
      << "no DEPREL";
  // An edge property with an unknown name gives no value even though the edge exists.
  EXPECT_EQ(shown(text_edge_property(*read, corpus_token(0), "head", corpus_token(1), "kind")), kNone);
}

}  // namespace nilvo::props_tests

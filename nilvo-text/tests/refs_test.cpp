/*
 * Checks how text nodes refer to each other, asked from both ends, and how a reference is followed
 * to a node or to an outside address. The block models are built by hand on a root with index 0,
 * each test filling just the fields that its queries read; the dependency test parses CoNLL-U text
 * instead. Queries may keep derived indexes inside the model, so a test that edits a model after
 * querying it calls drop_derived_indexes before it asks again.
 */
#include "nilvo-text/src/refs/refs.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/model/model.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::refs_tests {

using Kind = TextBlockKind;
using Links = std::vector<Link>;

// A model built from no events still holds the root block, which is why the tests can pass 0 as a
// parent straight away.
TextModel root_only() { return build_text_model({}); }

// Returns the new block's index, which serves both for m.blocks[...] and as the parent of later
// blocks.
std::uint64_t add(TextModel& m, Kind kind, std::uint64_t parent) { return push_block(m.blocks, kind, parent); }

// Both directions are filled in by hand here: a link on the ref does not by itself put the ref in
// the section's cited_by. The expectations therefore show which field each query reads, and that
// the results keep the order of the stored lists.
TEST(TextReferences, RefsCitsNotesAndCast) {
  TextModel m = root_only();
  const auto section = add(m, Kind::section, 0);
  const auto ref = add(m, Kind::ref, section);
  m.blocks[ref].edit().link = section;
  m.blocks[ref].edit().target = "#sec";
  const auto cit = add(m, Kind::cit, section);
  m.blocks[cit].edit().link = section;
  // The kind of the citing block decides the name of the back link: the same list yields "ref" for
  // the first entry and "cit" for the second.
  m.blocks[section].edit().cited_by = {ref, cit};
  const auto character = add(m, Kind::character, 0);
  const auto place = add(m, Kind::place, 0);
  const auto line = add(m, Kind::dialogue_line, section);
  m.blocks[line].edit().edit_extras().character = character;
  const auto span = add(m, Kind::element, line);
  m.blocks[span].edit().element = "persName";
  m.blocks[span].edit().edit_extras().character = character;
  // The span covers tokens 0 and 1 of its line. Its links list these tokens first and the
  // character last.
  m.blocks[span].edit().edit_extras().covered_tokens = {tier_token(line, 0), tier_token(line, 1)};
  // This ref has both a link and a character, to settle which one is reported. It is left out of
  // cited_by, so the section's referrers stay at two.
  const auto cast_ref = add(m, Kind::ref, section);
  m.blocks[cast_ref].edit().link = section;
  m.blocks[cast_ref].edit().edit_extras().character = character;
  const auto callout = add(m, Kind::footnote, section);
  const auto note = add(m, Kind::footnote, 0);
  m.blocks[callout].callout = true;
  m.blocks[callout].edit().note = note;
  m.blocks[note].edit().edit_extras().callouts = {callout};
  // A mention can be a whole block or a single token, so the list holds node ids rather than block
  // indexes. The maps below give the way back from a token to its character or place, and must
  // agree with these lists.
  m.blocks[character].edit().edit_extras().mentions = {block_node(line), tier_token(line, 3)};
  m.blocks[place].edit().edit_extras().mentions = {tier_token(line, 4)};
  m.node_characters[tier_token(line, 3)] = character;
  m.node_places[tier_token(line, 4)] = place;

  EXPECT_EQ(text_references(m, ref), (Links{{"ref", section}}));
  EXPECT_EQ(text_references(m, cit), (Links{{"cit", section}}));
  EXPECT_EQ(text_referrers(m, section), (Links{{"ref", ref}, {"cit", cit}}));
  EXPECT_EQ(text_references(m, line), (Links{{"character", character}}));
  EXPECT_EQ(text_references(m, span),
            (Links{{"token", tier_token(line, 0)}, {"token", tier_token(line, 1)}, {"character", character}}));
  EXPECT_EQ(text_references(m, cast_ref), (Links{{"character", character}})) << "the cast wins over the link";
  EXPECT_EQ(text_references(m, callout), (Links{{"footnote", note}}));
  EXPECT_EQ(text_referrers(m, note), (Links{{"footnote", callout}}));
  EXPECT_EQ(text_referrers(m, character), (Links{{"character", line}, {"character", tier_token(line, 3)}}));
  EXPECT_EQ(text_referrers(m, place), (Links{{"place", tier_token(line, 4)}}));
  EXPECT_EQ(text_references(m, tier_token(line, 3)), (Links{{"character", character}}));
  EXPECT_EQ(text_references(m, tier_token(line, 4)), (Links{{"place", place}}));
  // Token 0 is covered by the span, yet it has no referrers: coverage is reported from the span's
  // side alone. The other ids are a sentence, a corpus token in a model that has none, and a
  // number that matches no node; each gives an empty list rather than a failure.
  for (TextNodeId none : {tier_sentence(line, 0), tier_token(line, 0), corpus_token(0), TextNodeId{999}}) {
    EXPECT_TRUE(text_references(m, none).empty()) << none;
    EXPECT_TRUE(text_referrers(m, none).empty()) << none;
  }
  EXPECT_TRUE(text_references(m, section).empty());

  // The property named here is the one to pass to text_deref. Another name, such as "href", gives
  // no node even on the same ref.
  EXPECT_EQ(text_reference_properties(m, ref), "target");
  EXPECT_EQ(text_reference_properties(m, cit), "target");
  EXPECT_FALSE(text_reference_properties(m, section));
  EXPECT_FALSE(text_reference_properties(m, tier_token(line, 0)));
  EXPECT_EQ(text_deref(m, ref, "target", std::nullopt), section);
  EXPECT_FALSE(text_deref(m, ref, "href", std::nullopt));
  EXPECT_FALSE(text_resolve_ref(m, ref, "target", std::nullopt)) << "a '#' target stays in the document";

  // The same through the adapter.
  const TextModelAdapter adapter(m);
  // The adapter must give the same answers as the free functions, so these lines compare the two
  // instead of repeating the expected lists.
  EXPECT_EQ(adapter.links(span), text_references(m, span));
  EXPECT_EQ(adapter.backlinks(section), text_referrers(m, section));
  EXPECT_EQ(adapter.reference_property(ref), "target");
  EXPECT_EQ(adapter.resolve(ref, "target", std::nullopt), section);
}

TEST(TextReferences, ExternalReferences) {
  // One target with the bases it may be resolved against. An empty want means that no outside
  // address results.
  struct Case {
    std::string target;
    std::optional<std::string> base_href, base_url;
    std::optional<ExternalReference> want;
  };
  const std::vector<Case> cases = {
      {"https://ex.org/a.html#f", std::nullopt, std::nullopt, ExternalReference{"https://ex.org/a.html", "f"}},
      {"  http://ex.org/x#  ", std::nullopt, std::nullopt, ExternalReference{"http://ex.org/x", std::nullopt}},
      {"b.html", "https://h/d/", "https://x/", ExternalReference{"https://h/d/b.html", std::nullopt}},
      {"b.html", std::nullopt, "https://x/", ExternalReference{"https://x/b.html", std::nullopt}},
      {"../b.html#g", std::nullopt, "https://x/p/q/", ExternalReference{"https://x/p/b.html", "g"}},
      {"b.html", std::nullopt, std::nullopt, std::nullopt},
      {"mailto:a@b", std::nullopt, std::nullopt, std::nullopt},
      {"file:///etc/passwd", std::nullopt, std::nullopt, std::nullopt},
      {"/etc/passwd", std::nullopt, "file:///home/u/", std::nullopt},
      {"#f", std::nullopt, "https://x/", std::nullopt},
      {"   ", std::nullopt, "https://x/", std::nullopt},
      {"http://[nope/", std::nullopt, "https://x/", std::nullopt},
      {"ftp:b.html", std::nullopt, "https://x/", std::nullopt},
  };
  for (const Case& c : cases) {
    TextModel m = root_only();
    const auto ref = add(m, Kind::ref, 0);
    m.blocks[ref].edit().target = c.target;
    if (c.base_href) m.base_href = parse_url(*c.base_href);
    if (c.base_url) m.base_url = parse_url(*c.base_url);
    // An outside target never shows up as a link between nodes, even where it resolves; it is
    // reported through text_resolve_ref alone.
    EXPECT_TRUE(text_references(m, ref).empty());
    EXPECT_EQ(text_resolve_ref(m, ref, "target", std::nullopt), c.want) << "'" << c.target << "'";
    // The test "*" accepts an outside document, while "block" asks for a node kind and so rejects
    // it.
    EXPECT_EQ(text_resolve_ref(m, ref, "target", "*"), c.want) << c.target;
    EXPECT_FALSE(text_resolve_ref(m, ref, "target", "block")) << c.target;
    EXPECT_FALSE(text_resolve_ref(m, ref, "href", std::nullopt)) << c.target;
    // The target text stays as it was; the internal flag alone is enough to stop it from resolving
    // outwards. The flag is reset afterwards so that the next check depends on the block's kind
    // only.
    m.blocks[ref].internal = true;
    EXPECT_FALSE(text_resolve_ref(m, ref, "target", std::nullopt)) << c.target;
    m.blocks[ref].internal = false;
    m.blocks[ref].kind = Kind::cit;
    EXPECT_FALSE(text_resolve_ref(m, ref, "target", std::nullopt)) << "a cit never leaves: " << c.target;
  }
}

// The anchors sit at two depths on purpose. One lies in an index mark inside a paragraph, the
// other directly under the root, which shows what a "block" test does when the link ends on a
// point.
TEST(TextReferences, DerefTests) {
  TextModel m = root_only();
  const auto paragraph = add(m, Kind::paragraph, 0);
  const auto mark = add(m, Kind::index_mark, paragraph);
  const auto anchor = add(m, Kind::anchor, mark);
  const auto top_anchor = add(m, Kind::anchor, 0);
  const auto to_paragraph = add(m, Kind::ref, 0);
  m.blocks[to_paragraph].edit().link = paragraph;
  const auto to_anchor = add(m, Kind::ref, 0);
  m.blocks[to_anchor].edit().link = anchor;
  const auto to_top = add(m, Kind::cit, 0);
  m.blocks[to_top].edit().link = top_anchor;
  const auto unlinked = add(m, Kind::ref, 0);

  // A node test, or none, applied to the link of one ref or cit.
  struct Case {
    std::uint64_t ref;
    std::optional<std::string_view> test;
    std::optional<TextNodeId> want;
  };
  // A "block" test on a link to the nested anchor climbs past the index mark to the paragraph.
  // From the top anchor the climb finds no block, so the result is empty and not the root. A
  // "point" test does not work the other way: a link to the paragraph fails it. An unknown test
  // such as "x" matches nothing.
  const std::vector<Case> cases = {
      {to_paragraph, std::nullopt, paragraph}, {to_paragraph, "*", paragraph},
      {to_paragraph, "point", std::nullopt},   {to_paragraph, "block", paragraph},
      {to_paragraph, "x", std::nullopt},       {to_anchor, "block", paragraph},
      {to_anchor, "*", anchor},                {to_anchor, "point", anchor},
      {to_anchor, "x", std::nullopt},          {to_top, "block", std::nullopt},
      {to_top, "point", top_anchor},           {unlinked, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_deref(m, c.ref, "target", c.test), c.want) << c.ref << " " << c.test.value_or("<none>");
  // The paragraph is the goal of a link but not itself a reference, so it has nothing to follow.
  EXPECT_FALSE(text_deref(m, paragraph, "target", std::nullopt));
}

// The lists are placed to catch wrong matches: an ordinary list with the title "Dr." comes first,
// then the abbreviation list, then a second abbreviation list that also holds "Dr.". The attribute
// picks the list, and the first such list is the one searched.
TEST(TextReferences, AbbreviationEntries) {
  TextModel m = root_only();
  const auto label = add(m, Kind::element, 0);
  m.blocks[label].edit().element = "label";
  m.blocks[label].own_text = " Dr. ";
  const auto only_later = add(m, Kind::element, 0);
  m.blocks[only_later].edit().element = "label";
  m.blocks[only_later].own_text = "Sr.";
  const auto plain_list = add(m, Kind::ordered_list, 0);
  const auto plain_item = add(m, Kind::ordered_item, plain_list);
  m.blocks[plain_item].edit().title = "Dr.";
  const auto list = add(m, Kind::unordered_list, 0);
  m.blocks[list].edit().attributes = {{"kind", "abbreviations"}};
  const auto untitled = add(m, Kind::unordered_item, list);
  const auto first = add(m, Kind::unordered_item, list);
  // One title can carry several forms split by commas, each trimmed. So " Dr. " on the label,
  // trimmed too, finds the second form here.
  m.blocks[first].edit().title = "Mr. , Dr.";
  const auto second = add(m, Kind::unordered_item, list);
  m.blocks[second].edit().title = "Prof.";
  const auto later = add(m, Kind::ordered_list, 0);
  m.blocks[later].edit().attributes = {{"kind", "abbreviations"}};
  const auto later_item = add(m, Kind::ordered_item, later);
  m.blocks[later_item].edit().title = "Sr., Dr.";
  (void)untitled;

  EXPECT_EQ(text_references(m, label), (Links{{"abbreviation", first}}));
  EXPECT_EQ(text_reference_properties(m, label), "abbreviation");
  EXPECT_EQ(text_deref(m, label, "abbreviation", std::nullopt), first);
  EXPECT_EQ(text_deref(m, label, "abbreviation", "block"), first);
  EXPECT_FALSE(text_deref(m, label, "abbreviation", "point"));
  EXPECT_FALSE(text_deref(m, label, "target", std::nullopt));
  EXPECT_TRUE(text_references(m, only_later).empty()) << "a second list is never searched";
  EXPECT_EQ(find_abbreviation_entry(m, "\tProf.\n"), second);
  // A form has to match whole, including its full stop, and a blank text finds no entry.
  EXPECT_FALSE(find_abbreviation_entry(m, "Mr"));
  EXPECT_FALSE(find_abbreviation_entry(m, "  "));

  // The remembered list follows a change to the model.
  m.blocks[list].edit().attributes.clear();
  // Without this call the list found earlier would still be used. Once it is dropped, the later
  // list is the first with the attribute, and "Sr." is found there.
  drop_derived_indexes(m);
  EXPECT_EQ(text_references(m, only_later), (Links{{"abbreviation", later_item}}));
}

TEST(TextReferences, HeadsDependentsAndFragments) {
  // Ids in the text count from 1 and corpus_token from 0. Row 4 has head 3 and the enhanced heads
  // 1 and 3, so t(3) links to t(2) as "head", then to t(0) and t(2) as "ehead". A head that occurs
  // in both columns is listed twice. Row 1 has head 0, the root, which is no token and gives no
  // link.
  const std::string text =
      "1\tHello\t_\t_\t_\t_\t0\troot\t_\t_\n2\tworld\t_\t_\t_\t_\t1\tvocative\t_\t_\n"
      "3\t!\t_\t_\t_\t_\t1\tpunct\t_\t_\n4\tx\t_\t_\t_\t_\t3\tdep\t1:obj|3:dep\t_\n";
  auto read = read_conllu_corpus_text(text);
  ASSERT_TRUE(read) << read.error();
  const TextModel& m = *read;
  ASSERT_EQ(m.tokens.size(), 4u);
  const auto t = [](std::uint32_t i) { return corpus_token(i); };
  EXPECT_EQ(text_references(m, t(1)), (Links{{"head", t(0)}}));
  EXPECT_EQ(text_references(m, t(3)), (Links{{"head", t(2)}, {"ehead", t(0)}, {"ehead", t(2)}}));
  EXPECT_TRUE(text_references(m, t(0)).empty());
  EXPECT_EQ(text_referrers(m, t(0)), (Links{{"head", t(1)}, {"head", t(2)}, {"ehead", t(3)}}));
  EXPECT_EQ(text_referrers(m, t(2)), (Links{{"head", t(3)}, {"ehead", t(3)}}));
  EXPECT_TRUE(text_referrers(m, t(1)).empty());
  // The referrer queries above have filled both indexes. They can be filled and dropped through a
  // const model, since they are derived from the tokens.
  EXPECT_TRUE(m.dependents && m.enhanced_dependents) << "built together";
  drop_derived_indexes(m);
  EXPECT_FALSE(m.dependents || m.enhanced_dependents);
  EXPECT_TRUE(text_references(m, t(4)).empty()) << "past the tokens";
  EXPECT_TRUE(text_referrers(m, t(4)).empty());
  EXPECT_FALSE(text_reference_properties(m, t(1)));
  EXPECT_FALSE(text_deref(m, t(1), "head", std::nullopt));

  TextModel anchored = root_only();
  const auto block = add(anchored, Kind::paragraph, 0);
  // Fragments are looked up in the anchors, which link_cross_references collects from the block
  // names. The name must therefore be set before that call, and its result stored in the model.
  // The match is exact: neither other case nor a prefix will do.
  EXPECT_FALSE(text_resolve_fragment(anchored, 0, "sec")) << "no anchors";
  anchored.blocks[block].edit().name = "sec";
  anchored.anchors = link_cross_references(anchored.blocks);
  EXPECT_EQ(text_resolve_fragment(anchored, 0, "sec"), block);
  EXPECT_FALSE(text_resolve_fragment(anchored, 0, "Sec"));
  EXPECT_FALSE(text_resolve_fragment(anchored, 0, "se"));
}

}  // namespace nilvo::refs_tests

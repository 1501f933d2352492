/*
 * Checks the road from dictionary cards to entry blocks. Headword lines are reduced to a display
 * form and a sort form, and registering the cards derives homograph numbers and a map from lookup
 * keys to onyms. Building an entry takes its number and that map from outside, and turns body
 * lines into senses, head lines and sub-entries. Most results are compared as listing text; the
 * standalone test goes on to canonicalize the blocks in two ways and compares the outcomes.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/dialektos/dialektos.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;

std::string entry(std::vector<std::string_view> headwords, std::vector<std::string_view> body,
                  std::optional<std::uint64_t> number = std::nullopt, const DslOnymMap* onyms = nullptr) {
  // The "ru" here is what the [trn] row shows as "=>.ru". The map is only borrowed, and null means
  // no references can be looked up.
  const DslContext context{"", "ru", onyms};
  auto block = build_dsl_entry(headwords, body, number, context);
  if (!block) return "error: " + block.error().message();
  return block_listing({*block});
}

TEST(DslHeadwords, Forms) {
  // Text in braces is displayed but left out of the sort form. Braces do not nest: in "{{x}y" the
  // first "}" ends the hidden part, giving "xy" and "y". A stray "}" is dropped, an unclosed "{"
  // hides the rest of the line, and escaped braces act like plain ones. The sort form may end up
  // empty, as for "~{(s)}".
  const std::tuple<std::string, std::string, std::string> rows[] = {
      {"{to }go", "to go", "go"},
      {"bank", "bank", "bank"},
      {"[b]bank[/b]  ", "bank", "bank"},
      {"a}b{c", "abc", "ab"},
      {"{{x}y", "xy", "y"},
      {"\\{escaped\\} word", "escaped word", "word"},
      {"  spaced   out ", "spaced out", "spaced out"},
      {"~{(s)}", "(s)", ""},
  };
  for (const auto& [line, display, sort] : rows) {
    auto forms = dsl_headword_forms(line);
    ASSERT_TRUE(forms) << line;
    EXPECT_EQ(forms->display, display) << line;
    EXPECT_EQ(forms->sort, sort) << line;
  }
}

TEST(DslHeadwords, HomographsAndTheOnymMap) {
  const std::vector<DslCard> cards = {
      {{"bank"}, {"x"}},         {{}, {"no headword"}},      {{"[b]bank[/b]"}, {"y"}},
      {{"bark"}, {"z"}},         {{"{to }go"}, {"w"}},       {{"go"}, {"v"}},
      {{"colour", "color"}, {}}, {{"caf\xC3\xA9"}, {}},      {{"Bank"}, {}},
      {{"bank "}, {}},
  };
  auto registry = register_dsl_cards(cards);
  ASSERT_TRUE(registry);
  // Numbers follow the display form, after markup and outer spaces are gone, so cards 0, 2 and 9
  // are homographs 1, 2 and 3 of "bank", while "Bank" differs by case and gets none. The card
  // without a headword keeps an empty slot, so indexes still match the cards.
  const std::vector<std::optional<std::uint64_t>> numbers = {1, std::nullopt, 2, std::nullopt, std::nullopt,
                                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3};
  EXPECT_EQ(registry->homographs, numbers);
  EXPECT_FALSE(registry->forms[1]);
  const std::pair<std::string, std::string> keys[] = {
      {"bank", "bank-1"}, {"bark", "bark"},     {"to go", "to-go"}, {"go", "go"},  // a display form wins over an earlier sort form
      {"colour", "colour"}, {"color", "colour"}, {"caf\xC3\xA9", "caf\xC3\xA9"}, {"cafe", "caf\xC3\xA9"},
      {"Bank", "Bank"},
  };
  for (const auto& [key, onym] : keys) {
    const auto found = registry->onyms.find(key);
    ASSERT_TRUE(found) << key;
    EXPECT_EQ(*found, onym) << key;
  }
  // The loop finds missing or wrong keys only; the size also rules out extra ones.
  EXPECT_EQ(registry->onyms.size(), std::size(keys));
}

// Entries stand alone where canonicalizing each by itself gives what the
// whole document gives; where they do not, the whole document's autonym pass
// renumbers them or refuses them.
TEST(DslHeadwords, EntriesStandAloneWhereTheWholeDocumentAgrees) {
  struct Row {
    std::string text;
    // The expected entries_alone. It may be false where both ways agree, as in the last row, but
    // must not be true where they differ, because then entries would be canonicalized singly with
    // a wrong result.
    bool alone;
    bool whole_differs;  // the whole document renumbers or refuses what each entry alone keeps
  };
  const Row rows[] = {
      {"bank\n\tx\nbank\n\ty\nbark\n\tz\n", true, false},
      {"Bank\n\tx\nbank\n\ty\n", true, false},  // the onym keeps the case
      {"bank\n\tx\n\t@ savings\n\ty\n\t@\nsavings bank\n\tz\n", true, false},
      {"a b\n\tx\na-b\n\ty\n", false, true},       // one base onym, two display forms
      {"a\n\tx\na\n\ty\na 1\n\tz\n", false, true},  // "a 1" is the first homograph's onym
      {"bank\n\tx\n\t@ bank account\n\ty\nbank account\n\tz\n", false, true},  // a sub-entry's
      {"%\n\tpercent\n", false, true},                // no letters, no onym
      // Within one card the renumbering is the same either way; the check
      // does not look that far and takes the whole road.
      {"bank\n\tx\n\t@ bank\n\ty\n", false, false},
  };
  const MemoryResolver builtin_only;
  auto dialektos = dialektos_by_name_with(builtin_only, "brudenswak");
  ASSERT_TRUE(dialektos);
  for (const auto& [text, alone, whole_differs] : rows) {
    const DslSource source = split_dsl_source(text);
    auto registry = register_dsl_cards(source.cards);
    ASSERT_TRUE(registry) << text;
    EXPECT_EQ(registry->entries_alone, alone) << text;
    auto document = import_dsl_text(text, std::nullopt);
    ASSERT_TRUE(document) << text;
    // The copy has to come first: canonicalizing changes the tree in place, and the loop below
    // moves the blocks out of the document.
    GemsuDocument whole = *document;
    const auto canonical = canonicalize_with(whole, *dialektos, builtin_only);
    BlockCanonicalizer each(*dialektos, builtin_only);
    BlockList blocks;
    bool each_read = true;
    for (GemsuBlock& block : document->blocks) {
      BlockList one;
      one.push_back(std::move(block));
      // After one failure the remaining blocks are no longer canonicalized, only moved across.
      // That does no harm, since a false each_read settles both branches below before the listings
      // matter.
      each_read = each_read && each.blocks(one).has_value();
      blocks.push_back(std::move(one.front()));
    }
    if (alone) {
      ASSERT_TRUE(canonical) << text << canonical.error().message();
      ASSERT_TRUE(each_read) << text;
      EXPECT_EQ(block_listing(blocks), block_listing(whole.blocks)) << text;
    } else {
      // A refusal on either side counts as a difference. It is tested before the listings, so a
      // tree left behind by a failed pass is not compared.
      EXPECT_EQ(!canonical || !each_read || block_listing(blocks) != block_listing(whole.blocks), whole_differs) << text;
    }
  }
}

TEST(DslBody, SensesAndHeadLines) {
  // Sense numbers come from position, not from the marker: "c) u" after "a) y" becomes (2). A
  // marker is digits with "." or ")", or one lowercase letter with ")", so "A)", "a." and "1.5"
  // stay text. Label lines at the top belong to the head, but after plain text they fall inside a
  // sense. Plain text alone opens sense (1), whereas before a numbered sense it stays in the head,
  // as "intro" does before "1. x".
  const std::pair<std::vector<std::string_view>, std::string> rows[] = {
      {{"[p]n[/p]", "1. first", "a) sub", "2. second"},
       "!/f0 lemma: 'w'\n  P =&('n')\n  :(1)/f0\n    P 'first'\n    :(1)/f0\n      P 'sub'\n  :(2)/f0\n    P 'second'\n"},
      // margins nest numbered senses
      {{"[m1]1. a", "[m2]1. b", "[m2]2. c", "[m1]2. d"},
       "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'a'\n    :(1)/f0\n      P 'b'\n    :(2)/f0\n      P 'c'\n  :(2)/f0\n    P 'd'\n"},
      {{"1) x", "[m1]a) y", "[m2]b) z", "[m1]c) u", "\xD0\xB0) cyr"},
       "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'x'\n    :(1)/f0\n      P 'y'\n      :(1)/f0\n        P 'z'\n    :(2)/f0\n      P 'u'\n"
       "    :(3)/f0\n      P 'cyr'\n"},
      {{"[p]\xD1\x81\xD1\x83\xD1\x89.[/p] [p]\xD1\x8D\xD1\x82\xD0\xB8\xD0\xBC.[/p] \xD0\xBE\xD1\x82 \xD0\xBB\xD0\xB0\xD1\x82. bank",
        "1) x"},
       "!/f0 lemma: 'w'\n  P =&('\xD1\x81\xD1\x83\xD1\x89.')\n  P =<('\xD0\xBE\xD1\x82 \xD0\xBB\xD0\xB0\xD1\x82. bank')\n"
       "  :(1)/f0\n    P 'x'\n"},
      {{"[p]etym.[/p] from Latin"}, "!/f0 lemma: 'w'\n  P =<('from Latin')\n"},
      {{"[p]ETYMOLOGY:[/p] from Latin"}, "!/f0 lemma: 'w'\n  P =<('from Latin')\n"},
      {{"[p]n[/p] plain rest"}, "!/f0 lemma: 'w'\n  P =&('n')\n  P 'plain rest'\n"},
      {{"[t]baenk[/t]", "[p]n[/p]"}, "!/f0 lemma: 'w'\n  P =%('baenk')\n  P =&('n')\n"},
      {{"[t]a[/t], [t]b[/t]"}, "!/f0 lemma: 'w'\n  P =%('a' ', ' 'b')\n"},
      {{"intro text", "[p]n[/p]"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'intro text'\n    P [('n')\n"},
      {{"text", "[p]n[/p]"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'text'\n    P [('n')\n"},
      // once a head line other than pronunciation exists, labels go through the label rule
      {{"[p]n[/p] rest", "[p]a[/p], [p]b[/p]"}, "!/f0 lemma: 'w'\n  P =&('n')\n  P 'rest'\n  P =&('a' ', ' ' ' 'b')\n"},
      {{"one", "two"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'one'\n    P 'two'\n"},
      {{"intro", "1. x"}, "!/f0 lemma: 'w'\n  P 'intro'\n  :(1)/f0\n    P 'x'\n"},
      {{"1.5 m"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P '1.5 m'\n"},
      {{"12"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P '12'\n"},
      {{"A) no", "a. no", "ab) no"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'A) no'\n    P 'a. no'\n    P 'ab) no'\n"},
      {{"1)"}, "!/f0 lemma: 'w'\n  :(1)/f0\n"},
      {{"1.\t[b]x[/b]"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P *('x')\n"},
      {{"x", "@ bank account", "a line", "@", "more"},
       "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'x'\n    P 'more'\n  !/f0 lemma: 'bank account'\n    :(1)/f0\n      P 'a line'\n"},
      // a headword's "~" stands for nothing
      {{"@ ~ rate", "@", "@ second", "1. s"},
       "!/f0 lemma: 'w'\n  !/f0 lemma: 'rate'\n  !/f0 lemma: 'second'\n    :(1)/f0\n      P 's'\n"},
      {{"[s]bank.wav[/s]", "1. x [s]x.wav[/s]"}, "!/f0 lemma: 'w'\n  M bank.wav\n  M x.wav\n  :(1)/f0\n    P 'x'\n"},
      {{"[trn]~[/trn]"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P =>.ru('w')\n"},
  };
  // The headword is always "w", which is why "~" in a translation lists as 'w'. The first body
  // line labels a failure, so a row needs at least one.
  for (const auto& [body, expected] : rows) EXPECT_EQ(entry({"w"}, body), expected) << body.front();
}

TEST(DslBody, OpeningBlocksAndNumbers) {
  EXPECT_EQ(entry({"colour", "[b]color[/b]"}, {}), "!/f0 lemma: 'colour'\n  P =~.spelling('color')\n");
  // The sort paragraph appears because "go" differs from the displayed "to go"; for "bank", where
  // both are equal, there is none.
  EXPECT_EQ(entry({"{to }go"}, {"1. x"}), "!/f0 lemma: 'to go'\n  P =*.sort('go')\n  :(1)/f0\n    P 'x'\n");
  EXPECT_EQ(entry({"bank"}, {}, 2), "!(2)/f0 lemma: 'bank'\n");
  auto block = build_dsl_entry(std::vector<std::string_view>{"bank"}, std::vector<std::string_view>{"1. x"},
                               std::nullopt, DslContext{});
  ASSERT_TRUE(block);
  const auto& sim = std::get<GemsuBlock::Simmere>(block->node);
  EXPECT_TRUE(sim.taxis.is_none());
  EXPECT_EQ(sim.form_code, 0);
  // The onym is still unset at this point. Canonicalization fills it in later, so code that runs
  // before it cannot rely on the name.
  EXPECT_FALSE(sim.episim.onym);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(sim.grammata.at(0).node).form_code, 0);
  // References resolve through the map lent to the entry.
  const DslOnymMap onyms{{"bank", "bank-1"}};
  EXPECT_EQ(entry({"w"}, {"see <<bank>>"}, std::nullopt, &onyms), "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'see ' D(@>[bank-1] 'bank')\n");
}

// Margin paragraphs written on one line are paragraphs of their own; an
// escaped or a lone "[m" is text.
TEST(DslBody, MarginParagraphsOnOneLine) {
  // The split comes before markers are read, so "2. second" in the middle of a line still opens
  // sense (2). A deeper margin without a marker does not nest: "two" stays in the same sense as
  // "one". The unknown tag "[mx]" vanishes but leaves two separate text runs.
  const std::pair<std::vector<std::string_view>, std::string> rows[] = {
      {{"[m1]one[/m][m2]two[/m]"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'one'\n    P 'two'\n"},
      {{"[m1]1. first[/m][m1]2. second[/m]"},
       "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'first'\n  :(2)/f0\n    P 'second'\n"},
      {{"[m1]a \\[m2] b"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'a [m2] b'\n"},
      {{"[m1]a [mx] b"}, "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'a ' ' b'\n"},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(entry({"w"}, body), expected) << body.front();
}

TEST(DslBody, GrammarLabels) {
  const auto label = [](std::string text) {
    return GemsuInline{GemsuInline::Simmere{"[", {text_inline(std::move(text))}}};
  };
  // The leading labels lose their "[" wrapper and keep the blank between them, while the blanks
  // around the remaining text are trimmed.
  auto split = split_grammar_labels({label("n"), text_inline(" "), label("pl"), text_inline("  rest ")});
  ASSERT_TRUE(split);
  EXPECT_EQ(listing::inline_listing(split->first), "'n' ' ' 'pl'");
  EXPECT_EQ(listing::inline_listing(split->second), "'rest'");
  // The list must start with a label; even a leading blank means there is no split.
  EXPECT_FALSE(split_grammar_labels({text_inline(" "), label("n")}));
  EXPECT_FALSE(split_grammar_labels({text_inline("x"), label("n")}));
  EXPECT_FALSE(split_grammar_labels({}));
}

}  // namespace
}  // namespace nilvo::gemsu

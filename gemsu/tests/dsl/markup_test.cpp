/*
 * Feeds lines of DSL markup to the converter and compares the resulting inline lists, printed as
 * short strings, with expected ones. Most line tests go through converted, which turns a result or
 * its error into one string; a DslContext carries what a line needs from its card and import: the
 * headword for "~", the language for [trn], the onym map for references and the shared count of
 * "~" bytes. The other tests call the parts directly: the onym map, tag closing, word and key
 * helpers, entry building and whole imports where a bound depends on the source.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

using listing::inline_listing;

// The line's inlines, then « media=…» and « m=N» when there are any.
std::string converted(const DslContext& context, const std::string& line) {
  // A failed conversion comes back as text too, so a refusal can be checked with the same
  // comparison as a result.
  auto markup = convert_dsl_markup(context, line);
  if (!markup) return "error: " + markup.error().message();
  std::string out = inline_listing(markup->inlines);
  for (const std::string& name : markup->media) out += " media=" + name;
  // Margin 0 prints nothing, so a line without a margin tag and one whose tag is not taken as a
  // margin, such as [m10], look the same here.
  if (markup->margin != 0) out += " m=" + std::to_string(markup->margin);
  return out;
}

TEST(DslMarkup, Lines) {
  // The key "river bank" has a single space, yet the rows reach it through repeated spaces and
  // nested tags, since the words are joined before the lookup. Words that are not in the map
  // become the onym themselves: "Unknown Word" gives "Unknown-Word".
  DslOnymMap onyms{{"bank", "bank-1"}, {"river bank", "river-bank"}};
  // The context holds a pointer to the map, so the map has to outlive it.
  const DslContext context{"bank", "de", &onyms};
  const std::pair<std::string, std::string> rows[] = {
      {"[b]bold[/b] text", "*('bold') ' text'"},
      {"a\\[b\\]c", "'a[b]c'"},
      {"ends in \\", "'ends in \\'"},
      {"\\~\\\\\\<<x", "'~\\<<x'"},
      {"\\\xD0\x90", "'\xD0\x90'"},
      {"~s of ~", "'banks of bank'"},
      {"[b]x", "*('x')"},
      {"[/b]", ""},
      {"a[/b]b", "'a' 'b'"},
      {"[b]x[i]y[/b]z[/i]", "*('x' /('y')) 'z'"},
      {"[m1] text", "'text' m=1"},
      {"[m2]a [m3]b", "'a b' m=3"},
      {"[m10]x[/m10]", "'x'"},
      {"[m+1]x", "'x'"},
      {"a [unclosed", "'a [unclosed'"},
      {"a < b", "'a < b'"},
      // A reference keeps its words as its text, beside the onym it names.
      {"see <<bank>>", "'see ' D(@>[bank-1] 'bank')"},
      {"<<bank", "D(@>[bank-1] 'bank')"},
      {"<<Unknown Word>> after", "D(@>[Unknown-Word] 'Unknown Word') ' after'"},
      {"<<[b]river[/b]   bank>>", "D(@>[river-bank] *('river') '   bank')"},
      {"<<a<<b>>c", "D(@>[a] 'a') 'c'"},
      {"  [q red]word[/q]  ", "'word'"},
      {"[trn]house[/trn]", "=>.de('house')"},
      {"[lang name=German]Haus[/lang]", "=>.de('Haus')"},
      {"[lang name=\"German\"]Haus[/lang]", "=>.de('Haus')"},
      {"[lang id=1031]Haus[/lang]", "=>.1031('Haus')"},
      {"[lang]Haus[/lang]", "'Haus'"},
      {"[lang German]Haus[/lang]", "'Haus'"},
      {"[lang name=\"\"]Haus[/lang]", "'Haus'"},
      {"[s]bank.wav[/s]", " media=bank.wav"},
      {"[s][/s]", ""},
      {"[s]a.wav[/s] and [s]b.jpg[/s]", "'and' media=a.wav media=b.jpg"},
      {"wor[']d[/']", "'wor' 'd\xCC\x81'"},
      {"[*]more[/*]", "D.secondary('more')"},
      {"[ref]river  bank[/ref]", "D(@>[river-bank] 'river  bank')"},
      {"[ref]Other place[/ref]", "D(@>[Other-place] 'Other place')"},
      // Stress marks stay in the words, not in the onym.
      {"[ref]авари\xCC\x81йная[/ref]", "D(@>[\xD0\xB0\xD0\xB2\xD0\xB0\xD1\x80\xD0\xB8\xD0\xB9\xD0\xBD\xD0\xB0\xD1\x8F] "
                                     "'авари\xCC\x81йная')"},
      {"[p]n[/p] [t]x[/t] [ex]e[/ex] [url]u[/url] [i]i[/i]", "[('n') ' ' =%('x') ' ' ~('e') ' ' ><('u') ' ' /('i')"},
      {"[]a[/] [ b]c[/ b]", "'a' ' ' 'c'"},
      {"[c blue]x[/c] [sup]2[/sup] [com]note[/com]", "'x' ' ' '2' ' ' 'note'"},
  };
  for (const auto& [line, expected] : rows) EXPECT_EQ(converted(context, line), expected) << line;
}

TEST(DslOnymMap, TheFirstRegistrationOfAKeyWinsThroughEveryGrowth) {
  DslOnymMap onyms;
  EXPECT_FALSE(onyms.find("a"));
  // Three keys a card, 20,000 cards: the table grows from its first sixteen slots.
  for (int card = 0; card < 20000; ++card) {
    // One kept onym serves both spellings of the card's key below.
    const auto onym = onyms.keep_onym("onym-" + std::to_string(card));
    EXPECT_TRUE(onyms.add("w" + std::to_string(card), onym));
    // Keys are case-sensitive: "W5" is new although "w5" was just added.
    EXPECT_TRUE(onyms.add("W" + std::to_string(card), onym));
    // A key of an earlier card keeps that card's onym.
    EXPECT_EQ(onyms.add("w" + std::to_string(card / 2), onym), false);
  }
  // The empty string is a key like any other and is found again below.
  EXPECT_TRUE(onyms.add("", onyms.keep_onym("none")));
  // 20,000 keys with "w", 20,000 with "W" and the empty one; the refused repeats add nothing to
  // the size.
  ASSERT_EQ(onyms.size(), 40001u);
  for (int card = 0; card < 20000; ++card) {
    const std::string onym = "onym-" + std::to_string(card);
    ASSERT_EQ(onyms.find("w" + std::to_string(card)), onym);
    ASSERT_EQ(onyms.find("W" + std::to_string(card)), onym);
  }
  EXPECT_EQ(onyms.find(""), "none");
  // These are near misses: one past the last card, a bare prefix, another first letter, and "w01",
  // which is not taken for "w1".
  for (const char* absent : {"w20000", "w", "x1", "w01"}) EXPECT_FALSE(onyms.find(absent)) << absent;
  const DslOnymMap listed{{"bank", "bank-1"}, {"bank", "bank-2"}, {"river bank", "river-bank"}};
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.find("bank"), "bank-1");
}

TEST(DslMarkup, WithoutOnymsOrLanguage) {
  const DslContext context{};
  EXPECT_EQ(converted(context, "[trn]x[/trn]"), "=>.('x')");  // the genos is there, empty
  EXPECT_EQ(converted(context, "<<caf\xC3\xA9 au lait>>"), "D(@>[caf\xC3\xA9-au-lait] 'caf\xC3\xA9 au lait')");
  // No character of "!!" can stand in an onym, so the onym is empty while the reference keeps its
  // text.
  EXPECT_EQ(converted(context, "<<!!>>"), "D(@>[] '!!')");
}

TEST(DslMarkup, DeepNestingFailsAtTheBound) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[i]";
  deep += "x";
  EXPECT_EQ(converted({}, deep), "error: dsl import: markup nested deeper than 256 levels");
  std::string bound;
  // Exactly 256 open tags are still accepted. The line needs no closing tags, because tags left
  // open end with it.
  for (int i = 0; i < 256; ++i) bound += "[i]";
  auto markup = convert_dsl_markup({}, bound + "x");
  ASSERT_TRUE(markup);
  EXPECT_EQ(dsl_plain_text(markup->inlines), "x");
  // Many references and tags in one line are read in one pass.
  std::string wide;
  // The bound counts tags open at once, not tags in total. Each [b] closes before the next one
  // opens, so every pair gives one inline at the top level.
  for (int i = 0; i < 20000; ++i) wide += "[b]<<w>>[/b]";
  auto many = convert_dsl_markup({}, wide);
  ASSERT_TRUE(many) << many.error().message();
  EXPECT_EQ(many->inlines.size(), 20000u);
  // And a headword fails the same way.
  auto forms = dsl_headword_forms(deep);
  ASSERT_FALSE(forms);
}

// "~" repeats the headword, so one import's conversions share a count of
// the bytes written for it; the count starts near the bound here.
TEST(DslMarkup, TildeTextIsBounded) {
  // "bank" is 4 bytes, so the two "~" of the first line use up the remaining 8 and land exactly on
  // the bound, which is still allowed. The "~" in the reference after it is the first to go past.
  std::uint64_t written = dsl_max_tilde_bytes - 8;
  DslContext context{"bank", "", nullptr, &written};
  EXPECT_EQ(converted(context, "~ ~"), "'bank bank'");
  EXPECT_EQ(written, dsl_max_tilde_bytes);
  EXPECT_EQ(converted(context, "<<~>>"),
            "error: dsl import: \"~\" stands for more headword text than the file "
            "may expand to (1073741824 bytes)");
  // Four bytes are left and the headword is now one byte long, so the two "~~" lines reach the
  // bound exactly. The "~" under "@ sub" then adds 3, and the count keeps these bytes even though
  // the entry is refused.
  written = dsl_max_tilde_bytes - 4;
  context.headword = "w";
  auto entry = build_dsl_entry(std::vector<std::string_view>{"w"}, std::vector<std::string_view>{"~~", "~~", "@ sub", "~"},
                               std::nullopt, context);
  ASSERT_FALSE(entry);
  EXPECT_EQ(written, dsl_max_tilde_bytes + 3);  // the sub-entry's "~" is «sub»
}

// An import allows "~" 64 times its own size plus 1 MiB: a card of a long
// headword and many "~" is refused before its text is built, a plain one reads.
TEST(DslMarkup, TildeBoundFollowsTheSource) {
  EXPECT_EQ(dsl_tilde_limit(0), std::uint64_t{1} << 20);
  EXPECT_EQ(dsl_tilde_limit(1000), 64000u + (1u << 20));
  // 64 times this size would be 2^46 bytes, so the fixed maximum applies instead.
  EXPECT_EQ(dsl_tilde_limit(std::uint64_t{1} << 40), dsl_max_tilde_bytes);
  // The card is 4,097 + 64 * 258 = 20,609 bytes, which allows 64 * 20,609 + 1,048,576 = 2,367,552
  // bytes of "~" text. Its 16,384 "~" would write 4,096 bytes each, 64 MiB in all.
  const std::string headword(4096, 'w');
  std::string card = headword + "\n";
  for (int k = 0; k < 64; ++k) card += "\t" + std::string(256, '~') + "\n";
  auto blown = import_dsl_text(card, std::nullopt);
  ASSERT_FALSE(blown);
  EXPECT_NE(blown.error().message().find("\"~\" stands for more headword text than the file may expand to"),
            std::string::npos)
      << blown.error().message();
  // Two "~" of the same headword write 8,192 bytes, well inside the 1 MiB granted to a source of
  // any size.
  auto fine = import_dsl_text(headword + "\n\t~ and ~\n", std::nullopt);
  EXPECT_TRUE(fine) << fine.error().message();
}

TEST(DslMarkup, SmallOperations) {
  EXPECT_EQ(join_words("  a \t b \n"), "a b");
  EXPECT_EQ(join_words(" \t "), "");

  const auto trimmed = [](InlineList inlines) {
    trim_edge_texts(inlines);
    return inline_listing(inlines);
  };
  EXPECT_EQ(trimmed({text_inline(" x ")}), "'x'");
  EXPECT_EQ(trimmed({text_inline("  ")}), "");
  // A blank edge text is removed whole. The last text loses only its outer space, because the
  // inner one separates it from the reference before it.
  EXPECT_EQ(trimmed({text_inline(" "), make_monosim(">", "a"), text_inline(" b ")}), "@>[a] ' b'");
  // Only the edge inlines are looked at: a blank text before the last stays.
  EXPECT_EQ(trimmed({text_inline("a"), text_inline(" "), text_inline(" ")}), "'a' ' '");

  // A second key appears only when folding changes the word, so a plain word is not listed twice.
  EXPECT_EQ(lookup_keys("bank"), (std::vector<std::string>{"bank"}));
  EXPECT_EQ(lookup_keys("\xCE\xB4\xCE\xAF\xCE\xBA\xCE\xB7"),
            (std::vector<std::string>{"\xCE\xB4\xCE\xAF\xCE\xBA\xCE\xB7", "\xCE\xB4\xCE\xB9\xCE\xBA\xCE\xB7"}));
  EXPECT_EQ(lookup_keys("caf\xC3\xA9"), (std::vector<std::string>{"caf\xC3\xA9", "cafe"}));
  // Decomposition alone changes the text: the folded key is the second one.
  EXPECT_EQ(lookup_keys("\xEF\xAC\x81"), (std::vector<std::string>{"\xEF\xAC\x81"}));
  EXPECT_EQ(lookup_keys("\xD0\xB9"), (std::vector<std::string>{"\xD0\xB9", "\xD0\xB8"}));

  EXPECT_EQ(dsl_onym("bank", 2), "bank-2");
  EXPECT_EQ(dsl_onym("to go", std::nullopt), "to-go");
  EXPECT_EQ(dsl_onym("...", std::nullopt), "");

  // Text is gathered through nested inlines in order, while the monosim and the verbatim add
  // nothing to it.
  const InlineList nested{text_inline("a"),
                          GemsuInline{GemsuInline::Simmere{"*", {text_inline("b"), make_monosim(">", "z")}}},
                          GemsuInline{GemsuInline::Diaphane{{text_inline("c")}, {}}},
                          GemsuInline{GemsuInline::Verbatim{"v", {}}}};
  EXPECT_EQ(dsl_plain_text(nested), "abc");
}

TEST(DslMarkup, CloseTagTable) {
  DslOnymMap onyms{{"bank", "bank-1"}};
  const DslContext context{"", "ru", &onyms};
  const auto closed = [&](std::string_view name, std::optional<std::string> argument) {
    // Each tag closes over the same content, "bank", so the results differ by name and argument
    // alone.
    DslClosedTag tag = close_dsl_tag(context, name, argument, {text_inline("bank")});
    std::string out = inline_listing(tag.inlines);
    if (tag.media) out += " media=" + *tag.media;
    return out;
  };
  EXPECT_EQ(closed("trn", std::nullopt), "=>.ru('bank')");
  EXPECT_EQ(closed("lang", "name=German"), "=>.de('bank')");
  // Spaces around the argument and its "=" are ignored, and the quotes let the name contain a
  // space.
  EXPECT_EQ(closed("lang", " id = \"Ancient Greek\" "), "=>.grc('bank')");
  EXPECT_EQ(closed("s", std::nullopt), " media=bank");
  EXPECT_EQ(closed("'", std::nullopt), "'bank\xCC\x81'");
  EXPECT_EQ(closed("*", std::nullopt), "D.secondary('bank')");
  EXPECT_EQ(closed("ref", std::nullopt), "D(@>[bank-1] 'bank')");
  EXPECT_EQ(closed("B", std::nullopt), "'bank'");  // names are case-sensitive
  EXPECT_EQ(closed("m10", std::nullopt), "'bank'");
  DslClosedTag bold = close_dsl_tag(context, "b", std::nullopt, {text_inline("x")});
  // Both at and get throw if the tag did not give a Simmere as its first inline, which fails the
  // test.
  const auto& sim = std::get<GemsuInline::Simmere>(bold.inlines.at(0).node);
  EXPECT_EQ(sim.form_code, 1);
  EXPECT_FALSE(sim.episim.onym);
}

}  // namespace
}  // namespace nilvo::gemsu

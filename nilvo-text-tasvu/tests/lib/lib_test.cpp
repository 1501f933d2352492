/*
 * Checks the helpers that turn a parsed tree into text and the bibliography readers built on top
 * of them. The first group builds inline and block trees by hand and compares the text gathered
 * from them, then tries the small predicates and label tables. The second group goes from a
 * hand-made vocabulary to single entry events, then to the table of terms, and at last to whole
 * models read from BibTeX. The trees come from the shared test builders, wrapped here so that a
 * case fits on a line.
 */
#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/endo/endo.hpp"
#include "nilvo-text-tasvu/tests/lib/trees.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace nilvo {
namespace {

using gemsu::Episim;
using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;
using test::para;
using test::txt;

GemsuInline sim(InlineList content) { return test::isim("*", std::move(content)); }
// Shortens test::sim for the tables below: the fifth argument is fixed at nullopt, and the
// hypograph and genoses may be left out. The argument order is the reading order, lemma first,
// then children, then hypograph.
GemsuBlock endo(std::string symbol, InlineList lemma, gemsu::BlockList children, InlineList hypograph = {},
                std::vector<std::string> genoses = {}) {
  return test::sim(std::move(symbol), std::move(lemma), std::move(children), std::move(hypograph), std::nullopt,
                   std::move(genoses));
}

TEST(GemsuNodeText, Inlines) {
  // Sibling texts are joined with nothing between them: "a b" and "c" give "a bc". The last case
  // holds nodes that carry names or targets but no words, and gives an empty string.
  const std::pair<InlineList, std::string> cases[] = {
      {{sim({GemsuInline{GemsuInline::Verbatim{"a b", {}}}}), txt("c")}, "a bc"},
      {{txt("x"), GemsuInline{GemsuInline::Diaphane{{txt("y"), sim({txt("z")})}, {}}}}, "xyz"},
      // A plain monosim gives its parameter; an annotation and an analysis
      // sigil never reach the text.
      {{gemsu::make_monosim(">", "bank-2"), txt(" ")}, "bank-2 "},
      {{gemsu::make_monosim("?:", "param"), gemsu::make_monosim("!=", "lemma"), txt("said")}, "said"},
      {{GemsuInline{GemsuInline::Axioma{"ax", {txt("said")}}}}, "said"},
      {{GemsuInline{GemsuInline::Anchor{"a"}}, GemsuInline{GemsuInline::Milestone{"s", "1", {}}},
        GemsuInline{GemsuInline::Deixis{"^", "n1", {}}}, GemsuInline{GemsuInline::AxiomaRef{"r", false}}},
       ""},
  };
  for (const auto& [inlines, text] : cases) EXPECT_EQ(inline_text(inlines), text);

  // Nested sims walk without the call stack (the tree's own destructor
  // recurses, so the depth stays where that is safe under the sanitizers).
  InlineList deep;
  deep.push_back(txt("core"));
  // Each pass moves the whole list into a new sim and takes the result back, so the tree grows by
  // one level without being copied.
  for (int k = 0; k < 2000; ++k) {
    InlineList outer;
    outer.push_back(sim(std::move(deep)));
    deep = std::move(outer);
  }
  EXPECT_EQ(inline_text(deep), "core");
}

TEST(GemsuNodeText, Blocks) {
  GemsuBlock::Stichoi verse;
  verse.lemma = {txt("title")};
  // Lines are joined by one newline and strophes by an empty line, giving "l1\nl2\n\nl3". The
  // lemma "title" set above is absent from the expected text.
  verse.strophes = {{{txt("l1")}, {txt("l2")}}, {{txt("l3")}}};
  // The third case shows the order: lemma L, paragraph a, the inner block's M, b and h2, then the
  // outer hypograph H. The empty paragraph adds no line of its own. A diaphane gives no text as a
  // block, although the inline one in the test above does.
  const std::pair<GemsuBlock, std::string> cases[] = {
      {para({txt("p")}), "p"},
      {endo("#", {}, {para({txt("x")})}), "x"},
      {endo("#", {txt("L")}, {para({txt("a")}), para({}), endo("##", {txt("M")}, {para({txt("b")})}, {txt("h2")})},
            {txt("H")}),
       "L\na\nM\nb\nh2\nH"},
      {GemsuBlock{verse}, "l1\nl2\n\nl3"},
      {GemsuBlock{GemsuBlock::Verbatim{"  code\n", {}}}, "  code\n"},
      {GemsuBlock{GemsuBlock::Diaphane{{para({txt("hidden")})}, {}}}, ""},
      {GemsuBlock{GemsuBlock::Englossis{"fendoquestil", {para({txt("e")})}, {}}}, ""},
      {GemsuBlock{GemsuBlock::Enmedia{"media/x.png"}}, ""},
  };
  for (const auto& [block, text] : cases) EXPECT_EQ(block_text(block), text);

  GemsuBlock deep = para({txt("leaf")});
  // With no lemma and no hypograph a level adds neither text nor newline, so 2000 of them must
  // still give the bare "leaf".
  for (int k = 0; k < 2000; ++k) {
    gemsu::BlockList children;
    children.push_back(std::move(deep));
    deep = endo("#", {}, std::move(children));
  }
  EXPECT_EQ(block_text(deep), "leaf");
}

TEST(GemsuNodeText, SmallTests) {
  std::string buffer;
  // The buffer is carried through all three calls, because the result depends on how it ends.
  // Leading space is dropped while the buffer is empty; trailing space is kept as a single space.
  push_collapsed(buffer, "  a \t b ");
  EXPECT_EQ(buffer, "a b ");
  // The buffer already ends in a space, so the one before "c" is swallowed instead of doubled.
  push_collapsed(buffer, " c");
  EXPECT_EQ(buffer, "a b c");
  // Wide and no-break spaces count as white space too: the pair becomes one plain space.
  push_collapsed(buffer, "\u3000\u00a0d");
  EXPECT_EQ(buffer, "a b c d");

  // A rule needs at least one hyphen; spaces and the table signs "|", "+" and ":" may stand around
  // it. "|+|" fails because it has no hyphen, "--x" because of the letter, and a long dash is not
  // a hyphen.
  const std::pair<std::string_view, bool> rules[] = {
      {"---", true}, {" - - ", true}, {"", false}, {"   ", false}, {"--x", false}, {"\u2014", false},
      {"|---+:--|", true}, {"| a |", false}, {"|+|", false}};
  for (const auto& [text, rule] : rules) EXPECT_EQ(is_rule_line(text), rule) << text;

  // The match is exact: "!" and one more character. A longer string that merely starts with a mark
  // sigil is refused, and so is "!!".
  for (std::string_view sigil : {"!=", "!/", "!%", "!&", "!>", "!-"}) EXPECT_TRUE(is_mark_sigil(sigil));
  for (std::string_view other : {"!", "!==", "?=", "!!", "!=x", ""}) EXPECT_FALSE(is_mark_sigil(other)) << other;

  GemsuSims sims;
  // The label is the sim's name where the table has one. With no entry for the sigil, or no table
  // at all, the sigil itself is returned.
  sims["&"].name = "entry";
  EXPECT_EQ(sim_label(&sims, "&"), "entry");
  EXPECT_EQ(sim_label(&sims, ":"), ":");
  EXPECT_EQ(sim_label(nullptr, "&"), "&");

  // The columns are the field name, the expected kind and the expected genos. The kind repeats the
  // name except in the last row, where "usage-label" becomes "label".
  const std::tuple<std::string_view, std::string_view, std::optional<std::string_view>> labels[] = {
      {"variant", "variant", "kind"},
      {"grammar", "grammar", std::nullopt},
      {"grammar-label", "grammar-label", std::nullopt},
      {"pronunciation", "pronunciation", "kind"},
      {"syllabification", "syllabification", std::nullopt},
      {"citation", "citation", std::nullopt},
      {"etymology", "etymology", std::nullopt},
      {"languages", "languages", std::nullopt},
      {"equivalent", "equivalent", "lang"},
      {"inflection", "inflection", "kind"},
      {"usage-label", "label", "kind"},
  };
  for (const auto& [name, kind, genos] : labels) {
    const auto label = entry_field_label(name);
    // Stops before the optional is dereferenced below.
    ASSERT_TRUE(label) << name;
    EXPECT_EQ(label->kind, kind);
    EXPECT_EQ(label->genos, genos) << name;
  }
  // Lookup is by exact case, so "Variant" is as unknown as "other".
  EXPECT_FALSE(entry_field_label("Variant"));
  EXPECT_FALSE(entry_field_label("other"));
}

// Maps a group to canonical names, and these to their aliases. Three aliases are chosen for the
// term table: "Buch" has a capital, "auctor" is its own alias, and "shared" stands in both groups,
// so one of the two has to win.
GemsuVocabularies hand_vocabularies() {
  GemsuVocabularies vocabularies;
  vocabularies["genera"]["liber"] = {"book", "Buch"};
  vocabularies["campi"]["auctor"] = {"author", "auctor"};
  vocabularies["campi"]["titulus"] = {"title", "shared"};
  vocabularies["genera"]["zeta"] = {"shared"};
  return vocabularies;
}

TEST(Bibliography, EntryEvents) {
  const GemsuVocabularies vocabularies = hand_vocabularies();
  auto field = [](std::string name, gemsu::BlockList body) { return endo(":", {txt(std::move(name))}, std::move(body)); };
  // The fields cover the cases in order: a known alias, a known alias in another case with two
  // paragraphs, a loose paragraph that is no field, an unknown name with no body, and an empty
  // name. "Title" becomes "titulus", and its paragraphs are joined by a space into "One Two".
  const GemsuBlock entry = endo("&", {txt("k1")},
                                {field("author", {para({txt("Ann")})}), field("Title", {para({txt("One")}), para({txt("Two")})}),
                                 para({txt("loose")}), field("pages", {}), field("", {para({txt("v")})})},
                                {}, {"BOOK"});
  const auto event = bibliography_entry_event(entry, &vocabularies);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->key, "k1");
  EXPECT_EQ(event->genus, "liber");
  // The loose paragraph is dropped altogether: it appears neither here nor among the attributes.
  EXPECT_TRUE(event->text.empty());
  const TextPairs fields = {{"auctor", "Ann"}, {"titulus", "One Two"}, {"pages", ""}, {"", "v"}};
  EXPECT_EQ(event->attributes, fields);

  // A genus the vocabulary doesn't know is kept as written, and so is a known one when there is no
  // vocabulary. An entry without a genos has no genus at all.
  EXPECT_EQ(bibliography_entry_event(endo("&", {txt("k")}, {}, {}, {"manual"}), &vocabularies)->genus, "manual");
  EXPECT_EQ(bibliography_entry_event(endo("&", {txt("k")}, {}, {}, {"book"}), nullptr)->genus, "book");
  EXPECT_FALSE(bibliography_entry_event(endo("&", {txt("k")}, {}), &vocabularies)->genus);
  // A no-break space counts as blank, so this key is blank and the entry gives no event. A block
  // that isn't an "&" sim gives none either.
  EXPECT_FALSE(bibliography_entry_event(endo("&", {txt(" \u00a0")}, {}, {}, {"book"}), &vocabularies));
  EXPECT_FALSE(bibliography_entry_event(para({txt("k")}), &vocabularies));
  // The key is kept as written; only its blankness is tested.
  EXPECT_EQ(bibliography_entry_event(endo("&", {txt(" k ")}, {}), nullptr)->key, " k ");
}

TEST(Bibliography, TermTable) {
  const GemsuVocabularies vocabularies = hand_vocabularies();
  const BibFieldNames terms = bibliography_terms(&vocabularies);
  // The alias was written "Buch"; the table's keys are in lower case.
  EXPECT_EQ(terms.at("buch"), "liber");
  EXPECT_EQ(terms.at("author"), "auctor");
  EXPECT_EQ(terms.at("auctor"), "auctor");
  EXPECT_FALSE(terms.contains("liber"));  // a term only where it is its own alias
  EXPECT_EQ(terms.at("shared"), "zeta");  // genera come after campi
  EXPECT_TRUE(bibliography_terms(nullptr).empty());
}

// Copies the bib blocks out of a model in their order, so tests can compare keys, genera and
// attributes without walking the model. A block without a name gets an empty key, and the second
// member is left empty.
std::vector<reader::Bib> bib_blocks(const TextModel& model) {
  std::vector<reader::Bib> out;
  for (const TextBlock& block : model.blocks) {
    if (block.kind != TextBlockKind::bib) continue;
    out.push_back({block.parts().name.value_or(""), "", block.parts().attributes, block.parts().extras().genus});
  }
  return out;
}

TEST(Bibliography, ReadBibTeX) {
  const auto model = read_bibliography(
      "@Book{knuth84, author = {Donald Knuth}, title = {The {\\TeX}book}, year = 1984}\n"
      "@ARTICLE{doe, author = \"Jane Doe\", journal = {J}}\n"
      "@misc{plain}\n");
  ASSERT_TRUE(model) << model.error().message();
  const auto entries = bib_blocks(*model);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "knuth84");
  EXPECT_EQ(entries[0].genus, "liber");
  EXPECT_EQ(entries[1].key, "doe");
  EXPECT_EQ(entries[2].key, "plain");
  // Attributes keep the order of the source. Braces inside a value stay, only the outer pair goes,
  // and the bare number 1984 becomes text.
  const TextPairs knuth = {{"auctor", "Donald Knuth"}, {"titulus", "The {\\TeX}book"}, {"annus", "1984"}};
  EXPECT_EQ(entries[0].attributes, knuth);
  EXPECT_EQ(model->bib_field_names.at("author"), "auctor");
  EXPECT_EQ(model->bib_field_names.at("book"), "liber");

  // A comment line is passed over, as BibTeX does; a broken entry is refused.
  const auto commented = read_bibliography("% a comment\n@book{k, title = {T}}");
  ASSERT_TRUE(commented) << commented.error().message();
  const auto refused = read_bibliography("@book{k, title = {T}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant(), TasvuError::Variant::Gemsu);
  EXPECT_EQ(refused.error().message(), "bibtex import: unterminated @book{k} (line 1, column 1)");
}

TEST(Bibliography, BuiltInDefinitionOnly) {
  // A planted definition in the working directory changes nothing.
  const auto before = read_bibliography("@book{k, author = {A}}");
  ASSERT_TRUE(before);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tasvu-bib-cwd";
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  { std::ofstream(dir / "fendoquestil.lektos") << "this is not a definition\n"; }
  { std::ofstream(dir / "fendoquestil.dia") << "this is not a definition\n"; }
  const auto after = read_bibliography("@book{k, author = {A}}");
  // Attaching the terms to an empty model, with the plants still in the working directory, must
  // give the same table as a full read.
  TextModel attached;
  attach_bibliography_terms(attached);
  // Restored before the first check after the move, because a failed ASSERT returns at once and
  // would leave the later tests in a deleted directory.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(bib_blocks(*after)[0].genus, bib_blocks(*before)[0].genus);
  EXPECT_EQ(after->bib_field_names, before->bib_field_names);
  EXPECT_EQ(attached.bib_field_names, before->bib_field_names);
}

}  // namespace
}  // namespace nilvo

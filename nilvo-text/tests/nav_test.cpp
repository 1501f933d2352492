/*
 * Checks how a text model is navigated: children, parents, names, traits, node text and paths,
 * then child counts along a path, and finally the same lookups through the Adapter interface. Most
 * tests feed reader events to build_text_model and state the expected block ids directly. Blocks
 * are numbered in event order with the root at 0, while events such as Classes and CloseContainer
 * take no number, so inserting an event shifts the ids expected after it. Several tests edit the
 * built model by hand and ask again, which pins how answers follow a changed model.
 */
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/tests/text_test_events.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::nav_tests {

using Kind = TextBlockKind;
namespace r = reader;

using text_tests::footnote_body;
using text_tests::node_text;
using text_tests::open_of;

// Expected trait lists are compared as vectors, so the tests fix the order of the traits as well
// as their content.
std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Every block's path, in block order.
std::vector<std::string> paths(const TextModel& model) {
  // Block ids run from 0 without gaps, so the index in the result is the block id: all[3] is the
  // path of block 3.
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) out.push_back(text_node_path(model, block_node(i)));
  return out;
}

TEST(TextNavigation, ChildrenParentAndNames) {
  // Both spans become children of the paragraph and take ids 2 and 3, so the blockquote is block 4
  // and the root's children are 1 and 4.
  const TextModel model = build_text_model({r::Paragraph{"a"}, r::InlineSpan{0, 1, "label", {}, {}},
                                            r::InlineSpan{0, 1, "", {}, {}}, open_of(ContainerKind::blockquote)});
  EXPECT_EQ(text_children(model, 0), (std::vector<TextNodeId>{1, 4}));
  EXPECT_EQ(text_parent(model, 1), 0u);
  // The root's missing parent and missing name are empty optionals, which keeps them apart from id
  // 0 and from an empty name.
  EXPECT_FALSE(text_parent(model, 0));
  EXPECT_EQ(text_name(model, 1), "paragraph");
  EXPECT_EQ(text_name(model, 2), "label");
  EXPECT_EQ(text_name(model, 3), "");  // an element name that is empty is still a name
  EXPECT_FALSE(text_name(model, 0));
  EXPECT_EQ(text_traits(model, 2), std::vector<std::string>{});  // an element has no "block"

  // An element without `element` has no name.
  TextModel bare = model;
  // A missing element name differs from an empty one: block 3 above answers with an empty string,
  // block 2 here with nothing.
  bare.blocks[2].edit().element.reset();
  EXPECT_FALSE(text_name(bare, 2));

  // Ids the model never produced.
  for (TextNodeId id : {TextNodeId{99}, tier_sentence(1, 0), tier_token(1, 0), corpus_token(0)}) {
    // No segmentation has run, so the tier ids match nothing, and the model holds no corpus
    // tokens. Lookups on such ids must give empty results, not fail.
    EXPECT_TRUE(text_children(model, id).empty());
    EXPECT_FALSE(text_parent(model, id));
    EXPECT_FALSE(text_name(model, id));
    EXPECT_TRUE(text_traits(model, id).empty());
    EXPECT_FALSE(text_node_text(model, id));
    EXPECT_EQ(text_node_path(model, id), id == 99 ? "" : "");
  }
}

TEST(TextNavigation, CorpusTokensFollowTheirBlock) {
  TextModel model = build_text_model({r::Paragraph{"a ,"}});
  TextToken word;
  word.sentence = 1;
  word.form = name_table_intern(model.strings, "a");
  TextToken quote = word;
  quote.form = name_table_intern(model.strings, "\u00BB");
  // Class 2 yields the trait punct, and quote is added because the form consists of quotation
  // marks.
  quote.token_class = 2;
  // The empty token is stored but left out of block_tokens, so it still has traits without being a
  // child of the paragraph.
  TextToken empty = word;
  empty.empty = true;
  model.tokens = {word, quote, empty};
  // This entry ties tokens to a block: block 1 owns the tokens at indexes 0 and 1, and both the
  // children and the parent lookup agree with it.
  model.block_tokens[1] = {0, 1};
  EXPECT_EQ(text_children(model, 1), (std::vector<TextNodeId>{corpus_token(0), corpus_token(1)}));
  EXPECT_EQ(text_parent(model, corpus_token(1)), 1u);
  EXPECT_EQ(text_name(model, corpus_token(0)), "token");
  EXPECT_EQ(text_traits(model, corpus_token(0)), words({"word"}));
  EXPECT_EQ(text_traits(model, corpus_token(1)), words({"punct", "quote"}));
  EXPECT_EQ(text_traits(model, corpus_token(2)), words({"empty"}));
  EXPECT_EQ(node_text(model, corpus_token(1)), "\u00BB");
  // Places in a path count from 1, so the token at index 1 is token[2].
  EXPECT_EQ(text_node_path(model, corpus_token(1)), "/paragraph/token[2]");
  EXPECT_EQ(text_node_path(model, corpus_token(3)), "");
  // With a single token left under the paragraph, the place number drops out of the path.
  model.block_tokens[1] = {0};
  EXPECT_EQ(text_node_path(model, corpus_token(0)), "/paragraph/token");
}

TEST(TextNavigation, QuoteOnly) {
  // The text must be non-empty and consist of quotation marks throughout; one other character, as
  // in the last case, is enough to fail.
  EXPECT_TRUE(is_quote_only("\u00BB"));
  EXPECT_TRUE(is_quote_only("\"'\u201C\u300F"));
  EXPECT_FALSE(is_quote_only("!"));
  EXPECT_FALSE(is_quote_only(""));
  EXPECT_FALSE(is_quote_only("\u00BBa"));
}

TEST(TextTraits, Blocks) {
  // The callout and the citation refer to blocks further down, 6 and 8, so forward references have
  // to resolve as well. The one-cell table takes four ids.
  TextModel model = build_text_model({
      r::Paragraph{"body"},                                    // 1
      r::Classes{{"block", "x", "block"}},
      r::Callout{NoteKind::footnote, false, std::nullopt, "n"},  // 2
      r::Ref{true, "#nope", std::nullopt},                      // 3
      r::Cit{"k", "p"},                                         // 4
      r::Anchor{"a"},                                           // 5
      footnote_body("n"),                                       // 6
      r::CloseContainer{},
      footnote_body("s", NoteKind::aside),                      // 7
      r::CloseContainer{},
      r::Bib{"k", "B", {}, "book"},  // 8
      r::Table{std::nullopt, std::nullopt, {{new_table_cell("c")}}},  // 9 .. 12
  });
  EXPECT_EQ(text_traits(model, 0), std::vector<std::string>{});
  // The class "block" is given twice and equals the built-in trait, yet it is listed once.
  EXPECT_EQ(text_traits(model, 1), words({"block", "x"}));
  EXPECT_EQ(text_traits(model, 2), words({"deixis"}));
  EXPECT_EQ(text_traits(model, 3), words({"dangling"}));
  EXPECT_EQ(text_traits(model, 4), words({"locator"}));  // linked to the bib entry
  EXPECT_EQ(text_traits(model, 5), words({"target"}));
  EXPECT_EQ(text_traits(model, 6), words({"block", "note"}));
  EXPECT_EQ(text_traits(model, 7), words({"block"}));  // an aside body is no note
  EXPECT_EQ(text_traits(model, 8), words({"block", "book"}));
  EXPECT_EQ(text_traits(model, 9), words({"block", "tabula"}));
  EXPECT_EQ(text_traits(model, 10), words({"block", "row"}));
  EXPECT_EQ(text_traits(model, 12), words({"block", "cell"}));

  // A name turns the root into a link target. It is removed again so that the next check starts
  // without that trait.
  model.blocks[0].edit().name = "top";
  EXPECT_EQ(text_traits(model, 0), words({"target"}));
  model.blocks[0].edit().name.reset();
  // Spaces become hyphens, so "Big Data" and "Big-Data" end up as one trait, and the class of the
  // same spelling adds no second one. The lone dash yields no trait. Tags come first, then the
  // category, then the remaining classes.
  for (const char* tag : {"Big Data", "Big-Data", "\u2014"}) push_metadata_tag(model.metadata, tag);
  model.metadata.category = "x y";
  model.blocks[0].edit().classes = {"tag:Big-Data", "c"};
  EXPECT_EQ(text_traits(model, 0), words({"tag:Big-Data", "category:x-y", "c"}));
}

TEST(TextNodeText, ByKind) {
  TextModel model = build_text_model({
      r::Heading{1, "Title"},                            // 1
      r::Paragraph{"body"},                              // 2
      r::IndexMark{"term | sub"},                        // 3
      r::IndexMark{"|"},                                 // 4
      r::Callout{NoteKind::footnote, false, std::nullopt, "n"},  // 5
      r::Callout{NoteKind::footnote, false, std::nullopt, "m"},  // 6: dangling
      r::Ref{true, "#s", "own"},                         // 7
      r::Ref{true, "#s", std::nullopt},                  // 8
      r::Ref{true, "#p", std::nullopt},                  // 9
      r::Ref{false, "http://x/", std::nullopt},          // 10
      r::Ref{false, "", std::nullopt},                   // 11
      r::Cit{"k", std::nullopt},                         // 12
      r::Anchor{"here"},                                 // 13
      r::Bib{"k", "", {{"a", "X"}, {"b", "Y"}}, std::nullopt},  // 14
      footnote_body("n"),                                // 15
      r::Text{"note text"},
      r::CloseContainer{},
  });
  // No block was called "s" or "p" during the build, so the cross references are linked again once
  // the names exist. References 8 and 9 rely on this.
  model.blocks[1].edit().name = "s";
  model.blocks[2].edit().name = "p";
  model.anchors = link_cross_references(model.blocks);
  // An index mark shows the part before the bar with the spaces trimmed; a bar alone leaves an
  // empty text.
  EXPECT_EQ(node_text(model, 3), "term");
  EXPECT_EQ(node_text(model, 4), "");
  // A callout that finds its body shows the body's text, while a dangling one falls back to its
  // own label.
  EXPECT_EQ(node_text(model, 5), "note text");
  EXPECT_EQ(node_text(model, 6), "m");
  EXPECT_EQ(node_text(model, 7), "own");
  EXPECT_EQ(node_text(model, 8), "Title");  // the linked block's title
  EXPECT_EQ(node_text(model, 9), "body");   // no title: its text
  EXPECT_EQ(node_text(model, 10), "http://x/");
  EXPECT_EQ(node_text(model, 11), "");
  EXPECT_EQ(node_text(model, 12), "k");
  EXPECT_EQ(node_text(model, 13), "here");
  // The entry has no text of its own, so its field values are joined with a full stop and a space,
  // in field order.
  EXPECT_EQ(node_text(model, 14), "X. Y");
  // A container joins the texts of its blocks with newlines. Callouts, references and index marks
  // add nothing, and the bib entry is absent from the root's text too. The note body counts for
  // the root but not for the section.
  EXPECT_EQ(node_text(model, 1), "Title\nbody");
  EXPECT_EQ(node_text(model, 0), "Title\nbody\nnote text");
}

TEST(TextNodePath, Blocks) {
  const TextModel model = build_text_model({
      r::Paragraph{"p"},                                          // 1
      r::Callout{NoteKind::footnote, false, std::nullopt, "a"},   // 2
      r::Callout{NoteKind::footnote, false, std::nullopt, "b"},   // 3
      r::Callout{NoteKind::footnote, false, std::nullopt, "c"},   // 4
      r::InlineSpan{0, 1, "label", {}, {}},                       // 5
      open_of(ContainerKind::unordered_list),                     // 6
      r::CloseContainer{},
      open_of(ContainerKind::blockquote),                         // 7
      r::CloseContainer{},
      r::Heading{1, "S1"},                                        // 8
      r::Heading{1, "S2"},                                        // 9
      r::Paragraph{"q"},                                          // 10
  });
  const auto all = paths(model);
  EXPECT_EQ(all[0], "/");
  EXPECT_EQ(all[1], "/paragraph");
  // The place counts siblings of the same kind: block 3 is the second of three footnotes. The span
  // in block 5 has no such sibling and gets no number, and its path uses the kind "span", not its
  // name "label".
  EXPECT_EQ(all[3], "/paragraph/footnote[2]");
  EXPECT_EQ(all[5], "/paragraph/span");
  EXPECT_EQ(all[7], "/blockquote");
  EXPECT_EQ(all[10], "/section[2]/paragraph");

  // The ids here are root 0, section 1, list 2 and items 3 to 5, so the last block is the third
  // item.
  ReaderDocument items{r::Heading{1, "S"}, open_of(ContainerKind::unordered_list)};
  for (int i = 0; i < 3; ++i) {
    items.emplace_back(open_of(ContainerKind::list_item));
    items.emplace_back(r::CloseContainer{});
  }
  const TextModel list = build_text_model(std::move(items));
  EXPECT_EQ(text_node_path(list, list.blocks.size() - 1), "/section/unordered-list/unordered-item[3]");

  // The siblings include the block itself and leave out children of another kind, such as the span
  // in block 5. An unknown id gives an empty list.
  EXPECT_EQ(same_kind_siblings(model, 1, 3), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(same_kind_siblings(model, 0, 8), (std::vector<std::uint64_t>{8, 9}));
  EXPECT_TRUE(same_kind_siblings(model, 0, 99).empty());
  std::vector<TextNodeId> kids = text_children(model, 1);
  // Filters the list in place and keeps the order of the ids that remain.
  keep_children_named(model, kids, "footnote");
  EXPECT_EQ(kids, (std::vector<TextNodeId>{2, 3, 4}));
  kids = {0, 1, 5, 77};
  keep_children_named(model, kids, "label");  // the unnamed root and an unknown id drop out
  EXPECT_EQ(kids, std::vector<TextNodeId>{5});
}

TEST(TextNodePath, PlacesFollowBlocksAddedLater) {
  TextModel model = build_text_model({r::Paragraph{"a"}});
  // The path is asked for once before the push, so a place remembered from this call would show up
  // as a stale answer below. The number [1] appears as soon as a second paragraph exists.
  EXPECT_EQ(text_node_path(model, 1), "/paragraph");
  push_block(model.blocks, Kind::paragraph, 0);
  EXPECT_EQ(text_node_path(model, 1), "/paragraph[1]");
  EXPECT_EQ(text_node_path(model, 2), "/paragraph[2]");
}

// A step that filters by name alone; std::nullopt lets any name through.
ChildStep step_named(std::optional<std::string> name) {
  ChildStep step;
  step.name = std::move(name);
  return step;
}

TEST(TextResolvePath, FollowsNamesThenMeasures) {
  ReaderDocument events{r::Heading{1, "S"}, r::Paragraph{"a"}, r::Paragraph{"b"}};
  const TextModel one = build_text_model(std::move(events));
  const std::vector<std::string> none;
  // An empty path stays at the root, whose one child is the section.
  auto root = text_resolve_path(one, none, step_named(std::nullopt));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->nodes, (CountRange{1, 1}));
  EXPECT_EQ(root->exactness, Exactness::exact);
  const std::vector<std::string> section = {"section"};
  auto under = text_resolve_path(one, section, step_named("paragraph"));
  ASSERT_TRUE(under);
  EXPECT_EQ(under->nodes, (CountRange{2, 2}));
  // Path parts are matched by name, so a part with a place number does not resolve even though
  // there is a section.
  EXPECT_FALSE(text_resolve_path(one, std::vector<std::string>{"section[1]"}, step_named(std::nullopt)));

  const TextModel two = build_text_model({r::Heading{1, "A"}, r::Heading{1, "B"}});
  // Two sections share the name, so the path does not lead to a single node and there is no
  // result.
  EXPECT_FALSE(text_resolve_path(two, section, step_named(std::nullopt)));
}

TEST(TextResolvePath, LimitsAndFilters) {
  ReaderDocument events;
  for (int i = 0; i < 25; ++i) events.emplace_back(r::Paragraph{"p"});
  const TextModel many = build_text_model(std::move(events));
  ChildStep capped = step_named("paragraph");
  // Counting stops one past the cap. With 25 paragraphs and a cap of 10, the lower bound is 11 and
  // the upper end stays open.
  capped.node_cap = 10;
  auto cut = text_resolve_path(many, {}, capped);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->nodes, (CountRange{11, unbounded_count}));
  EXPECT_EQ(cut->exactness, Exactness::bound);

  ReaderDocument seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back(r::Paragraph{"p"});
  ChildStep filtered = step_named(std::nullopt);
  // Traits are not evaluated while counting. All seven paragraphs carry "block", but the answer is
  // merely that between 0 and 7 nodes match.
  filtered.traits = {"block"};
  auto range = text_resolve_path(build_text_model(std::move(seven)), {}, filtered);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->nodes, (CountRange{0, 7}));
  EXPECT_EQ(range->exactness, Exactness::bound);
}

TEST(TextResolvePath, DescendantWalkStopsAtItsBudget) {
  // Corpus tokens are leaves the walk visits without a block record each.
  TextModel model = build_text_model({});
  // A reference into the model: filling it hangs the tokens directly under the root. model.tokens
  // stays empty, since the walk needs just the ids.
  std::vector<std::uint32_t>& tokens = model.block_tokens[0];
  tokens.resize(count_walk_visit_budget + 5);
  for (std::uint32_t i = 0; i < tokens.size(); ++i) tokens[i] = i;
  ChildStep all = step_named(std::nullopt);
  all.descendant = true;
  auto walked = text_resolve_path(model, {}, all);
  ASSERT_TRUE(walked);
  // The walk gives up after its budget, so the five extra tokens go uncounted and the count is a
  // lower bound.
  EXPECT_EQ(walked->nodes, (CountRange{count_walk_visit_budget, unbounded_count}));
  EXPECT_EQ(walked->exactness, Exactness::bound);
}

TEST(TextModelAdapter, AnswersThroughTheInterface) {
  const TextModelAdapter source(text_model_from_plain_text("a\n\nb"));
  // Calls go through the base class, so the overrides are what is tested.
  const Adapter& adapter = source;
  EXPECT_EQ(adapter.root(), 0u);
  EXPECT_EQ(adapter.children(0), (std::vector<NodeId>{1, 2}));
  std::vector<NodeId> scratch;
  const auto view = adapter.children_view(0, scratch);
  EXPECT_EQ(std::vector<NodeId>(view.begin(), view.end()), (std::vector<NodeId>{1, 2}));
  EXPECT_TRUE(adapter.children_view(7, scratch).empty());
  EXPECT_TRUE(adapter.name_is(2, "paragraph"));
  // The root has no name, and that must not match an empty one.
  EXPECT_FALSE(adapter.name_is(0, ""));
  EXPECT_EQ(adapter.default_value(2)->as_text(), "b");
  EXPECT_EQ(adapter.default_value(0)->as_text(), "a\nb");
  EXPECT_EQ(source_kind_word_of<TextModelAdapter>(), "text");
  EXPECT_EQ(node_path_text(adapter, 2), "/paragraph");
}

}  // namespace nilvo::nav_tests

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-engine/tests/exec/serialize/doc_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::DocSource;

TEST(RenderKindWords, ExactWordsOnly) {
  const struct {
    const char* word;
    std::optional<RenderKind> kind;
  } cases[] = {
      {"md", RenderKind::Markdown}, {"markdown", RenderKind::Markdown}, {"html", RenderKind::Html},
      {"txt", RenderKind::Plain},   {"text", RenderKind::Plain},        {"plain", RenderKind::Plain},
      {"gvx", RenderKind::Gemsu},   {"gemsu", RenderKind::Gemsu},       {"conllu", RenderKind::Conllu},
      {"HTML", std::nullopt},       {"htm", std::nullopt},              {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_render_kind(c.word), c.kind) << c.word;
}

TEST(RenderValues, EachValueIsOneParagraph) {
  const std::vector<Value> seven{Value::integer(7)};
  const std::vector<Value> null{Value::null()};
  const std::vector<Value> two{Value::text("a"), Value::text("b")};
  const std::vector<Value> marked{Value::text("a<b & \"q\"")};
  const struct {
    const std::vector<Value>* values;
    RenderKind kind;
    const char* expected;
  } cases[] = {
      {&seven, RenderKind::Plain, "7\n"},
      {&seven, RenderKind::Html, "<p>7</p>\n"},
      {&null, RenderKind::Plain, ""},
      {&null, RenderKind::Markdown, ""},
      {&null, RenderKind::Html, "<p></p>\n"},  // the paragraph itself is text
      {&two, RenderKind::Markdown, "a\n\nb\n"},
      {&two, RenderKind::Html, "<p>a</p>\n<p>b</p>\n"},
      {&two, RenderKind::Conllu, "a\nb\n"},
      {&two, RenderKind::Gemsu, "@@@!vendasorik\n\na\n\nb\n"},
      {&marked, RenderKind::Html, "<p>a&lt;b &amp; \"q\"</p>\n"},
      {&marked, RenderKind::Plain, "a<b & \"q\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_values(*c.values, c.kind), c.expected) << static_cast<int>(c.kind);
  }
  EXPECT_EQ(render_values({}, RenderKind::Gemsu), "");
}

TEST(RenderNodes, ARootParagraphHasNoFinalLineFeed) {
  DocSource doc;
  doc.add(0, "paragraph", "text");
  doc.add(0, "paragraph", "");  // an empty paragraph renders nothing
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Markdown), "text");
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Html), "<p>text</p>");
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Gemsu), "@@@!vendasorik\n\ntext");
  DocSource empty;
  EXPECT_EQ(render_nodes(empty, 0, RenderKind::Gemsu), "");
}

TEST(RenderNodes, SectionHeadingLevels) {
  DocSource doc;
  const NodeId top = doc.add(0, "section");
  doc.prop(top, "lemma", Value::text("A"));
  doc.add(top, "paragraph", "p");
  const NodeId sub = doc.add(top, "section");
  doc.prop(sub, "lemma", Value::text("B"));
  doc.add(sub, "paragraph", "q");
  const NodeId bare = doc.add(0, "section");  // no title at all
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Markdown), "# A\n\np\n\n## B\n\nq\n\n# ");
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Plain), "A\n\np\n\nB\n\nq\n\n");
  EXPECT_EQ(render_nodes(doc, top, RenderKind::Html), "<h1>A</h1>\n\n<p>p</p>\n\n<h2>B</h2>\n\n<p>q</p>");

  const struct {
    Value level;
    const char* heading;
  } levels[] = {
      {Value::integer(9), "###### B"},
      {Value::integer(0), "# B"},
      {Value::integer(-4), "# B"},
      {Value::integer(3), "### B"},
      {Value::text("3"), "# B"},  // not an Integer: the level handed down decides
  };
  for (const auto& c : levels) {
    doc.meta(sub, "level", c.level);
    EXPECT_EQ(render_nodes(doc, sub, RenderKind::Markdown).substr(0, std::string(c.heading).size() + 1),
              std::string(c.heading) + "\n")
        << c.heading;
  }
  // Gemsu counts nesting, whatever the levels say.
  doc.meta(sub, "level", Value::integer(5));
  EXPECT_EQ(render_nodes(doc, top, RenderKind::Gemsu), "@@@!vendasorik\n\n@# A\n\np\n\n@## B\n\nq\n\n##@\n\n#@");
  (void)bare;
}

TEST(RenderNodes, VerbatimBlocks) {
  DocSource doc;
  const NodeId plain = doc.add(0, "verbatim", "x < y");
  const NodeId tagged = doc.add(0, "verbatim", "print(1)");
  doc.meta(tagged, "lang", Value::text("py"));
  const NodeId quoted = doc.add(0, "verbatim", "q");
  doc.meta(quoted, "lang", Value::text("a\"b"));
  const NodeId hostile = doc.add(0, "verbatim", "z");
  doc.meta(hostile, "lang", Value::text("a\"b' onclick=<x>"));
  const struct {
    NodeId node;
    RenderKind kind;
    const char* expected;
  } cases[] = {
      {plain, RenderKind::Html, "<pre><code>x &lt; y</code></pre>"},
      {plain, RenderKind::Markdown, "```\nx < y\n```"},
      {tagged, RenderKind::Markdown, "```py\nprint(1)\n```"},
      {tagged, RenderKind::Html, "<pre><code class=\"language-py\">print(1)</code></pre>"},
      {tagged, RenderKind::Gemsu, "@@@!vendasorik\n\n@@@\"\nprint(1)\n\"@@@.py"},
      {tagged, RenderKind::Plain, "print(1)"},
      // The language cannot close the attribute.
      {quoted, RenderKind::Html, "<pre><code class=\"language-a&quot;b\">q</code></pre>"},
      {quoted, RenderKind::Markdown, "```a\"b\nq\n```"},
      {hostile, RenderKind::Html, "<pre><code class=\"language-a&quot;b&apos; onclick=&lt;x&gt;\">z</code></pre>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_nodes(doc, c.node, c.kind), c.expected) << c.expected;
}

TEST(RenderNodes, Lists) {
  DocSource doc;
  const NodeId ordered = doc.add(0, "ordered-list");
  const NodeId ten = doc.add(ordered, "ordered-item", "x\ny");
  doc.prop(ten, "taxis", Value::integer(10));
  const NodeId empty = doc.add(ordered, "ordered-item");
  doc.prop(empty, "taxis", Value::integer(10));
  EXPECT_EQ(render_nodes(doc, ordered, RenderKind::Markdown), "10. x\n    y\n10.");
  EXPECT_EQ(render_nodes(doc, ordered, RenderKind::Html), "<ol start=\"10\">\n<li>x\ny</li>\n<li></li>\n</ol>");
  doc.prop(ten, "taxis", Value::integer(1));
  EXPECT_EQ(render_nodes(doc, ordered, RenderKind::Html).substr(0, 5), "<ol>\n");
  doc.prop(ten, "taxis", Value::text("4"));  // only an Integer numbers an item
  EXPECT_EQ(render_nodes(doc, ordered, RenderKind::Markdown), "1. x\n   y\n10.");

  // A nested list follows its item's text on the next line; a child paragraph
  // that the item's text repeats is taken off it and follows after a blank line.
  DocSource nest;
  const NodeId outer = nest.add(0, "unordered-list");
  const NodeId a = nest.add(outer, "unordered-item", "a");
  const NodeId inner = nest.add(a, "unordered-list");
  nest.add(inner, "unordered-item", "b");
  const NodeId c = nest.add(outer, "unordered-item", "c\nd");
  nest.add(c, "paragraph", "d");
  EXPECT_EQ(render_nodes(nest, outer, RenderKind::Markdown), "- a\n  - b\n- c\n\n  d");
  EXPECT_EQ(render_nodes(nest, outer, RenderKind::Gemsu),
            "@@@!vendasorik\n\n@--\n@-\na\n\n@--\n@-\nb\n-@\n--@\n-@\n@-\nc\n\nd\n-@\n--@");
  EXPECT_EQ(render_nodes(nest, outer, RenderKind::Html),
            "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul></li>\n<li>c\n<p>d</p></li>\n</ul>");

  // Every item titled: a gemsu definition list; a body that repeats the title drops it.
  DocSource terms;
  const NodeId list = terms.add(0, "unordered-list");
  terms.prop(list, "lemma", Value::text("Terms"));
  const NodeId k = terms.add(list, "unordered-item", "k: v");
  terms.prop(k, "lemma", Value::text("k"));
  const NodeId blank = terms.add(list, "unordered-item");
  terms.prop(blank, "lemma", Value::text("j"));
  EXPECT_EQ(render_nodes(terms, list, RenderKind::Gemsu),
            "@@@!vendasorik\n\nTerms\n\n@::;\n@:: k\n@;\nv\n;@\n::@\n@:: j\n@;\n\xE2\x80\x94\n;@\n::@\n;::@");
  EXPECT_EQ(render_nodes(terms, list, RenderKind::Html), "<p>Terms</p>\n\n<ul>\n<li>k: v</li>\n<li></li>\n</ul>");

  DocSource numbered;
  const NodeId steps = numbered.add(0, "ordered-list");
  numbered.add(steps, "ordered-item", "x");
  EXPECT_EQ(render_nodes(numbered, steps, RenderKind::Gemsu), "@@@!vendasorik\n\n@..\n@.-(1)\nx\n-.@\n..@");
}

TEST(RenderNodes, Quotations) {
  DocSource doc;
  const NodeId quote = doc.add(0, "blockquote", "p\nA");
  doc.prop(quote, "hypograph", Value::text("A"));
  doc.add(quote, "paragraph", "p");
  EXPECT_EQ(render_nodes(doc, quote, RenderKind::Markdown), "> p\n>\n> \xE2\x80\x94 A");
  EXPECT_EQ(render_nodes(doc, quote, RenderKind::Plain), "p\n\xE2\x80\x94 A");
  EXPECT_EQ(render_nodes(doc, quote, RenderKind::Html), "<blockquote>\n<p>p</p>\n<footer>A</footer>\n</blockquote>");
  EXPECT_EQ(render_nodes(doc, quote, RenderKind::Gemsu), "@@@!vendasorik\n\n@\"/\np\n/\"@ A");

  doc.set_text(quote, "p\n\xE2\x80\x93 B").prop(quote, "hypograph", Value::text("\xE2\x80\x93 B"));  // an en dash stays
  EXPECT_EQ(render_nodes(doc, quote, RenderKind::Markdown), "> p\n>\n> \xE2\x80\x93 B");

  DocSource bare;
  const NodeId only = bare.add(0, "blockquote", "own words  ");
  EXPECT_EQ(render_nodes(bare, only, RenderKind::Gemsu), "@@@!vendasorik\n\n@\"\nown words\n\"@");
  EXPECT_EQ(render_nodes(bare, only, RenderKind::Markdown), "> own words");
}

TEST(RenderNodes, DeepNestingEndsAsAParagraph) {
  DocSource doc;
  NodeId at = 0;
  for (int i = 1; i <= 200; ++i) at = doc.add(at, std::nullopt, "t" + std::to_string(i));
  // The node at depth 129 is past the limit: its own text, nothing below it.
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Markdown), "t129");
  EXPECT_EQ(render_nodes(doc, 0, RenderKind::Html), "<p>t129</p>");
}

TEST(WriteConllu, SentencesTokensAndColumns) {
  DocSource doc;
  const NodeId s1 = doc.add(0, "sentence");
  doc.prop(s1, "id", Value::text("s1"));
  const NodeId the = doc.add(s1, "token", "The");
  const NodeId dog = doc.add(s1, "token", "dog");
  const NodeId s2 = doc.add(0, "sentence");
  const NodeId hi = doc.add(s2, "token", "Hi");
  const NodeId x = doc.add(s2, "token", "x");
  const NodeId y = doc.add(s2, "token", "y");
  for (const NodeId t : {the, dog}) doc.meta(t, "sentence", Value::integer(1));
  for (const NodeId t : {hi, x, y}) doc.meta(t, "sentence", Value::integer(2));
  doc.prop(the, "sentence", Value::text("The dog"))
      .prop(the, "lemma", Value::text("the"))
      .prop(the, "upos", Value::text("DET"))
      .prop(the, "deprel", Value::text("det"))
      .link(the, "head", dog)
      .prop(dog, "deprel", Value::text("root"))  // a relation, no head: the root
      .prop(x, "deprel", Value::text("dep"))
      .link(x, "next", y)
      .link(x, "head", the)  // in another sentence, without an id
      .prop(y, "id", Value::text("9"))
      .link(y, "head", x)
      .prop(x, "id", Value::text("42"));
  const NodeId top = 0;
  EXPECT_EQ(write_conllu(doc, std::span<const NodeId>(&top, 1)),
            "# sent_id = s1\n# text = The dog\n"
            "1\tThe\tthe\tDET\t_\t_\t2\tdet\t_\t_\n"
            "2\tdog\t_\t_\t_\t_\t0\troot\t_\t_\n"
            "\n"
            "1\tHi\t_\t_\t_\t_\t_\t_\t_\t_\n"
            "42\tx\t_\t_\t_\t_\t1\tdep\t_\t_\n"
            "9\ty\t_\t_\t_\t_\t42\t_\t_\t_\n");
  EXPECT_EQ(render_nodes(doc, s2, RenderKind::Conllu),
            "1\tHi\t_\t_\t_\t_\t_\t_\t_\t_\n"
            "42\tx\t_\t_\t_\t_\t1\tdep\t_\t_\n"
            "9\ty\t_\t_\t_\t_\t42\t_\t_\t_\n");
  DocSource none;
  EXPECT_EQ(render_nodes(none, 0, RenderKind::Conllu), "");
}

TEST(WriteConllu, MultiwordLinesAndRunsWithoutSentenceNumbers) {
  DocSource doc;
  const NodeId a = doc.add(0, "token", "a");
  const NodeId b = doc.add(0, "token", "b");
  doc.add(0, "token", "c");
  const NodeId d = doc.add(0, "token", "d");
  const NodeId e = doc.add(0, "token", "e");
  doc.meta(a, "mwt", Value::text("1-2")).prop(a, "mwt", Value::text("ab"));
  doc.meta(b, "mwt", Value::text("1-2"));
  doc.meta(d, "mwt", Value::text("1-2"));  // after a token without one: a new line
  doc.meta(e, "sentence", Value::integer(3));
  const std::string skip = "\t_\t_\t_\t_\t_\t_\t_\t_";
  const NodeId top = 0;
  EXPECT_EQ(write_conllu(doc, std::span<const NodeId>(&top, 1)),
            "1-2\tab" + skip + "\n1\ta" + skip + "\n2\tb" + skip + "\n3\tc" + skip + "\n1-2\t" + skip +
                "\n4\td" + skip + "\n\n1\te" + skip + "\n");
}

TEST(RenderCapsa, ANodeCapsaRendersItsNodeAValueCapsaItsValue) {
  DocSource doc;
  const NodeId p = doc.add(0, "paragraph", "a<b");
  Capsa at_node;
  at_node.anchor = p;
  EXPECT_EQ(render_capsa_text(doc, at_node, RenderKind::Html), "<p>a&lt;b</p>");
  Capsa holding = at_node;
  holding.topic = Value::integer(7);
  EXPECT_EQ(render_capsa_text(doc, holding, RenderKind::Html), "<p>7</p>\n");
  holding.topic = Value::null();
  EXPECT_EQ(render_capsa_text(doc, holding, RenderKind::Markdown), "");
}

TEST(MarkupEscape, QuotesOnlyInTheAttributeForm) {
  EXPECT_EQ(escape_markup("a<b & 'c' \"d\">"), "a&lt;b &amp; 'c' \"d\"&gt;");
  EXPECT_EQ(escape_html_text("a<b & 'c' \"d\">"), "a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;");
  EXPECT_EQ(escape_html_text("\xC3\xA9&amp;"), "\xC3\xA9&amp;amp;");
}

}  // namespace
}  // namespace nilvo

#include "nilvo-text-html/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

TEST(HtmlBlockWalk, LooseTextAndTransparentContainers) {
  const DraftCase cases[] = {
      {"<body><p>one</p><div>two <span>three</span></div>four</body>",
       {"Paragraph \"one\"", "Text \"two three\"", "Text \"four\""}},
      // A block ends the text before it: no word is glued across it.
      {"<body>before <div>inside</div></body>", {"Text \"before \"", "Text \"inside\""}},
      {"<body>a<div>b</div>c<section>d</section>e</body>",
       {"Text \"a\"", "Text \"b\"", "Text \"c\"", "Text \"d\"", "Text \"e\""}},
      {"<body>a<br>b</body>", {"Text \"a b\""}},
      {"<p>a<br>b</p>", {"Paragraph \"a b\""}},
      {"<body>x<hr>y</body>", {"Text \"x\"", "Text \"y\""}},
      // Inline content at block level gives its text and nothing else.
      {"<body><span>a <a href='#x'>b</a><span id='i'>c</span></span></body>", {"Text \"a bc\""}},
      {"", {}},
      {"<nav><p>menu</p></nav><script>x()</script><img alt='i'><footer>f</footer>", {}},
      {"<div aria-hidden='true'><p>x</p></div><div role='navigation'>y</div>", {}},
      // Only the exact values hide.
      {"<p aria-hidden='TRUE'>a</p><p role='navigation menu'>b</p><p role=' none'>c</p>",
       {"Paragraph \"a\"", "Paragraph \"b\"", "Paragraph \"c\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, HeadingsParagraphsAndIds) {
  const DraftCase cases[] = {
      {"<h2 id=' x '>Two  words</h2>", {"Heading 2 \"Two words\"", "AnchorName \"x\""}},
      {"<h6></h6>", {"Heading 6 \"\""}},
      {"<p id='e'></p>", {"Paragraph \"\"", "AnchorName \"e\""}},
      {"<p id='  '>x</p>", {"Paragraph \"x\""}},
      // Terms and descriptions outside a definition list's own handling are paragraphs.
      {"<div><dt>term</dt><dd>said</dd></div><summary>s</summary><legend>l</legend>",
       {"Paragraph \"term\"", "Paragraph \"said\"", "Paragraph \"s\"", "Paragraph \"l\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, ListsAndTheirStart) {
  const std::pair<std::string, std::int64_t> starts[] = {
      {" start='3'", 3}, {" start=' 3'", 1},  {" start='3a'", 1}, {"", 1}, {" start='-2'", -2},
      {" start='+4'", 4}, {" start='+-4'", 1}, {" start=''", 1},  {" start='-'", 1},
      {" start='9223372036854775807'", 9223372036854775807}, {" start='9223372036854775808'", 1},
  };
  for (const auto& [attribute, start] : starts) {
    const Lines expected{"Open ol " + std::to_string(start), "Open li", "Text \"a\"", "Close -", "Close -"};
    EXPECT_EQ(draft_lines_of("<ol" + attribute + "><li>a</li></ol>"), expected) << attribute;
  }
  const DraftCase cases[] = {
      {"<ul><li>a<ul><li>b</li></ul></li></ul>",
       {"Open ul", "Open li", "Text \"a\"", "Open ul", "Open li", "Text \"b\"", "Close -", "Close -", "Close -",
        "Close -"}},
      // A list item's links give no Ref: only headings and paragraphs turn them into entries.
      {"<ul><li><a href='http://x.org/'>site</a></li></ul>",
       {"Open ul", "Open li", "Text \"site\"", "Close -", "Close -"}},
      {"<ul><li>a<a epub:type='noteref' href='#n1'>1</a></li></ul>",
       {"Open ul", "Open li", "Text \"a\"", "Callout any \"n1\"", "Close -", "Close -"}},
      {"<ul><li>a<sup><a epub:type='noteref' href='#n1'>1</a></sup></li></ul>",
       {"Open ul", "Open li", "Text \"a\"", "Close -", "Close -"}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, VerbatimBlocks) {
  const DraftCase cases[] = {
      {"<pre class='foo language-rust'>fn main() {\n    x();\n}</pre>",
       {"Verbatim \"rust\" \"fn main() {\n    x();\n}\""}},
      {"<pre><code class='language-'>a</code><code class='language-go'>b</code></pre>",
       {"Verbatim \"go\" \"ab\""}},
      {"<pre><code class='language-'>  a\n b</code></pre>", {"Verbatim - \"  a\n b\""}},
      {"<pre id='v'>x</pre>", {"Verbatim - \"x\"", "AnchorName \"v\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, QuotationsAndFigures) {
  const DraftCase cases[] = {
      // The cite stays in the body as inline text; the last attribution child wins.
      {"<blockquote><p>Words.</p><cite>Book</cite><footer>Author</footer></blockquote>",
       {"Open blockquote", "Paragraph \"Words.\"", "Text \"Book\"", "Close \"Author\""}},
      {"<blockquote id='q'><p>W</p><cite>Book</cite></blockquote>",
       {"Open blockquote", "AnchorName \"q\"", "Paragraph \"W\"", "Close \"Book\""}},
      {"<figure><blockquote><p>W</p></blockquote><figcaption>Caption</figcaption></figure>",
       {"Open blockquote", "Paragraph \"W\"", "Close \"Caption\""}},
      {"<figure><blockquote><p>W</p><footer>Own</footer></blockquote><figcaption>Caption</figcaption></figure>",
       {"Open blockquote", "Paragraph \"W\"", "Close \"Own\""}},
      {"<figure id='f'><img src='a.png'><figcaption>Only a caption</figcaption></figure>",
       {"Paragraph \"Only a caption\""}},
      {"<body>a<figure>b</figure></body>", {"Text \"a\"", "Text \"b\""}},
  };
  expect_drafts(cases);
}

// An aside or a figure whose own blocks hold a heading is a quotation, so the
// heading's section ends with it; without one an aside is read as a division.
TEST(HtmlBlockWalk, AsidesAndFiguresWithHeadingsAreQuotations) {
  const DraftCase cases[] = {
      {"<p>a</p><aside><p>side</p></aside><p>b</p>", {"Paragraph \"a\"", "Paragraph \"side\"", "Paragraph \"b\""}},
      {"<aside><h2>Note</h2><p>n</p></aside><p>after</p>",
       {"Open blockquote", "Heading 2 \"Note\"", "Paragraph \"n\"", "Close -", "Paragraph \"after\""}},
      // Reached through divisions; not through a skipped header, nor a list's item.
      {"<aside><section><div><h3>Deep</h3></div></section></aside>",
       {"Open blockquote", "Heading 3 \"Deep\"", "Close -"}},
      {"<aside><header><h2>Gone</h2></header><p>n</p></aside>", {"Paragraph \"n\""}},
      {"<figure><ul><li><h3>H</h3></li></ul></figure>",
       {"Open ul", "Open li", "Heading 3 \"H\"", "Close -", "Close -"}},
      {"<figure><h3>Chart</h3><img src='c.png'><figcaption>Cap</figcaption></figure>",
       {"Open blockquote", "Heading 3 \"Chart\"", "Paragraph \"Cap\"", "Close -"}},
      // The inner aside is the heading's container, not the figure around it.
      {"<figure><aside><h2>A</h2></aside><p>p</p></figure>",
       {"Open blockquote", "Heading 2 \"A\"", "Close -", "Paragraph \"p\""}},
      // A caption is shown text: pandoc hides one from screen readers when the image says the same.
      {"<figure><img src='c.png' alt='A chart'><figcaption aria-hidden='true'>A chart</figcaption></figure>",
       {"Paragraph \"A chart\""}},
      // A landmark role still hides a sidebar.
      {"<aside role='complementary'><h2>x</h2><p>y</p></aside>", {}},
      // Inside inline content an aside's text is kept too.
      {"<table><tr><td>a <aside>b</aside></td></tr></table>", {"Table - - (a b)"}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, NotesAtBlockLevel) {
  const DraftCase cases[] = {
      {"<aside epub:type='footnote' id='n1'><p>One.</p><p>Two.</p></aside><aside><p>kept</p></aside>",
       {"Open note footnote \"n1\"", "Paragraph \"One.\"", "Paragraph \"Two.\"", "Close -", "Paragraph \"kept\""}},
      {"<div epub:type='marginalia'>a</div><aside epub:type='marginalia'><p>b</p></aside>",
       {"Callout aside \"m1\"", "Open note aside \"m1\"", "Text \"a\"", "Close -", "Callout aside \"m2\"",
        "Open note aside \"m2\"", "Paragraph \"b\"", "Close -"}},
      {"<section role='doc-endnotes'><ol><li role='doc-endnote' id='e1'>E</li></ol></section>",
       {"Open note endnote \"e1\"", "Text \"E\"", "Close -"}},
      {"<div epub:type='footnote' role='doc-endnote' id='x'>a</div>", {"Open note endnote \"x\"", "Text \"a\"", "Close -"}},
      {"<div epub:type='rearnote'>a</div>", {"Open note endnote \"\"", "Text \"a\"", "Close -"}},
      // A note role holds even where the element would be hidden or skipped.
      {"<footer role='doc-footnote' aria-hidden='true' id='h'>a</footer>",
       {"Open note footnote \"h\"", "Text \"a\"", "Close -"}},
      {"<body>x<a role='doc-noteref' href='f.html#n2'>2</a>y</body>",
       {"Text \"x\"", "Callout any \"n2\"", "Text \"y\""}},
      // The older converters' class-only notes: the call's number is no words, the items of the notes'
      // list are endnotes, and the bare link back (only an arrow, to "#fnref…") shows nothing; a link
      // to "#fnref" with words is a link.
      {"<p>Text.<sup><a href='#fn1' class='footnoteRef' id='fnref1'>1</a></sup></p><div class='footnotes'><hr>"
       "<ol><li id='fn1'><p>The note. <a href='#fnref1'>\u21a9</a></p></li><li><p>No id.</p></li></ol></div>"
       "<p><a href='#fnref2'>back up</a></p>",
       {"Paragraph \"Text.\"", "Callout any \"fn1\"", "Open ol 1", "Open note endnote \"fn1\"",
        "Paragraph \"The note.\"", "Close -", "Open li", "Paragraph \"No id.\"", "Close -", "Close -",
        "Paragraph \"back up\"", "Ref internal \"#fnref2\" \"back up\""}},
      // LibreOffice's: the call links to the body's number ("…sym"), the body is the division
      // sdfootnoteN or sdendnoteN and its number shows nothing; another such name is a division.
      {"<p>Bar.<a class='sdfootnoteanc' name='sdfootnote1anc' href='#sdfootnote1sym'><sup>1</sup></a> On."
       "<a class='sdendnoteanc' href='#sdendnote1sym'><sup>i</sup></a></p><div id='sdfootnote1'>"
       "<p class='sdfootnote'><a class='sdfootnotesym' name='sdfootnote1sym' href='#sdfootnote1anc'>1</a>Spring.</p>"
       "</div><div id='sdendnote1'><p class='sdendnote'><a class='sdendnotesym' href='#sdendnote1anc'>i</a>Last.</p>"
       "</div><div id='sdfootnotex'>kept</div>",
       {"Paragraph \"Bar. On.\"", "Callout any \"sdfootnote1\"", "Callout any \"sdendnote1\"",
        "Open note footnote \"sdfootnote1\"", "Paragraph \"Spring.\"", "Close -",
        "Open note endnote \"sdendnote1\"", "Paragraph \"Last.\"", "Close -", "Text \"kept\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlBlockWalk, EachDraftNumbersItsAsidesFromOne) {
  const std::string chapter = "<p>a<span epub:type='marginalia'>n</span></p><aside epub:type='marginalia'>m</aside>";
  const Lines expected{"Paragraph \"a\"",   "Callout aside \"m1\"", "Open note aside \"m1\"", "Text \"n\"",
                       "Close -",           "Callout aside \"m2\"", "Open note aside \"m2\"", "Text \"m\"",
                       "Close -"};
  EXPECT_EQ(draft_lines_of(chapter), expected);
  EXPECT_EQ(draft_lines_of(chapter), expected);
}

}  // namespace
}  // namespace nilvo

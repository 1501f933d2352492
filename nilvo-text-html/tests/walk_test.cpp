#include "nilvo-text-html/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

TEST(HtmlBlockWalk, LooseTextAndTransparentContainers) {
  const DraftCase cases[] = {
      {"<body><p>one</p><div>two <span>three</span></div>four</body>",
       {"Paragraph \"one\"", "Text \"two three\"", "Text \"four\""}},
      // A div does not flush the text before it: both run into one entry.
      {"<body>before <div>inside</div></body>", {"Text \"before inside\""}},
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

TEST(HtmlBlockWalk, NotesAtBlockLevel) {
  const DraftCase cases[] = {
      {"<aside epub:type='footnote' id='n1'><p>One.</p><p>Two.</p></aside><aside><p>dropped</p></aside>",
       {"Open note footnote \"n1\"", "Paragraph \"One.\"", "Paragraph \"Two.\"", "Close -"}},
      {"<div epub:type='marginalia'>a</div><aside epub:type='marginalia'><p>b</p></aside>",
       {"Callout aside \"m1\"", "Open note aside \"m1\"", "Text \"a\"", "Close -", "Callout aside \"m2\"",
        "Open note aside \"m2\"", "Paragraph \"b\"", "Close -"}},
      {"<section role='doc-endnotes'><ol><li role='doc-endnote' id='e1'>E</li></ol></section>",
       {"Open ol 1", "Open note endnote \"e1\"", "Text \"E\"", "Close -", "Close -"}},
      {"<div epub:type='footnote' role='doc-endnote' id='x'>a</div>", {"Open note endnote \"x\"", "Text \"a\"", "Close -"}},
      {"<div epub:type='rearnote'>a</div>", {"Open note endnote \"\"", "Text \"a\"", "Close -"}},
      // A note role holds even where the element would be hidden or skipped.
      {"<footer role='doc-footnote' aria-hidden='true' id='h'>a</footer>",
       {"Open note footnote \"h\"", "Text \"a\"", "Close -"}},
      {"<body>x<a role='doc-noteref' href='f.html#n2'>2</a>y</body>",
       {"Text \"x\"", "Callout any \"n2\"", "Text \"y\""}},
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

#include "nilvo-text-html/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(HtmlInlineText, NoteReferencesAndTheirTargets) {
  const DraftCase cases[] = {
      // "noteref" wins over a note word in the same attribute; a reference adds no text.
      {"<p>a<a epub:type='noteref footnote' href='f.html#x'>1</a>b</p>", {"Paragraph \"ab\"", "Callout any \"x\""}},
      {"<p>a<a role='doc-noteref' href='a#b#c'>2</a></p>", {"Paragraph \"a\"", "Callout any \"b\""}},
      {"<p>a<a epub:type='noteref' href='f.html'>3</a></p>", {"Paragraph \"a\"", "Callout any \"\""}},
      {"<p>a<span epub:type='noteref'>4</span></p>", {"Paragraph \"a\"", "Callout any \"\""}},
      // Tokens are exact: "NoteRef" is no reference, and the link is an ordinary one.
      {"<p><a epub:type='NoteRef' href='#x'>5</a></p>", {"Paragraph \"5\"", "Ref internal \"#x\" \"5\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlInlineText, InlineNotes) {
  const DraftCase cases[] = {
      {"<p>See<span epub:type='footnote' id='n'> the  note </span> here.</p>",
       {"Paragraph \"See here.\"", "Open note footnote \"n\"", "Text \"the note\"", "Close -"}},
      {"<p>x<span role='doc-endnote'></span></p>", {"Paragraph \"x\"", "Open note endnote \"\"", "Close -"}},
      // Items inside a note are dropped with it; its text is its own.
      {"<p>x<span epub:type='footnote'>n <a href='#y'>l</a><span id='i'>z</span></span></p>",
       {"Paragraph \"x\"", "Open note footnote \"\"", "Text \"n lz\"", "Close -"}},
      {"<h1>Title<span epub:type='marginalia'>aside</span></h1>",
       {"Heading 1 \"Title\"", "Callout aside \"m1\"", "Open note aside \"m1\"", "Text \"aside\"", "Close -"}},
  };
  expect_drafts(cases);
}

TEST(HtmlInlineText, LinksAndAnchors) {
  const DraftCase cases[] = {
      {"<p>a <a href='#x'>b  c</a> d</p>", {"Paragraph \"a b c d\"", "Ref internal \"#x\" \"b c\""}},
      {"<p><a href=' http://x.org/p '>site</a></p>", {"Paragraph \"site\"", "Ref external \"http://x.org/p\" \"site\""}},
      {"<p><a href='#e'></a>x</p>", {"Paragraph \"x\"", "Ref internal \"#e\" -"}},
      {"<p><a href='   '>kept</a></p>", {"Paragraph \"kept\""}},
      {"<p><a>no href</a></p>", {"Paragraph \"no href\""}},
      {"<p>a<em id=' e '>b</em></p>", {"Paragraph \"ab\"", "Anchor \"e\""}},
      {"<p><a id='i' href='#t'>l</a></p>", {"Paragraph \"l\"", "Anchor \"i\"", "Ref internal \"#t\" \"l\""}},
      // A note reference inside a link is an item of its own and gives the link no text.
      {"<p><a href='#t'>l<sup epub:type='noteref' href='#n'>1</sup></a></p>",
       {"Paragraph \"l\"", "Ref internal \"#t\" \"l\"", "Callout any \"n\""}},
      // The order of the items is the order of the document.
      {"<p>r<a epub:type='noteref' href='#n1'>1</a> <a href='http://x.org/'>link</a>"
       "<span epub:type='marginalia'>side</span></p>",
       {"Paragraph \"r link\"", "Callout any \"n1\"", "Ref external \"http://x.org/\" \"link\"",
        "Callout aside \"m1\"", "Open note aside \"m1\"", "Text \"side\"", "Close -"}},
      // Skipped and hidden elements add neither text nor items.
      {"<p>a<img id='i'><script>b</script><span aria-hidden='true'><a href='#x'>c</a></span>"
       "<button><span epub:type='footnote'>d</span></button>e</p>",
       {"Paragraph \"ae\""}},
      // No separator between inline elements; a line break stands apart.
      {"<p>a<b>b</b><br>c<div>d</div>", {"Paragraph \"ab c\"", "Text \"d\""}},
  };
  expect_drafts(cases);
}

TEST(HtmlInlineText, ElementTextAlone) {
  auto document = parse_html_document("<p id='p'>a <a href='#x'>b</a><sup epub:type='noteref'>1</sup>"
                                      "<span epub:type='footnote'>n</span> c</p>");
  ASSERT_TRUE(document.has_value());
  const HtmlElements html((*document)->tree());
  const NodeId p = (*document)->tree().ids.at("p");
  EXPECT_EQ(collect_element_text(html, p), "a b c");
  const InlineText collected = collect_inline_text(html, p);
  ASSERT_EQ(collected.items.size(), 3u);
  EXPECT_EQ(std::get<inline_item::Link>(collected.items[0]).text, "b");
  EXPECT_EQ(std::get<inline_item::InlineNote>(collected.items[2]).text, "n");
}

}  // namespace
TEST(HtmlInlineText, FormulasKeepTheirSource) {
  const std::string tex = "<annotation encoding='application/x-tex'>\\alpha^2</annotation>";
  const DraftCase cases[] = {
      // The TeX annotation first, a word apart; the tokens and any other annotation not again
      // ("text/plain" names no TeX).
      {"<p>a<math alttext='alt'><semantics><msup><mi>x</mi><mn>2</mn></msup><annotation-xml encoding='MathML-Content'>"
       "<ci>content</ci></annotation-xml><annotation encoding='text/plain'>plain</annotation>" + tex +
           "<annotation encoding='application/x-tex'>second</annotation></semantics></math>b</p>",
       {"Paragraph \"a \\alpha^2 b\""}},
      // No TeX: the alttext, else the tokens' text in order (no annotation-xml's words).
      {"<p>a <math alttext=' x^2 '><msup><mi>x</mi><mn>2</mn></msup></math> b</p>", {"Paragraph \"a x^2 b\""}},
      {"<p>a <math><semantics><mfrac><mi>p</mi><mi>q</mi></mfrac><annotation-xml><ci>c</ci></annotation-xml>"
       "</semantics></math> b</p>",
       {"Paragraph \"a p q b\""}},
      // A blank TeX annotation is passed for the next, else the tokens.
      {"<p>a <math><annotation encoding='application/x-tex'>  </annotation><mi>y</mi></math> b</p>",
       {"Paragraph \"a y b\""}},
      // A formula on its own line reads the same; a hidden one gives nothing.
      {"<div><math display='block'><semantics><mi>z</mi>" + tex + "</semantics></math></div>",
       {"Text \" \\alpha^2 \""}},
      {"<p>a<math aria-hidden='true'><mi>h</mi></math> b</p>", {"Paragraph \"a b\""}},
  };
  expect_drafts(cases);
}

}  // namespace nilvo

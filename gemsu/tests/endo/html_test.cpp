#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

using test::displayed;

// The events the block builder receives, after the tokenizer and the filter.
std::string html_events(std::string_view text) {
  Result<XmlEventList> events = parse_html_events(text);
  if (!events) return "error: " + displayed(events.error());
  std::string out;
  for (std::size_t i = 0; i < events->size(); ++i) out += (*events)[i].diagnostic() + "\n";
  return out;
}

TEST(HtmlImport, Tokenizer) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<?xml version='1.0'?><P Class='A'>x</P>",
       "Open { name: \"?xml\", attrs: [(\"version\", \"1.0\"), (\"?\", \"\")], self_closing: false }\n"
       "Open { name: \"p\", attrs: [(\"class\", \"A\")], self_closing: false }\nText(\"x\")\nClose(\"p\")\n"},
      // A declaration ends at its first ">", internal subset or not.
      {"<!DOCTYPE x [ <!ENTITY a 'b'> ]><br/>", "Text(\" ]>\")\nOpen { name: \"br\", attrs: [], self_closing: true }\n"},
      {"a<!-- c -->&amp;<![CDATA[<&>]]>", "Text(\"a\")\nText(\"&amp;\")\nText(\"<&amp;>\")\n"},
      {"<!-- open", "error: html import: unterminated comment"},
      {"<![CDATA[x", "error: html import: unterminated CDATA section"},
      {"<!DOCTYPE", "error: html import: unterminated declaration"},
      {"<p", "error: html import: unterminated tag"},
      {"<>", "error: html import: empty tag"},
      {"< />", "error: html import: empty tag"},
      {"<p a=b>", "error: html import: unquoted attribute value after `a`"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(html_events(text), expected) << text;
  // The XML reader keeps names as written and reads "<?" as a declaration.
  auto xml = parse_xml_tree("<?xml version='1.0'?><P/>");
  ASSERT_TRUE(xml);
  ASSERT_EQ(xml->size(), 1u);
  EXPECT_EQ((*xml)[0].name, "P");
}

TEST(HtmlImport, Documents) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"<HTML><Head><Title>x</Title></Head><BODY><P>a</P></BODY></HTML>", "P['a']"},
      {"<!DOCTYPE html>\n<html><head><meta charset='utf-8'><style>p {}</style></head>\n<body>\n<p>a &amp; b</p>\n</body></html>",
       "P['a & b']"},
      // An empty head drops everything up to the next end tag of head.
      {"<head/><p>lost</p></head><p>kept</p>", "P['kept']"},
      {"<head/><p>lost</p>", ""},
      {"<?xml version='1.0'?><p>x</p>", "error: html import: unsupported element at block level: `<?xml>`"},
      {"<h2>Title</h2><h6>six</h6>", "P[##('Title')] P[######('six')]"},
      {"<p>a <em>b</em> <strong>c</strong> <code>x &lt; 1</code></p>", "P['a ' /('b') ' ' !('c') ' ' `x < 1`]"},
      {"<ul><li>one</li>\n<li><p>two</p></li></ul>", "--(-(P['one']) -(P['two']))"},
      // Items after one with a value count on from it, as a browser numbers them.
      {"<ol><li value='10'>a</li><li>b</li><li value='x'>c</li></ol>", "..(.=10(P['a']) .=11(P['b']) .=12(P['c']))"},
      {"<ol start='3'><li>a</li><li value='9'>b</li><li>c</li></ol>", "..(.=3(P['a']) .=9(P['b']) .=10(P['c']))"},
      {"<ol start='0'><li>a</li><li>b</li></ol><ol start='-2'><li>c</li></ol>", "..(.=0(P['a']) .=1(P['b'])) ..(.=1(P['c']))"},
      {"<blockquote><p>q</p></blockquote>", ">(P['q'])"},
      {"<div class='note wide' id='d1'><p>x</p></div>", "_#d1(P['x'])"},
      {"<pre><code>if x &lt; 1</code></pre>", "V`if x < 1\n`"},
      {"<pre>\na\n</pre>", "V`\na\n`"},
      {"<img src='a.png' alt='A'><img src='b.png'></img>", "M(a.png) M(b.png)"},
      {"<p><a href='page'>page</a> <a href='u'>see</a> <a>t</a> <a href='#fn' class='pointer'>1</a></p>",
       "P[><('page') ' ' 'see' ' (' ><('u') ')' ' ' 't' ' ' _fn]"},
      {"<p><span id='a'></span><span id='b' class='k'>x</span></p>", "P[<<a>> ,.k('x')]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
  auto division = import_html("<div class=' note  wide '><p>x</p></div><div id=''></div>");
  ASSERT_TRUE(division);
  const auto& classes = std::get<GemsuBlock::Simmere>(division->blocks[0].node).episim;
  EXPECT_EQ(classes.genoses, (std::vector<std::string>{"note", "wide"}));
  EXPECT_FALSE(std::get<GemsuBlock::Simmere>(division->blocks[1].node).episim.onym);
  auto span = import_html("<p><span class='a b'>x</span></p>");
  ASSERT_TRUE(span);
  const auto& paragraph = std::get<GemsuBlock::Paragraph>(span->blocks[0].node);
  EXPECT_EQ(std::get<GemsuInline::Simmere>(paragraph.inlines[0].node).episim.genoses,
            (std::vector<std::string>{"a", "b"}));
}

TEST(HtmlImport, Refusals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>a<p>b</p></p>", "html import: unsupported inline element: `<p>`"},
      {"<p>x<br>y</p>", "html import: unsupported inline element: `<br>`"},
      {"<h7>x</h7>", "html import: unsupported element at block level: `<h7>`"},
      {"<ul><li><a href='u'>x</a></li></ul>", "html import: unsupported element at block level: `<a>`"},
      {"<ul><p>x</p></ul>", "html import: expected `<li>` or `</ul>`"},
      {"<p/>", "html import: unclosed `<p>`"},
      {"<img>", "html import: img without src"},
      {"words", "html import: bare text at block level: `words`"},
      {"</div>", "html import: unexpected `</div>`"},
      {"<p>a</em></p>", "html import: unexpected `</em>`"},
      {"<pre><b>x</b></pre>", "html import: unclosed `<pre>`"},
      {"<pre><code>x</pre>", "html import: unclosed `<code>` in `<pre>`"},
      {"<p><code>x<b>y</b></code></p>", "html import: unclosed `<code>`"},
      {"<!-- never closed", "html import: unterminated comment"},
  };
  for (const auto& [text, expected] : cases) {
    auto doc = import_html(text);
    ASSERT_FALSE(doc) << text;
    // HTML failures are shown as their text alone.
    EXPECT_EQ(displayed(doc.error()), expected) << text;
    EXPECT_EQ(doc.error().kind().variant(), GemsuErrorKind::Variant::Other) << text;
  }
}

TEST(HtmlImport, Tables) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<table><tr><th>a</th><th>b</th></tr><tr><td colspan='2'>c</td></tr></table>",
       "+(+=(+:(P['a']) +:(P['b'])) +-(+:(P[@+>[2] ' ' 'c'])))"},
      {"<table><tr><td colspan='1'>c</td><td colspan=' 3 '>d</td><td colspan='99999999' rowspan='2'> e </td>"
       "<td colspan='x'>f</td></tr></table>",
       "+(+-(+:(P['c']) +:(P[@+>[3] ' ' 'd']) +:(P[@+>[99999999] @+_[2] ' ' 'e']) +:(P['f'])))"},
      // Block content: the markers join its first paragraph, or stand before it.
      {"<table><tr><td rowspan='2'>\n<p>x</p></td><td colspan='2'><ul><li>y</li></ul></td><td> </td></tr></table>",
       "+(+-(+:(P[@+_[2] ' ' 'x']) +:(P[@+>[2]] --(-(P['y']))) +:()))"},
      // A new row drops an open one's cells; text between rows vanishes.
      {"<table id='t'><caption>Cap <em>x</em></caption><thead><tr><th>h</th></tr></thead>\nstray<tbody>"
       "<tr><td>a</td><tr><td>b</td></tr></tbody></table>",
       "+#t{'Cap ' /('x')}(+=(+:(P['h'])) +-(+:(P['b'])))"},
      {"<table><td>x</td></table><p>after</p>", "+(+-(+:(P['x']))) P['after']"},
      {"<table><tr><td>x</td></tr>", "+(+-(+:(P['x'])))"},
      {"<table><tr><td>x</td>", "+()"},
      {"<table><tr><td><b>x</b></td></tr></table>", "error: html import: unsupported inline element: `<b>`"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
}

TEST(HtmlImport, Verse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<div class='verse'><p class='strophe'>a<br>\n  b<br></p></div>", "S~['a' / '  b']"},
      {"<div class='verse'>\n<p class='strophe'>one<br/>\ntwo</p>\n<p class='strophe extra'><em>three</em>"
       "<br></br>\n\n</p></div>",
       "S~['one' / 'two'][/('three')]"},
      {"<div class='verse'>words</div>", "error: html import: unsupported content inside a verse"},
      {"<div class='verse'><span>x</span></div>", "error: html import: unsupported content inside a verse"},
      {"<div class='verse'><p>x</p></div>", "error: html import: unsupported paragraph inside a verse"},
      {"<div class='verse'><p class='line'>x</p></div>", "error: html import: unsupported paragraph inside a verse"},
      {"<div class='verse'><p class='strophe'>a</p>", "error: html import: unterminated verse division"},
      {"<div class='verse'><p class='strophe'><em>a<br>b</em></p></div>",
       "error: html import: unsupported inline element: `<br>`"},
      {"<div class='verse'><p class='verse-title'>a<br>b</p></div>",
       "error: html import: unsupported inline element: `<br>`"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
  auto doc = import_html(
      "<div class='verse night' data-taxis='7'><p class='verse-title'>Title</p><p class='strophe'>l</p>"
      "<p class='verse-attribution'>By</p></div>");
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->blocks.size(), 1u);
  const auto& verse = std::get<GemsuBlock::Stichoi>(doc->blocks[0].node);
  EXPECT_EQ(test::dump(verse.lemma), "'Title'");
  EXPECT_EQ(test::dump(verse.hypograph), "'By'");
  EXPECT_EQ(verse.episim.genoses, std::vector<std::string>{"night"});
  EXPECT_EQ(verse.taxis, Taxis::numbered(7));
  // No line-break marker is left anywhere: lines hold only what was read.
  ASSERT_EQ(verse.strophes.size(), 1u);
  EXPECT_EQ(test::dump(verse.strophes[0][0]), "'l'");
}

TEST(HtmlImport, NestingGuard) {
  auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<div>";
    for (std::size_t i = 0; i < depth; ++i) text += "</div>";
    return text;
  };
  // The top-level read is the first level: 63 divisions fit, 64 do not.
  EXPECT_TRUE(import_html(nested(63)));
  auto deep = import_html(nested(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(displayed(deep.error()), "html import: nesting deeper than 64 levels");
  EXPECT_EQ(import_depth(), 0u);
  EXPECT_EQ(dump_result(import_html("<p>after</p>")), "P['after']");
}

}  // namespace
}  // namespace nilvo::gemsu

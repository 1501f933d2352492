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

// The events are the HTML5 parser's tree: the scaffolding a browser adds,
// references decoded (a text's "&" written back as "&amp;"), void elements
// self-closing, implied and stray end tags as the standard reads them.
TEST(HtmlImport, ParserEvents) {
  const std::string_view frame_open =
      "Open { name: \"html\", attrs: [], self_closing: false }\nOpen { name: \"head\", attrs: [], self_closing: false }\n"
      "Close(\"head\")\nOpen { name: \"body\", attrs: [], self_closing: false }\n";
  const std::string_view frame_close = "Close(\"body\")\nClose(\"html\")\n";
  const std::pair<std::string_view, std::string_view> cases[] = {
      // "&not" needs no ";" in text, as browsers read it.
      {"<P Class='A' title=\"x &amp; y\">a&mdash;b &eacute;t&#233; &#8217;&notanentity; AT&T</P>",
       "Open { name: \"p\", attrs: [(\"class\", \"A\"), (\"title\", \"x & y\")], self_closing: false }\n"
       "Text(\"a\u2014b \u00e9t\u00e9 \u2019\u00acanentity; AT&amp;T\")\nClose(\"p\")\n"},
      {"<ul><li>a<li>b</ul><br></br><p>c<div>d</div></span>",
       "Open { name: \"ul\", attrs: [], self_closing: false }\nOpen { name: \"li\", attrs: [], self_closing: false }\n"
       "Text(\"a\")\nClose(\"li\")\nOpen { name: \"li\", attrs: [], self_closing: false }\nText(\"b\")\nClose(\"li\")\n"
       "Close(\"ul\")\nOpen { name: \"br\", attrs: [], self_closing: true }\nOpen { name: \"br\", attrs: [], "
       "self_closing: true }\nOpen { name: \"p\", attrs: [], self_closing: false }\nText(\"c\")\nClose(\"p\")\n"
       "Open { name: \"div\", attrs: [], self_closing: false }\nText(\"d\")\nClose(\"div\")\n"},
      // Malformed tags as the standard's tokenizer reads them: a stray quote
      // starts an attribute's name, an unquoted "<" is text.
      {"<a href=\"x\"\">A</a> 1 < 2",
       "Open { name: \"a\", attrs: [(\"href\", \"x\"), (\"\\\"\", \"\")], self_closing: false }\nText(\"A\")\n"
       "Close(\"a\")\nText(\" 1 < 2\")\n"},
      {"<svg><path/><text>t</text></svg>",
       "Open { name: \"svg\", attrs: [], self_closing: false }\nOpen { name: \"path\", attrs: [], self_closing: true }\n"
       "Open { name: \"text\", attrs: [], self_closing: false }\nText(\"t\")\nClose(\"text\")\nClose(\"svg\")\n"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(html_events(text), std::string(frame_open) + std::string(expected) + std::string(frame_close)) << text;
  // The XML reader keeps names as written and reads "<?" as a declaration.
  auto xml = parse_xml_tree("<?xml version='1.0'?><P/>");
  ASSERT_TRUE(xml);
  ASSERT_EQ(xml->size(), 1u);
  EXPECT_EQ((*xml)[0].name, "P");
}

TEST(HtmlImport, Documents) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"<HTML><Head><Title>x</Title></Head><BODY><P>a</P></BODY></HTML>", "P[=('x')] P['a']"},
      {"<!DOCTYPE html>\n<html><head><meta charset='utf-8'><style>p {}</style></head>\n<body>\n<p>a &amp; b</p>\n</body></html>",
       "P['a & b']"},
      // A self-closed head holds nothing; of what the head holds only the title
      // and the meta author and date are read.
      {"<head/><p>kept</p></head><p>too</p>", "P['kept'] P['too']"},
      {"<head><title>t</title><script>s</script></head><p>x</p>", "P[=('t')] P['x']"},
      {"<?xml version='1.0'?><p>x</p>", "P['x']"},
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
      // The line end right after `<pre>` is not content.
      {"<pre>\na\n</pre>", "V`a\n`"},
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

// What the old tokenizer refused reads as a browser reads it; only a passed
// bound refuses the page.
TEST(HtmlImport, Refusals) {
  const std::pair<std::string_view, std::string_view> read[] = {
      {"<p>a</p><!-- never closed", "P['a']"},
      {"<p title='open>x</p>", ""},
      {"<p>b<![CDATA[x", "P['b']"},
      {"<p>c</p><p", "P['c']"},
      {"<!DOCTYPE", ""},
  };
  for (const auto& [text, expected] : read) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
  std::string attributes = "<p";
  for (int i = 0; i <= 1024; ++i) attributes += " a" + std::to_string(i) + "=x";
  attributes += ">x</p>";
  auto doc = import_html(attributes);
  ASSERT_FALSE(doc);
  // HTML failures are shown as their text alone.
  EXPECT_EQ(displayed(doc.error()), "html import: more than 1024 attributes on one element");
  EXPECT_EQ(doc.error().kind().variant(), GemsuErrorKind::Variant::Other);
}

// What a real page holds reads: implied end tags, any element's content,
// loose text as paragraphs; scripts, styles, frames and an svg less its text
// passed over.
TEST(HtmlImport, RealPagesRead) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>One.</p><hr><p>Two.</p>", "P['One.'] P['Two.']"},
      {"<p>a<p>b</p></p>", "P['a'] P['b']"},
      {"<p>x<br>y</p>", "P['x' ' ' 'y']"},
      {"<h7>x</h7>", "P['x']"},
      {"<ul><li><a href='u'>x</a></li></ul>", "--(-(P['x' ' (' ><('u') ')']))"},
      {"<ul><p>x</p><li>y</ul>", "--(-(P['x']) -(P['y']))"},
      {"<p/><img><img src=''>", ""},
      {"words <b>bold</b><p>then</p>", "P['words ' !('bold')] P['then']"},
      {"</div><p>a</em></p>", "P['a']"},
      {"<pre><b>x</b>\n<span>y</span></pre><pre><code>z</pre>", "V`x\ny\n` V`z\n`"},
      {"<p><code>x<b>y</b></code></p>", "P[`xy`]"},
      {"<article><header><h1>T</h1></header><nav><a href='/'>Home</a></nav><section><p>S</p>"
       "<aside>A</aside></section><main><span>M</span> <a href='x'>x</a></main></article>",
       "P[#('T')] P['Home' ' (' ><('/') ')'] P['S'] P['A'] P[,('M') ' ' ><('x')]"},
      {"<p>Text<font color=red>red</font><img src=a.png>.</p>", "P['Text' 'red' '.']"},
      {"<script>var a = '<p>no</p>';</script><style>p{}</style><iframe src=x>f</iframe><noscript><p>n</p></noscript>"
       "<template><p>t</p></template><p>yes</p>",
       "P['yes']"},
      {"<svg><title>t</title><text>Chart</text><g><text>axis</text></g></svg><p>a<svg><path/></svg>b</p>",
       "P['Chart axis'] P['a' 'b']"},
      {"<dl><dt>Term</dt><dd>Def</dd></dl><figure><img src='f.png'><figcaption>Cap</figcaption></figure>",
       "P['Term'] P['Def'] M(f.png) P['Cap']"},
      // Mathematics reads as its TeX, else its alttext.
      {"<p>so <math><semantics><mi>x</mi><annotation encoding='application/x-tex'>x^2</annotation></semantics></math>"
       " and <math alttext='y'><mi>y</mi></math></p>",
       "P['so ' 'x^2' ' and ' 'y']"},
      {"<p>1 < 2 &amp; <sup>3</sup><sub>4</sub> <a href='#n1'>see</a></p>",
       "P['1 < 2 & ' ,.sup('3') ,.sub('4') ' ' 'see' _n1]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
}

// What the XML-minded tokenizer got wrong: references past the XML five,
// malformed tags, and a list nested in an item after its words.
TEST(HtmlImport, BrowserReading) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>a&mdash;b &eacute;t&eacute; &#8217;s &copy AT&T</p>", "P['a\u2014b \u00e9t\u00e9 \u2019s \u00a9 AT&T']"},
      {"<p title=\"&quot;q&quot; &hellip;\"><a href=\"x\"\">A</a> and B</p><p>C</p>", "P['A' ' (' ><('x') ')' ' and B'] P['C']"},
      {"<p>x <a href=y>Y</a> < z \"</p><p>w</p>", "P['x ' 'Y' ' (' ><('y') ')' ' < z \"'] P['w']"},
      {"<ul><li>Fruit<ul><li>Apple</li><li>Pear</ul><li>Veg</ul>",
       "--(-(P['Fruit'] --(-(P['Apple']) -(P['Pear']))) -(P['Veg']))"},
      {"<ol><li><b>One</b> more<ol><li>a</ol> after</ol>", "..(.=1(P[!('One') ' more'] ..(.=1(P['a'])) P['after']))"},
      // A heading in an aside, nav or figure: a division of that name holds
      // its section; without one, the element gives its blocks.
      {"<h1>T</h1><aside><h2>N</h2><p>n</p></aside><nav><p>m</p></nav><figure><h3>F</h3></figure><p>after</p>",
       "P[#('T')] _(P[##('N')] P['n']) P['m'] _(P[###('F')]) P['after']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
}

TEST(HtmlImport, HeadMetadata) {
  // The head's title and its meta author and date stand first, each a
  // paragraph of its sim; pandoc's title block repeats them and is passed over.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<html><head><meta name='author' content='Ann Author'><meta name=\"Author\" content=' Bo  Writer '>"
       "<meta name='dcterms.date' content='2021-05-04'><title>Ropes &amp;\n Knots</title></head>"
       "<body><header id='title-block-header'><h1 class='title'>Ropes</h1></header><p>x</p></body></html>",
       "P[=('Ropes & Knots')] P[=:('Ann Author')] P[=:('Bo Writer')] P[=-('2021-05-04')] P['x']"},
      {"<head><title> </title><meta name='author' content=''><meta name='generator' content='pandoc'></head><p>x</p>",
       "P['x']"},
      {"<title>A</title><title>B</title><header><p>kept</p></header>", "P[=('A')] P['kept']"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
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
      // A new row ends an open one; text between rows stands before the
      // table, where a browser shows it.
      {"<table id='t'><caption>Cap <em>x</em></caption><thead><tr><th>h</th></tr></thead>\nstray<tbody>"
       "<tr><td>a</td><tr><td>b</td></tr></tbody></table>",
       "P['stray'] +#t{'Cap ' /('x')}(+=(+:(P['h'])) +-(+:(P['a'])) +-(+:(P['b'])))"},
      {"<table><td>x</td></table><p>after</p>", "+(+-(+:(P['x']))) P['after']"},
      {"<table><tr><td>x</td></tr>", "+(+-(+:(P['x'])))"},
      {"<table><tr><td>x</td>", "+(+-(+:(P['x'])))"},
      {"<table><tr><td><b>x</b> <i>y</i></td></tr></table>", "+(+-(+:(P[!('x') ' ' /('y')])))"},
      // A row of the table head is a header row, td cells and all (as LibreOffice writes it).
      {"<table><thead><tr><td><p>Bird</p></td><td>Call</td></tr></thead><tbody><tr><td>Curlew</td><td>bubbling</td>"
       "</tr></tbody></table>",
       "+(+=(+:(P['Bird']) +:(P['Call'])) +-(+:(P['Curlew']) +:(P['bubbling'])))"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
}

TEST(HtmlImport, ConvertersNotes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // A cell's call is a deixis in the cell; the notes part's items are the bodies, their back-links nothing.
      {"<table><tr><td>Skiff<a href='#fn1' class='footnote-ref' role='doc-noteref'><sup>1</sup></a></td></tr></table>"
       "<section class='footnotes' role='doc-endnotes'><hr><ol><li id='fn1'><p>Delta.<a href='#fnref1' "
       "class='footnote-back' role='doc-backlink'>\u21a9\ufe0e</a></p></li></ol></section>",
       "+(+-(+:(P['Skiff' ^fn1]))) ^#fn1(P['Delta.'])"},
      // The older forms: classes only, a bare arrow back; an item without an id stays an item, and a
      // list with one keeps its note items beside the others.
      {"<p>a<sup><a href='#fn1' class='footnoteRef' id='fnref1'>1</a></sup></p><div class='footnotes'><hr><ol>"
       "<li id='fn1'><p>One. <a href='#fnref1'>\u21a9</a></p></li><li><p>Plain.</p></li></ol></div>",
       "P['a' ,.sup(^fn1)] ..(^#fn1(P['One. ']) .=2(P['Plain.']))"},
      // A note item by its role, outside any notes part; a link to "#fnref" with words is a link.
      {"<ul><li id='n' role='doc-endnote'>N</li></ul><p><a href='#fnref2'>up</a></p>", "^#n(P['N']) P['up' _fnref2]"},
      // An EPUB footnote aside: standing alone it is the body its calls name; written in a cell or
      // a paragraph it is a deixis there and its body follows, named by its place without an id.
      {"<table><tr><td>Skiff<a epub:type='noteref' href='#n1'>1</a></td></tr></table>"
       "<aside epub:type='footnote' id='n1'><p>Delta.</p></aside>",
       "+(+-(+:(P['Skiff' ^n1]))) ^#n1(P['Delta.'])"},
      {"<table><tr><td>Skiff<aside epub:type='footnote'>\nDelta.\n</aside> boat</td></tr></table>"
       "<p>Gulls<span role='doc-footnote' id='g'>Gamma.</span> circle.</p>",
       "+(+-(+:(P['Skiff' ^n5 ' boat'] ^#n5(P['Delta.'])))) P['Gulls' ^g ' circle.'] ^#g(P['Gamma.'])"},
      // LibreOffice's: the call links to the body's number ("…sym"), the body is the division
      // sdfootnoteN or sdendnoteN, its number no words; another division of such a name stays one.
      {"<table><tr><td><p>black<a class='sdfootnoteanc' name='sdfootnote1anc' href='#sdfootnote1sym'><sup>1</sup>"
       "</a></p></td></tr></table><p>end<a class='sdendnoteanc' href='#sdendnote1sym'><sup>i</sup></a></p>"
       "<div id='sdfootnote1'><p class='sdfootnote'><a class='sdfootnotesym' name='sdfootnote1sym' "
       "href='#sdfootnote1anc'>1</a>Painted.</p></div><div id='sdendnote1'><p class='sdendnote'>"
       "<a class='sdendnotesym' href='#sdendnote1anc'>i</a>Last.</p></div><div id='sdfootnotes'>x</div>",
       "+(+-(+:(P['black' ^sdfootnote1]))) P['end' ^sdendnote1] ^#sdfootnote1(P['Painted.']) "
       "^#sdendnote1(P['Last.']) _#sdfootnotes(P['x'])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_html(text)), expected) << text;
}

TEST(HtmlImport, Verse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<div class='verse'><p class='strophe'>a<br>\n  b<br></p></div>", "S~['a' / '  b']"},
      {"<div class='verse'>\n<p class='strophe'>one<br/>\ntwo</p>\n<p class='strophe extra'><em>three</em>"
       "<br></br>\n\n</p></div>",
       "S~['one' / 'two'][/('three')]"},
      // A verse division of another shape is a division of its blocks.
      {"<div class='verse'>words</div>", "_(P['words'])"},
      {"<div class='verse'><span>x</span></div>", "_(P[,('x')])"},
      {"<div class='verse'><p>x</p></div>", "_(P['x'])"},
      {"<div class='verse'><p class='line'>x</p></div>", "_(P['x'])"},
      {"<div class='verse'><p class='strophe'>a</p>", "S~['a']"},
      // A break inside a phrase splits no line.
      {"<div class='verse'><p class='strophe'><em>a<br>b</em></p></div>", "S~[/('a' ' ' 'b')]"},
      {"<div class='verse'><p class='verse-title'>a<br>b</p></div>", "S~{'a' ' ' 'b'}"},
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
  // The top-level read is the first level: 255 divisions fit, 256 do not;
  // left open, the nesting is refused as it is read.
  EXPECT_TRUE(import_html(nested(255)));
  std::string left_open;
  for (int i = 0; i < 300; ++i) left_open += "<div>";
  for (const std::string& text : {nested(256), left_open}) {
    auto deep = import_html(text);
    ASSERT_FALSE(deep);
    EXPECT_EQ(displayed(deep.error()), "html import: nesting deeper than 256 levels");
  }
  EXPECT_EQ(import_depth(), 0u);
  EXPECT_EQ(dump_result(import_html("<p>after</p>")), "P['after']");
}

}  // namespace
}  // namespace nilvo::gemsu

// A long text parsed in parts gives the events of its parse as a whole.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// Every event written out, texts as they come (not joined), so a part that
// split a text or moved a node shows.
class Written final : public HtmlTreeEvents {
 public:
  std::string out;
  std::size_t parts = 0;
  void expect_nodes(std::size_t) override { ++parts; }
  void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t, std::size_t) override {
    out += "<" + std::to_string(static_cast<int>(name.ns)) + ":" + name.local;
    for (const ParsedAttr& a : attrs) out += " " + std::string(a.local_name) + "=" + std::string(a.value);
    out += ">";
  }
  void close_element() override { out += "</>"; }
  void text(std::string_view text) override { out += "[" + std::string(text) + "]"; }
  void comment() override { out += "#c"; }
};

std::string events_of(std::string_view page, std::size_t part_bytes, std::size_t* parts = nullptr) {
  Written written;
  auto refused = parse_html_events(page, written, part_bytes);
  EXPECT_FALSE(refused.has_value()) << (refused ? refused->text() : "");
  if (parts != nullptr) *parts += written.parts;
  return written.out;
}

// Constructs that end where they began (nothing left open) and ones that leave
// the parser's state changed after them: open elements, formatting elements to
// reopen, an open form, foster parenting, foreign content, raw text holding
// tags, the roots' tags late in the body, a frameset, a template.
const std::vector<std::string>& fragments() {
  static const std::vector<std::string> list = {
      "<p>para <b>bold</b> and <i>it</i></p>\n",
      "<div class=\"d\" id=x>block<span>in</span></div>",
      "<h2>Head</h2><ul><li>one<li>two</ul>",
      "<table><tr><td>a<td>b</table>",
      "<table>stray<tr><td>c</td></tr>more</table>",
      "<p><b>open bold</p><p>reopened",
      "<b>unclosed bold",
      "</b>",
      "<a href=1>one<a href=2>two</a>",
      "<p>1<div>2</p>3</div>",
      "<form action=x><input name=q>",
      "</form>",
      "<form><p>in form</p></form>",
      "<select><option>a<option>b</select>",
      "<select><style><body class=s></style></select>",
      "<svg><circle r=1/><foreignObject><p>f</p></foreignObject></svg>",
      "<math><mi>x</mi></math>",
      "<svg><p>breaks out</svg>",
      "<script>var s = '</body><body class=no><frameset>';</script>",
      "<style>p { color: red } /* <html lang=no> */</style>",
      "<!-- a comment <body> -->",
      "<pre>\nkept\n</pre>",
      "<textarea>\n<b>t</b></textarea>",
      "<noscript><b>n</b></noscript>",
      "text &amp; &#x100000041; &lt;",
      "   \n\t",
      "<br></br><hr><img src=i><image src=j>",
      "</p>",
      "<nobr>n<nobr>m</nobr>",
      "<ruby>r<rt>t</ruby>",
      "<dl><dt>t<dd>d</dl>",
      "<caption>c</caption><tr><td>stray cell",
      "<object><b>o</b></object>",
      "<marquee><i>m</marquee>",
      "<button>a<button>b</button>",
      "<xmp><p>x</xmp>",
      "<iframe><p>i</iframe>",
      "<listing>\nl</listing>",
      "<center><font color=red>f</font></center>",
      "<x-custom a=b>c</x-custom>",
      "<p><table><tr><td>in p</table>",
      "<isindex prompt=q>",
      "<h1>a<h2>b</h2>",
      "<div class=open>", "</div>", "<section id=s><article>", "</article></section>", "<ul><li>item",
      "</li></ul>", "<blockquote><div>", "</div>", "</blockquote>", "<main><nav>", "</nav>",
      "<pi>a typo never closed", "<li>open item", "<dd>open", "<dl><dt>term", "<p>open para", "<button>b",
      "<h3>open head", "<x-y>custom", "<h5>mismatched</h3>",
      "<p><b>b <i>misnested</b> i</p>\n", "<i class=n>left open\n", "</i>", "<p><a href=3>open link</p>\n",
  };
  return list;
}

// Rare enough to leave out of most pages: each changes what comes after it
// in the whole body.
const std::vector<std::string>& late_fragments() {
  static const std::vector<std::string> list = {
      "<body class=late>", "<html lang=late>", "</body>", "</html>", "</body><!-- after -->",
      "<frameset><frame></frameset>", "<template><p>t</p></template>", "<plaintext><p>rest",
      "<div><div><div><div>", "<svg><g>",
  };
  return list;
}

std::string generated_page(std::mt19937& random) {
  static const std::vector<std::string> heads = {
      "",
      "<!DOCTYPE html>",
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
      "<!-- lead -->",
  };
  std::string page = heads[random() % heads.size()];
  switch (random() % 3) {
    case 0: page += "<html><head><title>t</title></head><body class=b>"; break;
    case 1: page += "<meta charset=utf-8><title>t</title>"; break;
    default: break;
  }
  const auto& common = fragments();
  const auto& late = late_fragments();
  const std::size_t count = 5 + random() % 60;
  for (std::size_t k = 0; k < count; ++k) {
    page += random() % 40 == 0 ? late[random() % late.size()] : common[random() % common.size()];
  }
  if (random() % 2) page += "</body></html>\n<!-- trailing -->";
  return page;
}

TEST(HtmlParts, GeneratedPagesParseInPartsAsWhole) {
  // Another seed through NILVO_STREAM_SEED.
  const char* seed = std::getenv("NILVO_STREAM_SEED");
  std::mt19937 random(seed != nullptr && *seed != '\0' ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 255);
  std::size_t parts = 0;
  const int pages = 400;
  for (int k = 0; k < pages; ++k) {
    const std::string page = generated_page(random);
    SCOPED_TRACE(page);
    const std::string whole = events_of(page, kWhole);
    // Cuts at every place allowed, and a few places apart.
    EXPECT_EQ(events_of(page, 1, &parts), whole);
    EXPECT_EQ(events_of(page, 40), whole);
  }
  // Most pages were read in several parts.
  EXPECT_GT(parts, 2u * pages);
}

// A root's tag written late in the body merges its attributes into the
// root: where it adds one, no cut may come before it; where it adds none
// (the page's body written again, as in pages joined together), the page
// is still read in parts.
TEST(HtmlParts, LateRootTagsCutOnlyWhereTheyAddNothing) {
  struct Case {
    const char* start;
    const char* late;
    bool in_parts;  // read in several parts all the same
  };
  const Case cases[] = {
      {"<html lang=en><body class=b id=i>", "<body class=b>", true},
      {"<html lang=en><body class=b id=i>", "<BODY\nID='j' Class=\"x>y\">", true},
      {"<html lang=en><body class=b id=i>", "<html lang=de><body/>", true},
      {"<html lang=en><body class=b id=i>", "<!--[if IE]><body class=ie><![endif]-->", true},
      {"<html lang=en><body class=b id=i>", "<body class=b data-late=1>", false},
      {"<html lang=en><body class=b id=i>", "<html dir=rtl>", false},
      {"<html lang=en><body class=b id=i>", "<!-- <body onload=f()> -->", false},
      {"<html lang=en><body class=b id=i>", "<body class=\"a>b\" title=t>", false},
      {"<html lang=en><body class=b id=i>", "<body class=b title", false},
      {"<p>the body implied</p>", "<body class=late>", false},
      {"<p>the body implied</p>", "<body>", true},
  };
  const auto page_of = [](const Case& c, std::string_view late) {
    std::string page = std::string("<!DOCTYPE html>") + c.start;
    const std::string block = "<div><p>some <b>words</b> here</p></div>\n";
    for (int k = 0; k < 40; ++k) page += block;
    for (int k = 0; k < 3; ++k) {
      page += late;
      for (int j = 0; j < 20; ++j) page += block;
    }
    return page;
  };
  for (const Case& c : cases) {
    const std::string page = page_of(c, c.late);
    SCOPED_TRACE(page.substr(0, 80) + " ... " + c.late);
    const std::string whole = events_of(page, kWhole);
    std::size_t parts = 0;
    EXPECT_EQ(events_of(page, 1, &parts), whole);
    EXPECT_EQ(events_of(page, 200), whole);
    std::size_t plain = 0;
    events_of(page_of(c, ""), 1, &plain);
    // A tag that adds an attribute leaves only the cuts past the last of them
    // (a fifth of the page).
    if (c.in_parts) EXPECT_EQ(parts, plain);
    else EXPECT_LT(parts, plain / 4);
  }
}

// Formatting elements left to reopen do not keep a page whole: each part
// begins with them listed again, and the parser reopens them in the blocks
// after the cut as in the whole page, attributes and all.
TEST(HtmlParts, FormattingElementsLeftToReopenCrossParts) {
  struct Case {
    const char* lead;   // leaves formatting elements listed, none open
    const char* block;  // written again and again after it
    bool in_parts;      // read in many parts
  };
  const Case cases[] = {
      {"<p>an <i class=note>italic left open</p>", "<div><p>more words <span>here</span></p></div>", true},
      {"<p><b>bold <i>misnested</b> italic</p>", "<p>text <em>e</em></p><p><b>b</b> and words\n</p>", true},
      {"<p><a href=\"#n1\" title='t'>a link left open</p>", "<p>after the <sup>1</sup> link</p>", true},
      {"<p><nobr>n</p>", "<p>x <nobr>y</nobr></p><div><p>in a div</div>", true},
      // Where the pass's list is not the parser's (four alike, of which the
      // parser keeps three, say), the check at the part's end refuses the
      // cut: the page is read as it would be whole.
      {"<p><font color=red><b id=x><u>three</p>", "<p>para</p><ul><li>item <a href=y>y</a></ul>", false},
      {"<p><i>1</p><p><i>2</p><p><i>3</p><p><i>4</p>", "<p>reopened <i>three times</i>, not four</p>", false},
      // Text between the blocks, a line break even, reopens the formatting
      // elements in the body, where they stay open around what follows.
      {"<p><i>i</p>", "<p>inside the reopened i</p>\n", false},
      {"<div><p><i>i</p>text reopened in the div", "<p>inside the reopened i</p>", false},
      {"<p><b>b</p>", "<div><p>p</p><br></div>", false},
      // Left open around the blocks after it, lists and tables nested in its
      // copy; misnested in every block, each leaving one more italic open
      // (three listed alike at most); a link left open across the blocks; one
      // ended later by its own tag or a new link, which moves the blocks
      // opened in it; four alike written otherwise.
      {"<p><i class=n>i</p>\n",
       "<div><p>in the i<ul><li>a<ul><li>b</ul></ul><table><tr><td>c<td><b>d</b></table></div>\n", false},
      {"", "<div class=w><section><p>a <b>b <i>i</b> c\n<p>d</section></div>\n", false},
      {"<p><b>bold <i>misnested</b> italic</p>\n", "<div><p>more <em>e</em></p>\n<pre>x</pre></div>\n", false},
      {"<p><a href=\"#n1\">a link left open</p>\n", "<section><p>after the link<ol><li>x</ol></section>\n", false},
      {"<div><b>b<div>d</div>", "<div><p>p</p></div></b>", false},
      {"<p><a href=1>one</p>\n", "<div><p>a <a href=2>new link</a></p></div>\n", false},
      {"<p><i class=a>1</p><p><i class='a'>2</p><p><i class=\"a\">3</p><p><i  class=a>4</p>\n",
       "<div><p>reopened three times</p></div>\n", false},
  };
  for (const Case& c : cases) {
    std::string page = std::string("<!DOCTYPE html><body>") + c.lead;
    for (int k = 0; k < 60; ++k) page += c.block;
    SCOPED_TRACE(page.substr(0, 160));
    const std::string whole = events_of(page, kWhole);
    std::size_t parts = 0;
    EXPECT_EQ(events_of(page, 1, &parts), whole);
    EXPECT_EQ(events_of(page, 300), whole);
    if (c.in_parts) EXPECT_GT(parts, 50u);
  }
}

// The nesting bound holds across parts: a part of 600 open divs, the next
// ones at the top of the body again.
TEST(HtmlParts, TheNestingBoundHoldsAcrossParts) {
  std::string page = "<p>a</p>";
  for (int k = 0; k < 600; ++k) page += "<div>d";
  for (int k = 0; k < 600; ++k) page += "</div>";
  page += "<p>b</p><p>c</p>";
  EXPECT_EQ(events_of(page, 1), events_of(page, kWhole));
}

// Pages of the repository's fixtures, each joined to itself a few times.
TEST(HtmlParts, FixturePagesParseInPartsAsWhole) {
  const std::filesystem::path top = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::size_t read = 0;
  for (const char* folder : {"nilvo-text-html/tests/data", "nilvo-html/tests/data"}) {
    for (const auto& entry : std::filesystem::directory_iterator(top / folder)) {
      if (entry.path().extension() != ".html") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string page = text.str();
      const auto body = page.find("<body");
      const auto end = page.rfind("</body>");
      if (body != std::string::npos && end != std::string::npos && end > body) {
        const std::string inner = page.substr(page.find('>', body) + 1, end - page.find('>', body) - 1);
        page = page.substr(0, end) + inner + inner + inner + page.substr(end);
      }
      SCOPED_TRACE(entry.path().string());
      std::size_t parts = 0;
      EXPECT_EQ(events_of(page, 1, &parts), events_of(page, kWhole));
      EXPECT_GT(parts, 1u);
      EXPECT_EQ(events_of(page, 512), events_of(page, kWhole));
      ++read;
    }
  }
  EXPECT_GT(read, 2u);
}

// In parts the parser holds one part's tree at a time: a long page of plain
// paragraphs reads in parts under a budget its whole tree passes.
TEST(HtmlParts, PartsHoldOnePartsTreeAtATime) {
  // A doctype the pass writes anew, as most pages' are: the parts are cut
  // from the page itself, with no prepared copy of it held.
  std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"
                     "<html><head><title>t</title></head><body>";
  while (page.size() < (std::size_t{4} << 20)) page += "<p class=c>A paragraph of <b>some</b> words.</p>\n";
  page += "</body></html>";
  std::int64_t whole_peak = 0;
  std::int64_t parts_peak = 0;
  {
    const MemoryBudget budget(std::uint64_t{1} << 30);
    Written written;
    ASSERT_FALSE(parse_html_events(page, written, kWhole).has_value());
    whole_peak = budget.peak();
  }
  std::string in_parts;
  {
    const MemoryBudget budget(std::uint64_t{1} << 30);
    Written written;
    ASSERT_FALSE(parse_html_events(page, written, std::size_t{256} << 10).has_value());
    parts_peak = budget.peak();
    in_parts = std::move(written.out);
  }
  EXPECT_EQ(in_parts, events_of(page, kWhole));
  // The parser's tree is several times the page; in parts only the page and
  // one part's tree are held.
  EXPECT_GT(whole_peak, static_cast<std::int64_t>(6 * page.size()));
  EXPECT_LT(parts_peak, static_cast<std::int64_t>(2 * page.size()));
  {
    const MemoryBudget budget(4 * page.size());
    Written written;
    EXPECT_FALSE(parse_html_events(page, written, std::size_t{256} << 10).has_value());
  }
  const MemoryBudget budget(4 * page.size());
  Written written;
  auto refused = parse_html_events(page, written, kWhole);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->text(), document_memory_message(4 * page.size()));
}

}  // namespace
}  // namespace nilvo

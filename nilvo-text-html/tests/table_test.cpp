#include "nilvo-text-html/tests/draft_lines.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(HtmlTables, HeaderCaptionAndRows) {
  const DraftCase cases[] = {
      // One header cell first, no caption element: it is the caption.
      {"<table><tr><th>Prices</th></tr><tr><td>a</td><td>1</td></tr></table>",
       {"Table \"Prices\" - (a; 1)"}},
      // With a caption element, even an empty one, that row is data.
      {"<table><caption></caption><tr><th>Prices</th></tr></table>", {"Table \"\" - (Prices)"}},
      {"<table><caption> The  list </caption><tr><th>Prices</th></tr></table>", {"Table \"The list\" - (Prices)"}},
      // A row of header cells first is the header; later ones are data.
      {"<table><tr><th>name</th><th>size</th></tr><tr><td>a</td><td>1</td></tr>"
       "<tr><th>x</th><th>y</th></tr></table>",
       {"Table - [name | size] (a; 1) (x; y)"}},
      // A header-cell row after a data row is a data row.
      {"<table><tr><td>a</td><td>1</td></tr><tr><th>x</th><th>y</th></tr></table>", {"Table - - (a; 1) (x; y)"}},
      // A head row of data cells is the header before any data row, not after.
      {"<table><thead><tr><td>k</td><td>v</td></tr></thead><tbody><tr><td>a</td><td>1</td></tr></tbody></table>",
       {"Table - [k | v] (a; 1)"}},
      {"<table><tbody><tr><td>a</td></tr></tbody><thead><tr><td>k</td></tr></thead></table>",
       {"Table - - (a) (k)"}},
      // A key-value row: the header cell names the first data cell's column.
      {"<table><tr><th>size</th><td>3</td><td>m</td></tr></table>", {"Table - - (3@size; m)"}},
      {"<table><tr><th></th><td>3</td></tr><tr><th>size</th><td></td></tr></table>",
       {"Table - - (3) (size)"}},
      // A row without cells is ignored (the parser moves a row's bare text out
      // in front of the table); a cell spanning columns counts once.
      {"<table><tr>just text</tr><tr></tr><tr><td colspan='1000000' rowspan='99999'>a</td><td>b</td></tr></table>",
       {"Text \"just text\"", "Table - - (a; b)"}},
      // Nested tables' rows are not rows; their text is the cell's text.
      {"<table><tr><td>a<table><tr><td>in</td></tr></table></td></tr></table>", {"Table - - (a in)"}},
      // Blocks inside a cell keep their breaks: items, paragraphs, lines.
      {"<table><tr><td><ul><li>Home</li><li>Introduction</li></ul></td><td><p>One.</p><p>Two.</p></td>"
       "<td>x<br>y<div>z</div>w</td><td><b>bo</b>ld<span>er</span></td></tr></table>",
       {"Table - - (Home Introduction; One. Two.; x y z w; bolder)"}},
      // The table is flushed after loose text, and its cells keep their words.
      {"<body>before<table><tr><td> two  words </td></tr></table>after</body>",
       {"Text \"before\"", "Table - - (two words)", "Text \"after\""}},
      // A later caption replaces an earlier one; a header cell row then is data.
      {"<table><caption>a</caption><caption>b</caption><tr><th>h</th></tr></table>", {"Table \"b\" - (h)"}},
      {"<table><thead><tr><th>only</th></tr></thead></table>", {"Table \"only\" -"}},
      // A note's call in a cell is a call-out there, at the cell's end, its number no words; a head
      // that calls one is data; a key cell's call stands at the span's start.
      {"<table><thead><tr><th>Boat<a href='#fn1' class='footnote-ref' role='doc-noteref'><sup>1</sup></a></th>"
       "<th>Crew</th></tr></thead><tr><td>Skiff<a href='#fn2' class='footnote-ref'><sup>2</sup></a></td>"
       "<td>two</td></tr><tr><th>size<a href='#fn3' role='doc-noteref'>3</a></th><td>3</td></tr></table>",
       {"Table - [Boat | Crew ^fn1] (Skiff ^fn2@5; two) (3@size ^fn3@0)"}},
      // LibreOffice's call in a cell, inside its paragraph and fonts.
      {"<table><tr><td><p><font face='Cambria'>black<a class='sdfootnoteanc' href='#sdfootnote5sym'><sup>5</sup>"
       "</a></font></p></td></tr></table>",
       {"Table - - (black ^sdfootnote5@5)"}},
  };
  expect_drafts(cases);
}

TEST(HtmlTables, BuiltAsRowsOfCells) {
  auto model = html_text("<table><tr><th>name</th><th>size</th></tr><tr><td>a</td><td></td><td>9</td></tr>"
                         "<tr><th>k</th><td>v</td></tr></table>");
  ASSERT_TRUE(model);
  std::vector<std::string> seen;
  for (const TextBlock& block : model->blocks)
    if (block.kind == TextBlockKind::unordered_item)
      seen.push_back(std::string(block.parts().title.value_or("-")) + "=" + std::string(block.own_text));
  // The empty cell still counts for the column index.
  EXPECT_EQ(seen, (std::vector<std::string>{"name=a", "-=9", "k=v"}));
}

TEST(HtmlTables, NotesInsideCells) {
  // A note written inside a cell (an EPUB aside) is no words of the cell: the
  // cell calls it at its place and its body follows the table, once; an
  // unlabelled one is named as the walk's other unlabelled notes.
  const DraftCase cases[] = {
      {"<table><tr><td>Skiff<aside epub:type='footnote' id='n1'><p>Note delta.</p></aside> boat</td>"
       "<td>two<aside epub:type='marginalia'>Bare.</aside></td></tr></table><p>after</p>",
       {"Table - - (Skiff boat ^n1@5!; two ^m1@3!)", "Open note footnote \"n1\"", "Text \"Note delta.\"", "Close -",
        "Open note aside \"m1\"", "Text \"Bare.\"", "Close -", "Paragraph \"after\""}},
      // A head row whose cell holds a note is data, the note kept.
      {"<table><thead><tr><th>Boat<span role='doc-footnote'>Head note.</span></th><th>Crew</th></tr></thead>"
       "</table>",
       {"Table - [Boat | Crew ^m1!]", "Open note footnote \"m1\"", "Text \"Head note.\"", "Close -"}},
  };
  expect_drafts(cases);

  auto model = html_text("<table><tr><td>Skiff<aside epub:type='footnote' id='n1'>Note delta.</aside></td></tr></table>");
  ASSERT_TRUE(model);
  std::vector<std::string> notes;
  for (const TextBlock& block : model->blocks)
    if (block.kind == TextBlockKind::footnote) {
      const TextBlock& host = model->blocks[static_cast<std::size_t>(block.parent.value_or(0))];
      notes.push_back(std::string(block.own_text) + (host.cell ? " in " + std::string(host.own_text) : " out"));
    }
  EXPECT_EQ(notes, (std::vector<std::string>{"Note delta. in Skiff"}));
}

TEST(HtmlDefinitionLists, GroupsOfTermsAndDescriptions) {
  const DraftCase cases[] = {
      {"<dl><dt>t1</dt><dt>t2</dt><dd>said</dd></dl>",
       {"Open ul", "Open li \"t1, t2\"", "Text \"said\"", "Close -", "Close -"}},
      // Two descriptions: both contents in order, as two runs.
      {"<dl><dt>t</dt><dd>one</dd><dd>two <p>para</p></dd></dl>",
       {"Open ul", "Open li \"t\"", "Text \"one\"", "Text \"two \"", "Paragraph \"para\"", "Close -", "Close -"}},
      {"<dl><div><dt>a</dt><dd>x</dd></div><div><dt>b</dt><dd>y</dd></div></dl>",
       {"Open ul", "Open li \"a\"", "Text \"x\"", "Close -", "Open li \"b\"", "Text \"y\"", "Close -", "Close -"}},
      // A description before every term (an indented passage) is an item
      // without one; a final term stands alone.
      {"<dl><dd>kept</dd><dd>too</dd><dt>a</dt><dd>x</dd><dt>end</dt></dl>",
       {"Open ul", "Open li \"\"", "Text \"kept\"", "Text \"too\"", "Close -", "Open li \"a\"", "Text \"x\"",
        "Close -", "Open li \"end\"", "Close -", "Close -"}},
      // Only one level of div wrapping; what else stands in the list keeps
      // its words, in the group it follows.
      {"<dl><div><div><dt>deep</dt></div></div><p>so</p><dt></dt><dd>x</dd></dl>",
       {"Open ul", "Open li \"\"", "Paragraph \"deep\"", "Paragraph \"so\"", "Close -", "Open li \"\"", "Text \"x\"",
        "Close -", "Close -"}},
      // Text loose after a term (a manual's option list) is its description.
      {"<dl> <dt><b>-gui</b></dt> (the default) a dialog <dt>-no-gui</dt> text <em>mode</em>\n</dl>",
       {"Open ul", "Open li \"-gui\"", "Text \" (the default) a dialog \"", "Close -", "Open li \"-no-gui\"",
        "Text \" text mode\"", "Close -", "Close -"}},
      {"<body>before<dl id='d'><dt>a</dt></dl></body>",
       {"Text \"before\"", "Open ul", "Open li \"a\"", "Close -", "Close -"}},
  };
  expect_drafts(cases);
}

TEST(HtmlDefinitionLists, ItemsHeadedByTheirTerms) {
  auto model = html_text("<dl><dt>Term</dt><dd>one</dd><dd>two</dd><dt></dt><dd>x</dd></dl>");
  ASSERT_TRUE(model);
  std::vector<std::string> seen;
  for (const TextBlock& block : model->blocks)
    if (block.kind == TextBlockKind::unordered_item)
      seen.push_back(std::string(block.parts().title.value_or("-")) + "=" + std::string(block.own_text));
  EXPECT_EQ(seen, (std::vector<std::string>{"Term=one two", "-=x"}));
}

}  // namespace
}  // namespace nilvo

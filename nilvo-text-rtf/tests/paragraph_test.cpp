// Paragraph endings into events: headings by outline level and style chain,
// nested lists, quotes, tables, property resets, style spans and note positions.

#include "nilvo-text-rtf/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

// Two style chains past the heading style: one whose level is the 33rd style
// examined, one whose level is the 34th.
std::string chain(int first, int length) {
  std::string out;
  for (int k = 0; k < length; ++k) {
    out += "{\\s" + std::to_string(first + k);
    if (k + 1 < length) out += "\\sbasedon" + std::to_string(first + k + 1);
    else out += "\\outlinelevel0";
    out += " chain;}";
  }
  return out;
}

const std::string kHead =
    "{\\rtf1\\ansi{\\stylesheet{\\s1\\outlinelevel0 heading 1;}{\\s2\\sbasedon1 sub;}{\\s3\\sbasedon3 self;}"
    "{\\s5 Quote;}{\\s6\\sbasedon5 Quote child;}" +
    chain(200, 33) + chain(300, 34) +
    "}{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}\\listid7}"
    "{\\list{\\listlevel\\levelnfc0}\\listid8}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid8\\ls2}}";

TEST(RtfParagraphs, BodiesToDrafts) {
  struct Case {
    std::string body;
    Lines draft;
  };
  const Case cases[] = {
      {"\\pard\\s1 Title\\par", {"H1 Title"}},
      {"\\pard\\s1\\outlinelevel2 T\\par", {"H3 T"}},
      {"\\pard\\outlinelevel9 T\\par", {"P T"}},
      {"\\pard\\s1\\outlinelevel9 T\\par", {"P T"}},  // the chain is not consulted past a level above 8
      {"\\pard\\s2 Sub\\par", {"H1 Sub"}},          // through the based-on style
      {"\\pard\\s3 Self\\par", {"P Self"}},
      {"\\pard\\s200 Near\\par", {"H1 Near"}},
      {"\\pard\\s300 Far\\par", {"P Far"}},  // the level lies past 32 steps
      {"\\pard\\s1\\par", {}},               // an empty heading adds nothing
      {"\\pard\\ls1\\ilvl0 a\\par\\pard\\ls1\\ilvl0 b\\par\\pard\\ls1\\ilvl1 c\\par\\pard plain\\par",
       {"Open ul", "Open item", "T a", "Close", "Open item", "T b", "Open ol 1", "Open item", "T c", "Close", "Close",
        "Close", "Close", "P plain"}},
      {"\\pard\\ls1 a\\par\\pard\\ls2 b\\par",
       {"Open ul", "Open item", "T a", "Close", "Close", "Open ol 1", "Open item", "T b", "Close", "Close"}},
      {"\\pard\\ls5 x\\par", {"Open ul", "Open item", "T x", "Close", "Close"}},
      {"\\pard\\ls1\\par", {"Open ul", "Open item", "Close", "Close"}},
      {"\\pard\\ls1 a\\par\\pard\\par", {"Open ul", "Open item", "T a", "Close", "Close"}},
      {"\\pard\\ls1 a\\par\\pard\\s1 H\\par", {"Open ul", "Open item", "T a", "Close", "Close", "H1 H"}},
      {"\\pard{\\pn\\pnlvlblt\\pntxtb x}one\\par\\pard{\\pn\\pnlvlbody\\pndec}two\\par",
       // Old-style numbering shares one level: the list goes on whatever the kind.
       {"Open ul", "Open item", "T one", "Close", "Open item", "T two", "Close", "Close"}},
      {"\\pard\\s5 one\\par\\pard\\s6 two\\par\\pard three\\par",
       {"Open quote", "T one", "T two", "Close", "P three"}},
      {"\\pard\\s5 q\\par\\pard\\ls1 i\\par",
       {"Open quote", "T q", "Close", "Open ul", "Open item", "T i", "Close", "Close"}},
      {"\\trowd\\trhdr\\intbl A\\cell B\\cell\\row\\trowd\\intbl 1\\cell 2\\cell\\row\\pard after\\par",
       {"Table h[A|B] [1|2]", "P after"}},
      {"\\trowd\\intbl 1\\cell\\row\\trowd\\trhdr\\intbl H\\cell\\row\\pard x\\par", {"Table [1] [H]", "P x"}},
      {"\\trowd\\intbl two\\par lines\\cell\\row", {"Table [two lines]"}},  // a table at the end
      {"\\pard\\s1 T\\par plain\\par", {"H1 T", "P plain"}},
      {"\\pard\\ls1 a\\par b\\par", {"Open ul", "Open item", "T a", "Close", "Close", "P b"}},
      {"one {\\b two}\\par", {"P one two", "Span emphasis 4-7"}},
      {"{\\b all bold}\\par", {"P all bold"}},
      {"{\\b one} {\\b two} three\\par", {"P one two three", "Span emphasis 0-7"}},
      {"{\\i one }two\\par", {"P one two", "Span emphasis 0-3"}},
      {"Text {\\footnote Note.}\\par", {"P Text", "Note footnote n1 @4", "Open footnote n1", "P Note.", "Close"}},
      // A cell's note, its paragraphs marked \intbl as pandoc writes them: a call-out in the cell,
      // the body the note's, not the cell's; a table inside the note stays in it.
      {"\\trowd\\intbl A\\cell{\\pard\\intbl black{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard\\intbl "
       "{\\pard\\intbl Painted.\\par}}\\par}\\cell\\row\\pard after{\\footnote{\\trowd\\intbl n\\cell\\row}}\\par",
       {"Table [A|black ^n1@5]", "P after", "Note footnote n2 @5", "Open footnote n1",
        "P Painted.", "Close", "Open footnote n2", "Table [n]", "Close"}},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::draft_lines(kHead + c.body + "}"), c.draft) << c.body;
}

}  // namespace
}  // namespace nilvo

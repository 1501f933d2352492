#include "nilvo-text-latex/tests/latex_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using latex_tests::draft_lines;
using Lines = std::vector<std::string>;

struct Case {
  std::string source;
  Lines draft;
};

void expect_drafts(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(draft_lines(c.source), c.draft) << c.source;
}

TEST(LatexScan, CharactersParagraphsAndTheEnd) {
  expect_drafts({
      {"", {}},
      {"one\n \t\ntwo", {"paragraph: one", "paragraph: two"}},
      {"one\n\r\ntwo", {"paragraph: one two"}},  // only blanks may stand between the feeds
      {"a\nb", {"paragraph: a b"}},
      {"a%comment\nb", {"paragraph: ab"}},
      {"a %c\nb", {"paragraph: a b"}},
      {"a % to the end", {"paragraph: a"}},
      {"$x_1 + \\alpha$", {"paragraph: x_1 + \\alpha"}},
      {"$$E=mc^2$$ holds", {"paragraph: E=mc^2 holds"}},
      {"$a\\$b$ c", {"paragraph: a\\$b c"}},
      {"$x", {"paragraph: x"}},
      // \\( \\) and \\[ \\] and the display environments keep their source, apart from the words around.
      {"a\\(\\alpha_1\\)b \\[\\frac{p}{q}\\]", {"paragraph: a \\alpha_1 b \\frac{p}{q}"}},
      {"x\\begin{equation*}\\frac{p}{q} % c\n\\end{equation*}y", {"paragraph: x \\frac{p}{q} % c y"}},
      {"\\section{Energy $E$}", {"heading 3: Energy $E$"}},
      {"{\\bf bold}", {"paragraph: bold"}},
      {"a~b", {"paragraph: a b"}},
      {"\\index{x}\n\nNext", {"index: x", "paragraph: Next"}},
      {"\\section{See \\ref{x}}", {"heading 3: See x", "ref internal x"}},  // the heading's own
      {"\\emph{abc", {"paragraph: abc"}},
      {"\\begin{itemize}\n\\item One\\footnote{n}",
       {"open itemize", "open item", "text: One", "callout footnote 1", "close", "close", "open footnote 1",
        "paragraph: n", "close"}},
      {"\\begin{quote}\n\\begin{thebibliography}{9}\n\\bibitem{k} Entry", {"open quote", "bib k: Entry", "close"}},
      {"\\bibitem{k}\n\nText", {"paragraph: Text"}},
      {"\\begin{thebibliography}{9}\n\\bibitem{k}\n\nText", {"text: Text"}},
  });
}

TEST(LatexCommands, TheTable) {
  expect_drafts({
      {"\\section*{Intro}", {"heading 3: Intro"}},
      {"\\section[Short]{A long title}", {"heading 3: A long title"}},
      {"\\section{}", {"heading 3: "}},
      {"\\part{P}\\chapter{C}\\subsubsection{S}", {"heading 1: P", "heading 2: C", "heading 5: S"}},
      {"\\paragraph{Note.} Text", {"paragraph: Note. Text"}},
      {"\\emph{x} \\textbf{y} \\textit{z}", {"paragraph: x y z"}},
      {"\\textcolor{red}{x}", {"paragraph: redx"}},
      // A logo prints its name; \today prints a date the file does not hold.
      {"\\LaTeX\\today", {"paragraph: LaTeX"}},
      {"a \\LaTeX{} b \\TeX", {"paragraph: a LaTeX b TeX"}},
      {"\\title{On Things}\n\\author{Me}\n\\date{2020}\n\\maketitle\nBody", {"paragraph: On Things", "paragraph: Body"}},
      {"\\begin{quote}\\title{T}\\end{quote}", {"open quote", "paragraph: T", "close"}},
      {"\\newcommand{\\foo}[1]{bar #1}\n\\newtheorem{thm}{Theorem}[section]\n\\newenvironment{e}{a}{b}", {}},
      {"\\documentclass[a4paper]{article}\n\\usepackage[utf8]{inputenc}\n\\geometry{margin=1in}", {}},
      {"\\input{chapter1}\\include{c2}\\includegraphics[width=3in]{fig.png}", {}},
      {"a\\footnote{one} b\\footnote{two}",
       {"paragraph: a b", "callout footnote 1", "callout footnote 2", "open footnote 1", "paragraph: one", "close",
        "open footnote 2", "paragraph: two", "close"}},
      {"x\\footnote[7]{y}", {"paragraph: x", "callout footnote 1", "open footnote 1", "paragraph: y", "close"}},
      {"x\\footnotemark[7]", {"paragraph: x", "callout footnote 7"}},
      {"x\\footnotemark\n\n\\footnotetext{n}",
       {"paragraph: x", "callout footnote 1", "open footnote 1", "paragraph: n", "close"}},
      {"a\\footnote{f} b\\footnotemark\n\n\\footnotetext{t}",
       {"paragraph: a b", "callout footnote 1", "callout footnote 2", "open footnote 1", "paragraph: f", "close",
        "open footnote 2", "paragraph: t", "close"}},
      // Marks answered oldest first, a text with no mark open numbered apart.
      {"a\\footnotemark{} b\\footnotemark\n\n\\footnotetext{s}\\footnotetext{t}\\footnotetext{u}",
       {"paragraph: a b", "callout footnote 1", "callout footnote 2", "open footnote 1", "paragraph: s", "close",
        "open footnote 2", "paragraph: t", "close", "open footnote 1", "paragraph: u", "close"}},
      {"e\\endnote{x}\\sidenote{y}\\marginpar[l]{m}[r]",
       {"paragraph: e", "callout endnote 1", "callout footnote 1 side", "callout aside 1", "open endnote 1",
        "paragraph: x", "close", "open footnote 1 side", "paragraph: y", "close", "open aside 1", "paragraph: m",
        "close"}},
      {"\\cite[p.~5]{knuth}", {"paragraph: knuth", "cit knuth (p. 5)"}},
      {"\\cite[see][ch.~2]{a, b}", {"paragraph: a, b", "cit a (ch. 2)", "cit b (ch. 2)"}},
      {"\\cite[ ]{a}", {"paragraph: a", "cit a"}},
      {"\\citep[ see ]{a,,}", {"paragraph: a,,", "cit a ( see )"}},
      {"\\nocite{*}", {"paragraph: *", "cit *"}},
      {"\\cite[x] no keys", {"paragraph: no keys"}},
      {"\\ref{fig:one}", {"paragraph: fig:one", "ref internal fig:one"}},
      {"\\href{https://x.org}{the \\emph{site}}",
       {"paragraph: the site", "ref external https://x.org: the site"}},  // read as LaTeX: a note in it is one
      {"\\href{https://x.org} more", {"paragraph: more"}},
      {"\\url{https://x.org}", {"paragraph: https://x.org", "ref external https://x.org: https://x.org"}},
      {"\\section{A}\n\\label{s:a} \\label{s:b}\nText \\label{t}",
       {"heading 3: A", "anchor-name s:a", "anchor-name s:b", "paragraph: Text", "anchor t"}},
      {"\\section{A \\label{in}}", {"heading 3: A", "anchor in"}},
      {"w\\index{term|see}", {"paragraph: w", "index: term|see"}},
      {"50\\% \\& \\$ \\_ \\# \\{\\}", {"paragraph: 50% & $ _ # {}"}},
      {"\\'e a\\\\b co\\-operate \\\xC3\xA9t\xC3\xA9 x\\ldots", {"paragraph: 'e a b co-operate \xC3\xA9t\xC3\xA9 x..."}},
      {"\\verb|a\\b| x", {"paragraph: a\\b x"}},
      {"\\verb*+a+", {"paragraph: a"}},
      {"x \\verb", {"paragraph: x"}},
      {"x \\verb|open", {"paragraph: x open"}},
      {"x\\", {"paragraph: x"}},
  });
}

TEST(LatexEnvironments, Blocks) {
  expect_drafts({
      {"a\\item b", {"paragraph: a", "paragraph: b"}},
      {"\\begin{itemize}\\item[Term] x\\end{itemize}", {"open itemize", "open item", "text: x", "close", "close"}},
      {"\\begin{description}\\item[T] one\\item[U] two\\end{description}", {"paragraph: T one", "paragraph: U two"}},
      {"\\begin{quote}\nQ\n\\end{quote}", {"open quote", "text: Q", "close"}},
      {"\\begin{minipage}[b]{\\linewidth}\\raggedright\nStation\n\\end{minipage}", {"paragraph: Station"}},
      {"\\begin{minipage}[t][2cm][b]{3in}Box\\end{minipage}", {"paragraph: Box"}},
      {"\\begin{quote}A\\begin{itemize}\\item x\\end{itemize}B\\end{quote}",
       {"open quote", "text: A", "open itemize", "open item", "text: x", "close", "close", "paragraph: B", "close"}},
      {"\\begin{quotation}Q\\end{quotation}", {"open quote", "text: Q", "close"}},
      {"\\begin{itemize}\n\\item A\n\\item B\n\\end{itemize}",
       {"open itemize", "open item", "text: A", "close", "open item", "text: B", "close", "close"}},
      {"\\begin{enumerate}\\item A\\end{enumerate}", {"open enumerate 1", "open item", "text: A", "close", "close"}},
      {"\\begin{quote}\\item x\\end{quote}", {"open quote", "open item", "text: x", "close", "close"}},
      {"\\begin{itemize}\\item a\n\\section{S}", {"open itemize", "open item", "text: a", "close", "close",
                                                   "heading 3: S"}},
      {"\\begin{quote}a\\end{itemize}b\\end{quote}", {"open quote", "text: a", "text: b", "close"}},
      // An environment that never ends is its \\begin as text, and reading goes on.
      {"a\n\n\\begin{titlepage}\nrest\n\nmore", {"paragraph: a", "paragraph: \\begin{titlepage} rest", "paragraph: more"}},
      {"\\begin{center}x\\end{center} y", {"paragraph: x y"}},
      {"\\begin{document}x\\end{document}", {"paragraph: x"}},
      {"a\\begin{verbatim}\n  x \\emph{y}\n\n z\n\\end{verbatim}b",
       {"paragraph: a", "verbatim:   x \\emph{y}\n\n z", "paragraph: b"}},
      {"\\begin{verbatim}\nrest\n", {"paragraph: \\begin{verbatim} rest"}},
      {"\\begin{verse}\nOne\\\\\nTwo\n \nThree\\\\\n\nFour\n\\end{verse}", {"verse [One / Two Three] [Four]"}},
      {"\\begin{verse}\n\n\\end{verse}", {"verse"}},
      // A verse line's note goes on with the document's numbering.
      {"a\\footnote{x}\n\n\\begin{verse}\nLine\\footnote{y}\\\\\n\\end{verse}",
       {"paragraph: a", "callout footnote 1", "verse [Line]", "callout footnote 2", "open footnote 1",
        "paragraph: x", "close", "open footnote 2", "paragraph: y", "close"}},
      {"\\bibitem[K]{k} Text", {"paragraph: [K]k Text"}},
      {"\\begin{thebibliography}{9}\n\\bibitem{k1} First.\n\\bibitem{k2} Second.\n\\end{thebibliography}\nAfter",
       {"bib k1: First.", "bib k2: Second.", "paragraph: After"}},
  });
}

TEST(LatexEnvironments, TablesWithTheirCaptions) {
  expect_drafts({
      {"\\begin{tabular}{|l|r|}\\hline a & 1 \\\\ \\hline b & \\emph{2} \\\\ \\hline\n\\end{tabular}",
       {"table: a | 1 / b | 2"}},
      {"Before.\n\\begin{table}[h]\n\\centering\n\\caption{Sizes of \\emph{things}}\\label{t}\n"
       "\\begin{tabular}{p{2cm}c}\n\\toprule Name & Size \\\\ \\midrule x & {1 & 2} \\\\[2pt]\n\\bottomrule\n"
       "\\end{tabular}\n\\end{table}\nAfter.",
       {"paragraph: Before.", "table [Sizes of things]: Name | Size / x | 1 & 2", "anchor t", "paragraph: After."}},
      {"\\begin{tabular*}{\\textwidth}{ll} a \\& b & c\\end{tabular*}", {"table: a & b | c"}},
      {"\\begin{table}\\caption{Lonely}\\end{table}", {"paragraph: Lonely"}},
      // The caption below the tabular is the table's too; the float's other text stays, a paragraph apart.
      {"\\begin{table}\\begin{tabular}{l}x\\end{tabular}\\caption{Under\\footnote{n}}\nSource: us.\\end{table}",
       {"table [Under]: x", "callout footnote 1", "paragraph: Source: us.", "open footnote 1", "paragraph: n",
        "close"}},
      // A \\caption in a comment is no caption.
      {"\\begin{table}% \\caption{Old}\n\\begin{tabular}{l}x\\end{tabular}\\end{table}", {"table: x"}},
      // pandoc's longtable: the caption row, the first head as the header, the repeated head dropped.
      {"\\begin{longtable}[]{@{}ll@{}}\n\\caption{Sizes}\\tabularnewline\n\\toprule\nName & Size \\\\\n"
       "\\midrule\n\\endfirsthead\n\\toprule\nName & Size \\\\\n\\midrule\n\\endhead\na & 1 \\\\\n"
       "\\bottomrule\n\\end{longtable}",
       {"table [Sizes] head Name Size: a | 1"}},
      {"x \\begin{tabular}{ll} a & b", {"paragraph: x \\begin{tabular}ll a & b"}},  // never closed
      // A cell's note is a note, numbered on with the document's; its call-out stands in the cell, and a
      // head that calls one is a row.
      {"a\\footnote{one}\n\n\\begin{longtable}[]{@{}ll@{}}\n\\toprule\nName & Size \\\\\n\\midrule\n\\endhead\n"
       "Skiff\\footnote{two} & 1 \\\\\n\\bottomrule\n\\end{longtable}\n\nb\\footnote{three}",
       {"paragraph: a", "callout footnote 1", "table head Name Size: Skiff ^2 | 1", "paragraph: b", "callout footnote 3",
        "open footnote 1", "paragraph: one", "close", "open footnote 2", "paragraph: two", "close", "open footnote 3",
        "paragraph: three", "close"}},
      {"\\begin{tabular}{ll} Name\\footnote{n} & Size \\\\ \\hline x & 1 \\end{tabular}",
       {"table: Name ^1 | Size / x | 1", "open footnote 1", "paragraph: n", "close"}},
      // A minipage's width is layout, not words; its notes are the document's.
      {"\\begin{minipage}[t]{0.5\\textwidth}\nIn the box.\\footnote{m}\n\\end{minipage}",
       {"paragraph: In the box.", "callout footnote 1", "open footnote 1", "paragraph: m", "close"}},
      // A short-verb file: the titlepage's \\begin is verbatim text, and the rest reads on.
      {"\\MakeShortVerb{\\|}\nUse |\\begin{titlepage}| first.\n\n\\section{Next}\nMore.",
       {"paragraph: Use |\\begin{titlepage}| first.", "heading 3: Next", "paragraph: More."}},
  });
}

// "\\emph{" `levels` times around "deep".
std::string nested_emphasis(int levels) {
  std::string text;
  for (int level = 0; level < levels; ++level) text += "\\emph{";
  return text + "deep" + std::string(static_cast<std::size_t>(levels), '}');
}

TEST(LatexMacros, ExpandedWithTheirArgumentsAndBounded) {
  expect_drafts({
      {"\\newcommand{\\pkg}{nilvo}Use \\pkg\\ today.", {"paragraph: Use nilvo today."}},
      {"\\newcommand\\greet[2]{Hello #1 and #2}\\greet{Ann}{Bo}.", {"paragraph: Hello Ann and Bo."}},
      {"\\newcommand{\\opt}[2][sir]{#1 #2}\\opt{Ann}, \\opt[dr]{Bo}", {"paragraph: sir Ann, dr Bo"}},
      {"\\def\\twice#1{#1#1}\\twice{ab} \\twice x", {"paragraph: abab xx"}},
      {"\\newcommand{\\a}{one}\\renewcommand{\\a}{two}\\providecommand{\\a}{three}\\a",
       {"paragraph: two"}},
      {"\\newcommand{\\note}[1]{\\footnote{#1}}Text\\note{Said.}",
       {"paragraph: Text", "callout footnote 1", "open footnote 1", "paragraph: Said.", "close"}},
      {"\\newcommand{\\bold}[1]{\\textbf{#1}}\\emph{\\bold{in}}", {"paragraph: in"}},
      {"\\def\\hash{a##b}\\hash", {"paragraph: a#b"}},
      {"\\newcommand{\\x}{y}\\let\\z\\x\\z", {"paragraph: y"}},
      // Cut short: definitions and uses at the end of the source.
      {"\\newcommand{\\a}[2]{#1-#2}x \\a{1}", {"paragraph: x 1-"}},
      {"\\newcommand{\\a}[2]{#1-#2}x \\a", {"paragraph: x -"}},
      {"x\\def\\y", {"paragraph: x"}},
      {"x\\newcommand", {"paragraph: x"}},
      {"x\\let", {"paragraph: x"}},
      {"x\\let\\a", {"paragraph: x"}},
      {"\\newcommand{\\v}{\\begin{verbatim}}\\v rest", {"paragraph: \\begin{verbatim} rest"}},
      {"\\def\\loop{\\loop}\\loop", {"error: line 1: macro \\loop expands inside itself more than 64 levels deep"}},
      {"\\def\\b{\\b\\b}x\\b", {"error: line 1: macro \\b expands inside itself more than 64 levels deep"}},
      // The line is the outermost call's, an argument read inline included.
      {"x\n\n\\def\\loop{\\loop}\n\\emph{a \\loop}",
       {"error: line 4: macro \\loop expands inside itself more than 64 levels deep"}},
      {"\\newcommand{\\two}{\\one}\\def\\one{\\one}\nx\n\\two",
       {"error: line 3: macro \\one expands inside itself more than 64 levels deep"}},
      // A macro that calls itself, twice, inside an argument of another command:
      // the argument's depth is the macro's, refused at once, not read as raw
      // words at the depth bound while the calls double level by level.
      {"\\newcommand{\\bold}[]{\\t{\\bold{}\\bold}}\\t{\\bold",
       {"error: line 1: macro \\bold expands inside itself more than 64 levels deep"}},
      {"x\n\\newcommand{\\w}[1]{\\emph{#1 \\w{a}\\w{b}\\w{c}}}\n\nSee \\textbf{\\footnote{\\w{z}}}.",
       {"error: line 4: macro \\w expands inside itself more than 64 levels deep"}},
      // Arguments nested past the bound outside any macro keep their raw words.
      {nested_emphasis(70), {"paragraph: \\emph\\emph\\emph\\emph\\emphdeep"}},
  });
  // Calls that double at every level without text: the count of expansions
  // ends them long before their bytes would.
  std::string calls = "\\def\\la{}";
  for (char level = 'b'; level <= 'z'; ++level)
    calls += std::string("\\def\\l") + level + "{\\l" + static_cast<char>(level - 1) + "\\l" +
             static_cast<char>(level - 1) + "}";
  calls += "\n\\lz";
  const Lines counted = draft_lines(calls);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_TRUE(counted[0].starts_with("error: line 2: macro expansion passes 1048576 expansions (at \\l")) << counted[0];
  // Each level doubles the text: the byte bound ends it before the depth bound.
  std::string doubling = "\\def\\m0{" + std::string(1024, 'x') + "}";
  for (int level = 1; level <= 20; ++level)
    doubling += "\\def\\m" + std::string(1, static_cast<char>('a' + level)) + "{\\m" +
                std::string(1, static_cast<char>(level == 1 ? '0' : 'a' + level - 1)) + "\\m" +
                std::string(1, static_cast<char>(level == 1 ? '0' : 'a' + level - 1)) + "}";
  doubling += "\\mu";
  const Lines grown = draft_lines(doubling);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(grown[0].starts_with("error: line 1: macro expansion passes 64 MiB (at \\m")) << grown[0];
}

TEST(LatexPreamble, SettingsNeverReachTheText) {
  expect_drafts({
      {"\\documentclass[12pt,%\n  a4paper]%\n{article}\n\\usepackage{amsmath}\n\\geometry{left=2cm}\n"
       "\\DeclareMathOperator{\\sgn}{sgn}\nstray words\n\\title{The Title}\n\\newcommand{\\me}{Ann}\n"
       "\\begin{document}\n\\maketitle\nBy \\me.\n\\end{document}",
       {"paragraph: The Title", "paragraph: By Ann."}},
      // Without \\begin{document} the whole source is the document.
      {"\\documentclass{article}\nJust text.", {"paragraph: Just text."}},
      {"\\documentclass{article}\n% then \\begin{document}\nJust text.", {"paragraph: Just text."}},
      {"\\documentclass{article}\n50\\% off \\begin{document}\nBody.", {"paragraph: Body."}},
      {"\\DeclareMathOperator*{\\argmax}{arg\\,max} body", {"paragraph: body"}},
  });
}

// A float is read where it stands: its caption a paragraph of its own (the short form left out), its notes
// called from the caption, the paragraphs around it apart; its end found outside comments.
TEST(LatexEnvironments, FiguresKeepTheirCaptions) {
  expect_drafts({
      {"a \\begin{figure}\\caption{C}\\end{figure} b", {"paragraph: a", "paragraph: C", "paragraph: b"}},
      {"Before\n\\begin{figure}[htbp]\n\\centering\n\\includegraphics{lamp.png}\n"
       "\\caption[Lamp house photo]{Lamp house\\footnotemark{} photo}\n\\end{figure}\n"
       "\\footnotetext{The lamp note.}\nafter.",
       {"paragraph: Before", "paragraph: Lamp house photo", "callout footnote 1", "paragraph: after.",
        "open footnote 1", "paragraph: The lamp note.", "close"}},
      {"\\begin{figure*}\\captionof{figure}[s]{Long}\\end{figure*}", {"paragraph: Long"}},
      {"\\begin{figure}% \\end{figure} not yet\nIn it.\\caption{C}\\end{figure}", {"paragraph: In it.", "paragraph: C"}},
      {"\\begin{itemize}\\item x\\begin{figure}\\caption{C}\\end{figure}\\end{itemize}",
       {"open itemize", "open item", "text: x", "text: C", "close", "close"}},
      {"\\begin{table}\\begin{table}x\\end{table}y\\end{table}", {"paragraph: x", "paragraph: y"}},
  });
}

// Every brace and bracket scan steps over comments and \\verb: a brace there pairs with nothing.
TEST(LatexScan, BracesInCommentsAndVerbatimPairWithNothing) {
  expect_drafts({
      {"\\newcommand*{\\X}{%\n% \\begin{macrocode]\n}\nBefore.\n\nAfter.", {"paragraph: Before.", "paragraph: After."}},
      {"\\emph{a % }\nb} c", {"paragraph: a b c"}},
      {"\\emph{a \\verb|}| b} c", {"paragraph: a } b c"}},
      {"\\section[x % ]\n]{T} d", {"heading 3: T", "paragraph: d"}},
      {"\\begin{tabular}{l}a % & b \\\\\nc\\end{tabular}", {"table: a c"}},
      {"\\begin{verse}\nOne % \\\\ still\nTwo\n\\end{verse}", {"verse [One Two]"}},
      {"\\author{A % \\and B\n\\and C}x", {"paragraph: x"}},
      // A \\begin{document} in a comment begins nothing: the text is no preamble.
      {"\\documentclass{article}\n% \\begin{document}\nText.", {"paragraph: Text."}},
  });
}

TEST(LatexCommands, LinkTargetsAreNoText) {
  // pandoc's LaTeX writes a \\hypertarget around each heading, its \\label beside.
  expect_drafts({
      {"\\hypertarget{harbour-log}{%\n\\section{Harbour log}\\label{harbour-log}}\n\nThe tide.\n",
       {"heading 3: Harbour log", "anchor-name harbour-log", "paragraph: The tide."}},
      {"See \\protect\\hyperlink{triagers}{Triagers} now.", {"paragraph: See Triagers now.", "ref internal triagers: Triagers"}},
      {"\\hyperref[sec:a]{Section \\emph{A}}", {"paragraph: Section A", "ref internal sec:a: Section A"}},
      {"\\hyperref{http://x.org}{c}{n}{Site}", {"paragraph: Site", "ref external http://x.org: Site"}},
      {"\\hypertarget{x}{Text} and \\href{http://a.b}{Site}", {"paragraph: Text and Site", "ref external http://a.b: Site"}},
      {"\\url{http://a.b/c}", {"paragraph: http://a.b/c", "ref external http://a.b/c: http://a.b/c"}},
  });
}

// \title and \author name the document: its title and every author, \and parting the names.
TEST(LatexMetadata, TitleAndAuthors) {
  auto model = latex_text(
      "\\documentclass{article}\n\\title{Harbour \\emph{Notes}}\n\\author{Ada Keeper \\and Bram\n Tidewell}\n"
      "\\author[x]{Cy \\andersen}\n\\title{Second}\n\\begin{document}\n\\maketitle\nBody.\n\\end{document}");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->metadata.title, "Harbour Notes");
  EXPECT_EQ(model->metadata.author, "Ada Keeper");
  std::vector<std::string> authors;
  for (const auto& [name, values] : model->metadata.entries)
    if (name == "author") authors = values;
  EXPECT_EQ(authors, (std::vector<std::string>{"Ada Keeper", "Bram Tidewell", "Cy"}));
  EXPECT_FALSE(latex_text("\\author{}Body.")->metadata.author);
}

TEST(LatexDepth, DeepArgumentsKeepTheirWords) {
  constexpr int levels = 10000;
  std::string source;
  for (int at = 0; at < levels; ++at) source += "\\emph{";
  source += "deep";
  source += std::string(levels, '}');
  const Lines draft = draft_lines(source);
  ASSERT_EQ(draft.size(), 1u);
  EXPECT_TRUE(draft[0].starts_with("paragraph: \\emph\\emph")) << draft[0].substr(0, 40);
  EXPECT_TRUE(draft[0].ends_with("\\emphdeep"));

  // A footnote nested under the bound still counts: the word of the note
  // reaches its body, and the text past the bound is kept raw.
  std::string notes = "x\\footnote{";
  for (std::size_t at = 0; at < latex_inline_depth + 4; ++at) notes += "\\textbf{";
  notes += "word" + std::string(latex_inline_depth + 5, '}');
  const Lines noted = draft_lines(notes);
  ASSERT_EQ(noted.size(), 5u);
  EXPECT_EQ(noted[1], "callout footnote 1");
  EXPECT_TRUE(noted[3].ends_with("\\textbfword")) << noted[3];

  // Environments and groups nest by counter and stack only.
  std::string quotes;
  for (int at = 0; at < levels; ++at) quotes += "\\begin{quote}{";
  quotes += "inner";
  const TextModel model = latex_text(quotes).value();
  EXPECT_GT(model.blocks.size(), static_cast<std::size_t>(levels));
}

}  // namespace
}  // namespace nilvo

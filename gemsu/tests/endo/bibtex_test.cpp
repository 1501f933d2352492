#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

std::string inline_texts(const InlineList& inlines) {
  std::string out;
  plain_inline_text(inlines, out);
  return out;
}

// key:type{name=value|name=value} per entry, or the error's display.
std::string entries(std::string_view text) {
  const auto document = import_bibliography_entries(text);
  if (!document) return "error: " + document.error().message();
  EXPECT_EQ(document->name, "fendoquestil");
  std::string out;
  for (const GemsuBlock& block : document->blocks) {
    const auto& entry = std::get<GemsuBlock::Simmere>(block.node);
    EXPECT_EQ(entry.symbol, "&");
    EXPECT_TRUE(entry.matches_brackets);
    EXPECT_FALSE(entry.episim.onym);
    EXPECT_TRUE(entry.hypograph.empty());
    EXPECT_EQ(entry.episim.genoses.size(), 1u);
    if (!out.empty()) out += ' ';
    out += inline_texts(entry.lemma) + ":" + entry.episim.genoses.at(0) + "{";
    for (std::size_t k = 0; k < entry.grammata.size(); ++k) {
      const auto& field = std::get<GemsuBlock::Simmere>(entry.grammata[k].node);
      EXPECT_EQ(field.symbol, ":");
      EXPECT_TRUE(field.episim.genoses.empty());
      EXPECT_EQ(field.grammata.size(), 1u);
      const auto& value = std::get<GemsuBlock::Paragraph>(field.grammata.at(0).node);
      out += (k ? "|" : "") + inline_texts(field.lemma) + "=" + inline_texts(value.inlines);
    }
    out += "}";
  }
  return out;
}

TEST(BibtexImport, EntriesAndValues) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \n\t\u3000", ""},
      {"@Article{Key1, Title = {The  {DNA}   story}, year = 2001}", "Key1:article{title=The {DNA} story|year=2001}"},
      {"@misc{q, note = \"a {\"} b\"}", "q:misc{note=a {\"} b}"},
      {"@misc{k}  @misc{k,}", "k:misc{} k:misc{}"},
      {"@misc{k, title = {}}", "k:misc{title=}"},
      {"@comment{ignored {nested} text}\n@book{b, title={X}}", "b:book{title=X}"},
      {"@comment anything here\n@book{b}", "b:book{}"},
      {"@book{ Müller2001 , author = {Müller, J.}}", "Müller2001:book{author=Müller, J.}"},
      {"@BOOK{x,,  ,TITLE=\"T\",title={U}}", "x:book{title=T|title=U}"},
      {"@misc{k, note = {line one\n\n   line two}}", "k:misc{note=line one line two}"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(entries(text), expected) << text;
}

// What BibTeX itself reads: text outside entries is a comment, @string
// macros expand (the month names built in), "#" joins pieces, and @comment
// and @preamble carry no entry.
TEST(BibtexImport, MacrosCommentsAndConcatenation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"% comment\n@book{b}", "b:book{}"},
      {"Any text here.\n@book{b}\nmore text @ in a comment", "error: bibtex import: expected `{` after @in (line 3, column 11)"},
      {"@book{b} é", "b:book{}"},
      {"\xC3(", ""},
      {"@string{cup = {Cambridge University Press}}\n@book{b, publisher = cup}",
       "b:book{publisher=Cambridge University Press}"},
      {"@String(dtv = \"DTV\")\n@book{b, publisher = dtv # { and Gruyter}}", "b:book{publisher=DTV and Gruyter}"},
      {"@string{a = \"x\"}\n@string{b = a # \"y\"}\n@misc{k, note = b}", "k:misc{note=xy}"},
      {"@article{k, month = jan # \"~1\"}", "k:article{month=January~1}"},
      {"@article{k, month = dec}", "k:article{month=December}"},
      {"@article{k, title = {A} # {B}}", "k:article{title=AB}"},
      {"@article{k, note = undefinedmacro}", "k:article{note=undefinedmacro}"},
      {"@misc{k, pages = 12-14}", "k:misc{pages=12-14}"},
      {"@comment{a} @comment {b {c}} @book{x}", "x:book{}"},
      {"@comment this line\n@book{x}", "x:book{}"},
      {"@Preamble{ \"\\newcommand{\\noop}[1]{}\" }\n@book{x}", "x:book{}"},
      {"@article(k, author = {A and B}, title+an:default = {=x})", "k:article{author=A and B|title+an:default==x}"},
      // A type is any identifier, and white space may stand between "@" and it.
      {"@fake-entry{k, note = {n}}\n@in2proceedings{j}", "k:fake-entry{note=n} j:in2proceedings{}"},
      {"@ article{a}\n@\n  book (b, title = {T})\n@\tmisc{c}", "a:article{} b:book{title=T} c:misc{}"},
      // A macro keeps the space it ends in when it is joined to more text.
      {"@string{ms = \"Marine \"}\n@string{full = ms # \"Science\"}\n@misc{k, journal = full, note = ms # {Life}}",
       "k:misc{journal=Marine Science|note=Marine Life}"},
      {"@misc{k, title = \"  A \" # { B  } # \" \"}", "k:misc{title=A B}"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(entries(text), expected) << text;
}

// Refusals stay for what is broken: an unclosed construct, a missing key or
// value. Each names the entry and where the fault stands.
TEST(BibtexImport, Refusals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"@book{, title={X}}", "@book entry without a citation key (line 1, column 1)"},
      {"@comment{open {", "unterminated @comment (line 1, column 1)"},
      {"@Preamble{open", "unterminated @preamble (line 1, column 1)"},
      {"@string{x = {open}", "unterminated @string{x} (line 1, column 1)"},
      {"@string{= {x}}", "malformed @string (line 1, column 1)"},
      {"@book", "expected `{` after @book (line 1, column 1)"},
      {"@article{k, month =", "missing value of `month` in @article{k} (line 1, column 20)"},
      {"@article{k, title {X}}", "field `title` without `=` in @article{k} (line 1, column 13)"},
      {"@article{k, title = {X}", "unterminated @article{k} (line 1, column 1)"},
      {"@book{a}\n\n  @article{k", "unterminated @article{k} (line 3, column 3)"},
      {"@article{k, title = {X", "unterminated braced value of `title` in @article{k} (line 1, column 21)"},
      {"@article{k, title = \"X {\"}", "unterminated quoted value of `title` in @article{k} (line 1, column 21)"},
      {"@article{k, title = \"X}", "unterminated quoted value of `title` in @article{k} (line 1, column 21)"},
      {"@article{k,\n  title = ,}", "unexpected `,` in the value of `title` in @article{k} (line 2, column 11)"},
      {"@comment{a} @comment {b {c}", "unterminated @comment (line 1, column 13)"},
      {"@string{x = {a}\n@book{b}", "unterminated @string{x} (line 1, column 1)"},
      // A key is one word: a field after it without the comma is refused, not
      // read as more of the key.
      {"@book{k0, title = {a}}\n@book{k1 title = \"x\"}", "missing `,` after the key of @book{k1} (line 2, column 9)"},
      {"@misc{k1\n  title = {x}}", "missing `,` after the key of @misc{k1} (line 1, column 9)"},
      {"@misc{k1=x}", "missing `,` after the key of @misc{k1} (line 1, column 9)"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(entries(text), "error: bibtex import: " + std::string(message)) << text;
}

// A macro may name another twice: doubling strings would write far more
// than the text holds, so the expansion is bounded by the text's size.
TEST(BibtexImport, MacroExpansionIsBounded) {
  std::string text = "@string{m0 = {abcdefgh}}\n";
  for (int k = 1; k <= 40; ++k)
    text += "@string{m" + std::to_string(k) + " = m" + std::to_string(k - 1) + " # m" + std::to_string(k - 1) + "}\n";
  const std::string result = entries(text + "@misc{k, note = m40}");
  EXPECT_TRUE(result.starts_with("error: bibtex import: macros expand past 64 times "
                                 "the text's size (at `m"))
      << result.substr(0, 200);
  // A few doublings stay well inside the bound.
  EXPECT_EQ(entries("@string{a = {ab}}\n@string{b = a # a}\n@misc{k, note = b # b}"), "k:misc{note=abababab}");
}

// Braces are counted, not followed by recursion: a million openers read to
// the end of the text and fail there.
TEST(BibtexImport, DeepBraces) {
  const std::string deep(1000000, '{');
  EXPECT_EQ(entries("@article{k, title = " + deep),
            "error: bibtex import: unterminated braced value of `title` in @article{k} (line 1, column 21)");
  EXPECT_EQ(entries("@comment" + deep), "error: bibtex import: unterminated @comment (line 1, column 1)");
  EXPECT_EQ(entries("@misc{k, note = " + deep + std::string(1000000, '}') + "}"),
            "k:misc{note=" + deep.substr(1) + std::string(999999, '}') + "}");
}

// pandoc's BibTeX writer, fed a CSL JSON file of the test tree.
TEST(BibtexImport, PandocBibtexFromCslJson) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const std::string bib = test::run_tool("pandoc -f csljson -t bibtex " NILVO_SOURCE_DIR
                                         "/gemsu/tests/endo/data/bibtex_refs.json");
  EXPECT_EQ(entries(bib),
            "doe2001:article{author=Doe, Jane and Roe, Richard|title=The {DNA} Story|journal=Journal of Tests|"
            "volume=12|number=3|pages=1-9|year=2001} "
            "roe1999:book{author=Roe, Richard|publisher=Press|title=A {Book}|year=1999|month=mar|address=Ville} "
            "smith2010:incollection{author=Smith, Ann|editor=Ede, Ed|publisher=Press|title=A Chapter|"
            "booktitle=The collection|pages=5-7|year=2010}");
  // A hand-written month macro, the form pandoc's reader also accepts, is its month's name.
  EXPECT_EQ(entries("@book{roe1999, month = mar}"), "roe1999:book{month=March}");
}

}  // namespace
}  // namespace nilvo::gemsu

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

using test::dump_result;

TEST(OrgImport, Blocks) {
  const std::pair<std::string, std::string> cases[] = {
      {"*bold* text", "P[*('bold') ' text']"},
      {"** Two\n****** deep", "P[##('Two')] P['****** deep']"},
      // Title, authors and date are the document's, whatever the keyword's case;
      // pandoc writes several authors on one line.
      {"#+Title: x\n#+TITLE:\n#+author: Ann Author; Bo *Writer*\n#+DATE: 2021-05-04",
       "P[=('x')] P[=:('Ann Author')] P[=:('Bo ' *('Writer'))] P[=-('2021-05-04')]"},
      {"#+begin_src lua :results output\nprint(1)\n#+end_src", "V:lua`print(1)`"},
      {"#+BEGIN_EXAMPLE\n  a\n\nb\n#+END_EXAMPLE", "V`  a\n\nb`"},
      {"#+BEGIN_QUOTE\nouter\n#+BEGIN_QUOTE\ninner\n#+END_QUOTE\n#+END_QUOTE\nafter",
       ">/f0(P['outer'] >/f0(P['inner'])) P['after']"},
      {"#+BEGIN_VERSE\na\n  *b*\n\n\nc\n#+END_VERSE", "S~['a' / '  ' *('b')]['c']"},
      {"| a | b |\n  |---+---|\ntext", "S|['| a | b |' / '|---+---|'] P['text']"},
      // A table line's note calls are deixes, the rest its text as written.
      {"| [fn:6] | black[fn:x]y | [fn:a-b] [fn:] |", "S|['| ' ^6 ' | black' ^x 'y | [fn:a-b] [fn:] |']"},
      {"[[file:x.png]]\n[[file:x.png]] text", "M(x.png) P[><('file:x.png') ' text']"},
      // A definition runs on to the next definition, heading or two blank lines, as Org has it.
      {"[fn:1] Note\n  more\n[fn:a-b] x", "^#1(P['Note more [fn:a-b] x'])"},
      {"[fn:1] Note\n\n  - a\n\n  #+begin_example\n  x\n  #+end_example\n[fn:2] Next\n\n\nAfter",
       "^#1(P['Note'] -(P['a']) V`x`) ^#2(P['Next']) P['After']"},
      {"- term :: text\n- a\n  b\n- c\n  - d", "::{'term'}(P['text']) -(P['a b']) -(P['c'] -(P['d']))"},
      // Items indented under an item are its nested list, as deep as they go; back at its indent the list goes on.
      {"- a\n  - b\n    - c\n  - d\n- e", "-(P['a'] -(P['b'] -(P['c'])) -(P['d'])) -(P['e'])"},
      {"1. [@7] seven\n   - x\n2. eight", ".=7(P['seven'] -(P['x'])) .(P['eight'])"},
      {"2) two\n3. three", ".=2(P['two']) .(P['three'])"},
      // Special blocks read their content; export and comment blocks and drawers carry none.
      {"#+BEGIN_lemma\nA /b/.\n#+END_lemma", "D(P['A ' /('b') '.'])"},
      {"#+BEGIN_CENTER\nx\n#+END_CENTER\ny", "D(P['x']) P['y']"},
      {"#+begin_html\n<p>x</p>\n#+end_html\n#+BEGIN_EXPORT latex\n\\x\n#+END_EXPORT\ny", "P['y']"},
      {"* H\n:PROPERTIES:\n:ID: 12\n:END:\nText.", "P[#('H')] P['Text.']"},
      {"text\n#+END_SRC", "P['text']"},
      {"#+caption: Sizes\n| a | b |\n\n#+CAPTION: A picture\n[[file:x.png]]",
       "S|{'Sizes'}['| a | b |'] M(x.png) P['A picture']"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(import_org(text)), expected) << text;
  EXPECT_EQ(import_org("x")->name, "gv-org");
  // Blocks nested in a block read the same whatever the file's line ends.
  const std::string nested = "#+BEGIN_QUOTE\nSaid:\n#+BEGIN_SRC sh\nls -l\n\nwc\n#+END_SRC\n- one\n- two\n#+END_QUOTE\nAfter.\n";
  std::string crlf;
  for (char c : nested) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(dump_result(import_org(crlf)), dump_result(import_org(nested)));
  EXPECT_NE(dump_result(import_org(nested)).find("ls -l\n\nwc"), std::string::npos) << dump_result(import_org(nested));
}

TEST(OrgImport, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"#+BEGIN_SRC\nx", "org import: unterminated #+BEGIN_SRC (line 1, column 1)"},
      {"#+BEGIN_QUOTE\n#+BEGIN_QUOTE\nx\n#+END_QUOTE", "org import: unterminated #+BEGIN_QUOTE (line 1, column 1)"},
      {"* Head\n\n#+begin_example\nx", "org import: unterminated #+BEGIN_EXAMPLE (line 3, column 1)"},
      {"#+BEGIN_QUOTE\n#+BEGIN_CENTER\n#+END_QUOTE", "org import: unterminated #+BEGIN_CENTER (line 2, column 1)"},
      // Lines that end in CR LF: the inner reading's refusal still names its line.
      {"* A\r\n\r\n#+BEGIN_QUOTE\r\ntext\r\n#+BEGIN_CENTER\r\nx\r\n#+END_QUOTE\r\n",
       "org import: unterminated #+BEGIN_CENTER (line 5, column 1)"},
      {"#+BEGIN_lemma\nx", "org import: unterminated #+BEGIN_LEMMA (line 1, column 1)"},
  };
  for (const auto& [text, message] : cases) {
    auto imported = import_org(text);
    ASSERT_FALSE(imported) << text;
    EXPECT_EQ(imported.error().kind().variant_name(), "Other");
    EXPECT_EQ(imported.error().message(), message);
  }
  std::string quotes;
  for (int k = 0; k < 64; ++k) quotes += "#+BEGIN_QUOTE\n";
  for (int k = 0; k < 64; ++k) quotes += "#+END_QUOTE\n";
  EXPECT_EQ(dump_result(import_org(quotes)),
            "error: org import: nesting deeper than 64 levels");
  EXPECT_EQ(import_depth(), 0u);
}

TEST(OrgInlines, Forms) {
  const std::pair<std::string, std::string> cases[] = {
      {"*a /b/ c*", "*('a ' /('b') ' c')"},
      {"=*x*= ~y~", "`*x*` ' ' `y`"},
      {"a*b*c", "'a*b*c'"},
      {"[[file:x][the x]]", "'the x' ' (' ><('file:x') ')'"},
      // A description is Org of its own, a note's call or brackets in it too.
      {"[[https://x][linked /y/[fn:1]]] z", "'linked ' /('y') ^1 ' (' ><('https://x') ')' ' z'"},
      {"[[u][a [b] c]]", "'a [b] c' ' (' ><('u') ')'"},
      {"[[x]] [[]] [[a]b]]", "><('x') ' ' ><('') ' [[a]b]]'"},
      {"<<t1>> <<a b>> <<<t>>>", "<<t1>> ' <<a b>> <<<t>>>'"},
      {"[fn:12] [fn:a_b] [fn:]", "^12 ' [fn:a_b] [fn:]'"},
      {"\\*x*", "'\\*x*'"},
      {"_u_ +s+", "_('u') ' ' +('s')"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dump_result(read_org_inlines(text)), expected) << text;
}

TEST(OrgInlines, ManyOpenTargetsReadOnce) {
  std::string text;
  for (int k = 0; k < 30000; ++k) text += "<<a";
  text += ">>";
  auto read = read_org_inlines(text);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ(test::dump((*read)[1]), "<<a>>");
}

}  // namespace
}  // namespace nilvo::gemsu

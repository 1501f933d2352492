// The C++ reader of the case files: a case it misreads would pass or fail for
// the wrong reason, and a malformed file must be refused as the Python reader
// refuses it.

#include "nilvo-open/tests/cases/case_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {
namespace {

// The blank line inside "input" is kept because an indented line follows it; the one before
// "lines:" ends the block, as the next line with text is not indented.
TEST(CaseFile, BlocksInlineValuesAndComments) {
  const std::string text =
      "# a comment\n"
      "=== first\n"
      "query: /a\n"
      "format: json\n"
      "input:\n"
      "  {\"a\":\n"
      "\n"
      "     1}\n"
      "\n"
      "lines:\n"
      "  1\n"
      "   two\n"
      "=== second\n"
      "attr: __version__\n"
      "text:\n"
      "  a\n"
      "  b\n";
  // "x.case" need not exist: the path only labels messages and anchors "input-file", which no case
  // here uses.
  auto cases = read_cases_text(text, "x.case");
  ASSERT_TRUE(cases) << cases.error();
  ASSERT_EQ(cases->size(), 2u);
  const Case& first = (*cases)[0];
  EXPECT_EQ(first.name, "first");
  // Lines count from 1 and the comment takes the first, so the "===" line is the second.
  EXPECT_EQ(first.line, 2u);
  // Two spaces of indent are removed and the rest is content: five spaces before "1}" leave three.
  // Each block line gets a newline back, the blank one included.
  EXPECT_EQ(case_input_text(first), "{\"a\":\n\n   1}\n");
  EXPECT_EQ(first.expected_lines(), (std::vector<std::string>{"1", " two"}));
  // An inline value comes back without a newline, unlike a block.
  EXPECT_EQ(first.text_of("query"), "/a");
  EXPECT_EQ((*cases)[1].text_of("text"), "a\nb\n");
  // A case that expects "text" has no expected lines; the reader does not split the text into
  // them.
  EXPECT_EQ((*cases)[1].expected_lines(), std::nullopt);
}

TEST(CaseFile, InlineLinesCarriageReturnsAndPaddedNames) {
  // One inline line is a list of one; "\r\n" and "\r" end lines as in Python;
  // names and values are stripped, a non-breaking space too.
  auto cases =
      read_cases_text(case_file::universal_newlines("===  padded \xc2\xa0\r\nattr: x \rlines:  one\r\n"), "y.case");
  // read_cases_text splits at "\n" only, so the test converts the line ends first, as read_text
  // does for a file on disk. The bytes c2 a0 in the name are the non-breaking space in UTF-8.
  ASSERT_TRUE(cases) << cases.error();
  ASSERT_EQ(cases->size(), 1u);
  EXPECT_EQ((*cases)[0].name, "padded");
  EXPECT_EQ((*cases)[0].text_of("attr"), "x");
  EXPECT_EQ((*cases)[0].expected_lines(), (std::vector<std::string>{"one"}));
}

TEST(CaseFile, MalformedCasesAreRefusedWithThePythonReadersWords) {
  // Written out by hand and not taken from keys_text(), so a change to kCaseKeys or its order
  // fails here until this list is changed as well.
  const std::string keys =
      "['attr', 'copy', 'env', 'error', 'file', 'format', 'input', 'input-file', 'lines', 'link', 'options', "
      "'query', 'service', 'setup', 'target', 'text', 'translate']";
  struct Row {
    const char* body;
    std::string message;
  };
  // Two forms of message appear. "bad.case:3: ..." comes from reading and gives the faulty line;
  // "bad.case:1 (c): ..." comes from check() and gives the line of the case's "===" and its name.
  // check() returns at the first rule broken, so a row with several faults pins the order of its
  // tests. A link target is resolved from the link's own directory: "d/a -> ../../b" reaches
  // "../b", which is outside.
  const Row rows[] = {
      {"query: /a\n", "bad.case:1: text before the first '=== name' line"},
      {"=== c\nquery: /a\nlines: 1\n", "bad.case:1 (c): a query needs 'format' and one of 'input' or 'input-file'"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\ninput-file: f\nlines: 1\n",
       "bad.case:1 (c): a query needs 'format' and one of 'input' or 'input-file'"},
      {"=== c\nattr: x\n", "bad.case:1 (c): give exactly one of 'lines', 'text' or 'error'"},
      {"=== c\nattr: x\ntext: 1\nerror: E: m\n", "bad.case:1 (c): give exactly one of 'lines', 'text' or 'error'"},
      {"=== c\nattr: x\nattr: y\ntext: 1\n", "bad.case:3: 'attr' given twice"},
      {"=== c\nattr: x\nexpect: 1\n", "bad.case:3: expected one of " + keys + " followed by ':'"},
      {"=== c\nattr x\n", "bad.case:2: expected one of " + keys + " followed by ':'"},
      {"=== c\nquery: /a\ntext: 1\n=== d\ntext: 2\n",
       "bad.case:1 (c): a query needs 'format' and one of 'input' or 'input-file'"},
      {"=== c\ntext: 1\n", "bad.case:1 (c): give either 'query' or 'attr'"},
      // A parse fault later in the file is found before any case is checked.
      {"=== c\ntext: 1\n=== d\nbogus: 1\n", "bad.case:4: expected one of " + keys + " followed by ':'"},
      // Target cases: the opener's text replaces format and input, and files
      // and options go only with it.
      {"=== c\nquery: /a\ntarget: a.json\nformat: json\nlines: 1\n",
       "bad.case:1 (c): a 'target' takes no 'format', 'input' or 'input-file'"},
      {"=== c\nquery: /a\ntarget: a.json\ninput-file: a.json\nlines: 1\n",
       "bad.case:1 (c): a 'target' takes no 'format', 'input' or 'input-file'"},
      {"=== c\nattr: x\ntarget: a.json\nlines: 1\n", "bad.case:1 (c): a 'target' needs a 'query'"},
      {"=== c\nattr: x\ntranslate: sql\nlines: 1\n", "bad.case:1 (c): a 'translate' needs a 'query'"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\nfile: a.json\nlines: 1\n",
       "bad.case:1 (c): 'file', 'copy', 'link' and 'options' need a 'target'"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\noptions: graft\nlines: 1\n",
       "bad.case:1 (c): 'file', 'copy', 'link' and 'options' need a 'target'"},
      {"=== c\nquery: /a\ntarget: a\nfile:\n  x\nlines: 1\n", "bad.case:4: 'file' needs a name"},
      {"=== c\nquery: /a\ntarget: a\nfile: a\nfile: a\nlines: 1\n", "bad.case:5: file 'a' given twice"},
      {"=== c\nquery: /a\ntarget: a\nfile: ../a\nlines: 1\n",
       "bad.case:1 (c): file '../a' must stay inside the case's directory"},
      {"=== c\nquery: /a\ntarget: a\nfile: /tmp/a\nlines: 1\n",
       "bad.case:1 (c): file '/tmp/a' must stay inside the case's directory"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\ncopy: a.db\nlines: 1\n",
       "bad.case:1 (c): 'file', 'copy', 'link' and 'options' need a 'target'"},
      {"=== c\nquery: /a\ntarget: a\ncopy:\nlines: 1\n", "bad.case:4: 'copy' needs a path"},
      {"=== c\nquery: /a\ntarget: a\nfile: a\ncopy: a\nlines: 1\n", "bad.case:5: file 'a' given twice"},
      {"=== c\nquery: /a\ntarget: a\ncopy: a\nfile: a\nlines: 1\n", "bad.case:5: file 'a' given twice"},
      {"=== c\nquery: /a\ntarget: a\ncopy: d/../../a\nlines: 1\n",
       "bad.case:1 (c): file 'd/../../a' must stay inside the case's directory"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\nlink: a -> b\nlines: 1\n",
       "bad.case:1 (c): 'file', 'copy', 'link' and 'options' need a 'target'"},
      {"=== c\nquery: /a\ntarget: a\nlink: a b\nlines: 1\n", "bad.case:4: 'link' needs 'NAME -> TARGET'"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\nsetup:\n  true\nlines: 1\n",
       "bad.case:1 (c): 'setup' and 'env' need a 'target'"},
      {"=== c\nquery: /a\nformat: json\ninput: {}\nenv: A=1\nlines: 1\n",
       "bad.case:1 (c): 'setup' and 'env' need a 'target'"},
      {"=== c\nquery: /a\ntarget: a\nenv: A\nlines: 1\n", "bad.case:4: 'env' needs 'NAME=VALUE'"},
      {"=== c\nquery: /a\ntarget: a\nenv: =1\nlines: 1\n", "bad.case:4: 'env' needs 'NAME=VALUE'"},
      {"=== c\nquery: /a\ntarget: a\nlink: -> b\nlines: 1\n", "bad.case:4: 'link' needs 'NAME -> TARGET'"},
      {"=== c\nquery: /a\ntarget: a\nfile: a\nlink: a -> b\nlines: 1\n", "bad.case:5: file 'a' given twice"},
      {"=== c\nquery: /a\ntarget: a\nlink: ../a -> b\nlines: 1\n",
       "bad.case:1 (c): file '../a' must stay inside the case's directory"},
      {"=== c\nquery: /a\ntarget: a\nlink: d/a -> ../../b\nlines: 1\n",
       "bad.case:1 (c): link 'd/a' must point inside the case's directory"},
      {"=== c\nquery: /a\ntarget: a\nlink: a -> /etc\nlines: 1\n",
       "bad.case:1 (c): link 'a' must point inside the case's directory"},
      {"=== c\nquery: /a\ntarget: a\noptions: graft, deep\nlines: 1\n",
       "bad.case:1 (c): bad option 'deep': give graft, no_graft or descend, alone or =true/=false"},
      {"=== c\nquery: /a\ntarget: a\noptions: graft=yes\nlines: 1\n",
       "bad.case:1 (c): bad option 'graft=yes': give graft, no_graft or descend, alone or =true/=false"},
      // A service serves a target, named by a path from the repository's top.
      {"=== c\nquery: /a\nformat: json\ninput: {}\nservice: s.py\nlines: 1\n",
       "bad.case:1 (c): a 'service' needs a 'target'"},
      {"=== c\nquery: /a\ntarget: a\nservice:\n  s.py\nlines: 1\n", "bad.case:1 (c): a 'service' is one line"},
      {"=== c\nquery: /a\ntarget: a\nservice: t/../../s.py\nlines: 1\n",
       "bad.case:1 (c): service 't/../../s.py' must be a path inside the repository"},
      {"=== c\nquery: /a\ntarget: a\nservice: /tmp/s.py\nlines: 1\n",
       "bad.case:1 (c): service '/tmp/s.py' must be a path inside the repository"},
  };
  for (const Row& row : rows) {
    auto cases = read_cases_text(row.body, "bad.case");
    // An ASSERT and not an EXPECT, because error() may not be called on a result that holds cases.
    // The body is printed to tell which row failed.
    ASSERT_FALSE(cases) << row.body;
    EXPECT_EQ(cases.error(), row.message) << row.body;
  }
}

// The keys stand in mixed order, with "query" near the end: the rules between keys are checked
// only after the whole text is read, so order within a case is free.
TEST(CaseFile, ATargetCaseKeepsItsFilesAndOptions) {
  auto cases = read_cases_text(
      "=== t\n"
      "target: d\n"
      "file: d/a.json\n"
      "  {\"a\":\n"
      "\n"
      "    1}\n"
      "\n"
      "file: d/empty\n"
      "copy: d/b.db\n"
      "options: graft, no_graft=false, descend = true\n"
      "copy: c.zip\n"
      "link: d/l -> a.json\n"
      "link: d/up -> ../c.zip\n"
      "query: /a\n"
      "lines: 1\n",
      "t.case");
  ASSERT_TRUE(cases) << cases.error();
  ASSERT_EQ(cases->size(), 1u);
  const Case& c = (*cases)[0];
  ASSERT_EQ(c.files.size(), 2u);
  EXPECT_EQ(c.files[0].name, "d/a.json");
  // The file block follows the same rules as any other: the inner blank line stays, the one before
  // the next "file:" is dropped, and four spaces of indent leave two.
  EXPECT_EQ(c.files[0].lines, (std::vector<std::string>{"{\"a\":", "", "  1}"}));
  EXPECT_EQ(c.files[1].name, "d/empty");
  // A "file:" with no block below it is valid and stands for an empty file.
  EXPECT_TRUE(c.files[1].lines.empty());
  // Repeated "copy" lines add up in the order written, even with another key between them.
  EXPECT_EQ(c.copies, (std::vector<std::string>{"d/b.db", "c.zip"}));
  // Targets are kept as written, not normalized. "../c.zip" is accepted because from "d" it
  // resolves to "c.zip", still inside the case's directory.
  EXPECT_EQ(c.links, (std::vector<std::pair<std::string, std::string>>{{"d/l", "a.json"}, {"d/up", "../c.zip"}}));
  // A bare name means true, and the spaces around "=" in "descend = true" are stripped from both
  // name and value.
  EXPECT_EQ(case_open_options(c), (std::vector<std::pair<std::string, bool>>{
                                      {"graft", true}, {"no_graft", false}, {"descend", true}}));
  EXPECT_EQ(c.expected_lines(), (std::vector<std::string>{"1"}));
}

TEST(CaseFile, AFileAndTheInputBesideIt) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nilvo-case-file-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary, closed at the end of its statement, so the files are complete
    // before they are read. Binary mode keeps the "\r\n" on disk as written.
    std::ofstream(dir / "doc.json", std::ios::binary) << "{\"a\":\r\n1}";
    std::ofstream(dir / "one.case", std::ios::binary)
        << "=== c\r\nquery: /a\r\nformat: json\r\ninput-file: doc.json\r\n"
           "lines: /a\r\n";
  }
  auto cases = read_case_file(dir / "one.case");
  ASSERT_TRUE(cases) << cases.error();
  ASSERT_EQ(cases->size(), 1u);
  // "input-file" is looked up beside the case file, not in the working directory. Its "\r\n" is
  // read as "\n", and no newline is added at the end.
  EXPECT_EQ(case_input_text((*cases)[0]), "{\"a\":\n1}");
  // doc.json is in the same directory but is left out by its extension.
  EXPECT_EQ(case_files(dir), (std::vector<std::filesystem::path>{dir / "one.case"}));
  std::filesystem::remove_all(dir);
}

TEST(CaseFile, AServiceRunsOncePerFileAndFillsItsTarget) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nilvo-case-service-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each script notes its start in started.txt, then acts out one way a service behaves.
  const auto script = [&dir](const std::string& name, const std::string& lines) {
    // The lines argument is a Python expression placed inside print(). Streaming a filesystem path
    // writes it in double quotes, which serves as the Python string literal for open(). Append
    // mode leaves one line per start, and the flush sends the output before the script blocks on
    // its input, which keeps it running until that input is closed.
    std::ofstream(dir / name) << "import sys\nopen(" << (dir / "started.txt") << ", 'a').write('" << name
                              << "\\n')\nprint(" << lines << ", flush=True)\nsys.stdin.read()\n";
  };
  // The first line gives port 4242; the password is the last word of the second line, "pw1".
  script("good.py", "'4242\\n7 /tmp/d pw1'");
  // A port of 0 counts as none, so the next line is taken as the reason.
  script("no_port.py", "'0\\nredis-server is not installed'");
  // No port and no further line, so the reader supplies its own reason.
  script("garbled.py", "'starting'");
  // print adds a newline of its own, so an empty second line does arrive while the script still
  // runs; that is the missing password, not a missing port.
  script("no_second.py", "'4242\\n'");
  auto cases = read_cases_text(
      "=== one\nservice: good.py\ntarget: redis://:{password}@h:{port}/0\nquery: /a\nlines: 1\n"
      "=== two\nservice: good.py\ntarget: x:{port}:{port}\nenv: H=127.0.0.1:{port}\nquery: /a\nlines: 1\n"
      "=== three\nservice: no_port.py\ntarget: x\nquery: /a\nlines: 1\n"
      "=== four\nservice: no_port.py\ntarget: x\nquery: /a\nlines: 1\n"
      "=== five\nservice: garbled.py\ntarget: x\nquery: /a\nlines: 1\n"
      "=== six\nservice: no_second.py\ntarget: x{password}\nquery: /a\nlines: 1\n"
      "=== seven\ntarget: {port}\nquery: /a\nlines: 1\n",
      "s.case");
  ASSERT_TRUE(cases) << cases.error();
  std::vector<std::string> got;
  {
    // The scripts' directory stands in as the top that service paths start from. The inner block
    // destroys the services, and the children they own, before the log is read and the directory
    // removed.
    CaseServices services(dir.string());
    for (const Case& c : *cases) {
      // target() comes before env(), since it is the call that starts the service and reports its
      // failure.
      auto target = services.target(c);
      got.push_back(target ? *target : target.error());
      if (target && !c.env.empty())
        for (const auto& [name, value] : services.env(c)) got.push_back(name + "=" + value);
    }
  }
  // Cases three and four share one stored failure, yet each message carries its own case's line
  // and name. Case seven names no service, so its "{port}" stays as it is.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "redis://:pw1@h:4242/0",
                     "x:4242:4242",
                     "H=127.0.0.1:4242",
                     "s.case:12 (three): service 'no_port.py' printed no port: redis-server is not installed",
                     "s.case:17 (four): service 'no_port.py' printed no port: redis-server is not installed",
                     "s.case:22 (five): service 'garbled.py' printed no port: it printed nothing more",
                     "s.case:27 (six): service 'no_second.py' announced no password on its second line",
                     "{port}",
                 }));
  std::ifstream started(dir / "started.txt");
  std::ostringstream log;
  log << started.rdbuf();
  // Six cases name a service but only four starts are logged, in order of first use: good.py and
  // no_port.py each serve two cases, and a failed start is remembered and not tried again.
  EXPECT_EQ(log.str(), "good.py\nno_port.py\ngarbled.py\nno_second.py\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nilvo::testing

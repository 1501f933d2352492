/*
 * Runs source text through the whole path from parser to lowering to model and checks the result,
 * mainly for Python. The first tests compare one-line summaries, signatures, docstrings and call
 * links of short snippets. The fixture-based test covers the entry points that pick a language by
 * extension and read files, with the error each kind of failure gives. The last group calls the
 * routines shared by the lowerings directly on a parse tree, then checks nodes that are not
 * lowered, very deep nesting and input with syntax errors. Parse tree indexes and model ids are
 * separate numberings.
 */
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-code/tests/lowered.hpp"
#include "nilvo-code/tests/values.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-code/src/lower/lower.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using code_tests::integer_of;
using code_tests::nodes_of;
using code_tests::text_of;

// If the text cannot be read, model_of records a test failure and returns a model that holds only
// the root.
CodeModel python(std::string_view text) { return code_tests::model_of(text, "py"); }

std::vector<std::string> summaries(std::string_view text) { return code_tests::summaries(text, "py"); }

TEST(PythonLowering, NodesOfSnippets) {
  struct Row {
    std::string_view text;
    // One entry per lowered node, a parent before its children: construct, name, parameter count,
    // traits and the parent's name. "n=-" stands for a count that is not set, "<root>" for a
    // parent without a name.
    std::vector<std::string> nodes;
  };
  // A lambda assigned to a single plain name becomes a "function" with that name; with an
  // attribute or a tuple as target it stays a "lambda". A lambda without parameters has no count,
  // while "def deco()" has 0. An elif is an "if" nested in the first one, and a case gets no node
  // of its own. A call in a decorator is lowered beside the function, not inside it, and a bare
  // "@other" leaves nothing.
  const std::vector<Row> rows = {
      {"def f(self, a, b=1, *args, **kw):\n    pass\n",
       {"function f n=5 traits=function, parent=<root>"}},
      // The bare "*" and "/" separate parameters and are none themselves.
      {"def g(a, *, k, m=2, **kw): pass\n", {"function g n=4 traits=function, parent=<root>"}},
      {"def h(a, /, b, *, c): pass\n", {"function h n=3 traits=function, parent=<root>"}},
      {"h = lambda a, *, b: a\n", {"function h n=2 traits=function, parent=<root>"}},
      {"x = lambda: 0\n", {"function x n=- traits=function, parent=<root>"}},
      {"lambda x, y: x\n", {"lambda lambda n=2 traits=function, parent=<root>"}},
      {"square = lambda x: x * x\n", {"function square n=1 traits=function, parent=<root>"}},
      {"run(lambda a: a)\n",
       {"call call n=- traits=call, parent=<root>", "lambda lambda n=1 traits=function, parent=call"}},
      {"self.f = lambda: 0\n", {"lambda lambda n=- traits=function, parent=<root>"}},
      {"a, b = lambda: 0, 1\n", {"lambda lambda n=- traits=function, parent=<root>"}},
      {"if a:\n    x()\nelif b:\n    pass\nelse:\n    pass\n",
       {"if if n=- traits=conditional, parent=<root>", "call call n=- traits=call, parent=if",
        "if if n=- traits=conditional, parent=if", "else else n=- traits= parent=if"}},
      {"for i in x:\n    while y:\n        pass\n",
       {"for for n=- traits=loop, parent=<root>", "while while n=- traits=loop, parent=for"}},
      {"match x:\n    case 1:\n        pass\n", {"switch switch n=- traits=conditional, parent=<root>"}},
      {"import os\nfrom a import b\n",
       {"import import n=- traits=import, parent=<root>", "import import n=- traits=import, parent=<root>"}},
      {"@wrap(1)\n@other\ndef deco(): pass\n",
       {"call call n=- traits=call, parent=<root>", "function deco n=0 traits=function, parent=<root>"}},
      {"class A(B):\n    @staticmethod\n    def m(x): return x\n",
       {"type A n=- traits=type, parent=<root>", "function m n=1 traits=function, parent=A"}},
      {"x = 1\n", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(summaries(row.text), row.nodes) << row.text;
}

TEST(PythonLowering, SignaturesCalleesAndLines) {
  const CodeModel model = python(
      "class Shape(Base):\n"
      "    def area(self,\n"
      "             scale: float = 1.0) -> float :\n"
      "        return self.size() * scale\n"
      "\n"
      "print(Shape().area())\n");
  const std::vector<NodeId> functions = nodes_of(model, "function");
  ASSERT_EQ(functions.size(), 1u);
  // The header is put on one line: the line break and indentation after "self," shrink to one
  // space, and the closing colon goes together with the space before it.
  EXPECT_EQ(text_of(model.property(functions[0], "signature")), "def area(self, scale: float = 1.0) -> float");
  // Lines count from 1 and the end is inclusive, so the method spans 2 to 4.
  EXPECT_EQ(integer_of(model.metadata(functions[0], "start-line")), 2);
  EXPECT_EQ(integer_of(model.metadata(functions[0], "end-line")), 4);
  EXPECT_EQ(text_of(model.property(nodes_of(model, "type")[0], "signature")), "class Shape(Base)");
  std::vector<std::string> callees;
  for (NodeId id : nodes_of(model, "call")) callees.push_back(text_of(model.property(id, "callee")));
  // An outer call comes before the calls inside it, so "Shape().area" precedes "Shape". The callee
  // text stops before the call's own argument list but keeps earlier ones.
  EXPECT_EQ(callees, (std::vector<std::string>{"self.size", "print", "Shape().area", "Shape"}));
  EXPECT_EQ(text_of(model.metadata(1, "kind")), "class_definition");
  EXPECT_EQ(text_of(model.metadata(1, "lang")), "python");
  EXPECT_EQ(model.node_path(functions[0]), "/Shape/area");
}

TEST(PythonLowering, Docstrings) {
  struct Row {
    std::string_view text;
    std::optional<std::string> doc;
  };
  // A docstring is a body whose first statement is one string literal. Prefix and quotes are
  // removed in either case of letter, the shared indentation is taken off and CRLF becomes LF. An
  // empty or blank string counts as no docstring, and so do an assigned or returned string and two
  // adjacent literals.
  const std::vector<Row> rows = {
      {"def f():\n    \"\"\"Return the sum.\n\n    Both arguments are numbers.\n    \"\"\"\n",
       "Return the sum.\n\nBoth arguments are numbers."},
      {"def f():\n    r'''Raw \\d text.'''\n", "Raw \\d text."},
      {"def f():\n    Rb\"x\"\n", "x"},
      {"def f():\n    x = 'not a doc'\n", std::nullopt},
      {"def f():\n    return 'no'\n", std::nullopt},
      {"def f():\n    ''\n", std::nullopt},
      {"def f():\n    \"\"\"\n\n    \"\"\"\n", std::nullopt},
      {"def f(): 'one line'\n", "one line"},
      {"def f():\n    'a' 'b'\n", std::nullopt},  // concatenated: no single string
      {"class C:\n  \"\"\"Doc.\r\n  More.\"\"\"\n", "Doc.\nMore."},
      {"class C:\n    pass\n", std::nullopt},
  };
  for (const Row& row : rows) {
    const CodeModel model = python(row.text);
    // Node 1 is queried next, so a snippet that lowered to nothing has to stop here.
    ASSERT_GE(model.nodes().size(), 2u) << row.text;
    const std::optional<Value> doc = model.property(1, "doc");
    EXPECT_EQ(doc ? std::optional(doc->as_text()) : std::nullopt, row.doc) << row.text;
  }
}

TEST(PythonResolution, CallsAndDefinitions) {
  const CodeModel model = python(
      "def run():\n    pass\n"
      "def run(x):\n    pass\n"
      "class View:\n"
      "    def render(self):\n        self.render()\n        super().render()\n"
      "def render(): pass\n"
      "def idle(): pass\n"
      "run()\n"
      "nowhere()\n"
      "make()()\n"
      "for x in y: pass\n"
      "import os\n");
  // Turns links into label and path, so the expectations below do not depend on node ids.
  auto ids = [&](const std::vector<Link>& links) {
    std::vector<std::string> out;
    for (const Link& link : links) out.push_back(link.label + " " + model.node_path(link.node));
    return out;
  };
  // Finds the first call whose callee text matches exactly. When there is none it records a
  // failure and returns the root, because a check for empty links would otherwise pass unnoticed.
  auto call_at = [&](std::string_view callee) {
    for (NodeId id : nodes_of(model, "call"))
      if (text_of(model.property(id, "callee")) == callee) return id;
    ADD_FAILURE() << callee;
    return NodeId{0};
  };
  EXPECT_EQ(ids(model.links(call_at("run"))), (std::vector<std::string>{"definition /run[1]", "definition /run[2]"}));
  // The root has several calls as children, so the path of run() carries the number 1.
  for (NodeId run : model.definitions().at("run"))
    EXPECT_EQ(ids(model.backlinks(run)), (std::vector<std::string>{"definition /call[1]"}));
  // Neither "self" nor "super()" names an owner, so both calls link to the method and to the free
  // function alike.
  const std::vector<std::string> renders = {"definition /View/render", "definition /render"};
  EXPECT_EQ(ids(model.links(call_at("self.render"))), renders);
  EXPECT_EQ(ids(model.links(call_at("super().render"))), renders);
  // Definitions are in id order, so index 0 is the method in View. Its two referrers are the self
  // and super() calls in its own body.
  EXPECT_EQ(model.backlinks(model.definitions().at("render")[0]).size(), 2u);
  EXPECT_TRUE(model.links(call_at("nowhere")).empty());
  // The callee of the outer call in "make()()" ends in a parenthesis, which leaves no name to look
  // up.
  EXPECT_TRUE(model.links(call_at("make()")).empty());
  EXPECT_TRUE(model.backlinks(model.definitions().at("idle")[0]).empty());
  for (std::string_view quiet : {"for", "import"})
    for (NodeId id : nodes_of(model, quiet)) {
      EXPECT_TRUE(model.links(id).empty()) << quiet;
      EXPECT_TRUE(model.backlinks(id).empty()) << quiet;
    }
  EXPECT_TRUE(model.links(0).empty());
  EXPECT_TRUE(model.backlinks(0).empty());
}

// The fixture provides write(); the test then opens the files by the same relative names.
class CodeEntries : public testing::ScratchDirectoryTest {};

TEST_F(CodeEntries, LanguagesAndFailures) {
  // Extensions match in any letter case. An empty or unknown one gives no language instead of a
  // default.
  EXPECT_EQ(language_for_extension("PY"), CodeLanguage::Python);
  EXPECT_EQ(language_for_extension("mjs"), CodeLanguage::JavaScript);
  EXPECT_EQ(language_for_extension("h"), CodeLanguage::C);
  EXPECT_EQ(language_for_extension("Rs"), CodeLanguage::Rust);
  EXPECT_EQ(language_for_extension(""), std::nullopt);
  EXPECT_EQ(language_for_extension("ts"), std::nullopt);

  auto upper = read_code_text("def f(): pass\n", "PY");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->name(1), "f");
  auto ts = read_code_text("x", "ts");
  ASSERT_FALSE(ts.has_value());
  EXPECT_EQ(ts.error().variant(), CodeError::Variant::Language);
  EXPECT_EQ(ts.error().message(), "code: the code model has no reading for extension \"ts\" (rs, py, js, mjs, cjs, jsx, c, h)");
  for (auto [extension, word] : {std::pair{"rs", "rust"}, {"JSX", "javascript"}, {"cjs", "javascript"}, {"H", "c"}}) {
    auto other = read_code_text("x", extension);
    ASSERT_TRUE(other.has_value()) << extension;
    EXPECT_EQ(text_of(other->metadata(other->root(), "lang")), word) << extension;
  }

  // The file exists but has no extension, so the failure is about the language and the message
  // quotes an empty extension.
  write("Makefile", "all:\n");
  auto bare = open_code_model("Makefile", std::nullopt);
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().variant(), CodeError::Variant::Language);
  EXPECT_NE(bare.error().message().find("extension \"\" ("), std::string::npos) << bare.error().message();
  // A file that cannot be opened is reported as Io whatever its extension: "missing.ts" does not
  // get the Language error that text with "ts" gets above.
  for (std::string name : {"missing.py", "missing.ts", "missing"}) {
    auto gone = open_code_model(name, std::nullopt);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().variant(), CodeError::Variant::Io) << name;
    EXPECT_TRUE(gone.error().message().starts_with("code: ")) << gone.error().message();
  }
  const std::string latin = "latin.PY";
  // The byte E9 is "é" in Latin-1 but not valid UTF-8 before a parenthesis. It follows the seven
  // bytes of "def caf", hence byte 7 when counting from zero.
  write(latin, "def caf\xe9(): pass\n");
  auto strict = open_code_model(latin, std::nullopt);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().variant(), CodeError::Variant::Encoding);
  EXPECT_TRUE(strict.error().message().starts_with("code: " + latin + ": not valid UTF-8 at byte 7")) << strict.error().message();
  // The same bytes decode once the encoding is named, and the name then comes back as UTF-8.
  auto labelled = open_code_model(latin, std::string("latin1"));
  ASSERT_TRUE(labelled.has_value());
  EXPECT_EQ(labelled->name(1), "caf\u00e9");
  auto unknown = open_code_model(latin, std::string("klingon"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().message().starts_with("code: " + latin + ": unknown encoding label")) << unknown.error().message();
  auto directory = open_code_model(".", std::nullopt);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().variant(), CodeError::Variant::Io);
}

TEST(CodeLowering, SharedRoutines) {
  auto tree = parse_tree_sitter("# one\n# two\n\n# lone\n\ndef f():\n    pass\n# a\n# b\ndef g(): pass\n", "py");
  ASSERT_TRUE(tree.has_value());
  std::vector<std::uint64_t> defs;
  // These are positions in the parse tree, in source order: f first, then g.
  for (std::uint64_t i = 0; i < tree->nodes().size(); ++i)
    if (tree->nodes()[i].kind == "function_definition") defs.push_back(i);
  ASSERT_EQ(defs.size(), 2u);
  constexpr std::array<std::string_view, 1> comments = {"comment"};
  EXPECT_EQ(leading_doc(*tree, defs[0], comments, {}, DocMarker::AnyComment), std::nullopt);  // a blank line between
  // The two comments come after the body of f but touch g without a blank line, so they belong to
  // g, joined by a newline and without their "#".
  EXPECT_EQ(leading_doc(*tree, defs[1], comments, {}, DocMarker::AnyComment), "a\nb");
  EXPECT_EQ(leading_doc(*tree, defs[1], comments, {}, DocMarker::SlashStarStar), std::nullopt);
  EXPECT_EQ(leading_doc(*tree, 0, comments, {}, DocMarker::AnyComment), std::nullopt);
  EXPECT_EQ(field_text(*tree, defs[1], "name"), "g");
  EXPECT_EQ(field_text(*tree, defs[1], "nothing"), std::nullopt);
  // An index far past the end of the tree gives the same empty answer as a missing field.
  EXPECT_EQ(field_child(*tree, 999999, "name"), std::nullopt);

  struct Row {
    std::string_view text;
    std::string_view cleaned;
  };
  // Comment markers are removed line by line, and blank lines at either end are dropped while
  // those in the middle stay: "// x\n\n// y" keeps its gap. CRLF becomes LF, and a comment made of
  // markers alone cleans to an empty string.
  for (const Row& row : {Row{"/**\n * Adds two numbers.\n *\n * Returns the sum.\n */", "Adds two numbers.\n\nReturns the sum."},
                         Row{"/// one\r\n/// two", "one\ntwo"}, Row{"//! inner", "inner"}, Row{"# hash\n#\n", "hash"},
                         Row{"/* a */", "a"}, Row{"  \n\n", ""}, Row{"// x\n\n// y", "x\n\ny"}, Row{"/***/", ""}})
    EXPECT_EQ(clean_comment_block(row.text), row.cleaned) << row.text;
}

TEST(CodeLowering, UnloweredNodesHandTheirPlaceUp) {
  // Module, block, expression_statement and argument_list are not lowered.
  const CodeModel model = python("with a:\n    try:\n        f(g())\n    except E:\n        pass\n");
  // The root and two calls. The with, try and except statements get no node either, so f() moves
  // up to the root and g() moves past the argument list to f().
  ASSERT_EQ(model.nodes().size(), 3u);
  EXPECT_EQ(model.parent(1), NodeId{0});
  EXPECT_EQ(model.parent(2), NodeId{1});
  EXPECT_EQ(model.node_path(2), "/call/call");
}

// Nesting as deep as the parser allows is lowered and climbed without recursion.
TEST(CodeLowering, DeepNestingIsWalkedWithoutRecursion) {
  // Being constexpr, the value can be used in the lambda below without a capture.
  constexpr std::size_t depth = 5000;
  const CodeModel model = python([] {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "f(";
    return text + std::string(depth, ')') + "\n";
  }());
  ASSERT_EQ(model.nodes().size(), depth + 1);
  // Calls are numbered from the outside in and the root takes id 0, so the innermost call has the
  // id equal to the depth.
  const NodeId deepest = depth;
  EXPECT_EQ(model.parent(deepest), NodeId{depth - 1});
  const std::string path = model.node_path(deepest);
  // Each call is the only child of its parent, so no step has a number: 5000 steps of 5 characters
  // make 25000.
  EXPECT_EQ(path.size(), depth * std::string("/call").size());
}

TEST(CodeLowering, SyntaxErrorsStillLower) {
  // The parser recovers; what it could read is lowered, the rest is skipped.
  const CodeModel model = python("def ok(a):\n    run()\n)))\ndef later(b, c): pass\n");
  // The stray parentheses stand between the two functions, so finding both shows that lowering
  // goes on after the error.
  std::vector<std::string> names;
  for (NodeId id : nodes_of(model, "function")) names.push_back(*model.name(id));
  EXPECT_EQ(names, (std::vector<std::string>{"ok", "later"}));
}

}  // namespace
}  // namespace nilvo

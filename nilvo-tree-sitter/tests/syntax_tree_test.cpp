/*
 * Checks the tree-sitter adapter from the extension lookup through parsing to the node tree it
 * exposes. Most tests open a fixture with open_fixture, pick node ids out of the flat node list
 * with of_kind, and compare the adapter's answers once text_of or integer_of has unwrapped them.
 * The shape test runs once per FixtureRow, so one set of structural rules is held against four
 * languages. The error test writes its own files through Scratch, while the depth and clamping
 * tests build their input in memory.
 */
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"
#include "nilvo-tree-sitter/tests/fixtures.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using syntax_tree_tests::data_dir;
using syntax_tree_tests::file_text;

// A folder of its own for the files a test writes.
class Scratch {
 public:
  // The process id keeps test processes that run side by side apart. Within one process the name
  // is the same for each Scratch, so two alive at once would share a folder and the first to go
  // would delete the other's files.
  Scratch() : dir_(std::filesystem::temp_directory_path() / ("nilvo-tree-sitter-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is returned. Binary mode keeps line ends and byte-order marks as given.
  std::string write(const std::string& name, std::string_view bytes) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

// ADD_FAILURE records the error without leaving the function, which an ASSERT could not do here
// because a value is returned. The caller then gets an adapter with an empty node list, so tests
// check for nodes before they index.
TreeSitterAdapter open_fixture(const std::string& name) {
  auto tree = open_tree_sitter(data_dir + name);
  if (!tree) ADD_FAILURE() << name << ": " << tree.error().message();
  return tree ? std::move(*tree) : TreeSitterAdapter("", {});
}

// Ids come out ascending, which is pre-order, so callers may read [1] or back() as the second or
// last such node in the document.
std::vector<NodeId> of_kind(const TreeSitterAdapter& tree, std::string_view kind) {
  std::vector<NodeId> out;
  for (NodeId id = 0; id < tree.nodes().size(); ++id)
    if (tree.nodes()[id].kind == kind) out.push_back(id);
  return out;
}

// A missing value and a value of another type both become nullopt, so comparing with an expected
// string checks the tag as well. The text is copied because the Value is often a temporary.
std::optional<std::string> text_of(const std::optional<Value>& value) {
  if (!value || !value->is(ValueTag::Text)) return std::nullopt;
  return std::string(value->as_text());
}

// A number stored as text counts as no answer here, so comparisons also pin the integer tag.
std::optional<std::int64_t> integer_of(const std::optional<Value>& value) {
  if (!value || !value->is(ValueTag::Integer)) return std::nullopt;
  return value->as_int();
}

TEST(GrammarTable, ExtensionsLanguagesAndIds) {
  // Several extensions may share one grammar: mjs, cjs and jsx all give javascript with id 3, and
  // h gives c with id 4.
  const struct {
    std::string_view extension;
    std::string_view language;
    std::uint16_t id;
  } rows[] = {{"rs", "rust", 1},       {"py", "python", 2},     {"js", "javascript", 3}, {"mjs", "javascript", 3},
              {"cjs", "javascript", 3}, {"jsx", "javascript", 3}, {"c", "c", 4},            {"h", "c", 4}};
  for (const auto& row : rows) {
    const Grammar* grammar = grammar_for_extension(row.extension);
    ASSERT_NE(grammar, nullptr) << row.extension;
    EXPECT_EQ(grammar->language, row.language);
    EXPECT_EQ(grammar->id, row.id);
    EXPECT_EQ(language_id_for_extension(row.extension), row.id);
    EXPECT_EQ(tree_sitter_language_for(row.extension), row.language);
  }
  EXPECT_EQ(tree_sitter_language_for("mjs"), "javascript");
  // The lookup is exact: upper case, an empty string and a trailing space all miss. Id 0 means no
  // language, so a real grammar must not use it.
  for (std::string_view none : {"RS", "Py", "", "txt", "ts", "cpp", "rs "}) {
    EXPECT_EQ(grammar_for_extension(none), nullptr) << none;
    EXPECT_EQ(language_id_for_extension(none), 0) << none;
    EXPECT_FALSE(tree_sitter_language_for(none)) << none;
  }
}

TEST(SyntaxTreeErrors, LanguageIoEncodingAndSize) {
  Scratch scratch;
  // Given directly, the extension is compared exactly; from a path it is lowered first.
  auto upper = parse_tree_sitter("fn main() {}", "RS");
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error().variant(), TreeSitterError::Variant::Language);
  EXPECT_EQ(upper.error().message(), "tree-sitter: no grammar for extension \"RS\"");
  auto lowered = open_tree_sitter(scratch.write("X.RS", "fn main() {}\n"));
  ASSERT_TRUE(lowered) << lowered.error().message();
  EXPECT_EQ(lowered->nodes()[0].kind, "source_file");

  // The file exists and can be read, so the failure is about the language. Without a dot the
  // extension is empty, and the message quotes it as such.
  auto bare = open_tree_sitter(scratch.write("Makefile", "all:\n"));
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().variant(), TreeSitterError::Variant::Language);
  EXPECT_EQ(bare.error().message(), "tree-sitter: no grammar for extension \"\"");

  // Two of these names have no grammar either, yet the answer is Io: a failed read is reported
  // ahead of an unknown extension.
  for (const char* name : {"gone.rs", "gone.txt", "gone"}) {
    auto missing = open_tree_sitter(data_dir + name);
    ASSERT_FALSE(missing) << name;
    EXPECT_EQ(missing.error().variant(), TreeSitterError::Variant::Io) << name;
    EXPECT_EQ(missing.error().message(), "tree-sitter: No such file or directory") << name;
  }
  auto folder = open_tree_sitter(data_dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().variant(), TreeSitterError::Variant::Io);

  // Byte 0xE9 opens a three-byte UTF-8 sequence, but a quote follows it instead of a continuation
  // byte. Counting from 0, the eleven bytes of "name = 'caf" come first, so the error sits at byte
  // 11.
  const std::string latin = scratch.write("latin.py", "name = 'caf\xe9'\n");
  auto invalid = open_tree_sitter(latin);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().variant(), TreeSitterError::Variant::Encoding);
  EXPECT_TRUE(invalid.error().message().starts_with("tree-sitter: " + latin + ": not valid UTF-8 at byte 11"))
      << invalid.error().message();

  // UTF-16 with its byte-order mark decodes; the tree's offsets are the UTF-8 text's.
  const std::string source = "def f():\n    return 'é'\n";
  // FF FE marks little-endian order, so the loop writes the low byte first. One unit per character
  // is enough because each code point here lies below U+10000; é becomes E9 00.
  std::string utf16 = "\xff\xfe";
  for (char32_t cp : std::u32string(U"def f():\n    return 'é'\n")) {
    utf16 += static_cast<char>(cp & 0xff);
    utf16 += static_cast<char>(cp >> 8);
  }
  auto wide = open_tree_sitter(scratch.write("wide.py", utf16));
  ASSERT_TRUE(wide) << wide.error().message();
  EXPECT_EQ(wide->source(), source);
  const auto strings = of_kind(*wide, "string");
  ASSERT_EQ(strings.size(), 1u);
  // The é takes two bytes in UTF-8, so a slice cut with offsets counted in UTF-16 units would miss
  // the closing quote.
  EXPECT_EQ(syntax_node_text(*wide, strings[0]), "'é'");

  // Past the limit the text is refused before the parser sees it.
  const std::string huge(tree_sitter_source_limit + 1, ' ');
  auto refused = parse_tree_sitter(huge, "c");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant(), TreeSitterError::Variant::Io);
  EXPECT_EQ(refused.error().message(), "tree-sitter: source file larger than 268435456 bytes");
}

// One language's expectations. The names and lines are compared as whole lists in document order,
// so moving or adding a function in a fixture means changing its row too.
struct FixtureRow {
  const char* file;
  std::string_view root_kind;
  std::string_view function_kind;
  std::string_view name_field;  // the field that names a function
  std::vector<std::string> function_names;
  std::vector<std::int64_t> function_lines;
  std::string_view call_kind;
  std::set<std::string_view> tokens;  // keywords and punctuation of the language
};

class SyntaxTreeShape : public testing::TestWithParam<FixtureRow> {};

// Holds the rules each fixture's tree must keep: how the root answers, how parents, children and
// fields refer to each other, and which functions are found where.
TEST_P(SyntaxTreeShape, NamedNodesInPreOrder) {
  const FixtureRow& row = GetParam();
  const TreeSitterAdapter tree = open_fixture(row.file);
  ASSERT_FALSE(tree.nodes().empty());
  EXPECT_EQ(tree.source(), file_text(data_dir + row.file));

  // The root: its path "/", no name, its kind as its trait, no field.
  const NodeId root = tree.root();
  EXPECT_EQ(root, 0u);
  EXPECT_EQ(tree_sitter_node_path(tree, root), "/");
  EXPECT_FALSE(tree.name(root));
  EXPECT_FALSE(tree.parent(root));
  EXPECT_EQ(tree.traits(root), std::vector<std::string>{std::string(row.root_kind)});
  EXPECT_FALSE(tree.metadata(root, "field"));
  EXPECT_EQ(text_of(tree.metadata(root, "kind")), row.root_kind);
  // The root's kind is its trait but not its name, so matching by name must fail here even with
  // the right kind. The other nodes use their kind as their name.
  EXPECT_FALSE(tree.name_is(root, row.root_kind));

  // Pre-order: every parent comes before its children, which are in document order.
  for (NodeId id = 0; id < tree.nodes().size(); ++id) {
    const SyntaxNode& node = tree.nodes()[id];
    // Keywords and punctuation must not become nodes, or child positions and "n-children" would
    // shift.
    EXPECT_FALSE(row.tokens.contains(node.kind)) << row.file << ": token node " << node.kind;
    EXPECT_EQ(integer_of(tree.metadata(id, "n-children")), static_cast<std::int64_t>(node.children.size()));
    EXPECT_LE(node.start_line, node.end_line);
    EXPECT_GE(node.start_line, 1u);
    // Starting from the node's own id makes the first child prove it comes after its parent, and
    // each later child that it comes after its sibling. Children 4 and 7 of node 3 pass; 7 and 4
    // do not.
    std::uint64_t previous = id;
    for (std::uint64_t child : node.children) {
      EXPECT_GT(child, previous);
      EXPECT_EQ(tree.nodes()[child].parent, id);
      EXPECT_LE(node.start_byte, tree.nodes()[child].start_byte);
      previous = child;
    }
    for (const SyntaxField& field : node.fields) {
      // A field's position indexes the parent's child list and is not a node id. The ASSERT stops
      // the test before the next line could read past that list.
      ASSERT_LT(field.position, node.children.size());
      EXPECT_EQ(tree.nodes()[node.children[field.position]].field, field.name);
    }
    if (id != root) {
      EXPECT_EQ(tree.name(id), std::string(node.kind));
      EXPECT_EQ(text_of(tree.default_value(id)), std::string(syntax_node_text(tree, id)));
    }
  }

  // Functions by the field that names them, at their lines.
  std::vector<std::string> names;
  std::vector<std::int64_t> lines;
  for (NodeId id : of_kind(tree, row.function_kind)) {
    names.push_back(text_of(tree.property(id, row.name_field)).value_or("?"));
    lines.push_back(integer_of(tree.metadata(id, "start-line")).value_or(0));
  }
  EXPECT_EQ(names, row.function_names);
  EXPECT_EQ(lines, row.function_lines);
  EXPECT_FALSE(of_kind(tree, row.call_kind).empty());
  EXPECT_FALSE(of_kind(tree, "ERROR").empty()) << row.file << " keeps its syntax error";

  // A child of the root is "/kind:line"; one line's nodes start and end on it.
  for (NodeId child : tree.children(root)) {
    const SyntaxNode& node = tree.nodes()[child];
    EXPECT_EQ(tree_sitter_node_path(tree, child), "/" + std::string(node.kind) + ":" + std::to_string(node.start_line));
    const std::string_view text = syntax_node_text(tree, child);
    if (text.find('\n') == std::string_view::npos)
      EXPECT_EQ(integer_of(tree.metadata(child, "start-line")), integer_of(tree.metadata(child, "end-line")));
  }
}

// In C the declarator field covers the parameters too, so the expected names are whole declarators
// such as "add(int a, int b)". In JavaScript only function declarations match the kind, so the
// class's methods are not listed.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SyntaxTreeShape,
    testing::Values(
        FixtureRow{"sample.rs", "source_file", "function_item", "name", {"new", "bump", "main", "helper"}, {7, 10, 16, 22},
                   "call_expression", {"fn", "impl", "struct", "let", "(", ")", "{", "}", ";", "->", "+="}},
        FixtureRow{"sample.py", "module", "function_definition", "name", {"__init__", "area", "describe", "main"}, {8, 11, 15, 20},
                   "call", {"def", "class", "return", "import", "(", ")", ":", "=", "."}},
        FixtureRow{"sample.js", "program", "function_declaration", "name", {"shout"}, {12}, "call_expression",
                   {"function", "class", "return", "const", "let", "(", ")", "{", "}", ";", "=>"}},
        FixtureRow{"sample.c", "translation_unit", "function_definition", "declarator",
                   {"bump(struct counter *c)", "add(int a, int b)", "main(void)", "broken(void)"}, {8, 12, 14, 20},
                   "call_expression", {"int", "return", "struct", "static", "(", ")", "{", "}", ";", "#include"}}));

TEST(SyntaxTreeFields, FirstOfARepeatedFieldAndTheFieldAttribute) {
  const TreeSitterAdapter js = open_fixture("sample.js");
  const auto bodies = of_kind(js, "class_body");
  ASSERT_EQ(bodies.size(), 1u);
  const SyntaxNode& body = js.nodes()[bodies[0]];
  // Two methods hang under "member": the property answers the first.
  ASSERT_EQ(std::ranges::count(body.fields, std::string_view("member"), &SyntaxField::name), 2);
  const auto member = text_of(js.property(bodies[0], "member"));
  ASSERT_TRUE(member);
  EXPECT_TRUE(member->starts_with("constructor(name)")) << *member;
  // Field names match exactly, and the lookup stays on the node's own fields.
  EXPECT_FALSE(js.property(bodies[0], "Member"));
  EXPECT_FALSE(js.property(bodies[0], "name"));
  // The "field" attribute looks the other way: it tells under which field of its parent a node
  // hangs.
  EXPECT_EQ(text_of(js.metadata(body.children[0], "field")), "member");
  EXPECT_EQ(text_of(js.metadata(bodies[0], "field")), "body");

  // A child under no field has none; "n-children" leaves the tokens out.
  const TreeSitterAdapter rust = open_fixture("sample.rs");
  const auto helper = of_kind(rust, "function_item").back();
  const auto params = text_of(rust.property(helper, "parameters"));
  EXPECT_EQ(params, "(a: u32, b: u32)");
  // The fn keyword is a token and gets no node, so the name is child 0 and the parameter list
  // child 1.
  const NodeId parameters = rust.nodes()[helper].children[1];
  EXPECT_EQ(rust.nodes()[parameters].kind, "parameters");
  // The parentheses and the comma are tokens, so only the two parameters count.
  EXPECT_EQ(integer_of(rust.metadata(parameters, "n-children")), 2);
  EXPECT_FALSE(rust.metadata(rust.nodes()[parameters].children[0], "field"));
  EXPECT_FALSE(rust.metadata(helper, "start_line"));
  // The begin and end come from separate calls, so metadata_names must hand out a span over the
  // same storage each time.
  EXPECT_EQ(std::vector<std::string_view>(rust.metadata_names(helper).begin(), rust.metadata_names(helper).end()),
            (std::vector<std::string_view>{"kind", "field", "start-line", "end-line", "n-children"}));
  // Lines from 1; a node over lines answers both.
  const auto bump = of_kind(rust, "function_item")[1];
  EXPECT_EQ(integer_of(rust.metadata(bump, "start-line")), 10);
  EXPECT_EQ(integer_of(rust.metadata(bump, "end-line")), 13);
  // Each segment carries the start line of its own node, so the impl block and its body both show
  // 6 while the function shows 10.
  EXPECT_EQ(tree_sitter_node_path(rust, bump), "/impl_item:6/declaration_list:6/function_item:10");
}

// Guards against work that recurses once per nesting level, which could exhaust the call stack on
// input like this.
TEST(SyntaxTreeDepth, TenThousandNestedParenthesesFlatten) {
  constexpr int depth = 10000;
  const std::string text = "int x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";\n";
  auto tree = parse_tree_sitter(text, "c");
  ASSERT_TRUE(tree) << tree.error().message();
  const auto nested = of_kind(*tree, "parenthesized_expression");
  ASSERT_EQ(nested.size(), static_cast<std::size_t>(depth));
  const auto literal = of_kind(*tree, "number_literal");
  ASSERT_EQ(literal.size(), 1u);
  std::size_t ancestors = 0;
  for (auto at = tree->parent(literal[0]); at; at = tree->parent(*at)) ++ancestors;
  // The count exceeds the depth because the declaration and the root lie above the outermost
  // parenthesis.
  EXPECT_GT(ancestors, static_cast<std::size_t>(depth));
  // In pre-order the last parenthesized node is the innermost, so the literal's path is that path
  // plus one segment.
  EXPECT_EQ(tree_sitter_node_path(*tree, literal[0]).size(),
            tree_sitter_node_path(*tree, nested.back()).size() + std::string("/number_literal:1").size());
}

TEST(SyntaxTreeIds, UnknownIdsAnswerNothing) {
  const TreeSitterAdapter tree = open_fixture("sample.py");
  const NodeId count = tree.nodes().size();
  EXPECT_FALSE(tree.parent(tree.root()));
  // The buffer starts with a leftover entry, so a view that returned it unchanged for an unknown
  // id would show up as not empty.
  std::vector<NodeId> scratch{7};
  // The first two ids lie just past the end. The third would turn into valid node 3 if cut to 32
  // bits, and the last wraps to 0 when 1 is added, which would defeat a bound check written that
  // way.
  for (NodeId id : {count, count + 1, (NodeId{1} << 55) | 3, ~NodeId{0}}) {
    EXPECT_TRUE(tree.children(id).empty()) << id;
    EXPECT_TRUE(tree.children_view(id, scratch).empty()) << id;
    EXPECT_FALSE(tree.name(id)) << id;
    EXPECT_FALSE(tree.parent(id)) << id;
    EXPECT_TRUE(tree.traits(id).empty()) << id;
    EXPECT_FALSE(tree.property(id, "name")) << id;
    EXPECT_FALSE(tree.default_value(id)) << id;
    for (std::string_view name : {"kind", "field", "start-line", "end-line", "n-children"})
      EXPECT_FALSE(tree.metadata(id, name)) << id << " " << name;
    EXPECT_TRUE(tree.metadata_names(id).empty()) << id;
    EXPECT_TRUE(tree.children_named(id, "function_definition").empty()) << id;
    EXPECT_FALSE(tree.name_is(id, "module")) << id;
    EXPECT_FALSE(tree.has_trait(id, "module")) << id;
    EXPECT_TRUE(syntax_node_text(tree, id).empty()) << id;
    // An unknown id gives an empty path, which keeps it distinct from the root's "/".
    EXPECT_EQ(tree_sitter_node_path(tree, id), "") << id;
  }
}

TEST(SyntaxTreeText, ClampedToTheSource) {
  // A node list that claims bytes past the text (as a stale stored tree could).
  std::vector<SyntaxNode> nodes(2);
  nodes[0].kind = "module";
  nodes[0].children = {1};
  nodes[0].end_byte = 100;
  nodes[1].parent = 0;
  nodes[1].kind = "expression_statement";
  nodes[1].start_byte = 50;
  nodes[1].end_byte = 60;
  const TreeSitterAdapter tree("x = 1\n", std::move(nodes));
  // The text has 6 bytes, so an end of 100 is cut to 6. The next node starts at 50, beyond the
  // end, and is left with nothing.
  EXPECT_EQ(syntax_node_text(tree, 0), "x = 1\n");
  EXPECT_EQ(syntax_node_text(tree, 1), "");
  // The id is known, so the default value is an empty text and not a missing one.
  EXPECT_EQ(text_of(tree.default_value(1)), "");
}

}  // namespace
}  // namespace nilvo

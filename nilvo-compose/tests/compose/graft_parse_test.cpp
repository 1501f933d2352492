#include "nilvo-compose/tests/compose/compose_fixtures.hpp"

#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

namespace nilvo::compose_tests {
namespace {

constexpr std::string_view kBook =
    "<?xml version=\"1.0\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body/></FictionBook>";

// A text model whose first paragraph says which builder made it.
std::optional<TextModel> marked_model(std::string_view mark) { return text_model_from_plain_text(mark); }

GraftReaders seam_readers() {
  GraftReaders readers;
  readers.markdown_text = [](std::string_view) { return *marked_model("from markdown"); };
  readers.html_text = [](std::string_view) { return *marked_model("from html"); };
  readers.fiction_book_text = [](std::string_view) { return marked_model("from fb2"); };
  return readers;
}

std::string first_text(const GraftModel& model) {
  const Adapter& adapter = *model.model;
  std::vector<NodeId> kids = adapter.children(adapter.root());
  if (kids.empty()) return "";
  auto value = adapter.default_value(kids.front());
  return value && value->is(ValueTag::Text) ? value->as_text() : "";
}

// A text reader's refusal (a bound, the system's memory) is said, worded as
// the same file's, never left as a member no reader took.
TEST(GraftParsing, ATextReadersRefusalIsSaid) {
  GraftReaders readers = seam_readers();
  readers.html_text = [](std::string_view) -> std::expected<TextModel, std::string> {
    return std::unexpected(std::string("more than 1024 attributes on one element"));
  };
  GraftOptions options;
  options.text_models = true;
  std::string refused;
  EXPECT_FALSE(read_graft_text("a.html", "<p>", options, readers, &refused).has_value());
  EXPECT_EQ(refused, "as HTML: parsing HTML: more than 1024 attributes on one element");
  EXPECT_EQ(member_refusal("box/a.html", refused),
            "reading box/a.html as HTML: parsing HTML: more than 1024 attributes on one element");
  EXPECT_EQ(member_refusal("a.md", "not valid UTF-8 at byte 3"), "reading a.md: not valid UTF-8 at byte 3");
  EXPECT_EQ(member_refusal("a.md", "reading a.md as Markdown: too deep"), "reading a.md as Markdown: too deep");
}

TEST(GraftParsing, KindByNameThenContent) {
  struct Case {
    std::string name;
    std::string text;
    bool candidate;
    std::optional<GraftKind> kind;
    bool text_models = false;
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const Case cases[] = {
      {"README", "  \n {\"a\": 1}", true, GraftKind::json},
      {"README", "<?xml version=\"1.0\"?><r/>", true, GraftKind::xml},
      {"README", "hello", true, std::nullopt},
      {"README", "{broken", true, std::nullopt},
      {"README", " \t\n", true, std::nullopt},
      {"json", "[1, 2]", true, GraftKind::json},
      // A key a grammar serves goes to the syntax-tree reader alone (none given
      // here), never to the content.
      {"c", "int main(void) { return 0; }", true, std::nullopt},
      {"c", "[1]", true, std::nullopt},
      {"x.", "{}", false, std::nullopt},
      {"a.rs", "fn main() {}", true, std::nullopt},
      {"a.ts", "let x = 1;", false, std::nullopt},
      {"a.tar.gz", "{}", false, std::nullopt},
      {"page.HTML", "<p>hi</p>", true, GraftKind::html},
      {"page.htm", "<p>hi</p>", true, GraftKind::html},
      {"notes.md", "# Title\n\ntext", true, GraftKind::html},
      {"data.yaml", "a: [1, 2]\n", true, GraftKind::json},
      {"data.toml", "a = 1\n", true, GraftKind::json},
      {"data.toml", "a = = 1\n", true, std::nullopt},
      {"rows.ndjson", "{\"a\": 1}\n{\"a\": 2}\n", true, GraftKind::json},
      {"a.svg", "<svg/>", true, GraftKind::xml},
      {"a.xml", "<r><unclosed></r>", true, std::nullopt},
      {"book.fb2", std::string(kBook), true, GraftKind::xml},
      {"empty.txt", "", true, GraftKind::text},
      {"broken.json", "{\"a\": ", true, std::nullopt},
      {"deep.json", deep, true, std::nullopt},  // the reader's depth guard
      {"t.csv", "a,b\n1,2,3\n", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_graft_candidate(c.name), c.candidate) << c.name;
    if (!c.candidate) continue;
    GraftOptions options;
    options.text_models = c.text_models;
    const auto model = read_graft_text(c.name, c.text, options);
    ASSERT_EQ(model.has_value(), c.kind.has_value()) << c.name << " " << c.text;
    if (model) {
      EXPECT_EQ(model->kind, *c.kind) << c.name;
    }
  }
  EXPECT_TRUE(is_archive_name("a.tar.gz"));
  EXPECT_TRUE(is_archive_name("NOTES.ZIP"));
  EXPECT_FALSE(is_archive_name("a.json"));
}

// Source code goes to the reader of the column the options choose; a model of
// the other kind, or none, leaves it ungrafted.
TEST(GraftParsing, SourceCodeThroughItsReader) {
  GraftReaders readers;
  readers.syntax_tree = [](std::string_view text, std::string_view key) -> std::optional<GraftModel> {
    auto tree = parse_tree_sitter(text, key);
    if (!tree) return std::nullopt;
    return GraftModel{GraftKind::syntax_tree, std::make_shared<const TreeSitterAdapter>(std::move(*tree)),
                      [](const Adapter& model, NodeId node) {
                        return tree_sitter_node_path(static_cast<const TreeSitterAdapter&>(model), node);
                      }};
  };
  const auto tree = read_graft_text("lib/App.JSX", "function f() {}\n", {}, readers);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(tree->kind, GraftKind::syntax_tree);
  const auto top = tree->model->children(tree->model->root());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(tree->model->name(top[0]), "function_declaration");
  EXPECT_EQ(tree->path(*tree->model, top[0]), "/function_declaration:1");
  GraftOptions code;
  code.code_models = true;
  EXPECT_FALSE(read_graft_text("a.py", "x = 1\n", code, readers).has_value());
}

TEST(GraftParsing, JsonLinesGiveOneRootChildPerLine) {
  const auto model = read_graft_text("rows.jsonl", "{\"a\": 1}\n[2]\n\"x\"\n", {});
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->model->children(model->model->root()).size(), 3u);
}

TEST(GraftParsing, DelimiterFromTheOptionOrTheHintLine) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::uint8_t> delimiter;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"t.tsv", "a;b\n1;2\n", ';', {"a", "b"}},
      {"t.tsv", "a\tb\n1\t2\n", std::nullopt, {"a", "b"}},
      {"t.csv", "sep=|\na|b|c\n1|2|3\n", std::nullopt, {"a", "b", "c"}},
      {"t.csv", "a,b\n1,2\n", std::nullopt, {"a", "b"}},
  };
  for (const Case& c : cases) {
    GraftOptions options;
    options.csv_delimiter = c.delimiter;
    const auto model = read_graft_text(c.name, c.text, options);
    ASSERT_TRUE(model.has_value()) << c.text;
    ASSERT_EQ(model->kind, GraftKind::csv);
    EXPECT_EQ(static_cast<const CsvAdapter&>(*model->model).headers(), c.headers) << c.text;
  }
}

TEST(GraftParsing, TextModelsColumnUsesTheSuppliedBuilders) {
  GraftOptions text;
  text.text_models = true;
  const GraftReaders readers = seam_readers();
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> made_by;  // the builder's mark; none: the tree reader's kind below
    GraftKind kind;
  };
  const Case cases[] = {
      {"page.htm", "<p>hi</p>", "from html", GraftKind::text},
      {"notes.markdown", "# T", "from markdown", GraftKind::text},
      {"book.fb2", std::string(kBook), "from fb2", GraftKind::text},
      {"book.xml", std::string(kBook), "from fb2", GraftKind::text},
      {"plain.xml", "<r/>", std::nullopt, GraftKind::xml},  // no FictionBook identity
      {"data.json", "{}", std::nullopt, GraftKind::json},
  };
  for (const Case& c : cases) {
    const auto model = read_graft_text(c.name, c.text, text, readers);
    ASSERT_TRUE(model.has_value()) << c.name;
    EXPECT_EQ(model->kind, c.kind) << c.name;
    if (c.made_by) {
      EXPECT_EQ(first_text(*model), *c.made_by) << c.name;
    }
  }

  // Without the builders those rows give no graft, never the other column's tree.
  const std::pair<std::string_view, std::string_view> unbuilt[] = {
      {"page.htm", "<p>x</p>"}, {"notes.md", "# x"}, {"book.fb2", kBook}, {"book.xml", kBook}};
  for (const auto& [name, body] : unbuilt) EXPECT_FALSE(read_graft_text(name, body, text).has_value()) << name;

  // A FictionBook its reader refuses is read as XML.
  GraftReaders refusing = readers;
  refusing.fiction_book_text = [](std::string_view) { return std::optional<TextModel>(); };
  const auto fallback = read_graft_text("book.fb2", kBook, text, refusing);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->kind, GraftKind::xml);
}

}  // namespace
}  // namespace nilvo::compose_tests

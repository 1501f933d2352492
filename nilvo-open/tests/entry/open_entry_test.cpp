/*
 * Checks how a target string becomes an opened source, or a refusal with a readable reason.
 * parse_target_options takes the trailing options off the path, and open_entry picks a reader and
 * returns the source's kind and adapter, with a locator or memory budget where there is one. The
 * tests write small files into a scratch directory and open them by relative name, so a file has
 * to be written before its target is opened, unless the refusal is expected without it. Failures
 * are compared through the error's chain text, whole or by its beginning.
 */
#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace nilvo {
namespace {

// Targets are relative names that resolve to what write() has put down, which keeps the directory
// out of the expected messages.
class OpenEntry : public testing::ScratchDirectoryTest {};

// Options follow the last "?" and are separated by "&". Empty pieces are skipped, a repeated
// option takes its last value, and a target that begins like a scheme is returned whole with no
// option read.
TEST_F(OpenEntry, TargetOptions) {
  struct Case {
    std::string target;
    std::string path;
    std::uint8_t has_delimiter;
    char delimiter;
    std::uint8_t decimal;
  };
  // In "a?b?decimal=point" the cut is at the second "?", leaving the path "a?b". In "c+d.e-f:x?y"
  // the part before the colon is a well-formed scheme, so "?y" stays and is not refused as
  // unknown. " Comma " shows that blanks and letter case do not matter in the decimal value.
  const Case cases[] = {
      {"data.csv?delimiter=;&decimal=comma", "data.csv", 1, ';', 1},
      {"data.csv?delimiter=tab", "data.csv", 1, '\t', 0},
      {"data.csv?delimiter=;&delimiter=pipe", "data.csv", 1, '|', 0},
      {"data.csv?&&delimiter=;&", "data.csv", 1, ';', 0},
      {"data.csv?", "data.csv", 0, 0, 0},
      {"a?b?decimal=point", "a?b", 0, 0, 0},
      {"c+d.e-f:x?y", "c+d.e-f:x?y", 0, 0, 0},
      {"1x:y?encoding=utf-8", "1x:y", 0, 0, 0},  // a scheme starts with a letter
      {"data.csv?decimal= Comma ", "data.csv", 0, 0, 1},
  };
  for (const Case& c : cases) {
    TargetOptions options;
    auto path = parse_target_options(c.target, options);
    ASSERT_TRUE(path.has_value()) << c.target << ": " << path.error().chain_text();
    EXPECT_EQ(*path, c.path) << c.target;
    EXPECT_EQ(options.has_delimiter, c.has_delimiter) << c.target;
    // Without a delimiter option the field has no agreed content, so it is compared only when the
    // flag says it was set.
    if (c.has_delimiter) {
      EXPECT_EQ(options.delimiter, c.delimiter) << c.target;
    }
    EXPECT_EQ(options.decimal, c.decimal) << c.target;
  }
  // One options object serves three calls on purpose: it shows what a later parse leaves of an
  // earlier one. The first target starts with a colon, and with nothing before it there is no
  // scheme, so its option is read.
  TargetOptions stored;
  ASSERT_TRUE(parse_target_options(":x?encoding=latin1", stored).has_value());
  EXPECT_EQ(stored.encoding, "latin1");
  // memory= is read as the document routes read it, and an earlier target's never survives.
  ASSERT_TRUE(parse_target_options("data.csv?memory=16MiB", stored).has_value());
  // 16MiB is 16 << 20, or 16777216 bytes. The next target has no memory option, and parsing it
  // must clear this value.
  EXPECT_EQ(stored.memory, std::optional<std::uint64_t>(16 << 20));
  ASSERT_TRUE(parse_target_options("data.csv", stored).has_value());
  EXPECT_FALSE(stored.memory.has_value());
}

// Option names are matched with their case, so "Encoding" is unknown although "encoding" is
// accepted. A row with an empty message is the exception in the table: that target has to parse.
TEST_F(OpenEntry, TargetOptionRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"data.csv?foo", "unknown option \"foo\" on data.csv \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory="},
      {"data.csv?Encoding=utf-8",
       "unknown option \"Encoding=utf-8\" on data.csv \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory="},
      {"data.csv?encoding=nope", "data.csv?encoding=nope: unknown encoding label \"nope\""},
      {"data.csv?delimiter=ab", "unknown delimiter \"ab\" (a character, or comma, semicolon, tab, pipe)"},
      {"data.csv?decimal=x", "unknown decimal convention \"x\" (point or comma)"},
      {"data.csv?memory=lots", "budget memory: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'lots'"},
      {"https://u:pw@h/x?foo", ""},  // carries a scheme: no options read here
  };
  for (const auto& [target, message] : cases) {
    TargetOptions options;
    auto path = parse_target_options(target, options);
    if (message.empty()) {
      EXPECT_TRUE(path.has_value()) << target;
      continue;
    }
    ASSERT_FALSE(path.has_value()) << target;
    EXPECT_EQ(path.error().chain_text(), message) << target;
  }
  // An existing file whose name holds "?" is taken whole.
  write("report?v=2.json", "[1]");
  // value_or("") turns a refusal into an empty string, so it fails the comparison instead of
  // reading a value that is not there. Had the file not been written first, "v=2.json" would be
  // read as an option.
  TargetOptions options;
  EXPECT_EQ(parse_target_options("report?v=2.json", options).value_or(""), "report?v=2.json");
}

// The extension .txt2 names no format; its two lines of JSON open as a JSON tree by their content.
TEST_F(OpenEntry, OpensJsonTreesAndShowsTheirCharset) {
  write("doc.json", "{\"a\": [1, 2]}");
  write("doc.yaml", "a: [1]\n");
  write("lines.txt2", "{\"a\":1}\n{\"a\":2}\n");
  // The lone byte 0xE9 is an é in Latin-1 but not valid UTF-8, so this file opens only with an
  // encoding option. RouteErrors opens the same bytes without one and expects the refusal.
  write("latin.json", "[\"\xe9\"]");
  for (const char* target : {"doc.json", "doc.yaml", "lines.txt2", "json2:doc.json"}) {
    auto opened = open_entry(target, OpenOptions{});
    ASSERT_TRUE(opened.has_value()) << target << ": " << opened.error().chain_text();
    EXPECT_EQ(opened->kind, "json") << target;
  }
  auto opened = open_entry("latin.json?encoding=latin1", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  const Adapter& source = *opened->adapter;
  const auto charset = source.metadata(source.root(), "encoding");
  ASSERT_TRUE(charset.has_value());
  // The Encoding Standard treats the label latin1 as a name for windows-1252, and the source
  // reports the resolved name, not the label given.
  EXPECT_EQ(charset->as_text(), "windows-1252");
  const auto replaced = source.metadata(source.root(), "replaced");
  ASSERT_TRUE(replaced.has_value());
  // windows-1252 has a character for 0xE9, so no byte had to be replaced; the count is present and
  // zero, not absent.
  EXPECT_EQ(replaced->as_int(), 0);
  const auto children = source.children(source.root());
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FALSE(source.metadata(children[0], "encoding").has_value()) << "only the root answers it";
}

// A budget is tested on both sides of its edge: one byte too few is refused, the exact price is
// enough.
TEST_F(OpenEntry, APlainTargetsBudgetPricesItsFileAndGoesWithTheSource) {
  // 265 bytes of JSON, priced at three times its text; 105 of YAML, at ten.
  std::string rows = "[";
  // One bracket, 29 pieces of 9 bytes and the closing 3 make 1 + 261 + 3 = 265 bytes, priced at 3
  // * 265 = 795. The YAML file is 100 + 1 + 4 = 105 bytes, priced at 10 * 105 = 1050. The limits
  // 794 and 1049 are therefore each one byte short.
  for (int i = 0; i < 29; ++i) rows += "{\"n\": 1},";
  rows += "{}]";
  write("rows.json", rows);
  write("rows.yaml", std::string(100, '#') + "\n[1]\n");
  const std::pair<std::string, std::string> refused[] = {
      {"rows.json?memory=794", "reading rows.json: the document needs more than 794 bytes of memory"},
      {"rows.yaml?memory=1049", "reading rows.yaml: the document needs more than 1049 bytes of memory"},
  };
  for (const auto& [target, message] : refused) {
    auto opened = open_entry(target, OpenOptions{});
    ASSERT_FALSE(opened.has_value()) << target;
    EXPECT_EQ(opened.error().chain_text(), message) << target;
  }
  auto opened = open_entry("rows.json?memory=795", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  // The source keeps the budget it was opened with, so that whoever runs queries on it can apply
  // the same bound again after the open has dropped its own setting.
  EXPECT_EQ(opened->memory, std::optional<std::uint64_t>(795));
  // The open's setting ends with it: the next reading takes the default.
  EXPECT_EQ(document_memory_bound(), default_document_memory);
  // Without the option the member stays empty and does not hold the default, so "no budget given"
  // can be told from a budget of the default size.
  auto unbudgeted = open_entry("rows.json", OpenOptions{});
  ASSERT_TRUE(unbudgeted.has_value()) << unbudgeted.error().chain_text();
  EXPECT_FALSE(unbudgeted->memory.has_value());
}

TEST_F(OpenEntry, OpensCborFilesInEitherReading) {
  write("n.cbor", std::string("\x18\x2a", 2));  // the unsigned 42
  write("m.cbor", std::string("\xa1\x61\x78\x01", 4));  // {"x": 1}
  // The byte 0x18 announces an unsigned number in the one byte that follows, and the file ends
  // there, so parsing fails on a truncated item.
  write("bad.cbor", std::string("\x18", 1));
  for (const char* target : {"n.cbor", "json2:n.cbor"}) {
    auto opened = open_entry(target, OpenOptions{});
    ASSERT_TRUE(opened.has_value()) << target << ": " << opened.error().chain_text();
    EXPECT_EQ(opened->kind, "json") << target;
    const Adapter& source = *opened->adapter;
    // A bare number has no members, so its value is read at the root itself, and both readings
    // must agree on it.
    const auto value = source.default_value(source.root());
    ASSERT_TRUE(value.has_value()) << target;
    EXPECT_EQ(value->as_int(), 42) << target;
  }
  // The plain reading gives the member a node; the json2 one keeps it as a pair.
  auto plain = open_entry("m.cbor", OpenOptions{});
  ASSERT_TRUE(plain.has_value()) << plain.error().chain_text();
  EXPECT_EQ(plain->adapter->children(plain->adapter->root()).size(), 1u);
  auto json2 = open_entry("json2:m.cbor", OpenOptions{});
  ASSERT_TRUE(json2.has_value()) << json2.error().chain_text();
  EXPECT_TRUE(json2->adapter->children(json2->adapter->root()).empty());
  auto bad = open_entry("bad.cbor", OpenOptions{});
  ASSERT_FALSE(bad.has_value());
  // The file name, the format and the parser's own label are fixed; what the parser says about the
  // short input is left open.
  EXPECT_TRUE(bad.error().chain_text().starts_with("reading bad.cbor as CBOR: parsing CBOR: cbor: ")) << bad.error().chain_text();
}

// The extension's format word (from the format table) decides among the text
// routes, each at its place around the content tests; a case names the kind
// it opens as, or how its refusal begins.
TEST_F(OpenEntry, ExtensionsOfTheFormatTableKeepTheirPlaceAmongTheRoutes) {
  write("a.toml", "x = 1\n");
  write("a.NDJSON", "{\"a\":1}\n{\"a\":2}\n");
  write("a.yml", "a: 1\n");
  write("bad.toml", "x = \n");
  // Upper case in this extension and in a.NDJSON shows that extensions are matched without regard
  // to case.
  write("n.MD", "# x\n");
  write("g.md", "@@@!x\n");
  write("n.txt", "x\n");
  write("t.csv", "a,b\n");
  write("t.tsv", "a\tb\n");
  write("g.csv", "@@@!tasvu\nx\n");
  write("x.csv", "<?xml version=\"1.0\"?><a/>");
  write("d.xml", "<a/>");
  write("d.htm", "<p/>");
  write("x.html", "<?xml version=\"1.0\"?><a/>");
  // The space here and the newline in h.json come before the first tag, so the content tests have
  // to look past leading white space. Both files then open by what they hold, although their
  // extension says JSON.
  write("x.json", " <?xml version=\"1.0\"?><a/>");
  write("h.json", "\n<div/>");
  // One of kind and refusal is filled in a row, and kind decides which check is made.
  struct Case {
    std::string target;
    std::string kind;     // empty when refused
    std::string refusal;  // the whole text, or its start when it ends in ": "
  };
  const Case cases[] = {
      {"a.toml", "json", ""},
      {"a.NDJSON", "json", ""},
      {"a.yml", "json", ""},
      {"json2:a.yml", "json", ""},
      {"json2:a.toml", "json", ""},
      {"bad.toml", "", "reading bad.toml as TOML: parsing TOML: "},
      {"json2:bad.toml", "", "reading bad.toml as TOML: parsing TOML: "},
      {"n.MD", "html", ""},
      {"g.md", "html", ""},  // before the content is looked at
      {"n.txt", "text", ""},
      {"t.csv", "csv", ""},
      {"t.tsv", "csv", ""},
      {"g.csv", "gemsu", ""},  // after it
      {"x.csv", "csv", ""},  // the extension before the declaration
      {"d.xml", "xml", ""},
      {"d.htm", "html", ""},
      {"x.html", "xml", ""},  // the declaration before the html extension
      {"x.json", "xml", ""},
      {"h.json", "html", ""},
  };
  for (const Case& c : cases) {
    auto opened = open_entry(c.target, OpenOptions{});
    if (!c.kind.empty()) {
      ASSERT_TRUE(opened.has_value()) << c.target << ": " << opened.error().chain_text();
      EXPECT_EQ(opened->kind, c.kind) << c.target;
      continue;
    }
    ASSERT_FALSE(opened.has_value()) << c.target;
    const std::string text = opened.error().chain_text();
    // A refusal that ends in ": " is a label with the parser's reason after it. The size test
    // demands that some reason follows, since the bare label would also pass starts_with.
    if (c.refusal.ends_with(": "))
      EXPECT_TRUE(text.starts_with(c.refusal) && text.size() > c.refusal.size()) << c.target << " gave " << text;
    else
      EXPECT_EQ(text, c.refusal) << c.target;
  }
}

TEST_F(OpenEntry, AQueryFileOpensAsItsArbor) {
  // The first three bytes are the UTF-8 byte-order mark, and the extension is in mixed case;
  // neither may keep the file from opening as a query.
  write("q.Nilvo", "\xEF\xBB\xBF/a/b | count");
  write("bad.nilvo", "/a )");
  auto opened = open_entry("q.Nilvo", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "nilvo");
  // The byte-order mark is not part of the query.
  EXPECT_EQ(opened->adapter->metadata(0, "source")->as_text(), "/a/b | count");
  // Node 4 is the step for b, the second one in /a/b, which is why its path ends in step[2]. The
  // numbers follow from how the query tree is laid out, so a change to that layout shows up here.
  EXPECT_EQ(opened->adapter->name(4), "step");
  ASSERT_TRUE(opened->locator);
  EXPECT_EQ(opened->locator(4), "/query/branch/step[2]");
  auto bad = open_entry("bad.nilvo", OpenOptions{});
  ASSERT_FALSE(bad.has_value());
  // Characters are counted from 1: slash, a, space, and the parenthesis as the fourth.
  EXPECT_EQ(bad.error().chain_text(),
            "parsing Nilvo query: parse error: unexpected trailing input at token RParen (at character 4)");
}

// Shows which route a target took by the label its failure carries. Most of the files named are
// never written, so those refusals come either from the name alone or from the attempt to read.
TEST_F(OpenEntry, RouteErrors) {
  write("bad.json", "x");
  write("bad.yaml", "a: [\n");
  write("latin.json", "[\"\xe9\"]");
  // The DjVu and BibTeX rows are refused by extension, with the text: form to use instead, before
  // a missing file could be noticed. The unknown option on json2:a.json is likewise reported ahead
  // of the missing file. In latin.json the bracket and the quote are bytes 0 and 1, so the bad
  // byte is 2, counted from zero. The IMAP message shows the password as ***.
  const std::pair<std::string, std::string> cases[] = {
      {"scan.djvu", "scan.djvu: a DjVu reads through the text model \u2014 text:scan.djvu"},
      {"refs.bib", "refs.bib: a BibTeX file reads through the text model \u2014 text:refs.bib"},
      {"imap://u:pw@h", "connecting to IMAP: imap target: imap://u:***@h (expected imap[s]://HOST[:PORT][/FOLDER])"},
      {"Redis://h", "reading Redis://h: "},
      {"text:", "reading text:: "},
      {"json2:a.json?x=1", "unknown option \"x=1\" on a.json \u2014 this reader takes encoding=, references="},
      {"bad.json", "reading bad.json as JSON: parsing JSON: "},
      {"bad.yaml", "reading bad.yaml as YAML: parsing YAML: "},
      {"latin.json", "reading latin.json: not valid UTF-8 at byte 2"},
      {"missing.db", "opening SQLite database: sqlite: unable to open database file"},
      {"scan.pdf", "reading scan.pdf: "},
      {"main.RS", "parsing source file: tree-sitter: No such file or directory"},
  };
  for (const auto& [target, message] : cases) {
    auto opened = open_entry(target, OpenOptions{});
    ASSERT_FALSE(opened.has_value()) << target;
    const std::string text = opened.error().chain_text();
    // Rows ending in ": " or "byte 2" fix only the beginning, because a parser, a library or the
    // system may add text of its own; the others are compared whole.
    if (message.ends_with(": ") || message.ends_with("byte 2"))
      EXPECT_TRUE(text.starts_with(message)) << target << " gave " << text;
    else
      EXPECT_EQ(text, message) << target;
  }
}

// A directory comes before every prefix: web:x is the directory, walked bare
// unless grafting is asked for.
TEST_F(OpenEntry, DirectoriesOpenAsTheFileSystemTree) {
  // The name is chosen to look like a target with the web: prefix, so opening it as a file system
  // tree proves that the directory test comes first.
  std::filesystem::create_directory("web:x");
  write("web:x/a.txt", "hello\n");
  write("web:x/.hidden", "");
  auto opened = open_entry("web:x", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "fs");
  const auto children = opened->adapter->children(0);
  // Two files were written and one child is seen: names that start with a dot are left out unless
  // include_hidden is set, as the count of 2 below shows.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(opened->adapter->name(children[0]), "a.txt");
  // A file's default value is its content as text, with the final newline kept.
  EXPECT_EQ(opened->adapter->default_value(children[0])->as_text(), "hello\n");

  OpenOptions hidden;
  hidden.include_hidden = true;
  EXPECT_EQ(open_entry("web:x", hidden)->adapter->children(0).size(), 2u);
  OpenOptions bare;
  bare.no_graft = true;
  EXPECT_EQ(open_entry("web:x", bare)->kind, "fs");
  // Grafted whatever no_graft says: a JSON file then has the document's nodes.
  write("web:x/b.json", "{\"k\": [1, 2]}");
  OpenOptions graft;
  graft.graft = true;
  graft.no_graft = true;
  // The two options differ in what the JSON file becomes: with graft set it has one child, the
  // document's content, and by default it is a leaf with none. The kind stays "fs" either way, so
  // only the children tell them apart.
  for (const OpenOptions& options : {graft, OpenOptions{}}) {
    auto tree = open_entry("web:x", options);
    ASSERT_TRUE(tree.has_value()) << tree.error().chain_text();
    EXPECT_EQ(tree->kind, "fs");
    std::optional<NodeId> b;
    // The directory now holds more than one file, so the node is found by name and does not depend
    // on the order of the listing.
    for (NodeId kid : tree->adapter->children(0))
      if (tree->adapter->name(kid) == "b.json") b = kid;
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(tree->adapter->children(*b).size(), options.graft ? 1u : 0u);
  }
}

// The system would open the text before a NUL while the route was chosen from
// the whole: every entry refuses the path instead.
TEST_F(OpenEntry, PathsWithANulByteAreRefused) {
  write("secret.txt", "{\"k\": 1}");
  // The explicit length keeps the text after the NUL: 10 characters, the NUL and 5 more make 16.
  // Without it the string would end at the NUL and the test would open plain secret.txt.
  const std::string target("secret.txt\0.json", 16);
  // The message spells the NUL as a backslash and a zero, two visible characters, so the path can
  // be printed whole.
  const std::string message = "path \"secret.txt\\0.json\" holds a NUL byte";
  auto opened = open_entry(target, OpenOptions{});
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().chain_text(), message);
  TargetOptions options;
  auto parsed = parse_target_options(target, options);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().chain_text(), message);
  auto document = parse_document_target(target, options);
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().chain_text(), message);
  // open_source takes options that are already parsed, so it can be reached without the parsers
  // above and needs the same check itself.
  auto routed = open_source(target, OpenOptions{}, options);
  ASSERT_FALSE(routed.has_value());
  EXPECT_EQ(routed.error().chain_text(), message);
  EXPECT_FALSE(read_file_bytes(target).has_value());
  EXPECT_FALSE(read_text_source(target, options).has_value());
  // The file exists and can be read by its proper name, so the refusals above are due to the NUL
  // and not to a missing file.
  EXPECT_TRUE(read_file_bytes("secret.txt").has_value());
}

// A secret's value never shows in an option's refusal; a key-value connection
// string keeps its "?" inside a value and goes to its route whole.
TEST_F(OpenEntry, SecretsStayOutOfOptionRefusals) {
  // The option's name stays readable and only its value becomes ***, so the user can still see
  // which option was wrong. API_KEY shows that such names are recognised in upper case too. The
  // valid delimiter before it does not stop the refusal.
  const std::pair<std::string, std::string> cases[] = {
      {"data.csv?token=S3cr3t",
       "unknown option \"token=***\" on data.csv \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory="},
      {"data.csv?delimiter=;&API_KEY=S3cr3t",
       "unknown option \"API_KEY=***\" on data.csv \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory="},
      {"x password=S3cr3t y.csv?bogus",
       // The value may hold white space: hidden up to the next setting, here the end.
       "unknown option \"bogus\" on x password=*** \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory="},
      {"json2:a.json?sas=S3cr3t", "unknown option \"sas=***\" on a.json \u2014 this reader takes encoding=, references="},
  };
  for (const auto& [target, message] : cases) {
    auto opened = open_entry(target, OpenOptions{});
    ASSERT_FALSE(opened.has_value()) << target;
    EXPECT_EQ(opened.error().chain_text(), message) << target;
  }
  TargetOptions options;
  // This string holds two "?", one inside the password and one after the database name. Cutting at
  // either would break a setting or report a piece of the string as an unknown option, so it has
  // to come back unchanged.
  const std::string kv = "host=h password=p?ss&x dbname=app?sslmode=disable";
  EXPECT_EQ(parse_target_options(kv, options).value_or(""), kv);
}

}  // namespace
}  // namespace nilvo

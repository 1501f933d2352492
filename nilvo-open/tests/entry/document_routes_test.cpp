// The document routes of the opener over files in a fresh directory: tables,
// XML, HTML and Markdown with their charsets, boxing, standard input, the
// probes that must not read a FIFO, and the line source.

#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-cbor/src/tree/cbor_tree.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-pdf/tests/pdf_files.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-archive/tests/fixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Runs the opener end to end on small files the tests write themselves, then checks what it
// mounted or the exact text it refused with. Targets are named by relative paths, so the fixture's
// scratch directory has to be the working directory while a test runs. The tests share a few
// helpers: one opens a target and hands back the mounted source, one returns the error chain, and
// two read node values or root metadata as text. A mounted source is walked from its root by node
// id, and node 0 is used as the root in many places. Expected messages are compared as whole
// strings or as prefixes, so rewording an error in the opener or a reader breaks tests here.
class DocumentRoutes : public testing::ScratchDirectoryTest {};

// Opens with default options. A refusal records a non-fatal failure that shows the error chain and
// returns a null adapter, because a fatal assertion cannot return from a function with a result.
// Callers therefore assert the adapter before they dereference it, which stops their test at that
// point.
OpenedSource opened(const std::string& target) {
  auto result = open_entry(target, OpenOptions{});
  EXPECT_TRUE(result.has_value()) << target << ": " << (result ? "" : result.error().chain_text());
  if (!result) return OpenedSource{nullptr, ""};
  return std::move(*result);
}

// The inverse of opened: success is the failure here. An unexpected success returns an empty
// string, so the caller's comparison with the message fails as well and the log names the kind
// that was opened.
std::string refusal(const std::string& target, const OpenOptions& options = {}) {
  auto result = open_entry(target, options);
  EXPECT_FALSE(result.has_value()) << target << " opened as " << (result ? result->kind : "");
  return result ? std::string() : result.error().chain_text();
}

// The values of the nodes down a path of names from the root, every match at each level.
std::vector<std::string> texts_at(const Adapter& source, const std::vector<std::string>& names) {
  // The search keeps a whole level of nodes and replaces it with the matching children for each
  // name. For {"r", "x"} over <r><x>1</x><x>2</x></r> the level goes from the root to r to both x
  // nodes. A name that matches nothing empties the level, and the result is then an empty list.
  std::vector<NodeId> level{source.root()};
  for (const std::string& name : names) {
    std::vector<NodeId> next;
    for (NodeId node : level)
      for (NodeId child : source.children(node))
        if (source.name(child) == name) next.push_back(child);
    level = std::move(next);
  }
  std::vector<std::string> out;
  for (NodeId node : level) {
    const auto value = source.default_value(node);
    out.push_back(value ? display_text(*value) : "<none>");
  }
  return out;
}

std::string root_text(const Adapter& source, std::string_view name) {
  const auto value = source.metadata(source.root(), name);
  return value ? display_text(*value) : "<none>";
}

// Six spellings of one table, a=1 and b=2, go through the same checks. They differ in delimiter,
// letter case of the extension, byte-order mark and final newline.
TEST_F(DocumentRoutes, TablesByExtensionWithTheirOptions) {
  write("data.csv", "a,b\n1,2\n");
  write("semi.csv", "a;b\n1;2\n");
  // The sep=; line is a hint to the reader and not data: the loop below still expects one row,
  // with columns a and b.
  write("hint.csv", "sep=;\na;b\n1;2\n");
  write("dec.csv", "a;b\n1,5;x\n");
  write("t.tsv", "a\tb\n1\t2\n");
  write("T.TSV", "a\tb\n1\t2\n");
  // The literal is split because a hex escape takes as many hex digits as follow. Joined up, the
  // "a" of the header would be read as part of \xBF. There is also no final newline, so the last
  // row ends at the end of the file.
  write("bom.csv", "\xEF\xBB\xBF" "a,b\n1,2");
  write("data", "a,b\n1,2\n");
  for (const char* target : {"data.csv", "semi.csv?delimiter=semicolon", "hint.csv", "t.tsv", "T.TSV", "bom.csv"}) {
    const OpenedSource table = opened(target);
    ASSERT_TRUE(table.adapter) << target;
    EXPECT_EQ(table.kind, "csv") << target;
    const Adapter& source = *table.adapter;
    const auto rows = source.children(source.root());
    ASSERT_EQ(rows.size(), 1u) << target;
    ASSERT_TRUE(table.locator) << target;
    EXPECT_EQ(table.locator(rows[0]), "/row[1]") << target;
    EXPECT_EQ(display_text(*source.property(rows[0], "b")), "2") << target;
    EXPECT_EQ(display_text(*source.property(rows[0], "a")), "1") << target;  // no byte-order mark in the name
    EXPECT_EQ(root_text(source, "encoding"), "UTF-8") << target;
    EXPECT_EQ(root_text(source, "replaced"), "0") << target;
    EXPECT_EQ(source.metadata(rows[0], "encoding"), std::nullopt) << target;
  }
  // Without the option the header would be a single column named "a;b". The reader refuses and
  // names the delimiter it found, so a wrong split does not pass as a table.
  EXPECT_EQ(refusal("semi.csv"),
            "reading semi.csv as CSV: parsing CSV: the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon");
  // The two options work together: ";" splits the row into "1,5" and "x", and the decimal comma
  // then turns "1,5" into 1.5.
  const OpenedSource decimal = opened("dec.csv?delimiter=;&decimal=comma");
  ASSERT_TRUE(decimal.adapter);
  const auto row = decimal.adapter->children(0).at(0);
  EXPECT_EQ(display_text(*decimal.adapter->property(row, "a")), "1.5");
  // Only csv and tsv make tables: the rest falls to JSON.
  EXPECT_TRUE(refusal("data").starts_with("reading data as JSON: parsing JSON: ")) << refusal("data");
}

TEST_F(DocumentRoutes, XmlByExtensionOrDeclarationAndItsDeclaredCharset) {
  write("d.xml", "<r><x>1</x><x>2</x></r>");
  // No extension here, so the choice rests on the content, and the blanks before the declaration
  // must not hide it.
  write("doc", "  <?xml version='1.0'?><r/>");
  write("x.svg", "<svg/>");
  write("x.xhtml", "<html/>");
  write("x.fb2", "<FictionBook/>");
  write("bad.xml", "<a>");
  // The byte E9 is not valid UTF-8 in this place, so the text comes out right only if the declared
  // charset is used.
  write("l.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
  write("l.json", "[\"\xE9\"]");
  const OpenedSource xml = opened("d.xml");
  ASSERT_TRUE(xml.adapter);
  EXPECT_EQ(xml.kind, "xml");
  EXPECT_EQ(texts_at(*xml.adapter, {"r", "x"}), (std::vector<std::string>{"1", "2"}));
  // Same-named siblings carry their places, as the loaded document's locators do.
  ASSERT_TRUE(xml.locator);
  // The root's first child is the element r, not a value of its own, so the x nodes are two levels
  // down.
  const NodeId r = xml.adapter->children(xml.adapter->root()).at(0);
  std::vector<std::string> shown;
  for (NodeId x : xml.adapter->children(r)) shown.push_back(xml.locator(x));
  EXPECT_EQ(shown, (std::vector<std::string>{"/r/x[1]", "/r/x[2]"}));
  for (const char* target : {"doc", "x.svg", "x.xhtml", "x.fb2"}) EXPECT_EQ(opened(target).kind, "xml") << target;
  EXPECT_EQ(refusal("bad.xml"), "reading bad.xml as XML: parsing XML: unclosed element '<a>'");
  const OpenedSource latin = opened("l.xml");
  ASSERT_TRUE(latin.adapter);
  EXPECT_EQ(texts_at(*latin.adapter, {"r"}), std::vector<std::string>{"\u00e9"});
  // The Encoding Standard maps the label ISO-8859-1 to windows-1252, and the reported name is that
  // of the decoder used, not the label in the file.
  EXPECT_EQ(root_text(*latin.adapter, "encoding"), "windows-1252");
  // A given label beats the declaration; what it cannot decode is replaced and counted.
  const OpenedSource forced = opened("l.xml?encoding=utf-8");
  ASSERT_TRUE(forced.adapter);
  // E9 opens a three-byte UTF-8 sequence, but "<" follows and cannot continue it. One byte becomes
  // one U+FFFD, the "<" is kept as markup, and the count is 1.
  EXPECT_EQ(texts_at(*forced.adapter, {"r"}), std::vector<std::string>{"\ufffd"});
  EXPECT_EQ(root_text(*forced.adapter, "encoding"), "UTF-8");
  EXPECT_EQ(root_text(*forced.adapter, "replaced"), "1");
  // JSON carries no charset declaration, so a bad byte is an error and not a replacement. The text
  // is [, a quote, then E9, which puts the fault at byte 2 counted from zero.
  EXPECT_TRUE(refusal("l.json").starts_with("reading l.json: not valid UTF-8 at byte 2 ")) << refusal("l.json");
}

TEST_F(DocumentRoutes, HtmlByExtensionOrAnOpeningBracket) {
  write("p.html", "<p>hi</p>");
  // With no extension the first character after the blanks decides, and "<" without an XML
  // declaration means HTML.
  write("frag", "  <div>x</div>");
  // The charset comes from the meta element inside the page. The six bytes after <p> are Cyrillic
  // letters in KOI8-R and not valid UTF-8.
  write("k.htm", "<meta charset=\"koi8-r\"><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>");
  const OpenedSource page = opened("p.html");
  ASSERT_TRUE(page.adapter);
  EXPECT_EQ(page.kind, "html");
  // The source holds just a p element. The HTML parser supplies html and body around it, so paths
  // start from html even for a fragment.
  EXPECT_EQ(texts_at(*page.adapter, {"html", "body", "p"}), std::vector<std::string>{"hi"});
  EXPECT_EQ(opened("frag").kind, "html");
  const OpenedSource koi = opened("k.htm");
  ASSERT_TRUE(koi.adapter);
  EXPECT_EQ(texts_at(*koi.adapter, {"html", "body", "p"}),
            std::vector<std::string>{"\u041f\u0440\u0438\u0432\u0435\u0442"});
  EXPECT_EQ(root_text(*koi.adapter, "encoding"), "KOI8-R");
}

TEST_F(DocumentRoutes, MarkdownAsItsHtmlRendering) {
  // One text covers a heading, a table, a strikethrough, a footnote and a raw HTML block, so
  // several Markdown extensions pass through the same rendering.
  const std::string text = "# T\n\n| a |\n|---|\n| 1 |\n\n~~d~~ x[^1]\n\n<div>raw</div>\n\n[^1]: n\n";
  write("m.md", text);
  write("N.MARKDOWN", text);
  for (const char* target : {"m.md", "N.MARKDOWN"}) {
    const OpenedSource page = opened(target);
    ASSERT_TRUE(page.adapter) << target;
    EXPECT_EQ(page.kind, "html") << target;
    EXPECT_EQ(texts_at(*page.adapter, {"html", "body", "h1"}), std::vector<std::string>{"T"}) << target;
    // The raw block must arrive as a real div element. If the rendering escaped it, its tags would
    // be text and this path would find nothing.
    EXPECT_EQ(texts_at(*page.adapter, {"html", "body", "div"}), std::vector<std::string>{"raw"}) << target;
    // The Markdown spells no section element, so the one found was made by the rendering for the
    // footnote. It needs both the [^1] reference and its definition.
    EXPECT_EQ(texts_at(*page.adapter, {"html", "body", "section"}).size(), 1u) << target;
    EXPECT_EQ(root_text(*page.adapter, "encoding"), "UTF-8") << target;
  }
}

TEST_F(DocumentRoutes, BoxingNamesEachSourceByItsType) {
  auto csv = parse_csv_document("a\n1\n", ',');
  auto xml = parse_xml_shared_document("<a/>");
  auto html = parse_html_document("<p/>");
  auto json = parse_json_document("[1]");
  // The explicit length makes a one-byte input, 01, which is the CBOR integer 1.
  auto cbor = parse_cbor_document(std::string("\x01", 1), false);
  // The five results are dereferenced and mostly moved from below, so a parse failure has to stop
  // the test here.
  ASSERT_TRUE(csv && xml && html && json && cbor);
  EXPECT_EQ(box_adapter(std::shared_ptr<const CsvAdapter>(std::move(*csv))).kind, "csv");
  EXPECT_EQ(box_adapter(std::move(*xml)).kind, "xml");
  EXPECT_EQ(box_adapter<HtmlAdapter>(std::move(*html)).kind, "html");
  EXPECT_EQ(box_adapter(std::make_shared<const JsonAdapter>(std::move(*json))).kind, "json");
  const OpenedSource boxed = box_adapter<CborAdapter>(*cbor);
  // A CBOR tree reports the kind "json", so the kind alone does not tell a caller which of the two
  // formats was read.
  EXPECT_EQ(boxed.kind, "json");
  EXPECT_EQ(boxed.adapter.get(), cbor->share().get()) << "the handle's source itself, no copy";

  // The wrapper answers the decoding at the root only and lists none of it.
  write("data.csv", "a,b\n\xE9,2\n");
  const OpenedSource latin = opened("data.csv?encoding=latin1");
  ASSERT_TRUE(latin.adapter);
  EXPECT_EQ(root_text(*latin.adapter, "encoding"), "windows-1252");
  // The cast to a reference throws if the opened source is not an EncodingAdapter, so this line
  // also checks that the decoding wrapper is there.
  const auto& wrapper = dynamic_cast<const EncodingAdapter&>(*latin.adapter);
  const auto outer = wrapper.metadata_names(wrapper.root());
  const auto inner = wrapper.inner().metadata_names(wrapper.root());
  // The wrapper's list of names must equal the inner source's, although its metadata call answers
  // "encoding" as just shown. Code that lists metadata therefore does not come across the decoding
  // entries and has to ask for them by name.
  EXPECT_EQ(std::vector<std::string_view>(outer.begin(), outer.end()),
            std::vector<std::string_view>(inner.begin(), inner.end()));
  for (std::string_view name : outer) EXPECT_TRUE(name != "encoding" && name != "replaced") << name;
}

TEST_F(DocumentRoutes, DecodeOptionsOfATarget) {
  TargetOptions target;
  auto none = resolve_encoding_option(target);
  ASSERT_TRUE(none.has_value());
  // With no option there is no label but there is a sniffer, so a declaration inside the document
  // still has its say.
  EXPECT_FALSE(none->label.has_value());
  ASSERT_TRUE(static_cast<bool>(none->sniffer));
  EXPECT_EQ(none->sniffer("a.xml", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>"), "koi8-r");
  target.encoding = " utf-8 ";
  // The label is passed on as written, with its blanks. Acceptance and trimming are separate
  // matters: the lookup accepts " utf-8 " and the stored text stays unchanged.
  EXPECT_EQ(resolve_encoding_option(target)->label, " utf-8 ");
  // The Encoding Standard does list "replacement", but it names no usable text decoder, and the
  // option refuses it like an unknown label.
  target.encoding = "replacement";
  auto refused = resolve_encoding_option(target);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(),
            "unknown encoding label \"replacement\" (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, "
            "iso-8859-2, \u2026)");
}

// Standard input through a pipe placed on fd 0 for the one call.
OpenResult<OpenedSource> open_standard_input(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  // The bytes are written before anything reads the pipe, so they must fit its buffer; a larger
  // input would block here for good. The write end is then closed, because the reader sees the end
  // of the input only when no write end is left open.
  EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  // The real standard input is kept under another descriptor and put back after the call, so later
  // tests in the same process still find it on fd 0.
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  // The result is used after fd 0 has been restored, so the opener must have taken in its input by
  // the time it returns. A source that read standard input lazily would fail these tests.
  auto result = open_entry("-", OpenOptions{});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  return result;
}

TEST_F(DocumentRoutes, StandardInputAndProbesThatReadRegularFilesOnly) {
  auto input = open_standard_input("{\"a\": 1}");
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value. The same pattern recurs below.
  ASSERT_TRUE(input.has_value()) << input.error().chain_text();
  EXPECT_EQ(input->kind, "json");
  EXPECT_EQ(texts_at(*input->adapter, {"a"}), std::vector<std::string>{"1"});
  // FF cannot occur anywhere in UTF-8, so the fault is at byte 0. The message says "standard
  // input", not the "-" of the target.
  auto bad = open_standard_input("\xFF");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().chain_text(),
            "reading standard input: not valid UTF-8 at byte 0 (no byte-order mark, no declaration); say its encoding "
            "with ?encoding=LABEL");

  // A FIFO is no file: the probes leave it alone, and the text step refuses it at
  // once rather than wait on a writer.
  ASSERT_EQ(::mkfifo("feed", 0600), 0);
  EXPECT_FALSE(is_archive_path("feed"));
  EXPECT_FALSE(is_sqlite_file("feed"));
  EXPECT_EQ(refusal("feed"), "reading feed: not a regular file");

  write("tiny", "{\"a\": 100}");  // ten bytes: never the SQLite header
  EXPECT_EQ(opened("tiny").kind, "json");
  // No extension, so the leading bytes alone must mark this as a ZIP archive; the next file does
  // the same for gzip.
  write("zipped", "PK\x03\x04");
  write("gzipped", "\x1f\x8b\x08");
  write("zipped.json", "PK");
  // The SQLite header string is 16 bytes with its closing NUL. Without the length the string would
  // end before the NUL and hold 15 bytes, too short to be the header.
  write("head", std::string("SQLite format 3\0", 16));
  EXPECT_TRUE(is_archive_path("zipped"));
  EXPECT_TRUE(is_archive_path("gzipped"));
  EXPECT_TRUE(is_archive_path("book.EPUB"));  // by its extension, unread
  EXPECT_FALSE(is_archive_path("zipped.json")) << "a document extension is never probed";
  EXPECT_TRUE(is_sqlite_file("head"));
  // No cache.DB was written: the extension decides, in either letter case, without a look at the
  // file.
  EXPECT_TRUE(is_sqlite_file("cache.DB"));
  // A file that cannot be opened is simply not a database to the probe. The error for a missing
  // file is left to the step that reads it.
  EXPECT_FALSE(is_sqlite_file("missing"));
}

// These tests work on a name, and in some cases the opening text, so no files are written.
TEST_F(DocumentRoutes, NamedFileTests) {
  EXPECT_TRUE(looks_like_xml("a.SVG", ""));
  EXPECT_TRUE(looks_like_xml("a", "\n <?xml"));
  // The HTML extension with an HTML opening is not XML, although both formats start with "<".
  EXPECT_FALSE(looks_like_xml("a.html", "<html>"));
  EXPECT_TRUE(looks_like_html("a.HTM", ""));
  EXPECT_TRUE(looks_like_html("a", "\t<p>"));
  EXPECT_FALSE(looks_like_html("a", "x<p>"));
  EXPECT_EQ(delimiter_for_extension("a.CSV"), std::uint8_t{','});
  // The extension is taken from the last path component. A dot in a directory name must not count,
  // or this file would be split at commas.
  EXPECT_EQ(delimiter_for_extension("dir.csv/a.tsv"), std::uint8_t{'\t'});
  // A name without a dot has no extension, even when the whole name spells one.
  EXPECT_EQ(delimiter_for_extension("csv"), std::nullopt);
  EXPECT_EQ(delimiter_for_extension(""), std::nullopt);
  EXPECT_TRUE(is_query_file("q.NILVO"));
  EXPECT_TRUE(is_ofd_file("a.ofd"));
  EXPECT_TRUE(is_djvu_file("a.djv") && is_djvu_file("a.DjVu"));
  EXPECT_FALSE(is_djvu_file(".djvu")) << "a hidden file's dot starts no extension";
  EXPECT_TRUE(is_graftable_document_extension("notes.Markdown"));
  EXPECT_FALSE(is_graftable_document_extension("notes.rtf"));
  // A first line starting with #! may stand before the header.
  EXPECT_TRUE(looks_like_gemsu_document("#!x\n@@@!y"));
  // An empty first line may not: unlike the #! line it is not skipped, and the text is not taken
  // for a gemsu document.
  EXPECT_FALSE(looks_like_gemsu_document("\n@@@!y"));
  // After unescaping, the text is two blanks, three backslashes and "!". Blanks may come before
  // the header, and three backslashes serve as well as "@@@".
  EXPECT_TRUE(looks_like_gemsu_document("  \\\\\\!"));
}

TEST_F(DocumentRoutes, TheLineSource) {
  // The carriage return belongs to the line ending and not to the line, and the final newline
  // starts no third line: the result is "a" and "b".
  write("t.txt", "a\r\nb\n");
  // A blank line counts as a line, and the last one counts without a newline: three lines, one of
  // them blank.
  write("three.txt", "a\n\nb");
  write("latin.txt", "\xE9\n");
  const OpenedSource lines = opened("lines:t.txt");
  ASSERT_TRUE(lines.adapter);
  EXPECT_EQ(lines.kind, "lines");
  EXPECT_EQ(texts_at(*lines.adapter, {"line"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(root_text(*lines.adapter, "encoding"), "UTF-8");  // through the wrapper
  const OpenedSource three = opened("lines:three.txt");
  ASSERT_TRUE(three.adapter);
  const Adapter& source = *three.adapter;
  EXPECT_EQ(root_text(source, "n-lines"), "3");
  EXPECT_EQ(root_text(source, "n-blank"), "1");
  // Line nodes are numbered from 1 after the root, so id 2 is the empty second line. Id 4 would be
  // a fourth line and has no value.
  EXPECT_EQ(source.traits(2), std::vector<std::string>{"blank"});
  EXPECT_EQ(source.default_value(4), std::nullopt) << "no fourth line";
  const OpenedSource latin = opened("lines:latin.txt?encoding=latin1");
  ASSERT_TRUE(latin.adapter);
  EXPECT_EQ(texts_at(*latin.adapter, {"line"}), std::vector<std::string>{"\u00e9"});
  // Unknown options are refused, not ignored, and the message lists the options this reader takes.
  // The target is shown without its prefix.
  EXPECT_EQ(refusal("lines:t.txt?x=1"), "unknown option \"x=1\" on t.txt \u2014 this reader takes encoding=, references=");
  // With nothing after the prefix, the whole of "lines:" is tried as a file name. The first colon
  // in the message belongs to that name and the second to the message.
  EXPECT_TRUE(refusal("lines:").starts_with("reading lines:: ")) << "an empty rest goes on to the file path";
  EXPECT_TRUE(refusal("lines:missing.txt").starts_with("reading missing.txt: "));
}

TEST_F(DocumentRoutes, PlainTextAsParagraphs) {
  // The empty line ends the first paragraph. Within the second, the line break and the blanks
  // around it shrink to a single space, so "  y", CRLF and " z" give "y z".
  write("notes.txt", "\xEF\xBB\xBFx\n\n  y\r\n z\n");
  // The content starts like a gemsu header, which would be recognised in a file without a known
  // extension.
  write("g.txt", "@@@!x");
  write("latin.TXT", "caf\xE9");
  const OpenedSource notes = opened("notes.txt");
  ASSERT_TRUE(notes.adapter);
  EXPECT_EQ(notes.kind, "text");
  EXPECT_EQ(texts_at(*notes.adapter, {"paragraph"}), (std::vector<std::string>{"x", "y z"}));
  EXPECT_EQ(root_text(*notes.adapter, "encoding"), "UTF-8");
  EXPECT_EQ(opened("g.txt").kind, "text") << "the extension before the content";
  const OpenedSource latin = opened("latin.TXT?encoding=latin1");
  ASSERT_TRUE(latin.adapter);
  EXPECT_EQ(texts_at(*latin.adapter, {"paragraph"}), std::vector<std::string>{"caf\u00e9"});
}

// A PDF by its extension in any letter case, as its objects, its nodes shown
// by their paths; a file that is no PDF fails with the reader's text.
TEST_F(DocumentRoutes, PdfFilesMountAsTheirObjects) {
  const std::string report = testing::pdf_fixture("report.pdf");
  write("report.pdf", report);
  write("REPORT.PDF", report);
  write("bad.pdf", "hello");
  for (const char* target : {"report.pdf", "REPORT.PDF"}) {
    const OpenedSource pdf = opened(target);
    ASSERT_TRUE(pdf.adapter) << target;
    EXPECT_EQ(pdf.kind, "pdf");
    // The pages are not children of the root: they sit under an "objects" node and are found there
    // by the name Page.
    const std::vector<NodeId> objects = pdf.adapter->children_named(pdf.adapter->root(), "objects");
    ASSERT_EQ(objects.size(), 1U);
    const std::vector<NodeId> pages = pdf.adapter->children_named(objects[0], "Page");
    ASSERT_EQ(pages.size(), 2U);
    ASSERT_TRUE(pdf.locator);
    // Just the prefix is compared, so the test does not depend on what the locator puts between
    // the parentheses.
    EXPECT_TRUE(pdf.locator(pages[0]).starts_with("/objects/Page(")) << pdf.locator(pages[0]);
  }
  EXPECT_TRUE(refusal("bad.pdf").starts_with("reading bad.pdf as PDF: not a PDF: ")) << refusal("bad.pdf");
  // A missing file fails in the read step, before the bytes are taken as a PDF, so its message
  // lacks the "as PDF" part.
  EXPECT_TRUE(refusal("gone.pdf").starts_with("reading gone.pdf: ")) << refusal("gone.pdf");
}

// A gemsu document opens by its extension or its header line; a failure
// shows the library's message under the opener's context, and a definition
// beside the document is found from any working directory.
TEST_F(DocumentRoutes, GemsuDocumentsMountByExtensionOrHeader) {
  write("a.gvx", "x");
  write("g", "@@@!tasvu\nOne.\n\nTwo.\n");
  write("def.gvx", "@@@!gemsu\n@=== x\n@* grammata *@\n===@\n");
  std::filesystem::create_directory("sub");
  // The document's header says "mine", and the definition is found as mine.dia in the document's
  // own directory. The test opens it from the parent directory, so a search of the working
  // directory alone would miss it.
  write("sub/mine.dia", "@@@!gemsu\n@=== aside\n@! grammata !@\n@\"a remark\"@\n===@\n");
  write("sub/doc.gvx", "@@@!mine\nSee @! this !@.\n");
  EXPECT_EQ(refusal("a.gvx"),
            "parsing gemsu document: a.gvx:1:1: missing dialektos declaration on the first content line");
  EXPECT_EQ(refusal("def.gvx"), "parsing gemsu document: input is an gemsu dialektos definition, not a document");
  const OpenedSource g = opened("g");
  ASSERT_TRUE(g.adapter);
  EXPECT_EQ(g.kind, "gemsu");
  const std::vector<NodeId> paragraphs = g.adapter->children_named(g.adapter->root(), "paragraph");
  ASSERT_EQ(paragraphs.size(), 2U);
  ASSERT_TRUE(g.locator);
  EXPECT_EQ(g.locator(paragraphs[1]), "/paragraph[2]");
  const OpenedSource mine = opened("sub/doc.gvx");
  ASSERT_TRUE(mine.adapter);
  // The paragraph reads "See", the marked word and a full stop, yet it has one child: the plain
  // text around the mark makes no nodes.
  const std::vector<NodeId> inside = mine.adapter->children(mine.adapter->children(0).at(0));
  ASSERT_EQ(inside.size(), 1U);
  EXPECT_EQ(mine.adapter->name(inside[0]), "aside");
  // The remark written in the definition reaches the document's node as its short-desc metadata.
  EXPECT_EQ(mine.adapter->metadata(inside[0], "short-desc")->as_text(), "a remark");
}

// The three notation kinds mount by their lowered extension, a byte-order
// mark dropped; a fault shows the kind and the library's code and line.
TEST_F(DocumentRoutes, TulmDocumentsMountAsTypedTrees) {
  // The length line ends up beneath the trip space, with 1.5 as its value and km as its unit.
  write("trip.tulm", "\xEF\xBB\xBF.!tulm\n(/trip)\n!float:km\nlength=1.5\n()\n");
  write("TRIP.TULM", ".!tulm\nname=x\n");
  // The second entry refers to the first by $a, so b must resolve to 5.
  write("x.rulm", ".!rulm\n!int'::a=5\n!int'::b=$a\n");
  write("x.dulm", ".!dulm\n!int'/n::b=5\n");
  write("bad.tulm", ".!tulm\nno operator here\n");
  // The last line has no newline, which this notation treats as an error. Its message carries no
  // line number, unlike the missing operator in bad.tulm.
  write("late.dulm", ".!dulm\n!int::x");
  for (const char* target : {"trip.tulm", "TRIP.TULM", "x.rulm", "x.dulm"}) {
    const OpenedSource source = opened(target);
    ASSERT_TRUE(source.adapter) << target;
    EXPECT_FALSE(source.adapter->children(0).empty()) << target;
  }
  const OpenedSource trip = opened("trip.tulm");
  const NodeId space = trip.adapter->children(0).at(0);
  const NodeId length = trip.adapter->children(space).at(0);
  ASSERT_TRUE(trip.locator);
  EXPECT_EQ(trip.locator(length), "/trip::length");
  // The value must be the same whether it is read from the node itself or as a property of its
  // parent.
  EXPECT_EQ(display_text(*trip.adapter->default_value(length)), display_text(*trip.adapter->property(space, "length")));
  EXPECT_EQ(trip.adapter->metadata(length, "unit")->as_text(), "km");
  const OpenedSource rulm = opened("x.rulm");
  EXPECT_EQ(rulm.adapter->default_value(rulm.adapter->children(0).at(1))->as_int(), 5);
  EXPECT_EQ(refusal("bad.tulm"), "parsing tulm: MISSING_OPERATOR_ERROR (line 2)");
  EXPECT_EQ(refusal("late.dulm"), "parsing dulm: MISSING_FINAL_EOL_ERROR");
}

// A file whose lowered extension has a grammar mounts as its syntax tree, its
// nodes shown by kind and line; a failure reads "parsing source file: …".
TEST_F(DocumentRoutes, SourceFilesMountAsTheirSyntaxTrees) {
  write("main.rs", "// entry\nfn main() {\n    run(1);\n}\n");
  write("MAIN.RS", "fn shout() {}\n");
  // The bytes of name = 'caf take positions 0 to 10, so the bad byte is at 11, the position the
  // refusal below names.
  write("latin.py", "name = 'caf\xe9'\n");
  write("site.zip", archive_tests::zip_bytes({{"app.js", "function f() { return g(); }\n"}}));
  const OpenedSource rust = opened("main.rs");
  ASSERT_TRUE(rust.adapter);
  EXPECT_EQ(rust.kind, "tree-sitter");
  // A syntax node's value is its stretch of source text, line breaks included. The comment above
  // the function and the newline after its brace are outside it.
  EXPECT_EQ(texts_at(*rust.adapter, {"function_item"}), std::vector<std::string>{"fn main() {\n    run(1);\n}"});
  const auto functions = rust.adapter->children_named(rust.adapter->root(), "function_item");
  ASSERT_EQ(functions.size(), 1u);
  ASSERT_TRUE(rust.locator);
  EXPECT_EQ(rust.locator(functions[0]), "/function_item:2");
  EXPECT_EQ(display_text(*rust.adapter->property(functions[0], "name")), "main");
  // The temporary source lives until the end of the full expression, and texts_at returns strings
  // of its own, so nothing refers to the adapter afterwards.
  EXPECT_EQ(texts_at(*opened("MAIN.RS").adapter, {"function_item"}), std::vector<std::string>{"fn shout() {}"});
  EXPECT_EQ(texts_at(*opened("latin.py?encoding=latin1").adapter, {"expression_statement"}),
            std::vector<std::string>{"name = 'caf\u00e9'"});

  // The system error is the cause too, so the chain names it twice.
  EXPECT_EQ(refusal("gone.rs"), "parsing source file: tree-sitter: No such file or directory");
  EXPECT_TRUE(refusal("latin.py").starts_with("parsing source file: tree-sitter: latin.py: not valid UTF-8 at byte 11"))
      << refusal("latin.py");

  // Inside a container the file is grafted as its tree.
  const OpenedSource site = opened("site.zip");
  ASSERT_TRUE(site.adapter);
  const std::vector<NodeId> members = site.adapter->children(0);
  ASSERT_EQ(members.size(), 1u);
  // The member's child is the function itself, so the grafted tree's top level is not shown as a
  // node of its own.
  const std::vector<NodeId> inside = site.adapter->children(members[0]);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(site.adapter->name(inside[0]), "function_declaration");
  EXPECT_EQ(display_text(*site.adapter->property(inside[0], "name")), "f");
}

// "code:" mounts a source file as its code model, shown by label paths; a
// directory is walked as the plain walk is, its sources grafted as models.
TEST_F(DocumentRoutes, TheCodeRouteMountsCodeModels) {
  // The call to helper comes before its definition, so the link can be made only once the whole
  // file is known.
  write("app.py", "def run(a, b=1):\n    \"\"\"Run it.\"\"\"\n    helper()\n\ndef helper(): pass\n");
  write("latin.py", "def caf\xe9(): pass\n");
  write("lib.rs", "fn main() {}\n");
  const OpenedSource code = opened("code:app.py");
  ASSERT_TRUE(code.adapter);
  EXPECT_EQ(code.kind, "code");
  const std::vector<NodeId> top = code.adapter->children(0);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(code.adapter->name(top[0]), "run");
  EXPECT_EQ(display_text(*code.adapter->property(top[0], "doc")), "Run it.");
  // The call is the one child of run. The parameters and the docstring are not children; the
  // docstring is read as the "doc" property.
  const std::vector<NodeId> calls = code.adapter->children(top[0]);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(code.locator);
  EXPECT_EQ(code.locator(calls[0]), "/run/call");
  // The call links to top[1], the helper function that is defined further down.
  EXPECT_EQ(code.adapter->links(calls[0]), (std::vector<Link>{{"definition", top[1]}}));
  const OpenedSource latin = opened("code:latin.py?encoding=latin1");
  ASSERT_TRUE(latin.adapter);
  EXPECT_EQ(latin.adapter->name(latin.adapter->children(0).at(0)), "caf\u00e9");

  EXPECT_TRUE(refusal("code:gone.py").starts_with("parsing gone.py through the code model: code: No such file"))
      << refusal("code:gone.py");
  EXPECT_TRUE(refusal("code:latin.py").starts_with("parsing latin.py through the code model: code: latin.py: not valid UTF-8"))
      << refusal("code:latin.py");
  const OpenedSource rust = opened("code:lib.rs");
  ASSERT_TRUE(rust.adapter);
  ASSERT_EQ(rust.adapter->children(0).size(), 1u);
  EXPECT_EQ(rust.adapter->name(rust.adapter->children(0)[0]), "main");

  // Six sources in three languages, one hidden by its leading dot and one named in .gitignore, so
  // each walk option adds exactly one function.
  std::filesystem::create_directories("pkg/sub");
  write("pkg/a.py", "def a(): pass\n");
  write("pkg/c.c", "int c(void) { return 0; }\n");
  write("pkg/sub/d.js", "const d = () => 1;\n");
  write("pkg/sub/b.py", "class B:\n    def m(self): pass\n");
  write("pkg/.hidden.py", "def hidden(): pass\n");
  write("pkg/skip.py", "def skipped(): pass\n");
  write("pkg/.gitignore", "skip.py\n");
  // Returns the sorted function names below the package. The lambda has a result, so it cannot use
  // a fatal assertion; it records the failure and returns an empty list.
  auto functions_under = [&](const OpenOptions& options) {
    auto tree = open_entry("code:pkg", options);
    EXPECT_TRUE(tree.has_value()) << tree.error().chain_text();
    std::vector<std::string> names;
    if (!tree) return names;
    std::vector<NodeId> stack{tree->adapter->root()};
    while (!stack.empty()) {
      const NodeId at = stack.back();
      stack.pop_back();
      // The trait list must be exactly "function". That takes in the method m but not its class B,
      // whose name is absent from the expected lists.
      if (tree->adapter->traits(at) == std::vector<std::string>{"function"}) names.push_back(*tree->adapter->name(at));
      for (NodeId kid : tree->adapter->children(at)) stack.push_back(kid);
    }
    // The stack takes the last child first, so names come out in an order that depends on the
    // walk. Sorting lets the lists be compared directly.
    std::ranges::sort(names);
    return names;
  };
  EXPECT_EQ(functions_under(OpenOptions{}), (std::vector<std::string>{"a", "c", "d", "m"}));
  OpenOptions hidden;
  hidden.include_hidden = true;
  // Showing hidden files does not lift the ignore rules: skipped is still missing here, just as
  // hidden is missing under no_ignore.
  EXPECT_EQ(functions_under(hidden), (std::vector<std::string>{"a", "c", "d", "hidden", "m"}));
  OpenOptions unignored;
  unignored.no_ignore = true;
  EXPECT_EQ(functions_under(unignored), (std::vector<std::string>{"a", "c", "d", "m", "skipped"}));
  OpenOptions bare;
  bare.no_graft = true;
  // The prefix asks for sources grafted as models, which no_graft forbids, so the pair is refused
  // and not mounted half way.
  EXPECT_TRUE(refusal("code:pkg", bare).starts_with("--no-graft refuses the code: prefix")) << refusal("code:pkg", bare);
}

// An archive is composed, its members grafted by their kind, unless no_graft
// keeps them opaque; its own errors come first either way.
TEST_F(DocumentRoutes, ArchivesMountGraftedUnlessNoGraft) {
  write("a.zip", "PK");
  // A file of zero bytes still mounts as an archive by its extension, whereas the broken ZIP above
  // is an error.
  write("empty.tar", "");
  write("site.zip", archive_tests::zip_bytes({{"data.json", "{\"n\": 5}"}, {"rows.csv", "k;v\n1;2,5\n"}}));
  EXPECT_TRUE(refusal("a.zip").starts_with("opening archive: archive: zip: ")) << "the archive's error comes first";
  EXPECT_EQ(opened("empty.tar").kind, "archive");
  OpenOptions plain;
  plain.no_graft = true;
  for (bool bare : {false, true}) {
    // The same target is mounted twice. The CSV options stay in it for the bare mount as well and
    // are accepted there.
    auto mounted = open_entry("site.zip?delimiter=;&decimal=comma", bare ? plain : OpenOptions{});
    ASSERT_TRUE(mounted.has_value()) << mounted.error().chain_text();
    EXPECT_EQ(mounted->kind, "archive");
    const Adapter& source = *mounted->adapter;
    const std::vector<NodeId> members = source.children(0);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(source.name(members[0]), "data.json");
    const std::vector<NodeId> inside = source.children(members[0]);
    // Without grafting the members are still listed by name but have no children, so the checks on
    // their contents below do not apply.
    if (bare) {
      EXPECT_TRUE(inside.empty());
      continue;
    }
    ASSERT_EQ(inside.size(), 1u);
    // The one child is the member n with the value 5, so the JSON object itself does not appear as
    // an extra level.
    EXPECT_EQ(source.default_value(inside[0])->as_int(), 5);
    // The target's CSV settings reach the grafted table: ";" splits, "2,5" reads as 2.5.
    const std::vector<NodeId> rows = source.children(members[1]);
    ASSERT_EQ(rows.size(), 1u);
    // The text stays empty if the property is missing, so the comparison below fails instead of
    // dereferencing nothing.
    std::string shown;
    if (auto v = source.property(rows[0], "v")) display_value(*v, shown);
    EXPECT_EQ(shown, "2.5");
  }
}

// A database opens read-only before anything else is decided, so its own errors
// come first; it is composed unless no_graft, and then a cell holding JSON
// carries its members. Composed, its ids leave room for the graft mark.
TEST_F(DocumentRoutes, DatabasesMountComposedUnlessNoGraft) {
  // The lambda returns nothing, so fatal assertions are allowed in it. They leave the lambda
  // alone, not the test, and a failed script shows up again when the file is opened.
  const auto make = [](const char* name, const std::string& script) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(name, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  make("shop.db", "CREATE TABLE customers(id INTEGER PRIMARY KEY, name, body);"
                  "INSERT INTO customers VALUES (1, 'ann', '{\"title\": \"x\"}');");
  std::filesystem::copy_file("shop.db", "shop.bin");  // known by its header
  // The extension says database and the content does not, so the failure comes from SQLite itself,
  // with the same message under both options.
  write("notes.db", "not a database");
  OpenOptions bare;
  bare.no_graft = true;
  for (const OpenOptions& options : {OpenOptions{}, bare}) {
    auto notes = open_entry("notes.db", options);
    ASSERT_FALSE(notes.has_value());
    EXPECT_EQ(notes.error().chain_text(), "opening SQLite database: sqlite: file is not a database");
  }
  for (const char* name : {"shop.db", "shop.bin"}) {
    for (const OpenOptions& options : {OpenOptions{}, bare}) {
      auto mounted = open_entry(name, options);
      ASSERT_TRUE(mounted.has_value()) << name << ": " << mounted.error().chain_text();
      EXPECT_EQ(mounted->kind, "sqlite");
      const Adapter& source = *mounted->adapter;
      const std::vector<NodeId> tables = source.children(0);
      ASSERT_EQ(tables.size(), 1u);
      const std::vector<NodeId> rows = source.children(tables[0]);
      ASSERT_EQ(rows.size(), 1u);
      // Bare, the database's own paths; composed, the name paths.
      EXPECT_EQ(static_cast<bool>(mounted->locator), options.no_graft);
      if (mounted->locator) {
        EXPECT_EQ(mounted->locator(rows[0]), "/customers/1");
      }
      const std::vector<NodeId> body = source.children_named(rows[0], "body");
      ASSERT_EQ(body.size(), 1u);
      // The body cell holds {"title": "x"}. Composed, it has one child for the title; bare, it is
      // plain text without children.
      EXPECT_EQ(source.children(body[0]).size(), options.no_graft ? 0u : 1u) << name;
    }
  }
  // One transaction holds the 2048 statements, so SQLite commits once and not after each table.
  std::string script = "BEGIN;";
  for (int i = 0; i < 2048; ++i) script += "CREATE TABLE t" + std::to_string(i) + "(a);";
  make("wide.db", script + "COMMIT;");
  auto composed = open_entry("wide.db", OpenOptions{});
  ASSERT_FALSE(composed.has_value());
  EXPECT_EQ(composed.error().chain_text(), "opening SQLite database: sqlite: 2048 tables; at most 2047 can be mounted");
  // The limit belongs to the composed mount: the file refused just above opens bare with its full
  // 2048 tables.
  auto wide = open_entry("wide.db", bare);
  ASSERT_TRUE(wide.has_value()) << wide.error().chain_text();
  EXPECT_EQ(wide->adapter->children(0).size(), 2048u);
}

// Files of megabytes, whose bytes the readers give back as they pass them: JSON lines
// whose first line alone passes the steps given back (the lines reading starts over
// from the file), a broken JSON file's message as the string reading gives it, and
// tables and XML read whole.
TEST_F(DocumentRoutes, LargeFilesReadAsTheirTexts) {
  // Builds one line of about 2.6 MB: an object whose "big" array holds 300000 arrays of one number
  // each.
  std::string first = "{\"big\": [";
  for (int i = 0; i < 300000; ++i) first += (i > 0 ? ",[" : "[") + std::to_string(i) + "]";
  first += "]}";
  write("big.jsonish", first + "\n{\"small\": 1}\n");
  const OpenedSource lines = opened("big.jsonish");
  ASSERT_TRUE(lines.adapter);
  ASSERT_EQ(lines.adapter->children(lines.adapter->root()).size(), 2u);
  // Lines and array items are named by their index from 0, so "1" is the second line, and its
  // "small" member holds 1.
  EXPECT_EQ(texts_at(*lines.adapter, {"1", "small"}), (std::vector<std::string>{"1"}));
  // Reaches the far end of the first line: item 299999 of "big" is the array [299999], whose item
  // 0 is that number. Text lost while reading would show here.
  EXPECT_EQ(texts_at(*lines.adapter, {"0", "big", "299999", "0"}), (std::vector<std::string>{"299999"}));
  const OpenedSource lines2 = opened("json2:big.jsonish");
  ASSERT_TRUE(lines2.adapter);
  EXPECT_EQ(lines2.adapter->children(lines2.adapter->root()).size(), 2u);

  // JSON lines of megabytes, by extension and sniffed, in both shapes; a record that
  // fails gives the message of the string reading.
  std::string records;
  for (int i = 0; i < 100000; ++i) records += "{\"id\": " + std::to_string(i) + ", \"tags\": [\"a\", 2]}\n";
  // Guards the premise of the test. A record is 27 bytes plus its digits, 3188890 bytes in total,
  // just over the 3145728 asked for, so shortening the record or the loop can trip this.
  ASSERT_GT(records.size(), std::size_t{3} << 20);
  for (const char* name : {"big.jsonl", "big.records"}) {
    write(name, records);
    for (const std::string& target : {std::string(name), "json2:" + std::string(name)}) {
      const OpenedSource read = opened(target);
      ASSERT_TRUE(read.adapter) << target;
      const auto items = read.adapter->children(read.adapter->root());
      ASSERT_EQ(items.size(), 100000u) << target;
      EXPECT_EQ(display_text(*read.adapter->property(items.back(), "id")), "99999") << target;
    }
  }
  std::string failing = records;
  // The search starts three quarters into the text, and the quote that opens "a" becomes an
  // apostrophe. The fault thus lies megabytes in, after many good records.
  failing[failing.find("\"a\"", failing.size() * 3 / 4)] = '\'';
  write("failing.jsonl", failing);
  // The same text is parsed from memory to get the expected message, so the file reader is held to
  // the string parser without its wording being copied here.
  auto expected = parse_json_lines(failing, false);
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(refusal("failing.jsonl"), "reading failing.jsonl as JSON lines: parsing JSONL: " + expected.error().text());

  std::string broken = "[\n" + first + ",\n" + first + ",\n{\"x\": tru}\n]";
  write("broken.json", broken);
  auto plain = parse_json_document(broken);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(refusal("broken.json"), "reading broken.json as JSON: parsing JSON: " + plain.error().text());
  // Comparing the two readers would not notice if both named the same wrong line, so the line
  // number is checked on its own.
  EXPECT_NE(plain.error().text().find("line 4"), std::string::npos) << plain.error().text();

  std::string table = "id,name\n";
  std::string xml = "<r>";
  for (int i = 0; i < 200000; ++i) {
    table += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    xml += "<x id=\"" + std::to_string(i) + "\">t" + std::to_string(i) + "</x>";
  }
  write("big.csv", table);
  // The root element is closed only in what is written; the string itself stays open.
  write("big.xml", xml + "</r>");
  const OpenedSource rows = opened("big.csv");
  ASSERT_TRUE(rows.adapter);
  const auto children = rows.adapter->children(rows.adapter->root());
  ASSERT_EQ(children.size(), 200000u);
  EXPECT_EQ(display_text(*rows.adapter->property(children.back(), "name")), "n199999");
  const OpenedSource elements = opened("big.xml");
  ASSERT_TRUE(elements.adapter);
  const std::vector<std::string> texts = texts_at(*elements.adapter, {"r", "x"});
  ASSERT_EQ(texts.size(), 200000u);
  EXPECT_EQ(texts.front(), "t0");
  // The first and last texts, with the count, show that the elements arrive complete at both ends
  // and in document order.
  EXPECT_EQ(texts.back(), "t199999");
}

}  // namespace
}  // namespace nilvo

// The text readings of the opener over files and directory trees in a fresh
// directory: document kinds and their probes, the markup reading by extension
// and by content, the "text:" route with its refusals, and the directory tests
// with the treebank reading.

#include "nilvo-open/src/text/text.hpp"

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/open_failure.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-archive/tests/compound_files.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text-djvu/tests/djvu_fixtures.hpp"
#include "nilvo-text-ofd/tests/ofd_fixtures.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

// Adds files in subdirectories to the scratch directory, which the directory and treebank tests
// need.
class TextRoutes : public testing::ScratchDirectoryTest {
 protected:
  // Makes the parent directories before the file, and replaces a file that is already there, which
  // the treebank test uses to damage a file. The name needs a directory part, since the parent of
  // a bare name is an empty path; bare names go to write() directly.
  static void write_at(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(name).parent_path());
    write(name, bytes);
  }
};

// The eight bytes that open an OLE2 compound file. The tests cut them to seven, which the Word 97
// probe rejects, or pad them with 504 zeros to a 512-byte header, which it accepts.
const std::string kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// One CoNLL-U token row of ten tab-separated columns, with the form in the second and the head 0
// marking the root. The blank line ends the sentence, so joining two results gives two sentences,
// each with its own token 1.
std::string conllu_sentence(const std::string& form) { return "1\t" + form + "\t_\t_\t_\t_\t0\troot\t_\t_\n\n"; }

// The query's lines over the opened target, or the failure's text.
std::vector<std::string> lines_of(const std::string& target, const std::string& query) {
  // Goes through open_target, which returns a document ready for queries, where failure_of stops
  // at open_entry. A failure here carries only the error's own message and not the whole chain, so
  // refusals are compared with failure_of instead.
  auto document = open_target(target, OpenFlags{});
  if (!document) return {"open failed: " + document.error().message};
  auto lines = query_lines(*document, query);
  if (!lines) return {"query failed: " + lines.error().message};
  return *lines;
}

// Gives the document's format name, such as "text" or "gemsu", or the failure as text, so a target
// that does not open shows its cause in the mismatch.
std::string format_of(const std::string& target) {
  auto document = open_target(target, OpenFlags{});
  return document ? document->format() : "open failed: " + document.error().message;
}

// document_kind settles some names by extension alone and looks into the file for others. The
// packages such as a.odt and b.epub are never written and still get their kind, while .doc, .uof,
// .uot, .hwp and .zip files must also pass a probe. A probe that fails gives no kind rather than
// an error.
TEST_F(TextRoutes, DocumentKindsByExtensionThenProbe) {
  // The content is no Word package, which shows that .docx is decided by name, in any case of
  // letters.
  write("REPORT.DOCX", "not read");
  write("rtf.doc", "{\\rtf1\\ansi Hello}");
  write("word.doc", kCompoundSignature + std::string(504, '\0'));
  // One byte short of the full signature, so a file that ends early must not count as a match.
  write("short.doc", kCompoundSignature.substr(0, 7));
  write("office.uof", "<?xml version=\"1.0\"?><uof:UOF xmlns:uof=\"http://schemas.uof.org/cn/2003/uof\"/>");
  // The tag starts right after 4096 spaces, just past the part of a plain file that the probe
  // looks at, so the file gets no kind. Moving or widening that window changes this row.
  write("late.uot", std::string(4096, ' ') + "<UOF>");
  write("plain.uof", "<?xml version=\"1.0\"?><document/>");
  // A package is asked whole: its UOF member lies past the first 4096 bytes.
  write("packed.uot", archive_tests::zip_bytes({{"pad.bin", std::string(5000, 'x')}, {"content.xml", "<UOF/>"}}));
  // It begins like a package but cannot be opened as one; the probe treats that as no match.
  write("junk.uof", "PK not a zip");
  // The double extension is enough here: the bytes after the gzip magic are not a valid stream,
  // and the kind is still dsl.
  write("x.dsl.dz", "\x1f\x8b anything");
  write("plain.hwp", "plain text under an HWP name");
  // The container alone does not make an HWP document. This file has a FileHeader stream that
  // begins with the HWP signature text, while other.hwp is a sound compound file without that
  // stream and gets no kind.
  write("doc5.hwp", nilvo::testing::compound_file({{"FileHeader", "HWP Document File" + std::string(20, '\0')}}).bytes);
  write("other.hwp", nilvo::testing::compound_file({{"WordDocument", "x"}}).bytes);
  write("pack.zip", "PK\x03\x04");
  // A zip becomes a document only through its mimetype member, here the OpenDocument text type.
  // pack.zip, which has only the first four bytes of an entry, stays without a kind.
  write("essay.zip", archive_tests::zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text"}}));
  ::mkfifo("pipe.doc", 0600);  // a probe must not wait for a writer
  // A missing file matters only where a probe is needed: missing.doc has no kind, but the
  // unwritten a.odt has one. "docx" without a dot and "name." with nothing after it have no
  // extension to go by.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"REPORT.DOCX", "docx"}, {"rtf.doc", std::nullopt},   {"word.doc", "doc"},       {"short.doc", std::nullopt},
      {"office.uof", "uof"},   {"late.uot", std::nullopt},  {"plain.uof", std::nullopt}, {"x.dsl.dz", "dsl"},
      {"packed.uot", "uof"},   {"junk.uof", std::nullopt},
      {"X.DSL", "dsl"},        {"a.odt", "odt"},            {"a.sxw", "odt"},          {"a.FODT", "odt"},
      {"b.epub", "epub"},      {"c.hwpx", "hwpx"},          {"plain.hwp", std::nullopt},        {"pack.zip", std::nullopt},
      {"essay.zip", "odt"},    {"doc5.hwp", "hwp"},         {"other.hwp", std::nullopt},
      {"missing.doc", std::nullopt}, {"pipe.doc", std::nullopt}, {"notes.txt", std::nullopt},
      {"docx", std::nullopt},  {"name.", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(document_kind(path), kind) << path;
}

// The model's whole text, or the failure's chain.
std::string read_as_markup(const std::string& text, std::optional<std::string_view> path) {
  // open_markup_text is given text that has already been read, so no file is needed and the path
  // serves only to choose the reading and to name the file in messages. The root's text joins the
  // blocks with line breaks, as "One line.\nTwo." shows.
  auto model = open_markup_text(text, path);
  if (!model) return "error: " + model.error().chain_text();
  return std::string(block_text(*model, model->root));
}

TEST_F(TextRoutes, MarkupReadingByExtensionThenContent) {
  const std::string rows = conllu_sentence("Hello") + conllu_sentence("world");
  // Read as plain text, the tabs become single spaces and the blank line parts the two sentences
  // into paragraphs. The second paragraph follows this one in the result, which is why these rows
  // are compared by prefix.
  const std::string plain_rows = "1 Hello _ _ _ _ 0 root _ _";  // the first paragraph of the rows as plain text
  // The word FILE is part of the message itself; the path a.xml passed with the text is not filled
  // in.
  const std::string no_identity =
      "error: the file declares no XML identity the text model knows (no namespace, DOCTYPE, or unambiguous root) "
      "\u2014 name the vocabulary with tasvu:FILE?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel, or "
      "read the markup itself with xml:FILE";
  const std::string tei =
      "<?xml version=\"1.0\"?><TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p>Hi</p></body></text></TEI>";
  // The root has no namespace, but TEI is unambiguous as a root name, so the text still reaches
  // the TEI import. The unclosed p starts after 5 + 6 + 6 characters, at column 18.
  const std::string broken_tei = "<TEI><text><body><p>x";
  struct Case {
    std::string text;
    std::optional<std::string_view> path;
    std::string expected;  // the text, or "error: " and the message; a prefix for the rows read plain
  };
  // The extension comes first, in any case of letters, and a known one is binding: a bad a.conllu
  // or a.RTF is refused rather than read as plain text. With no extension the content is tried for
  // CoNLL-U rows. An unknown extension skips that test, but a text beginning with "<" is still
  // read as markup, as the x.log rows show.
  const Case cases[] = {
      {"One\nline.\n\nTwo.", "a.TXT", "One line.\nTwo."},
      {rows, "a.conllu", "Hello\nworld"},
      {rows, "a.ConllUp", "Hello\nworld"},
      {"not a row\n", "a.conllu", "error: reading a.conllu as CoNLL-U: CoNLL-U line 1: expected tab-separated columns"},
      {"<library><p>x</p></library>", "a.xml", no_identity},
      // The name says TEI: the TEI import reads it, and its refusal names the file.
      {"<library/>", "a.TEI",
       "error: reading a.TEI through the tasvu route: tei import: unexpected <library> at document level "
       "(line 1, column 1)"},
      {tei, "t.xml", "Hi"},
      {tei, "t.tei", "Hi"},
      {broken_tei, "t.xml",
       "error: reading t.xml through the tasvu route: tei import: unterminated <p> (line 1, column 18)"},
      {"# Title\n\nSome *text*.", "a.md", "Title\nSome text."},
      {"- a\n- b", "a.MARKDOWN", "a\nb"},
      {"<h1>T</h1><p>x <b>y</b></p>", "a.htm", "T\nx y"},
      {"<p>x</p>", "a.HTML", "x"},
      {"\\section{x}\n\nBody \\emph{here}.", "a.latex", "x\nBody here."},
      {"\\title{T}", "A.TeX", "T"},
      {"{\\rtf1 x}", "a.rtf", "x"},
      {"plain words", "a.RTF", "error: reading a.RTF as RTF: not an RTF document (no `{\\rtf` header)"},
      {"\\id GEN\n\\p In the beginning", "a.sfm", "In the beginning"},
      {"\\p no book", "a.USFM",
       "error: reading a.USFM as USFM: usfm import: missing \\id (line 1, column 1)"},
      {"<FictionBook><body><section><p>Once</p></section></body></FictionBook>", "a.fb2", "Once"},
      {"not xml <", "a.fb2", "error: reading a.fb2 as FictionBook: tei import: unterminated tag (line 1, column 9)"},
      // Without an extension to go by, the content decides.
      {rows, std::nullopt, "Hello\nworld"},
      {rows, "README", "Hello\nworld"},
      {rows, "x.log", plain_rows},  // an unknown extension is not sniffed
      {rows, "x.", plain_rows},     // nor an empty one
      {"", std::nullopt, ""},
      // A text beginning with "<" and no XML identity is HTML.
      {"  \n<html><p>x</p></html>", std::nullopt, "x"},
      {"<library>y</library>", "x.log", "y"},
      {tei, "x.log", "Hi"},
      // A ".doc" the Word 97 probe rejects is RTF when it begins so, else a text.
      {"{\\rtf1\\ansi Hello}", "letter.doc", "Hello"},
      {"Dear Ann,", "letter.doc", "Dear Ann,"},
  };
  for (const Case& c : cases) {
    const std::string got = read_as_markup(c.text, c.path);
    const std::string where = std::string(c.path.value_or("(no path)"));
    // Refusals and plain rows are matched by their beginning, because more text may follow. All
    // other rows must match completely, so a stray extra block is caught.
    if (c.expected.starts_with("error: ") || c.expected == plain_rows)
      EXPECT_TRUE(got.starts_with(c.expected)) << where << ": " << got;
    else
      EXPECT_EQ(got, c.expected) << where;
  }
}

TEST_F(TextRoutes, TheTextRouteReadsAFileIntoTheTextModel) {
  // The literal is split after the byte order mark because a hex escape takes every hex digit that
  // follows, and the F of "First" would be read as part of it.
  write("notes.txt", "\xEF\xBB\xBF" "First paragraph.\n\nSecond one.\n");
  // The name has no extension, so the sentence found below comes from testing the content.
  write("rows", conllu_sentence("Hello"));
  write("letter.doc", "{\\rtf1\\ansi Hello}");
  EXPECT_EQ(format_of("text:notes.txt"), "text");
  EXPECT_EQ(lines_of("text:notes.txt", "/paragraph::"),
            (std::vector<std::string>{"First paragraph.", "Second one."}));
  // The encoding is kept with the model as metadata, and the mark itself does not show up in the
  // first paragraph.
  EXPECT_EQ(lines_of("text:notes.txt", ".::::encoding"), std::vector<std::string>{"UTF-8"});
  EXPECT_EQ(lines_of("text:rows", "//sentence::"), std::vector<std::string>{"Hello"});
  EXPECT_EQ(lines_of("text:letter.doc", "/paragraph::"), std::vector<std::string>{"Hello"});
  // RTF is read from its bytes under its own code page, whatever encoding= says.
  write("cyrillic.rtf", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8\\'e2\\'e5\\'f2\\par}");
  // Three letters are raw bytes and three are RTF hex escapes, and both kinds must go through code
  // page 1251 to give one six-letter word. Decoding the file as UTF-8 first would spoil the raw
  // bytes.
  EXPECT_EQ(lines_of("text:cyrillic.rtf?encoding=utf-8", "/paragraph::"),
            std::vector<std::string>{"\u041f\u0440\u0438\u0432\u0435\u0442"});
  // The extension commits the route to RTF, so a plain text under this name is refused and not
  // read as a paragraph.
  write("fake.rtf", "just text");
  EXPECT_EQ(testing::failure_of("text:fake.rtf"), "reading fake.rtf as RTF: not an RTF document (no `{\\rtf` header)");
  // The footnote sits inside the paragraph in the source but must be reachable as a node of its
  // own, and the label must not become part of the section's title.
  write("paper.tex", "\\section{Intro}\\label{s:intro}\nSee \\ref{s:intro}.\\footnote{A note.}\n");
  EXPECT_EQ(lines_of("text:paper.tex", "/section::title"), std::vector<std::string>{"Intro"});
  EXPECT_EQ(lines_of("text:paper.tex", "/footnote::"), std::vector<std::string>{"A note."});
  EXPECT_EQ(testing::failure_of("text:notes.txt?encoding=nope"), "unknown encoding label \"nope\"");

  // Two entries in the GOST layout, divided by a blank line. They become bib nodes only if
  // references=gost asks for it; without the option the same file must give none, so ordinary text
  // is not searched for citations unasked.
  write("refs.txt",
        "\u0418\u0432\u0430\u043d\u043e\u0432 \u0418. \u0418. \u041e\u0441\u043d\u043e\u0432\u044b "
        "\u0442\u0435\u043e\u0440\u0438\u0438. \u2014 \u041c.: \u041d\u0430\u0443\u043a\u0430, 2000. \u2014 "
        "256 \u0441.\n\n"
        "\u041f\u0435\u0442\u0440\u043e\u0432 \u041f. \u041f. \u0422\u0435\u043e\u0440\u0438\u044f "
        "\u0447\u0438\u0441\u0435\u043b. \u2014 \u0421\u041f\u0431.: \u041f\u0438\u0442\u0435\u0440, 2010. "
        "\u2014 300 \u0441.\n");
  EXPECT_EQ(lines_of("text:refs.txt?references=gost", "//bib @| count"), std::vector<std::string>{"2"});
  EXPECT_EQ(lines_of("text:refs.txt", "//bib @| count"), std::vector<std::string>{"0"});
  // Only the start is fixed, because the reason that follows comes from the system. The message is
  // printed on failure since a prefix check alone would not show it.
  EXPECT_TRUE(testing::failure_of("text:gone.txt").starts_with("reading gone.txt: ")) << testing::failure_of("text:gone.txt");
  EXPECT_EQ(testing::failure_of("text:notes.txt?x=1"),
            "unknown option \"x=1\" on notes.txt \u2014 this reader takes encoding=, references=, memory=");
  EXPECT_EQ(testing::failure_of("text:notes.txt?memory=lots"), "budget memory: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'lots'");
  // memory= is text:'s alone: the other document routes refuse it as they did.
  EXPECT_EQ(testing::failure_of("lines:notes.txt?memory=1MiB"),
            "unknown option \"memory=1MiB\" on notes.txt \u2014 this reader takes encoding=, references=");
}

TEST_F(TextRoutes, ReadersNotInThisBuildRefuseByName) {
  write("REPORT.DOCX", "PK\x03\x04");
  // The signature alone passes the probe, so the file is handed to the Word 97 reader, which then
  // finds no complete compound file behind it.
  write("word.doc", kCompoundSignature);
  write("book.pdf", "%PDF-1.4");
  // This is the DjVu magic with nothing after it, hence the complaint about the FORM chunk.
  write("scan.djvu", "AT&T");
  write("m.ofd", "PK");
  write("refs.bib", "@book{a, title={T}}");
  write("bad.bib", "% note\n@book{a, title={T}");
  write("x.gvx", "@@@! x");
  write("a.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  write("bad.zip", "PK\x03\x04 broken");
  const std::pair<std::string, std::string> cases[] = {
      {"text:scan.djvu", "reading scan.djvu as DjVu: not a DjVu document: no FORM chunk after the magic"},
      {"text:bad.bib",
       "reading bad.bib as BibTeX through fendoquestil: bibtex import: unterminated @book{a} (line 2, column 1)"},
      {"text:x.gvx", "reading x.gvx as an gemsu document: x.gvx:1:1: invalid dialektos declaration:  x"},
  };
  for (const auto& [target, message] : cases) EXPECT_EQ(testing::failure_of(target), message) << target;
  // A damaged .zip keeps the archive's error. The probe for an OpenDocument inside it finds
  // nothing and must not replace that error with one of its own.
  EXPECT_TRUE(testing::failure_of("text:bad.zip").starts_with("opening archive: ")) << "the archive's own error";
  // BibTeX is read through fendoquestil, only on the text route.
  EXPECT_EQ(lines_of("text:refs.bib", "//bib::onym"), std::vector<std::string>{"a"});
  // The PDF text reader is in: a header alone is refused by the object reader.
  EXPECT_TRUE(testing::failure_of("text:book.pdf").starts_with("reading book.pdf as PDF: not a PDF: "))
      << testing::failure_of("text:book.pdf");
  // The outer text names the OFD reader and the inner one the zip layer, so the whole chain is
  // checked up to the cause.
  EXPECT_TRUE(testing::failure_of("text:m.ofd").starts_with(
      "reading m.ofd as OFD: not an OFD package: zip: not a zip archive (no end of central directory)"))
      << testing::failure_of("text:m.ofd");
  // The Word 97 reader is in: a signature alone is a broken compound file, under the reader's line.
  EXPECT_NE(testing::failure_of("text:word.doc").find(": as Word 97: not an OLE2 compound file: "), std::string::npos)
      << testing::failure_of("text:word.doc");
  // The Word reader is in: a damaged package fails under its line.
  EXPECT_EQ(testing::failure_of("text:REPORT.DOCX"),
            "reading REPORT.DOCX: as Word: not a docx (zip) container: zip: not a zip archive (no end of central "
            "directory)");
  // The label is checked first, also for the readers that take none; another word is read as EPUB.
  TargetOptions bad_label;
  // The content "x" is invalid for each of the three kinds, so getting the label's error proves
  // that the label is looked at before any reader runs.
  bad_label.encoding = "nope";
  for (std::string_view kind : {"docx", "doc", "dsl"})
    EXPECT_TRUE(open_text_document(kind, "", "x", bad_label).error().chain_text().starts_with(
        "unknown encoding label \"nope\" ("))
        << kind;
  // A kind that names none of the other readers ends in the EPUB reader, which here fails because
  // "x" is not a zip container. A new kind therefore needs its own branch before that point, or
  // its files are reported as bad EPUBs.
  EXPECT_TRUE(open_text_document("book", "", "x", TargetOptions{}).error().chain_text().starts_with(
      "as EPUB: not an epub (zip) container: "))
      << open_text_document("book", "", "x", TargetOptions{}).error().chain_text();
  // A reader's slot is reached only for a file that reads.
  EXPECT_TRUE(testing::failure_of("text:gone.pdf").starts_with("reading gone.pdf: "));
  // The prefix ends in a colon straight after the name, without "as Word", which shows that the
  // file was read before a reader was called.
  EXPECT_TRUE(testing::failure_of("text:gone.docx").starts_with("reading gone.docx: "));
}

TEST_F(TextRoutes, AnOpenDocumentNamedZipReadsAsTextAndOtherZipsStayArchives) {
  // The mimetype member makes the zip a document, and content.xml supplies the text. The heading
  // becomes a section title, so only "Low water." is listed as a paragraph.
  write("essay.zip", archive_tests::zip_bytes(
                         {{"mimetype", "application/vnd.oasis.opendocument.text"},
                          {"content.xml", "<office:document-content><office:body><office:text><text:h "
                                          "text:outline-level=\"1\">Tides</text:h><text:p>Low water.</text:p>"
                                          "</office:text></office:body></office:document-content>"}}));
  // A mimetype member is present here as well, but it does not name an OpenDocument type, so the
  // zip remains an archive.
  write("shelf.zip", archive_tests::zip_bytes({{"mimetype", "text/plain"}, {"a.txt", "Hello there."}}));
  EXPECT_EQ(lines_of("text:essay.zip", "/section::title"), std::vector<std::string>{"Tides"});
  EXPECT_EQ(lines_of("text:essay.zip", "//paragraph::"), std::vector<std::string>{"Low water."});
  EXPECT_EQ(document_kind("shelf.zip"), std::nullopt);
  write("broken.odt", "PK");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this text.
  EXPECT_EQ(testing::failure_of("text:broken.odt").rfind("reading broken.odt: as OpenDocument: not an OpenDocument (zip) container: ", 0), 0u)
      << testing::failure_of("text:broken.odt");
}

TEST_F(TextRoutes, ADjvuMountsItsHiddenTextUnderTheTextPrefix) {
  NILVO_NEED_DJVULIBRE();
  testing::DjvuFixtures made;
  // The first page gives one line as a whole string and the other as two separate words, so the
  // reader has to handle both forms and join words with a space: "Low" and "line" become "Low
  // line".
  made.page("a.djvu",
            "(page 0 0 200 300 (column 0 0 200 300 (region 0 0 200 300 (para 0 0 200 300"
            " (line 120 255 180 280 \"Top line\") (line 120 55 180 80 (word 120 55 150 80 \"Low\")"
            " (word 155 55 180 80 \"line\"))))))",
            "(metadata (title \"Scan\") (author \"Ann\"))");
  made.page("b.djvu", "(page 0 0 200 300 (line 1 2 50 20 \"Next\"))");
  // The order of this list is the page order, so the lines of a.djvu come before "Next".
  made.bundle("scan.djvu", {"a.djvu", "b.djvu"});
  // The same bytes under the other extension in capitals, to show that the name is matched in any
  // case of letters.
  write("SCAN.DJV", made.read("scan.djvu"));
  for (const char* target : {"text:scan.djvu", "text:SCAN.DJV"}) {
    write("scan.djvu", made.read("scan.djvu"));
    EXPECT_EQ(lines_of(target, "//line::"), (std::vector<std::string>{"Top line", "Low line", "Next"})) << target;
    // A page's value is its lines joined by line breaks, without marks for the column, region and
    // paragraph around them.
    EXPECT_EQ(lines_of(target, "/page::"), (std::vector<std::string>{"Top line\nLow line", "Next"})) << target;
  }
  EXPECT_EQ(lines_of("text:scan.djvu", "/page[1]::::dpi"), std::vector<std::string>{"300"});
  // The metadata was attached to the first page, yet it is read as the title of the whole
  // document.
  EXPECT_EQ(lines_of("text:scan.djvu", ".::title"), std::vector<std::string>{"Scan"});
  EXPECT_EQ(lines_of("text:scan.djvu", ".::::n-pages"), std::vector<std::string>{"2"});
  // Forty bytes keep the magic and the head of the FORM chunk, but the length stated there now
  // exceeds the file. The reader must compare that length with the file's size before it follows
  // it.
  write("bad.djvu", made.read("scan.djvu").substr(0, 40));
  EXPECT_TRUE(testing::failure_of("text:bad.djvu").starts_with(
      "reading bad.djvu as DjVu: not a DjVu document: chunk FORM runs past its file"))
      << testing::failure_of("text:bad.djvu");
  // Without the prefix a DjVu is refused, and the message names the target that works.
  EXPECT_EQ(testing::failure_of("scan.djvu"), "scan.djvu: a DjVu reads through the text model \u2014 text:scan.djvu");
}

TEST_F(TextRoutes, AnOfdMountsItsLinesUnderTheTextPrefix) {
  using namespace ofd_tests;
  // The two runs on the first page share the height 10 and are divided by a gap: the first covers
  // 0 to 50 and the next starts at 60. They therefore form one line, "Total 42", with a space for
  // the gap.
  auto members = one_document({page_xml(text_code("0 10 50 10", "Total") + text_code("60 10 40 10", "42")),
                               page_xml(text_code("0 20 100 10", "Thanks"))},
                              "", "<ofd:Title>Invoice</ofd:Title>");
  write("invoice.ofd", zip_bytes(members));
  EXPECT_EQ(lines_of("text:invoice.ofd", "//line::"), (std::vector<std::string>{"Total 42", "Thanks"}));
  // Pages count from 1, both in the query's index and in the page number kept on the line.
  EXPECT_EQ(lines_of("text:invoice.ofd", "/page[2]/line::::page"), std::vector<std::string>{"2"});
  EXPECT_EQ(lines_of("text:invoice.ofd", ".::title"), std::vector<std::string>{"Invoice"});
  // The zip itself is sound, so the refusal concerns the missing OFD.xml entry and not the
  // container.
  write("x.ofd", zip_bytes({{"other.xml", "<a/>"}}));
  EXPECT_EQ(testing::failure_of("text:x.ofd"), "reading x.ofd as OFD: not an OFD package: no OFD.xml entry");
}

TEST_F(TextRoutes, ATreebankDirectoryIsOneModelNamedAfterIt) {
  write_at("bank/a/x.conllu", conllu_sentence("Ex"));
  write_at("bank/b.conllu", conllu_sentence("Be"));
  // A file of another kind inside a treebank is passed over: it adds no section and does not stop
  // the reading.
  write_at("bank/notes.txt", "not a treebank file");
  EXPECT_EQ(format_of("text:bank"), "text");
  // Every .conllu file becomes a section titled with its path below the directory, so files of
  // equal name in different subdirectories can be told apart. The sentences follow in the same
  // order.
  EXPECT_EQ(lines_of("text:bank", "/section::title"), (std::vector<std::string>{"a/x.conllu", "b.conllu"}));
  EXPECT_EQ(lines_of("text:bank", "//sentence::"), (std::vector<std::string>{"Ex", "Be"}));
  auto model = open_treebank_directory("bank", TargetOptions{});
  ASSERT_TRUE(model) << model.error().chain_text();
  EXPECT_EQ(model->source_name, "bank");

  // A label reads the files again under it.
  write_at("cyr/a.conllu", conllu_sentence("\xCF\xF0\xE8\xE2\xE5\xF2"));  // "Привет" in windows-1251
  TargetOptions cyrillic;
  cyrillic.encoding = "windows-1251";
  // The collection passed in stands for files already decoded without a label. Since a label is
  // set, it must be ignored and the file decoded again, so the text holds the Russian word and not
  // "stale".
  auto relabelled = open_treebank_directory("cyr", cyrillic, ConlluFiles{{"a.conllu", conllu_sentence("stale")}});
  ASSERT_TRUE(relabelled) << relabelled.error().chain_text();
  EXPECT_EQ(block_text(*relabelled, relabelled->root), "a.conllu\n\u041f\u0440\u0438\u0432\u0435\u0442");
  // The byte position counts from zero: the digit is byte 0, the tab byte 1, and the first letter
  // in windows-1251 is byte 2.
  EXPECT_EQ(open_treebank_directory("cyr", TargetOptions{}).error().chain_text(),
            "text: over a directory reads its treebank \u2014 reading cyr/a.conllu: not valid UTF-8 at byte 2 (no "
            "byte-order mark, no declaration); say its encoding with ?encoding=LABEL");
  TargetOptions nothing;
  nothing.encoding = "utf-8";
  // The directory exists and holds a text file, but without a .conllu file there is no treebank to
  // build, and this is an error rather than an empty model.
  write_at("empty/a.txt", "x");
  EXPECT_EQ(open_treebank_directory("empty", nothing).error().chain_text(),
            "text: over a directory reads its treebank \u2014 empty holds no .conllu file");

  // Replaces a good file with a bad one. The directory still counts as a treebank, and one bad
  // file refuses all of it, named by its path, although a/x.conllu is still valid.
  write_at("bank/b.conllu", "not a row\n");
  EXPECT_EQ(testing::failure_of("text:bank"),
            "reading bank as CoNLL-U: b.conllu: CoNLL-U line 1: expected tab-separated columns");
}

TEST_F(TextRoutes, DirectoryTestsAndTheDocumentDirectory) {
  write_at("data/a.json", "{}");
  write_at("data/deep/b.json", "[]");
  // JSON files do not count as documents at any depth, so this directory must answer no until a
  // Markdown file is added.
  EXPECT_FALSE(directory_holds_documents("data"));
  // Lies two levels further down and has its extension in capitals, so the walk has to go to any
  // depth and ignore case.
  write_at("data/deep/er/c.MD", "# c");
  EXPECT_TRUE(directory_holds_documents("data"));
  write_at("kinds/sub/r.docx", "");
  EXPECT_TRUE(directory_holds_documents("kinds")) << "a document kind counts";

  write_at("loop/a/b.json", "{}");
  // A link's target is resolved from the directory that holds the link, so this one leads from
  // loop/a back to loop. A walk that followed it without remembering where it had been would never
  // end.
  fs::create_directory_symlink("..", "loop/a/up");
  fs::create_directory_symlink("../loop", "loop/a/again");
  EXPECT_FALSE(directory_holds_documents("loop")) << "ends on a link cycle";
  write_at("elsewhere/found.txt", "x");
  // Leads to a directory beside loop that does hold a document. The answer stays no, since
  // following such links would make the result depend on files outside the target.
  fs::create_directory_symlink("../../elsewhere", "loop/a/out");
  EXPECT_FALSE(directory_holds_documents("loop")) << "a link out of the directory is not followed";
  // The link is made before loop/b exists, which a symbolic link allows. The next write creates
  // the directory and the document in it.
  fs::create_directory_symlink("../b", "loop/a/inside");
  write_at("loop/b/found.md", "# found");
  EXPECT_TRUE(directory_holds_documents("loop"));
  // The rule about links leaving the directory applies below the target only; the target is
  // resolved first, so a linked directory is examined like any other.
  fs::create_directory_symlink("loop", "via");
  EXPECT_TRUE(directory_holds_documents("via")) << "the target itself may be a link";
  write_at("rooted/a.json", "{}");
  // Following this link would walk the whole file system, and would probably find a document
  // somewhere, so it must be left alone.
  fs::create_directory_symlink("/", "rooted/all");
  EXPECT_FALSE(directory_holds_documents("rooted")) << "a link to the root of the file system is not walked";
  // A path that does not exist is answered with no rather than with an error.
  EXPECT_FALSE(directory_holds_documents("missing"));

  // The treebank file lies in a subdirectory next to a readme, and neither the depth nor the other
  // document keeps the directory from being a treebank.
  write_at("bank/s/x.conllu", conllu_sentence("x"));
  write_at("bank/readme.md", "# bank");
  EXPECT_TRUE(directory_holds_treebank("bank"));
  // The row is well formed, but its single byte E9 before a tab is not valid UTF-8. Without a
  // label the file cannot be decoded, and the test answers no instead of failing.
  write_at("latin/x.conllu", "1\t\xE9\t_\t_\t_\t_\t0\troot\t_\t_\n");
  EXPECT_FALSE(directory_holds_treebank("latin")) << "undecodable without a label";
  EXPECT_FALSE(directory_holds_treebank("kinds"));

  write_at("docs/a.md", "# a");
  using Split = std::optional<std::pair<std::string, std::string>>;
  // The target is cut at the question mark into the directory and the option text, which is handed
  // back unread. A result is given only for a directory that holds documents and is not a
  // treebank.
  EXPECT_EQ(split_document_directory_target("docs?cast=c.csv"), (Split{{"docs", "cast=c.csv"}}));
  EXPECT_EQ(split_document_directory_target("docs"), (Split{{"docs", ""}}));
  EXPECT_EQ(split_document_directory_target("bank?cast=c.csv"), Split{}) << "a treebank";
  // The treebank test's collection is handed on; a document directory leaves none.
  std::optional<ConlluFiles> collected;
  // The treebank test has to read and decode the files, so the caller may pass a place for them
  // and avoid reading them again. The keys are paths below the directory. The place is filled even
  // though the split itself returns nothing.
  EXPECT_EQ(split_document_directory_target("bank?cast=c.csv", &collected), Split{});
  ASSERT_TRUE(collected.has_value());
  EXPECT_EQ(*collected, (ConlluFiles{{"s/x.conllu", conllu_sentence("x")}}));
  std::optional<ConlluFiles> none;
  EXPECT_EQ(split_document_directory_target("docs", &none), (Split{{"docs", ""}}));
  // A caller can tell from the empty optional that there is no collection to reuse.
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(split_document_directory_target("docs/a.md"), Split{}) << "a file";
  write_at("json/a.json", "{}");
  EXPECT_EQ(split_document_directory_target("json"), Split{}) << "no documents";

  // Even when the target is a directory, a wrong label is refused before its members are composed.
  EXPECT_EQ(testing::failure_of("text:docs?encoding=nope"), "unknown encoding label \"nope\"");
}

// "text:" over an archive or a directory without a treebank composes it, no_graft
// or not: text documents become text models, other documents graft by their
// kind, and a member whose reader is not in this build stays a plain file.
TEST_F(TextRoutes, ArchivesAndDocumentDirectoriesAreComposed) {
  write_at("docs/a.txt", "Hello there.");
  write_at("docs/b.json", "{\"k\": 1}");
  write_at("docs/c.tex", "\\section{x}");
  // Both .xml files must have children, though one is a plain XML tree and the other a TEI text.
  write_at("docs/d.xml", "<r><s/></r>");
  write_at("docs/e.xml", "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p>x</p></body></text></TEI>");
  // The name promises a Word package but the content is none. Such a member must not fail the
  // whole directory; it stays a file without children.
  write_at("docs/r.docx", "not really");
  write("arch.zip", archive_tests::zip_bytes({{"a.txt", "Hello there."}, {"b.json", "{\"k\": 1}"}}));
  OpenOptions bare;
  // The flag turns grafting off elsewhere, but a target with the text: prefix has already asked
  // for the members to be read, so both settings must give the same tree.
  bare.no_graft = true;
  struct Case {
    std::string target;
    std::string kind;
    std::vector<std::pair<std::string, bool>> grafted;  // member name, whether it has children
  };
  const Case cases[] = {
      {"text:docs", "fs",
       {{"a.txt", true}, {"b.json", true}, {"c.tex", true}, {"d.xml", true}, {"e.xml", true}, {"r.docx", false}}},
      {"text:arch.zip", "archive", {{"a.txt", true}, {"b.json", true}}},
  };
  for (const Case& c : cases) {
    for (const OpenOptions& options : {OpenOptions{}, bare}) {
      // open_entry is called directly because the test needs the kind and the adapter themselves,
      // not query results.
      auto opened = open_entry(c.target, options);
      // The check must stop the test here, because the lines below use the opened value.
      ASSERT_TRUE(opened.has_value()) << c.target << ": " << opened.error().chain_text();
      EXPECT_EQ(opened->kind, c.kind);
      // The adapter is owned through the opened value, so this reference is good only while that
      // value lives, here to the end of the loop's round.
      const Adapter& source = *opened->adapter;
      for (const auto& [member, has_children] : c.grafted) {
        // Stays empty if no child of the root has the member's name, and the assertion after the
        // search then reports which member was absent.
        std::optional<NodeId> node;
        for (NodeId kid : source.children(source.root()))
          if (source.name(kid) == member) node = kid;
        ASSERT_TRUE(node.has_value()) << c.target << " " << member;
        EXPECT_EQ(!source.children(*node).empty(), has_children) << c.target << " " << member;
      }
    }
  }
  // The text file is a text model: its paragraph has the file's text.
  auto opened = open_entry("text:docs", OpenOptions{});
  ASSERT_TRUE(opened.has_value());
  const Adapter& docs = *opened->adapter;
  for (NodeId kid : docs.children(docs.root())) {
    if (docs.name(kid) != "a.txt") continue;
    const std::vector<NodeId> blocks = docs.children(kid);
    // The count has to be asserted before the first block is used, and one block is exact: the
    // file holds a single paragraph.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(docs.name(blocks[0]), "paragraph");
    EXPECT_EQ(docs.default_value(blocks[0])->as_text(), "Hello there.");
  }
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// Uses the plain scratch directory, since these tests write no subdirectories.
class GemsuTextRoutes : public testing::ScratchDirectoryTest {};

// The smallest gemsu text with all the parts the test asks for: the dialektos line, a title, an
// author, and one section with a paragraph.
constexpr std::string_view kGvx =
    "@@@!tasvu\n@= The Title =@\n\n@=: Ann Author :=@\n\n@# Intro\nFirst words.\n#@\n";

// A gemsu file reads the same on tasvu: and text:; bare, it stays the gemsu source.
TEST_F(GemsuTextRoutes, GvxFilesAsTextModels) {
  write("doc.gvx", std::string(kGvx));
  for (const std::string target : {"tasvu:doc.gvx", "text:doc.gvx"}) {
    EXPECT_EQ(format_of(target), "text") << target;
    EXPECT_EQ(lines_of(target, "//section::title"), std::vector<std::string>{"Intro"}) << target;
    // The head's title and author are the model's, not paragraphs of its text.
    EXPECT_EQ(lines_of(target, "//paragraph::"), std::vector<std::string>{"First words."}) << target;
    EXPECT_EQ(lines_of(target, ".::title"), std::vector<std::string>{"The Title"}) << target;
    EXPECT_EQ(lines_of(target, ".::author"), std::vector<std::string>{"Ann Author"}) << target;
  }
  // Without a prefix the file is opened by its own format, so the prefix alone decides between the
  // source and the text model.
  EXPECT_EQ(format_of("doc.gvx"), "gemsu");
}

// references= reaches the model on tasvu: and on text:'s gemsu files.
TEST_F(GemsuTextRoutes, ReferencesOption) {
  // One entry in the GOST layout, placed under a heading in both files so that the two imports can
  // be compared on the same text.
  const std::string refs =
      "\u0418\u0432\u0430\u043d\u043e\u0432 \u0418. \u0418. \u041e\u0441\u043d\u043e\u0432\u044b "
      "\u0442\u0435\u043e\u0440\u0438\u0438. \u2014 \u041c.: \u041d\u0430\u0443\u043a\u0430, 2000. \u2014 256 "
      "\u0441.";
  write("refs.md", "# References\n\n" + refs + "\n");
  write("refs.gvx", "@@@!tasvu\n@# References\n" + refs + "\n#@\n");
  for (const std::string path : {"tasvu:refs.md", "tasvu:refs.gvx", "text:refs.gvx"}) {
    EXPECT_EQ(lines_of(path + "?references=gost", "//bib @| count"), std::vector<std::string>{"1"}) << path;
    // Without the option the same paragraph must give no bib node, so the count of one above is
    // due to the option and not to the heading "References".
    EXPECT_EQ(lines_of(path, "//bib @| count"), std::vector<std::string>{"0"}) << path;
  }
}

// A FictionBook member of a text: archive is a text model; one the importer
// refuses stays XML.
TEST_F(GemsuTextRoutes, FictionBookMembersGraft) {
  // Leaves the body and the root open, so that each of the two books can add its own sections and
  // close them.
  const std::string open_book = "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body>";
  std::string deep = open_book;  // well-formed, but nested past the importer's bound
  // Seventy levels exceed the depth the importer accepts. The second loop must close as many as
  // this one opens, or the book would fail as broken XML and the fallback to an XML tree would not
  // be tested.
  for (int i = 0; i < 70; ++i) deep += "<section>";
  deep += "<p>deep</p>";
  for (int i = 0; i < 70; ++i) deep += "</section>";
  deep += "</body></FictionBook>";
  write("books.zip",
        archive_tests::zip_bytes({{"good.fb2", open_book +
                                                   "<section><title><p>Chapter</p></title><p>Once upon a time.</p>"
                                                   "</section></body></FictionBook>"},
                                  {"deep.fb2", deep}}));
  // The chapter's title is a p element in the source but belongs to the section in the model, so
  // only the sentence below it is listed as a paragraph.
  EXPECT_EQ(lines_of("text:books.zip", "/good.fb2//paragraph::"), std::vector<std::string>{"Once upon a time."});
  EXPECT_EQ(lines_of("text:books.zip", "/good.fb2//section::title"), std::vector<std::string>{"Chapter"});
  // The refused book is its XML tree: the elements are there by name.
  EXPECT_EQ(lines_of("text:books.zip", "/deep.fb2//p::"), std::vector<std::string>{"deep"});
}

}  // namespace
}  // namespace nilvo

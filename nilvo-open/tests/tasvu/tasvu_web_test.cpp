/*
 * Checks how targets open or are refused, mostly under the "tasvu:" and "web:" prefixes, down to
 * the wording of each refusal. A test first writes small files into the scratch directory and then
 * names them by relative path, so that whole messages can be compared. Most rows go through
 * failure_of or target_lines, which hand the target to open_entry and turn a failure into text.
 * Calls to import_into_gemsu, read_text_without_bom and is_site_database_name check single steps
 * of those routes. A file has to be written before the row that names it, and the tests share only
 * the constant samples.
 */
#include "nilvo-open/src/tasvu/tasvu.hpp"
#include "nilvo-open/src/web/web.hpp"

#include "gemsu/src/parser/parser.hpp"
#include "nilvo-open/tests/open_failure.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::failure_of;

// Adds nothing to the scratch directory fixture. The targets are relative names, so they must
// resolve to the same directory that write() fills.
class TasvuRoute : public testing::ScratchDirectoryTest {};

// A namespaced root with an empty text element is enough to be taken for TEI. Written as t.xml it
// opens without format=, because a bare ".xml" name goes by its content.
constexpr std::string_view kTei = "<?xml version=\"1.0\"?>\n<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text/></TEI>";

// Options are checked before anything is read: none of these files exists.
TEST_F(TasvuRoute, OptionsFormatsAndRefusals) {
  // This root has no namespace and no DOCTYPE, so the plain target is refused for want of an
  // identity. With format=osis the identity check is passed over, and the refusal comes from the
  // OSIS import instead.
  write("u.xml", "<root/>");
  write("t.xml", std::string(kTei));
  write("NOTES.MD", "# n\n");
  // These bytes are not gzip, so the three rows for this file end at the gzip header check,
  // whether or not encoding= or format= is given. Only the words before the file's error differ: a
  // plain name gives "as a Lingvo DSL dictionary", a forced format gives "through gemsu as dsl".
  write("x.dsl.dz", "not a dictionary");
  write("words.dsl", "#NAME \"w\"\n\nword\n\tmeaning\n");
  // The included path climbs out of the dictionary's directory, which is refused by its name
  // alone: no up.dsl is written.
  write("bad.dsl", "#NAME \"w\"\n#INCLUDE \"../up.dsl\"\n\nword\n\tmeaning\n");
  // Two bytes are too short for the end record that a zip archive needs, so the docx import fails
  // at its container.
  write("d.docx", "PK");
  write("p.rst", "x");
  write("bad.html", "x");
  write("bad.gvx", "@@@!nonesuch-dialektos\nx\n");
  // The expected text is taken from the parser itself, so the row checks the words the route puts
  // in front and that the parser's message passes through unchanged. The file must fail to parse
  // for error() to hold a message.
  const std::string bad_gvx = gemsu::read_gemsu_file("bad.gvx").error().message();
  // Option names and format values are case-sensitive: "Format=md" and "TEI" are refused, while
  // the extension in NOTES.MD is not. An unknown option is quoted with its value masked, as in
  // "token=***". A repeated option takes its last value: p.rst opens with format=sfm&format=org,
  // although the same text is refused as usfm.
  const std::pair<std::string, std::string> cases[] = {
      {"tasvu:a.md?", "unknown tasvu option \"\" \u2014 supported: format=, encoding=, references=, memory="},
      {"tasvu:a.md?format=md&", "unknown tasvu option \"\" \u2014 supported: format=, encoding=, references=, memory="},
      {"tasvu:a.md?Format=md", "unknown tasvu option \"Format=md\" \u2014 supported: format=, encoding=, references=, memory="},
      {"tasvu:a.md?token=S3cr3t", "unknown tasvu option \"token=***\" \u2014 supported: format=, encoding=, references=, memory="},
      {"tasvu:a.xml?format=TEI",
       "unknown tasvu format \"TEI\" \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, "
       "docx, dsl, gvx, bib"},
      {"tasvu:a.md?encoding=nope", "unknown encoding label \"nope\""},
      {"tasvu:a.md?references=apa", "references=apa \u2014 references= takes gost, gb7714, cmos, ams"},
      {"tasvu:n.rtf", "no gemsu import for this format yet \u2014 the native reading is text:n.rtf"},
      {"tasvu:README", "no gemsu import for this format yet \u2014 the native reading is text:README"},
      {"tasvu:t.conllu", "gemsu cannot import CoNLL-U \u2014 corpus:t.conllu reads its tokens"},
      {"tasvu:b.pdf", "gemsu cannot import a PDF \u2014 the print reading is text:b.pdf"},
      {"tasvu:m.OFD", "gemsu cannot import an OFD \u2014 the print reading is text:m.OFD"},
      {"tasvu:u.xml",
       "u.xml declares no XML identity this route knows (no namespace, DOCTYPE, or unambiguous root) \u2014 force one "
       "with tasvu:u.xml?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel"},
      {"tasvu:t.xml", "(opened)"},
      {"tasvu:NOTES.MD", "(opened)"},
      {"tasvu:x.dsl.dz", "importing x.dsl.dz as a Lingvo DSL dictionary: x.dsl.dz: gzip: incorrect header check"},
      {"tasvu:x.dsl.dz?encoding=utf-8",
       "importing x.dsl.dz as a Lingvo DSL dictionary: x.dsl.dz: gzip: incorrect header check"},
      {"tasvu:x.dsl.dz?format=dsl",
       "importing x.dsl.dz through gemsu as dsl: x.dsl.dz: gzip: incorrect header check"},
      {"tasvu:words.dsl", "(opened)"},
      {"text:words.dsl", "(opened)"},
      {"corpus:words.dsl", "(opened)"},
      {"text:bad.dsl",
       "reading bad.dsl: as a Lingvo DSL dictionary: bad.dsl: #INCLUDE names a file outside the dictionary's "
       "directory: \"../up.dsl\""},
      {"tasvu:d.docx",
       "importing d.docx through gemsu: missing or unreadable resource: docx import: not a zip: zip: not a zip archive "
       "(no end of central directory)"},
      {"tasvu:u.xml?format=osis",
       "importing u.xml through gemsu as osis: osis import: unexpected <root> at document "
       "level (line 1, column 1)"},
      {"tasvu:NOTES.MD?format=dj", "(opened)"},
      {"tasvu:p.rst?format=sfm&format=org", "(opened)"},
      {"tasvu:p.rst?format=usfm",
       "importing p.rst through gemsu as usfm: usfm import: text before \\id: x (line 1, column 1)"},
      {"tasvu:p.rst?format=docbook",
       "importing p.rst through gemsu as docbook: docbook import: unexpected "
       "`x` at document level (line 1, column 1)"},
      // Loose text is a paragraph of a page.
      {"tasvu:bad.html", "(opened)"},
      {"tasvu:bad.gvx", "reading bad.gvx as an gemsu document: " + bad_gvx},
      {"tasvu:b.pdf?format=gvk",
       "reading b.pdf as an gemsu document: missing or unreadable resource: b.pdf: No such file or directory"},
  };
  // A target that opens yields "(opened)", so one table can hold both successes and refusals.
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the target is printed to tell them
  // apart.
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
  // A chosen reading reads its input first: a missing file fails as unreadable.
  EXPECT_TRUE(failure_of("tasvu:gone.md").starts_with("reading gone.md: ")) << failure_of("tasvu:gone.md");
  // A forced format does not change the order: the file is read before the TEI import sees it.
  // Only the start is compared, since the rest depends on the system's error text.
  EXPECT_TRUE(failure_of("tasvu:gone.xml?format=tei").starts_with("reading gone.xml: "));
  // A missing .docx does not get the "reading" line of the two text formats above, so its failure
  // is worded elsewhere.
  EXPECT_FALSE(failure_of("tasvu:gone.docx").starts_with("reading")) << failure_of("tasvu:gone.docx");
}

// The head becomes the section's title and the p its paragraph. On the corpus route the same text
// gives four tokens, with the full stop as a token of its own.
constexpr std::string_view kTeiDiv =
    "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><div><head>Low</head><p>Tide out.</p></div></body></text>"
    "</TEI>";
// The osisID values of the chapter and the verse come back as milestone values, John.1 and
// John.1.1, when the lit route is opened with scheme=verse.
constexpr std::string_view kOsis =
    "<osis xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"><osisText osisIDWork=\"T\">"
    "<div type=\"book\" osisID=\"John\"><chapter osisID=\"John.1\"><p><verse osisID=\"John.1.1\">In the beginning."
    "</verse></p></chapter></div></osisText></osis>";
// Chapter and verse are marked by start and end elements here. The milestones are named from the
// sid form, so "JHN 1:1" is listed as JHN.1.1, and the closing eid elements add no further
// milestones.
constexpr std::string_view kUsx =
    "<usx version=\"3.0\"><book code=\"JHN\" style=\"id\">John</book><chapter number=\"1\" style=\"c\" sid=\"JHN 1\"/>"
    "<para style=\"p\"><verse number=\"1\" style=\"v\" sid=\"JHN 1:1\"/>In the beginning."
    "<verse eid=\"JHN 1:1\"/></para>"
    "<chapter eid=\"JHN 1\"/></usx>";
constexpr std::string_view kDocbook =
    "<book xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\"><chapter><title>Low</title><para>Tide out.</para>"
    "</chapter></book>";
// There is no namespace in this sample; the public identifier in the DOCTYPE is what names JATS.
constexpr std::string_view kJats =
    "<!DOCTYPE article PUBLIC \"-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2 20190208//EN\" \"j.dtd\">"
    "<article><body><sec><title>Low</title><p>Tide out.</p></sec></body></article>";

// Without format=, the usual extensions choose the import on every route that
// reads the format; a bare ".xml" goes by what it declares, and a double
// extension decides where it declares nothing.
TEST_F(TasvuRoute, TheNameChoosesTheImport) {
  write("p.tei", std::string(kTeiDiv));
  write("P.TEI.XML", std::string(kTeiDiv));
  write("b.osis", std::string(kOsis));
  write("b.osis.xml", std::string(kOsis));
  write("c.usx", std::string(kUsx));
  write("d.docbook", std::string(kDocbook));
  write("d.dbk", std::string(kDocbook));
  write("j.jats", std::string(kJats));
  write("j.nxml", std::string(kJats));
  write("r.bib", "@book{tides, author = {Bea Writer}, title = {Tides}, year = 1990}\n");
  // The p element is never closed, and the refusal points at its start tag: 41 characters for the
  // TEI tag and 6 each for text and body put it at column 54.
  write("bad.tei", "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p>x");
  write("u.tei.xml", "<root><p>x</p></root>");
  const std::vector<std::string> low = {"Low"};
  // The lines are either the query's result or one line beginning "open failed: ", because
  // target_lines returns failures in the same form. The rows refused at opening carry the query
  // "/", which is then never run.
  const struct {
    std::string target;
    std::string query;
    std::vector<std::string> lines;
  } cases[] = {
      {"tasvu:p.tei", "//section::title", low},
      {"tasvu:P.TEI.XML", "//section::title", low},
      {"tasvu:d.docbook", "//section::title", low},
      {"tasvu:d.dbk", "//section::title", low},
      {"tasvu:j.jats", "//section::title", low},
      {"tasvu:j.nxml", "//section::title", low},
      {"tasvu:b.osis", "//paragraph::", {"In the beginning."}},
      {"tasvu:b.osis.xml", "//paragraph::", {"In the beginning."}},
      {"tasvu:c.usx", "//paragraph::", {"In the beginning."}},
      {"tasvu:r.bib", "//bib::onym", {"tides"}},
      {"tasvu:r.bib", "//bib::title", {"Tides"}},
      {"text:p.tei", "//section::title", low},
      {"text:d.dbk", "//section::title", low},
      {"text:b.osis", "//paragraph::", {"In the beginning."}},
      {"lit:p.tei", "//section::title", low},
      {"lit:b.osis?scheme=verse", "//milestone::value", {"John.1", "John.1.1"}},
      {"lit:c.usx?scheme=verse", "//milestone::value", {"JHN.1", "JHN.1.1"}},
      {"corpus:p.tei", "//token::", {"Low", "Tide", "out", "."}},
      {"corpus:b.osis", "//sentence::", {"In the beginning."}},
      {"lit:j.nxml",
       "/",
       {"open failed: lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik \u2014 not jats "
        "(tasvu:j.nxml reads the other XML vocabularies)"}},
      {"lit:r.bib",
       "/",
       {"open failed: lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik \u2014 not bib "
        "(tasvu:r.bib reads it)"}},
      {"text:bad.tei",
       "/",
       {"open failed: reading bad.tei through the tasvu route: tei import: "
        "unterminated <p> (line 1, column 54)"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing::target_lines(c.target, c.query), c.lines) << c.target << " " << c.query;
  // A ".tei.xml" that declares nothing is imported as TEI, and fails as TEI.
  const std::string undeclared = failure_of("tasvu:u.tei.xml");
  // The root element says nothing about TEI, so the ".tei" inside the name must have made the
  // choice. The prefix "importing" shows that an import was started rather than the identity
  // refusal given.
  EXPECT_TRUE(undeclared.starts_with("importing u.tei.xml through gemsu: ")) << undeclared;
  EXPECT_EQ(failure_of("tasvu:u.xml").find("importing"), std::string::npos);
}

// import_into_gemsu takes the target without its prefix and writes the options it finds into the
// caller's TargetOptions. The first call names no references=, so the "gost" set beforehand must
// be gone afterwards; otherwise a reused object would carry one target's standard into the next.
TEST_F(TasvuRoute, OptionsAreStoredAndAnEarlierStandardIsCleared) {
  write("a.md", "x");
  TargetOptions options;
  options.references = "gost";
  EXPECT_TRUE(import_into_gemsu("a.md?encoding=latin1", options).has_value());
  EXPECT_EQ(options.references, std::nullopt);
  EXPECT_EQ(options.encoding, "latin1");
  EXPECT_TRUE(import_into_gemsu("a.md?references=cmos", options).has_value());
  EXPECT_EQ(options.references, "cmos");
}

// The decoder drops the mark of its own encoding; one more still leading the
// decoded text goes too, and no further one.
TEST_F(TasvuRoute, OneByteOrderMarkIsDropped) {
  // Of the three marks, the decoder takes the first and read_text_without_bom the second, so
  // exactly one is left before "# t".
  write("bom.md", "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF# t");
  write("only.md", "\xEF\xBB\xBF\xEF\xBB\xBF");
  TargetOptions options;
  EXPECT_EQ(read_text_without_bom("bom.md", options).value(), "\xEF\xBB\xBF# t");
  EXPECT_EQ(read_text_without_bom("only.md", options).value(), "");
}

TEST_F(TasvuRoute, WebStoresAndRefusals) {
  write("site.DB", "not sqlite");
  // The file begins like a zip entry but has no central directory. It is accepted as an archive
  // and fails only when its members are to be read.
  write("pages.zip", "PK\x03\x04");
  // This directory stands beside the file site.DB, so the test needs a file system that
  // distinguishes case. The file is refused and the directory opens.
  std::filesystem::create_directory("site.db");
  std::filesystem::create_directory("pages");
  const std::string nothing = "web: takes a directory of pages, an archive of them, or a site.db store, not ";
  // Options are checked before the path: x does not exist, yet its rows report the option or the
  // label. A password in a target is masked in the message, so "u:pw@nope" is shown as
  // "u:***@nope".
  const std::pair<std::string, std::string> cases[] = {
      {"web:x?", "unknown web option \"\" \u2014 supported: base=, encoding="},
      {"web:x?base=http://h/&Base=y", "unknown web option \"Base=y\" \u2014 supported: base=, encoding="},
      {"web:x?encoding=nope", "unknown encoding label \"nope\""},
      {"web:site.DB", nothing + "site.DB"},
      {"web:nope", nothing + "nope"},
      {"web:u:pw@nope", nothing + "u:***@nope"},
      // A directory is a directory of pages, whatever its name.
      {"web:site.db", "(opened)"},
      {"web:pages?base=http://h/&encoding=latin1", "(opened)"},
      {"web:pages.zip", "reading pages.zip as a site: archive: zip: not a zip archive (no end of central directory)"},
      // Read-only: a missing database is refused, never made.
      {"web:fresh.sqlite3", "opening fresh.sqlite3 as a site store: unable to open database file"},
      {"web:site.DB?encoding=utf-8", nothing + "site.DB"},

  };
  for (const auto& [target, message] : cases) EXPECT_EQ(failure_of(target), message) << target;
  // Only the last extension of the last path component counts, in lower case and after a non-empty
  // stem. So "a.db.gz", ".db" and "dir.db/page" are not database names. The first element spells
  // out std::pair because the list's element type is deduced from it.
  for (const auto& [name, site] : {std::pair{"a.db", true}, {"a.sqlite", true}, {"a.sqlite3", true},
                                  {"a.DB", false}, {"a.db.gz", false}, {"db", false}, {".db", false},
                                  {"dir.db/page", false}})
    EXPECT_EQ(is_site_database_name(name), site) << name;
}

}  // namespace
}  // namespace nilvo

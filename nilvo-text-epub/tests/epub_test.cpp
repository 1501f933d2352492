/*
 * Builds small publications in memory and checks what the EPUB reader makes of them. The helpers
 * wrap fragments in container and chapter markup, zip them with a package at OPS/book.opf, and
 * flatten the events, or the error, into strings that one comparison can check. Package parsing
 * and path rules are also tested by calling their functions directly. Tests of links and notes go
 * through epub_text, because only the model shows whether a reference found its target.
 */
#include "nilvo-text-epub/src/epub/epub.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using archive_tests::zip_bytes;
using archive_tests::ZipMember;

// Takes the rootfile elements as raw markup, so a test can pass several, a prefixed one or one
// without its path.
std::string container(std::string_view rootfiles) {
  return "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>" +
         std::string(rootfiles) + "</rootfiles></container>";
}

// Declares its encoding, so chapters made here need no label. The test of undeclared text writes
// its markup by hand.
std::string chapter(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" +
         std::string(body) + "</body></html>";
}

// A publication with its package at OPS/book.opf.
std::string book(std::string_view package, std::vector<ZipMember> chapters) {
  // Callers give only the chapters. Hrefs in the package are relative to OPS/, so the matching
  // members must be named with "OPS/" in front.
  chapters.insert(chapters.begin(), {ZipMember{"META-INF/container.xml",
                                               container("<rootfile full-path=\"OPS/book.opf\"/>")},
                                     ZipMember{"OPS/book.opf", std::string(package)}});
  return zip_bytes(chapters);
}

// A failed reading becomes a single "error: " line, so a test expecting text shows the message in
// its failure output, and one expecting a refusal can compare it.
std::vector<std::string> lines(std::string_view bytes, std::optional<std::string_view> label = std::nullopt) {
  auto events = read_epub_events(bytes, label);
  if (!events) return {"error: " + events.error().message()};
  return draft_lines(*events);
}

TEST(EpubReading, RefusesDamagedPublications) {
  // The container is sound but names a package that was never packed.
  const std::string no_package =
      zip_bytes({{"META-INF/container.xml", container("<rootfile full-path=\"OPS/book.opf\"/>")}});
  // The text is in a legacy encoding with no declaration. The markup before it, "<html><body><p>",
  // takes 15 bytes, which is why the expected message names byte 15.
  const std::string legacy = book(
      "<package><manifest><item id=\"c\" href=\"Text/ch1.xhtml\"/></manifest>"
      "<spine><itemref idref=\"c\"/></spine></package>",
      {{"OPS/Text/ch1.xhtml", "<html><body><p>\xcf\xf0\xe8\xe2\xe5\xf2</p></body></html>"}});
  // The cases follow the order of reading: archive, container, package, chapter. "meta-inf" fails
  // because member names are matched exactly, and the stray end tag breaks the XML before its
  // rootfile is reached. The missing chapter is named by its decoded path, "ch 2.xhtml" for
  // "ch%202.xhtml".
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"plain text, no archive", "not an epub (zip) container: "},
      {zip_bytes({{"meta-inf/container.xml", container("<rootfile full-path=\"a.opf\"/>")}}),
       "META-INF/container.xml is missing \u2014 not an EPUB"},
      {zip_bytes({{"META-INF/container.xml", "<container><rootfiles></oops><rootfile full-path=\"a.opf\"/>"}}),
       "container.xml names no package rootfile"},
      {zip_bytes({{"META-INF/container.xml", container("<rootfile media-type=\"x\"/>")}}),
       "container.xml names no package rootfile"},
      {no_package, "the package (OPS/book.opf) is missing from the archive"},
      {book("<package><manifest><item id=\"a\" href=\"Text/ch1.xhtml\"/><item id=\"b\" href=\"Text/ch%202.xhtml\"/>"
            "</manifest><spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>",
            {{"OPS/Text/ch1.xhtml", chapter("<p>One.</p>")}}),
       "the chapter OPS/Text/ch 2.xhtml that the spine names is missing from the archive"},
      {legacy,
       "member OPS/Text/ch1.xhtml: not valid UTF-8 at byte 15 (no byte-order mark, no declaration); say its encoding "
       "with ?encoding=LABEL"},
  };
  for (const Case& c : cases) {
    auto events = read_epub_events(c.bytes, std::nullopt);
    ASSERT_FALSE(events) << c.message;
    // Compared as a prefix, because in the first case the zip reader's own text follows.
    EXPECT_TRUE(events.error().message().starts_with(c.message)) << events.error().message();
  }
  // The same bytes read once the label is given, so the refusal above came from the encoding and
  // not from the book's structure.
  EXPECT_EQ(lines(legacy, "windows-1251"),
            std::vector<std::string>{"Paragraph \"\u041f\u0440\u0438\u0432\u0435\u0442\""});
}

TEST(EpubReading, ContainerAndPackage) {
  // The first rootfile has no path and is passed over.
  EXPECT_EQ(container_package_path(container("<rootfile/><rootfile full-path=\"b.opf\"/>")), "b.opf");
  // The prefix does not matter, and "%20" stays as written: unlike a manifest href, this path is
  // not decoded.
  EXPECT_EQ(container_package_path(container("<x:rootfile full-path=\"a%20b.opf\"/>")), "a%20b.opf");
  // The path is returned before the scan reaches the mismatched end tag.
  EXPECT_EQ(container_package_path("<container><rootfile full-path=\"a.opf\"/></oops>"), "a.opf");

  // Mixes prefixed and plain names, an item without href, an id declared twice and an itemref
  // without idref. The end tag after the unclosed element is an XML error that ends the pass, so
  // "late" is never collected.
  const EpubPackage package = read_epub_package(
      "<opf:package><opf:manifest>"
      "<opf:item id=\"a\" href=\"a.xhtml\"/><item id=\"b\" href=\"b.xhtml\"/><item id=\"nohref\"/>"
      "<item id=\"c\" href=\"c.xhtml\"/><item id=\"b\" href=\"b2.xhtml\"/>"
      "</opf:manifest><spine><opf:itemref idref=\"a\"/><itemref idref=\"b\" linear=\"no\"/>"
      "<itemref idref=\"c\" linear=\"No\"/><itemref idref=\"a\"/><itemref/>"
      "</spine><broken></package><itemref idref=\"late\"/>");
  // The itemref of "b" is dropped for linear="no", while "No" keeps "c". The second "a" stays,
  // since the spine is a reading order and not a set.
  EXPECT_EQ(package.spine, (std::vector<std::string>{"a", "c", "a"}));
  // The ids a, b and c; the repeated "b" replaces its entry and adds none.
  ASSERT_EQ(package.manifest.size(), 3u);
  EXPECT_EQ(package.manifest.at("b"), "b2.xhtml");
  EXPECT_FALSE(package.manifest.contains("nohref"));

  // The metadata's first title and every creator; a title elsewhere (a
  // navigation label) or an empty creator is none of them.
  const EpubPackage described = read_epub_package(
      "<package xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata><dc:title id=\"t\">Harbour  &amp; "
      "Sea</dc:title><dc:title>Subtitle</dc:title><dc:creator>Ada Keeper</dc:creator><dc:creator> </dc:creator>"
      "<dc:creator>Bram Tidewell</dc:creator></metadata><title>Not it</title></package>");
  // The two spaces shrink to one and the entity is resolved. The later dc:title does not replace
  // the first, and the plain title at the end lacks the "dc:" prefix.
  EXPECT_EQ(described.title, "Harbour & Sea");
  // The creator holding a single space normalises to nothing and is left out.
  EXPECT_EQ(described.creators, (std::vector<std::string>{"Ada Keeper", "Bram Tidewell"}));

  // Unknown idrefs are skipped silently; a chapter listed twice is read
  // twice. A chapter the archive lacks fails the book (as the peer refuses it).
  const std::string publication = book(
      "<package><manifest><item id=\"a\" href=\"a.xhtml\"/></manifest>"
      "<spine><itemref idref=\"nothing\"/><itemref idref=\"a\"/><itemref idref=\"a\"/></spine></package>",
      {{"OPS/a.xhtml", chapter("<p>A</p>")}});
  // Of three itemrefs, the one with the unknown id adds nothing and the other two each read the
  // same chapter.
  EXPECT_EQ(lines(publication), (std::vector<std::string>{"Paragraph \"A\"", "Paragraph \"A\""}));
}

TEST(EpubReading, ChapterPaths) {
  // The key is the href decoded and without its fragment, but not normalised; the member is the
  // normalised path in the archive.
  struct Case {
    std::string_view package, href, member, key;
  } cases[] = {
      {"OPS/book.opf", "Text/ch%5F1.xhtml#top", "OPS/Text/ch_1.xhtml", "Text/ch_1.xhtml"},
      {"OPS/book.opf", "../img/x.xhtml", "img/x.xhtml", "../img/x.xhtml"},
      {"OPS/book.opf", "../../x.xhtml", "x.xhtml", "../../x.xhtml"},
      {"book.opf", "a/./b.xhtml", "a/b.xhtml", "a/./b.xhtml"},
      {"book.opf", "a//b/../c.xhtml", "a/c.xhtml", "a//b/../c.xhtml"},
  };
  for (const Case& c : cases) {
    const std::string key = decode_href(c.href);
    EXPECT_EQ(key, c.key);
    // From "OPS/", one ".." removes OPS and gives "img/x.xhtml"; a second finds nothing left to
    // remove and stays at the root. In "a//b/../c.xhtml" the empty segment goes and ".." takes
    // away "b".
    EXPECT_EQ(resolve_epub_path(directory_of(c.package), key), c.member) << c.href;
  }
  // Broken escapes are kept as they are.
  EXPECT_EQ(decode_href("%zz%4"), "%zz%4");
  // The escape is well formed, but its byte is not UTF-8, so the undecoded text comes back, still
  // without its fragment.
  EXPECT_EQ(decode_href("a%FFb.xhtml#x"), "a%FFb.xhtml");
  EXPECT_EQ(decode_href("caf%C3%A9.xhtml"), "caf\u00e9.xhtml");
  // Three ".." against two kept segments: the last one stops at the root.
  EXPECT_EQ(resolve_epub_path("/a//b/", "../../../c"), "c");

  // A colon alone does not make a target absolute, so "a:b" counts as relative; "://" would.
  for (std::string_view target : {"", "ch1.xhtml", "a:b", "../x#y"}) EXPECT_TRUE(is_relative_href(target)) << target;
  for (std::string_view target : {"http://x", "xx://", "mailto:a@b", "/abs"}) EXPECT_FALSE(is_relative_href(target));
  // The "mailto:" test is case-sensitive.
  EXPECT_TRUE(is_relative_href("MAILTO:a"));

  // A chapter in a package at the root, under a percent-escaped href.
  const std::string publication = zip_bytes(
      {{"META-INF/container.xml", container("<rootfile full-path=\"book.opf\"/>")},
       {"book.opf", "<package><manifest><item id=\"a\" href=\"t/./ch%5F1.xhtml#top\"/></manifest>"
                    "<spine><itemref idref=\"a\"/></spine></package>"},
       {"t/ch_1.xhtml", chapter("<h1 id=\"top\">One</h1>")}});
  // The member is found by its normalised path while the id keeps the key's "./". The "#top" comes
  // from the heading's id; the one in the href was cut.
  EXPECT_EQ(lines(publication), (std::vector<std::string>{"Heading 1 \"One\"", "AnchorName \"t/./ch_1.xhtml#top\""}));
}

TEST(EpubReading, ImagesInTheSpinePassedOverDrawingsSidebarsAndFallbacksRead) {
  // Both images are in the spine, and the SVG even holds text that must not appear. The JPEG's
  // length is given because its bytes include zeros, which would end a plain literal early. Item
  // c2 has no media type and is read all the same.
  const std::string publication = book(
      "<package><manifest>"
      "<item id=\"p1\" href=\"img/p1.jpg\" media-type=\"image/jpeg\"/>"
      "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"p2\" href=\"img/p2.svg\" media-type=\"image/svg+xml\"/>"
      "<item id=\"c2\" href=\"c2.xhtml\"/></manifest>"
      "<spine><itemref idref=\"p1\"/><itemref idref=\"c1\"/><itemref idref=\"p2\"/><itemref idref=\"c2\"/></spine>"
      "</package>",
      {{"OPS/img/p1.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\xFF", 12)},
       {"OPS/img/p2.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>page two</text></svg>"},
       {"OPS/c1.xhtml",
        chapter("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 600 800\"><title>Cover</title>"
                "<desc>A drawing</desc><image href=\"p1.jpg\"/><text x=\"10\" y=\"20\">The Title</text>"
                "<g><text x=\"10\" y=\"60\"><tspan>by</tspan> <tspan>Ann</tspan></text></g></svg>")},
       {"OPS/c2.xhtml",
        chapter("<p>Body.</p><aside epub:type=\"sidebar\"><p>A sidebar.</p></aside>"
                "<object data=\"chart.svg\" type=\"image/svg+xml\"><param name=\"a\" value=\"b\"/>"
                "<p>The chart's fallback.</p></object>")}});
  // The drawing's title and description are left out, its text elements become paragraphs, and the
  // two tspans join as "by Ann".
  EXPECT_EQ(lines(publication), (std::vector<std::string>{"Paragraph \"The Title\"", "Paragraph \"by Ann\"",
                                                          "Paragraph \"Body.\"", "Paragraph \"A sidebar.\"",
                                                          "Paragraph \"The chart's fallback.\""}));
  // A web page keeps its asides too, but drops objects and drawings.
  auto page = html_draft("<p>Body.</p><aside><p>A sidebar.</p></aside><object><p>Fallback.</p></object>"
                         "<svg><text>Drawn</text></svg>");
  ASSERT_TRUE(page);
  // The default reading is used here, where the EPUB reader asks for HtmlReading::book; that is
  // why the object's fallback and the drawn text are gone.
  EXPECT_EQ(draft_lines(*page), (std::vector<std::string>{"Paragraph \"Body.\"", "Paragraph \"A sidebar.\""}));
  for (std::string_view type : {"application/xhtml+xml", "text/html; charset=utf-8", "APPLICATION/XHTML+XML"})
    EXPECT_TRUE(is_text_media_type(type)) << type;
  // An empty type is no text, yet an item with no media-type attribute is accepted:
  // read_epub_package asks about the type only when there is one.
  for (std::string_view type : {"image/jpeg", "image/svg+xml", "application/pdf", ""})
    EXPECT_FALSE(is_text_media_type(type)) << type;
}

TEST(EpubReading, QualifiesChapterEvents) {
  // One link of each sort: into the same chapter, into another folder, with an escape, and three
  // that must stay external.
  auto draft = html_draft(
      "<p id=\"p1\">See <a href=\"#fn3\">three</a>, <a href=\"../notes/n.xhtml#x\">n</a>,"
      " <a href=\"ch%31.xhtml\">one</a>,"
      " <a href=\"http://e.org/a#b\">web</a>, <a href=\"mailto:a@b\">mail</a>, <a href=\"/abs#q\">abs</a>"
      "<span id=\"fn3\"></span></p>");
  ASSERT_TRUE(draft);
  // The directory is passed separately from the key and must be the key's own, as read_epub_events
  // derives it.
  qualify_chapter_events(*draft, "text/ch2.xhtml", "text/");
  // From "text/", "../notes/n.xhtml#x" climbs to "notes/n.xhtml#x", and "%31" decodes to "1". The
  // link to "#fn3" and the span's anchor end up with the same string, which is what lets one find
  // the other.
  EXPECT_EQ(draft_lines(*draft), (std::vector<std::string>{
                                     "Paragraph \"See three, n, one, web, mail, abs\"",
                                     "AnchorName \"text/ch2.xhtml#p1\"",
                                     "Ref internal \"text/ch2.xhtml#fn3\" \"three\"",
                                     "Ref internal \"notes/n.xhtml#x\" \"n\"",
                                     "Ref internal \"text/ch1.xhtml\" \"one\"",
                                     "Ref external \"http://e.org/a#b\" \"web\"",
                                     "Ref external \"mailto:a@b\" \"mail\"",
                                     "Ref external \"/abs#q\" \"abs\"",
                                     "Anchor \"text/ch2.xhtml#fn3\"",
                                 }));
}

TEST(EpubReading, LinksResolveAcrossChapters) {
  // The middle chapter is in the archive and the manifest, and only linear="no" keeps it out.
  const std::string publication = book(
      "<package><manifest><item id=\"c1\" href=\"text/ch1.xhtml\"/><item id=\"c2\" href=\"text/ch2.xhtml\"/>"
      "<item id=\"skip\" href=\"text/skip.xhtml\"/></manifest>"
      "<spine><itemref idref=\"c1\"/><itemref idref=\"skip\" linear=\"no\"/><itemref idref=\"c2\"/></spine></package>",
      {{"OPS/text/ch1.xhtml", chapter("<h1>One</h1><p>Go to <a href=\"ch2.xhtml#sec2\">two</a>.</p>")},
       {"OPS/text/skip.xhtml", chapter("<p>Skipped</p>")},
       {"OPS/text/ch2.xhtml", chapter("<h1 id=\"sec2\">Two</h1><p>Here.</p>")}});
  auto model = epub_text(publication, std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  // Anchors are keyed relative to the package's directory, so "OPS/" is not part of the name.
  ASSERT_TRUE(model->anchors.find(model->blocks, "text/ch2.xhtml#sec2"));
  std::size_t refs = 0;
  for (const TextBlock& block : model->blocks) {
    EXPECT_NE(block.own_text, "Skipped");
    if (block.kind != TextBlockKind::ref) continue;
    ++refs;
    EXPECT_EQ(block.parts().target, "text/ch2.xhtml#sec2");
    EXPECT_FALSE(block.dangling);
    ASSERT_TRUE(block.parts().link);
  }
  // Without this count the loop would also pass on a model that holds no reference at all.
  EXPECT_EQ(refs, 1u);

  // Each chapter numbers its notes from one; a reference into the notes
  // chapter finds its note there.
  const std::string noted = book(
      "<package><manifest><item id=\"c1\" href=\"c1.xhtml\"/><item id=\"c2\" href=\"c2.xhtml\"/>"
      "<item id=\"n\" href=\"n.xhtml\"/></manifest>"
      "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"n\"/></spine></package>",
      {{"OPS/c1.xhtml", chapter("<p>A<a epub:type=\"noteref\" href=\"#fn1\">1</a></p>"
                                "<aside epub:type=\"footnote\" id=\"fn1\"><p>first</p></aside>")},
       {"OPS/c2.xhtml", chapter("<p>B<a epub:type=\"noteref\" href=\"#fn1\">1</a>"
                                "<a epub:type=\"noteref\" href=\"n.xhtml#x\">2</a>"
                                "<a epub:type=\"noteref\" href=\"#none\">3</a></p>"
                                "<aside epub:type=\"footnote\" id=\"fn1\"><p>second</p></aside>")},
       {"OPS/n.xhtml", chapter("<aside epub:type=\"footnote\" id=\"x\"><p>elsewhere</p></aside>")}});
  // Both text chapters have a note "fn1", so a bare label would be ambiguous; only "x" must be
  // looked for in another chapter.
  auto notes = epub_text(noted, std::nullopt);
  ASSERT_TRUE(notes) << notes.error().message();
  std::vector<std::string> linked;
  for (const TextBlock& block : notes->blocks) {
    if (!block.callout) continue;
    // The call's note is an index into the model's blocks; without one the call is written as
    // dangling.
    linked.push_back(block.parts().name.value_or("-") + " -> " +
                     (block.parts().note ? notes->blocks[*block.parts().note].edit().name.value_or("?") : std::string("dangling")));
  }
  // A chapter's own note comes first, so c2 keeps its own "fn1". The call to "x" was qualified as
  // "c2.xhtml#x" and then relabelled to "n.xhtml#x". No chapter has "none", so that call keeps its
  // own chapter's key.
  EXPECT_EQ(linked, (std::vector<std::string>{"c1.xhtml#fn1 -> c1.xhtml#fn1", "c2.xhtml#fn1 -> c2.xhtml#fn1",
                                               "n.xhtml#x -> n.xhtml#x", "c2.xhtml#none -> dangling"}));

  // A spine of nothing but non-linear items leaves the root alone.
  auto empty = epub_text(book("<package><manifest><item id=\"c\" href=\"c.xhtml\"/></manifest>"
                              "<spine><itemref idref=\"c\" linear=\"no\"/></spine></package>",
                              {{"OPS/c.xhtml", chapter("<p>x</p>")}}),
                         std::nullopt);
  ASSERT_TRUE(empty);
  // The one block is the root. A book with nothing to read is no error.
  EXPECT_EQ(empty->blocks.size(), 1u);
}

TEST(EpubReading, NotesOfTableCells) {
  // A note written in a cell stands at its call there, once; a cell's call
  // into its chapter's notes or into another chapter finds its note.
  const std::string publication = book(
      "<package><manifest><item id=\"c1\" href=\"c1.xhtml\"/><item id=\"n\" href=\"n.xhtml\"/></manifest>"
      "<spine><itemref idref=\"c1\"/><itemref idref=\"n\"/></spine></package>",
      {{"OPS/c1.xhtml", chapter("<table><tr><td>Skiff<aside epub:type=\"footnote\">in the cell</aside></td>"
                                "<td>two<a epub:type=\"noteref\" href=\"#fn1\">1</a></td>"
                                "<td>oars<a epub:type=\"noteref\" href=\"n.xhtml#x\">2</a></td></tr></table>"
                                "<aside epub:type=\"footnote\" id=\"fn1\"><p>at the end</p></aside>")},
       {"OPS/n.xhtml", chapter("<aside epub:type=\"footnote\" id=\"x\"><p>elsewhere</p></aside>")}});
  auto model = epub_text(publication, std::nullopt);
  ASSERT_TRUE(model) << model.error().message();
  std::vector<std::string> seen;
  for (const TextBlock& block : model->blocks) {
    // Keeps notes and call-outs and drops the rest, so the order of the list is their order in the
    // model.
    if (block.kind != TextBlockKind::footnote && block.kind != TextBlockKind::endnote && !block.callout) continue;
    const TextBlock& parent = model->blocks[static_cast<std::size_t>(block.parent.value_or(0))];
    // Adds the cell's text when the parent is a cell, which tells a note standing in the table
    // from one standing in the chapter.
    std::string line = block.parts().name.value_or("-") + (parent.cell ? " in " + std::string(parent.own_text) : "");
    if (block.callout)
      line += " -> " + (block.parts().note ? model->blocks[*block.parts().note].edit().name.value_or("?") : std::string("dangling"));
    else if (!block.own_text.empty())
      line += ": " + std::string(block.own_text);
    seen.push_back(std::move(line));
  }
  // The calls in "two" and "oars" reach a note of their own chapter and one of the next. The note
  // written in the "Skiff" cell has no id; it is named "m1" and qualified like the rest. It is
  // listed once, and the last two notes have no text of their own, so only their names show.
  EXPECT_EQ(seen, (std::vector<std::string>{"c1.xhtml#fn1 in two -> c1.xhtml#fn1", "n.xhtml#x in oars -> n.xhtml#x",
                                             "c1.xhtml#m1 in Skiff: in the cell", "c1.xhtml#fn1", "n.xhtml#x"}));
}

// One total for the publication: a spine naming one chapter again and again is
// charged each time (what its events hold, the model and an answer made of
// them), and a chapter of many small paragraphs is charged its events; both are
// refused early, while the same chapters fewer times read.
TEST(EpubReading, TheSpineIsHeldToTheDocumentsTotal) {
  // A bound of 1 << 18 is 262144 bytes, the number in the messages below. It stays set until the
  // call with 0.
  set_package_text_bound_for_tests(1 << 18);
  const std::string chapter_text = chapter("<p>" + std::string(4000, 'w') + "</p>");
  // Repeats one itemref, so the archive stays small however long the spine gets.
  const auto spine = [](int times) {
    std::string refs;
    for (int i = 0; i < times; ++i) refs += "<itemref idref=\"c\"/>";
    return "<package><manifest><item id=\"c\" href=\"c.xhtml\"/></manifest><spine>" + refs + "</spine></package>";
  };
  // Twelve readings fit and sixteen do not, so one costs on average more than 16384 and at most
  // 21845 bytes. The 4000 letters are only a part of that; the events are charged as well.
  EXPECT_EQ(lines(book(spine(12), {{"OPS/c.xhtml", chapter_text}})).size(), 12u);
  EXPECT_EQ(lines(book(spine(16), {{"OPS/c.xhtml", chapter_text}})),
            std::vector<std::string>{"error: member OPS/c.xhtml: the document passes 262144 bytes of text and events"});
  // A far longer spine gives the same message, since reading stops at the first charge that is
  // refused.
  EXPECT_EQ(lines(book(spine(1000), {{"OPS/c.xhtml", chapter_text}})),
            std::vector<std::string>{"error: member OPS/c.xhtml: the document passes 262144 bytes of text and events"});
  // The markup is 3000 times 8 bytes, 24000 in all and well under the bound; it is the events of
  // so many paragraphs that pass it.
  std::string small;
  for (int i = 0; i < 3000; ++i) small += "<p>x</p>";
  EXPECT_EQ(lines(book(spine(1), {{"OPS/c.xhtml", chapter(small)}})),
            std::vector<std::string>{"error: member OPS/c.xhtml: the document passes 262144 bytes of text and events"});
  // Must be reached, or later tests in the same process would run under the small bound. The
  // checks above are EXPECTs, which do not leave the test when they fail.
  set_package_text_bound_for_tests(0);
  // The chapter refused above now reads in full, so the bound alone was the reason.
  EXPECT_EQ(lines(book(spine(1), {{"OPS/c.xhtml", chapter(small)}})).size(), 3000u);
}

}  // namespace
}  // namespace nilvo

// Documents exactly as djvulibre's programs write them, every text, annotation,
// bookmark and directory chunk compressed: pages from cjb2 and c44, texts,
// outlines, metadata and annotations set by djvused, bundled by djvm and made
// indirect by djvmcvt. Each answer is checked against the tools' own print-out.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"
#include "nilvo-text-djvu/src/source/djvu_text.hpp"
#include "nilvo-text-djvu/tests/djvu_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::DjvuFixtures;

// Every zone kind, words split into characters, escapes and UTF-8.
const char* const kEveryZone =
    "(page 0 0 200 300\n"
    " (column 0 0 200 300\n"
    "  (region 0 150 200 300\n"
    "   (para 10 150 190 290\n"
    "    (line 20 250 180 280 (word 20 250 90 280 (char 20 250 50 280 \"c\") (char 50 250 90 280 \"\xc3\xa9\"))\n"
    "     (word 100 250 180 280 \"w\xc3\xb6rld \\\"q\\\"\"))\n"
    "    (line 20 200 180 230 \"\xe4\xb8\xad\xe6\x96\x87 tab\\there\")))\n"
    "  (region 0 0 200 140 (para 0 0 200 140 (line 5 10 195 40 \"back\\\\slash\")))))\n";

std::string output_of(const DjvuFixtures& files, const std::string& command) {
  const std::string full = "cd '" + files.dir() + "' && " + command + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), &::pclose);
  std::string out;
  char buffer[4096];
  while (pipe && !std::feof(pipe.get())) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get());
    out.append(buffer, n);
  }
  return out;
}

// djvused's s-expressions as tokens: "(", ")" and each string unescaped.
std::vector<std::string> sexp_tokens(const std::string& printed) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < printed.size(); ++at) {
    const char c = printed[at];
    if (c == '(' || c == ')') out.emplace_back(1, c);
    if (c != '"') continue;
    std::string text = "\"";
    for (++at; at < printed.size() && printed[at] != '"'; ++at) {
      if (printed[at] != '\\') {
        text += printed[at];
        continue;
      }
      const char e = printed[++at];
      text += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    }
    out.push_back(text);
  }
  return out;
}

// The page's leaf zones as djvused prints them: "(kind xmin ymin xmax ymax" and the text.
std::vector<std::string> printed_leaves(const std::string& printed) {
  std::vector<std::string> out;
  const std::regex zone(
      R"re(\((page|column|region|para|line|word|char) (\d+) (\d+) (\d+) (\d+) "((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(printed.begin(), printed.end(), zone); it != std::sregex_iterator(); ++it) {
    const std::vector<std::string> text = sexp_tokens("\"" + (*it)[6].str() + "\"");
    out.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                  (*it)[5].str() + " " + text.at(0));
  }
  return out;
}

std::vector<std::string> our_leaves(const DjvuTextLayer& layer) {
  static const char* const words[] = {"", "page", "column", "region", "para", "line", "word", "char"};
  std::vector<std::string> out;
  for (const DjvuZone& z : layer.zones) {
    if (!z.children.empty()) continue;
    std::string text(djvu_zone_text(layer, z));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\x0b' ||
                             text.back() == '\x1f' || text.back() == '\x1d' || text.back() == '\x0c'))
      text.pop_back();
    out.push_back(std::string(words[static_cast<int>(z.type)]) + " " + std::to_string(z.x) + " " +
                  std::to_string(z.y) + " " + std::to_string(z.x + z.width) + " " + std::to_string(z.y + z.height) +
                  " \"" + text);
  }
  return out;
}

void bookmark_tokens(const std::vector<DjvuBookmark>& marks, std::vector<std::string>& out) {
  for (const DjvuBookmark& m : marks) {
    out.push_back("(");
    out.push_back("\"" + m.title);
    out.push_back("\"" + m.target);
    bookmark_tokens(m.children, out);
    out.push_back(")");
  }
}

std::map<std::string, std::string> printed_meta(const std::string& printed) {
  std::map<std::string, std::string> out;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out[line.substr(0, tab)] = sexp_tokens(line.substr(tab + 1)).at(0).substr(1);
  }
  return out;
}

std::map<std::string, std::string> our_meta(const DjvuDocument& doc) {
  std::map<std::string, std::string> out;
  if (!doc.metadata || !doc.metadata->has_value()) return out;
  const DjvuMetadata& m = **doc.metadata;
  for (const auto& [key, value] : {std::pair{"title", m.title}, {"author", m.author}, {"subject", m.subject},
                                   {"publisher", m.publisher}, {"year", m.year}, {"keywords", m.keywords}})
    if (value) out[key] = *value;
  for (const auto& [key, value] : m.others) out.emplace(key, value);
  return out;
}

// djvm -l's rows as "KIND id".
std::vector<std::string> listed_components(const std::string& printed) {
  std::vector<std::string> out;
  const std::regex row(R"(^\s*\d+\s+(PAGE|INCLUDE|SHARED_ANNO|THUMBNAILS)(?: #\d+)?\s+(\S+)\s*$)");
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) out.push_back(m[1].str() + " " + m[2].str());
  }
  return out;
}

std::vector<std::string> our_components(const DjvuDocument& doc) {
  static const char* const kinds[] = {"PAGE", "INCLUDE", "SHARED_ANNO", "THUMBNAILS"};
  std::vector<std::string> out;
  for (const DjvuComponent& c : doc.components.value())
    out.push_back(std::string(kinds[static_cast<int>(c.kind)]) + " " + c.id);
  return out;
}

// Four pages: cjb2 with every zone kind, annotations and page metadata; c44
// colour with a line and a page title; cjb2 without text; cjb2 with a
// page-level text only.
struct Documents {
  DjvuFixtures files;

  Documents() {
    files.page("a.djvu", kEveryZone, "(background #ffffff)\n(maparea \"http://x\" \"c\" (rect 1 2 3 4))", true);
    files.write("page.meta", "subject\t\"page subject\"\n");
    EXPECT_TRUE(files.run("djvused a.djvu -e 'select 1; set-meta page.meta' -s"));
    std::string colour = "P6\n60 40\n255\n";
    for (int i = 0; i < 60 * 40; ++i) colour += "\xc8\x0a\x0a";
    files.write("c.ppm", colour);
    EXPECT_TRUE(files.run("c44 -dpi 150 c.ppm b.djvu"));
    files.write("b.sexp", "(page 0 0 60 40 (line 1 1 59 39 \"colour page\"))");
    EXPECT_TRUE(files.run("djvused b.djvu -e 'select 1; set-txt b.sexp' -s"));
    files.page("c.djvu", "", "", true);
    files.page("d.djvu", "(page 0 0 200 300 \"only a page\")", "", true);
    files.bundle("doc.djvu", {"a.djvu", "b.djvu", "c.djvu", "d.djvu"});
    files.write("outline.sexp",
                "(bookmarks (\"One\" \"#1\" (\"One.a\" \"#2\") (\"One.b\" \"#c.djvu\" (\"deep\" \"#+4\")))"
                " (\"Two \\\"x\\\"\" \"#4\"))");
    files.write("doc.meta", "title\t\"The title\"\nauthor\t\"Ann \\\"Q\\\"\"\nnote\t\"n\"\n");
    EXPECT_TRUE(files.run("djvused doc.djvu -e 'set-outline outline.sexp; create-shared-ant; "
                          "select shared_anno.iff; set-meta doc.meta; select 2; set-page-title \"Colour one\"' -s"));
    EXPECT_TRUE(files.run("mkdir ind && djvmcvt -i doc.djvu ind index.djvu"));
  }

  std::expected<DjvuDocument, std::string> decoded(const std::string& name) const {
    const std::string path = files.at(name);
    return decode_djvu_document(files.read(name), path.substr(0, path.rfind('/')));
  }
};

TEST(DjvuCompressed, DocumentsMatchWhatTheToolsPrint) {
  NILVO_NEED_DJVULIBRE();
  NILVO_NEED_TOOL("c44", "djvulibre-bin");
  NILVO_NEED_TOOL("djvmcvt", "djvulibre-bin");
  NILVO_NEED_TOOL("djvm", "djvulibre-bin");
  Documents docs;
  for (const std::string name : {"a.djvu", "b.djvu", "doc.djvu", "ind/index.djvu"}) {
    auto doc = docs.decoded(name);
    ASSERT_TRUE(doc) << name << ": " << doc.error();
    const bool single = name.size() == 6;
    ASSERT_EQ(doc->pages.size(), single ? 1U : 4U) << name;
    std::size_t with_text = 0;
    for (std::size_t i = 0; i < doc->pages.size(); ++i) {
      const std::string printed =
          output_of(docs.files, "djvused -u '" + name + "' -e 'select " + std::to_string(i + 1) + "; print-txt'");
      const DjvuPage& page = doc->pages[i];
      // djvused prints an empty page zone for a page without text.
      if (printed_leaves(printed) == std::vector<std::string>{"page 0 0 0 0 \""}) {
        EXPECT_FALSE(page.text.has_value()) << name << " page " << i + 1;
        continue;
      }
      ++with_text;
      ASSERT_TRUE(page.text && page.text->has_value()) << name << " page " << i + 1;
      EXPECT_EQ(our_leaves(**page.text), printed_leaves(printed)) << name << " page " << i + 1;
    }
    EXPECT_EQ(with_text, single ? 1U : 3U) << name;
    std::vector<std::string> ours;
    bookmark_tokens(doc->bookmarks, ours);
    std::vector<std::string> printed = sexp_tokens(output_of(docs.files, "djvused -u '" + name + "' -e print-outline"));
    // Without the "(bookmarks" around them.
    if (!printed.empty()) printed = std::vector<std::string>(printed.begin() + 1, printed.end() - 1);
    EXPECT_EQ(ours, printed) << name;
    EXPECT_EQ(ours.empty(), single) << name;
    const std::string meta_command = single ? "select 1; print-meta" : "print-meta";
    const std::string meta = output_of(docs.files, "djvused -u '" + name + "' -e '" + meta_command + "'");
    EXPECT_EQ(our_meta(*doc), printed_meta(meta)) << name;
    if (!single) {
      ASSERT_TRUE(doc->components) << doc->components.error();
      const std::vector<std::string> listed = listed_components(output_of(docs.files, "djvm -l '" + name + "'"));
      EXPECT_EQ(listed.size(), 5U);
      EXPECT_EQ(our_components(*doc), listed) << name;
    }
  }
  // The page info of the colour page.
  auto colour = docs.decoded("b.djvu");
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->pages[0].info.width, 60);
  EXPECT_EQ(colour->pages[0].info.dpi, 150);
}

TEST(DjvuCompressed, BookmarksNestAndTargetAsTheOutlineSays) {
  NILVO_NEED_DJVULIBRE();
  NILVO_NEED_TOOL("djvmcvt", "djvulibre-bin");
  Documents docs;
  for (const std::string name : {"doc.djvu", "ind/index.djvu"}) {
    auto tree = djvu_text(docs.files.at(name));
    ASSERT_TRUE(tree) << tree.error().message();
    std::string shown;
    for (NodeId id = 0; id < tree->nodes().size(); ++id) {
      if (!std::holds_alternative<DjvuSectionNode>(tree->nodes()[id]) &&
          !std::holds_alternative<DjvuPageNode>(tree->nodes()[id]))
        continue;
      shown += tree->node_path(id) + " in " + tree->node_path(*tree->parent(id)) + "\n";
    }
    // "#c.djvu" names page 3 by its identifier; "deep" (#+4) opens on page 4
    // and is closed there by "Two", which is of a higher level.
    EXPECT_EQ(shown,
              "section 'One' in /\npage 1 in section 'One'\nsection 'One.a' in section 'One'\n"
              "page 2 in section 'One.a'\nsection 'One.b' in section 'One'\npage 3 in section 'One.b'\n"
              "section 'deep' in section 'One.b'\nsection 'Two \"x\"' in /\npage 4 in section 'Two \"x\"'\n")
        << name;
    const auto title = tree->property(0, "title");
    ASSERT_TRUE(title);
    EXPECT_EQ(display_text(*title), "The title");
  }
}

std::string be(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// An indirect index whose directory names `ids`, all pages, compressed by bzz.
std::string indirect_index(const DjvuFixtures& files, const std::vector<std::string>& ids) {
  std::string listed;
  for (std::size_t i = 0; i < ids.size(); ++i) listed += be(100, 3);
  listed += std::string(ids.size(), '\x01');
  for (const std::string& id : ids) listed += id + '\0';
  files.write("dir.raw", listed);
  EXPECT_TRUE(files.run("bzz -e dir.raw dir.bzz"));
  std::string dirm = "\x01" + be(ids.size(), 2) + files.read("dir.bzz");
  std::string body = "DJVMDIRM" + be(dirm.size(), 4) + dirm;
  if (dirm.size() % 2 == 1) body += '\0';
  return "AT&TFORM" + be(body.size(), 4) + body;
}

TEST(DjvuCompressed, IndirectComponentsAreReadOnlyInsideTheirDirectory) {
  NILVO_NEED_DJVULIBRE();
  NILVO_NEED_TOOL("djvmcvt", "djvulibre-bin");
  NILVO_NEED_TOOL("bzz", "djvulibre-bin");
  Documents docs;
  // A page with text beside the document's directory, and one at an absolute path.
  ASSERT_TRUE(docs.files.run("cp ind/a.djvu outside.djvu && mkdir -p ind/sub && cp ind/a.djvu ind/sub/a.djvu"));
  const std::string absolute = docs.files.at("outside.djvu");
  docs.files.write("ind/bad.djvu", indirect_index(docs.files, {"a.djvu", "../outside.djvu", absolute, "sub/a.djvu",
                                                               "missing.djvu", "..", "sub", "b.djvu"}));
  auto doc = docs.decoded("ind/bad.djvu");
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->pages.size(), 8U);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(doc->pages[i].text.has_value(), i == 0 || i == 7) << "page " << i + 1;
  EXPECT_EQ(doc->pages[7].text->value().text.substr(0, 6), "colour");
  // A component that is there but is no DjVu refuses the document by its name.
  docs.files.write("ind/junk.djvu", "AT&TFORM");
  docs.files.write("ind/junked.djvu", indirect_index(docs.files, {"a.djvu", "junk.djvu"}));
  auto junked = docs.decoded("ind/junked.djvu");
  ASSERT_FALSE(junked);
  EXPECT_EQ(junked.error(), "component junk.djvu: a chunk header cut short in component");
}

// The file with its last chunk's payload replaced (the page FORM is the file's only one).
std::string with_last_chunk(const std::string& file, const std::string& id, const std::string& payload) {
  const std::size_t at = file.rfind(id);
  std::string out = file.substr(0, at + 4) + be(payload.size(), 4) + payload;
  return out.substr(0, 8) + be(out.size() - 12, 4) + out.substr(12);
}

TEST(DjvuCompressed, CutOrRandomStreamsRefuseTheDocumentNamingTheirChunk) {
  NILVO_NEED_DJVULIBRE();
  DjvuFixtures files;
  files.page("a.djvu", kEveryZone, "", true);
  const std::string page = files.read("a.djvu");
  const std::size_t at = page.rfind("TXTz");
  ASSERT_NE(at, std::string::npos);
  const std::size_t length = (static_cast<unsigned char>(page[at + 6]) << 8) | static_cast<unsigned char>(page[at + 7]);
  ASSERT_GE(page.size(), at + 8 + length);
  const std::string stream = page.substr(at + 8, length);
  std::string noise(stream.size(), '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  for (const std::string& payload : {stream.substr(0, stream.size() / 2), noise}) {
    // The broken chunk ends the file, so a read past it leaves the buffer.
    files.write("bad.djvu", with_last_chunk(page, "TXTz", payload));
    auto tree = djvu_text(files.at("bad.djvu"));
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().variant(), DjvuError::Variant::Parse);
    EXPECT_TRUE(tree.error().message().starts_with("not a DjVu document: chunk TXTz of page 1: "))
        << tree.error().message();
  }
  files.write("whole.djvu", with_last_chunk(page, "TXTz", stream));
  EXPECT_TRUE(djvu_text(files.at("whole.djvu")));
}

// The shared annotations' compressed chunk turned to noise of its own length,
// in the bundle and in the indirect document's own file: the fault is placed
// in that component, never on the page that follows it.
TEST(DjvuCompressed, ABrokenSharedAnnotationNamesItsComponent) {
  NILVO_NEED_DJVULIBRE();
  NILVO_NEED_TOOL("c44", "djvulibre-bin");
  NILVO_NEED_TOOL("djvmcvt", "djvulibre-bin");
  NILVO_NEED_TOOL("djvm", "djvulibre-bin");
  Documents docs;
  auto spoil = [](std::string file) {
    const std::size_t form = file.find("DJVI");
    EXPECT_NE(form, std::string::npos);
    const std::size_t at = file.find("ANTz", form);
    EXPECT_NE(at, std::string::npos);
    std::size_t length = 0;
    for (std::size_t k = 0; k < 4; ++k) length = length << 8 | static_cast<unsigned char>(file[at + 4 + k]);
    for (std::size_t i = 0; i < length; ++i) file[at + 8 + i] = static_cast<char>((i * 7919 + 13) % 251);
    return file;
  };
  docs.files.write("spoilt.djvu", spoil(docs.files.read("doc.djvu")));
  auto bundled = docs.decoded("spoilt.djvu");
  ASSERT_FALSE(bundled);
  EXPECT_TRUE(bundled.error().starts_with("chunk ANTz of shared_anno.iff: ")) << bundled.error();
  docs.files.write("ind/shared_anno.iff", spoil(docs.files.read("ind/shared_anno.iff")));
  auto indirect = docs.decoded("ind/index.djvu");
  ASSERT_FALSE(indirect);
  EXPECT_TRUE(indirect.error().starts_with("chunk ANTz of shared_anno.iff: ")) << indirect.error();
}

}  // namespace
}  // namespace nilvo

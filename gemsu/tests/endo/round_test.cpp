// One Markdown source, written out by pandoc as Org, reStructuredText and
// Markdown, read back by the three importers: the same constructs come out
// as the same kinds with the same texts, apart from the differences listed
// with each case (each importer reads its own subset).

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nilvo::gemsu {
namespace {

// Kind and squeezed plain text of each block, children inside brackets.
void outline(const BlockList& blocks, std::vector<std::string>& out) {
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      std::string text;
      plain_inline_text(p->inlines, text);
      std::string kind = "p";
      if (p->inlines.size() == 1)
        if (const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines[0].node);
            sim != nullptr && sim->symbol.find_first_not_of('#') == std::string::npos)
          kind = "h" + std::to_string(sim->symbol.size());
      if (p->inlines.size() == 1)
        if (const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines[0].node); sim != nullptr && sim->symbol == "=")
          kind = "title";
      out.push_back(kind + ": " + squeeze_whitespace(text));
    } else if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      std::string kind = s->symbol == ">" ? "quote" : s->symbol == "-" || s->symbol == "." ? "item" : s->symbol;
      if (s->taxis.state() == Taxis::State::Numbered) kind += " " + std::to_string(s->taxis.number());
      out.push_back(kind + " [");
      outline(s->grammata, out);
      out.push_back("]");
    } else if (const auto* v = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
      out.push_back("code: " + squeeze_whitespace(v->text));
    } else if (const auto* t = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      std::string rows;
      for (const Strophe& strophe : t->strophes)
        for (const StichosLine& line : strophe) {
          std::string text;
          plain_inline_text(line, text);
          rows += (rows.empty() ? "" : " / ") + text;
        }
      out.push_back("table" + t->symbol.value_or("") + ": " + rows);
    } else {
      out.push_back("other");
    }
  }
}

template <class Imported>
std::vector<std::string> outline_of(const Imported& imported) {
  std::vector<std::string> out;
  if (!imported) {
    out.push_back("error: " + imported.error().message());
    return out;
  }
  outline(imported->blocks, out);
  return out;
}

std::string pandoc_to(const std::string& format) {
  return test::run_tool("pandoc -f markdown-auto_identifiers --wrap=none -t " + format + " " NILVO_SOURCE_DIR
                        "/gemsu/tests/endo/data/round.md");
}

using Lines = std::vector<std::string>;

struct Construct {
  std::string name;
  Lines org;
  Lines rst;
  Lines markdown;
};

Construct same(std::string name, Lines lines) { return Construct{std::move(name), lines, lines, lines}; }

TEST(MarkupRoundTable, PandocWrittenSources) {
  NILVO_NEED_TOOL("pandoc", "pandoc");
  const Lines link_paragraph{"p: A paragraph with emphasis, strong text and a link (http://example.org/)."};
  const std::vector<Construct> table{
      // rst: a lone top section's title is the document's, the sections below it move up.
      {"title", {"h1: Reading markup"}, {"title: Reading markup"}, {"h1: Reading markup"}},
      same("emphasis and link", link_paragraph),
      {"section", {"h2: Lists"}, {"h1: Lists"}, {"h2: Lists"}},
      // pandoc indents nested items by 2 (Org), 3 (rst) and 4 (Markdown)
      // columns: Org, rst and Markdown nest it in its item (Org by its deeper
      // indent, rst and Markdown as the body lines up with the item's text).
      {"nested bullets",
       {"item [", "p: first item", "]", "item [", "p: second item", "item [", "p: nested item", "]", "]"},
       {"item [", "p: first item", "]", "item [", "p: second item", "item [", "p: nested item", "]", "]"},
       {"item [", "p: first item", "]", "item [", "p: second item", "item [", "p: nested item", "]", "]"}},
      // The first item's number starts the list; Org and Markdown count on
      // from it (the canonical form numbers the rest), rst writes each.
      {"numbered", {"item 1 [", "p: one", "]", "item [", "p: two", "]"},
       {"item 1 [", "p: one", "]", "item 2 [", "p: two", "]"}, {"item 1 [", "p: one", "]", "item [", "p: two", "]"}},
      // rst: pandoc writes an empty comment ".." before the indented quote; it carries no text.
      same("quote", {"quote [", "p: A quoted paragraph.", "]"}),
      // pandoc's Markdown indents code, which the Markdown subset keeps as a paragraph.
      {"code", {"code: code line"}, {"code: code line"}, {"p: code line"}},
      // Org reads pipe tables and rst the simple form pandoc writes; Markdown keeps them as text.
      {"table", {"table|: | a | b | / |---+---| / | 1 | 2 |"}, {"table|: a | b / --- / 1 | 2"},
       {"p: | a | b | |-----|-----| | 1 | 2 |"}},
      {"closing", {"h3: Closing", "p: Last paragraph."}, {"h2: Closing", "p: Last paragraph."},
       {"h3: Closing", "p: Last paragraph."}},
  };
  Lines org;
  Lines rst;
  Lines markdown;
  for (const Construct& c : table) {
    org.insert(org.end(), c.org.begin(), c.org.end());
    rst.insert(rst.end(), c.rst.begin(), c.rst.end());
    markdown.insert(markdown.end(), c.markdown.begin(), c.markdown.end());
  }
  EXPECT_EQ(outline_of(import_org(pandoc_to("org"))), org);
  EXPECT_EQ(outline_of(import_rst(pandoc_to("rst"))), rst);
  EXPECT_EQ(outline_of(import_markdown(pandoc_to("markdown-simple_tables-multiline_tables-grid_tables"))), markdown);
  // The source itself, read as Markdown, agrees with pandoc's Markdown except
  // where pandoc rewrote the construct.
  std::ifstream file(NILVO_SOURCE_DIR "/gemsu/tests/endo/data/round.md");
  const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  Lines direct = outline_of(import_markdown(source));
  ASSERT_GE(direct.size(), 3u);
  EXPECT_EQ(Lines(direct.begin(), direct.begin() + 3), Lines(markdown.begin(), markdown.begin() + 3));
  EXPECT_NE(std::find(direct.begin(), direct.end(), "code: code line"), direct.end());
}

}  // namespace
}  // namespace nilvo::gemsu

#include "gemsu/src/dialektos/dialektos.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"

#include <set>

namespace nilvo::gemsu {
namespace {

// Every sim each importer writes is one its dialektos declares, and the
// canonical form accepts the imported documents.
TEST(MarkupRoundTable, ImportedDocumentsAreCanonical) {
  const std::string djot_text =
      "# T\n\nA _b_ *c* `d` <urn:x> [t](u) x[^n]\n\n[^n]: note\n\n> q\n\n- item\n1. one\n\n```lua\ncode\n```\n";
  const std::string org_text =
      "#+TITLE: T\n* H\nA /b/ *c* _u_ +s+ =v= [[x][d]] <<t>> x[fn:1]\n\n[fn:1] note\n\n#+BEGIN_QUOTE\nq\n#+END_QUOTE\n"
      "#+BEGIN_VERSE\na\n\nb\n#+END_VERSE\n#+BEGIN_SRC lua\ncode\n#+END_SRC\n| a | b |\n[[file:x.png]]\n"
      "- item\n- term :: text\n1. one\n";
  const std::string markdown_text =
      "# T\n\nA *b* **c** ***d*** `e` <urn:x> [t](u) x[^n]\n\n[^n]: note\n\n> q\n\n- item\n1. one\n\n"
      "![](x.png)\n\n```lua\ncode\n```\n";
  const std::string rst_text = "=====\nTitle\n=====\n\nSub\n---\n\nText.\n\n- item\n1. one\n\n::\n\n   code\n\nText.\n\n   quoted\n";
  MemoryResolver none;
  const std::pair<std::string, Result<GemsuDocument>> imported[] = {
      {"gv-djot", import_djot(djot_text)},
      {"gv-org", import_org(org_text)},
      {"gv-markdown", import_markdown(markdown_text)},
      {"gv-rst", import_rst(rst_text)},
  };
  for (const auto& [name, result] : imported) {
    ASSERT_TRUE(result) << name << ": " << result.error().message();
    GemsuDocument document = *result;
    EXPECT_EQ(document.name, name);
    auto dialektos = dialektos_by_name_with(none, name);
    ASSERT_TRUE(dialektos) << dialektos.error().message();
    std::set<std::string> symbols;
    listing::block_symbols(document.blocks, symbols);
    EXPECT_GE(symbols.size(), 5u) << name;
    for (const std::string& symbol : symbols) EXPECT_TRUE(dialektos->sims.contains(symbol)) << name << ": " << symbol;
    auto done = canonicalize(document, *dialektos, ".");
    EXPECT_TRUE(done) << name << ": " << done.error().message();
  }
}

}  // namespace
}  // namespace nilvo::gemsu

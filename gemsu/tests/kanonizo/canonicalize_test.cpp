#include "gemsu/src/kanonizo/kanonizo.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

namespace nilvo::gemsu {
namespace {

struct Canonical {
  GemsuDocument document;
  Dialektos dialektos;
  std::string error;  // empty on success
};

Canonical canonical(std::string_view text) {
  auto parsed = parse_source(text, "/nonexistent-gemsu/t.gvx");
  if (!parsed) return {{}, {}, "parse: " + parsed.error().message()};
  Canonical out{std::move(parsed->document), std::move(parsed->dialektos), {}};
  if (auto done = canonicalize(out.document, out.dialektos, "/nonexistent-gemsu"); !done) out.error = done.error().message();
  return out;
}

// A compact listing of blocks: symbols, taxes, onyms, cell texts.
std::string listing(const BlockList& blocks) {
  std::string out;
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      out += "[" + inline_plain_text(p->inlines) + "]";
    } else if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      out += s->symbol;
      if (s->taxis.state() == Taxis::State::Numbered) out += "(" + std::to_string(s->taxis.number()) + ")";
      if (s->episim.onym) out += "#" + *s->episim.onym;
      if (!s->grammata.empty()) out += "{" + listing(s->grammata) + "}";
    } else {
      out += "?";
    }
    out += " ";
  }
  return out;
}

// Padding short rows multiplies a short text into many cells: the memory
// budget refuses it as the cells are made.
TEST(Canonical, PaddedCellsAreHeldToTheMemoryBudget) {
  std::string text = "@@@!vendasorik\n@+\n@+>(65536) wide\n---\n";
  for (int row = 0; row < 20; ++row) text += "x\n";
  text += "+@\n";
  constexpr std::uint64_t bound = 10000 * 2 * sizeof(GemsuBlock);
  const MemoryBudget budget(bound);
  auto c = canonical(text);
  EXPECT_EQ(c.error, "the document needs more than " + std::to_string(bound) + " bytes of memory");
  EXPECT_LT(budget.peak(), 2 * static_cast<std::int64_t>(bound));
}

TEST(Canonical, Tables) {
  {
    auto c = canonical("@@@!vendasorik\n@+\na | b\n---|---\n1 | 2\n+@\n");
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(listing(c.document.blocks), "+{+={+:{[a] } +:{[b] } } +-{+:{[1] } +:{[2] } } } ");
  }
  {
    auto c = canonical("@@@!vendasorik\n@+\n| a | b |\n| c |\n+@\n");
    ASSERT_EQ(c.error, "");
    // Without a header the widest row sets the width; the short row is padded.
    EXPECT_EQ(listing(c.document.blocks), "+{+-{+:{[a] } +:{[b] } } +-{+:{[c] } +: } } ");
  }
  {
    // A row wider than the header widens the table: the header and the
    // short rows are padded to the widest row, a vspan's columns counted.
    const std::pair<std::string, std::string> widened[] = {
        {"a | b\n---\n1 | 2 | 3\n",
         "+{+={+:{[a] } +:{[b] } +: } +-{+:{[1] } +:{[2] } +:{[3] } } } "},
        {"a\n---\n@+_(2) t | u\nv | w\n",
         "+{+={+:{[a] } +: +: } +-{+:{[t] } +:{[u] } +: } +-{+:{[v] } +:{[w] } } } "},
        {"a\n---\n@+>(3) wide\n",
         "+{+={+:{[a] } +: +: } +-{+:{[wide] } } } "},
    };
    for (const auto& [body, expected] : widened) {
      auto c = canonical("@@@!vendasorik\n@+\n" + body + "+@\n");
      ASSERT_EQ(c.error, "") << body;
      EXPECT_EQ(listing(c.document.blocks), expected) << body;
    }
  }
  {
    // The cell bound holds for a table widened by its rows.
    std::string body = "a\n---\n";
    for (int i = 0; i < 300; ++i) body += "@+>(65536) x | ";
    body += "y\n";
    for (int i = 0; i < 2; ++i) body += "z\n";
    EXPECT_EQ(canonical("@@@!vendasorik\n@+\n" + body + "+@\n").error, "table `+`: more than 16777216 cells");
  }
  {
    auto c = canonical("@@@!vendasorik\n@+\nx | @+>(2) wide\n---\nl | m | r\n+@\n");
    EXPECT_EQ(c.error, "");
  }
  {
    // A row span covers its column in the next row, which writes one cell fewer.
    auto c = canonical("@@@!vendasorik\n@+\n@+_(2) tall | b\n---\nc\n+@\n");
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(listing(c.document.blocks), "+{+={+:{[tall] } +:{[b] } } +-{+:{[c] } } } ");
  }
  const std::pair<std::string, std::string> errors[] = {
      {"@+\n@+_(2) a | b\n+@\n", "table `+`: a vspan reaches past the last row"},
      {"@+\n@+>(1) a\n+@\n", "cell span `@+>(1)`: a span is an integer of at least 2"},
      {"@+\n@+>(0) a\n+@\n", "cell span `@+>(0)`: a span is an integer of at least 2"},
      {"@+\n@+>(x) a\n+@\n", "cell span `@+>(x)`: a span is an integer of at least 2"},
      {"@+\n@+>(-2) a\n+@\n", "cell span `@+>(-2)`: a span is an integer of at least 2"},
      {"@+\n@+>(65537) a\n+@\n", "table `+`, row 1: span 65537 exceeds 65536"},
      {"@+\n@~\nline\n~@\n+@\n", "table `+` holds a block that is neither a row nor a shorthand paragraph: stichoi"},
      {"@+\n@\"\nq\n\"@\n+@\n",
       "table `+` holds a block that is neither a row nor a shorthand paragraph: blockquote"},
      {"@+\n@+-\ntext\n-+@\n+@\n", "row of table `+` holds a block that is not a cell: a paragraph"},
  };
  for (const auto& [body, expected] : errors) EXPECT_EQ(canonical("@@@!vendasorik\n" + body).error, expected) << body;
  // Spans pass with a sign.
  EXPECT_EQ(canonical("@@@!vendasorik\n@+\n@+>(+2) a\n+@\n").error, "");
  // A second dash line is an ordinary row.
  EXPECT_EQ(listing(canonical("@@@!vendasorik\n@+\na\n---\n---\n+@\n").document.blocks), "+{+={+:{[a] } } +-{+:{[---] } } } ");
}

TEST(Canonical, TablesOfADialektosWithoutAHeaderRow) {
  std::string dir = ::testing::TempDir() + "gemsu-canon-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  FILE* f = std::fopen((dir + "/grid.lektos").c_str(), "w");
  const std::string def =
      "@@@!gemsu\n@=== table\n@+\nrows\n+@\n===@\n@=== row\n@+-\ncells\n-+@\n@^(+)\n===@\n"
      "@=== cell\n@+:\ngrammata\n:+@\n@^(+-)\n===@\n";
  std::fwrite(def.data(), 1, def.size(), f);
  std::fclose(f);
  auto parsed = parse_source("@@@!grid\n@+\n+@\n", dir + "/t.gvx");
  ASSERT_TRUE(parsed) << parsed.error().message();
  auto done = canonicalize(parsed->document, parsed->dialektos, dir);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(),
            "table sim `+` declares no header-row sim (a `header` `cells`-form sim with parent `+`)");
  std::filesystem::remove_all(dir);
}

TEST(Canonical, Autonyms) {
  const std::pair<std::string, std::string> rows[] = {
      {"@! ...\nx\n!@\n", "autonym sim `!`: the lemma yields no valid onym"},
      {"@! bank\nx\n!@(other)\n", "autonym sim `!`: explicit onym `other` contradicts the computed `bank`"},
      // A lemma that spells another homograph's onym still clashes.
      {"@!(1) bank\nx\n!@\n@!(2) bank\ny\n!@\n@! bank 2\nz\n!@\n",
       "autonym sim `!`: duplicate onym `bank-2` (disambiguate homographs with a taxis)"},
      {"@!(2) bank\nx\n!@\n@!(1) bank\ny\n!@\n", ""},
      {"@! bank\nx\n!@(bank)\n", ""},
  };
  for (const auto& [body, expected] : rows) EXPECT_EQ(canonical("@@@!brudenswak\n" + body).error, expected) << body;
  auto c = canonical("@@@!brudenswak\n@!() bank\nx\n!@\n@!() bank\ny\n!@\n@!() Bank of England\nz\n!@\n@!() bank\nw\n!@\n");
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(listing(c.document.blocks),
            "!(1)#bank-1{[x] } !(2)#bank-2{[y] } !(1)#Bank-of-England-1{[z] } !(3)#bank-3{[w] } ");
}

TEST(Canonical, HomographsThatDoNotRunOneToNAreRenumbered) {
  const std::pair<std::string, std::string> rows[] = {
      // Unnumbered homographs, alone or beside numbered ones.
      {"@! bank\nx\n!@\n@! bank\ny\n!@\n", "!(1)#bank-1{[x] } !(2)#bank-2{[y] } "},
      {"@!(2) bank\nx\n!@\n@! bank\ny\n!@\n@! bank\nz\n!@\n",
       "!(2)#bank-2{[x] } !(1)#bank-1{[y] } !(3)#bank-3{[z] } "},
      // A gap and a repeat: the numbers that fit stay.
      {"@!(1) bank\nx\n!@\n@!(3) bank\ny\n!@\n", "!(1)#bank-1{[x] } !(2)#bank-2{[y] } "},
      {"@!(2) bank\nx\n!@\n@!(2) bank\ny\n!@\n", "!(2)#bank-2{[x] } !(1)#bank-1{[y] } "},
      // A written onym that spelled the old number follows the new one.
      {"@!(5) bank\nx\n!@(bank-5)\n@!(5) bank\ny\n!@\n", "!(1)#bank-1{[x] } !(2)#bank-2{[y] } "},
      // A lone homograph keeps its number; one without stays without.
      {"@!(2) bank\nx\n!@\n@! shore\ny\n!@\n", "!(2)#bank-2{[x] } !#shore{[y] } "},
  };
  for (const auto& [body, expected] : rows) {
    auto c = canonical("@@@!brudenswak\n" + body);
    EXPECT_EQ(c.error, "") << body;
    EXPECT_EQ(listing(c.document.blocks), expected) << body;
  }
}

TEST(Canonical, SiblingRuns) {
  auto c = canonical("@@@!tasvu\n@#() One\na\n#@\n@#() Two\n@##() Sub\nb\n##@\n@##() Sub two\nc\n##@\n#@\n"
                     "Between.\n\n@#() Three\nd\n#@\n");
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(listing(c.document.blocks), "#(1){[a] } #(2){##(1){[b] } ##(2){[c] } } [Between.] #(1){[d] } ");
  // Numbers the source wrote stand: a run may start past 1 or jump; an
  // empty number follows the one before it.
  const std::pair<std::string, std::string> written[] = {
      {"@#(1) One\na\n#@\n@#(3) Two\nb\n#@\n", "#(1){[a] } #(3){[b] } "},
      {"@#(3) One\na\n#@\n@#() Two\nb\n#@\n@#() Three\nc\n#@\n", "#(3){[a] } #(4){[b] } #(5){[c] } "},
      {"@#(10) One\na\n#@\n@#(2) Two\nb\n#@\n@#() Three\nc\n#@\n", "#(10){[a] } #(2){[b] } #(3){[c] } "},
      {"@#(18446744073709551615) One\na\n#@\n@#() Two\nb\n#@\n",
       "#(18446744073709551615){[a] } #(18446744073709551615){[b] } "},
  };
  for (const auto& [body, expected] : written) {
    auto n = canonical("@@@!tasvu\n" + body);
    ASSERT_EQ(n.error, "") << body;
    EXPECT_EQ(listing(n.document.blocks), expected) << body;
  }
  // A run of sections continues after their children.
  EXPECT_EQ(canonical("@@@!tasvu\n@#(1) A\n@##(1) x\ny\n##@\n#@\n@#(2) B\nz\n#@\n").error, "");
}

TEST(Canonical, VocabulariesEnglossesAndIdempotence) {
  auto c = canonical("@@@!gv-usfm\n@# Genesis\n@_ In the beginning _@.wj\n#@\n");
  ASSERT_EQ(c.error, "");
  const auto& book = std::get<GemsuBlock::Simmere>(c.document.blocks[0].node);
  EXPECT_EQ(inline_plain_text(book.lemma), "gen");
  const auto& line = std::get<GemsuBlock::Paragraph>(book.grammata[0].node);
  EXPECT_EQ(std::get<GemsuInline::Simmere>(line.inlines[0].node).episim.genoses, std::vector<std::string>{"wj"});  // no such marker: kept

  auto marked = canonical("@@@!gv-usfm\n@# gen\n@_ Title _@.mt\n#@\n");
  ASSERT_EQ(marked.error, "");
  const auto& m = std::get<GemsuBlock::Simmere>(marked.document.blocks[0].node);
  EXPECT_EQ(std::get<GemsuInline::Simmere>(std::get<GemsuBlock::Paragraph>(m.grammata[0].node).inlines[0].node)
                .episim.genoses,
            std::vector<std::string>{"mt1"});

  // An englossis in a dialektos that cannot be loaded is kept, under the enclosing one.
  auto e = canonical("@@@!tasvu\n@@@!(gv-poesia)\n@~ Song\nla\n~@\n!@@@\n");
  EXPECT_EQ(e.error, "");

  for (const std::string text : {"@@@!brudenswak\n@!() bank\nx\n!@\n@!() bank\ny\n!@\n",
                                 "@@@!vendasorik\n@+\na | b\n---\n1 | 2\n+@\n@#() S\nt\n#@\n"}) {
    Canonical once = canonical(text);
    ASSERT_EQ(once.error, "");
    GemsuDocument twice = once.document;
    ASSERT_TRUE(canonicalize(twice, once.dialektos, "."));
    EXPECT_EQ(listing(twice.blocks), listing(once.document.blocks));
    // Through a resolver of the built-ins only, the same canonical form.
    GemsuDocument built_in = once.document;
    ASSERT_TRUE(canonicalize_with(built_in, once.dialektos, MemoryResolver{}));
    EXPECT_EQ(listing(built_in.blocks), listing(once.document.blocks));
  }
}

TEST(Canonical, OnymsAndDescriptions) {
  const InlineList lemma = {GemsuInline{GemsuInline::Text{"  Ça va, Dr. Smith!  "}}};
  EXPECT_EQ(onym_from_lemma(lemma, Taxis::none()), "Ça-va-Dr-Smith");
  EXPECT_EQ(onym_from_lemma(lemma, Taxis::numbered(2)), "Ça-va-Dr-Smith-2");
  EXPECT_EQ(onym_from_lemma({GemsuInline{GemsuInline::Text{"!!"}}}, Taxis::numbered(4)), "4");
  EXPECT_EQ(onym_from_lemma({GemsuInline{GemsuInline::Text{"--"}}}, Taxis::none()), std::nullopt);
  EXPECT_EQ(base_directory_path(""), ".");
  const MemoryResolver none;
  auto tasvu = dialektos_by_name_with(none, "tasvu");
  ASSERT_TRUE(tasvu);
  GemsuBlock::Simmere undeclared;
  undeclared.symbol = "§";
  EXPECT_EQ(describe_block(GemsuBlock{undeclared}, *tasvu), "`§`");
  EXPECT_EQ(describe_block(GemsuBlock{GemsuBlock::Verbatim{"x", {}}}, *tasvu), "a core form");
}

}  // namespace
}  // namespace nilvo::gemsu

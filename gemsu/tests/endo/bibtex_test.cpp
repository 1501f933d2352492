#include "gemsu/src/endo/endo.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

std::string inline_texts(const InlineList& inlines) {
  std::string out;
  plain_inline_text(inlines, out);
  return out;
}

// key:type{name=value|name=value} per entry, or the error's display.
std::string entries(std::string_view text) {
  const auto document = import_bibliography_entries(text);
  if (!document) return "error: " + document.error().message();
  EXPECT_EQ(document->name, "fendoquestil");
  std::string out;
  for (const GemsuBlock& block : document->blocks) {
    const auto& entry = std::get<GemsuBlock::Simmere>(block.node);
    EXPECT_EQ(entry.symbol, "&");
    EXPECT_TRUE(entry.matches_brackets);
    EXPECT_FALSE(entry.episim.onym);
    EXPECT_TRUE(entry.hypograph.empty());
    EXPECT_EQ(entry.episim.genoses.size(), 1u);
    if (!out.empty()) out += ' ';
    out += inline_texts(entry.lemma) + ":" + entry.episim.genoses.at(0) + "{";
    for (std::size_t k = 0; k < entry.grammata.size(); ++k) {
      const auto& field = std::get<GemsuBlock::Simmere>(entry.grammata[k].node);
      EXPECT_EQ(field.symbol, ":");
      EXPECT_TRUE(field.episim.genoses.empty());
      EXPECT_EQ(field.grammata.size(), 1u);
      const auto& value = std::get<GemsuBlock::Paragraph>(field.grammata.at(0).node);
      out += (k ? "|" : "") + inline_texts(field.lemma) + "=" + inline_texts(value.inlines);
    }
    out += "}";
  }
  return out;
}

TEST(BibtexImport, EntriesAndValues) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \n\t\u3000", ""},
      {"@Article{Key1, Title = {The  {DNA}   story}, year = 2001}", "Key1:article{title=The {DNA} story|year=2001}"},
      {"@misc{q, note = \"a {\"} b\"}", "q:misc{note=a {\"} b}"},
      {"@misc{k}  @misc{k,}", "k:misc{} k:misc{}"},
      {"@misc{k, title = {}}", "k:misc{title=}"},
      {"@comment{ignored {nested} text}\n@book{b, title={X}}", "b:book{title=X}"},
      {"@comment anything here\n@book{b}", "b:book{}"},
      {"@book{ Müller2001 , author = {Müller, J.}}", "Müller2001:book{author=Müller, J.}"},
      {"@BOOK{x,,  ,TITLE=\"T\",title={U}}", "x:book{title=T|title=U}"},
      {"@misc{k, note = {line one\n\n   line two}}", "k:misc{note=line one line two}"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(entries(text), expected) << text;
}

TEST(BibtexImport, Refusals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"@book{, title={X}}", "@book entry without a citation key"},
      {"@string{jan = \"January\"}", "@string is not supported"},
      {"@Preamble{...}", "@preamble is not supported"},
      {"@comment{open {", "unterminated @comment"},
      {"@ {x}", "entry without a type"},
      {"@book", "expected `{` after @book"},
      {"@in-proceedings{k}", "expected `{` after @in"},
      {"@article{k, month = jan}", "unsupported value form for `month` (macros/concatenation are out of subset)"},
      {"@article{k, month =", "unsupported value form for `month` (macros/concatenation are out of subset)"},
      {"@article{k, title = {A} # {B}}", "malformed field in @article{k}"},
      {"@article{k, title {X}}", "field `title` without `=`"},
      {"@article{k, title = {X}", "unterminated @article{k}"},
      {"@article{k", "unterminated @article{k}"},
      {"@article{k, title = {X", "unterminated braced value of `title`"},
      {"@article{k, title = \"X {\"}", "unterminated quoted value of `title`"},
      {"% comment\n@book{b}", "expected `@` at an entry, found `%`"},
      {"@misc{k, pages = 12-14}", "field `-14` without `=`"},
      {"@book{b} é", "expected `@` at an entry, found `é`"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(entries(text), "error: missing or unreadable resource: bibtex import: " + std::string(message)) << text;
}

}  // namespace
}  // namespace nilvo::gemsu

#include <gtest/gtest.h>

#include "nilvo-base/src/text/omml.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace nilvo {
namespace {

// Feeds a formula written as tags (`<m:chr m:val="x"/>` the only attribute) to the converter.
std::string tex_of(std::string_view xml) {
  OmmlTex tex;
  for (std::size_t at = 0; at < xml.size();) {
    if (xml[at] != '<') {
      const std::size_t next = xml.find('<', at);
      tex.text(xml.substr(at, next - at));
      at = next == std::string_view::npos ? xml.size() : next;
      continue;
    }
    const std::size_t close = xml.find('>', at);
    std::string_view tag = xml.substr(at + 1, close - at - 1);
    at = close + 1;
    if (tag.front() == '/') {
      tex.end(tag.substr(1));
      continue;
    }
    const bool empty = tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    std::optional<std::string_view> value;
    const std::size_t space = tag.find(' ');
    const std::string_view name = tag.substr(0, space);
    if (space != std::string_view::npos) {
      const std::size_t quote = tag.find('"');
      value = tag.substr(quote + 1, tag.rfind('"') - quote - 1);
    }
    tex.start(name, value);
    if (empty) tex.end(name);
  }
  return tex.take();
}

std::string run(std::string_view text) { return "<m:r><m:t>" + std::string(text) + "</m:t></m:r>"; }

TEST(OmmlTex, FormulasAsTex) {
  const std::pair<std::string, std::string> cases[] = {
      // letters of separate runs make one word; Greek letters and operators by name
      {"<m:sSub><m:e>" + run("α") + "</m:e><m:sub>" + run("96") + "</m:sub></m:sSub><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>+</m:t></m:r><m:sSup><m:e>" + run("x") + "</m:e><m:sup>" + run("2") + "</m:sup></m:sSup>",
       "{\\alpha }_{96}+{x}^{2}"},
      {"<m:f><m:fPr><m:type m:val=\"bar\"/></m:fPr><m:num>" + run("m") + run("o") + run("le99") + "</m:num><m:den>" + run("cove100") + "</m:den></m:f>",
       "\\frac{mole99}{cove100}"},
      {"<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/><m:e>" + run("x") + "</m:e></m:rad>", "\\sqrt{x}"},
      {"<m:rad><m:deg>" + run("3") + "</m:deg><m:e>" + run("y") + "</m:e></m:rad>", "\\sqrt[3]{y}"},
      {"<m:nary><m:naryPr><m:chr m:val=\"∑\"/></m:naryPr><m:sub>" + run("i=1") + "</m:sub><m:sup>" + run("n") + "</m:sup><m:e>" + run("i") + "</m:e></m:nary>",
       "\\sum _{i=1}^{n} i"},
      // an n-ary operator with no character named is an integral
      {"<m:nary><m:sub>" + run("0") + "</m:sub><m:e>" + run("f") + "</m:e></m:nary>", "\\int _{0} f"},
      {"<m:d><m:dPr><m:begChr m:val=\"[\"/><m:endChr m:val=\"]\"/></m:dPr><m:e>" + run("a") + "</m:e><m:e>" + run("b") + "</m:e></m:d>",
       "[a|b]"},
      {"<m:d><m:e>" + run("a+b") + "</m:e></m:d>", "(a+b)"},
      {"<m:acc><m:accPr><m:chr m:val=\"̃\"/></m:accPr><m:e>" + run("x") + "</m:e></m:acc>", "\\tilde{x}"},
      {"<m:acc><m:e>" + run("x") + "</m:e></m:acc>", "\\hat{x}"},
      {"<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr><m:e>" + run("z") + "</m:e></m:bar>", "\\overline{z}"},
      {"<m:bar><m:e>" + run("z") + "</m:e></m:bar>", "\\underline{z}"},
      {"<m:limLow><m:e>" + run("lim") + "</m:e><m:lim>" + run("n→∞") + "</m:lim></m:limLow>", "{ \\lim }_{n\\rightarrow \\infty }"},
      {"<m:m><m:mr><m:e>" + run("a") + "</m:e><m:e>" + run("b") + "</m:e></m:mr><m:mr><m:e>" + run("c") + "</m:e><m:e>" + run("d") + "</m:e></m:mr></m:m>",
       "\\begin{matrix} a & b \\\\ c & d \\end{matrix}"},
      {"<m:func><m:fName>" + run("sin") + "</m:fName><m:e>" + run("x") + "</m:e></m:func>", "\\sin x"},
      // plain text in a formula, and TeX's special characters
      {"<m:r><m:rPr><m:nor/></m:rPr><m:t>if </m:t></m:r>" + run("y") + run("{5%}"), "\\text{if }y\\{5\\%\\}"},
      // an element not known keeps its runs' text
      {"<m:box><m:e><m:phant>" + run("q") + "</m:phant></m:e></m:box>", "q"},
      {"", ""},
  };
  for (const auto& [xml, tex] : cases) EXPECT_EQ(tex_of(xml), tex) << xml;
}

TEST(OmmlTex, TakeEmptiesTheConverter) {
  OmmlTex tex;
  tex.start("m:r");
  tex.start("m:t");
  tex.text("a");
  tex.end("m:t");
  EXPECT_EQ(tex.take(), "a");
  // an end with nothing open, and text outside a run, are passed over
  tex.end("m:r");
  tex.text("stray");
  EXPECT_EQ(tex.take(), "");
}

}  // namespace
}  // namespace nilvo

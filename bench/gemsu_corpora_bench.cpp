// The token-corpus imports over generated files: a PROIEL treebank and an
// OpenCorpora file of 20,000 to 200,000 tokens each (flat time per token and
// per MB shows linear growth; the FictionBook import, per MB, is the bar), and
// OpenCorpora sentences of 2,500 to 10,000 tokens that are not in their
// source (each miss scans the rest of the source once: flat time per miss).
// The XML reader's events alone are printed beside each import. No other
// reader of these formats into a comparable model is at hand.
// Prints figures, asserts nothing.
//
//     nilvo-gemsu-corpora-bench

#include "bench/best_of.hpp"
#include "gemsu/src/epimerismos/epimerismos.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

const char* const words[] = {"λόγος", "ἦν", "πρὸς", "τὸν", "θεόν", "καὶ", "θεὸς", "ὁ", "οὗτος", "ἐν", "ἀρχῇ"};
const char* const cyrillic[] = {"школа", "дом", "стол", "окно", "город", "река", "лес", "поле", "небо", "море"};

std::string proiel_file(std::size_t tokens) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<proiel schema-version=\"2.1\"><source id=\"s\" "
                     "language=\"grc\"><title>Generated</title><div><title>Chapter 1</title>\n";
  std::size_t id = 1;
  for (std::size_t s = 0; id <= tokens; ++s) {
    if (s % 50 == 49) text += "</div><div><title>Chapter " + std::to_string(s / 50 + 2) + "</title>\n";
    text += "<sentence id=\"" + std::to_string(s + 1) + "\" status=\"reviewed\">\n";
    const std::size_t first = id;
    for (int t = 0; t < 10 && id <= tokens; ++t, ++id) {
      const std::string n = std::to_string(id);
      text += "<token id=\"" + n + "\" form=\"" + words[id % 11] + "\" citation-part=\"JOHN 1." +
              std::to_string(s + 1) + "\" lemma=\"" + words[(id + 3) % 11] +
              "\" part-of-speech=\"Nb\" morphology=\"-s---mn--i\" head-id=\"" + std::to_string(first) +
              "\" relation=\"" + (t == 0 ? "pred" : "sub") + "\" presentation-after=\" \"/>\n";
    }
    text += "</sentence>\n";
  }
  return text + "</div></source></proiel>\n";
}

std::string opencorpora_file(std::size_t tokens) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><annotation version=\"0.12\"><text id=\"1\" "
                     "name=\"Generated\"><paragraphs>\n";
  std::size_t id = 1;
  for (std::size_t s = 0; id <= tokens; ++s) {
    if (s % 5 == 0) text += (s ? "</paragraph>" : "") + std::string("<paragraph id=\"") + std::to_string(s) + "\">";
    std::string source;
    std::string body;
    for (int t = 0; t < 10 && id <= tokens; ++t, ++id) {
      const std::string form = cyrillic[id % 10];
      source += (t ? " " : "") + form;
      body += "<token id=\"" + std::to_string(id) + "\" text=\"" + form + "\"><tfr rev_id=\"1\" t=\"" + form +
              "\"><v><l id=\"1\" t=\"" + form + "\"><g v=\"NOUN\"/><g v=\"inan\"/><g v=\"femn\"/><g v=\"sing\"/>"
              "<g v=\"nomn\"/></l></v></tfr></token>";
    }
    text += "<sentence id=\"" + std::to_string(s + 1) + "\"><source>" + source + ".</source><tokens>" + body +
            "</tokens></sentence>\n";
  }
  return text + "</paragraph></paragraphs></text></annotation>\n";
}

std::string unfound_sentence(std::size_t tokens) {
  std::string source;
  while (source.size() < 1000) source += "дом и школа ";
  std::string text = "<annotation><paragraph><sentence id=\"1\"><source>" + source + "</source><tokens>";
  for (std::size_t t = 0; t < tokens; ++t) text += "<token text=\"река\"/>";
  return text + "</tokens></sentence></paragraph></annotation>";
}

template <class Import>
void run(const char* name, const std::string& text, std::size_t tokens, Import import) {
  std::size_t blocks = 0;
  const double took = nilvo::bench::best_of_three([&] {
    auto doc = import(text);
    if (!doc) {
      std::fprintf(stderr, "%s: %s\n", name, doc.error().message().c_str());
      std::exit(1);
    }
    blocks = doc->blocks.size();
  });
  const double reader = nilvo::bench::best_of_three([&] { (void)g::parse_xml_tree(text); });
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%-12s %7zu tokens %6.1f MB: %8.1f ms (%zu blocks), %6.0f ns/token, %5.1f ms/MB; XML events alone %5.1f ms/MB\n",
              name, tokens, mb, took * 1e3, blocks, took * 1e9 / static_cast<double>(tokens), took * 1e3 / mb,
              reader * 1e3 / mb);
}

}  // namespace

int main() {
  for (std::size_t tokens : {20000, 50000, 100000, 200000}) run("proiel", proiel_file(tokens), tokens, g::import_proiel);
  for (std::size_t tokens : {20000, 50000, 100000, 200000})
    run("opencorpora", opencorpora_file(tokens), tokens, g::import_opencorpora);
  for (std::size_t tokens : {2500, 5000, 10000}) run("unfound", unfound_sentence(tokens), tokens, g::import_opencorpora);
}

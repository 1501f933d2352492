// The conversion of gemsu trees into text events, beside the text model
// builder that takes those events. Generated documents of 10^4, 10^5 and
// 10^6 blocks: paragraphs with emphasis, links and notes (one in five),
// implicit lists of three items (one block in ten) and sections holding
// twenty blocks each. Prints the best of three conversions and builds per
// size, the time per 10,000 blocks (flat when linear) and the ratio of the
// conversion to the build. Asserts nothing.
//
//     nilvo-gemsu-events-bench [blocks ...]

#include "bench/best_of.hpp"
#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

g::Dialektos names() {
  g::Dialektos d;
  d.name = "bench";
  const std::pair<const char*, const char*> rows[] = {{"#", "section"}, {"-", "unordered-item"}, {"!", "note"},
                                                      {"_", "emphasis"}, {"><", "link"}};
  for (const auto& [symbol, name] : rows) {
    g::Sim sim;
    sim.symbol = symbol;
    sim.name = name;
    d.sims.emplace(symbol, std::move(sim));
  }
  return d;
}

g::GemsuInline text(std::string t) { return g::GemsuInline{g::GemsuInline::Text{std::move(t)}}; }
g::GemsuInline inline_sim(std::string symbol, g::InlineList content) {
  return g::GemsuInline{g::GemsuInline::Simmere{std::move(symbol), std::move(content), true, {}, 1}};
}

g::GemsuBlock paragraph(std::size_t k) {
  g::InlineList inlines;
  inlines.push_back(text("Paragraph " + std::to_string(k) + " of the  generated text, with "));
  inlines.push_back(inline_sim("_", {text("some emphasis")}));
  inlines.push_back(text(" and a link to "));
  inlines.push_back(inline_sim("><", {text("#anchor-" + std::to_string(k % 100))}));
  if (k % 5 == 0) inlines.push_back(inline_sim("!", {text("A note on paragraph " + std::to_string(k) + ".")}));
  inlines.push_back(text(" that ends here. "));
  return g::GemsuBlock{g::GemsuBlock::Paragraph{std::move(inlines)}};
}

g::GemsuBlock block_sim(std::string symbol, g::InlineList lemma, g::BlockList children) {
  g::GemsuBlock::Simmere sim;
  sim.symbol = std::move(symbol);
  sim.lemma = std::move(lemma);
  sim.grammata = std::move(children);
  return g::GemsuBlock{std::move(sim)};
}

g::GemsuDocument document(std::size_t blocks) {
  g::GemsuDocument doc;
  doc.name = "bench";
  std::size_t made = 0;
  while (made < blocks) {
    g::BlockList section;
    for (int k = 0; k < 20 && made < blocks; ++k, ++made) {
      if (made % 10 == 9) {
        for (int item = 0; item < 3; ++item) {
          g::BlockList body;
          body.push_back(paragraph(made));
          section.push_back(block_sim("-", {}, std::move(body)));
        }
      } else {
        section.push_back(paragraph(made));
      }
    }
    doc.blocks.push_back(block_sim("#", {text("Section " + std::to_string(made / 20))}, std::move(section)));
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::strtoull(argv[k], nullptr, 10));
  if (sizes.empty()) sizes = {10'000, 100'000, 1'000'000};
  const g::Dialektos dialektos = names();
  for (std::size_t size : sizes) {
    const g::GemsuDocument doc = document(size);
    std::size_t events = 0;
    const double convert = nilvo::bench::best_of_three_kept([&] {
      auto converted = nilvo::convert_gemsu_blocks(doc, dialektos, false);
      if (!converted) {
        std::fprintf(stderr, "%s\n", converted.error().message().c_str());
        std::exit(1);
      }
      events = converted->size();
      return std::move(*converted);
    });
    // The builder takes the events by value: each round builds a fresh conversion's.
    double build = 1e300;
    for (int round = 0; round < 3; ++round) {
      auto converted = nilvo::convert_gemsu_blocks(doc, dialektos, false);
      const auto start = std::chrono::steady_clock::now();
      nilvo::TextModel model = nilvo::build_text_model(std::move(*converted));
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      build = std::min(build, took.count());
    }
    std::printf("%8zu blocks, %9zu events: convert %.4f s (%.4f s per 10,000), build %.4f s, convert/build %.2f\n", size,
                events, convert, convert / static_cast<double>(size) * 10'000, build, convert / build);
  }
}

// The conversion of gemsu trees into text events, beside the text model
// builder that takes those events. Generated documents of 10^4, 10^5 and
// 10^6 blocks: paragraphs with emphasis, links and notes (one in five),
// implicit lists of three items (one block in ten) and sections holding
// twenty blocks each. Prints the best of three conversions and builds per
// size, the time per 10,000 blocks (flat when linear) and the ratio of the
// conversion to the build. Then a table of 10^4 and 10^5 rows, a play of as
// many speeches on the lit: route and a dictionary of as many entries, whose
// flat time per 10,000 shows linear growth. Asserts nothing.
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
  const std::pair<const char*, const char*> rows[] = {
      {"#", "section"},  {"-", "unordered-item"}, {"!", "note"},   {"_", "emphasis"}, {"><", "link"},
      {"+", "table"},    {"+-", "row"},           {"+:", "cell"},  {"+>", "hspan"},   {":", "dialogue"},
      {"?:", "prosopon"}, {"&", "stage-direction-block"}, {"e", "entry"}, {"s", "sense"}, {"u", "usage-label"}};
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

g::GemsuBlock para_of(g::InlineList inlines) { return g::GemsuBlock{g::GemsuBlock::Paragraph{std::move(inlines)}}; }

// One table of `rows` rows of eight cells, one in eight spanning two columns.
g::GemsuDocument table_document(std::size_t rows) {
  g::BlockList body;
  for (std::size_t r = 0; r < rows; ++r) {
    g::BlockList cells;
    for (int c = 0; c < 8; ++c) {
      g::InlineList content;
      if (c == 3 && r % 8 == 0) content.push_back(g::make_monosim("+>", "2"));
      content.push_back(text("cell " + std::to_string(r) + "." + std::to_string(c)));
      g::BlockList cell;
      cell.push_back(para_of(std::move(content)));
      cells.push_back(block_sim("+:", {}, std::move(cell)));
    }
    body.push_back(block_sim("+-", {}, std::move(cells)));
  }
  g::GemsuDocument doc;
  doc.name = "bench";
  doc.blocks.push_back(block_sim("+", {text("A long table")}, std::move(body)));
  return doc;
}

// A play of `speeches` speeches with a stage direction every tenth, read on the lit: route.
g::GemsuDocument play_document(std::size_t speeches) {
  g::GemsuDocument doc;
  doc.name = "bench";
  for (std::size_t k = 0; k < speeches; ++k) {
    g::BlockList lines;
    g::InlineList line;
    line.push_back(text("Speech " + std::to_string(k) + " says what it must, "));
    line.push_back(inline_sim("_", {text("loudly")}));
    line.push_back(text(", and stops."));
    lines.push_back(para_of(std::move(line)));
    doc.blocks.push_back(block_sim(":", {g::make_monosim("?:", k % 2 ? "hamlet" : "horatio"), text(k % 2 ? "HAMLET" : "HORATIO")},
                                   std::move(lines)));
    if (k % 10 == 9) {
      g::BlockList direction;
      direction.push_back(para_of({text("Exit one, enter another.")}));
      doc.blocks.push_back(block_sim("&", {}, std::move(direction)));
    }
  }
  return doc;
}

// A brudenswak dictionary of `entries` entries with two senses each.
g::GemsuDocument dictionary_document(std::size_t entries) {
  g::GemsuDocument doc;
  doc.name = "brudenswak";
  for (std::size_t k = 0; k < entries; ++k) {
    g::BlockList senses;
    for (int s = 1; s <= 2; ++s) {
      g::BlockList body;
      body.push_back(para_of({inline_sim("u", {text("arch.")}), text(" The meaning number " + std::to_string(s) + ".")}));
      g::GemsuBlock sense = block_sim("s", {text("gloss")}, std::move(body));
      std::get<g::GemsuBlock::Simmere>(sense.node).taxis = g::Taxis::numbered(static_cast<std::uint64_t>(s));
      senses.push_back(std::move(sense));
    }
    doc.blocks.push_back(block_sim("e", {text("word" + std::to_string(k))}, std::move(senses)));
  }
  return doc;
}

void measure(const char* what, std::size_t count, const g::GemsuDocument& doc, const g::Dialektos& dialektos,
             bool literary) {
  std::size_t events = 0;
  const double convert = nilvo::bench::best_of_three_kept([&] {
    auto converted = nilvo::tasvu::convert_gemsu_blocks(doc, dialektos, literary);
    if (!converted) {
      std::fprintf(stderr, "%s\n", converted.error().message().c_str());
      std::exit(1);
    }
    events = converted->size();
    return std::move(*converted);
  });
  std::printf("%-10s %8zu: %9zu events, convert %.4f s (%.4f s per 10,000)\n", what, count, events, convert,
              convert / static_cast<double>(count) * 10'000);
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
      auto converted = nilvo::tasvu::convert_gemsu_blocks(doc, dialektos, false);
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
      auto converted = nilvo::tasvu::convert_gemsu_blocks(doc, dialektos, false);
      const auto start = std::chrono::steady_clock::now();
      nilvo::TextModel model = nilvo::build_text_model(std::move(*converted));
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      build = std::min(build, took.count());
    }
    std::printf("%8zu blocks, %9zu events: convert %.4f s (%.4f s per 10,000), build %.4f s, convert/build %.2f\n", size,
                events, convert, convert / static_cast<double>(size) * 10'000, build, convert / build);
  }
  for (std::size_t size : {10'000u, 100'000u}) {
    measure("table rows", size, table_document(size), dialektos, false);
    measure("speeches", size, play_document(size), dialektos, true);
    measure("entries", size, dictionary_document(size), dialektos, false);
  }
}

// gemsu's DocBook and JATS imports beside `pandoc -f docbook -t native` and
// `pandoc -f jats -t native`. The text is pandoc's own rendering (`-t
// docbook5 -s`, `-t jats -s`) of a generated Markdown piece (sections,
// subsections, paragraphs with emphasis, code and links, quotations), its
// body repeated inside one root to 1.25, 2.5, 5 and 10 MB. Ours is the best
// of three runs at each size; pandoc runs once per size up to PANDOC_MB
// (default 10), from a file, its output discarded. Prints figures, asserts
// nothing.
//
//     nilvo-gemsu-xml-documents-bench [MEGABYTES] [PANDOC_MB]

#include "bench/best_of.hpp"
#include "bench/peer_command.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;
using nilvo::bench::tool_output;
using nilvo::bench::write_file;

namespace {

std::size_t count_blocks(const g::BlockList& blocks) {
  std::size_t n = blocks.size();
  for (const g::GemsuBlock& b : blocks)
    if (const auto* sim = std::get_if<g::GemsuBlock::Simmere>(&b.node)) n += count_blocks(sim->grammata);
  return n;
}

std::string markdown_piece() {
  std::string md;
  for (int s = 1; s <= 20; ++s) {
    const std::string n = std::to_string(s);
    md += "# Part " + n + "\n\nThe *first* paragraph of part " + n +
          " tells of **strong** words, of `code` and of [a page](http://example.org/" + n +
          ") that no one reads, and it runs on for a while so that the lines are of an ordinary length.\n\n";
    md += "> A quotation in part " + n + ", with *emphasis* inside it.\n\n";
    for (int t = 1; t <= 3; ++t) {
      md += "## Section " + n + "." + std::to_string(t) + "\n\n";
      md += "Plain text of a paragraph, with nothing in it but words, commas, and a full stop at its end.\n\n";
      md += "Another paragraph with `more code`, *slanted* and **heavy** words, and a second sentence.\n\n";
    }
  }
  return md;
}

struct Format {
  const char* name;      // the pandoc reader and writer
  const char* writer;
  const char* body_open;  // the body is repeated between these
  const char* body_close;
  g::Result<g::GemsuDocument> (*import)(std::string_view);
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const double pandoc_mb = argc > 2 ? std::strtod(argv[2], nullptr) : 10.0;
  const std::string source = "/tmp/nilvo-gemsu-xml-documents-bench.md";
  write_file(source, markdown_piece());
  const Format formats[] = {{"docbook", "docbook5", "</info>", "</article>", g::import_docbook},
                            {"jats", "jats", "<body>", "</body>", g::import_jats}};
  for (const Format& format : formats) {
    const std::string rendered =
        tool_output(std::string("pandoc -f markdown -t ") + format.writer + " -s --metadata title=Bench " + source);
    const std::size_t a = rendered.find(format.body_open);
    const std::size_t b = rendered.rfind(format.body_close);
    if (rendered.empty() || a == std::string::npos || b == std::string::npos) {
      std::fprintf(stderr, "no %s rendering from pandoc\n", format.name);
      return 1;
    }
    const std::size_t body_begin = a + std::string_view(format.body_open).size();
    const std::string head = rendered.substr(0, body_begin);
    const std::string body = rendered.substr(body_begin, b - body_begin);
    const std::string tail = rendered.substr(b);
    for (std::size_t eighth : {1, 2, 4, 8}) {
      std::string text = head;
      while (text.size() < megabytes * 1000000 * eighth / 8) text += body;
      text += tail;
      std::size_t blocks = 0;
      const double ours = nilvo::bench::best_of_three([&] {
        auto doc = format.import(text);
        if (!doc) {
          std::fprintf(stderr, "%s\n", doc.error().message().c_str());
          std::exit(1);
        }
        blocks = count_blocks(doc->blocks);
      });
      const double mb = static_cast<double>(text.size()) / 1e6;
      // The nominal size decides, so a size just over its mark still runs.
      if (static_cast<double>(megabytes * eighth) / 8 > pandoc_mb) {
        std::printf("%-7s %6.2f MB: gemsu %8.1f ms (%zu blocks, %.0f MB/s)\n", format.name, mb, ours * 1e3, blocks,
                    mb / ours);
        continue;
      }
      const std::string path = "/tmp/nilvo-gemsu-xml-documents-bench.xml";
      write_file(path, text);
      const nilvo::bench::CommandTime peer = nilvo::bench::timed_command(
          std::string("pandoc -f ") + format.name + " -t native " + path + " > /dev/null");
      std::remove(path.c_str());
      std::printf("%-7s %6.2f MB: gemsu %8.1f ms (%zu blocks, %.0f MB/s), pandoc %9.1f ms%s: %.1fx faster\n",
                  format.name, mb, ours * 1e3, blocks, mb / ours, peer.seconds * 1e3, peer.ok ? "" : " (failed)",
                  peer.seconds / ours);
    }
  }
  std::remove(source.c_str());
}

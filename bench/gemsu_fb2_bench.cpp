// The FictionBook import beside `pandoc -f fb2 -t json`, over generated books
// of 1, 8 and 32 MB (sections of paragraphs with emphasis, links and note
// call-outs, poems, tables, a notes body; a quarter of the bytes base64
// binaries). Ours is the best of three runs at each size; pandoc runs once
// per size up to PANDOC_MB (default 40: all three), from a file, its output discarded.
// A flat time per MB shows linear growth; two last rows read an 8 MB book
// without binaries (the markup's own cost) and a short book with 100 MB of
// base64 beside the XML reader's pass alone. Prints figures, asserts nothing.
//
//     nilvo-gemsu-fb2-bench [PANDOC_MB]

#include "bench/best_of.hpp"
#include "gemsu/src/fb2/fb2.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::size_t count_blocks(const g::BlockList& blocks) {
  std::size_t n = blocks.size();
  for (const g::GemsuBlock& b : blocks)
    if (const auto* sim = std::get_if<g::GemsuBlock::Simmere>(&b.node)) n += count_blocks(sim->grammata);
  return n;
}

std::string chapter(std::size_t k) {
  const std::string id = std::to_string(k);
  std::string out = "<section id=\"ch" + id + "\"><title><p>Chapter " + id + "</p><p>The Crossing</p></title>";
  out += "<epigraph><p>Every harbour has its own <emphasis>weather</emphasis>.</p><text-author>Anon</text-author>"
         "</epigraph>";
  for (int s = 0; s < 3; ++s) {
    out += "<section><title><p>Part " + std::to_string(s + 1) + "</p></title>";
    for (int p = 0; p < 6; ++p)
      out += "<p>The keeper climbed the <emphasis>narrow</emphasis> stair at dusk, lit the <strong>great lamp</strong> "
             "and wrote the hour in the log &amp; the weather beside it, as the rules of the "
             "<a l:href=\"http://example.org/service\">lighthouse service</a> asked."
             "<a l:href=\"#n" + id + "\" type=\"note\">[" + id + "]</a> See <a l:href=\"#ch" + id + "\">above</a>.</p>";
    out += "<empty-line/><image l:href=\"#img" + id + ".png\"/></section>";
  }
  out += "<poem><title><p>Song</p></title><stanza><v>The light goes round,</v><v>the ships go by,</v></stanza>"
         "<stanza><v>and no one sees</v><v>the keeper's eye.</v></stanza><text-author>The Keeper</text-author>"
         "<date>1899</date></poem>";
  out += "<table><tr><th>Night</th><th>Ships</th></tr><tr><td>1</td><td>3</td></tr><tr><td>2</td><td>5</td></tr>"
         "</table></section>";
  return out;
}

std::string base64_block(std::size_t bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes + bytes / 76 + 1);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < bytes; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out += digits[state % 64];
    if (i % 76 == 75) out += '\n';
  }
  return out;
}

std::string make_book(std::size_t bytes, bool binaries = true) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/"
                     "fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
                     "<genre>prose</genre><author><first-name>Ann</first-name><last-name>Smith</last-name></author>"
                     "<book-title>The Lighthouse</book-title><annotation><p>A keeper's year.</p></annotation>"
                     "</title-info></description><body>";
  std::string notes = "<body name=\"notes\">";
  std::size_t k = 0;
  const std::size_t text_bytes = binaries ? bytes * 3 / 4 : bytes;
  while (text.size() + notes.size() < text_bytes) {
    ++k;
    text += chapter(k);
    notes += "<section id=\"n" + std::to_string(k) + "\"><title><p>" + std::to_string(k) +
             "</p></title><p>The log of that night is lost.</p></section>";
  }
  text += "</body>" + notes + "</body>";
  const std::size_t count = binaries ? 8 : 0;
  const std::size_t each = count ? (bytes - std::min(bytes, text.size())) / count : 0;
  for (std::size_t b = 0; b < count; ++b)
    text += "<binary id=\"img" + std::to_string(b + 1) + ".png\" content-type=\"image/png\">" + base64_block(each) +
            "</binary>";
  return text + "</FictionBook>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const double pandoc_mb = argc > 1 ? std::strtod(argv[1], nullptr) : 40.0;
  for (std::size_t megabytes : {1, 8, 32}) {
    const std::string text = make_book(megabytes * 1000000);
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto doc = g::import_fb2(text);
      if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().message().c_str());
        std::exit(1);
      }
      blocks = count_blocks(doc->blocks);
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    if (mb > pandoc_mb + 0.01) {
      std::printf("%6.1f MB: gemsu %8.1f ms (%zu blocks, %.1f ms/MB)\n", mb, ours * 1e3, blocks, ours * 1e3 / mb);
      continue;
    }
    const std::string path = "/tmp/nilvo-gemsu-fb2-bench.fb2";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("pandoc -f fb2 -t json " + path + " > /dev/null").c_str());
    const std::chrono::duration<double> peer = std::chrono::steady_clock::now() - start;
    std::remove(path.c_str());
    std::printf("%6.1f MB: gemsu %8.1f ms (%zu blocks, %.1f ms/MB), pandoc %9.1f ms%s: %.1fx faster\n", mb,
                ours * 1e3, blocks, ours * 1e3 / mb, peer.count() * 1e3, status == 0 ? "" : " (failed)",
                peer.count() / ours);
  }
  // The same book without binaries: the cost of the markup alone.
  const std::string text = make_book(8000000, false);
  const double alone = nilvo::bench::best_of_three([&] { (void)g::import_fb2(text); });
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%6.1f MB without binaries: gemsu %8.1f ms (%.1f ms/MB)\n", mb, alone * 1e3, alone * 1e3 / mb);
  // A short book with 100 MB of base64: the binary is stepped over, so the
  // import costs about what the XML reader's one pass does.
  const std::string heavy = "<FictionBook><body><p>x</p></body><binary id=\"a\">" + base64_block(100000000) +
                            "</binary></FictionBook>";
  const double import_heavy = nilvo::bench::best_of_three([&] { (void)g::import_fb2(heavy); });
  const double read_heavy = nilvo::bench::best_of_three([&] { (void)g::parse_xml_tree(heavy); });
  std::printf("%6.1f MB of binary: gemsu %8.1f ms, XML events alone %8.1f ms\n",
              static_cast<double>(heavy.size()) / 1e6, import_heavy * 1e3, read_heavy * 1e3);
}

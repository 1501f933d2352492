// gemsu's HTML, reStructuredText and DocBook imports beside `pandoc -f
// html|rst|docbook -t json`, over generated documents of 1, 4 and 16 MB
// made only of constructs inside the importers' subsets (headings,
// paragraphs with emphasis, code and links, lists, quotations, tables,
// notes, footnotes and literal blocks). Ours is the best of three runs at
// each size; pandoc runs once per size up to PANDOC_MB (default 4: its rst
// and HTML readers hold gigabytes at 16 MB), from a file, its output
// discarded. A flat time per MB shows linear growth; a second rst text is
// one paragraph of unmatched openers. Prints figures, asserts nothing.
//
//     nilvo-gemsu-markup-subsets-bench [PANDOC_MB]

#include "bench/best_of.hpp"
#include "bench/peer_command.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::string html_piece(std::size_t n) {
  const std::string k = std::to_string(n);
  return "<h2 id='s" + k + "'>Section " + k + "</h2>\n<p>Text of part " + k +
         " with <em>emphasis</em>, <strong>strong</strong> words, <code>x &lt; 1</code> and <a href='http://example.org/" +
         k + "'>a link</a>; more words follow to make an ordinary line.</p>\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n"
         "<ol start='3'>\n<li>three</li>\n<li>four</li>\n</ol>\n<blockquote>\n<p>A quotation.</p>\n</blockquote>\n"
         "<table>\n<tr><th>a</th><th>b</th></tr>\n<tr><td colspan='2'>c</td></tr>\n</table>\n"
         "<pre><code>for x in y:\n    print(x)\n</code></pre>\n";
}

std::string rst_piece(std::size_t n) {
  const std::string k = std::to_string(n);
  return "Section " + k + "\n" + std::string(8 + k.size(), '-') + "\n\nText of part " + k +
         " with *emphasis*, **strong** words, ``x < 1`` and `a link <http://example.org/" + k +
         ">`__; more words follow to make an ordinary line.\n\n- one\n- two\n\n3. three\n4. four\n\n   A quotation.\n\n"
         ".. note::\n\n   Be careful [#n" + k + "]_.\n\n.. [#n" + k + "] The note.\n\n::\n\n   for x in y:\n       print(x)\n\n";
}

std::string docbook_piece(std::size_t n) {
  const std::string k = std::to_string(n);
  return "<section xml:id='s" + k + "'><title>Section " + k + "</title>\n<para>Text of part " + k +
         " with <emphasis>emphasis</emphasis>, <emphasis role='strong'>strong</emphasis> words, <literal>x &lt; 1"
         "</literal> and <link xlink:href='http://example.org/" + k +
         "'>a link</link><footnote><para>The note.</para></footnote>; more words follow.</para>\n"
         "<itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para></listitem></itemizedlist>\n"
         "<blockquote><para>A quotation.</para></blockquote>\n<note><para>Be careful.</para></note>\n"
         "<programlisting language='python'>for x in y:\n    print(x)</programlisting></section>\n";
}

// One paragraph of openers that never close: the inline reader's searches
// are remembered, so its time stays linear here too.
std::string rst_openers_piece(std::size_t) { return "*a ``x `x <y [#a **a * `<x>`_ *\n"; }

struct Format {
  const char* name;
  std::string (*piece)(std::size_t);
  const char* head;
  const char* tail;
  g::Result<g::GemsuDocument> (*import)(std::string_view);
};

}  // namespace

int main(int argc, char** argv) {
  const double pandoc_mb = argc > 1 ? std::strtod(argv[1], nullptr) : 4.0;
  const Format formats[] = {
      {"html", html_piece, "<!DOCTYPE html>\n<html><head><title>Bench</title></head><body>\n", "</body></html>\n",
       g::import_html},
      {"rst", rst_piece, "", "", g::import_rst},
      {"rst", rst_openers_piece, "", "", g::import_rst},
      {"docbook", docbook_piece, "<article xmlns:xlink='http://www.w3.org/1999/xlink'><title>Bench</title>\n",
       "</article>\n", g::import_docbook},
  };
  for (const Format& format : formats) {
    for (std::size_t megabytes : {1, 4, 16}) {
      std::string text = format.head;
      for (std::size_t n = 1; text.size() < megabytes * 1000000; ++n) text += format.piece(n);
      text += format.tail;
      std::size_t blocks = 0;
      const double ours = nilvo::bench::best_of_three([&] {
        auto doc = format.import(text);
        if (!doc) {
          std::fprintf(stderr, "%s: %s\n", format.name, doc.error().message().c_str());
          std::exit(1);
        }
        blocks = doc->blocks.size();
      });
      const double mb = static_cast<double>(text.size()) / 1e6;
      if (static_cast<double>(megabytes) > pandoc_mb) {
        std::printf("%-7s %6.2f MB: gemsu %8.1f ms (%zu top blocks, %.1f ms/MB)\n", format.name, mb, ours * 1e3,
                    blocks, ours * 1e3 / mb);
        continue;
      }
      const std::string path = std::string("/tmp/nilvo-gemsu-markup-subsets-bench.") + format.name;
      nilvo::bench::write_file(path, text);
      const nilvo::bench::CommandTime peer = nilvo::bench::timed_command(
          std::string("pandoc -f ") + format.name + " -t json " + path + " > /dev/null");
      std::remove(path.c_str());
      std::printf("%-7s %6.2f MB: gemsu %8.1f ms (%zu top blocks, %.1f ms/MB), pandoc %9.1f ms%s: %.1fx faster\n",
                  format.name, mb, ours * 1e3, blocks, ours * 1e3 / mb, peer.seconds * 1e3, peer.ok ? "" : " (failed)",
                  peer.seconds / ours);
    }
  }
}

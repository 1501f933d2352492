// Engine benchmarks that print figures: each entry times one operation over
// inputs of growing size, so a cost that grows faster than the input shows as
// a rising time per byte. Nothing here asserts a speed; `bench/run` builds and
// runs it, optimised.

#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-html/src/sink/html_sink.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nilvo::lex_query;
using nilvo::parse_query;

// "ok" or the failure's display.
std::string parse_outcome(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return lexed.error().display();
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return query.error().display();
  return "ok";
}

// Repeats `unit` (joined by `sep`) until the text is at least `size` bytes.
std::string repeated_to(std::size_t size, std::string_view head, std::string_view unit, std::string_view sep,
                        std::string_view tail) {
  std::string text(head);
  bool first = true;
  while (text.size() + tail.size() < size) {
    if (!first) text += sep;
    text += unit;
    first = false;
  }
  text += tail;
  return text;
}

// ".n(/p(…)/q + 1)" in a group, 30 deep: each level is read as a query until
// "+", then again as a value; the failure memo keeps that from doubling.
std::string late_failing_pattern(int levels) {
  std::string inner = "/b";
  for (int i = 0; i < levels; ++i) inner = "(.n(/p" + inner + " + 1)/q)";
  return inner;
}

// "(/a[…] * 2)" 30 deep: each level is tried as a navigation group first.
std::string failed_navigation(int levels) {
  std::string text = "1";
  for (int i = 0; i < levels; ++i) text = "(/a[" + text + "] * 2)";
  return text;
}

// One prepared run: the input's size in bytes and what to run on it.
struct Prepared {
  std::size_t bytes;
  std::function<std::string()> run;
};

struct Entry {
  const char* name;
  std::vector<std::size_t> sizes;  // target sizes; a fixed input takes one
  std::function<Prepared(std::size_t)> make;
};

// A parse of `text`, reporting its outcome cut to `keep` characters.
Prepared parse_of(std::string text, std::size_t keep = 60) {
  auto shared = std::make_shared<std::string>(std::move(text));
  return {shared->size(), [shared, keep] { return parse_outcome(*shared).substr(0, keep); }};
}

// The best of three runs, in seconds.
double seconds_of(const std::function<std::string()>& run, std::string& outcome) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    outcome = run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// ---- documents: XML and delimited tables --------------------------------------

// Resident bytes of the process, to show what a loaded document keeps; the
// heap's free pages go back first, so that memory an earlier run freed is not
// counted as reused.
std::size_t resident_bytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// A fixed linear congruential sequence, so every run reads the same document.
struct Sequence {
  std::uint64_t state = 12345;
  std::uint64_t next(std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  }
};

// Auction-site XML of about `size` bytes: items with attributes, nested
// descriptions with inline markup, a reference now and then, people with an
// income attribute and auctions with a varying number of bidders.
std::string auction_xml(std::size_t size) {
  static constexpr std::string_view words[] = {"gold", "silver", "honour", "lord",  "shall", "king",
                                               "heart", "love", "night",  "sweet", "fair",  "grace"};
  Sequence seq;
  const auto sentence = [&](std::string& out, int n) {
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += words[seq.next(std::size(words))];
    }
  };
  std::string text = "<?xml version=\"1.0\"?>\n<site>\n<regions>\n";
  std::size_t item = 0, person = 0, auction = 0;
  while (text.size() + 40 < size) {
    switch (seq.next(3)) {
      case 0:
        text += "<item id=\"item" + std::to_string(item++) + "\"><location>Chad</location><name>";
        sentence(text, 3);
        text += "</name><description><text>";
        sentence(text, 30 + static_cast<int>(seq.next(40)));
        text += " <bold>";
        sentence(text, 2);
        text += "</bold> &amp; ";
        sentence(text, 20);
        text += "</text></description><incategory category=\"c" + std::to_string(seq.next(100)) + "\"/></item>\n";
        break;
      case 1:
        text += "<person id=\"person" + std::to_string(person++) + "\"><name>";
        sentence(text, 2);
        text += "</name><profile income=\"" + std::to_string(9000 + seq.next(110000)) +
                "\"><business>Yes</business></profile></person>\n";
        break;
      default: {
        text += "<open_auction id=\"open_auction" + std::to_string(auction++) + "\"><initial>12.50</initial>";
        const std::uint64_t bidders = seq.next(12);
        for (std::uint64_t b = 0; b < bidders; ++b)
          text += "<bidder><time>10:00:00</time><personref person=\"person" + std::to_string(seq.next(person + 1)) +
                  "\"/><increase>4.50</increase></bidder>";
        text += "<current>40.00</current></open_auction>\n";
      }
    }
  }
  return text + "</regions>\n</site>\n";
}

// A table of `size` bytes or a little more: seven columns, one quoted cell in five.
std::string sales_csv(std::size_t size) {
  static constexpr std::string_view categories[] = {"books", "music", "garden", "tools", "toys", "food"};
  Sequence seq;
  std::string text = "id,name,price,quantity,category,date,note\n";
  for (std::size_t row = 0; text.size() < size; ++row) {
    text += std::to_string(row) + ",item " + std::to_string(seq.next(100000)) + ",";
    text += std::to_string(seq.next(200)) + "." + std::to_string(10 + seq.next(90)) + ",";
    text += std::to_string(1 + seq.next(50)) + "," + std::string(categories[seq.next(6)]) + ",2024-0" +
            std::to_string(1 + seq.next(9)) + "-1" + std::to_string(seq.next(10)) + ",";
    text += seq.next(5) == 0 ? "\"boxed, large\"\n" : "gift\n";
  }
  return text;
}

// Loading a document, with the resident bytes it keeps per input byte.
Prepared xml_load_of(std::size_t size) {
  auto text = std::make_shared<std::string>(auction_xml(size));
  return {text->size(), [text] {
            const std::size_t before = resident_bytes();
            auto tree = nilvo::parse_xml_tree(*text);
            if (!tree) return tree.error().message();
            const double kept = static_cast<double>(resident_bytes() - before);
            char line[120];
            std::snprintf(line, sizeof line, "%zu nodes, %.1f bytes/node, %.2f x the text", tree->nodes.size(),
                          kept / static_cast<double>(tree->nodes.size()), kept / static_cast<double>(text->size()));
            return std::string(line);
          }};
}

Prepared csv_load_of(std::size_t size) {
  auto text = std::make_shared<std::string>(sales_csv(size));
  return {text->size(), [text] {
            const std::size_t before = resident_bytes();
            auto table = nilvo::parse_csv_document(*text, ',');
            if (!table) return table.error().message();
            const double kept = static_cast<double>(resident_bytes() - before);
            const nilvo::NodeId rows = (*table)->children(0).size();
            char line[120];
            std::snprintf(line, sizeof line, "%llu rows, %.2f x the text", static_cast<unsigned long long>(rows),
                          kept / static_cast<double>(text->size()));
            return std::string(line);
          }};
}

// A query over a document opened once: the count of result lines and the first.
Prepared query_of(std::string text, std::string_view format, std::string query) {
  const std::size_t bytes = text.size();
  auto document = nilvo::open_text(text, format);
  if (!document) return {bytes, [message = document.error().message] { return message; }};
  auto held = std::make_shared<nilvo::HostDocument>(std::move(*document));
  return {bytes, [held, query] {
            auto lines = nilvo::query_lines(*held, query);
            if (!lines) return lines.error().message;
            return std::to_string(lines->size()) + " lines" + (lines->empty() ? "" : ", first " + lines->front());
          }};
}

void add_document_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> xml_sizes = {12'000'000, 116'000'000};
  out.push_back({"xml: load", xml_sizes, [](std::size_t n) { return xml_load_of(n); }});
  out.push_back({"xml: //item", {12'000'000}, [](std::size_t n) { return query_of(auction_xml(n), "xml", "//item"); }});
  out.push_back({"xml: income > 50000", {12'000'000}, [](std::size_t n) {
                   return query_of(auction_xml(n), "xml", "//person[/profile::income > 50000]::id");
                 }});
  out.push_back({"xml: more than 5 bidders", {12'000'000}, [](std::size_t n) {
                   return query_of(auction_xml(n), "xml", "//open_auction[/bidder[6]]::id");
                 }});
  out.push_back({"xml: a name by id", {12'000'000}, [](std::size_t n) {
                   return query_of(auction_xml(n), "xml", "//person[::id = \"person1000\"]/name::");
                 }});
  out.push_back({"csv: load", {50'000'000}, [](std::size_t n) { return csv_load_of(n); }});
  out.push_back({"csv: price > 100, name", {50'000'000}, [](std::size_t n) {
                   return query_of(sales_csv(n), "csv", "//row[::price > 100]::name");
                 }});
}

// "[" n times, then "]" n times, about `size` bytes in all.
std::string balanced(std::size_t size, char open, char close) {
  return std::string(size / 2, open) + std::string(size / 2, close);
}

// The YAML reader's outcome: "read" or its failure, cut short.
Prepared yaml_reading_of(std::string text) {
  auto shared = std::make_shared<std::string>(std::move(text));
  return {shared->size(), [shared] {
            auto got = nilvo::read_yaml_document_reporting(*shared);
            return got ? std::string("read") : got.error().substr(0, 40);
          }};
}

// Hostile inputs of the readers: each refusal or bound must cost time linear in the input.
void add_hostile_reader_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> sizes = {10'000, 100'000, 1'000'000};
  out.push_back({"yaml: flow nesting past the limit", sizes,
                 [](std::size_t n) { return yaml_reading_of(balanced(n, '[', ']')); }});
  out.push_back({"yaml: mapping keys nested in keys", {120, 1'200, 12'000, 120'000},
                 [](std::size_t n) { return yaml_reading_of(balanced(n, '{', '}')); }});
  out.push_back({"yaml: many nests of collection keys", sizes, [](std::size_t n) {
                   return yaml_reading_of(repeated_to(n, "[", "{{{{{{{{{{{{}}}}}}}}}}}}", ", ", "]"));
                 }});
  out.push_back({"html: open divs past the nesting bound", {10'000, 50'000, 100'000, 500'000, 5'000'000},
                 [](std::size_t n) {
                   auto text = std::make_shared<std::string>(repeated_to(n, "", "<div>", "", "x"));
                   return Prepared{text->size(), [text] {
                                     auto sink = nilvo::parse_html_into_sink(*text);
                                     return std::to_string(sink ? sink->nodes.size() : 0) + " nodes";
                                   }};
                 }});
  out.push_back({"html: input pass over attributed links", {100'000, 1'000'000, 10'000'000}, [](std::size_t n) {
                   auto text = std::make_shared<std::string>(
                       repeated_to(n, "<ul>", "<li><a href=\"/x?a=1&amp;b=2\" title='t'>y</a>", "\n", "</ul>"));
                   return Prepared{text->size(), [text] {
                                     return std::to_string(nilvo::prepare_html_input(*text).size()) + " bytes";
                                   }};
                 }});
  out.push_back({"html: formatting reopened in paragraphs", {10'000, 100'000, 1'000'000}, [](std::size_t n) {
                   std::string text;
                   for (std::size_t i = 0; text.size() < n; ++i) text += "<p><b id=" + std::to_string(i) + "></p>";
                   auto shared = std::make_shared<std::string>(std::move(text));
                   return Prepared{shared->size(), [shared] {
                                     auto sink = nilvo::parse_html_into_sink(*shared);
                                     return std::to_string(sink ? sink->nodes.size() : 0) + " nodes";
                                   }};
                 }});
}

std::vector<Entry> entries() {
  const std::vector<std::size_t> query_sizes = {10'000, 100'000, 1'000'000};
  std::vector<Entry> out;
  out.push_back({"parse: late-failing sub-query nests", query_sizes, [](std::size_t n) {
                   return parse_of(repeated_to(n, "/a", late_failing_pattern(30), "", ""));
                 }});
  out.push_back({"parse: failed navigation groups", query_sizes, [](std::size_t n) {
                   return parse_of(repeated_to(n, "/x[", failed_navigation(10), " + ", " > 0]"));
                 }});
  out.push_back({"parse: late-failing pipeline nest", {0}, [](std::size_t) {
                   std::string body = "/p";
                   for (int i = 0; i < 30; ++i) body = "/p | .n" + std::to_string(i) + "(" + body + ") + 1";
                   return parse_of("/a | .top(" + body + ")", 40);
                 }});
  out.push_back({"parse: nested record fields", {0}, [](std::size_t) {
                   std::string text = "/a | .r(";
                   for (int i = 0; i < 18; ++i) text += "%(";
                   text += "k = 1";
                   for (int i = 0; i < 18; ++i) text += ")";
                   return parse_of(text + ")", 40);
                 }});
  out.push_back({"wildcard: 40 stars over a run of 'a'", query_sizes, [](std::size_t n) {
                   auto pieces = std::make_shared<std::vector<std::optional<std::string>>>();
                   for (int i = 0; i < 40; ++i) {
                     pieces->push_back(std::nullopt);
                     pieces->push_back("a");
                   }
                   pieces->push_back("b");
                   auto text = std::make_shared<std::string>(n, 'a');
                   return Prepared{n, [pieces, text] {
                                     return std::string(nilvo::match_wildcard_pattern(*pieces, *text) ? "match"
                                                                                                      : "no match");
                                   }};
                 }});
  out.push_back({"yaml: alias expansion refused", {0}, [](std::size_t) {
                   std::string text = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
                   for (char c = 'b'; c <= 'i'; ++c) {
                     const char prev = static_cast<char>(c - 1);
                     text += std::string(1, c) + ": &" + c + " [";
                     for (int i = 0; i < 10; ++i) text += std::string(i ? ", " : "") + "*" + prev;
                     text += "]\n";
                   }
                   auto shared = std::make_shared<std::string>(std::move(text));
                   return Prepared{shared->size(), [shared] {
                                     return std::string(nilvo::parse_yaml_value(*shared) ? "read" : "refused");
                                   }};
                 }});
  add_document_entries(out);
  add_hostile_reader_entries(out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> wanted(argv + 1, argv + argc);
  std::printf("%-40s %10s %12s %12s  %s\n", "benchmark", "size", "seconds", "ns/byte", "outcome");
  for (const Entry& entry : entries()) {
    const std::string_view name = entry.name;
    if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](std::string_view w) {
          return name.find(w) != std::string_view::npos;
        }))
      continue;
    for (std::size_t size : entry.sizes) {
      const Prepared prepared = entry.make(size);
      std::string outcome;
      const double s = seconds_of(prepared.run, outcome);
      std::printf("%-40s %10zu %12.6f %12.2f  %s\n", entry.name, prepared.bytes, s,
                  s * 1e9 / static_cast<double>(prepared.bytes), outcome.c_str());
      std::fflush(stdout);
    }
  }
}

// Engine benchmarks that print figures: each entry times one operation over
// inputs of growing size, so a cost that grows faster than the input shows as
// a rising time per byte. The "stack:" entries give instead the stack the
// parser takes at the deepest nest of one recursing rule. Nothing here asserts
// a speed; `bench/run` builds and runs it, optimised.

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/arith/arith.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/reflect/query_arbor.hpp"
#include "nilvo-html5/src/sink/html_sink.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/tests/hash/colliding_keys.hpp"
#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-postgres/tests/server/postgres_server.hpp"
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-serve/src/adapter/adapter.hpp"
#include "nilvo-text/src/model/model.hpp"
#include "nilvo-text/src/cast/cast.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/modern/modern.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-xlsx/tests/workbook_xml.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-text/src/bib/bib.hpp"
#include "nilvo-engine/src/translit/translit.hpp"
#include "nilvo-xlsx/tests/xls_files.hpp"
#include "nilvo-xlsx/tests/xlsb_files.hpp"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <string_view>
#include <vector>

// Every allocation of the process is counted, so an entry can report the bytes
// a run allocates and the most it holds at once beyond what it held before.
namespace {
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;
std::size_t allocated_bytes = 0;

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t got = malloc_usable_size(p);
  live_bytes += got;
  allocated_bytes += got;
  peak_bytes = std::max(peak_bytes, live_bytes);
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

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

// "def &f0: /a ; def &f1: /a ; …" up to `size` bytes.
std::string numbered_definitions(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "def &f" + std::to_string(i) + ": /a ; ";
  return text;
}

// `= "${"${ … "}"}"`: holes in texts `levels` deep.
std::string nested_holes(std::size_t size) {
  const std::size_t levels = size / 6;
  std::string text = "= \"";
  for (std::size_t i = 0; i < levels; ++i) text += "${\"";
  for (std::size_t i = 0; i < levels; ++i) text += "\"}";
  return text + "\"";
}

// JSON documents of three shapes, repeated to a size: statuses with users and entities
// (strings, small integers, nesting), a catalogue of events and performances (ids,
// nulls, short arrays) and polygons of coordinate pairs (reals of 17 digits).
std::string json_of_shape(std::string_view shape, std::size_t size) {
  std::string text;
  std::uint64_t seed = 20140831;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  if (shape == "twitter") {
    text = "{\"statuses\": [";
    for (int i = 0; text.size() < size; ++i) {
      if (i) text += ",\n";
      const std::string id = std::to_string(500000000000000000ull + i);
      const std::string user = std::to_string(100000 + next() % 1000000000);
      text += "{\"metadata\": {\"result_type\": \"recent\", \"iso_language_code\": \"ja\"}, \"id\": " + id +
              ", \"id_str\": \"" + id + "\", \"text\": \"\u6771\u4eac \u306e\u5929\u6c17 node query #tree @u" +
              user + " http:\\/\\/t.co\\/x\", \"truncated\": false, \"user\": {\"id\": " + user +
              ", \"name\": \"東京 café\", \"screen_name\": \"u" + user +
              "\", \"description\": \"cache index merge\\nrelease\", \"url\": null, \"followers_count\": " +
              std::to_string(next() % 100000) + ", \"verified\": false, \"lang\": \"ja\"}, \"geo\": null, " +
              "\"retweet_count\": " + std::to_string(next() % 1000) +
              ", \"entities\": {\"hashtags\": [{\"text\": \"tree\", \"indices\": [10, 20]}], \"symbols\": [], " +
              "\"urls\": [], \"user_mentions\": [{\"screen_name\": \"u" + user + "\", \"id\": " + user +
              ", \"indices\": [3, 12]}]}, \"favorited\": false, \"lang\": \"ja\"}";
    }
    text += "], \"search_metadata\": {\"completed_in\": 0.087, \"count\": 100}}";
  } else if (shape == "citm") {
    text = "{\"events\": {";
    std::string performances = "\"performances\": [";
    for (int k = 0; text.size() + performances.size() < size; ++k) {
      const std::string id = std::to_string(138586341 + k);
      if (k) text += ",\n";
      text += "    \"" + id + "\": {\"description\": null, \"id\": " + id +
              ", \"logo\": null, \"name\": \"Orchestre Philharmonique\", \"subTopicIds\": [337184269, 337184283]," +
              " \"subjectCode\": null, \"subtitle\": null, \"topicIds\": [324846099, 107888604]}";
      if (k) performances += ",\n";
      performances += "    {\"eventId\": " + id + ", \"id\": " + std::to_string(339887544 + k) +
                      ", \"logo\": null, \"name\": null, \"prices\": [{\"amount\": " +
                      std::to_string(1000 * (10 + next() % 190)) +
                      ", \"audienceSubCategoryId\": 337100890, \"seatCategoryId\": 338937295}], " +
                      "\"seatCategories\": [{\"areas\": [{\"areaId\": 205705999, \"blockIds\": []}, " +
                      "{\"areaId\": 205705998, \"blockIds\": []}], \"seatCategoryId\": 338937295}], " +
                      "\"seatMapImage\": null, \"start\": " + std::to_string(1372701600000ull + 86400000ull * k) +
                      ", \"venueCode\": \"PLEYEL_PLEYEL\"}";
    }
    text += "},\n" + performances + "]}";
  } else {
    text = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int f = 0; text.size() < size; ++f) {
      if (f) text += ",";
      text += "{\"type\":\"Feature\",\"properties\":{\"name\":\"Canada\"},\"geometry\":{\"type\":\"Polygon\","
              "\"coordinates\":[[";
      double lon = -141.0 + static_cast<double>(next() % 89000) / 1000.0;
      double lat = 41.0 + static_cast<double>(next() % 42000) / 1000.0;
      for (int i = 0; i < 1000; ++i) {
        lon += (static_cast<double>(next() % 20000) - 10000.0) / 1e6;
        lat += (static_cast<double>(next() % 20000) - 10000.0) / 1e6;
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s[%.15f,%.15f]", i ? "," : "", lon, lat);
        text += pair;
      }
      text += "]]}}";
    }
    text += "]}";
  }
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

// The deepest nests the parser accepts, by the rule that recurses: each is
// `head`, `open` n times, `middle`, `close` n times and `tail`, with n the
// largest depth that parses.
struct Nest {
  const char* name;
  const char* head;
  const char* open;
  const char* middle;
  const char* close;
  const char* tail;
};

constexpr Nest deepest_nests[] = {
    {"stack: calls", "= ", "abs(", "1", ")", ""},
    {"stack: calls of sums", "= ", "abs(1 + ", "1", ")", ""},
    {"stack: parenthesised sums", "= ", "(1 + ", "1", ")", ""},
    {"stack: negations", "= ", "- ", "1", "", ""},
    {"stack: not", "/a[", "! ", "::b", "", "]"},
    {"stack: lists", "= ", "@(", "1", ")", ""},
    {"stack: records", "= ", "%(k = ", "1", ")", ""},
    {"stack: holes", "= \"", "${\"", "x", "\"}", "\""},
    {"stack: predicate paths", "/a[", "/b[", "::c", "]", "]"},
    {"stack: path groups", "/a[", "(/b", "1", ")", "]"},
    {"stack: conditionals", "= ", "(::a ? ", "1", " : 2)", ""},
};

std::string nest_of(const Nest& nest, std::size_t depth) {
  std::string text = nest.head;
  for (std::size_t i = 0; i < depth; ++i) text += nest.open;
  text += nest.middle;
  for (std::size_t i = 0; i < depth; ++i) text += nest.close;
  return text + nest.tail;
}

// Bytes of stack `run` takes on a thread of its own: the stack is painted
// first, and the bytes no longer painted are the ones it used.
std::size_t stack_used(void (*run)(const std::string*), const std::string& text) {
  constexpr std::size_t size = 64u << 20;
  constexpr unsigned char paint = 0xA5;
  void* stack = std::aligned_alloc(1u << 16, size);
  std::memset(stack, paint, size);
  struct Call {
    void (*run)(const std::string*);
    const std::string* text;
  } call{run, &text};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, size);
  pthread_t thread;
  pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        const Call* c = static_cast<const Call*>(arg);
        c->run(c->text);
        return nullptr;
      },
      &call);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const auto* bytes = static_cast<const unsigned char*>(stack);
  std::size_t untouched = 0;
  while (untouched < size && bytes[untouched] == paint) ++untouched;
  std::free(stack);
  return size - untouched;
}

void parse_only(const std::string* text) { (void)parse_outcome(*text); }

// The nest at its deepest accepted depth, and the stack its parse takes
// beyond that of "= 1" (the thread's own share, its static TLS among it).
Prepared deepest_nest(const Nest& nest) {
  std::size_t depth = 0;
  while (depth < 200 && parse_outcome(nest_of(nest, depth + 1)) == "ok") ++depth;
  auto text = std::make_shared<std::string>(nest_of(nest, depth));
  return {text->size(), [text, depth] {
            const std::size_t used = stack_used(parse_only, *text) - stack_used(parse_only, std::string("= 1"));
            char line[96];
            std::snprintf(line, sizeof line, "depth %zu: %.1f KiB, %.0f B per level", depth,
                          static_cast<double>(used) / 1024.0,
                          depth == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(depth));
            return std::string(line);
          }};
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

// `count` records {"k", "v", "d", "t", "w"} under "r": ten keys, rising
// values, levels 0..4, a word and a date; the context stages run over them.
std::string context_records(std::size_t count) {
  std::string text = "{\"r\": [";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += "{\"k\": " + std::to_string(i % 10) + ", \"v\": " + std::to_string(i) + ", \"d\": " +
            std::to_string(i % 5) + ", \"t\": \"w" + std::to_string(i % 97) + "\", \"w\": \"" +
            (i % 3 == 0 ? std::string("2024-05-12") : std::string("+P1D")) + "\"}";
  }
  return text + "]}";
}

// Linear in the context: one pass to read, one to rewrite (window: in the
// members it copies), so the time per capsa stays flat from 10,000 to 100,000.
void add_context_stage_entries(std::vector<Entry>& out) {
  static constexpr std::pair<const char*, const char*> stages[] = {
      {"context: shift by key", "/r/* | ::v @| shift(1; ::k)"},
      {"context: window by key", "/r/* | ::v @| window(3; ::k)"},
      {"context: zscore by key", "/r/* | ::v @| zscore(::k)"},
      {"context: corr", "/r/* @| corr(::v; ::d)"},
      {"context: spearman", "/r/* @| spearman(::v; ::d)"},
      {"context: kappa over many labels", "/r/* @| kappa(::v; ::t)"},
      {"context: number", "/r/* @| number(::d)"},
      {"context: outline", "/r/* @| outline(::d; ::t; \"1.\")"},
      {"context: timeline", "/r/* | ::w @| timeline"},
      // The nav stage: one walk per capsa, one hash lookup per capsa made.
      {"nav: a field of each record", "/r/* | /v"},
      {"nav: every record folds into its parent", "/r/* | \\*"},
      {"nav: a register keeps the parents apart", "/r/* | .k(::k) | \\*"},
      // Whole-context aggregates and the per-capsa renderers: one pass each.
      {"aggregate: count the records", "/r/* @| count"},
      {"aggregate: count the values", "/r/*::v @| count"},
      {"aggregate: sum the values", "/r/*::v @| sum"},
      {"aggregate: median of the values", "/r/*::v @| median"},
      {"aggregate: std of the values", "/r/*::v @| std"},
      {"aggregate: csv of the records", "/r/* | %(::k; ::v; ::t) @| csv"},
      {"aggregate: pivot by key and level", "/r/* | %(::v; ::d; ::k) @| pivot"},
      {"aggregate: melt each record", "/r/* | %(::v; ::k; ::t) @| melt(v)"},
      {"render: each record as json", "/r/* | %(::k; ::t) | json"},
      {"render: each value as xml", "/r/*::t | xml"},
      // The ordering commands: one stable sort (n log n comparisons), unique
      // one lookup per capsa, last a cut in place.
      {"ordering: sort the values", "/r/*::v @| sort"},
      {"ordering: sort the words a tergo", "/r/*::t @| sort(atergo)"},
      {"ordering: unique words", "/r/*::t @| unique"},
      {"ordering: the last ten", "/r/* @| last(10)"},
      // Per-capsa stages inside ten groups: members moved in and out, one inner run per
      // group; a count per group keeps the lines short.
      {"per capsa: sort_by inside each group", "/r/*::v @| group(::k) | sort_by($_) | count"},
      {"per capsa: map over each group's values", "/r/*::v @| group(::k) $| [$_ > 5] | count"},
      {"ordering: sort nodes by their labels", "/r/* @| sort"},
  };
  for (const auto& [name, query] : stages) {
    out.push_back({name, {10'000, 100'000}, [query](std::size_t n) { return query_of(context_records(n), "json", query); }});
  }
  // One list of n integers opened into n capsae.
  out.push_back({"context: spread a list", {10'000, 100'000}, [](std::size_t n) {
                   Prepared prepared = query_of("{}", "json", "= (1.." + std::to_string(n) + ") | ...");
                   prepared.bytes = n;  // per element spread
                   return prepared;
                 }});
}

// The ordering, keyed and grouping commands and the append and record-with
// stages over the same records: O(n log n) sorts, one hash lookup per capsa
// for unique, unique_by and group, linear passes for the rest, so the time
// per capsa grows at most with log n from 10,000 to 1,000,000.
// "//x @| count" over nested records holding x: the counting shortcut (one
// frontier and one seen-set) against the general evaluation (a capsa per node).
void add_count_fast_path_entries(std::vector<Entry>& out) {
  const auto nested = [](std::size_t n) {
    std::string text = "{\"r\": [";
    for (std::size_t i = 0; i < n; ++i) text += std::string(i == 0 ? "" : ", ") + "{\"p\": {\"x\": " + std::to_string(i) + "}}";
    return text + "]}";
  };
  for (const bool fast : {true, false}) {
    out.push_back({fast ? "count: //x, fast path" : "count: //x, general", {10'000, 100'000}, [nested, fast](std::size_t n) {
                     const std::string text = nested(n);
                     auto document = nilvo::open_text(text, "json");
                     if (!document) return Prepared{text.size(), [message = document.error().message] { return message; }};
                     auto held = std::make_shared<nilvo::HostDocument>(std::move(*document));
                     return Prepared{text.size(), [held, fast] {
                                       auto lines = nilvo::query_lines(*held, "//x @| count",
                                                                       fast ? nilvo::FastPaths::on : nilvo::FastPaths::off);
                                       if (!lines) return lines.error().message;
                                       return lines->empty() ? std::string("no lines") : lines->front();
                                     }};
                   }});
  }
}

void add_ordering_entries(std::vector<Entry>& out) {
  static constexpr std::pair<const char*, const char*> stages[] = {
      {"order: sort the values", "/r/*::v @| sort"},
      {"order: sort the words a tergo", "/r/*::t @| sort(atergo)"},
      {"order: unique words", "/r/*::t @| unique"},
      {"order: the last ten", "/r/* @| last(10)"},
      {"keyed: sort_by a key of ten values", "/r/* @| sort_by(::k)"},
      {"keyed: top ten by value", "/r/* @| top(10; ::v)"},
      {"keyed: max_by", "/r/* @| max_by(::k)"},
      {"keyed: unique_by word", "/r/* @| unique_by(::t)"},
      {"group: by word, with members", "/r/* @| group(::t) | $.t"},
      {"group: by word, fused count", "/r/* @| group(::t) | count"},
      {"group: sort_by inside each group", "/r/* @| group(::k) | sort_by(::v) | $.k"},
      {"record-with: a register and a field", "/r/* | .k(::k) | %%(v = ::v)"},
      {"append: a record's fields", "/r/* | %(::k) +| (%(x = 1))"},
      {"statistics: frequencies of words", "/r/*::t @| frequencies"},
      {"statistics: entropy of words", "/r/*::t @| entropy"},
      {"statistics: mtld of words", "/r/*::t @| mtld"},
      {"grams: skip-grams of values", "/r/*::v @| skipgrams(2; 2) @| count"},
      {"render: json of the values", "/r/*::v @| json"},
      {"similarity: levenshtein per word", "/r/*::t | levenshtein(\"w1234\")"},
      {"sentences: sc per word", "/r/*::t | sc"},
  };
  for (const auto& [name, query] : stages) {
    out.push_back({name, {10'000, 100'000, 1'000'000},
                   [query](std::size_t n) { return query_of(context_records(n), "json", query); }});
  }
  // One list of n integers gains n more in one append.
  out.push_back({"append: a list to a list", {10'000, 100'000, 1'000'000}, [](std::size_t n) {
                   const std::string list = "@(0; (1.." + std::to_string(n) + "))";
                   Prepared prepared = query_of("{}", "json", "= " + list + " +| (" + list + ") | count");
                   prepared.bytes = n;  // per element appended
                   return prepared;
                 }});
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

// Markdown of about `size` bytes: headings, paragraphs with emphasis, code and
// links, lists, a table and a fenced block now and then.
std::string sample_markdown(std::size_t size) {
  static constexpr std::string_view words[] = {"gold", "river", "stone", "lantern", "north", "harbour", "quiet"};
  Sequence seq;
  std::string text;
  for (std::size_t section = 0; text.size() < size; ++section) {
    text += "## Section " + std::to_string(section) + "\n\n";
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 40; ++w) {
        const std::string_view word = words[seq.next(7)];
        switch (seq.next(12)) {
          case 0: text += "*" + std::string(word) + "* "; break;
          case 1: text += "`" + std::string(word) + "` "; break;
          case 2: text += "[" + std::string(word) + "](https://example.com/" + std::string(word) + ") "; break;
          default: text += std::string(word) + " ";
        }
      }
      text += "\n\n";
    }
    text += "- one " + std::to_string(seq.next(100)) + "\n- two\n  - nested\n\n";
    if (section % 4 == 0) text += "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n";
    if (section % 5 == 0) text += "```\ncode <here> & there\n```\n\n";
  }
  return text;
}

// A file of that text opened through the opener: its kind, and the most the
// open held at once (text, tree and what reading took on the way) per byte of text.
Prepared open_file_of(std::string name, std::string text) {
  // One directory for the run, removed when the process ends.
  static const struct Scratch {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nilvo-bench-open-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(dir); }
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } scratch;
  const auto& dir = scratch.dir;
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << text;
  const std::size_t bytes = text.size();
  return {bytes, [path, bytes] {
            const std::size_t before = live_bytes;
            peak_bytes = live_bytes;
            auto opened = nilvo::open_entry(path, nilvo::OpenOptions{});
            if (!opened) return opened.error().chain_text().substr(0, 60);
            char line[120];
            std::snprintf(line, sizeof line, "%s, peak %.2f x the text", opened->kind.c_str(),
                          static_cast<double>(peak_bytes - before) / static_cast<double>(bytes));
            return std::string(line);
          }};
}

// The opener over whole files: one read, one decode, one reader (Markdown: one
// render and one HTML parse), so the time per byte stays flat from 5 to 50 MB.
void add_open_document_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> sizes = {5'000'000, 50'000'000};
  out.push_back({"open_documents: csv", sizes, [](std::size_t n) { return open_file_of("sales.csv", sales_csv(n)); }});
  out.push_back({"open_documents: xml", sizes, [](std::size_t n) { return open_file_of("auction.xml", auction_xml(n)); }});
  out.push_back({"open_documents: markdown", sizes, [](std::size_t n) {
                   return open_file_of("notes.md", sample_markdown(n));
                 }});
}

// A generated directory tree of about `entries` entries (dirs of 100 files, one
// link in every dir), made once per size; the size reported is the entry count.
std::string fs_tree_of(std::size_t entries) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nilvo-bench-fs-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(entries));
  if (!std::filesystem::exists(dir)) {
    for (std::size_t d = 0; d * 101 < entries; ++d) {
      const auto sub = dir / ("d" + std::to_string(d));
      std::filesystem::create_directories(sub);
      for (int f = 0; f < 99; ++f) std::ofstream(sub / ("f" + std::to_string(f) + ".txt")) << "x";
      std::filesystem::create_symlink("f0.txt", sub / "link");
    }
  }
  return dir.string();
}

// The walk at open: one directory read per directory, memory linear in names;
// then `referrers`, one status read per node per call.
void add_fs_walk_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> sizes = {20'000, 200'000};
  out.push_back({"fs_walk: walk", sizes, [](std::size_t n) {
                   const std::string dir = fs_tree_of(n);
                   return Prepared{n, [dir] {
                                     const std::size_t before = live_bytes;
                                     peak_bytes = live_bytes;
                                     auto tree = nilvo::fs_walk(dir, false, true);
                                     if (!tree) return tree.error().text();
                                     return std::to_string((*tree)->arena().size()) + " nodes, peak " +
                                            std::to_string((peak_bytes - before) / (*tree)->arena().size()) +
                                            " B a node";
                                   }};
                 }});
  out.push_back({"fs_walk: referrers", sizes, [](std::size_t n) {
                   auto tree = nilvo::fs_walk(fs_tree_of(n), false, true);
                   std::shared_ptr<const nilvo::FsAdapter> held = tree ? *tree : nullptr;
                   return Prepared{n, [held] {
                                     if (!held) return std::string("walk failed");
                                     return std::to_string(held->backlinks(2).size()) + " referrers";
                                   }};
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

// Hostile and long texts of the citation scan, the reference readers and the
// transliteration schemes: each one pass, so time per byte stays flat.
void add_citation_and_script_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> sizes = {10'000, 100'000, 1'000'000};
  const auto text_run = [](std::string text, auto run) {
    auto shared = std::make_shared<std::string>(std::move(text));
    return Prepared{shared->size(), [shared, run] { return run(*shared); }};
  };
  out.push_back({"citations: unclosed '(' then one bracket", sizes, [text_run](std::size_t n) {
                   return text_run(std::string(n, '(') + "[3]", [](const std::string& t) {
                     return std::to_string(nilvo::find_citation_markers(t).size()) + " markers";
                   });
                 }});
  out.push_back({"citations: numeric brackets", sizes, [text_run](std::size_t n) {
                   return text_run(repeated_to(n, "", "see [1, 4-6] and (Smith 2000: 5); ", "", ""),
                                   [](const std::string& t) {
                                     return std::to_string(nilvo::find_citation_markers(t).size()) + " markers";
                                   });
                 }});
  out.push_back({"bibref: gost sentences of initials", sizes, [text_run](std::size_t n) {
                   return text_run("Иванов " + repeated_to(n, "", "И. ", "", "") + "Книга. М.: Мир, 2000.",
                                   [](const std::string& t) {
                                     auto read = nilvo::parse_reference("gost", t);
                                     return std::string(read && *read ? "read" : "none");
                                   });
                 }});
  // Half the bytes a reference list of distinct authors, half paragraphs
  // citing them by author and year and by number: the matching stays a
  // search per citation, never a pass over the list.
  out.push_back({"references: a list and its citations", sizes, [](std::size_t n) {
                   auto doc = std::make_shared<nilvo::ReaderDocument>();
                   std::vector<std::string> authors;
                   std::size_t bytes = 0;
                   for (std::size_t i = 0; bytes < n / 2; ++i) {
                     std::string author = "Author";
                     for (std::size_t k = i; ; k /= 26) {
                       author += static_cast<char>('a' + k % 26);
                       if (k < 26) break;
                     }
                     std::string entry = author + ", John. Title of Work " + std::to_string(i) + ". City: Press, 2000.";
                     bytes += entry.size();
                     doc->push_back(nilvo::reader::Paragraph{std::move(entry)});
                     authors.push_back(std::move(author));
                   }
                   for (std::size_t i = 0; bytes < n; ++i) {
                     std::string text = "As shown (" + authors[(i * 7919) % authors.size()] + " 2000, p. 5) and [" +
                                        std::to_string(i % authors.size() + 1) + "].";
                     bytes += text.size();
                     doc->push_back(nilvo::reader::Paragraph{std::move(text)});
                   }
                   return Prepared{bytes, [doc] {
                                     nilvo::TextModel model = nilvo::build_text_model(*doc);
                                     const auto found = nilvo::apply_reference_standard(model, "cmos");
                                     return found ? std::to_string(*found) + " entries" : found.error();
                                   }};
                 }});
  out.push_back({"translit: arabic shaddas and vowel signs", sizes, [text_run](std::size_t n) {
                   return text_run(repeated_to(n, "", "\u0628\u064E\u0651\u064F\u0651", "", ""),
                                   [](const std::string& t) {
                                     return std::to_string(nilvo::transliterate(t, "iso233")->size()) + " bytes";
                                   });
                 }});
  out.push_back({"translit: iso runs of mixed scripts", sizes, [text_run](std::size_t n) {
                   return text_run(repeated_to(n, "", "Москва Αθήνα とうきょう नमस्ते abc ", "", ""),
                                   [](const std::string& t) {
                                     return std::to_string(nilvo::transliterate(t, "")->size()) + " bytes";
                                   });
                 }});
}

// Hostile inputs of the readers: each refusal or bound must cost time linear in the input.
// ---- archives ----------------------------------------------------------------

std::string bench_scratch_path(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("nilvo-bench-archive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

void put_le(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of `members` small stored members, written byte by byte.
std::string zip_of_members(std::size_t members) {
  std::string out, directory;
  for (std::size_t i = 0; i < members; ++i) {
    const std::string name = "d" + std::to_string(i / 1000) + "/m" + std::to_string(i) + ".txt";
    const std::string data = "member " + std::to_string(i) + "\n";
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                         static_cast<uInt>(data.size())));
    const std::uint64_t offset = out.size();
    for (std::string* header : {&out, &directory}) {
      const bool central = header == &directory;
      put_le(*header, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) put_le(*header, 20, 2);
      put_le(*header, 20, 2);
      put_le(*header, 0, 4);  // flags, method
      put_le(*header, 0, 4);  // time, date
      put_le(*header, crc, 4);
      put_le(*header, data.size(), 4);
      put_le(*header, data.size(), 4);
      put_le(*header, name.size(), 2);
      put_le(*header, 0, 2);
      if (central) {
        put_le(*header, 0, 6);  // comment length, disk, internal attributes
        put_le(*header, 0, 4);  // external attributes
        put_le(*header, offset, 4);
      }
      *header += name;
      if (!central) *header += data;
    }
  }
  const std::uint64_t start = out.size();
  out += directory;
  put_le(out, 0x06054b50, 4);
  put_le(out, 0, 4);
  put_le(out, members, 2);
  put_le(out, members, 2);
  put_le(out, directory.size(), 4);
  put_le(out, start, 4);
  put_le(out, 0, 2);
  return out;
}

// A tar.gz of about `size` bytes of text in 64 KiB members, written through
// zlib at level 1 straight to disk.
std::string tar_gz_of(std::size_t size) {
  const std::string path = bench_scratch_path("big-" + std::to_string(size) + ".tar.gz");
  if (std::filesystem::exists(path)) return path;
  gzFile out = gzopen(path.c_str(), "wb1");
  const std::size_t member = 65536;
  std::string body;
  for (std::size_t i = 0; body.size() < member; ++i) body += "line " + std::to_string(i) + " of a member\n";
  body.resize(member);
  for (std::size_t i = 0; i * member < size; ++i) {
    std::string header(512, '\0');
    const std::string name = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
    header.replace(0, name.size(), name);
    std::snprintf(header.data() + 100, 8, "%07o", 0644);
    std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(member));
    header[156] = '0';
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    gzwrite(out, header.data(), 512);
    gzwrite(out, body.data(), static_cast<unsigned>(body.size()));
  }
  const std::string end(1024, '\0');
  gzwrite(out, end.data(), 1024);
  gzclose(out);
  return path;
}

// The opening of an archive that is read whole, with its peak per byte of text.
Prepared archive_open_of(std::string path, std::size_t bytes) {
  return {bytes, [path, bytes] {
            const std::size_t before = live_bytes;
            peak_bytes = live_bytes;
            auto opened = nilvo::archive_open(path, {});
            if (!opened) return opened.error().message().substr(0, 60);
            char line[96];
            std::snprintf(line, sizeof line, "%zu nodes, peak %.2f x the text", (*opened)->nodes().size(),
                          static_cast<double>(peak_bytes - before) / static_cast<double>(bytes));
            return std::string(line);
          }};
}

// A 7z of about `size` bytes of text in 1 MiB files, packed by the 7zz tool
// (the entry reports it missing without the tool); a saved page of about
// `size` bytes in quoted-printable HTML parts of 64 KiB.
void add_archive_format_entries(std::vector<Entry>& out) {
  out.push_back({"archive: 7z open", {200'000'000}, [](std::size_t n) {
                   const std::string folder = bench_scratch_path("seven-" + std::to_string(n));
                   const std::string path = folder + ".7z";
                   std::filesystem::create_directories(folder);
                   std::string body;
                   for (std::size_t i = 0; body.size() < (1u << 20); ++i) body += "line " + std::to_string(i) + "\n";
                   body.resize(1u << 20);
                   for (std::size_t i = 0; i * body.size() < n; ++i)
                     std::ofstream(folder + "/f" + std::to_string(i) + ".txt", std::ios::binary) << body;
                   const std::string command = "cd '" + folder + "' && 7zz a -bso0 -bsp0 -mx=1 '" + path + "' . >/dev/null";
                   if (std::system(command.c_str()) != 0) return Prepared{n, [] { return std::string("7zz missing"); }};
                   return archive_open_of(path, n);
                 }});
  out.push_back({"archive: mhtml open", {50'000'000}, [](std::size_t n) {
                   std::string page = "From: <bench>\r\nMIME-Version: 1.0\r\n"
                                      "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n";
                   std::string part;
                   for (std::size_t i = 0; part.size() < 65536; ++i)
                     part += "<p>caf=C3=A9 number " + std::to_string(i) + " =\r\nwith a soft break</p>\r\n";
                   for (std::size_t i = 0; page.size() < n; ++i)
                     page += "--B\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: "
                             "quoted-printable\r\nContent-Location: https://host/p" +
                             std::to_string(i) + ".html\r\n\r\n" + part;
                   page += "--B--\r\n";
                   const std::string path = bench_scratch_path("page.mht");
                   std::ofstream(path, std::ios::binary) << page;
                   return archive_open_of(path, page.size());
                 }});
}

// Opening a zip reads its directory and local headers only (time linear in
// members); one member read afterwards decompresses that member alone. A
// tar.gz is one pass through fixed buffers; what it keeps is the member texts.
void add_archive_entries(std::vector<Entry>& out) {
  out.push_back({"archive: zip open, one member", {10'000, 100'000}, [](std::size_t n) {
                   const std::string path = bench_scratch_path("members-" + std::to_string(n) + ".zip");
                   std::ofstream(path, std::ios::binary) << zip_of_members(n);
                   return Prepared{n, [path, n] {
                                     auto zip = nilvo::archive_open(path, {});
                                     if (!zip) return zip.error().message();
                                     auto text = (*zip)->read_member_text(n / 2);
                                     return std::to_string((*zip)->nodes().size()) + " nodes, " +
                                            std::to_string((*zip)->member_reads()) + " member read, " +
                                            (text ? *text : std::string("no text")).substr(0, 14);
                                   }};
                 }});
  out.push_back({"archive: tar.gz listing", {50'000'000, 500'000'000}, [](std::size_t n) {
                   const std::string path = tar_gz_of(n);
                   return Prepared{n, [path, n] {
                                     const std::size_t before = live_bytes;
                                     peak_bytes = live_bytes;
                                     auto tar = nilvo::archive_open(path, {});
                                     if (!tar) return tar.error().message();
                                     char line[96];
                                     std::snprintf(line, sizeof line, "%zu nodes, peak %.2f x the text",
                                                   (*tar)->nodes().size(),
                                                   static_cast<double>(peak_bytes - before) / static_cast<double>(n));
                                     return std::string(line);
                                   }};
                 }});
  add_archive_format_entries(out);
}

// A directory of n small JSON documents composed: every file grafted on its
// first child list, the grafted child lists interned once, then asked again,
// so the time per translated node shows one probe per node at any count.
void add_compose_entries(std::vector<Entry>& out) {
  out.push_back({"compose: graft json files", {1'000, 10'000}, [](std::size_t n) {
                   const std::string dir = bench_scratch_path("compose-" + std::to_string(n));
                   std::filesystem::create_directories(dir);
                   for (std::size_t i = 0; i < n; ++i)
                     std::ofstream(dir + "/f" + std::to_string(i) + ".json")
                         << R"({"id": )" << i << R"(, "tags": ["a", "b", "c"], "box": {"w": 1, "h": 2}})";
                   return Prepared{n, [dir] {
                                     auto tree = nilvo::fs_walk(dir, false, false);
                                     if (!tree) return tree.error().text();
                                     auto composed = nilvo::compose_fs_tree(*tree);
                                     const auto files = composed->children(composed->root());
                                     std::vector<nilvo::NodeId> tops;
                                     for (nilvo::NodeId file : files)
                                       for (nilvo::NodeId top : composed->children(file)) tops.push_back(top);
                                     for (nilvo::NodeId top : tops) (void)composed->children(top);
                                     const auto start = std::chrono::steady_clock::now();
                                     std::size_t translated = 0;
                                     for (nilvo::NodeId top : tops) translated += composed->children(top).size();
                                     const std::chrono::duration<double, std::nano> took =
                                         std::chrono::steady_clock::now() - start;
                                     char line[128];
                                     std::snprintf(line, sizeof line, "%zu grafts, %zu ids, %.0f ns a translated node",
                                                   composed->graft_count(), composed->interned_count(),
                                                   translated == 0 ? 0.0 : took.count() / static_cast<double>(translated));
                                     return std::string(line);
                                   }};
                 }});
}

// A served tree of n children under the root (nilvo-serve/tests/served/server.py,
// run from the repository's top as bench/run does), opened and walked once per
// run: the root, its children, each child's name and value, in either framing.
// The size column counts nodes, so ns/byte reads as ns per node; the outcome
// gives the requests written, one per distinct question, and a second walk,
// answered from the reply cache, writes none.
void add_serve_entries(std::vector<Entry>& out) {
  for (const bool frames : {false, true}) {
    out.push_back({frames ? "serve: walk, dulm frames" : "serve: walk, JSON lines", {10'000}, [frames](std::size_t n) {
                     const std::string command = "python3 nilvo-serve/tests/served/server.py --size " +
                                                 std::to_string(n) + (frames ? " --dulm" : "");
                     return Prepared{n, [command] {
                                       auto source = nilvo::serve_open(command);
                                       if (!source) return source.error().message();
                                       const auto walk = [&] {
                                         std::size_t values = 0;
                                         for (nilvo::NodeId child : (*source)->children((*source)->root())) {
                                           if ((*source)->name(child) && (*source)->default_value(child)) ++values;
                                         }
                                         return values;
                                       };
                                       const std::size_t values = walk();
                                       const std::uint64_t requests = (*source)->exchanges();
                                       walk();
                                       char line[128];
                                       std::snprintf(line, sizeof line, "%zu values, %llu requests, %llu more on a second walk",
                                                     values, static_cast<unsigned long long>(requests),
                                                     static_cast<unsigned long long>((*source)->exchanges() - requests));
                                       return std::string(line);
                                     }};
                   }});
  }
}

// `//*` over a directory of JSON files, grafted and plain: the composed walk
// costs the parses plus a constant per node over the plain one.
void add_composed_walk_entries(std::vector<Entry>& out) {
  for (const bool grafted : {true, false}) {
    out.push_back({grafted ? "compose: //* over grafted json files" : "compose: //* over the same files plain",
                   {10'000}, [grafted](std::size_t n) {
                     const std::string dir = bench_scratch_path("compose-walk-" + std::to_string(n));
                     std::filesystem::create_directories(dir);
                     std::size_t bytes = 0;
                     for (std::size_t i = 0; i < n; ++i) {
                       const std::string text = R"({"id": )" + std::to_string(i) +
                                                R"(, "tags": ["a", "b", "c"], "box": {"w": 1, "h": 2}})";
                       bytes += text.size();
                       std::ofstream(dir + "/f" + std::to_string(i) + ".json") << text;
                     }
                     return Prepared{bytes, [dir, grafted] {
                                       nilvo::OpenFlags flags;
                                       flags.graft = grafted;
                                       auto document = nilvo::open_target(dir, flags);
                                       if (!document) return document.error().message;
                                       auto lines = nilvo::query_lines(*document, "//* @| count");
                                       if (!lines) return lines.error().message;
                                       return lines->empty() ? std::string("no lines") : lines->front() + " nodes";
                                     }};
                   }});
  }
}

void add_hostile_reader_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> sizes = {10'000, 100'000, 1'000'000};
  out.push_back({"yaml: flow nesting past the limit", sizes,
                 [](std::size_t n) { return yaml_reading_of(balanced(n, '[', ']')); }});
  out.push_back({"yaml: mapping keys nested in keys", {120, 1'200, 12'000, 120'000},
                 [](std::size_t n) { return yaml_reading_of(balanced(n, '{', '}')); }});
  out.push_back({"yaml: many nests of collection keys", sizes, [](std::size_t n) {
                   return yaml_reading_of(repeated_to(n, "[", "{{{{{{{{{{{{}}}}}}}}}}}}", ", ", "]"));
                 }});
  // The size is the nesting depth: at and below the XML tree's bound, `//*`
  // lists one path per level, each as long as its depth; past it the reader refuses.
  const auto nested_xml = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  out.push_back({"xml: //* nested to the depth bound", {256, nilvo::xml_max_depth}, [nested_xml](std::size_t n) {
                   return query_of(nested_xml(n), "xml", "//*");
                 }});
  out.push_back({"xml: nesting past the depth bound", {10'000, 100'000, 1'000'000}, [nested_xml](std::size_t n) {
                   auto text = std::make_shared<std::string>(nested_xml(n));
                   return Prepared{text->size(), [text] {
                                     auto tree = nilvo::parse_xml_tree(*text);
                                     return tree ? "read, " + std::to_string(tree->nodes.size()) + " nodes"
                                                 : tree.error().message();
                                   }};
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

// ---- the walk: per-result cost of node results

// A catalogue shaped like citm_catalog: `performances` entries, each with four
// prices and three seat categories of four areas, beside an `events` object.
std::string catalog_text(std::size_t performances) {
  std::string text = "{\"events\": {";
  for (std::size_t i = 0; i < performances / 4; ++i) {
    if (i) text += ", ";
    text += "\"" + std::to_string(100000 + i) + "\": {\"id\": " + std::to_string(100000 + i) +
            ", \"name\": \"event\", \"subTopicIds\": [1, 2, 3], \"topicIds\": [4, 5]}";
  }
  text += "}, \"performances\": [";
  for (std::size_t i = 0; i < performances; ++i) {
    if (i) text += ", ";
    text += "{\"id\": " + std::to_string(i) + ", \"eventId\": " + std::to_string(100000 + i / 4) + ", \"prices\": [";
    for (int p = 0; p < 4; ++p) {
      if (p) text += ", ";
      text += "{\"amount\": " + std::to_string(9000 + p * 500) + ", \"audienceSubCategoryId\": 337100890, "
              "\"seatCategoryId\": " + std::to_string(338937271 + p) + "}";
    }
    text += "], \"seatCategories\": [";
    for (int c = 0; c < 3; ++c) {
      if (c) text += ", ";
      text += "{\"areas\": [";
      for (int a = 0; a < 4; ++a) {
        if (a) text += ", ";
        text += "{\"areaId\": " + std::to_string(205705993 + a) + ", \"blockIds\": []}";
      }
      text += "], \"seatCategoryId\": " + std::to_string(338937271 + c) + "}";
    }
    text += "], \"start\": 1372701600000, \"venueCode\": \"PLEYEL_PLEYEL\"}";
  }
  return text + "]}";
}

// A site shaped like XMark's: regions of items, each item with a description
// nested a few levels deep, and people beside them.
std::string site_text(std::size_t items) {
  static const char* const regions[] = {"africa", "asia", "australia", "europe", "namerica", "samerica"};
  std::string text = "{\"site\": {\"regions\": {";
  for (int r = 0; r < 6; ++r) {
    if (r) text += ", ";
    text += "\"" + std::string(regions[r]) + "\": [";
    for (std::size_t i = 0; i < items / 6; ++i) {
      if (i) text += ", ";
      text += "{\"item\": {\"id\": \"item" + std::to_string(i) +
              "\", \"location\": \"United States\", \"quantity\": 1, \"name\": \"duteous nine\", "
              "\"description\": {\"parlist\": [{\"listitem\": {\"text\": {\"keyword\": \"officer\", "
              "\"bold\": \"embrace\"}}}, {\"listitem\": {\"text\": \"gold\"}}]}, "
              "\"mailbox\": {\"mail\": [{\"from\": \"a\", \"to\": \"b\", \"date\": \"07/05/2000\"}]}}}";
    }
    text += "]";
  }
  text += "}, \"people\": {\"person\": [";
  for (std::size_t i = 0; i < items / 2; ++i) {
    if (i) text += ", ";
    text += "{\"id\": \"person" + std::to_string(i) + "\", \"name\": \"Kasidit\", \"profile\": "
            "{\"interest\": [1, 2], \"age\": 30}}";
  }
  return text + "]}}}";
}

// How a walk entry runs its query: the engine's rows, the facade's lines from
// an opened document, or the facade's lines from the text (the read included).
// `answer`: the facade's typed answer, the node results as one buffer of locators.
enum class WalkRoute : std::uint8_t { rows, lines, line_list, text_lines, answer };

// The outcome of the runs so far: results, the best time and bytes per result.
std::string walk_figures(std::size_t results, double seconds, std::size_t allocated, std::size_t peak) {
  const double n = results == 0 ? 1.0 : static_cast<double>(results);
  char line[200];
  std::snprintf(line, sizeof line, "%zu results, %.0f ns/result, %.0f B/result allocated, %.0f B/result peak",
                results, seconds * 1e9 / n, static_cast<double>(allocated) / n, static_cast<double>(peak) / n);
  return line;
}

Prepared walk_of(std::string text, std::string query, WalkRoute route) {
  auto shared_text = std::make_shared<std::string>(std::move(text));
  auto document = nilvo::open_text(*shared_text, "json");
  if (!document) std::abort();
  auto doc = std::make_shared<nilvo::HostDocument>(std::move(*document));
  auto best = std::make_shared<double>(1e300);
  return {shared_text->size(), [shared_text, doc, query, route, best] {
            const std::size_t allocated_before = allocated_bytes;
            const std::size_t live_before = live_bytes;
            peak_bytes = live_bytes;
            const auto start = std::chrono::steady_clock::now();
            std::size_t results = 0;
            if (route == WalkRoute::rows) {
              nilvo::RunSettings settings;
              auto prepared = nilvo::parse_query_for_source(query, {}, doc->adapter(), settings);
              if (!prepared) return prepared.error().display();
              auto outcome = nilvo::execute_query_on_source(*prepared, doc->adapter(), settings);
              if (!outcome) return outcome.error().display();
              if (const auto* nodes = std::get_if<nilvo::NodeRows>(&outcome->rows)) results = nodes->nodes.size();
            } else if (route == WalkRoute::line_list) {
              auto lines = nilvo::query_line_list(*doc, query);
              if (!lines) return lines.error().message;
              results = lines->size();
            } else if (route == WalkRoute::answer) {
              auto answer = nilvo::query_document(*doc, query, std::nullopt);
              if (!answer) return answer.error().message;
              results = answer->locators.size();
            } else {
              auto lines = route == WalkRoute::lines ? nilvo::query_lines(*doc, query)
                                                     : nilvo::query_text_lines(query, *shared_text, "json");
              if (!lines) return lines.error().message;
              results = lines->size();
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            *best = std::min(*best, took.count());
            return walk_figures(results, *best, allocated_bytes - allocated_before, peak_bytes - live_before);
          }};
}

std::string canada_text(std::size_t bytes) { return json_of_shape("canada", bytes); }

void add_walk_entries(std::vector<Entry>& out) {
  // Catalogues of 2,430 and 24,300 performances (citm_catalog's count once
  // and ten times), sites of 6,000 and 60,000 items; one entry per size, so
  // each can be run alone ("rows (x10)").
  struct WalkCase {
    const char* name;
    std::string (*text)(std::size_t);
    std::size_t unit;
    const char* query;
    WalkRoute route;
  };
  static const WalkCase cases[] = {
      {"catalog four steps, rows", catalog_text, 2430, "/performances/*/prices/*", WalkRoute::rows},
      {"catalog four steps, lines", catalog_text, 2430, "/performances/*/prices/*", WalkRoute::lines},
      {"catalog four steps, line list", catalog_text, 2430, "/performances/*/prices/*", WalkRoute::line_list},
      {"catalog four steps, text lines", catalog_text, 2430, "/performances/*/prices/*", WalkRoute::text_lines},
      {"catalog, predicate keeps none", catalog_text, 2430, "/performances/*/prices/*[::amount = \"none\"]",
       WalkRoute::rows},
      {"catalog six steps, rows", catalog_text, 2430, "/performances/*/seatCategories/*/areas/*", WalkRoute::rows},
      {"catalog '//areaId', rows", catalog_text, 2430, "//areaId", WalkRoute::rows},
      {"site '//item', rows", site_text, 6000, "//item", WalkRoute::rows},
      {"site explicit item path, rows", site_text, 6000, "/site/regions/*/*/item", WalkRoute::rows},
      {"catalog four steps, answer", catalog_text, 2430, "/performances/*/prices/*", WalkRoute::answer},
      // A value per result: each longitude's line (1 MB and 10 MB of coordinates).
      {"canada every longitude, lines", canada_text, 1'000'000, "/features/*/geometry/coordinates/*/*/0::",
       WalkRoute::lines},
      {"canada every longitude, line list", canada_text, 1'000'000, "/features/*/geometry/coordinates/*/*/0::",
       WalkRoute::line_list},
  };
  static std::vector<std::string> names;
  names.reserve(std::size(cases) * 2);
  for (const WalkCase& c : cases) {
    for (std::size_t times : {1, 10}) {
      names.push_back(std::string("walk: ") + c.name + (times == 1 ? " (x1)" : " (x10)"));
      out.push_back({names.back().c_str(), {c.unit * times},
                     [&c](std::size_t n) { return walk_of(c.text(n), c.query, c.route); }});
    }
  }
}

// ---- hashing: names that collide under std::hash

// Interning n names that std::hash sends to one value (16 bytes each): under the
// name table's keyed index they cost what as many random names cost; the same
// names in a map under std::hash, for contrast, cost time growing with n.
void add_hash_flooding_entries(std::vector<Entry>& out) {
  out.push_back({"hash: colliding names into a name table", {160'000, 1'600'000, 16'000'000}, [](std::size_t n) {
                   auto keys = std::make_shared<std::vector<std::string>>(nilvo::testing::colliding_keys(n / 16));
                   return Prepared{n, [keys] {
                                     nilvo::NameTable table = nilvo::name_table_new();
                                     for (const std::string& key : *keys) nilvo::name_table_intern(table, key);
                                     return std::to_string(table.names.size()) + " names";
                                   }};
                 }});
  out.push_back({"hash: as many random names into a name table", {160'000, 1'600'000, 16'000'000}, [](std::size_t n) {
                   auto keys = std::make_shared<std::vector<std::string>>();
                   std::uint64_t state = 0x9E3779B97F4A7C15ull;
                   for (std::size_t i = 0; i < n / 16; ++i) {
                     std::string key(16, '\0');
                     for (char& c : key) c = static_cast<char>((state = state * 6364136223846793005ull + 1) >> 56);
                     keys->push_back(std::move(key));
                   }
                   return Prepared{n, [keys] {
                                     nilvo::NameTable table = nilvo::name_table_new();
                                     for (const std::string& key : *keys) nilvo::name_table_intern(table, key);
                                     return std::to_string(table.names.size()) + " names";
                                   }};
                 }});
  out.push_back({"hash: the same names under std::hash", {80'000, 160'000, 320'000}, [](std::size_t n) {
                   auto keys = std::make_shared<std::vector<std::string>>(nilvo::testing::colliding_keys(n / 16));
                   return Prepared{n, [keys] {
                                     std::unordered_map<std::string, std::size_t> map;
                                     for (const std::string& key : *keys) map.emplace(key, map.size());
                                     return std::to_string(map.size()) + " names";
                                   }};
                 }});
}

// ---- predicates: the cost per candidate node of a comparison

// A query's rows from an opened document, as the best of the runs so far per
// candidate the predicate is asked about; `fast_paths` off shows the general
// route beside the shortcuts.
Prepared predicate_of(std::string text, std::string format, std::string query, std::size_t candidates,
                      bool fast_paths) {
  auto shared_text = std::make_shared<std::string>(std::move(text));
  auto document = nilvo::open_text(*shared_text, format);
  if (!document) std::abort();
  auto doc = std::make_shared<nilvo::HostDocument>(std::move(*document));
  auto best = std::make_shared<double>(1e300);
  return {shared_text->size(), [shared_text, doc, query, candidates, fast_paths, best] {
            const std::size_t allocated_before = allocated_bytes;
            const auto start = std::chrono::steady_clock::now();
            nilvo::RunSettings settings;
            settings.fast_paths = fast_paths;
            auto prepared = nilvo::parse_query_for_source(query, {}, doc->adapter(), settings);
            if (!prepared) return prepared.error().display();
            auto outcome = nilvo::execute_query_on_source(*prepared, doc->adapter(), settings);
            if (!outcome) return outcome.error().display();
            std::size_t results = 0;
            if (const auto* nodes = std::get_if<nilvo::NodeRows>(&outcome->rows)) results = nodes->nodes.size();
            if (const auto* values = std::get_if<nilvo::ValueRows>(&outcome->rows)) results = values->values.size();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            *best = std::min(*best, took.count());
            const double n = static_cast<double>(candidates);
            char line[200];
            std::snprintf(line, sizeof line, "%zu candidates, %zu kept, %.0f ns/candidate, %.0f B/candidate allocated",
                          candidates, results, *best * 1e9 / n,
                          static_cast<double>(allocated_bytes - allocated_before) / n);
            return std::string(line);
          }};
}

void add_predicate_entries(std::vector<Entry>& out) {
  struct PredicateCase {
    const char* name;
    const char* format;
    const char* query;
  };
  // 24,300 performances (ten citm_catalogs), four prices each; a sales table
  // of about a million rows.
  static const PredicateCase cases[] = {
      {"pred: catalog amount > 1e9", "json", "/performances/*/prices/*[::amount > 1000000000]"},
      {"pred: catalog amount >= 10000", "json", "/performances/*/prices/*[::amount >= 10000]"},
      {"pred: catalog amount = 'none'", "json", "/performances/*/prices/*[::amount = \"none\"]"},
      {"pred: csv price > 100, name", "csv", "//row[::price > 100]::name"},
  };
  static std::vector<std::string> names;
  names.reserve(std::size(cases) * 2);
  for (const PredicateCase& c : cases) {
    for (bool fast : {true, false}) {
      names.push_back(std::string(c.name) + (fast ? " [fast]" : " [general]"));
      const bool csv = std::string_view(c.format) == "csv";
      out.push_back({names.back().c_str(), {csv ? std::size_t{50'000'000} : std::size_t{24'300}},
                     [&c, fast, csv](std::size_t n) {
                       if (!csv) return predicate_of(catalog_text(n), c.format, c.query, n * 4, fast);
                       std::string text = sales_csv(n);
                       const auto rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
                       return predicate_of(std::move(text), c.format, c.query, rows, fast);
                     }});
    }
  }
}

// `items` JSON texts of instants a minute apart from 2024-01-01T00:00:00Z.
std::string instant_texts_json(std::size_t items) {
  std::string out = "[";
  char text[40];
  for (std::size_t i = 0; i < items; ++i) {
    const std::size_t minutes = i % (28 * 24 * 60);
    std::snprintf(text, sizeof text, "%s\"2024-%02zu-%02zuT%02zu:%02zu:00Z\"", i ? ", " : "", 1 + i / (28 * 24 * 60) % 12,
                  1 + minutes / (24 * 60), minutes / 60 % 24, minutes % 60);
    out += text;
  }
  return out + "]";
}

// A text literal against instant candidates: the literal's reading is taken
// once, not per candidate.
void add_literal_reading_entries(std::vector<Entry>& out) {
  out.push_back({"pred: instant > text literal [fast]", {100'000}, [](std::size_t n) {
                   return predicate_of(instant_texts_json(n), "json",
                                       "/*:: | datetime | [$_ > \"2024-01-15T00:00:00Z\"]", n, true);
                 }});
}

// A query of `stages` pipeline stages, reflected as an arbor, walked and
// located: reflection is one pass into one node list, a walk of every stage
// reads each node once, and a node's path costs its depth, so all three stay
// flat per byte as the pipeline grows.
std::string long_pipeline(std::size_t stages) {
  std::string text = "/a/b";
  for (std::size_t i = 0; i < stages; ++i) text += i % 2 == 0 ? " | .t" : " | count";
  return text;
}

void add_arbor_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> stages = {1'000, 10'000, 100'000};
  out.push_back({"arbor: reflect a long pipeline", stages, [](std::size_t n) {
                   auto text = std::make_shared<std::string>(long_pipeline(n));
                   return Prepared{text->size(), [text] {
                                     auto arbor = nilvo::query_arbor_from_text(*text);
                                     if (!arbor) return arbor.error().display();
                                     return std::to_string(arbor->nodes.size()) + " nodes";
                                   }};
                 }});
  out.push_back({"arbor: walk every stage", stages, [](std::size_t n) {
                   const std::string text = long_pipeline(n);
                   auto arbor = nilvo::query_arbor_from_text(text);
                   if (!arbor) return Prepared{text.size(), [message = arbor.error().display()] { return message; }};
                   auto source = std::make_shared<const nilvo::QueryArborAdapter>(std::move(*arbor));
                   return Prepared{text.size(), [source] {
                                     auto lexed = nilvo::lex_query("/query/pipeline/*::name");
                                     auto query = nilvo::parse_query(lexed->tokens, lexed->spans, {}, nullptr);
                                     if (!query) return query.error().display();
                                     const nilvo::ResultRows rows = nilvo::run_query(*query, *source, nilvo::RunSettings{});
                                     const auto* values = std::get_if<nilvo::ValueRows>(&rows);
                                     if (values == nullptr) return std::string("no values");
                                     return std::to_string(values->values.size()) + " stage names";
                                   }};
                 }});  out.push_back({"arbor: locate every stage", stages, [](std::size_t n) {
                   const std::string text = long_pipeline(n);
                   auto arbor = nilvo::query_arbor_from_text(text);
                   if (!arbor) return Prepared{text.size(), [message = arbor.error().display()] { return message; }};
                   auto held = std::make_shared<const nilvo::QueryArbor>(std::move(*arbor));
                   return Prepared{text.size(), [held] {
                                     const nilvo::ArborSiblingPlaces places = nilvo::arbor_sibling_places(*held);
                                     std::size_t bytes = 0;
                                     for (nilvo::NodeId node = 0; node < held->nodes.size(); ++node) {
                                       bytes += nilvo::arbor_node_path(*held, node, places).size();
                                     }
                                     return std::to_string(bytes) + " bytes of paths";
                                   }};
                 }});
}

// ---- reference hops: one scope walk per run, however many context nodes ----

// `n` orders, each naming one of `n` users by id: a join of n by n.
std::string orders_and_users(std::size_t n) {
  std::string text = "{\"u\": [";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    text += "{\"id\": " + std::to_string(i) + "}";
  }
  text += "], \"o\": [";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    text += "{\"uid\": " + std::to_string((i * 7919) % n) + "}";
  }
  return text + "]}";
}

// A flat scope of `n` nodes under node 0, node i holding "id" = i mod 100.
class FlatScope final : public nilvo::Adapter {
 public:
  explicit FlatScope(std::size_t n) : n_(n) {}
  std::vector<nilvo::NodeId> children(nilvo::NodeId node) const override {
    std::vector<nilvo::NodeId> ids;
    if (node != 0) return ids;
    for (std::size_t i = 1; i <= n_; ++i) ids.push_back(i);
    return ids;
  }
  std::optional<std::string> name(nilvo::NodeId) const override { return std::nullopt; }
  std::optional<nilvo::NodeId> parent(nilvo::NodeId node) const override {
    return node == 0 ? std::nullopt : std::optional<nilvo::NodeId>(0);
  }
  std::optional<nilvo::Value> property(nilvo::NodeId node, std::string_view name) const override {
    if (node == 0 || name != "id") return std::nullopt;
    return nilvo::Value::integer(static_cast<std::int64_t>(node % 100));
  }

 private:
  std::size_t n_;
};

// One probe per scope node, through the scope memo's value index (one read
// per node, then a hash probe each) or by reading every node per probe: the
// index stays linear where the scan is quadratic.
void add_value_index_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> counts = {1'000, 10'000};
  out.push_back({"memo: value index, a probe per node", counts, [](std::size_t n) {
                   auto source = std::make_shared<FlatScope>(n);
                   return Prepared{n, [source, n] {
                                     const nilvo::ScopeMemo memo(source->children(0));
                                     std::size_t found = 0;
                                     for (std::size_t i = 0; i < n; ++i) {
                                       const auto id = static_cast<std::int64_t>(i % 100);
                                       const nilvo::Value sought = nilvo::Value::integer(id);
                                       found += nilvo::build_value_index(*source, memo, "id", sought).size();
                                     }
                                     return std::to_string(found) + " candidates";
                                   }};
                 }});
  out.push_back({"memo: plain scan, a probe per node", counts, [](std::size_t n) {
                   auto source = std::make_shared<FlatScope>(n);
                   return Prepared{n, [source, n] {
                                     const std::vector<nilvo::NodeId> nodes = source->children(0);
                                     std::size_t found = 0;
                                     for (std::size_t i = 0; i < n; ++i) {
                                       const auto id = static_cast<std::int64_t>(i % 100);
                                       const std::optional<std::string> sought =
                                           nilvo::index_key_text(nilvo::Value::integer(id));
                                       for (nilvo::NodeId node : nodes) {
                                         const std::optional<nilvo::Value> held = source->property(node, "id");
                                         if (held && nilvo::index_key_text(*held) == sought) ++found;
                                       }
                                     }
                                     return std::to_string(found) + " candidates";
                                   }};
                 }});
}

void add_reference_hop_entries(std::vector<Entry>& out) {
  const std::vector<std::size_t> counts = {1'000, 10'000};
  out.push_back({"=>: orders by user id over a scope", counts, [](std::size_t n) {
                   return query_of(orders_and_users(n), "json", "/o/*::uid=>(/u/*::id)");
                 }});
  out.push_back({"=>: orders by user id over the whole arbor", counts, [](std::size_t n) {
                   return query_of(orders_and_users(n), "json", "/o/*::uid=>(::id)");
                 }});
  out.push_back({"\\\\: every ancestor of every order", counts, [](std::size_t n) {
                   return query_of(orders_and_users(n), "json", "/o/*/uid\\\\*");
                 }});
  out.push_back({">>: following siblings of the first orders", {1'000}, [](std::size_t n) {
                   return query_of(orders_and_users(n), "json", "/o/*>>?*");
                 }});
}

// Operands whose work follows the query: a range's values (counted first,
// reserved once) and a table literal's rows (each cell evaluated and typed
// once); the size column is the count of values or rows.
void add_operand_entries(std::vector<Entry>& out) {
  out.push_back({"operand: range values", {10'000, 1'000'000, 16'777'216}, [](std::size_t n) {
                   Prepared prepared = query_of("{}", "json", "= (1.." + std::to_string(n) + ")[-1]");
                   prepared.bytes = n;
                   return prepared;
                 }});
  out.push_back({"operand: table literal rows", {1'000, 10'000, 100'000}, [](std::size_t n) {
                   std::string query = "= #(@(a; b; c)";
                   for (std::size_t i = 0; i < n; ++i) query += "; %(" + std::to_string(i) + "; \"x\"; c = 2.5)";
                   query += ")[-1; 1]";
                   Prepared prepared = query_of("{}", "json", std::move(query));
                   prepared.bytes = n;
                   return prepared;
                 }});
}

// A square array of n×n integers.
nilvo::Value integer_square(std::size_t n) {
  nilvo::TableData table;
  table.rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<nilvo::Value> row;
    row.reserve(n);
    for (std::size_t j = 0; j < n; ++j) row.push_back(nilvo::Value::integer(static_cast<std::int64_t>(i + j)));
    table.rows.push_back(std::move(row));
  }
  return nilvo::table_value(std::move(table));
}

void add_arithmetic_entries(std::vector<Entry>& out) {
  // Linear in the cells: the size is the cell count.
  out.push_back({"arith: square array plus a scalar", {100, 300, 1'000}, [](std::size_t n) {
                   auto table = std::make_shared<nilvo::Value>(integer_square(n));
                   return Prepared{n * n, [table] {
                                     const auto r = nilvo::apply_arithmetic(nilvo::ArithOp::Add, *table, nilvo::Value::integer(1),
                                                                     nilvo::standard_unit_resolver());
                                     return r ? std::to_string(r->as_table().rows.size()) + " rows" : r.error();
                                   }};
                 }});
  // r·c·k multiply-adds: the size is n^3.
  out.push_back({"arith: square matrix product", {25, 50, 100}, [](std::size_t n) {
                   auto table = std::make_shared<nilvo::Value>(integer_square(n));
                   return Prepared{n * n * n, [table] {
                                     const auto r = nilvo::apply_arithmetic(nilvo::ArithOp::Times, *table, *table,
                                                                     nilvo::standard_unit_resolver());
                                     return r ? std::to_string(r->as_table().rows.size()) + " rows" : r.error();
                                   }};
                 }});
}

// ---- relational: references over a lazy model ---------------------------------

// Customers keyed by id and n orders referring to them, read through readers
// that count their calls; the size column is the number of orders.
struct RelationalShop {
  std::vector<nilvo::FetchedRow> customers;
  std::vector<nilvo::FetchedRow> orders;
  std::unordered_map<std::string, std::size_t> customer_at;  // the source's own key index
  std::size_t whole_reads = 0;
  std::size_t keyed_reads = 0;
};

std::shared_ptr<RelationalShop> relational_shop(std::size_t n) {
  auto shop = std::make_shared<RelationalShop>();
  const std::size_t people = std::max<std::size_t>(1, n / 10);
  for (std::size_t i = 0; i < people; ++i) {
    shop->customers.push_back({std::nullopt, {nilvo::Value::integer(static_cast<std::int64_t>(i))}});
    shop->customer_at.emplace(std::to_string(i), i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    shop->orders.push_back({std::nullopt,
                            {nilvo::Value::integer(static_cast<std::int64_t>(i)),
                             nilvo::Value::integer(static_cast<std::int64_t>((i * 7919) % people))}});
  }
  return shop;
}

nilvo::RelationalAdapter relational_source(const std::shared_ptr<RelationalShop>& shop) {
  using namespace nilvo;
  std::vector<TableSchema> schemas = {
      TableSchema{0, "customers", {"id"}, {}},
      TableSchema{0, "orders", {"id", "customer"}, {KeyReference{"customers", 1, ""}}},
  };
  auto table_of = [shop](std::size_t table) -> const std::vector<FetchedRow>& {
    return table == 0 ? shop->customers : shop->orders;
  };
  RowReader whole = [shop, table_of](std::size_t table, const TableRecord&, nilvo::ReadBound&) -> RowsOrError {
    ++shop->whole_reads;
    return table_of(table);
  };
  FilteredReader keyed = [shop, table_of](std::size_t table, const TableRecord&, bool by_column, std::uint64_t column,
                                          std::span<const Value> values) -> RowsOrError {
    ++shop->keyed_reads;
    std::vector<FetchedRow> out;
    if (table == 0 && !by_column) {
      for (const Value& v : values) {
        if (auto hit = shop->customer_at.find(display_text(v)); hit != shop->customer_at.end()) {
          out.push_back(shop->customers[hit->second]);
        }
      }
      return out;
    }
    std::unordered_map<std::string, bool> wanted;
    for (const Value& v : values) wanted.emplace(display_text(v), true);
    for (const FetchedRow& row : table_of(table)) {
      if (wanted.contains(display_text(row.cells[by_column ? column : 0]))) out.push_back(row);
    }
    return out;
  };
  auto model = new_lazy_relational_model(std::move(schemas), std::move(whole), max_mounted_table_number);
  return RelationalAdapter(set_filtered_read_source(std::move(*model), std::move(keyed)), RelationalAnswers{});
}

void add_relational_entries(std::vector<Entry>& out) {
  // Every order follows its customer: one whole read of orders, then lookups by
  // key pushed down until the budget is spent, then one whole read of customers.
  out.push_back({"relational: follow every order's customer", {10'000, 100'000}, [](std::size_t n) {
                   auto shop = relational_shop(n);
                   return Prepared{n, [shop] {
                                     shop->whole_reads = shop->keyed_reads = 0;
                                     nilvo::RelationalAdapter source = relational_source(shop);
                                     std::size_t found = 0;
                                     for (nilvo::NodeId order : source.children(nilvo::table_node_id(1))) {
                                       found += source.resolve(order, "customer", std::nullopt).has_value();
                                     }
                                     return std::to_string(found) + " resolved, " +
                                            std::to_string(shop->keyed_reads) + " keyed reads, " +
                                            std::to_string(shop->whole_reads) + " whole reads";
                                   }};
                 }});
  // The same after a prefetch of the whole frontier: keyed reads of 400 values.
  out.push_back({"relational: prefetched customers", {10'000, 100'000}, [](std::size_t n) {
                   auto shop = relational_shop(n);
                   return Prepared{n, [shop] {
                                     shop->whole_reads = shop->keyed_reads = 0;
                                     nilvo::RelationalAdapter source = relational_source(shop);
                                     const std::vector<nilvo::NodeId> orders = source.children(nilvo::table_node_id(1));
                                     source.prefetch(orders, nilvo::LinkDirection::outgoing);
                                     std::size_t found = 0;
                                     for (nilvo::NodeId order : orders) {
                                       found += source.resolve(order, "customer", std::nullopt).has_value();
                                     }
                                     return std::to_string(found) + " resolved, " +
                                            std::to_string(shop->keyed_reads) + " keyed reads, " +
                                            std::to_string(shop->whole_reads) + " whole reads";
                                   }};
                 }});
}

// ---- SQLite: whole reads and key lookups ---------------------------------------

// A database of one table of n rows (id INTEGER PRIMARY KEY, name), written once.
std::string sqlite_bench_database(std::size_t n) {
  const std::string path = bench_scratch_path("rows-" + std::to_string(n) + ".db");
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string script =
      "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM c WHERE i < " + std::to_string(n) + ") INSERT INTO t SELECT i, 'name ' || i FROM c;";
  sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

// n lookups by key spread over table t's 100,000 rows; how many were found.
std::string key_lookups(nilvo::RelationalModel& model, std::size_t n) {
  std::size_t found = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto key = nilvo::Value::integer(static_cast<std::int64_t>(1 + k * 7 % 100'000));
    found += nilvo::find_row_by_key(model, "t", "", key).has_value();
  }
  return std::to_string(found) + " found";
}

void add_sqlite_entries(std::vector<Entry>& out) {
  // The open (one listing, two pragmas) and one whole read; the size is the rows.
  out.push_back({"sqlite: whole table read", {100'000, 1'000'000}, [](std::size_t n) {
                   const std::string path = sqlite_bench_database(n);
                   return Prepared{n, [path] {
                                     auto source = nilvo::open_sqlite_source(path);
                                     if (!source) return nilvo::chain_text(source.error());
                                     return std::to_string((*source)->children(nilvo::table_node_id(0)).size()) +
                                            " rows";
                                   }};
                 }});
  // 10,000 lookups by key on a table not read yet: the first 64 are keyed reads,
  // then the table is read whole once and the rest answer from its index.
  out.push_back({"sqlite: key lookups on an unread table", {10'000}, [](std::size_t n) {
                   const std::string path = sqlite_bench_database(100'000);
                   return Prepared{n, [path, n] {
                                     auto source = nilvo::open_sqlite_source(path);
                                     if (!source) return nilvo::chain_text(source.error());
                                     return key_lookups((*source)->model(), n);
                                   }};
                 }});
}

// Against a server started on loopback for the run (the tests' own), or
// skipped with the reason when none can start. The open costs one listing and
// three statements per table; a table is read by one statement, row by row.
void add_postgres_entries(std::vector<Entry>& out) {
  static std::unique_ptr<nilvo::testing::PostgresServer> server;
  auto database = [](std::size_t n) -> std::string {
    if (!server) server = std::make_unique<nilvo::testing::PostgresServer>();
    if (!server->running()) return "";
    const std::string name = "bench_" + std::to_string(n);
    const std::string failed = server->database(
        name, "CREATE TABLE t(id integer PRIMARY KEY, v text); INSERT INTO t SELECT i, md5(i::text) FROM "
              "generate_series(1, " + std::to_string(n) + ") i;");
    return failed.empty() || failed.find("already exists") != std::string::npos ? name : "";
  };
  auto skipped = [] { return std::string("skipped: no server: ") + (server ? server->failure() : ""); };
  out.push_back({"postgres: whole table read", {100'000, 1'000'000}, [database, skipped](std::size_t n) {
                   const std::string name = database(n);
                   if (name.empty()) return Prepared{n, skipped};
                   const std::string target = server->uri(name);
                   return Prepared{n, [target] {
                                     auto source = nilvo::open_postgres_source(target);
                                     if (!source) return nilvo::chain_text(source.error());
                                     return std::to_string((*source)->children(nilvo::table_node_id(0)).size()) +
                                            " rows";
                                   }};
                 }});
  // 10,000 lookups by key on a table not read yet: 64 keyed reads, then one whole read.
  out.push_back({"postgres: key lookups on an unread table", {10'000}, [database, skipped](std::size_t n) {
                   const std::string name = database(100'000);
                   if (name.empty()) return Prepared{n, skipped};
                   const std::string target = server->uri(name);
                   return Prepared{n, [target, n] {
                                     auto source = nilvo::open_postgres_source(target);
                                     if (!source) return nilvo::chain_text(source.error());
                                     return key_lookups((*source)->model(), n);
                                   }};
                 }});
}

// Node ids 1..n: as a chain, node i the one child of node i - 1; as a wide
// tree, every node a child of the root 0. Each node is "a"; a leaf's text is 1.
class ShapedTree : public nilvo::Adapter {
 public:
  ShapedTree(std::size_t n, bool chain) : n_(n), chain_(chain) {}
  std::vector<nilvo::NodeId> children(nilvo::NodeId node) const override {
    if (chain_) return node < n_ ? std::vector<nilvo::NodeId>{node + 1} : std::vector<nilvo::NodeId>{};
    std::vector<nilvo::NodeId> all;
    if (node == 0) {
      all.reserve(n_);
      for (std::size_t i = 1; i <= n_; ++i) all.push_back(i);
    }
    return all;
  }
  std::optional<std::string> name(nilvo::NodeId node) const override {
    return node == 0 ? std::nullopt : std::optional<std::string>("a");
  }
  std::optional<nilvo::NodeId> parent(nilvo::NodeId node) const override {
    if (node == 0 || node > n_) return std::nullopt;
    return chain_ ? node - 1 : 0;
  }
  std::optional<nilvo::Value> default_value(nilvo::NodeId) const override { return nilvo::Value::integer(1); }

 private:
  std::size_t n_;
  bool chain_;
};

void add_subtree_entries(std::vector<Entry>& out) {
  // The three subtree walks over a chain n deep and a root with n children:
  // linear in n either way. The size is the node count.
  for (const bool chain : {true, false}) {
    for (const int walk : {0, 1, 2}) {
      static const char* const names[2][3] = {
          {"serialize: wide tree as value", "serialize: wide tree as json", "serialize: wide tree as markup"},
          {"serialize: deep chain as value", "serialize: deep chain as json", "serialize: deep chain as markup"}};
      out.push_back({names[chain ? 1 : 0][walk], {10'000, 100'000, 1'000'000}, [chain, walk](std::size_t n) {
                       auto tree = std::make_shared<ShapedTree>(n, chain);
                       return Prepared{n, [tree, walk] {
                                         nilvo::push_run_frame(nilvo::RunSettings{});
                                         std::size_t size = 0;
                                         if (walk == 0) {
                                           size = nilvo::value_to_json(nilvo::serialize_node_value(*tree, 0)).size();
                                         } else if (walk == 1) {
                                           size = nilvo::serialize_node_json(*tree, 0).size();
                                         } else {
                                           size = nilvo::serialize_node_markup(*tree, 0, "r").size();
                                         }
                                         nilvo::pop_run_frame();
                                         return std::to_string(size) + " bytes";
                                       }};
                     }});
    }
  }
}

// ---- workbooks: a whole sheet read at open ---------------------------------

// One sheet of `cells` cells, ten columns: a header, then rows of a shared
// string, a date and eight numbers.
std::string workbook_bytes(std::size_t cells, bool ods) {
  const std::size_t rows = std::max<std::size_t>(2, cells / 10);
  std::string data;
  if (ods) {
    data += "<table:table-row>";
    for (int c = 0; c < 10; ++c)
      data += "<table:table-cell office:value-type=\"string\"><text:p>col" + std::to_string(c) + "</text:p></table:table-cell>";
    data += "</table:table-row>";
    for (std::size_t r = 1; r < rows; ++r) {
      data += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>name" + std::to_string(r % 97) +
              "</text:p></table:table-cell><table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01\"/>";
      for (int c = 2; c < 10; ++c)
        data += "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(r * c) + ".5\"/>";
      data += "</table:table-row>";
    }
    return nilvo::testing::zip_bytes(nilvo::testing::ods_members({{"Data", data}}));
  }
  std::vector<std::string> strings;
  for (int c = 0; c < 10; ++c) strings.push_back("col" + std::to_string(c));
  for (int k = 0; k < 97; ++k) strings.push_back("name" + std::to_string(k));
  data += "<row r=\"1\">";
  for (int c = 0; c < 10; ++c) data += "<c t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  data += "</row>";
  for (std::size_t r = 1; r < rows; ++r) {
    data += "<row r=\"" + std::to_string(r + 1) + "\"><c t=\"s\"><v>" + std::to_string(10 + r % 97) +
            "</v></c><c s=\"1\"><v>45292</v></c>";
    for (int c = 2; c < 10; ++c) data += "<c><v>" + std::to_string(r * c) + ".5</v></c>";
    data += "</row>";
  }
  return nilvo::testing::zip_bytes(nilvo::testing::xlsx_members({{"Data", data}}, strings));
}

// Open reads every cell into the model: time per cell stays flat from 50,000
// to 500,000 cells, peak memory about the model and one sheet.
// The same sheet as a legacy or a binary workbook: strings from the shared
// strings, a date under the date format and eight numbers.
std::string binary_workbook_bytes(std::size_t cells, bool legacy) {
  namespace t = nilvo::testing;
  const std::size_t rows = std::max<std::size_t>(2, cells / 10);
  std::vector<std::u16string> strings;
  auto u16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  for (int c = 0; c < 10; ++c) strings.push_back(u16("col" + std::to_string(c)));
  for (int k = 0; k < 97; ++k) strings.push_back(u16("name" + std::to_string(k)));
  std::string data;
  if (legacy) {
    for (int c = 0; c < 10; ++c) data += t::cell_labelsst(0, c, c);
    for (std::size_t r = 1; r < rows; ++r) {
      const auto row = static_cast<std::uint16_t>(r);
      data += t::cell_labelsst(row, 0, 10 + r % 97) + t::cell_number(row, 1, 45292, 1);
      for (int c = 2; c < 10; ++c) data += t::cell_number(row, c, r * c + 0.5);
    }
    return t::xls_file(t::workbook_stream({{"Data", data}}, t::sst(strings)));
  }
  auto isst = [](std::uint32_t col, std::uint32_t index) { return t::brt_cell(7, col, t::u32(index)); };
  data += t::brt_row(0);
  for (std::uint32_t c = 0; c < 10; ++c) data += isst(c, c);
  for (std::size_t r = 1; r < rows; ++r) {
    data += t::brt_row(static_cast<std::uint32_t>(r)) + isst(0, 10 + r % 97) + t::brt_cell(5, 1, t::f64(45292), 1);
    for (std::uint32_t c = 2; c < 10; ++c) data += t::brt_cell(5, c, t::f64(r * c + 0.5));
  }
  return t::zip_bytes(t::xlsb_members({{"Data", data}}, strings));
}

void add_workbook_entries(std::vector<Entry>& out) {
  out.push_back({"open_workbooks: xlsx", {50'000, 500'000}, [](std::size_t n) {
                   return open_file_of("book.xlsx", workbook_bytes(n, false));
                 }});
  out.push_back({"open_workbooks: ods", {50'000, 500'000}, [](std::size_t n) {
                   return open_file_of("book.ods", workbook_bytes(n, true));
                 }});
  out.push_back({"open_workbooks: xls", {50'000, 500'000}, [](std::size_t n) {
                   return open_file_of("book.xls", binary_workbook_bytes(n, true));
                 }});
  // The opener routes xlsx names to workbooks; the reader finds the binary
  // parts by its fallback order.
  out.push_back({"open_workbooks: xlsb", {50'000, 500'000}, [](std::size_t n) {
                   return open_file_of("BOOK.XLSX", binary_workbook_bytes(n, false));
                 }});
}

void add_collector_entries(std::vector<Entry>& out) {
  // As many properties as child labels, half of them shared: linear in the count.
  out.push_back({"collect: properties against child labels", {10'000, 100'000, 1'000'000}, [](std::size_t n) {
                   auto labels = std::make_shared<std::vector<std::optional<std::string>>>();
                   auto properties = std::make_shared<nilvo::Fields>();
                   labels->reserve(n);
                   properties->reserve(n);
                   for (std::size_t i = 0; i < n; ++i) {
                     labels->push_back(i % 3 == 0 ? std::nullopt : std::optional<std::string>("c" + std::to_string(i)));
                     properties->push_back(nilvo::Field{"c" + std::to_string(2 * i), nilvo::Value::integer(1)});
                   }
                   return Prepared{n, [labels, properties] {
                                     nilvo::Fields kept = *properties;
                                     nilvo::drop_child_named_properties(kept, *labels);
                                     return std::to_string(kept.size()) + " kept";
                                   }};
                 }});
  // Sentences of a long text: the size is its bytes.
  out.push_back({"collect: sentences of a text", {100'000, 1'000'000}, [](std::size_t n) {
                   auto text = std::make_shared<std::string>();
                   while (text->size() < n) *text += "The cat sat on the mat. Did it? ";
                   return Prepared{text->size(), [text] {
                                     return std::to_string(nilvo::collect_sentences(*text).size()) + " sentences";
                                   }};
                 }});
}

// An aggregate that answers every input again, reordered (as a sort does):
// each result finds the sample of its first equal input through one index, so
// the time per input stays flat where a scan per result would grow tenfold.
void add_builder_entries(std::vector<Entry>& out) {
  out.push_back({"builders: aggregate results by first input", {1'000, 10'000, 100'000}, [](std::size_t n) {
                   auto inputs = std::make_shared<std::vector<nilvo::Value>>();
                   auto samples = std::make_shared<std::vector<nilvo::NodeSample>>();
                   inputs->reserve(n);
                   samples->reserve(n);
                   for (std::size_t i = 0; i < n; ++i) {
                     // Half the values twice: the first of each pair is the one found.
                     inputs->push_back(i % 2 == 0 ? nilvo::Value::integer(static_cast<std::int64_t>(i / 2))
                                                  : nilvo::Value::text("w" + std::to_string(i / 2)));
                     nilvo::NodeSample sample;
                     sample.note(nilvo::NodeRef{static_cast<nilvo::NodeId>(i + 1), 1});
                     samples->push_back(sample);
                   }
                   return Prepared{n, [inputs, samples] {
                                     std::vector<nilvo::Value> results(inputs->rbegin(), inputs->rend());
                                     const std::vector<nilvo::Capsa> capsae = nilvo::capsae_of_aggregate_results(
                                         std::move(results), *inputs, *samples, nilvo::NodeSample{}, {}, 0);
                                     return std::to_string(capsae.size()) + " capsae, last from node " +
                                            std::to_string(capsae.back().nodes.sample.refs()[0].node);
                                   }};
                 }});
  // The same results without inputs (every one takes the default sample): what
  // building the capsae costs apart from finding the inputs.
  out.push_back({"builders: aggregate results, no inputs", {1'000, 10'000, 100'000}, [](std::size_t n) {
                   auto values = std::make_shared<std::vector<nilvo::Value>>();
                   values->reserve(n);
                   for (std::size_t i = 0; i < n; ++i) values->push_back(nilvo::Value::integer(static_cast<std::int64_t>(i)));
                   nilvo::NodeSample whole;
                   whole.note(nilvo::NodeRef{1, 1});
                   return Prepared{n, [values, whole] {
                                     const std::vector<nilvo::Capsa> capsae =
                                         nilvo::capsae_of_aggregate_results(*values, {}, {}, whole, {}, 0);
                                     return std::to_string(capsae.size()) + " capsae";
                                   }};
                 }});
}

// ---- the text model --------------------------------------------------------

// Building a model from a reader's events, with the resident bytes it keeps
// per byte of its text; time and memory linear in events and text.
Prepared text_model_build_of(nilvo::ReaderDocument events, std::size_t text_bytes) {
  auto shared = std::make_shared<nilvo::ReaderDocument>(std::move(events));
  return {text_bytes, [shared, text_bytes] {
            nilvo::ReaderDocument copy = *shared;
            const std::size_t before = resident_bytes();
            const nilvo::TextModel model = nilvo::build_text_model(std::move(copy));
            const double kept = static_cast<double>(resident_bytes() - before);
            char line[160];
            std::snprintf(line, sizeof line, "%zu blocks, text buffer %zu bytes, %.2f x the text",
                          model.blocks.size(), model.text_buffer.size(), kept / static_cast<double>(text_bytes));
            return std::string(line);
          }};
}

// A treebank of `tokens` words in sentences of ten; with `openers`, that many
// "Entity" openers spread over it and never closed.
std::string treebank_of(std::size_t tokens, std::size_t openers) {
  std::string text;
  text.reserve(tokens * 48);
  const std::size_t every = openers == 0 ? 0 : std::max<std::size_t>(1, tokens / openers);
  for (std::size_t i = 0; i < tokens; ++i) {
    const std::size_t id = i % 10 + 1;
    if (id == 1) text += "# sent_id = " + std::to_string(i / 10 + 1) + "\n";
    text += std::to_string(id) + "\tword" + std::to_string(i % 997) + "\tlemma\tNOUN\t_\tNumber=Sing\t" +
            std::to_string(id == 1 ? 0 : 1) + "\tdep\t_\t";
    text += every != 0 && i % every == 0 && i / every < openers ? "Entity=(e" + std::to_string(i) + "-x-1" : "_";
    text += "\n";
    if (id == 10) text += "\n";
  }
  return text;
}

Prepared conllu_read_of(std::string text) {
  auto shared = std::make_shared<std::string>(std::move(text));
  return Prepared{shared->size(), [shared] {
                    auto model = nilvo::read_conllu_corpus_text(*shared);
                    if (!model) return model.error();
                    return "read, " + std::to_string(model->tokens.size()) + " tokens, " +
                           std::to_string(model->mention_table.size()) + " mentions";
                  }};
}

// Linear in tokens; the never-closed openers keep memory linear too (mentions are ranges).
void add_conllu_entries(std::vector<Entry>& out) {
  out.push_back({"conllu_read: corpus-conllu treebank", {100'000, 1'000'000}, [](std::size_t n) {
                   return conllu_read_of(treebank_of(n, 0));
                 }});
  out.push_back({"conllu_read: never-closed Entity openers", {100'000}, [](std::size_t n) {
                   return conllu_read_of(treebank_of(n, 10'000));
                 }});
}

// Positions and lower-case forms of every token of one long paragraph (linear
// through the per-block character table), and "cite" of every sentence of a
// document with `n` milestones (one binary search each).
void add_text_property_entries(std::vector<Entry>& out) {
  auto one_paragraph = [](std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) text += "\u00C9t\u00E9 word ΟΔΟΣ 42, more. ";
    return text;
  };
  static constexpr std::pair<const char*, const char*> kReads[] = {
      {"text_props: at of every token", "//token::::at @| count"},
      {"text_props: end of every token", "//token::::end @| count"},
      {"text_props: lower of every token", "//token::lower @| count"},
  };
  for (const auto& [label, query] : kReads)
    out.push_back({label, {1'000'000, 10'000'000}, [one_paragraph, query = std::string(query)](std::size_t n) {
                     return query_of(one_paragraph(n), "corpus", query);
                   }});
  out.push_back({"text_props: cite of every sentence", {100'000}, [](std::size_t n) {
                   nilvo::ReaderDocument events;
                   std::size_t bytes = 0;
                   for (std::size_t i = 0; i < n; ++i) {
                     std::string text = "Verse " + std::to_string(i) + " stands here. It ends.";
                     bytes += text.size();
                     events.emplace_back(nilvo::reader::Paragraph{std::move(text)});
                     events.emplace_back(nilvo::reader::Milestone{0, "verse", std::to_string(i)});
                   }
                   auto model = std::make_shared<nilvo::TextModel>(nilvo::build_text_model(std::move(events)));
                   nilvo::segment_text_tiers(*model);
                   return Prepared{bytes, [model] {
                                     std::size_t cited = 0;
                                     for (std::uint64_t block = 0; block < model->blocks.size(); ++block) {
                                       const auto tiers = nilvo::tiers_of(*model, block);
                                       if (!tiers) continue;
                                       for (std::uint32_t s = 0; s < tiers->sentences.size(); ++s)
                                         cited += nilvo::text_property(*model, nilvo::tier_sentence(block, s), "cite")
                                                      .has_value();
                                     }
                                     return std::to_string(cited) + " sentences cited";
                                   }};
                 }});
}

// A word of letters only for a number, so the token index answers it.
std::string letter_word(std::size_t n) {
  std::string word = "w";
  do {
    word += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n != 0);
  return word;
}

// Corpus tokens of 5,000 distinct words in sentences of ten.
std::shared_ptr<nilvo::TextModel> letter_corpus_of(std::size_t tokens) {
  std::string text;
  text.reserve(tokens * 24);
  for (std::size_t i = 0; i < tokens; ++i) {
    const std::size_t id = i % 10 + 1;
    text += std::to_string(id) + "\t" + letter_word(i * 7919 % 5000) + "\t_\t_\t_\t_\t_\t_\t_\t_\n";
    if (id == 10) text += "\n";
  }
  auto model = nilvo::read_conllu_corpus_text(text);
  return std::make_shared<nilvo::TextModel>(model ? std::move(*model) : nilvo::TextModel{});
}

// Word lookups from the token index: one build, then one probe and a short
// climb per hit; beside them one word found by reading every token's "lower".
void add_text_index_entries(std::vector<Entry>& out) {
  auto probes = [](const nilvo::TextModel& model) {
    std::size_t hits = 0;
    for (std::size_t w = 0; w < 1'000; ++w) {
      const auto found = nilvo::text_find_tokens(model, model.root, "token", "lower",
                                                 nilvo::Value::text(letter_word(w * 5)));
      hits += found ? found->size() : 0;
    }
    return std::to_string(hits) + " hits of 1000 words";
  };
  out.push_back({"text_index: 1000 word lookups with the build", {1'000'000}, [probes](std::size_t n) {
                   auto model = letter_corpus_of(n);
                   return Prepared{n, [model, probes] {
                                     model->token_index.reset();
                                     return probes(*model);
                                   }};
                 }});
  out.push_back({"text_index: 1000 word lookups, index built", {1'000'000}, [probes](std::size_t n) {
                   auto model = letter_corpus_of(n);
                   nilvo::token_index(*model);
                   return Prepared{n, [model, probes] { return probes(*model); }};
                 }});
  out.push_back({"text_index: one word by reading every token", {1'000'000}, [](std::size_t n) {
                   auto model = letter_corpus_of(n);
                   return Prepared{n, [model] {
                                     const std::string word = letter_word(0);
                                     std::size_t hits = 0;
                                     for (std::uint32_t i = 0; i < model->tokens.size(); ++i) {
                                       const auto lower =
                                           nilvo::text_property(*model, nilvo::corpus_token(i), "lower");
                                       hits += lower && lower->as_text() == word;
                                     }
                                     return std::to_string(hits) + " hits of one word";
                                   }};
                 }});
}

// Plain prose of `tokens` tokens with its CoNLL-U annotation: sentences of
// ten words and a full stop, five to a paragraph.
struct AnnotatedProse {
  std::string text;
  std::string annotation;
};

AnnotatedProse annotated_prose_of(std::size_t tokens) {
  AnnotatedProse out;
  out.text.reserve(tokens * 8);
  out.annotation.reserve(tokens * 24);
  for (std::size_t made = 0, sentence = 0; made < tokens; ++sentence) {
    if (sentence != 0) out.text += sentence % 5 == 0 ? "\n\n" : " ";
    for (std::size_t i = 1; i <= 11; ++i, ++made) {
      const std::string form = i == 11 ? "." : "word" + std::to_string((made * 7919) % 997);
      if (i > 1 && i < 11) out.text += ' ';
      out.text += form;
      out.annotation += std::to_string(i) + "\t" + form + "\t_\t_\t_\t_\t" + (i == 1 ? "0" : "1") + "\tdep\t_\t_\n";
    }
    out.annotation += "\n";
  }
  return out;
}

// The annotation laid onto the plain text it annotates. The model is copied
// on each run (aligning changes it), so the time holds a linear copy besides
// the one pass over the annotation.
void add_corpus_align_entries(std::vector<Entry>& out) {
  out.push_back({"corpus_ops: align a 1,000,000-token annotation", {100'000, 1'000'000}, [](std::size_t n) {
                   AnnotatedProse prose = annotated_prose_of(n);
                   auto model = std::make_shared<nilvo::TextModel>(nilvo::text_model_from_plain_text(prose.text));
                   auto shared = std::make_shared<std::string>(std::move(prose.annotation));
                   return Prepared{shared->size(), [model, shared] {
                                     nilvo::TextModel copy = *model;
                                     const auto done = nilvo::align_conllu_annotation(copy, *shared);
                                     if (!done) return done.error();
                                     return "aligned, " + std::to_string(copy.tokens.size()) + " tokens";
                                   }};
                 }});
}

// The corpus: route over a prose file of `tokens` tokens (about 8 bytes
// each, so 6,250,000 tokens make 50 MB): the open reads the file once and
// leaves the tiers lazy; with conllu= it also reads and aligns the annotation.
void add_corpus_route_entries(std::vector<Entry>& out) {
  auto route_entry = [](std::size_t n, bool annotated) {
    AnnotatedProse prose = annotated_prose_of(n);
    const std::string stem = bench_scratch_path("corpus-route-" + std::to_string(n));
    std::ofstream(stem + ".txt", std::ios::binary) << prose.text;
    std::ofstream(stem + ".conllu", std::ios::binary) << prose.annotation;
    const std::string target = "corpus:" + stem + ".txt" + (annotated ? "?conllu=" + stem + ".conllu" : "");
    return Prepared{annotated ? prose.text.size() + prose.annotation.size() : prose.text.size(), [target] {
                      auto opened = nilvo::open_entry(target, nilvo::OpenOptions{});
                      if (!opened) return opened.error().chain_text();
                      return "opened as " + opened->kind;
                    }};
  };
  out.push_back({"corpus_route: open n tokens of prose under corpus:", {625'000, 6'250'000},
                 [route_entry](std::size_t n) { return route_entry(n, false); }});
  out.push_back({"corpus_route: open n tokens of prose with conllu=", {100'000, 1'000'000},
                 [route_entry](std::size_t n) { return route_entry(n, true); }});
}

// A cast table of `rows` names applied to a text of `words` words: every word
// is tested once through the patterns' set, so the cost is about words times
// the longest name, not words times rows. The model is built in each run.
Prepared cast_table_of(std::size_t rows, std::size_t words) {
  const char* syllables[] = {"ka", "ri", "na", "lo", "vi", "ta", "se", "mo", "du", "pe", "ga", "zu"};
  auto name_of = [&](std::size_t i) {
    std::string name;
    for (std::size_t k = i + rows; k > 0; k /= 12) name += syllables[k % 12];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
  };
  // Most rows one-word forms, some two-word forms, some stems.
  std::string table = "id,name,form,stem\n";
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string id = "p" + std::to_string(i);
    if (i % 10 == 9) table += id + ",," + name_of(i) + " " + name_of(i + 1) + ",\n";
    else if (i % 10 == 8) table += id + ",,," + name_of(i) + "\n";
    else table += id + ",," + name_of(i) + ",\n";
  }
  const std::string path = bench_scratch_path("cast-" + std::to_string(rows) + ".csv");
  std::ofstream(path, std::ios::binary) << table;
  auto text = std::make_shared<std::string>();
  const char* plain[] = {"the", "house", "was", "quiet", "and", "all", "of", "them", "went", "out"};
  for (std::size_t i = 0; i < words; ++i) {
    // Names one after another now and then, so two-word rows match too.
    const std::size_t j = i / 7 * 31 % rows;
    *text += i % 7 == 3 ? name_of(j) : i % 7 == 4 && j % 10 == 9 ? name_of(j + 1) : std::string(plain[i % 10]);
    *text += i % 12 == 11 ? ". " : " ";
  }
  return Prepared{text->size(), [text, path] {
                    auto entries = nilvo::read_cast_table(path);
                    if (!entries) return entries.error();
                    nilvo::TextModel model = nilvo::text_model_from_plain_text(*text);
                    nilvo::segment_text_tiers(model);
                    nilvo::apply_person_cast(model, *entries);
                    return "applied, " + std::to_string(entries->size()) + " rows, " +
                           std::to_string(model.node_characters.size()) + " words marked";
                  }};
}

void add_corpus_ops_entries(std::vector<Entry>& out) {
  out.push_back({"corpus_ops: cast 5,000 rows, n words", {100'000, 1'000'000}, [](std::size_t n) {
                   return cast_table_of(5'000, n);
                 }});
}

void add_text_model_entries(std::vector<Entry>& out) {
  out.push_back({"text_model: build paragraphs", {1'000'000}, [](std::size_t n) {
                   nilvo::ReaderDocument events;
                   events.reserve(n);
                   std::size_t bytes = 0;
                   for (std::size_t i = 0; i < n; ++i) {
                     std::string text = "paragraph " + std::to_string(i) + " of the  long\ttext";
                     bytes += text.size();
                     events.emplace_back(nilvo::reader::Paragraph{std::move(text)});
                   }
                   return text_model_build_of(std::move(events), bytes);
                 }});
  out.push_back({"text_model: build a deep nesting", {1'000, 10'000}, [](std::size_t depth) {
                   nilvo::ReaderDocument events;
                   for (std::size_t i = 0; i < depth; ++i) {
                     nilvo::reader::OpenContainer open;
                     open.container.kind = nilvo::ContainerKind::blockquote;
                     events.emplace_back(std::move(open));
                   }
                   std::string text(1u << 20, 'a');
                   const std::size_t bytes = text.size();
                   events.emplace_back(nilvo::reader::Paragraph{std::move(text)});
                   return text_model_build_of(std::move(events), bytes);
                 }});
  out.push_back({"text_model: //paragraph", {100'000, 1'000'000}, [](std::size_t n) {
                   std::string text;
                   for (std::size_t i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\nand more\n\n";
                   return query_of(std::move(text), "text", "//paragraph");
                 }});
  // Paragraphs of about 10 KB: the first query cuts one block, the second every block once.
  auto corpus_text = [](std::size_t bytes) {
    std::string paragraph;
    while (paragraph.size() < 10'000) paragraph += "Dr. Smith came at 10.30, \u00BBlate\u00AB. He left again! ";
    paragraph += "\n\n";
    std::string text;
    text.reserve(bytes + paragraph.size());
    while (text.size() < bytes) text += paragraph;
    return text;
  };
  out.push_back({"text_tiers: first sentence", {10'000'000, 100'000'000}, [corpus_text](std::size_t n) {
                   return query_of(corpus_text(n), "corpus", "/paragraph[1]/sentence[1]");
                 }});
  out.push_back({"text_tiers: every token", {1'000'000, 10'000'000}, [corpus_text](std::size_t n) {
                   return query_of(corpus_text(n), "corpus", "//token @| count");
                 }});
  add_conllu_entries(out);
  add_text_property_entries(out);
  add_text_index_entries(out);
  add_corpus_ops_entries(out);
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
  out.push_back({"definitions: def statements", query_sizes, [](std::size_t n) {
                   auto text = std::make_shared<std::string>(numbered_definitions(n));
                   return Prepared{text->size(), [text] {
                                     auto table = nilvo::parse_definitions_text(*text);
                                     return table ? std::to_string(table->size()) + " definitions"
                                                  : table.error().display().substr(0, 60);
                                   }};
                 }});
  out.push_back({"parse: holes nested past the limit", query_sizes, [](std::size_t n) {
                   return parse_of(nested_holes(n));
                 }});
  for (const Nest& nest : deepest_nests) {
    out.push_back({nest.name, {0}, [&nest](std::size_t) { return deepest_nest(nest); }});
  }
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
  // Text read into the JSON tree.
  const struct {
    const char* name;
    const char* shape;
    bool json2;
  } loads[] = {{"json: load twitter", "twitter", false}, {"json: load twitter json2", "twitter", true},
               {"json: load citm", "citm", false},       {"json: load citm json2", "citm", true},
               {"json: load canada", "canada", false},   {"json: load canada json2", "canada", true}};
  for (const auto& load : loads) {
    const std::string_view shape = load.shape;
    const bool json2 = load.json2;
    out.push_back({load.name, {1'000'000, 10'000'000, 50'000'000}, [shape, json2](std::size_t n) {
                     auto text = std::make_shared<std::string>(json_of_shape(shape, n));
                     return Prepared{text->size(), [text, json2] {
                                       auto tree = nilvo::parse_json_tree_text(*text, json2);
                                       if (!tree) return tree.error().text();
                                       return "read, " + std::to_string(tree->size()) + " nodes";
                                     }};
                   }});
  }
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
  add_open_document_entries(out);
  add_fs_walk_entries(out);
  add_hostile_reader_entries(out);
  add_walk_entries(out);
  add_hash_flooding_entries(out);
  add_predicate_entries(out);
  add_literal_reading_entries(out);
  add_arbor_entries(out);
  add_context_stage_entries(out);
  add_ordering_entries(out);
  add_reference_hop_entries(out);
  add_value_index_entries(out);
  add_operand_entries(out);
  add_arithmetic_entries(out);
  add_citation_and_script_entries(out);
  add_relational_entries(out);
  add_sqlite_entries(out);
  add_postgres_entries(out);
  add_collector_entries(out);
  add_archive_entries(out);
  add_compose_entries(out);
  add_composed_walk_entries(out);
  add_subtree_entries(out);
  add_builder_entries(out);
  add_text_model_entries(out);
  add_corpus_align_entries(out);
  add_corpus_route_entries(out);
  add_workbook_entries(out);
  add_count_fast_path_entries(out);
  add_serve_entries(out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> wanted(argv + 1, argv + argc);
  std::printf("%-40s %10s %12s %12s %10s  %s\n", "benchmark", "size", "seconds", "ns/byte", "MB/s", "outcome");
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
      std::printf("%-40s %10zu %12.6f %12.2f %10.1f  %s\n", entry.name, prepared.bytes, s,
                  s * 1e9 / static_cast<double>(prepared.bytes), static_cast<double>(prepared.bytes) / s / 1e6,
                  outcome.c_str());
      std::fflush(stdout);
    }
  }
}

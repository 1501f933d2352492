// Engine benchmarks that print figures: each entry times one operation over
// inputs of growing size, so a cost that grows faster than the input shows as
// a rising time per byte. Nothing here asserts a speed; `bench/run` builds and
// runs it, optimised.

#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

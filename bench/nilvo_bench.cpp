// Engine benchmarks that print figures: each entry times one operation over
// inputs of growing size, so a cost that grows faster than the input shows as
// a rising time per byte. The "stack:" entries give instead the stack the
// parser takes at the deepest nest of one recursing rule. Nothing here asserts
// a speed; `bench/run` builds and runs it, optimised.

#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-json/src/decode/structured.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

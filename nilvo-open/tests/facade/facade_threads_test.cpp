// Several threads querying documents of their own at once, as a C++ host of the
// facade may: each answer (lines, values, tables, plans
// and failures) must be the one a single thread gets. Under a thread sanitizer
// build this is also the check that the calls share no unguarded state.

#include "nilvo-open/src/facade/facade.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

// The text is owned, since some of it is built at run time; the format points at a string literal
// and needs no owner.
struct ThreadedSource {
  const char* format;
  std::string text;
};

std::vector<ThreadedSource> threaded_sources() {
  std::string json = "{\"users\": [";
  std::string xml = "<r>";
  std::string csv = "name,age\n";
  // Ages repeat every 90 entries, so the queries have small known targets: age 3 occurs five times
  // (3, 93, 183, 273, 363), and n > 390 matches the nine elements 391 to 399.
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    json += (i ? "," : "") + std::string("{\"name\": \"u") + n + "\", \"age\": " + std::to_string(i % 90) +
            ", \"tags\": [\"t" + std::to_string(i % 7) + "\"]}";
    xml += "<b n='" + n + "'>" + std::to_string(i * 3) + "</b>";
    csv += "u" + n + "," + std::to_string(i % 90) + "\n";
  }
  json += "]}";
  xml += "</r>";
  return {{"json", json},
          {"xml", xml},
          {"csv", csv},
          {"yaml", "a:\n  - x: 1\n  - x: 2\nb: [3, 4]\n"},
          {"markdown", "# One\n\ntext *here*\n\n## Two\n\n- a\n- b\n"},
          {"html", "<html><body><h2>T</h2><p class='x'>a <b>b</b></p></body></html>"},
          {"toml", "[a]\nx = 1\n[[b]]\ny = 2\n"},
          {"jsonl", "{\"x\": 1}\n{\"x\": 2}\n"},
          {"text", "One line. Two words here.\n\nA second paragraph.\n"},
          {"corpus", "One sentence here. And another one.\n\nA new paragraph.\n"}};
}

// One of every kind of answer, each written out whole, failures as their text.
std::vector<std::string> threaded_answers(const std::vector<ThreadedSource>& sources) {
  static const char* const queries[] = {
      "/users/*[::age > 80]::name", "/users/*/tags/*",       "//b[::n > 390]::", "/row[::age = 3]::name",
      "//x::",                      "//h2",                  "/users/* @| count", "/users/*[",
      "/b/*::",                     "/users/*::age @| sort", "//* @| count",      "/nothing",
  };
  std::vector<std::string> out;
  for (const ThreadedSource& source : sources) {
    auto document = open_text(source.text, source.format);
    // A source that does not open adds one line and is skipped, so failures are compared between
    // threads like answers.
    if (!document) {
      out.push_back("open failed: " + document.error().message);
      continue;
    }
    for (const char* query : queries) {
      std::string answer = std::string(source.format) + " " + query + " =>";
      if (auto lines = query_line_list(*document, query)) {
        for (std::size_t i = 0; i < lines->size(); ++i) answer += " " + std::string((*lines)[i]);
      } else {
        answer += " failed: " + lines.error().message;
      }
      // Asks again through the typed entry and records just the kind and the size. A failure adds
      // nothing here, because the lines call above has already written it.
      if (auto typed = query_document(*document, query, std::nullopt)) {
        answer += typed->nodes ? " nodes " + std::to_string(typed->locators.size())
                               : " values " + std::to_string(typed->values.size());
      }
      out.push_back(std::move(answer));
    }
    if (auto text = query_text_line_list("/* @| count", source.text, source.format)) {
      out.push_back(std::string((*text)[0]));
    }
    if (auto plan = query_plan(*document, queries[0], std::nullopt)) out.push_back(*plan);
  }
  // Relies on the JSON source being first in the list.
  if (auto table = open_text(sources[0].text, "json")) {
    auto triple = query_table(*table, "/users/*[::age = 5] | %(::name; ::age) @| table", std::nullopt);
    out.push_back(triple ? triple->text + triple->html : "table failed: " + triple.error().message);
  }
  return out;
}

TEST(FacadeThreads, ThreadsOnDocumentsOfTheirOwnAnswerAsOneThreadDoes) {
  const std::vector<ThreadedSource> sources = threaded_sources();
  std::vector<std::string> expected;
  std::thread([&] { expected = threaded_answers(sources); }).join();
  // Ten sources with twelve queries each give at least 120 lines when all open; if seven or more
  // failed to open, the count would stay below this floor.
  ASSERT_GT(expected.size(), 60u);

  constexpr int kThreads = 4;
  // Sized before any thread starts and never resized. Thread t writes only slots t * 3 to t * 3 +
  // 2, so thread 2 in round 1 fills slot 7, and no lock is needed.
  std::vector<std::vector<std::string>> got(kThreads * 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is
    // captured by reference and outlives the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) got[t * 3 + round] = threaded_answers(sources);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& answers : got) EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace nilvo

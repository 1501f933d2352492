// One query over a CSV, XML or JSON file read into its tree, in process: the seconds
// of the read, the seconds of the query and its result count. Links only the
// engine and the three tree packages, so a profile of a predicate or a scan is
// a short build away (callgrind --toggle-collect on run_query isolates the walk).
// A node result's locators are written as the Python `values` writes them
// (locators= their seconds). With `cold`, a buffer larger than the last-level
// cache is written before each run, so every run finds the tree as a first run
// after the read of a large file does.

#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5 || (argc == 5 && std::string_view(argv[4]) != "cold")) {
    std::fprintf(stderr, "usage: nilvo-tree-query-bench FILE.csv|FILE.xml|FILE.json QUERY [RUNS [cold]]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc >= 4 ? std::stoi(argv[3]) : 1;
  const bool cold = argc == 5;
  std::vector<unsigned char> evict(cold ? std::size_t{256} << 20 : 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::unique_ptr<nilvo::Adapter> source;
  if (path.ends_with(".csv")) {
    auto table = nilvo::parse_delimited(text, ',');
    if (!table) return std::fprintf(stderr, "%s\n", table.error().message().c_str()), 1;
    source = std::make_unique<nilvo::CsvAdapter>(std::move(*table));
  } else if (path.ends_with(".json")) {
    auto tree = nilvo::parse_json_document(text);
    if (!tree) return std::fprintf(stderr, "not read\n"), 1;
    source = std::make_unique<nilvo::JsonAdapter>(std::move(*tree));
  } else {
    auto tree = nilvo::parse_xml_document(text);
    if (!tree) return std::fprintf(stderr, "not read\n"), 1;
    source = std::make_unique<nilvo::XmlAdapter>(std::move(*tree));
  }
  const std::chrono::duration<double> read_time = Clock::now() - start;
  const nilvo::RunSettings settings = nilvo::module_call_settings();
  std::size_t lengths = 0;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < evict.size(); i += 64) evict[i] = static_cast<unsigned char>(evict[i] + run + 1);
    start = Clock::now();
    auto prepared = nilvo::parse_query_for_source(argv[2], {}, *source, settings);
    if (!prepared) return std::fprintf(stderr, "%s\n", prepared.error().message.c_str()), 1;
    auto outcome = nilvo::execute_query_on_source(*prepared, *source, settings);
    if (!outcome) return std::fprintf(stderr, "%s\n", outcome.error().message.c_str()), 1;
    const std::chrono::duration<double> query_time = Clock::now() - start;
    std::size_t results = 0;
    start = Clock::now();
    if (const auto* nodes = std::get_if<nilvo::NodeRows>(&outcome->rows)) {
      results = nodes->nodes.size();
      nilvo::NodePathWriter writer(*source, nilvo::NamePathRoot::named);
      for (nilvo::NodeId node : nodes->nodes) lengths += writer.path(node).size();
    } else {
      results = std::get<nilvo::ValueRows>(outcome->rows).values.size();
    }
    const std::chrono::duration<double> locator_time = Clock::now() - start;
    std::printf("read=%.6f query=%.6f locators=%.6f results=%zu\n", read_time.count(), query_time.count(),
                locator_time.count(), results);
  }
  // Kept from the optimiser: the locators are written for their time alone.
  if (lengths == 1) std::printf("\n");
  return 0;
}

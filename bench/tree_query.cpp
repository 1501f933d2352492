// One query over a CSV, XML or JSON file read into its tree, in process: the seconds
// of the read, the seconds of the query and its result count. Links only the
// engine and the three tree packages, so a profile of a predicate or a scan is
// a short build away (callgrind --toggle-collect on run_query isolates the walk).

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
#include <variant>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: nilvo-tree-query-bench FILE.csv|FILE.xml|FILE.json QUERY [RUNS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc == 4 ? std::stoi(argv[3]) : 1;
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
  for (int run = 0; run < runs; ++run) {
    start = Clock::now();
    auto prepared = nilvo::parse_query_for_source(argv[2], {}, *source, settings);
    if (!prepared) return std::fprintf(stderr, "%s\n", prepared.error().message.c_str()), 1;
    auto outcome = nilvo::execute_query_on_source(*prepared, *source, settings);
    if (!outcome) return std::fprintf(stderr, "%s\n", outcome.error().message.c_str()), 1;
    const std::chrono::duration<double> query_time = Clock::now() - start;
    std::size_t results = 0;
    if (const auto* nodes = std::get_if<nilvo::NodeRows>(&outcome->rows)) {
      results = nodes->nodes.size();
    } else {
      results = std::get<nilvo::ValueRows>(outcome->rows).values.size();
    }
    std::printf("read=%.6f query=%.6f results=%zu\n", read_time.count(), query_time.count(), results);
  }
  return 0;
}

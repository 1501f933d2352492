// One file read and loaded into its in-memory tree as the opener does it (its bytes
// held, given back as the reader passes them, then dropped): FORMAT (json, csv, xml) and FILE.
// Prints the seconds of the load, the input's size in MiB, and the resident set the
// load added at its peak and after it, in MiB and per input byte (for XML, first what
// its tree is made of). With a QUERY, then the best of three runs of it over the tree
// and its result count; with "paths" for a JSON file, the seconds of every node's path
// (each walked up its parents).

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

namespace {

// A field of /proc/self/status ("VmHWM:", "VmRSS:"), in KiB; 0 where it cannot be read.
double status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = field;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: nilvo-tree-load-bench json|csv|xml FILE [QUERY|paths]\n");
    return 2;
  }
  const std::string format = argv[1];
  const double base = status_kib("VmRSS:");
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::shared_ptr<const nilvo::Adapter> tree;
  double size = 0;
  {
    // XML is read as its reader goes, as the module reads it; NILVO_BENCH_WHOLE=1 reads it whole first.
    const bool stepwise = format == "xml" && std::getenv("NILVO_BENCH_WHOLE") == nullptr;
    auto held = nilvo::hold_file_text(argv[2], nilvo::HeldReading{.stepwise = stepwise});
    if (!held) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    const std::string_view bytes = held->text();
    size = static_cast<double>(bytes.size());
    if (format == "json") {
      auto parsed = nilvo::parse_json_document(bytes, &*held);
      if (!parsed) return std::fprintf(stderr, "%s\n", parsed.error().text().c_str()), 1;
      tree = std::make_shared<const nilvo::JsonAdapter>(std::move(*parsed));
    } else if (format == "csv") {
      auto parsed = nilvo::sniff_delimiter(bytes, ',', nilvo::CsvOptions{}, &*held);
      if (!parsed) return std::fprintf(stderr, "%s\n", parsed.error().message().c_str()), 1;
      tree = std::make_shared<const nilvo::CsvAdapter>(std::move(*parsed));
    } else if (format == "xml") {
      auto parsed = nilvo::parse_xml_shared_document(bytes, &*held);
      if (!parsed) return std::fprintf(stderr, "%s\n", parsed.error().message().c_str()), 1;
      // What the tree's size is made of.
      const nilvo::XmlTree& t = (*parsed)->tree();
      const nilvo::XmlNodes& n = t.nodes;
      const double mib = 1024.0 * 1024.0;
      std::printf("xml tree: %zu nodes in %.1f MiB (blank runs as codes %.1f MiB), text %.1f MiB, %zu attributes in %.1f MiB\n",
                  n.size(), static_cast<double>(n.size() * sizeof(nilvo::XmlRecord)) / mib,
                  static_cast<double>(n.gaps.size() * sizeof(nilvo::XmlGaps)) / mib, static_cast<double>(t.text.size()) / mib,
                  n.attrs.size(),
                  static_cast<double>(n.attrs.size() * sizeof(nilvo::XmlAttrRecord) + n.values.size() +
                                      n.attr_first.size() * sizeof(std::uint32_t)) / mib);
      tree = std::move(*parsed);
    } else {
      std::fprintf(stderr, "unknown format %s\n", argv[1]);
      return 2;
    }
    size = static_cast<double>(held->text().size());
  }
  const std::chrono::duration<double> load = Clock::now() - start;
  const double peak = (status_kib("VmHWM:") - base) * 1024;
  const double after = (status_kib("VmRSS:") - base) * 1024;
  const double mib = 1024.0 * 1024.0;
  std::printf("load %.3f s  input %.1f MiB  peak +%.1f MiB (%.2fx)  after +%.1f MiB (%.2fx)\n", load.count(),
              size / mib, peak / mib, peak / size, after / mib, after / size);
  if (argc == 3) return 0;
  const std::string query = argv[3];
  if (query == "paths") {
    const auto* json = dynamic_cast<const nilvo::JsonAdapter*>(tree.get());
    if (json == nullptr) return std::fprintf(stderr, "paths: a JSON file only\n"), 2;
    const auto begin = Clock::now();
    std::size_t bytes = 0;
    for (nilvo::NodeId node = 0; node < json->tree().size(); ++node) bytes += nilvo::json_node_path(json->tree(), node).size();
    const std::chrono::duration<double> took = Clock::now() - begin;
    std::printf("paths %.3f s  %zu nodes  %zu bytes\n", took.count(), json->tree().size(), bytes);
    return 0;
  }
  const nilvo::RunSettings settings = nilvo::module_call_settings();
  auto prepared = nilvo::parse_query_for_source(query, {}, *tree, settings);
  if (!prepared) return std::fprintf(stderr, "%s\n", prepared.error().display().c_str()), 1;
  double best = 1e9;
  std::size_t results = 0;
  for (int run = 0; run < 3; ++run) {
    const auto begin = Clock::now();
    auto outcome = nilvo::execute_query_on_source(*prepared, *tree, settings);
    const std::chrono::duration<double> took = Clock::now() - begin;
    if (!outcome) return std::fprintf(stderr, "%s\n", outcome.error().display().c_str()), 1;
    results = std::visit([](const auto& rows) {
      if constexpr (requires { rows.nodes; }) return rows.nodes.size(); else return rows.values.size();
    }, outcome->rows);
    best = std::min(best, took.count());
  }
  std::printf("query %.3f s  %zu results\n", best, results);
  return 0;
}

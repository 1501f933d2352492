// One open through the opener, then one query over it, for the benches of the
// network sources (bench/redis_open.py, bench/sparql_walk.py start and seed
// their servers): TARGET and QUERY; prints the seconds of the open, the
// seconds of the query, its line count and the peak resident set in MiB.

#include "nilvo-open/src/facade/facade.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// VmHWM of /proc/self/status, in MiB; 0 where it cannot be read.
double peak_resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nilvo-open-query-bench TARGET QUERY\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  auto document = nilvo::open_target(argv[1], nilvo::OpenFlags{});
  const std::chrono::duration<double> open_time = Clock::now() - start;
  if (!document) {
    std::fprintf(stderr, "%s\n", document.error().message.c_str());
    return 1;
  }
  start = Clock::now();
  auto lines = nilvo::query_lines(*document, argv[2], nilvo::FastPaths::on);
  const std::chrono::duration<double> query_time = Clock::now() - start;
  if (!lines) {
    std::fprintf(stderr, "%s\n", lines.error().message.c_str());
    return 1;
  }
  std::printf("%.6f %.6f %zu %.1f\n", open_time.count(), query_time.count(), lines->size(), peak_resident_mib());
  return 0;
}

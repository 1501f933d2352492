// A whole file held for reading and checked as UTF-8, as a query's open does: the
// least wall time and the least CPU time (every thread's, summed) of a few rounds,
// the read and the check apart. Run it under `taskset -c 0` for the one-thread
// figures to set the threaded ones beside.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"

namespace {

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: nilvo-file-read-bench FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  using Clock = std::chrono::steady_clock;
  double read_wall = 1e300, read_cpu = 1e300, check_wall = 1e300, check_cpu = 1e300;
  std::size_t bytes = 0, valid = 0;
  for (int round = 0; round < runs; ++round) {
    double cpu_start = cpu_seconds();
    auto start = Clock::now();
    auto held = nilvo::hold_file_text(argv[1]);
    if (!held) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    read_wall = std::min(read_wall, std::chrono::duration<double>(Clock::now() - start).count());
    read_cpu = std::min(read_cpu, cpu_seconds() - cpu_start);
    cpu_start = cpu_seconds();
    start = Clock::now();
    valid = nilvo::utf8_valid_up_to_split(held->text());
    check_wall = std::min(check_wall, std::chrono::duration<double>(Clock::now() - start).count());
    check_cpu = std::min(check_cpu, cpu_seconds() - cpu_start);
    bytes = held->text().size();
  }
  std::printf("bytes=%zu valid=%zu read wall=%.4f cpu=%.4f check wall=%.4f cpu=%.4f\n", bytes, valid, read_wall,
              read_cpu, check_wall, check_cpu);
  return 0;
}

// One walk of a Firebase location served by the fake service at the address
// given: every record under "gen", every member of each read. Prints the
// seconds it took and the records and values it read.
// bench/firebase_walk.py starts the service and runs this.

#include "nilvo-firebase/src/adapter/adapter.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nilvo-firebase-bench HOST:PORT\n");
    return 2;
  }
  nilvo::replace_firebase_scheme("http://");
  const auto start = std::chrono::steady_clock::now();
  auto source = nilvo::open_firebase_source(std::string("firebase://") + argv[1] + "/shop/gen");
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message().c_str());
    return 1;
  }
  std::uint64_t records = 0;
  std::uint64_t values = 0;
  for (nilvo::NodeId record : (*source)->children(0)) {
    ++records;
    for (nilvo::NodeId member : (*source)->children(record))
      if ((*source)->default_value(member)) ++values;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu %llu\n", took.count(), static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(values));
  return 0;
}

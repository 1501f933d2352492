// One scan of a Datastore kind served by the fake service at the base
// address given: every entity listed, one property of each read. Prints the
// seconds it took and the entities and values it read.
// bench/datastore_scan.py starts the service and runs this.

#include "nilvo-datastore/src/adapter/adapter.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nilvo-datastore-bench BASE\n");
    return 2;
  }
  nilvo::replace_datastore_api_base(argv[1]);
  ::setenv("NILVO_GCP_TOKEN", "tok", 1);
  const auto start = std::chrono::steady_clock::now();
  auto source = nilvo::open_datastore_source("datastore://proj");
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message().c_str());
    return 1;
  }
  std::uint64_t entities = 0;
  std::uint64_t values = 0;
  for (nilvo::NodeId kind : (*source)->children(0))
    for (nilvo::NodeId entity : (*source)->children(kind)) {
      ++entities;
      if ((*source)->property(entity, "n")) ++values;
    }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu %llu\n", took.count(), static_cast<unsigned long long>(entities),
              static_cast<unsigned long long>(values));
  return 0;
}

// One walk of a Firestore database served by the fake service at the base
// address given: every collection, every document, one field of each.
// Prints the seconds it took and the documents and values it read.
// bench/firestore_walk.py starts the service and runs this.

#include "nilvo-firestore/src/adapter/adapter.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nilvo-firestore-bench BASE\n");
    return 2;
  }
  nilvo::replace_firestore_api_base(argv[1]);
  ::setenv("NILVO_GCP_TOKEN", "tok", 1);
  const auto start = std::chrono::steady_clock::now();
  auto source = nilvo::open_firestore_source("firestore://p/d");
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message().c_str());
    return 1;
  }
  std::uint64_t documents = 0;
  std::uint64_t values = 0;
  for (nilvo::NodeId collection : (*source)->children(0))
    for (nilvo::NodeId document : (*source)->children(collection)) {
      ++documents;
      if ((*source)->property(document, "n")) ++values;
    }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu %llu\n", took.count(), static_cast<unsigned long long>(documents),
              static_cast<unsigned long long>(values));
  return 0;
}

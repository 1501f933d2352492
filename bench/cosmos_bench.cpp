// One listing of a Cosmos DB collection served by the fake service at the
// endpoint given: every document of shop/big, one member of each read.
// Prints the seconds it took and the documents and values it read.
// bench/cosmos_walk.py starts the service and runs this.

#include "nilvo-cosmos/src/adapter/adapter.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nilvo-cosmos-bench ENDPOINT BASE64_KEY\n");
    return 2;
  }
  ::setenv("AZURE_COSMOS_KEY", argv[2], 1);
  const auto start = std::chrono::steady_clock::now();
  auto source = nilvo::open_cosmos_source(std::string("cosmos://acct/shop?endpoint=") + argv[1]);
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message().c_str());
    return 1;
  }
  std::uint64_t documents = 0;
  std::uint64_t values = 0;
  for (nilvo::NodeId collection : (*source)->children(0)) {
    if ((*source)->name(collection) != "big") continue;
    for (nilvo::NodeId document : (*source)->children(collection)) {
      ++documents;
      if ((*source)->property(document, "n")) ++values;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu %llu\n", took.count(), static_cast<unsigned long long>(documents),
              static_cast<unsigned long long>(values));
  return 0;
}

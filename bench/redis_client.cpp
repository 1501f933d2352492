// The Redis client alone against a server (bench/redis_client.py starts it and
// seeds it): URL, then how many GETs of key "bench:s" and HGETALLs of key
// "bench:h", one command at a time; prints the seconds of each loop.

#include "nilvo-redis/src/client/client.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nilvo-redis-bench URL GETS HGETALLS\n");
    return 2;
  }
  auto connection = nilvo::connect_redis(argv[1]);
  if (!connection) {
    std::fprintf(stderr, "%s\n", connection.error().c_str());
    return 1;
  }
  const long gets = std::atol(argv[2]);
  const long hgetalls = std::atol(argv[3]);
  using Clock = std::chrono::steady_clock;
  std::size_t seen = 0;
  auto start = Clock::now();
  for (long i = 0; i < gets; ++i) {
    auto bytes = nilvo::reply_to_bytes(connection->command("GET", {"bench:s"}).value());
    seen += bytes.value().size();
  }
  const std::chrono::duration<double> get_time = Clock::now() - start;
  start = Clock::now();
  for (long i = 0; i < hgetalls; ++i) {
    auto pairs = nilvo::reply_to_text_pairs(connection->command("HGETALL", {"bench:h"}).value());
    seen += pairs.value().size();
  }
  const std::chrono::duration<double> hgetall_time = Clock::now() - start;
  std::printf("%.6f %.6f %zu\n", get_time.count(), hgetall_time.count(), seen);
  return 0;
}

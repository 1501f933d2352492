// Vault chains of 1,000, 10,000 and 100,000 states, each listing 10 fact hashes: walk_chain
// from the head (one checked read, one BLAKE3, one SHA-256 and one parse per state), the
// parse alone over the same blobs in memory, and Python's json.loads over those blobs for
// scale. The parse should stay within 1x of json.loads and every column grow linearly.
// Prints figures, asserts nothing.
//
//     nilvo-vault-chain-bench [PARENT-DIR]   (works in a fresh folder of its own there)

#include "bench/best_of.hpp"
#include "bench/scratch_folder.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "pobrunsil/src/state/state.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;
namespace bropelik = nilvo::bropelik;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  nilvo::bench::ScratchFolder scratch(argc, argv, "nilvo-vault-chain-bench");
  std::printf("%8s %12s %12s %12s %8s\n", "states", "walk s", "parse s", "json.loads s", "ratio");
  for (const int count : {1'000, 10'000, 100'000}) {
    const fs::path root = scratch.round();
    auto store = bropelik::open_store(root.string());
    if (!store) return 1;
    store->verify = true;
    std::vector<std::string> blobs;
    std::string previous = "null";
    for (int i = 0; i < count; ++i) {
      std::string facts;
      for (int f = 0; f < 10; ++f) {
        const std::string name = std::to_string(i) + "/" + std::to_string(f);
        facts += (f ? ",\"" : "\"") + bropelik::hash_to_hex(bropelik::blake3_digest(name)) + "\"";
      }
      std::string blob = "{\"type\":\"state\",\"version\":1,\"previous\":" + previous + ",\"added_facts\":[" + facts +
                         "],\"created_at_ns\":" + std::to_string(1'700'000'000'000'000'000LL + i) + "}";
      const std::string hex = bropelik::hash_to_hex(bropelik::blake3_digest(blob));
      const fs::path cell = root / "deposita" / hex;
      fs::create_directories(cell);
      std::ofstream(cell / "bytes", std::ios::binary) << blob;
      std::ofstream(cell / "meta", std::ios::binary) << "size " << blob.size() << "\nsha256 " << nilvo::sha256_hex(blob).value() << "\n";
      previous = "\"" + hex + "\"";
      blobs.push_back(std::move(blob));
    }
    const auto head = *bropelik::hash_from_hex(previous.substr(1, 64));
    const double walk = best_of_three([&] {
      if (!nilvo::pobrunsil::walk_chain(*store, head)) std::abort();
    });
    const double parse = best_of_three([&] {
      for (const std::string& blob : blobs)
        if (!nilvo::pobrunsil::parse_state_blob(blob)) std::abort();
    });
    const fs::path lines = root / "blobs.jsonl";
    {
      std::ofstream out(lines, std::ios::binary);
      for (const std::string& blob : blobs) out << blob << '\n';
    }
    const std::string script = "python3 -c \"import json,sys,time\nb=open(sys.argv[1]).read().splitlines()\nbest=1e9\nfor _ in range(3):\n t=time.perf_counter()\n for x in b: json.loads(x)\n best=min(best,time.perf_counter()-t)\nprint(best)\" '" +
                               lines.string() + "'";
    double python = 0;
    if (FILE* pipe = popen(script.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &python) != 1) python = 0;
      pclose(pipe);
    }
    std::printf("%8d %12.4f %12.4f %12.4f %8.2f\n", count, walk, parse, python, python > 0 ? parse / python : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

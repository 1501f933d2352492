// Mounted vaults of 1,000, 10,000 and 100,000 facts (one "core/blob-ref" per entry) over 100
// states. Per size: a fresh mount listing /entries/* (the head, from the index) and every
// /states/*/entries/* (the chain and the history built once: every fact blob read, checked
// and parsed), beside sha256sum and b3sum over the same fact cells; then ::size of every
// entry at the head (the index) and at the oldest state (the history), beside a Python
// sqlite3 query of the same column. Linear growth expected; the history within 2x of the
// tools, the head reads within 2x of the query. Prints figures, asserts nothing.
//
//     nilvo-vault-mount-bench [PARENT-DIR]   (works in a fresh folder of its own there)

#include "bench/best_of.hpp"
#include "bench/scratch_folder.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;
namespace bropelik = nilvo::bropelik;
namespace fs = std::filesystem;

namespace {

std::string put(const fs::path& cella, const std::string& blob, std::ofstream* list) {
  const std::string hex = bropelik::hash_to_hex(bropelik::blake3_digest(blob));
  const fs::path cell = cella / "deposita" / hex;
  fs::create_directories(cell);
  std::ofstream(cell / "bytes", std::ios::binary) << blob;
  std::ofstream(cell / "meta", std::ios::binary) << "size " << blob.size() << "\nsha256 " << nilvo::sha256_hex(blob).value() << "\n";
  if (list != nullptr) *list << (cell / "bytes").string() << '\n';
  return hex;
}

double run_seconds(const std::string& command) {
  double seconds = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    pclose(pipe);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  nilvo::bench::ScratchFolder scratch(argc, argv, "nilvo-vault-mount-bench");
  std::printf("%8s %10s %10s %10s %8s %10s %10s %10s %8s\n", "facts", "head ls s", "history s", "tools s", "ratio",
              "head sz s", "old sz s", "sqlite3 s", "ratio");
  for (const int facts : {1'000, 10'000, 100'000}) {
    const fs::path root = scratch.round();
    const fs::path cella = root / "cella";
    fs::create_directories(cella / "pinakes");
    std::ofstream list(root / "facts.txt", std::ios::binary);
    std::string previous = "null";
    std::string head;
    const int per_state = facts / 100;
    for (int s = 0; s < 100; ++s) {
      std::string hashes;
      for (int f = 0; f < per_state; ++f) {
        char entry[40];
        std::snprintf(entry, sizeof entry, "0190a1b2-c3d4-7e5f-8a6b-%012x", s * per_state + f);
        const std::string fact = std::string(R"({"type":"fact","version":1,"kind":"core/blob-ref","entry":")") + entry +
                                 R"(","body":{"blob":")" + std::string(64, 'a') + R"(","size":)" + std::to_string(f) + "}}";
        hashes += (f ? ",\"" : "\"") + put(cella, fact, &list) + "\"";
      }
      head = put(cella,
                 "{\"type\":\"state\",\"version\":1,\"previous\":" + previous + ",\"added_facts\":[" + hashes +
                     "],\"created_at_ns\":" + std::to_string(1'700'000'000'000'000'000LL + s) + "}",
                 nullptr);
      previous = "\"" + head + "\"";
    }
    list.close();
    std::ofstream(cella / "pinakes" / "head", std::ios::binary) << head;
    if (!nilvo::pobrunsil::open_vault(root.string())) return 1;  // the index, once

    std::shared_ptr<const nilvo::PobrunsilAdapter> source;
    const double head_list = best_of_three([&] {
      source = *nilvo::open_pobrunsil_source(root.string(), {});
      if (source->children(nilvo::PobrunsilAdapter::head_entries_node).size() != static_cast<std::size_t>(facts))
        std::abort();
    });
    const double history = best_of_three([&] {
      source = *nilvo::open_pobrunsil_source(root.string(), {});
      for (nilvo::NodeId state : source->children(nilvo::PobrunsilAdapter::states_node))
        source->children(source->state_dirs(state)->first);
    });
    const double tools = run_seconds("start=$(date +%s.%N); xargs -a '" + (root / "facts.txt").string() +
                                     "' sha256sum >/dev/null && xargs -a '" + (root / "facts.txt").string() +
                                     "' b3sum --num-threads 1 >/dev/null; end=$(date +%s.%N); echo \"$end - $start\" | bc");
    const auto entries = source->children(nilvo::PobrunsilAdapter::head_entries_node);
    const double head_sizes = best_of_three([&] {
      for (nilvo::NodeId entry : entries)
        if (!source->property(entry, "size")) std::abort();
    });
    const auto states = source->children(nilvo::PobrunsilAdapter::states_node);
    const auto old_entries = source->children(source->state_dirs(states.back())->first);
    const double old_sizes = best_of_three([&] {
      for (nilvo::NodeId entry : old_entries)
        if (!source->property(entry, "size")) std::abort();
    });
    const double query = run_seconds("python3 -c \"import sqlite3,sys,time\ndb=sqlite3.connect(sys.argv[1])\nids=[r[0] for r in db.execute('SELECT id FROM entries')]\nbest=1e9\nfor _ in range(3):\n t=time.perf_counter()\n for i in ids: db.execute('SELECT size FROM entry_current_blob WHERE entry_id = ?', (i,)).fetchone()\n best=min(best,time.perf_counter()-t)\nprint(best)\" '" +
                                     (root / "index.db").string() + "'");
    std::printf("%8d %10.4f %10.4f %10.4f %8.2f %10.4f %10.4f %10.4f %8.2f\n", facts, head_list, history, tools,
                tools > 0 ? history / tools : 0.0, head_sizes, old_sizes, query, query > 0 ? head_sizes / query : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

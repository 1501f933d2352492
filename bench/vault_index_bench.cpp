// Index rebuilds of vaults of 1,000 and 10,000 states, each adding 10 "core/mime" facts:
// open_vault over a vault without "index.db" (the chain walked, every fact blob read,
// checked and parsed, one transaction per state), beside a Python sqlite3 script doing the
// same inserts from the parsed facts into a database file, one transaction per state. The rebuild should stay
// within 2x of the script and grow linearly. Prints figures, asserts nothing.
//
//     nilvo-vault-index-bench [PARENT-DIR]   (works in a fresh folder of its own there)

#include "bench/best_of.hpp"
#include "bench/scratch_folder.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/vault/vault.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using nilvo::bench::best_of_three;
namespace bropelik = nilvo::bropelik;
namespace fs = std::filesystem;

namespace {

std::string put(const fs::path& cella, const std::string& blob) {
  const std::string hex = bropelik::hash_to_hex(bropelik::blake3_digest(blob));
  const fs::path cell = cella / "deposita" / hex;
  fs::create_directories(cell);
  std::ofstream(cell / "bytes", std::ios::binary) << blob;
  std::ofstream(cell / "meta", std::ios::binary) << "size " << blob.size() << "\nsha256 " << nilvo::sha256_hex(blob).value() << "\n";
  return hex;
}

// The same rows from the same facts: entries, facts and the MIME upsert, then the head row.
constexpr const char* python_inserts = R"py(
import json, os, sqlite3, sys, time
states = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
best = 1e9
for _ in range(3):
    if os.path.exists(sys.argv[3]):
        os.remove(sys.argv[3])
    db = sqlite3.connect(sys.argv[3], isolation_level=None)
    db.executescript(open(sys.argv[2]).read())
    t = time.perf_counter()
    count = 0
    for row in states:
        head, at, facts = row[0], int(row[1]), json.loads(row[2])
        db.execute("BEGIN IMMEDIATE")
        for f in facts:
            body = json.dumps(f["body"], separators=(",", ":"))
            db.execute("INSERT OR IGNORE INTO entries (id, ingested_at_ns) VALUES (?1, ?2)", (f["entry"], at))
            db.execute("INSERT INTO facts (entry_id, kind, body, state_ns) VALUES (?1, ?2, ?3, ?4)", (f["entry"], f["kind"], body, at))
            db.execute("INSERT INTO entry_current_blob (entry_id, mime_type, set_at_ns) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(entry_id) DO UPDATE SET mime_type = excluded.mime_type", (f["entry"], f["body"]["mime_type"], at))
        count += len(facts)
        db.execute("INSERT OR REPLACE INTO vault_state (id, head_hash, head_updated_at_ns, fact_count) VALUES (1, ?1, ?2, ?3)", (head, at, count))
        db.execute("COMMIT")
    best = min(best, time.perf_counter() - t)
print(best)
)py";

}  // namespace

int main(int argc, char** argv) {
  nilvo::bench::ScratchFolder scratch(argc, argv, "nilvo-vault-index-bench");
  std::printf("%8s %12s %12s %8s\n", "states", "rebuild s", "sqlite3 s", "ratio");
  for (const int count : {1'000, 10'000}) {
    const fs::path root = scratch.round();
    const fs::path cella = root / "cella";
    fs::create_directories(cella / "pinakes");
    std::ofstream rows(root / "states.tsv", std::ios::binary);
    std::string previous = "null";
    std::string head;
    for (int i = 0; i < count; ++i) {
      std::string hashes;
      std::string facts = "[";
      for (int f = 0; f < 10; ++f) {
        char entry[40];
        std::snprintf(entry, sizeof entry, "0190a1b2-c3d4-7e5f-8a6b-%012x", i * 10 + f);
        const std::string fact = std::string(R"({"type":"fact","version":1,"kind":"core/mime","entry":")") + entry +
                                 R"(","body":{"mime_type":"text/plain"}})";
        hashes += (f ? ",\"" : "\"") + put(cella, fact) + "\"";
        facts += std::string(f ? "," : "") + R"({"kind":"core/mime","entry":")" + entry + R"(","body":{"mime_type":"text/plain"}})";
      }
      const std::int64_t at = 1'700'000'000'000'000'000LL + i;
      head = put(cella, "{\"type\":\"state\",\"version\":1,\"previous\":" + previous + ",\"added_facts\":[" + hashes +
                            "],\"created_at_ns\":" + std::to_string(at) + "}");
      previous = "\"" + head + "\"";
      rows << head << '\t' << at << '\t' << facts << "]\n";
    }
    rows.close();
    std::ofstream(cella / "pinakes" / "head", std::ios::binary) << head;
    std::ofstream(root / "schema.sql", std::ios::binary) << nilvo::pobrunsil::index_schema_sql;
    const double rebuild = best_of_three([&] {
      fs::remove(root / "index.db");
      if (!nilvo::pobrunsil::open_vault(root.string())) std::abort();
    });
    std::ofstream(root / "inserts.py", std::ios::binary) << python_inserts;
    const std::string command = "python3 '" + (root / "inserts.py").string() + "' '" + (root / "states.tsv").string() +
                                "' '" + (root / "schema.sql").string() + "' '" + (root / "py.db").string() + "'";
    double python = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &python) != 1) python = 0;
      pclose(pipe);
    }
    std::printf("%8d %12.4f %12.4f %8.2f\n", count, rebuild, python, python > 0 ? rebuild / python : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

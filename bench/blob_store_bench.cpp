// Blobs of 4 KiB, 1 MiB and 64 MiB fetched with get_blob (verify on: size, SHA-256 and
// BLAKE3 over one buffer), the best of three, beside sha256sum followed by
// b3sum --num-threads 1 on the same "bytes" file. The ratio should stay under 2 and the
// time per byte flat. Prints figures, asserts nothing.
//
//     nilvo-blob-store-bench [PARENT-DIR]   (works in a fresh folder of its own there)

#include "bench/best_of.hpp"
#include "bench/scratch_folder.hpp"
#include "bropelik/src/store/store.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using nilvo::bench::best_of_three;

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  nilvo::bench::ScratchFolder scratch(argc, argv, "nilvo-blob-store-bench");
  const fs::path root = scratch.path();
  auto store = nilvo::bropelik::open_store(root.string());
  if (!store) {
    std::fprintf(stderr, "cannot open the store: %s\n", store.error().message().c_str());
    return 1;
  }
  store->verify = true;
  std::printf("%12s %12s %12s %8s %10s\n", "bytes", "get_blob s", "tools s", "ratio", "ns/byte");
  for (const std::size_t size : {std::size_t{4} << 10, std::size_t{1} << 20, std::size_t{64} << 20}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    const nilvo::bropelik::ContentHash hash = nilvo::bropelik::blake3_digest(bytes);
    const fs::path cell = root / "deposita" / nilvo::bropelik::hash_to_hex(hash);
    fs::create_directories(cell);
    std::ofstream(cell / "bytes", std::ios::binary) << bytes;
    std::ofstream(cell / "meta", std::ios::binary)
        << "size " << size << "\nsha256 " << nilvo::sha256_hex(bytes).value() << "\n";
    const double ours = best_of_three([&] {
      if (!nilvo::bropelik::get_blob(*store, hash)) std::abort();
    });
    const std::string command = "sha256sum '" + (cell / "bytes").string() + "' >/dev/null && b3sum --num-threads 1 '" +
                                (cell / "bytes").string() + "' >/dev/null";
    const double tools = best_of_three([&] {
      if (std::system(command.c_str()) != 0) std::abort();
    });
    std::printf("%12zu %12.6f %12.6f %8.2f %10.3f\n", size, ours, tools, ours / tools, ours * 1e9 / size);
  }
  return 0;
}

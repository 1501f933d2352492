// The TOML reader alone: its speed over a document file (bench/toml_reader.py
// writes one and passes tomllib's time for the ratio), the memory it
// allocates against the text's size, and one line of 10^4 to 10^6 items,
// whose time per item stays flat when the reading is linear. A file ending in
// .json or .yaml is read by that format's reader into the same document model
// instead, for the model's memory against other texts. Prints figures,
// asserts nothing.
//
//     nilvo-toml-bench [file.toml|file.json|file.yaml [tomllib seconds]]

#include "nilvo-json/src/decode/structured.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>

namespace {

// What operator new holds now and at most, by the allocator's usable sizes.
std::size_t held_bytes = 0;
std::size_t peak_bytes = 0;

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  held_bytes += malloc_usable_size(p);
  peak_bytes = std::max(peak_bytes, held_bytes);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  held_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using DocumentReader = std::optional<nilvo::Document> (*)(std::string_view);

// The best of three reads, in seconds; false when the text does not read.
bool best_read(const std::string& text, double& seconds, DocumentReader read = nilvo::read_toml_document) {
  seconds = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = read(text).has_value();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok) return false;
    seconds = std::min(seconds, took.count());
  }
  return true;
}

void file_figures(const char* path, double tomllib_seconds) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double mb = static_cast<double>(text.size()) / 1e6;
  const std::string_view name(path);
  DocumentReader read = nilvo::read_toml_document;
  if (name.ends_with(".json")) read = nilvo::read_json_document;
  if (name.ends_with(".yaml")) read = nilvo::read_yaml_document;
  double seconds = 0;
  if (read != nilvo::read_toml_document) {
    if (!best_read(text, seconds, read)) {
      std::printf("the document does not read\n");
      return;
    }
  } else if (!best_read(text, seconds)) {
    std::printf("the document does not read: %s\n", nilvo::read_toml_document_reporting(text).error().c_str());
    return;
  }
  std::printf("%-28s %8.3f s %9.1f MB/s", "reader alone (best of 3)", seconds, mb / seconds);
  if (tomllib_seconds > 0) std::printf("   %5.1fx tomllib", tomllib_seconds / seconds);
  std::printf("\n");
  const std::size_t before = held_bytes;
  peak_bytes = held_bytes;
  std::optional<nilvo::Document> document = read(text);
  const double kept = static_cast<double>(held_bytes - before);
  const double peak = static_cast<double>(peak_bytes - before);
  std::printf("%-28s %8.1f MB  %4.2fx the text\n", "document kept", kept / 1e6, kept / static_cast<double>(text.size()));
  std::printf("%-28s %8.1f MB  %4.2fx the text\n", "peak while reading", peak / 1e6, peak / static_cast<double>(text.size()));
}

void line_figures() {
  std::printf("%-28s %10s %10s %10s\n", "one line of n items", "n", "seconds", "ns/item");
  for (std::size_t n : {10'000u, 100'000u, 1'000'000u}) {
    std::string text = "a = [";
    for (std::size_t i = 0; i < n; ++i) text += std::to_string(i % 1000) + ", ";
    text += "0]\n";
    double seconds = 0;
    if (!best_read(text, seconds)) {
      std::printf("the line of %zu items does not read\n", n);
      continue;
    }
    std::printf("%-28s %10zu %10.4f %10.1f\n", "", n, seconds, seconds * 1e9 / static_cast<double>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) file_figures(argv[1], argc > 2 ? std::atof(argv[2]) : 0.0);
  line_figures();
}

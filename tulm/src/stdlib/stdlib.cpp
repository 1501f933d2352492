/*
 * Finds a standard library by exact name and parses its embedded text on the first request.
 * find_std_type_library turns the name into an index, and load fills that index's static slot
 * under its own once_flag, so later calls return the same object.
 */
#include "tulm/src/stdlib/stdlib.hpp"

#include "tulm/src/stdlib/embedded.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace nilvo {

namespace {

struct Slot {
  std::once_flag once;
  std::optional<TypeLibrary> library;
};

[[noreturn]] void damaged(std::string_view name) {
  std::fprintf(stderr, "embedded %.*s.sulm is valid\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

const TypeLibrary& load(std::size_t index) {
  static std::array<Slot, std_library_names.size()> slots;
  Slot& slot = slots[index];
  std::call_once(slot.once, [&] {
    const std::string_view name = std_library_names[index];
    // Drops "std/", so "std/net" is read from "net.sulm".
    const std::string file = std::string(name.substr(4)) + ".sulm";
    for (const tulm_std::EmbeddedFile& embedded : tulm_std::embedded_files()) {
      if (embedded.name != file) continue;
      auto library = load_type_library(embedded.bytes);
      // A text that loads but declares another name also stops the program.
      if (!library || library->name != name) damaged(name);
      slot.library = std::move(*library);
      return;
    }
    damaged(name);
  });
  return *slot.library;
}

}  // namespace

const TypeLibrary* find_std_type_library(std::string_view name) {
  for (std::size_t i = 0; i < std_library_names.size(); ++i)
    if (std_library_names[i] == name) return &load(i);
  return nullptr;
}

}  // namespace nilvo

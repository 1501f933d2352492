#pragma once

// Numbers the names a document reader meets, in first-seen order, so nodes store a
// 32-bit position instead of the text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// Lets the index be probed with a string_view without building a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct NameTable {
  std::vector<std::string> names;  // a name's position is its index here
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> index;
};

NameTable name_table_new();
std::optional<std::uint32_t> name_table_lookup(const NameTable& table, std::string_view text);
// The text's position, appended with the next position when it is new. Positions never change.
std::uint32_t name_table_intern(NameTable& table, std::string_view text);

}  // namespace nilvo

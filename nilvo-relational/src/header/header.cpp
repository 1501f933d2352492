/*
 * Names columns in one left-to-right pass, remembering the names already given so that a repeated
 * candidate falls back to its column number.
 */
#include "nilvo-relational/src/header/header.hpp"

#include "nilvo-base/src/hash/hash.hpp"

#include <functional>
#include <string_view>
#include <unordered_set>

namespace nilvo {

std::vector<std::string> relational_column_names(std::span<const std::optional<std::string>> candidates) {
  std::vector<std::string> names;
  names.reserve(candidates.size());
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> given;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::optional<std::string>& candidate = candidates[i];
    if (candidate && !candidate->empty() && !given.contains(*candidate)) {
      names.push_back(*candidate);
    } else {
      names.push_back("c" + std::to_string(i + 1));
    }
    // Made names are remembered too: candidates "a", "a", "c2" give "a", "c2", "c3".
    given.insert(names.back());
  }
  return names;
}

}  // namespace nilvo

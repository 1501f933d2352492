#include "nilvo-firebase/src/tree/tree.hpp"

#include "nilvo-engine/src/source/google/google.hpp"

#include <algorithm>

namespace nilvo {

void order_firebase_keys(std::vector<std::string>& keys) {
  struct Keyed {
    std::optional<std::int64_t> number;
    std::string key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(keys.size());
  for (std::string& key : keys) keyed.push_back(Keyed{parse_google_integer(key), std::move(key)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.number && b.number) return *a.number < *b.number;
    if (a.number || b.number) return a.number.has_value();
    return a.key < b.key;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = std::move(keyed[i].key);
}

}  // namespace nilvo

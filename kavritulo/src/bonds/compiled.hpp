#pragma once

// The compiled forms of a rule set, for the splitter: the patterns as RE2
// sets of at most `bond_set_chunk` expressions each (one chunk's answers are
// the same as one big set's), and the abbreviations as a hash set probed once
// per distinct length.

#include "kavritulo/src/bonds/bonds.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <bitset>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace nilvo::kavritulo {

class BondPatternSet {
 public:
  // Numbers, ascending, of the patterns that may match in `haystack`; when a
  // chunk cannot answer (RE2 out of memory) all its patterns are listed, so
  // the caller's own searches decide.
  std::vector<int> matching(std::string_view haystack) const;

  std::vector<std::unique_ptr<re2::RE2::Set>> chunks;  // patterns i * bond_set_chunk onwards
  std::size_t count = 0;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

class AbbreviationIndex {
 public:
  // One length's entries start with one of these bytes: a cheap test before the hash.
  struct Length {
    std::size_t bytes = 0;
    std::bitset<256> first;
  };
  std::unordered_set<std::string, TextHash, std::equal_to<>> entries;
  std::vector<Length> lengths;  // the distinct byte lengths, ascending
  std::bitset<256> last;        // the entries' last bytes
};

}  // namespace nilvo::kavritulo

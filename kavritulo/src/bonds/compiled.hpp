#pragma once

// The compiled forms of a rule set, for the splitter: the patterns as RE2
// sets of at most `bond_set_chunk` expressions each (one chunk's answers are
// the same as one big set's), and the abbreviations as a hash set probed once
// per distinct length.

#include "kavritulo/src/bonds/bonds.hpp"

#include <re2/re2.h>
#include <re2/set.h>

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
  std::unordered_set<std::string, TextHash, std::equal_to<>> entries;
  std::vector<std::size_t> lengths;  // the distinct byte lengths, ascending
};

}  // namespace nilvo::kavritulo

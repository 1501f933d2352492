#pragma once

// The weighted table of a JSON tailoring: the tailored code points with one
// element each, the digraphs with their case patterns, the letters that may
// open or close a digraph and the decompositions that let accented letters
// take part in one, all over the base and fold tables. Tie groups anchored
// in the base order keep their base weights; the others get insertion
// primaries, and the later members of a group secondary steps after the first.

#include "farnesk/src/collator/errors.hpp"
#include "farnesk/src/ordered/ordered.hpp"
#include "farnesk/src/reorder/reorder.hpp"
#include "farnesk/src/table/table.hpp"
#include "farnesk/src/tailoring/tailoring.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo::farnesk {

struct DigraphEntry {
  std::uint64_t element = 0;
  char32_t first = 0;
  char32_t second = 0;
  std::uint8_t case_patterns = kDefaultCasePatterns;
};

struct MarkDecomposition {
  std::uint64_t mark_element = 0;
  char32_t key = 0;   // folded
  char32_t base = 0;  // folded
};

// Elements already carry the permutation when there is one.
struct WeightedTable {
  std::unordered_map<std::uint32_t, std::uint64_t> elements;
  std::vector<DigraphEntry> digraphs;
  std::vector<char32_t> first_letters;   // sorted, distinct
  std::vector<char32_t> second_letters;  // sorted, distinct
  std::vector<MarkDecomposition> decompositions;  // sorted by key, keys distinct
  std::optional<LeadBytePermutation> reorder;
  Tier tier = Tier::Perfect;
};

using PairElements = std::map<std::pair<char32_t, char32_t>, std::uint64_t>;

// The base element of the group's first member when it is one code point
// with exactly one base element of non-zero primary.
std::optional<std::uint64_t> tie_group_anchor(const TieGroup& group, const BaseTable& base);

// One code point into `elements`, two into `pairs`; any other length fails.
std::optional<TailoringError> insert_alphabet_member(std::string_view member, std::uint64_t element,
                                                     std::unordered_map<std::uint32_t, std::uint64_t>& elements,
                                                     PairElements& pairs);

std::expected<WeightedTable, TailoringError> build_weighted_table(const JsonTailoring& tailoring, const BaseTable& base,
                                                                  const FoldTable& fold);

}  // namespace nilvo::farnesk

#pragma once

// Sentences with bonds: the Unicode (UAX #29) sentence boundaries of a text,
// less every boundary a rule set holds together, because the text before it
// ends in an abbreviation at a word start or because a pattern's match starts
// before it and reaches it within BOND_WINDOW bytes on either side.
// Invariants: the spans cover the text exactly, in order; windows begin and
// end at character starts; the cost of one candidate does not grow with the
// text (one probe per abbreviation length, one set query over at most
// 2 * BOND_WINDOW bytes, searches only of the patterns the set names).

#include "kavritulo/src/bonds/bonds.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace nilvo::kavritulo {

inline constexpr std::size_t BOND_WINDOW = 96;

struct SentenceSpan {
  std::size_t offset = 0;
  std::string_view text;  // a view into the split text, trailing white space included
};

std::vector<SentenceSpan> split_sentences(const SentenceBondRules& rules, std::string_view text);

// True when a bond holds the text together at byte `position`.
bool is_bonded(const SentenceBondRules& rules, std::string_view text, std::size_t position);

}  // namespace nilvo::kavritulo

#include "kavritulo/src/split/split.hpp"

#include "kavritulo/src/bonds/compiled.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::kavritulo {

namespace {

bool is_character_start(std::string_view text, std::size_t at) noexcept {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The byte length of the code point that ends at `end`; 1 for a malformed byte.
std::size_t code_point_length_before(std::string_view text, std::size_t end) noexcept {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && !is_character_start(text, start)) --start;
  std::size_t at = start;
  next_code_point(text, at);
  return at == end ? end - start : 1;
}

// The code point that ends just before `end`; a malformed byte reads as U+FFFD.
char32_t code_point_before(std::string_view text, std::size_t end) noexcept {
  std::size_t at = end - code_point_length_before(text, end);
  const char32_t c = next_code_point(text, at);
  return at == end ? c : replacement_character;
}

bool starts_word_before(std::string_view text, std::size_t at) noexcept {
  if (at == 0) return true;
  const char32_t c = code_point_before(text, at);
  return !is_query_letter(c) && !is_query_digit(c);
}

// An abbreviation ends the text before `kept_end` (trailing white space
// already left out) at a word start.
bool abbreviation_holds(const SentenceBondRules& rules, std::string_view text, std::size_t kept_end) {
  if (const AbbreviationIndex* index = rules.abbreviation_index.get()) {
    if (kept_end == 0 || !index->last.test(static_cast<unsigned char>(text[kept_end - 1]))) return false;
    for (const AbbreviationIndex::Length& length : index->lengths) {
      if (length.bytes > kept_end) break;
      const std::size_t at = kept_end - length.bytes;
      if (length.first.test(static_cast<unsigned char>(text[at])) &&
          index->entries.contains(text.substr(at, length.bytes)) && starts_word_before(text, at))
        return true;
    }
    return false;
  }
  // A set nobody compiled: the lists as they stand.
  const std::string_view before = text.substr(0, kept_end);
  for (const std::string& a : rules.abbreviations)
    if (!a.empty() && before.ends_with(a) && starts_word_before(text, kept_end - a.size())) return true;
  return false;
}

bool pattern_holds(const SentenceBondRules& rules, std::string_view text, std::size_t position) {
  const BondPatternSet* set = rules.pattern_set.get();
  if (set == nullptr) return false;
  std::size_t start = position > BOND_WINDOW ? position - BOND_WINDOW : 0;
  while (!is_character_start(text, start)) ++start;
  std::size_t end = std::min(text.size(), position + BOND_WINDOW);
  while (end > position && !is_character_start(text, end)) --end;
  const std::string_view window = text.substr(start, end - start);
  const std::size_t candidate = position - start;
  for (int number : set->matching(window)) {
    const re2::RE2& regex = *rules.patterns[static_cast<std::size_t>(number)].regex;
    for (std::size_t from = 0; from <= window.size();) {
      re2::StringPiece match;
      if (!regex.Match(window, from, window.size(), re2::RE2::UNANCHORED, &match, 1)) break;
      const auto match_start = static_cast<std::size_t>(match.data() - window.data());
      if (match_start >= candidate) break;
      if (match_start + match.size() >= candidate) return true;
      from = match_start + 1;
      while (!is_character_start(window, from)) ++from;
    }
  }
  return false;
}

bool bonded_at(const SentenceBondRules& rules, std::string_view text, std::size_t position, std::size_t kept_end) {
  if (position == 0 || position >= text.size() || !is_character_start(text, position)) return false;
  if (abbreviation_holds(rules, text, kept_end)) return true;
  return pattern_holds(rules, text, position);
}

}  // namespace

bool is_bonded(const SentenceBondRules& rules, std::string_view text, std::size_t position) {
  if (position == 0 || position >= text.size()) return false;
  const std::string_view kept = trim_white_space_end(text.substr(0, position));
  return bonded_at(rules, text, position, kept.size());
}

std::vector<SentenceSpan> split_sentences(const SentenceBondRules& rules, std::string_view text) {
  std::vector<SentenceSpan> spans;
  std::size_t start = 0;
  // The end of the text before each candidate without its trailing white
  // space: walked back no further than the previous candidate, whose own end
  // stands when only white space lies between, so a long blank run is walked once.
  std::size_t previous = 0;
  std::size_t kept_end = 0;
  const auto pieces = sentence_boundary_segments(text);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const auto candidate = static_cast<std::size_t>(pieces[i].data() - text.data());
    std::size_t kept = candidate;
    while (kept > previous) {
      const char32_t c = code_point_before(text, kept);
      if (!is_white_space(c)) break;
      kept -= code_point_length_before(text, kept);
    }
    if (kept > previous || previous == 0) kept_end = kept;
    previous = candidate;
    if (bonded_at(rules, text, candidate, kept_end)) continue;
    spans.push_back(SentenceSpan{start, text.substr(start, candidate - start)});
    start = candidate;
  }
  if (start < text.size()) spans.push_back(SentenceSpan{start, text.substr(start)});
  return spans;
}

}  // namespace nilvo::kavritulo

#pragma once

// The two tailoring formats and their readers. A text tailoring (".txt") is
// one bucket of code points per line, each bucket one primary position, with
// "#!" directive lines (locale, aliases, tier, reorder; "cldr" and "gen" name
// the data versions) and "#" comments. A JSON tailoring (".json") lists the
// alphabet as tie groups and adds digraphs, precomposed forms, equivalents,
// derived letters and decompositions; its keys are read in a fixed order and
// the first fault ends reading with `Malformed` and the fault's message.
// Both readers work on text in memory and keep no state. Texts a caller
// passes are bounded: 1 MiB, 4,096 code points a bucket line, 65,536 buckets
// or tie groups.

#include "farnesk/src/collator/errors.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::farnesk {

inline constexpr std::size_t kMaxTailoringBytes = 1 << 20;
inline constexpr std::size_t kMaxBucketCodePoints = 4096;
inline constexpr std::size_t kMaxBuckets = 65536;

// The tier words "perfect", "deliberate", "approximate", "unsupported", exactly.
std::optional<Tier> tier_from_word(std::string_view word);

struct TextTailoring {
  std::optional<std::string> locale;
  std::vector<std::string> aliases;
  std::optional<Tier> tier;
  std::vector<std::string> reorder;
  std::vector<std::vector<char32_t>> buckets;  // no code point twice in the file
};

// Members share a primary weight and differ at the secondary level, in order;
// each names a letter (one code point) or a contraction (two).
using TieGroup = std::vector<std::string>;

// Case pattern bits: "ll" 1, "lU" 2, "Ul" 4, "UU" 8.
inline constexpr std::uint8_t kDefaultCasePatterns = 1 | 4 | 8;

struct DigraphRule {
  char32_t first = 0;
  char32_t second = 0;
  std::uint8_t case_patterns = kDefaultCasePatterns;
  friend bool operator==(const DigraphRule&, const DigraphRule&) = default;
};

struct TargetEntry {
  std::string key;
  std::vector<char32_t> targets;
  friend bool operator==(const TargetEntry&, const TargetEntry&) = default;
};

struct DerivedEntry {
  std::string member;
  char32_t key = 0;
  char32_t mark = 0;
  friend bool operator==(const DerivedEntry&, const DerivedEntry&) = default;
};

struct DecompositionEntry {
  char32_t key = 0;
  char32_t base = 0;
  char32_t mark = 0;
  friend bool operator==(const DecompositionEntry&, const DecompositionEntry&) = default;
};

struct JsonTailoring {
  std::string locale;
  std::vector<std::string> aliases;
  Tier tier = Tier::Perfect;
  std::vector<TieGroup> alphabet;
  std::vector<DigraphRule> digraphs;
  std::vector<TargetEntry> precomposed;
  std::vector<TargetEntry> equivalents;
  std::vector<DerivedEntry> derived;
  std::vector<DecompositionEntry> decompositions;
  std::vector<std::string> reorder;
};

// Fails with UnknownDirective, Duplicate or EmptyBucket (and Malformed past a bound).
std::expected<TextTailoring, TailoringError> parse_text_tailoring(std::string_view text);
// Fails with Malformed only.
std::expected<JsonTailoring, TailoringError> parse_json_tailoring(std::string_view text);
// "ll|lU|Ul|UU" and its subsets, in any order; none for an empty text, an empty
// piece or any other piece.
std::optional<std::uint8_t> parse_case_patterns(std::string_view text);

}  // namespace nilvo::farnesk

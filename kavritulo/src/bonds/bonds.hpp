#pragma once

// Sentence bonds: the abbreviations and patterns after which a sentence does
// not end, read from `.kvrt` rule files. A rule file holds one abbreviation a
// line, "/regex/" lines (flag i), "#" comments and two directives:
// "#!include PATH" (another rule file, relative to this one) and
// "#!cldr TAG [RELEASE]" (a CLDR suppression list: the built-in one of
// BUILTIN_CLDR_RELEASE, or a cached release's file under `bond_cache_dir`).
// The type is `SentenceBondRules`, the name the text model knows it by;
// `BondRules` names the same type.
// Invariants: a parse, load or merge that returns leaves `pattern_set` and the
// abbreviation index matching `patterns` and `abbreviations`; a failed one
// returns no partial rules. Every size the rule files control is bounded
// (file size, entries, include depth, the compiled set's memory), and each
// file of one load is read and parsed once, however often it is included.
// A rule set is read-only while text is split with it, so one set may serve
// several threads.

#include "kavritulo/src/error/parse_error.hpp"

#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace re2 {
class RE2;
}

namespace nilvo::kavritulo {

// The CLDR release whose suppression lists are built in.
inline constexpr std::string_view BUILTIN_CLDR_RELEASE = "48.2";
// The built-in languages, in this order.
inline constexpr std::string_view builtin_bond_languages[] = {"de", "en", "es", "fr", "it", "pt", "ru"};

// Bounds on what rule files may ask for.
inline constexpr std::size_t max_bond_file_bytes = 16u << 20;
inline constexpr std::size_t max_bond_abbreviations = 100'000;
inline constexpr std::size_t max_bond_patterns = 10'000;
inline constexpr std::size_t max_bond_include_depth = 64;
// RE2's budget for one compiled expression and for one chunk of the set.
inline constexpr std::int64_t bond_regex_max_mem = 10'485'760;
inline constexpr std::size_t bond_set_chunk = 250;

// One regular-expression rule: "/BODY/FLAGS" with escaped slashes made plain,
// and BODY compiled alone (case-insensitive when FLAGS is not empty).
struct BondPattern {
  std::string source;
  std::shared_ptr<const re2::RE2> regex;
};

// The combined matcher of all patterns and the abbreviations' lookup form;
// built by `compile_bond_patterns`.
class BondPatternSet;
class AbbreviationIndex;

struct SentenceBondRules {
  std::vector<std::string> abbreviations;  // in reading order, each once after a merge
  std::vector<BondPattern> patterns;
  std::shared_ptr<const BondPatternSet> pattern_set;  // present exactly when patterns are
  std::shared_ptr<const AbbreviationIndex> abbreviation_index;
};
using BondRules = SentenceBondRules;

// What loading a rule file can fail with: the top file's own read, or its text.
using BondLoadError = std::variant<IoError, ParseError>;
std::string bond_load_error_text(const BondLoadError& error);

// Parses a rule text. `base_dir` resolves includes (none for texts that come
// from no file); `include_stack` is the chain of canonical paths being read,
// outermost first, and is as before when the call succeeds.
std::expected<SentenceBondRules, ParseError> parse_bond_rules(std::string_view text,
                                                              const std::optional<std::filesystem::path>& base_dir,
                                                              std::vector<std::filesystem::path>& include_stack);

// Reads, canonicalises and parses one rule file (the corpus stage's
// `read_bond_rule_file`).
std::expected<SentenceBondRules, BondLoadError> load_bond_rules(const std::filesystem::path& path);

// A CLDR list: the built-in one when `release` is absent or BUILTIN_CLDR_RELEASE,
// else the cached file CACHE/RELEASE/CODE.kvrt. The error is a message.
std::expected<SentenceBondRules, std::string> builtin_bond_rules(std::string_view code,
                                                                 const std::optional<std::string>& release);

// Appends the added set's abbreviations and patterns that `into` lacks, in
// order, and recompiles (what the corpus stage calls adding a file's rules,
// its `load_bond_rules`). Fails, leaving `into` unchanged, when the result
// passes a bound.
std::expected<void, std::string> merge_bond_rules(SentenceBondRules& into, SentenceBondRules added);

// Rebuilds the pattern set and the abbreviation index from the lists.
std::expected<void, std::string> compile_bond_patterns(SentenceBondRules& rules);

// XDG_CACHE_HOME/kavritulo/cldr, else HOME/.cache/kavritulo/cldr; none without either.
std::optional<std::filesystem::path> bond_cache_dir();

// The built-in rule text of a language; empty for one not built in.
std::string_view builtin_bond_text(std::string_view code);

}  // namespace nilvo::kavritulo

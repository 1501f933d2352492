#pragma once

// The collation library's option and error types and the quality tier of a
// tailoring. The errors have no message texts of their own: both their
// display and their debug form are the debug rendering
// (`Duplicate { line: 14, entry: 'a', first: 3 }`).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo::farnesk {

// The quality of a tailoring; a text tailoring without a tier line is Perfect.
enum class Tier : std::uint8_t { Perfect, Deliberate, Approximate, Unsupported };

std::string_view tier_name(Tier tier) noexcept;

// Whether a tertiary level counts, and which case comes first on it.
enum class CaseOrder : std::uint8_t { Off, UpperFirst, LowerFirst };

struct CollatorOptions {
  std::string locale;
  bool allow_approximate = false;
  CaseOrder case_order = CaseOrder::Off;
};

// Options for `locale` with approximate tailorings refused and the case
// order off; the caller may set both switches afterwards.
CollatorOptions collator_options(std::string_view locale);

// Reading a tailoring or building a table from it failed.
class TailoringError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t {
    Io,
    EmptyBucket,
    Duplicate,
    UnknownDirective,
    UnknownReorderGroup,
    UnsupportedReorderGroup,
    UnanchoredInsertion,
    PrimaryGapExhausted,
    AnchorTooDeep,
    SecondaryGapExhausted,
    AmbiguousDigraphs,
    Malformed,
  };

  static TailoringError io(IoError error);
  static TailoringError empty_bucket(std::uint64_t line);
  static TailoringError duplicate(std::uint64_t line, char32_t entry, std::uint64_t first);
  static TailoringError unknown_directive(std::uint64_t line, std::string name);
  static TailoringError unknown_reorder_group(std::string name);
  static TailoringError unsupported_reorder_group(std::string name);
  static TailoringError unanchored_insertion();
  static TailoringError primary_gap_exhausted(std::uint32_t count);
  static TailoringError anchor_too_deep(std::uint64_t bucket);
  static TailoringError secondary_gap_exhausted(std::uint16_t anchor);
  static TailoringError ambiguous_digraphs(char32_t cp);
  static TailoringError malformed(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  TailoringError(Variant variant, std::vector<ErrorField> fields);
};

// Building a collator (or loading an embedded table) failed.
class CollatorError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t {
    UnknownLocale,
    Unsupported,
    ApproximateRequiresOptIn,
    StrictRequiresPerfect,
    Tailoring,
    Data,
    Io,
  };

  static CollatorError unknown_locale(std::string locale);
  static CollatorError unsupported(std::string locale);
  static CollatorError approximate_requires_opt_in(std::string locale);
  static CollatorError strict_requires_perfect(std::string locale, Tier tier);
  static CollatorError tailoring(TailoringError error);
  static CollatorError data(std::string message);
  static CollatorError io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }
  // The tag of the locale variants, as the caller asked for it; empty for the others.
  const std::string& locale() const;

 private:
  CollatorError(Variant variant, std::vector<ErrorField> fields);
};

}  // namespace nilvo::farnesk

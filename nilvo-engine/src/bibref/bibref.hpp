#pragma once

// Bibliographic references read from text under a citation standard (gost,
// gb7714, cmos, ams), the recognisers the readers share, the word tests of
// names and parts, and the in-text citation markers that point into a
// reference list. Everything is a pure function of its arguments; no reader
// fails other than by giving nothing.

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// The four standards, in the order the refusal lists them.
enum class ReferenceStandard { Gost, Gb7714, Cmos, Ams };

// One entry of a reference list: its fields in the order the reader stored
// them (a key at most once), the list number before it, the kind of work.
struct BibReference {
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> label;
  std::optional<std::string> kind;
};

// The standard the word names, compared byte for byte (no trimming, no
// folding), or «bibref: unknown standard "{word}" — this build reads gost,
// gb7714, cmos, ams» with the word in its quoted debug form.
std::expected<ReferenceStandard, std::string> reference_standard(std::string_view word);

// The word of a standard: "gost", "gb7714", "cmos" or "ams".
std::string_view reference_standard_word(ReferenceStandard standard) noexcept;

// One reference entry read under the standard the word names: the unknown
// word's refusal (checked before the text is looked at), none when the text
// is no reference of that standard, or the reference with its list number.
std::expected<std::optional<BibReference>, std::string> parse_reference(std::string_view standard_word,
                                                                        std::string_view text);

// The record a query sees: one text field per stored field, in order, then
// "genus" for the kind and "label" for the list number when there are any.
Value reference_record(const BibReference& reference);

// ---------------------------------------------------------------- fields

std::optional<std::string_view> reference_field(const BibReference& reference, std::string_view key);
// Trimmed and without trailing ';' and ','; stored only when not empty and
// the key is not there yet.
void put_field(BibReference& reference, std::string_view key, std::string_view value);

// The Latin alias of a field key; every key outside the vocabulary is "nota".
std::string_view latin_field_name(std::string_view key) noexcept;
// Each of the 19 aliases to its key, built on every call.
std::map<std::string, std::string> latin_field_aliases();

// ---------------------------------------------------------------- recognisers

// Runs of exactly four digits from 1500 to 2099.
std::optional<std::string_view> first_year(std::string_view text) noexcept;
std::optional<std::string_view> last_year(std::string_view text) noexcept;
std::optional<std::string_view> extract_doi(std::string_view text);
std::optional<std::string_view> extract_url(std::string_view text) noexcept;
// Digits, '-' and '–' from a digit on, dashes made en dashes.
std::optional<std::string> normalize_pages(std::string_view text);
// White-space runs as one space, full-width punctuation as ASCII, every dash
// an en dash; trimmed.
std::string normalize_reference_text(std::string_view text);
// The kind of a GB/T 7714 type code ("J" → "article"), or none.
std::optional<std::string_view> gb7714_kind(std::string_view code) noexcept;

// ---------------------------------------------------------------- word tests

// «И.», «Дж.»: one or two letters before the trailing dots, the first a capital.
bool is_name_initial(std::string_view word) noexcept;
// «J.», «J.-P.», «A.B.»: ends with '.', a capital first, at most two letters,
// only letters, '-' and '.'.
bool is_initials_token(std::string_view word) noexcept;
bool has_non_digit(std::string_view text) noexcept;
bool has_non_digit_or_space(std::string_view text) noexcept;
// The first part holding '(', ending with ')' and holding a year.
std::optional<std::size_t> find_year_part(std::span<const std::string_view> parts) noexcept;

// ---------------------------------------------------------------- readers

// The readers take the prepared entry (normalised, without its list number,
// trimmed) and give the reference without its label, or none.
std::optional<BibReference> parse_gost_reference(std::string_view text);
std::optional<BibReference> parse_cmos_reference(std::string_view text);
std::optional<BibReference> parse_ams_reference(std::string_view text);
std::optional<BibReference> parse_gb7714_reference(std::string_view text);

// «Иванов И. И. Основы» → («Иванов И. И.», «Основы»); none without initials.
std::optional<std::pair<std::string, std::string>> split_gost_author(std::string_view text);

// ---------------------------------------------------------------- citations

// One citation in running text: author and year in parentheses, or a list
// number in brackets; every marker of one bracket shares its locator and its
// byte span [start, end).
struct CitationMarker {
  enum class Kind { AuthorYear, Numeric };
  Kind kind = Kind::AuthorYear;
  std::string author;  // author-year
  std::string year;    // author-year
  std::string number;  // numeric
  std::optional<std::string> locator;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct ReferenceEntry {
  std::string id;
  std::optional<std::string> author;
  std::optional<std::string> year;
};

// The markers of the text in bracket order; linear in the text.
std::vector<CitationMarker> find_citation_markers(std::string_view text);
// The id of the first entry of that year whose author begins with the
// citation's first name word (a trailing 等 removed); an empty key matches
// nothing.
std::optional<std::string> match_author_year(std::string_view author, std::string_view year,
                                             std::span<const ReferenceEntry> entries);

// The entries of a reference list arranged for many author-year citations:
// each year's lower-cased authors sorted, so one citation costs a search
// instead of a pass over the list. Answers as match_author_year does.
class AuthorYearIndex {
 public:
  explicit AuthorYearIndex(std::span<const ReferenceEntry> entries);
  std::optional<std::string> match(std::string_view author, std::string_view year) const;

 private:
  struct Author {
    std::string lowered;
    std::uint32_t position = 0;
  };
  struct Year {
    std::string year;
    std::vector<Author> authors;  // by lowered author
    // Row j, column i: the least position among authors[i, i + 2^j).
    std::vector<std::vector<std::uint32_t>> least;
  };
  std::vector<std::string> ids_;
  std::vector<Year> years_;  // by year
};

}  // namespace nilvo

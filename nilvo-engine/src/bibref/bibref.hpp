#pragma once

// Bibliographic references read from text under a citation standard. For now
// only the standard's word is read: a known standard answers that its reader
// is not yet supported, an unknown one the words this build reads.

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <optional>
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

// One reference entry read under the standard the word names: the reference,
// none when the text is no reference of that standard, or the message of a
// refusal: the unknown word's, checked before the text is looked at, and
// "not yet supported: reading {standard} references" until the standards'
// readers come.
std::expected<std::optional<BibReference>, std::string> parse_reference(std::string_view standard_word,
                                                                        std::string_view text);

// The record a query sees: one text field per stored field, in order, then
// "genus" for the kind and "label" for the list number when there are any.
Value reference_record(const BibReference& reference);

}  // namespace nilvo

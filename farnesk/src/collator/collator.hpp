#pragma once

// Building a collator for a locale tag and comparing two texts under it. The
// tag is resolved through the registry; the embedded tailoring found there is
// read and built into a table over the base table (an ordered table for a
// text tailoring and for the root order, a weighted one for a JSON
// tailoring), and its tier is checked against the options. Comparison walks
// both strings' elements level by level (primary, secondary, then tertiary
// unless the case order is off) and stops at the first difference; nothing
// is allocated and no sort key is built. A built collator is immutable and
// may be shared between threads.

#include "farnesk/src/collator/errors.hpp"
#include "farnesk/src/ordered/ordered.hpp"
#include "farnesk/src/registry/registry.hpp"
#include "farnesk/src/weighted/weighted.hpp"

#include <compare>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo::farnesk {

struct Collator {
  std::string locale;  // the tag asked for; "root" for the root collator
  std::variant<OrderedTable, WeightedTable> table;
  CaseOrder case_order = CaseOrder::Off;
  Tier tier = Tier::Perfect;
};

// The options are consumed.
std::expected<Collator, CollatorError> build_collator(CollatorOptions options);

// The untailored root order, locale "root", case order off, tier Perfect.
Collator root_collator();

// From the first code point to the last, and a tergo from the last to the first.
std::strong_ordering collator_compare(const Collator& collator, std::string_view a, std::string_view b);
std::strong_ordering collator_compare_atergo(const Collator& collator, std::string_view a, std::string_view b);

}  // namespace nilvo::farnesk

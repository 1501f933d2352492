/*
 * Turns a locale tag into a table of collation weights and orders two strings under it. Building
 * goes from the registry lookup through parsing and the table build to the tier check, and the
 * first failure is returned as a CollatorError. Comparing pulls keys from two element streams in
 * step, one pass over both strings per level, and ends at the first unequal pair. The base and
 * fold tables come from their loaders and not from the Collator, which holds just what the
 * tailoring adds.
 */
#include "farnesk/src/collator/collator.hpp"

#include "farnesk/src/elements/elements.hpp"
#include "farnesk/src/table/table.hpp"
#include "farnesk/src/tailoring/tailoring.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace nilvo::farnesk {

namespace {

// The order counts: compare_levels casts its loop counter 0, 1, 2 to this type.
enum class Level : std::uint8_t { Primary, Secondary, Tertiary };

// The key an element has at a level; zero keys are skipped.
std::uint32_t level_key(std::uint64_t element, Level level, CaseOrder order) {
  switch (level) {
    case Level::Primary: return primary_of(element);
    case Level::Secondary: return secondary_of(element);
    case Level::Tertiary: break;
  }
  const std::uint8_t tertiary = tertiary_of(element);
  if (tertiary == 0 || order != CaseOrder::UpperFirst) return tertiary;
  // Indexed by the top two bits, this exchanges 0 and 2 so that capitals get the smaller key: 0x85
  // becomes 0x05 and 0x05 becomes 0x85, while 0x45 stays. The low six bits are kept.
  static constexpr std::uint8_t upper_first[] = {2, 1, 0, 3};
  return static_cast<std::uint32_t>(upper_first[tertiary >> 6]) << 6 | (tertiary & 0x3F);
}

// Skips elements without weight at this level, so a mark with primary 0 takes no place in the
// primary pass. No value means that the stream has run out.
std::optional<std::uint32_t> next_key(ElementIter& iter, Level level, CaseOrder order) {
  while (std::optional<std::uint64_t> element = iter.next())
    if (const std::uint32_t key = level_key(*element, level, order); key != 0) return key;
  return std::nullopt;
}

// The view points into the collator's own table, so the collator has to outlive it.
ElementTableView view_of(const Collator& collator) {
  if (const auto* ordered = std::get_if<OrderedTable>(&collator.table)) return table_view(*ordered);
  return table_view(std::get<WeightedTable>(collator.table), load_collation_fold());
}

std::strong_ordering compare_levels(const Collator& collator, std::string_view a, std::string_view b, bool forward) {
  const BaseTable& base = load_collation_base();
  const ElementTableView view = view_of(collator);
  const int levels = collator.case_order == CaseOrder::Off ? 2 : 3;
  for (int l = 0; l < levels; ++l) {
    const auto level = static_cast<Level>(l);
    // Both streams start afresh for each level, because an iterator cannot be rewound.
    ElementIter x(view, base, a, forward);
    ElementIter y(view, base, b, forward);
    for (;;) {
      const std::optional<std::uint32_t> kx = next_key(x, level, collator.case_order);
      if (!kx) {
        // `a` ran out first. It is less only if `b` still has a non-zero key here; trailing zero
        // keys leave the level tied.
        if (next_key(y, level, collator.case_order)) return std::strong_ordering::less;
        break;
      }
      const std::optional<std::uint32_t> ky = next_key(y, level, collator.case_order);
      if (!ky) return std::strong_ordering::greater;
      if (*kx != *ky) return *kx < *ky ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  return std::strong_ordering::equal;
}

OrderedTable root_table() {
  // With no reorder groups and no buckets, none of the failing steps in the build is reached, and
  // the table stays empty: the elements then come from the base table.
  std::expected<OrderedTable, TailoringError> table = build_ordered_table(TextTailoring{}, load_collation_base());
  if (!table) {
    std::fputs("the empty tailoring resolves against any base\n", stderr);
    std::abort();
  }
  return std::move(*table);
}

}  // namespace

std::expected<Collator, CollatorError> build_collator(CollatorOptions options) {
  const BaseTable& base = load_collation_base();
  std::optional<TailoringSource> source = lookup_tailoring(options.locale);
  if (!source) return std::unexpected(CollatorError::unknown_locale(std::move(options.locale)));
  if (source->kind == TailoringSource::Kind::Unsupported)
    return std::unexpected(CollatorError::unsupported(std::move(options.locale)));
  // The tag moves into the collator here, so errors raised below must take it from collator.locale
  // and not from the options.
  Collator collator{std::move(options.locale), OrderedTable{}, options.case_order, Tier::Perfect};
  if (source->kind == TailoringSource::Kind::Root) {
    collator.table = root_table();
    return collator;
  }
  if (source->format == TailoringFormat::Text) {
    std::expected<TextTailoring, TailoringError> tailoring = parse_text_tailoring(source->text);
    if (!tailoring) return std::unexpected(CollatorError::tailoring(std::move(tailoring.error())));
    std::expected<OrderedTable, TailoringError> table = build_ordered_table(*tailoring, base);
    if (!table) return std::unexpected(CollatorError::tailoring(std::move(table.error())));
    collator.tier = tailoring->tier.value_or(Tier::Perfect);
    collator.table = std::move(*table);
  } else {
    std::expected<JsonTailoring, TailoringError> tailoring = parse_json_tailoring(source->text);
    if (!tailoring) return std::unexpected(CollatorError::tailoring(std::move(tailoring.error())));
    std::expected<WeightedTable, TailoringError> table =
        build_weighted_table(*tailoring, base, load_collation_fold());
    if (!table) return std::unexpected(CollatorError::tailoring(std::move(table.error())));
    collator.tier = tailoring->tier;
    collator.table = std::move(*table);
  }
  // Checked after the build, so a tailoring that cannot be read or built reports that failure and
  // not its tier. Deliberate passes without the opt-in.
  if (collator.tier == Tier::Approximate && !options.allow_approximate)
    return std::unexpected(CollatorError::approximate_requires_opt_in(std::move(collator.locale)));
  if (collator.tier == Tier::Unsupported) return std::unexpected(CollatorError::unsupported(std::move(collator.locale)));
  return collator;
}

Collator root_collator() { return Collator{"root", root_table(), CaseOrder::Off, Tier::Perfect}; }

std::strong_ordering collator_compare(const Collator& collator, std::string_view a, std::string_view b) {
  return compare_levels(collator, a, b, true);
}

std::strong_ordering collator_compare_atergo(const Collator& collator, std::string_view a, std::string_view b) {
  return compare_levels(collator, a, b, false);
}

}  // namespace nilvo::farnesk

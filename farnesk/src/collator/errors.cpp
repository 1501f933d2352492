/*
 * Builds the collation errors as a variant plus a list of fields, and describes in two constant
 * tables how each variant is named and what its fields are called. The static factories are the
 * way in, since the constructors are private; they pair a variant with the fields its row expects
 * and hand both to CatalogError. Names and values are matched by position, so an enum, its row
 * table and its factories have to be changed together.
 */
#include "farnesk/src/collator/errors.hpp"

#include <utility>

namespace nilvo::farnesk {

namespace {

// The library's errors show only in their debug rendering.
void display_as_debug(const CatalogError& error, std::string& out) { render_debug(out, error.debug()); }

// A tier inside an error's fields: its variant name, unquoted.
class TierField final : public ErrorValue {
 public:
  // Lets a bare enum value travel as an error field: ErrorField::of_error takes an ErrorValue, and
  // the unit node shows the name without the quotes a text would get.
  explicit TierField(Tier tier) : tier_(tier) {}
  void display(std::string& out) const override { out += tier_name(tier_); }
  DebugNode debug() const override { return DebugNode::unit(tier_name(tier_)); }

 private:
  Tier tier_;
};

// Rows follow the order of TailoringError::Variant, whose value is passed on as the row's index
// and read back by variant(). A new variant goes in at the same position in both.
constexpr VariantRow tailoring_rows[] = {
    {"Io", "", {}, 0, InnerRole::None, display_as_debug},
    {"EmptyBucket", "", {"line"}, 0, InnerRole::None, display_as_debug},
    {"Duplicate", "", {"line", "entry", "first"}, 0, InnerRole::None, display_as_debug},
    {"UnknownDirective", "", {"line", "name"}, 0, InnerRole::None, display_as_debug},
    {"UnknownReorderGroup", "", {"name"}, 0, InnerRole::None, display_as_debug},
    {"UnsupportedReorderGroup", "", {"name"}, 0, InnerRole::None, display_as_debug},
    {"UnanchoredInsertion", "", {}, 0, InnerRole::None, display_as_debug},
    {"PrimaryGapExhausted", "", {"count"}, 0, InnerRole::None, display_as_debug},
    {"AnchorTooDeep", "", {"bucket"}, 0, InnerRole::None, display_as_debug},
    {"SecondaryGapExhausted", "", {"anchor"}, 0, InnerRole::None, display_as_debug},
    {"AmbiguousDigraphs", "", {"cp"}, 0, InnerRole::None, display_as_debug},
    {"Malformed", "", {}, 0, InnerRole::None, display_as_debug},
};

// Kept in the order of CollatorError::Variant, for the same reason as above. Variants with an
// empty name list may still carry one unnamed field, as UnknownLocale does with its tag.
constexpr VariantRow collator_rows[] = {
    {"UnknownLocale", "", {}, 0, InnerRole::None, display_as_debug},
    {"Unsupported", "", {"locale"}, 0, InnerRole::None, display_as_debug},
    {"ApproximateRequiresOptIn", "", {"locale"}, 0, InnerRole::None, display_as_debug},
    {"StrictRequiresPerfect", "", {"locale", "tier"}, 0, InnerRole::None, display_as_debug},
    {"Tailoring", "", {}, 0, InnerRole::None, display_as_debug},
    {"Data", "", {}, 0, InnerRole::None, display_as_debug},
    {"Io", "", {}, 0, InnerRole::None, display_as_debug},
};

ErrorField text_field(std::string text) { return ErrorField::of_text(std::move(text)); }
ErrorField number_field(std::uint64_t n) { return ErrorField::of_number(n); }

}  // namespace

// The views refer to string literals and stay valid for the whole run of the program.
std::string_view tier_name(Tier tier) noexcept {
  switch (tier) {
    case Tier::Perfect: return "Perfect";
    case Tier::Deliberate: return "Deliberate";
    case Tier::Approximate: return "Approximate";
    case Tier::Unsupported: return "Unsupported";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number. Without a
  // default label, a compiler can still warn when a new tier is not handled in the switch.
  return "Unsupported";
}

// Copies the view into an owned string, so the caller's buffer may go away. The other members keep
// their default initializers.
CollatorOptions collator_options(std::string_view locale) { return CollatorOptions{std::string(locale)}; }

TailoringError::TailoringError(Variant variant, std::vector<ErrorField> fields)
    : CatalogError(tailoring_rows, variant, std::move(fields)) {}

TailoringError TailoringError::io(IoError error) { return {Variant::Io, make_fields(ErrorField::of_error(std::move(error)))}; }
TailoringError TailoringError::empty_bucket(std::uint64_t line) { return {Variant::EmptyBucket, make_fields(number_field(line))}; }
// The arguments must follow the row's names: line, entry, first. Swapping the two numbers would
// compile and mislabel them.
TailoringError TailoringError::duplicate(std::uint64_t line, char32_t entry, std::uint64_t first) {
  return {Variant::Duplicate, make_fields(number_field(line), ErrorField::of_character(entry), number_field(first))};
}
TailoringError TailoringError::unknown_directive(std::uint64_t line, std::string name) {
  return {Variant::UnknownDirective, make_fields(number_field(line), text_field(std::move(name)))};
}
TailoringError TailoringError::unknown_reorder_group(std::string name) {
  return {Variant::UnknownReorderGroup, make_fields(text_field(std::move(name)))};
}
TailoringError TailoringError::unsupported_reorder_group(std::string name) {
  return {Variant::UnsupportedReorderGroup, make_fields(text_field(std::move(name)))};
}
TailoringError TailoringError::unanchored_insertion() { return {Variant::UnanchoredInsertion, {}}; }
// `count` is the length of the run of inserted buckets that no longer fits. insertion_primary
// first reports it at 127, where 2 * 127 + 2 = 256 exceeds one byte.
TailoringError TailoringError::primary_gap_exhausted(std::uint32_t count) {
  return {Variant::PrimaryGapExhausted, make_fields(number_field(count))};
}
// `bucket` is the position in the tailoring's bucket list, counted from 0, and not a line number
// as in empty_bucket.
TailoringError TailoringError::anchor_too_deep(std::uint64_t bucket) {
  return {Variant::AnchorTooDeep, make_fields(number_field(bucket))};
}
TailoringError TailoringError::secondary_gap_exhausted(std::uint16_t anchor) {
  return {Variant::SecondaryGapExhausted, make_fields(number_field(anchor))};
}
TailoringError TailoringError::ambiguous_digraphs(char32_t cp) {
  return {Variant::AmbiguousDigraphs, make_fields(ErrorField::of_character(cp))};
}
TailoringError TailoringError::malformed(std::string message) {
  return {Variant::Malformed, make_fields(text_field(std::move(message)))};
}

CollatorError::CollatorError(Variant variant, std::vector<ErrorField> fields)
    : CatalogError(collator_rows, variant, std::move(fields)) {}

CollatorError CollatorError::unknown_locale(std::string locale) {
  return {Variant::UnknownLocale, make_fields(text_field(std::move(locale)))};
}
CollatorError CollatorError::unsupported(std::string locale) {
  return {Variant::Unsupported, make_fields(text_field(std::move(locale)))};
}
CollatorError CollatorError::approximate_requires_opt_in(std::string locale) {
  return {Variant::ApproximateRequiresOptIn, make_fields(text_field(std::move(locale)))};
}
CollatorError CollatorError::strict_requires_perfect(std::string locale, Tier tier) {
  return {Variant::StrictRequiresPerfect, make_fields(text_field(std::move(locale)), ErrorField::of_error(TierField(tier)))};
}
// Nests the whole tailoring error as a field, so its variant and fields show inside the collator
// error's rendering.
CollatorError CollatorError::tailoring(TailoringError error) {
  return {Variant::Tailoring, make_fields(ErrorField::of_error(std::move(error)))};
}
CollatorError CollatorError::data(std::string message) { return {Variant::Data, make_fields(text_field(std::move(message)))}; }
CollatorError CollatorError::io(IoError error) { return {Variant::Io, make_fields(ErrorField::of_error(std::move(error)))}; }

// Relies on these four factories putting the tag in field 0. A new variant with a locale needs the
// same layout and a case here, or it falls to the default.
const std::string& CollatorError::locale() const {
  // Static, so that the returned reference remains valid after the call.
  static const std::string none;
  switch (variant()) {
    case Variant::UnknownLocale:
    case Variant::Unsupported:
    case Variant::ApproximateRequiresOptIn:
    case Variant::StrictRequiresPerfect: return field(0).text;
    default: return none;
  }
}

}  // namespace nilvo::farnesk

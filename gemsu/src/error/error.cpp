/*
 * Builds the library's errors and turns them into text. The table gives each kind a name and a
 * message with placeholders, and each factory function joins that table, one enumerator and the
 * values for the placeholders into a kind. GemsuError then adds an optional position and the trail
 * of inclusions. Its display writes the position, lets the kind fill in its own message and closes
 * with the trail, while debug gives the same three parts as a tree of nodes.
 */
#include "gemsu/src/error/error.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

namespace nilvo::gemsu {

namespace {

// The rows stand in the order of the Variant enumerators, so a new kind goes to the same place in
// both. "{}" takes the next field, while "{0}" and "{1}" name one by number and can repeat it. The
// third column names the fields of the two-field kinds, in the order the factory passes them.
constexpr VariantRow variants[] = {
    {"InvalidUtf8", "input is not valid UTF-8"},
    {"MissingDialektosDeclaration", "missing dialektos declaration on the first content line"},
    {"UnresolvedDialektos", "cannot resolve dialektos `{}`: no local .lektos/.dia file"},
    {"InvalidDialektosDeclaration", "invalid dialektos declaration: {}"},
    {"MixedSigils", "mixed sigils in one document"},
    {"SigilRunTooLong", "sigil run of {} characters (maximum is four)"},
    {"UndefinedSim", "undefined sim `{}`"},
    {"UnmatchedSim", "unmatched sim `{}` (episim not found)"},
    {"UnmatchedEpisim", "unmatched episim `{}`"},
    {"EndoMimicsPara", "endo-simmere formatted to mimic a para-simmere"},
    {"MonosimWhitespace", "monosim parameter contains whitespace: `{}`"},
    {"InvalidOnym", "invalid onym identifier `{}`"},
    {"InvalidGenos", "invalid genos identifier `{}`"},
    {"AxiomaForwardReference", "axioma reference `{}` precedes its definition (or is never defined)"},
    {"UndeclaredDeixis", "deixis reference `{}` is not a declared onym"},
    {"DeixisTargetMismatch", "deixis `@{0}({1})` does not point at a `@{0}` simmere", {"symbol", "onym"}},
    {"EnlexisStandaloneAnchor", "axioma-enlexis reference `{}` targets a standalone onym anchor"},
    {"EnlexisParaInEndo", "axioma-enlexis reference `{}` would include a para-simmere in endo-context"},
    {"AnaphorInEndo", "anaphor (file transclusion) form in endo-context"},
    {"Resource", "missing or unreadable resource: {}"},
    {"TransclusionCycle", "transclusion cycle through {}"},
    {"SimConstraint", "{}"},
    {"InconsistentTaxis", "inconsistent taxis: expected {}, found {}", {"expected", "found"}},
    {"ConflictingSimSymbol", "conflicting definitions for sim symbol `{}`"},
    {"InvalidDialektosDefinition", "invalid dialektos definition: {}"},
    {"InvalidExomorphosis", "invalid exomorphosis definition: {}"},
    {"InvalidMorphism", "invalid morphism definition: {}"},
    {"UnresolvedMorphism", "cannot resolve morphism `{}`: no .hom/.iso file and no derivable embedding"},
    {"UnmappedSims", "sims with no mapping under the morphism: {}"},
    {"MorphismNotTotal",
     "morphism is not total over its source dialektos; unaccounted sims (map, group, or drop explicitly with @--): "
     "{}"},
    {"AmbiguousMorphismRoute",
     "ambiguous morphism route; add a direct morphism or morph explicitly through an intermediate: {}"},
    {"UnresolvedExomorphosis", "cannot resolve exomorphosis `{}`: no local or standard .exo file"},
    {"NoExomorphosisRule", "no exomorphosis rule matches `{}` (and no default)"},
    {"AmbiguousExomorphosisRules", "ambiguous exomorphosis rules of equal specificity for `{}`"},
    {"Other", "{}"},
    {"Io", "I/O error: {}"},
};

using V = GemsuErrorKind::Variant;

}  // namespace

// The message has no placeholder, so the kind carries no fields; the other factories without
// parameters work the same way.
GemsuErrorKind GemsuErrorKind::invalid_utf8() { return {variants, V::InvalidUtf8, no_fields()}; }
GemsuErrorKind GemsuErrorKind::missing_dialektos_declaration() { return {variants, V::MissingDialektosDeclaration, no_fields()}; }
// The usual shape: one string, moved into the single field that fills "{}". With "abc" the message
// reads "cannot resolve dialektos `abc`: no local .lektos/.dia file". The backquotes come from the
// table, so callers pass the bare name.
GemsuErrorKind GemsuErrorKind::unresolved_dialektos(std::string d) {
  return {variants, V::UnresolvedDialektos, text_field(std::move(d))};
}
GemsuErrorKind GemsuErrorKind::invalid_dialektos_declaration(std::string t) {
  return {variants, V::InvalidDialektosDeclaration, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::mixed_sigils() { return {variants, V::MixedSigils, no_fields()}; }
// The length is kept as a number, not as text: 5 gives "sigil run of 5 characters (maximum is
// four)". The limit is part of the message only; the factory does not compare the length with it.
GemsuErrorKind GemsuErrorKind::sigil_run_too_long(std::uint64_t n) {
  return {variants, V::SigilRunTooLong, make_fields(ErrorField::of_number(n))};
}
GemsuErrorKind GemsuErrorKind::undefined_sim(std::string t) {
  return {variants, V::UndefinedSim, text_field(std::move(t))};
}
// Differs from unmatched_episim below in which half is there: here the opening sim was found and
// its episim was not.
GemsuErrorKind GemsuErrorKind::unmatched_sim(std::string t) {
  return {variants, V::UnmatchedSim, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unmatched_episim(std::string t) {
  return {variants, V::UnmatchedEpisim, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::endo_mimics_para() { return {variants, V::EndoMimicsPara, no_fields()}; }
// The offending parameter is shown as given, so its white space, line breaks included, becomes
// part of the message.
GemsuErrorKind GemsuErrorKind::monosim_whitespace(std::string t) {
  return {variants, V::MonosimWhitespace, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_onym(std::string t) {
  return {variants, V::InvalidOnym, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_genos(std::string t) {
  return {variants, V::InvalidGenos, text_field(std::move(t))};
}
// One kind serves two cases, a definition that comes later and one that never comes, and the
// message names both.
GemsuErrorKind GemsuErrorKind::axioma_forward_reference(std::string t) {
  return {variants, V::AxiomaForwardReference, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::undeclared_deixis(std::string t) {
  return {variants, V::UndeclaredDeixis, text_field(std::move(t))};
}
// The order of the fields matters, as the message picks them by number and uses the symbol twice:
// "=" and "a" give "deixis `@=(a)` does not point at a `@=` simmere". Both parameters are strings,
// so the compiler does not notice a swap.
GemsuErrorKind GemsuErrorKind::deixis_target_mismatch(std::string symbol, std::string onym) {
  return {variants, V::DeixisTargetMismatch,
          make_fields(ErrorField::of_text(std::move(symbol)), ErrorField::of_text(std::move(onym)))};
}
GemsuErrorKind GemsuErrorKind::enlexis_standalone_anchor(std::string t) {
  return {variants, V::EnlexisStandaloneAnchor, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::enlexis_para_in_endo(std::string t) {
  return {variants, V::EnlexisParaInEndo, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::anaphor_in_endo() { return {variants, V::AnaphorInEndo, no_fields()}; }
GemsuErrorKind GemsuErrorKind::resource(std::string t) {
  return {variants, V::Resource, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::transclusion_cycle(std::string t) {
  return {variants, V::TransclusionCycle, text_field(std::move(t))};
}
// The row is a bare "{}", so the text passed in is the whole message and must make sense by
// itself; other() works the same way.
GemsuErrorKind GemsuErrorKind::sim_constraint(std::string t) {
  return {variants, V::SimConstraint, text_field(std::move(t))};
}
// The expected value comes first, matching both the message and the field names: 2 and 4 give
// "inconsistent taxis: expected 2, found 4". Both are of one type, so swapped arguments would
// compile.
GemsuErrorKind GemsuErrorKind::inconsistent_taxis(std::uint64_t expected, std::uint64_t found) {
  return {variants, V::InconsistentTaxis, make_fields(ErrorField::of_number(expected), ErrorField::of_number(found))};
}
GemsuErrorKind GemsuErrorKind::conflicting_sim_symbol(std::string t) {
  return {variants, V::ConflictingSimSymbol, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_dialektos_definition(std::string t) {
  return {variants, V::InvalidDialektosDefinition, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_exomorphosis(std::string t) {
  return {variants, V::InvalidExomorphosis, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_morphism(std::string t) {
  return {variants, V::InvalidMorphism, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unresolved_morphism(std::string t) {
  return {variants, V::UnresolvedMorphism, text_field(std::move(t))};
}
// Takes the sims as one string that the caller has already joined, as does morphism_not_total.
GemsuErrorKind GemsuErrorKind::unmapped_sims(std::string t) {
  return {variants, V::UnmappedSims, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::morphism_not_total(std::string t) {
  return {variants, V::MorphismNotTotal, text_field(std::move(t))};
}
// The text ends the message after a colon, behind advice already in the table, so callers pass
// only the details of the routes.
GemsuErrorKind GemsuErrorKind::ambiguous_morphism_route(std::string t) {
  return {variants, V::AmbiguousMorphismRoute, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unresolved_exomorphosis(std::string t) {
  return {variants, V::UnresolvedExomorphosis, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::no_exomorphosis_rule(std::string t) {
  return {variants, V::NoExomorphosisRule, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::ambiguous_exomorphosis_rules(std::string t) {
  return {variants, V::AmbiguousExomorphosisRules, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::other(std::string t) { return {variants, V::Other, text_field(std::move(t))}; }
// Keeps the IoError itself as the field instead of flattening it to text first; the message puts
// "I/O error: " before it.
GemsuErrorKind GemsuErrorKind::io(IoError e) { return {variants, V::Io, error_field(std::move(e))}; }

// The file is passed on undecoded here, whereas GemsuError::display replaces bad UTF-8 in it.
DebugNode Position::debug() const {
  return DebugNode::record("Position")
      .add("file", DebugNode::text(file))
      .add("line", DebugNode::number(line))
      .add("column", DebugNode::number(column));
}

// The initialisers follow the order in which the members are declared, which is the order they run
// in whatever is written here.
GemsuError::GemsuError(GemsuErrorKind kind, std::optional<Position> position, std::vector<std::string> included_via)
    : included_via_(std::move(included_via)), position_(std::move(position)), kind_(std::move(kind)) {}

// Appends to what the string already holds. For file "x" at 3:5, mixed sigils and a trail recorded
// as "b", "a", it adds "x:3:5: mixed sigils in one document (included via a -> b)".
void GemsuError::display(std::string& out) const {
  // Without a position the text starts directly with the kind's message.
  if (position_) {
    out += decode_utf8_replacing(position_->file);
    out += ':';
    out += std::to_string(position_->line);
    out += ':';
    out += std::to_string(position_->column);
    out += ": ";
  }
  kind_.display(out);
  if (included_via_.empty()) return;
  out += " (included via ";
  // Counts down on an unsigned index: the test comes before the decrement, so the body sees size -
  // 1 down to 0 without wrapping. Inside, i > 0 means another entry follows and needs an arrow.
  for (std::size_t i = included_via_.size(); i-- > 0;) {
    out += decode_utf8_replacing(included_via_[i]);
    if (i > 0) out += " -> ";
  }
  out += ')';
}

// Lists the trail in the order it is stored, the reverse of what display shows, and marks a
// missing position as none instead of leaving it out.
DebugNode GemsuError::debug() const {
  return DebugNode::record("GemsuError")
      .add("included_via", DebugNode::text_list(included_via_))
      .add("position", position_ ? DebugNode::some(position_->debug()) : DebugNode::none())
      .add("kind", kind_.debug());
}

}  // namespace nilvo::gemsu

#include "gemsu/src/error/error.hpp"

namespace nilvo::gemsu {

namespace {

constexpr VariantRow variants[] = {
    {"InvalidUtf8", "input is not valid UTF-8"},
    {"MissingDeclaration", "missing dialektos declaration on the first content line"},
    {"UnresolvableDialektos", "cannot resolve dialektos `{}`: no local .lektos/.dia file"},
    {"InvalidDeclaration", "invalid dialektos declaration: {}"},
    {"MixedSigils", "mixed sigils in one document"},
    {"SigilRunTooLong", "sigil run of {} characters (maximum is four)"},
    {"UndefinedSim", "undefined sim `{}`"},
    {"UnmatchedSim", "unmatched sim `{}` (episim not found)"},
    {"UnmatchedEpisim", "unmatched episim `{}`"},
    {"EndoMimicsPara", "endo-simmere formatted to mimic a para-simmere"},
    {"MonosimWhitespace", "monosim parameter contains whitespace: `{}`"},
    {"InvalidOnym", "invalid onym identifier `{}`"},
    {"InvalidGenos", "invalid genos identifier `{}`"},
    {"AxiomaBeforeDefinition", "axioma reference `{}` precedes its definition (or is never defined)"},
    {"DeixisUndefinedOnym", "deixis reference `{}` is not a declared onym"},
    {"DeixisTargetMismatch", "deixis `@{0}({1})` does not point at a `@{0}` simmere", {"symbol", "onym"}},
    {"EnlexisStandaloneOnym", "axioma-enlexis reference `{}` targets a standalone onym anchor"},
    {"EnlexisParaInEndoContext", "axioma-enlexis reference `{}` would include a para-simmere in endo-context"},
    {"AnaphorInEndoContext", "anaphor (file transclusion) form in endo-context"},
    {"MissingResource", "missing or unreadable resource: {}"},
    {"TransclusionCycle", "transclusion cycle through {}"},
    {"ComponentViolation", "{}"},
    {"TaxisInconsistent", "inconsistent taxis: expected {}, found {}", {"expected", "found"}},
    {"SimConflict", "conflicting definitions for sim symbol `{}`"},
    {"InvalidLektos", "invalid dialektos definition: {}"},
    {"InvalidExo", "invalid exomorphosis definition: {}"},
    {"InvalidMorph", "invalid morphism definition: {}"},
    {"UnresolvableMorph", "cannot resolve morphism `{}`: no .hom/.iso file and no derivable embedding"},
    {"MorphUnmapped", "sims with no mapping under the morphism: {}"},
    {"MorphIncomplete",
     "morphism is not total over its source dialektos; unaccounted sims (map, group, or drop explicitly with @--): "
     "{}"},
    {"AmbiguousMorphRoute",
     "ambiguous morphism route; add a direct morphism or morph explicitly through an intermediate: {}"},
    {"UnresolvableExo", "cannot resolve exomorphosis `{}`: no local or standard .exo file"},
    {"ExoUnhandled", "no exomorphosis rule matches `{}` (and no default)"},
    {"ExoAmbiguous", "ambiguous exomorphosis rules of equal specificity for `{}`"},
    {"Syntax", "{}"},
    {"Io", "I/O error: {}"},
};

using V = GemsuErrorKind::Variant;

}  // namespace

GemsuErrorKind GemsuErrorKind::invalid_utf8() { return {variants, V::InvalidUtf8, no_fields()}; }
GemsuErrorKind GemsuErrorKind::missing_declaration() { return {variants, V::MissingDeclaration, no_fields()}; }
GemsuErrorKind GemsuErrorKind::unresolvable_dialektos(std::string d) {
  return {variants, V::UnresolvableDialektos, text_field(std::move(d))};
}
GemsuErrorKind GemsuErrorKind::invalid_declaration(std::string t) {
  return {variants, V::InvalidDeclaration, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::mixed_sigils() { return {variants, V::MixedSigils, no_fields()}; }
GemsuErrorKind GemsuErrorKind::sigil_run_too_long(std::uint64_t n) {
  return {variants, V::SigilRunTooLong, make_fields(ErrorField::of_number(n))};
}
GemsuErrorKind GemsuErrorKind::undefined_sim(std::string t) {
  return {variants, V::UndefinedSim, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unmatched_sim(std::string t) {
  return {variants, V::UnmatchedSim, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unmatched_episim(std::string t) {
  return {variants, V::UnmatchedEpisim, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::endo_mimics_para() { return {variants, V::EndoMimicsPara, no_fields()}; }
GemsuErrorKind GemsuErrorKind::monosim_whitespace(std::string t) {
  return {variants, V::MonosimWhitespace, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_onym(std::string t) {
  return {variants, V::InvalidOnym, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_genos(std::string t) {
  return {variants, V::InvalidGenos, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::axioma_before_definition(std::string t) {
  return {variants, V::AxiomaBeforeDefinition, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::deixis_undefined_onym(std::string t) {
  return {variants, V::DeixisUndefinedOnym, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::deixis_target_mismatch(std::string symbol, std::string onym) {
  return {variants, V::DeixisTargetMismatch,
          make_fields(ErrorField::of_text(std::move(symbol)), ErrorField::of_text(std::move(onym)))};
}
GemsuErrorKind GemsuErrorKind::enlexis_standalone_onym(std::string t) {
  return {variants, V::EnlexisStandaloneOnym, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::enlexis_para_in_endo_context(std::string t) {
  return {variants, V::EnlexisParaInEndoContext, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::anaphor_in_endo_context() { return {variants, V::AnaphorInEndoContext, no_fields()}; }
GemsuErrorKind GemsuErrorKind::missing_resource(std::string t) {
  return {variants, V::MissingResource, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::transclusion_cycle(std::string t) {
  return {variants, V::TransclusionCycle, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::component_violation(std::string t) {
  return {variants, V::ComponentViolation, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::taxis_inconsistent(std::uint64_t expected, std::uint64_t found) {
  return {variants, V::TaxisInconsistent, make_fields(ErrorField::of_number(expected), ErrorField::of_number(found))};
}
GemsuErrorKind GemsuErrorKind::sim_conflict(std::string t) {
  return {variants, V::SimConflict, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_lektos(std::string t) {
  return {variants, V::InvalidLektos, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_exo(std::string t) {
  return {variants, V::InvalidExo, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::invalid_morph(std::string t) {
  return {variants, V::InvalidMorph, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unresolvable_morph(std::string t) {
  return {variants, V::UnresolvableMorph, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::morph_unmapped(std::string t) {
  return {variants, V::MorphUnmapped, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::morph_incomplete(std::string t) {
  return {variants, V::MorphIncomplete, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::ambiguous_morph_route(std::string t) {
  return {variants, V::AmbiguousMorphRoute, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::unresolvable_exo(std::string t) {
  return {variants, V::UnresolvableExo, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::exo_unhandled(std::string t) {
  return {variants, V::ExoUnhandled, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::exo_ambiguous(std::string t) {
  return {variants, V::ExoAmbiguous, text_field(std::move(t))};
}
GemsuErrorKind GemsuErrorKind::syntax(std::string t) { return {variants, V::Syntax, text_field(std::move(t))}; }
GemsuErrorKind GemsuErrorKind::io(IoError e) { return {variants, V::Io, error_field(std::move(e))}; }

DebugNode Location::debug() const {
  return DebugNode::record("Location")
      .add("file", DebugNode::text(file))
      .add("line", DebugNode::number(line))
      .add("col", DebugNode::number(col));
}

Error::Error(GemsuErrorKind kind, std::optional<Location> location, std::vector<std::string> inclusion_chain)
    : kind_(std::move(kind)), location_(std::move(location)), inclusion_chain_(std::move(inclusion_chain)) {}

void Error::display(std::string& out) const {
  if (location_) {
    out += location_->file;
    out += ':';
    out += std::to_string(location_->line);
    out += ':';
    out += std::to_string(location_->col);
    out += ": ";
  }
  kind_.display(out);
  if (inclusion_chain_.empty()) return;
  out += " (included via ";
  for (std::size_t i = 0; i < inclusion_chain_.size(); ++i) {
    if (i > 0) out += " -> ";
    out += inclusion_chain_[i];
  }
  out += ')';
}

DebugNode Error::debug() const {
  return DebugNode::record("Error")
      .add("kind", kind_.debug())
      .add("location", location_ ? DebugNode::some(location_->debug()) : DebugNode::none())
      .add("inclusion_chain", DebugNode::text_list(inclusion_chain_));
}

}  // namespace nilvo::gemsu

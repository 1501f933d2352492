#pragma once

// The gemsu library's error: what failed, where, and through which
// transclusions the failure was reached.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::gemsu {

class GemsuErrorKind final : public CatalogError {
 public:
  enum class Variant : std::uint8_t {
    InvalidUtf8,
    MissingDeclaration,
    UnresolvableDialektos,
    InvalidDeclaration,
    MixedSigils,
    SigilRunTooLong,
    UndefinedSim,
    UnmatchedSim,
    UnmatchedEpisim,
    EndoMimicsPara,
    MonosimWhitespace,
    InvalidOnym,
    InvalidGenos,
    AxiomaBeforeDefinition,
    DeixisUndefinedOnym,
    DeixisTargetMismatch,
    EnlexisStandaloneOnym,
    EnlexisParaInEndoContext,
    AnaphorInEndoContext,
    MissingResource,
    TransclusionCycle,
    ComponentViolation,
    TaxisInconsistent,
    SimConflict,
    InvalidLektos,
    InvalidExo,
    InvalidMorph,
    UnresolvableMorph,
    MorphUnmapped,
    MorphIncomplete,
    AmbiguousMorphRoute,
    UnresolvableExo,
    ExoUnhandled,
    ExoAmbiguous,
    Syntax,
    Io,
  };

  static GemsuErrorKind invalid_utf8();
  static GemsuErrorKind missing_declaration();
  static GemsuErrorKind unresolvable_dialektos(std::string dialektos);
  static GemsuErrorKind invalid_declaration(std::string text);
  static GemsuErrorKind mixed_sigils();
  static GemsuErrorKind sigil_run_too_long(std::uint64_t length);
  static GemsuErrorKind undefined_sim(std::string sim);
  static GemsuErrorKind unmatched_sim(std::string sim);
  static GemsuErrorKind unmatched_episim(std::string sim);
  static GemsuErrorKind endo_mimics_para();
  static GemsuErrorKind monosim_whitespace(std::string parameter);
  static GemsuErrorKind invalid_onym(std::string text);
  static GemsuErrorKind invalid_genos(std::string text);
  static GemsuErrorKind axioma_before_definition(std::string text);
  static GemsuErrorKind deixis_undefined_onym(std::string text);
  static GemsuErrorKind deixis_target_mismatch(std::string symbol, std::string onym);
  static GemsuErrorKind enlexis_standalone_onym(std::string text);
  static GemsuErrorKind enlexis_para_in_endo_context(std::string text);
  static GemsuErrorKind anaphor_in_endo_context();
  static GemsuErrorKind missing_resource(std::string resource);
  static GemsuErrorKind transclusion_cycle(std::string path);
  static GemsuErrorKind component_violation(std::string text);
  static GemsuErrorKind taxis_inconsistent(std::uint64_t expected, std::uint64_t found);
  static GemsuErrorKind sim_conflict(std::string sim);
  static GemsuErrorKind invalid_lektos(std::string text);
  static GemsuErrorKind invalid_exo(std::string text);
  static GemsuErrorKind invalid_morph(std::string text);
  static GemsuErrorKind unresolvable_morph(std::string morphism);
  static GemsuErrorKind morph_unmapped(std::string sims);
  static GemsuErrorKind morph_incomplete(std::string sims);
  static GemsuErrorKind ambiguous_morph_route(std::string text);
  static GemsuErrorKind unresolvable_exo(std::string exomorphosis);
  static GemsuErrorKind exo_unhandled(std::string text);
  static GemsuErrorKind exo_ambiguous(std::string text);
  static GemsuErrorKind syntax(std::string text);
  static GemsuErrorKind io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

struct Location {
  std::string file;
  std::uint64_t line = 0;
  std::uint64_t col = 0;

  DebugNode debug() const;
};

class Error final : public ErrorValue {
 public:
  explicit Error(GemsuErrorKind kind, std::optional<Location> location = std::nullopt,
                 std::vector<std::string> inclusion_chain = {});

  const GemsuErrorKind& kind() const noexcept { return kind_; }
  const std::optional<Location>& location() const noexcept { return location_; }
  // Outermost transclusion last, in the order the loader added them.
  const std::vector<std::string>& inclusion_chain() const noexcept { return inclusion_chain_; }
  void add_inclusion(std::string path) { inclusion_chain_.push_back(std::move(path)); }

  // "{file}:{line}:{col}: " when located, the kind's message, then
  // " (included via a -> b)" when reached through transclusions.
  void display(std::string& out) const override;
  DebugNode debug() const override;

 private:
  GemsuErrorKind kind_;
  std::optional<Location> location_;
  std::vector<std::string> inclusion_chain_;
};

}  // namespace nilvo::gemsu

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
    MissingDialektosDeclaration,
    UnresolvedDialektos,
    InvalidDialektosDeclaration,
    MixedSigils,
    SigilRunTooLong,
    UndefinedSim,
    UnmatchedSim,
    UnmatchedEpisim,
    EndoMimicsPara,
    MonosimWhitespace,
    InvalidOnym,
    InvalidGenos,
    AxiomaForwardReference,
    UndeclaredDeixis,
    DeixisTargetMismatch,
    EnlexisStandaloneAnchor,
    EnlexisParaInEndo,
    AnaphorInEndo,
    Resource,
    TransclusionCycle,
    SimConstraint,
    InconsistentTaxis,
    ConflictingSimSymbol,
    InvalidDialektosDefinition,
    InvalidExomorphosis,
    InvalidMorphism,
    UnresolvedMorphism,
    UnmappedSims,
    MorphismNotTotal,
    AmbiguousMorphismRoute,
    UnresolvedExomorphosis,
    NoExomorphosisRule,
    AmbiguousExomorphosisRules,
    Other,
    Io,
  };

  static GemsuErrorKind invalid_utf8();
  static GemsuErrorKind missing_dialektos_declaration();
  static GemsuErrorKind unresolved_dialektos(std::string dialektos);
  static GemsuErrorKind invalid_dialektos_declaration(std::string text);
  static GemsuErrorKind mixed_sigils();
  static GemsuErrorKind sigil_run_too_long(std::uint64_t length);
  static GemsuErrorKind undefined_sim(std::string sim);
  static GemsuErrorKind unmatched_sim(std::string sim);
  static GemsuErrorKind unmatched_episim(std::string sim);
  static GemsuErrorKind endo_mimics_para();
  static GemsuErrorKind monosim_whitespace(std::string parameter);
  static GemsuErrorKind invalid_onym(std::string text);
  static GemsuErrorKind invalid_genos(std::string text);
  static GemsuErrorKind axioma_forward_reference(std::string text);
  static GemsuErrorKind undeclared_deixis(std::string text);
  static GemsuErrorKind deixis_target_mismatch(std::string symbol, std::string onym);
  static GemsuErrorKind enlexis_standalone_anchor(std::string text);
  static GemsuErrorKind enlexis_para_in_endo(std::string text);
  static GemsuErrorKind anaphor_in_endo();
  static GemsuErrorKind resource(std::string resource);
  static GemsuErrorKind transclusion_cycle(std::string path);
  static GemsuErrorKind sim_constraint(std::string text);
  static GemsuErrorKind inconsistent_taxis(std::uint64_t expected, std::uint64_t found);
  static GemsuErrorKind conflicting_sim_symbol(std::string sim);
  static GemsuErrorKind invalid_dialektos_definition(std::string text);
  static GemsuErrorKind invalid_exomorphosis(std::string text);
  static GemsuErrorKind invalid_morphism(std::string text);
  static GemsuErrorKind unresolved_morphism(std::string morphism);
  static GemsuErrorKind unmapped_sims(std::string sims);
  static GemsuErrorKind morphism_not_total(std::string sims);
  static GemsuErrorKind ambiguous_morphism_route(std::string text);
  static GemsuErrorKind unresolved_exomorphosis(std::string exomorphosis);
  static GemsuErrorKind no_exomorphosis_rule(std::string text);
  static GemsuErrorKind ambiguous_exomorphosis_rules(std::string text);
  static GemsuErrorKind other(std::string text);
  static GemsuErrorKind io(IoError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// Where in a source a fault stands; lines and columns count from 1.
struct Position {
  std::string file;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  DebugNode debug() const;
};

// The one error value of the gemsu library (also known as `Error`, its
// position as `Location` and its trail as the inclusion chain).
class GemsuError final : public ErrorValue {
 public:
  explicit GemsuError(GemsuErrorKind kind, std::optional<Position> position = std::nullopt,
                      std::vector<std::string> included_via = {});

  const GemsuErrorKind& kind() const noexcept { return kind_; }
  const std::optional<Position>& position() const noexcept { return position_; }
  // The sources through which the failing text was reached, in the order the
  // transcluding code recorded them (innermost first).
  const std::vector<std::string>& included_via() const noexcept { return included_via_; }
  void add_included_via(std::string path) { included_via_.push_back(std::move(path)); }

  // "{file}:{line}:{column}: " when placed, the kind's message, then
  // " (included via b -> a)": the trail from its last entry to its first.
  // Paths that are not UTF-8 show U+FFFD for each bad sequence.
  void display(std::string& out) const override;
  DebugNode debug() const override;

 private:
  std::vector<std::string> included_via_;
  std::optional<Position> position_;
  GemsuErrorKind kind_;
};

}  // namespace nilvo::gemsu

#pragma once

// Dialektoi: the dialects of the gemsu markup. A dialektos is the set of sims
// (markup elements) a document written in it may use, each known by its symbol
// (a run of symbol characters after the sigil, "#" in "@# grammata #@") and by
// its name ("heading-1"), with vocabularies of canonical terms and glossae that
// give the sims names in other languages.
//
// This folder holds:
// - the model (`Dialektos`, `Sim`, `SimForm`, `ParaShape`, `DialektosImport`);
// - the name rules every gemsu reader shares (`is_symbol_char`, `is_valid_name`,
//   `is_valid_sim_name`, `is_valid_identifier`, `is_valid_name_alternatives`,
//   `closing_symbol`);
// - the resolvers definition and glossa texts are found through
//   (`SourceResolver` over a directory, `FsResolver`, or over texts in memory,
//   `MemoryResolver`; also known as DialektosResolver with DirResolver and
//   MapResolver, their read and list as fetch and names);
// - the definition compiler `load_dialektos` (file grammar, imports and
//   inheritance, sim declarations), the glossae (`parse_glossa`), the lookups
//   (`sim_by_symbol_prefix`, `sim_by_name`, `intern_name`), the built-in library
//   (`BUILTIN_DIALEKTOI`, `BUILTIN_GLOSSAE`) and resolution by name
//   (`resolve_dialektos`, `dialektos_by_name`, `dialektos_by_name_with`).
//
// What it keeps true:
// - Maps are ordered by key bytes; every walk over them, and so which error is
//   reported first, follows that order.
// - Every error is a `gemsu::GemsuError`; definition errors are located at the
//   origin passed in, their line and column 1. The first error ends a compile:
//   no partial dialektos is returned.
// - Names that come from definition or document text reach a file system only
//   when `is_valid_name` holds for them (no "/", "\\", "..", NUL or drive
//   prefix): anything else cannot be resolved, and the file-system resolver
//   joins names to its own base directory only.
// - One outermost resolution compiles each definition once, however many
//   paths of imports reach it (a diamond of imports stays linear), lists the
//   resolver's directory once however many definitions it loads, and imports
//   nest at most `max_import_depth` deep.
// - The file-system resolver reads and lists only regular files of its own
//   directory: an entry that is a link leading out of it, a FIFO or a device
//   is absent.
// - Bounds on what a definition text controls: `max_definition_bytes` of text,
//   `max_sims` sims and `max_vocabulary_entries` entries a vocabulary, each
//   refused as an invalid definition naming the limit.
//
// Example:
//   MemoryResolver none;
//   auto tasvu = dialektos_by_name_with(none, "tasvu");
//   const Sim* s = sim_by_symbol_prefix(*tasvu, "## Heading");  // subsection

#include "gemsu/src/error/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::gemsu {

template <class T>
using Result = std::expected<T, GemsuError>;

// ---------------------------------------------------------------- bounds

inline constexpr std::size_t max_definition_bytes = std::size_t{16} << 20;
inline constexpr std::size_t max_sims = 65536;
inline constexpr std::size_t max_vocabulary_entries = 1000000;
inline constexpr std::size_t max_import_depth = 64;

// A name or text as the library's messages quote it: in backticks.
inline std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// ---------------------------------------------------------------- model

// Whether a block sim's opening line carries a taxis, a lemma, or its closing
// line a hypograph (the values are the stored bytes).
enum class TaxisMode : std::uint8_t { Required = 0, Optional = 1, Absent = 2 };

struct ParaShape {
  bool stichos = false;
  bool autonym = false;
  bool rows = false;
  bool cells = false;
  bool header = false;  // only together with `cells`
  TaxisMode taxis = TaxisMode::Absent;
  TaxisMode lemma = TaxisMode::Absent;
  TaxisMode hypograph = TaxisMode::Absent;
};

enum class SimFormKind : std::uint8_t { Endo, Para, Mono };

// How a simmere of a sim is written: inline around its grammata (`Endo`), a
// block of separate lines (`Para`, with its shape) or a monosim with a named
// parameter (`Mono`).
struct SimForm {
  SimFormKind kind = SimFormKind::Endo;
  ParaShape shape;        // `Para` only
  std::string parameter;  // `Mono` only: ASCII letters, digits and "-", never "taxis"

  static SimForm endo() { return {}; }
  static SimForm para(ParaShape shape) { return {SimFormKind::Para, shape, {}}; }
  static SimForm mono(std::string parameter) { return {SimFormKind::Mono, {}, std::move(parameter)}; }
  bool is_endo() const noexcept { return kind == SimFormKind::Endo; }
  bool is_para() const noexcept { return kind == SimFormKind::Para; }
  bool is_mono() const noexcept { return kind == SimFormKind::Mono; }
};

struct Sim {
  std::string name;
  std::string symbol;
  std::optional<std::string> parent;  // the symbol of the sim it stands in, verbatim
  std::optional<std::string> lemma_vocabulary;
  std::optional<std::string> genos_vocabulary;
  std::optional<std::string> summary;
  std::optional<std::string> description;
  SimForm form;
  bool matches_brackets = true;
  // The form code the blocks and inlines made for this sim copy.
  std::uint8_t form_code = 1;
};

enum class ImportMode : std::uint8_t { All, Only, Except, Single };

struct DialektosImport {
  std::string source;                // the imported name, cut before its first "@"
  ImportMode kind = ImportMode::All;
  std::vector<std::string> symbols;  // `Only` and `Except`
  std::string symbol;                // `Single`
  std::optional<std::string> alias;  // `Single`
};

// Canonical term to its aliases, as written.
using Vocabulary = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
// Sim symbol to the sim's translated name in one language.
using Glossa = std::map<std::string, std::string, std::less<>>;

struct Dialektos {
  std::string name;  // as requested, not taken from the text
  std::vector<DialektosImport> imports;
  std::map<std::string, Sim, std::less<>> sims;  // key == sim.symbol
  std::map<std::string, Vocabulary, std::less<>> vocabularies;
  std::map<std::string, Glossa, std::less<>> glossae;  // by language
};

// ---------------------------------------------------------------- name rules

// The lines of a definition or glossa text: split at line feeds, a carriage
// return before one dropped, no empty line after a final line feed.
std::vector<std::string_view> text_lines(std::string_view text);

// Not alphabetic, not numeric, not White_Space, and neither "@" nor "\".
bool is_symbol_char(char32_t c) noexcept;
// Letters, digits and "-", first and last a letter or digit.
bool is_valid_name(std::string_view text) noexcept;
// Letters, digits and the joiners "-", ".", ":", "_", first and last a letter
// or digit, no two joiners together (onym identifiers).
bool is_valid_sim_name(std::string_view text) noexcept;
// Starts with a letter that is not upper-case; lower-case ASCII letters,
// digits, letters and numbers that are not upper-case and single inner hyphens
// (genos identifiers, milestone schemes).
bool is_valid_identifier(std::string_view text) noexcept;
// "a|b|c" after an optional leading "^|", each part `is_valid_sim_name`.
bool is_valid_name_alternatives(std::string_view text) noexcept;
// A braced text as it is; otherwise reversed, brackets swapped for their
// partners when `matches_brackets`.
std::string closing_symbol(std::string_view symbol, bool matches_brackets);

// ---------------------------------------------------------------- resolvers

class SourceResolver {
 public:
  virtual ~SourceResolver() = default;
  // The resource's text, nothing when there is no such resource, or an error.
  virtual Result<std::optional<std::string>> read(std::string_view name) const = 0;
  // Every name `read` can answer, in byte order.
  virtual std::vector<std::string> list() const = 0;
};

// Texts in a directory. Only names that pass `is_valid_name` once their
// ".lektos", ".dia" or ".{lang}.glossa" ending is set aside are read, and
// they are joined to the base directory alone.
class FsResolver final : public SourceResolver {
 public:
  explicit FsResolver(std::string base_directory);
  Result<std::optional<std::string>> read(std::string_view name) const override;
  std::vector<std::string> list() const override;
  const std::string& base_directory() const noexcept { return base_; }

 private:
  std::string base_;
};

class MemoryResolver final : public SourceResolver {
 public:
  MemoryResolver() = default;
  explicit MemoryResolver(std::map<std::string, std::string, std::less<>> texts) : texts_(std::move(texts)) {}
  void insert(std::string name, std::string text) { texts_.insert_or_assign(std::move(name), std::move(text)); }
  Result<std::optional<std::string>> read(std::string_view name) const override;
  std::vector<std::string> list() const override;

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

// The resolver's text in Normalization Form C.
Result<std::optional<std::string>> read_resource(const SourceResolver& resolver, std::string_view name);

// ---------------------------------------------------------------- compiling

// The names being loaded, the one being loaded last, what this outermost
// resolution has compiled already, and the resolver's listing, taken once for it.
struct InheritanceStack {
  std::vector<std::string> names;
  std::map<std::string, std::shared_ptr<const Dialektos>, std::less<>> loaded;
  std::optional<std::vector<std::string>> listing;
};

// Compiles one definition text (a leading byte-order mark skipped); errors
// are located at `origin`. Imports are resolved through `resolver` with
// `stack`.
Result<Dialektos> load_dialektos(std::string_view text, std::string_view origin, std::string_view name,
                                 const SourceResolver& resolver, InheritanceStack& stack);

// ---------------------------------------------------------------- glossae

struct BuiltinGlossa {
  std::string_view dialektos;
  std::string_view language;
  std::string_view text;
};

// The six built-in glossae, in table order.
extern const std::array<BuiltinGlossa, 6> BUILTIN_GLOSSAE;

Result<Glossa> parse_glossa(std::string_view text, const Dialektos& dialektos, std::string_view language);
// "invalid dialektos definition: glossa: {message}", unlocated.
GemsuError glossa_error(std::string_view message);

// ---------------------------------------------------------------- lookups

// The sim whose symbol is the longest prefix of the text's leading run of
// symbol characters.
const Sim* sim_by_symbol_prefix(const Dialektos& dialektos, std::string_view text);

struct SimByName {
  const Sim* sim = nullptr;  // null: none, or ambiguous
  bool ambiguous = false;
};
// By the sims' own names and every glossa's translated names at once.
SimByName sim_by_name(const Dialektos& dialektos, std::string_view name);

// The canonical term the name stands for (itself, or an alias of it lower-cased),
// or the name itself.
std::string intern_name(const Vocabulary& vocabulary, std::string_view name);

// ---------------------------------------------------------------- built-ins

struct BuiltinDialektos {
  std::string_view name;
  std::string_view text;  // empty while the definition is not in the library yet
};

// The eighteen built-in definitions, in table order.
extern const std::array<BuiltinDialektos, 18> BUILTIN_DIALEKTOI;

std::optional<std::string_view> builtin_dialektos_text(std::string_view name);

// ---------------------------------------------------------------- resolution

Result<Dialektos> resolve_dialektos(const SourceResolver& resolver, std::string_view name, InheritanceStack& stack);
Result<Dialektos> dialektos_by_name_with(const SourceResolver& resolver, std::string_view name);
// Over a `FsResolver` of `base_directory` ("." when empty).
Result<Dialektos> dialektos_by_name(std::string_view base_directory, std::string_view name);
// Adds every "{name}.{lang}.glossa" the resolver lists (`listed`: its listing
// already taken, in byte order).
Result<void> apply_local_glossae(const SourceResolver& resolver, Dialektos& dialektos);
Result<void> apply_local_glossae(const SourceResolver& resolver, std::span<const std::string> listed,
                                 Dialektos& dialektos);

}  // namespace nilvo::gemsu

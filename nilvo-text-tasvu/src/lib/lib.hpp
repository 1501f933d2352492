#pragma once

// The tasvu route's readings of gemsu documents into the text model.
//
// This folder holds so far:
// - the plain text of gemsu nodes and the small tests the readings share
//   (`inline_text`, `block_text`, `is_rule_line`, `is_mark_sigil`,
//   `sim_label`, `entry_field_label`; white-space collapsing is the text
//   model's `push_collapsed`);
// - bibliographies: a BibTeX text read through the fendoquestil definition
//   into a model of bib entries (`read_bibliography`), one entry block as a
//   bib event (`bibliography_entry_event`, which the block conversion also
//   uses for embedded bibliographies), and the alias table of entry types and
//   field names a model carries (`bibliography_terms`,
//   `attach_bibliography_terms`).
//
// What it keeps true:
// - The text walks use explicit stacks: however deep a tree built in code
//   nests, they neither fail nor use the call stack per level.
// - The fendoquestil definition is always the built-in one: nothing is
//   looked up in the working directory, so a stray definition file there
//   cannot change what a bibliography reads as.
// - Term tables are keyed by fully lower-cased aliases; a later insertion of
//   one alias wins (genera after campi, later terms after earlier ones).
//
// Example:
//   auto model = read_bibliography("@book{k, author = {A}}");
//   // one bib block: key "k", genus "liber", the canonical author field

#include "gemsu/src/dialektos/dialektos.hpp"
#include "gemsu/src/parser/parser.hpp"
#include "nilvo-text-tasvu/src/error/error.hpp"
#include "nilvo-text/src/bib/bib.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

using GemsuVocabularies = std::map<std::string, gemsu::Vocabulary, std::less<>>;
using GemsuSims = std::map<std::string, gemsu::Sim, std::less<>>;

// ---------------------------------------------------------------- node text

// Texts, verbatims and monosim parameters, into sims, diaphanes and axiomas;
// nothing from anchors, milestones, deixeis and axioma references.
std::string inline_text(const gemsu::InlineList& inlines);
// A paragraph's inline text; a sim block's lemma, children and hypograph
// with empty pieces dropped, joined by "\n"; a stichoi's lines ("\n" within a
// strophe, "\n\n" between); a verbatim's text; "" for the rest.
std::string block_text(const gemsu::GemsuBlock& block);
// Non-empty once trimmed, and nothing but "-" and white space.
bool is_rule_line(std::string_view text);
// One of the six analysis sigils "!=", "!/", "!%", "!&", "!>", "!-".
bool is_mark_sigil(std::string_view text);
// The name of the sim the identifier (a symbol) stands for, else the identifier.
std::string sim_label(const GemsuSims* sims, std::string_view identifier);

struct EntryFieldLabel {
  std::string_view kind;                   // the span a dictionary field becomes
  std::optional<std::string_view> genos;   // the attribute its genos goes to
};
// The label of a dictionary entry's field sim, by its exact name.
std::optional<EntryFieldLabel> entry_field_label(std::string_view sim_name);

// ---------------------------------------------------------------- bibliographies

// The built-in fendoquestil definition.
gemsu::Result<gemsu::Dialektos> load_fendoquestil();
// A sim block as a bib event: the lemma's text as key (none when blank), the
// first genos as genus, each child sim block a field, names and genus
// replaced by their canonical terms when the vocabularies say so.
std::optional<reader::Bib> bibliography_entry_event(const gemsu::GemsuBlock& block,
                                                    const GemsuVocabularies* vocabularies);
// Every alias of the campi and then the genera vocabulary, lower-cased, to its term.
BibFieldNames bibliography_terms(const GemsuVocabularies* vocabularies);
// A BibTeX text as a model of bib entries carrying the term table.
std::expected<TextModel, TasvuError> read_bibliography(std::string_view text);
// Gives the model the fendoquestil term table; without the definition, nothing.
void attach_bibliography_terms(TextModel& model);

}  // namespace nilvo

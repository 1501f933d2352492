#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/endo/endo.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

using gemsu::GemsuBlock;

namespace {

const gemsu::Vocabulary* find_vocabulary(const GemsuVocabularies* vocabularies, std::string_view name) {
  if (vocabularies == nullptr) return nullptr;
  const auto found = vocabularies->find(name);
  return found == vocabularies->end() ? nullptr : &found->second;
}

std::string canonical_term(const gemsu::Vocabulary* vocabulary, std::string name) {
  return vocabulary == nullptr ? name : gemsu::intern_name(*vocabulary, name);
}

}  // namespace

gemsu::Result<gemsu::Dialektos> load_fendoquestil() {
  // An empty resolver: the built-in text, never a file of the working directory.
  const gemsu::MemoryResolver builtin_only;
  return gemsu::dialektos_by_name_with(builtin_only, "fendoquestil");
}

std::optional<reader::Bib> bibliography_entry_event(const GemsuBlock& block, const GemsuVocabularies* vocabularies) {
  const auto* entry = std::get_if<GemsuBlock::Simmere>(&block.node);
  if (entry == nullptr) return std::nullopt;
  reader::Bib event;
  event.key = inline_text(entry->lemma);
  if (trim_white_space(event.key).empty()) return std::nullopt;
  if (!entry->episim.genoses.empty())
    event.genus = canonical_term(find_vocabulary(vocabularies, "genera"), entry->episim.genoses.front());
  const gemsu::Vocabulary* campi = find_vocabulary(vocabularies, "campi");
  for (const GemsuBlock& child : entry->grammata) {
    const auto* field = std::get_if<GemsuBlock::Simmere>(&child.node);
    if (field == nullptr) continue;
    std::string value;
    for (std::size_t k = 0; k < field->grammata.size(); ++k) {
      if (k > 0) value += ' ';
      value += block_text(field->grammata[k]);
    }
    event.attributes.emplace_back(canonical_term(campi, inline_text(field->lemma)), std::move(value));
  }
  return event;
}

BibFieldNames bibliography_terms(const GemsuVocabularies* vocabularies) {
  BibFieldNames terms;
  for (std::string_view name : {"campi", "genera"}) {
    const gemsu::Vocabulary* vocabulary = find_vocabulary(vocabularies, name);
    if (vocabulary == nullptr) continue;
    for (const auto& [term, aliases] : *vocabulary)
      for (const std::string& alias : aliases) terms.insert_or_assign(lowercase_text(alias), term);
  }
  return terms;
}

std::expected<TextModel, TasvuError> read_bibliography(std::string_view text) {
  auto document = import_within_memory_budget([&] { return gemsu::import_bibliography_entries(text); });
  if (!document) return std::unexpected(std::move(document.error()));
  auto fendoquestil = load_fendoquestil();
  if (!fendoquestil) return std::unexpected(TasvuError::gemsu(std::move(fendoquestil.error())));
  ReaderDocument events;
  events.reserve(document->blocks.size());
  for (const GemsuBlock& block : document->blocks)
    if (auto event = bibliography_entry_event(block, &fendoquestil->vocabularies)) events.emplace_back(std::move(*event));
  TextModel model = build_text_model(std::move(events));
  set_bib_field_names(model, bibliography_terms(&fendoquestil->vocabularies));
  return model;
}

void attach_bibliography_terms(TextModel& model) {
  auto fendoquestil = load_fendoquestil();
  if (!fendoquestil) return;
  set_bib_field_names(model, bibliography_terms(&fendoquestil->vocabularies));
}

}  // namespace nilvo

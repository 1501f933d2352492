#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/endo/endo.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <algorithm>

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

namespace {

// What an entry's event becomes in the model: its block and parts record,
// its key and fields' strings as they stand.
std::uint64_t bib_model_bytes(const reader::Bib& bib) {
  std::uint64_t bytes = sizeof(TextBlock) + sizeof(TextBlockParts) + 24 + string_heap_bytes(bib.key.size()) +
                        string_heap_bytes(bib.text.size()) + bib.attributes.capacity() * sizeof(bib.attributes[0]) + 16;
  for (const auto& [name, value] : bib.attributes) bytes += string_heap_bytes(name.size()) + string_heap_bytes(value.size());
  if (bib.genus) bytes += string_heap_bytes(bib.genus->size());
  return bytes;
}

// Entries go to the model's builder in runs of this many.
constexpr std::size_t kBibRun = 256;

}  // namespace

std::expected<TextModel, TasvuError> read_bibliography(std::string_view text) {
  auto fendoquestil = load_fendoquestil();
  if (!fendoquestil) return std::unexpected(TasvuError::gemsu(std::move(fendoquestil.error())));
  const GemsuVocabularies* vocabularies = &fendoquestil->vocabularies;
  // Each entry becomes its event as it is read, and the events go to the
  // model's builder a run at a time: neither the import's tree nor the events
  // are held whole. The model is charged to the reading as it grows.
  TextModelBuilder builder(static_cast<std::size_t>(std::count(text.begin(), text.end(), '@')) + 1);
  ReaderDocument run;
  MemoryCharge model;
  std::uint64_t model_bytes = 0;
  const auto sink = [&](GemsuBlock block) -> gemsu::Result<void> {
    if (auto event = bibliography_entry_event(block, vocabularies)) {
      model_bytes += bib_model_bytes(*event);
      run.emplace_back(std::move(*event));
    }
    if (run.size() >= kBibRun) {
      model.settle(model_bytes);
      builder.add(run);
    }
    return {};
  };
  auto imported = import_within_memory_budget([&]() -> gemsu::Result<gemsu::GemsuDocument> {
    if (auto each = gemsu::import_bibliography_each(text, sink); !each) return std::unexpected(std::move(each.error()));
    return gemsu::GemsuDocument{};
  });
  if (!imported) return std::unexpected(std::move(imported.error()));
  builder.add(run);
  TextModel result = std::move(builder).finish();
  set_bib_field_names(result, bibliography_terms(vocabularies));
  return result;
}

void attach_bibliography_terms(TextModel& model) {
  auto fendoquestil = load_fendoquestil();
  if (!fendoquestil) return;
  set_bib_field_names(model, bibliography_terms(&fendoquestil->vocabularies));
}

}  // namespace nilvo

#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "gemsu/src/docx/docx.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/epimerismos/epimerismos.hpp"
#include "gemsu/src/fb2/fb2.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text-markdown/src/markdown/markdown.hpp"
#include "nilvo-text-tasvu/src/lib/convert.hpp"
#include "nilvo-text/src/cite/cite.hpp"

#include <algorithm>
#include <unordered_set>
#include <filesystem>
#include <utility>
#include <variant>

namespace nilvo {

using gemsu::GemsuBlock;
using gemsu::GemsuDocument;
using gemsu::GemsuInline;

namespace {

using TasvuImporter = gemsu::Result<GemsuDocument> (*)(std::string_view);

// Markdown after its YAML metadata block (the text route's reading of it):
// the block's title, subtitle, authors and date stand first as their sims,
// which the common road takes as the metadata; its abstract is read as the
// body's first paragraphs.
gemsu::BlockList front_matter_blocks(const MarkdownFrontMatter& front) {
  gemsu::BlockList blocks;
  const auto push = [&blocks](std::string_view symbol, const std::string& value) {
    blocks.push_back(gemsu::paragraph_with_inline_sim(symbol, {gemsu::text_inline(value)}, std::nullopt));
  };
  if (front.title) push("=", *front.title);
  if (front.subtitle) push("=_", *front.subtitle);
  for (const std::string& author : front.authors) push("=:", author);
  if (front.date) push("=-", *front.date);
  return blocks;
}

gemsu::Result<GemsuDocument> import_markdown_document(std::string_view text) {
  const std::optional<MarkdownFrontMatter> front = markdown_front_matter(text);
  if (!front) return gemsu::import_markdown(text);
  const std::string led = front_matter_lead_body(*front, text.substr(front->body));
  gemsu::Result<GemsuDocument> document =
      gemsu::import_markdown(!led.empty() ? std::string_view(led) : text.substr(front->body));
  if (!document) return document;
  gemsu::BlockList blocks = front_matter_blocks(*front);
  gemsu::append_blocks(blocks, std::move(document->blocks));
  document->blocks = std::move(blocks);
  return document;
}

struct TasvuImportRow {
  std::string_view word;
  TasvuImporter import;
  bool xml;  // a word of import_xml_format
};

// USFM is plain text but is read with the XML vocabularies all the same.
constexpr TasvuImportRow kTasvuImporters[] = {
    {"tei", gemsu::import_tei, true},
    {"docbook", gemsu::import_docbook, true},
    {"jats", gemsu::import_jats, true},
    {"usx", gemsu::import_usx, true},
    {"usfm", gemsu::import_usfm, true},
    {"osis", gemsu::import_osis, true},
    {"fb2", gemsu::import_fb2, true},
    {"rnc", gemsu::import_rnc, true},
    {"opencorpora", gemsu::import_opencorpora, true},
    {"proiel", gemsu::import_proiel, true},
    {"md", import_markdown_document, false},
    {"djot", gemsu::import_djot, false},
    {"html", gemsu::import_html, false},
    {"rst", gemsu::import_rst, false},
    {"org", gemsu::import_org, false},
};

}  // namespace

// Named, not anonymous: a streamed reading's state holds the model's sink.
namespace road {

// The memory budget's refusal, once the reading open on this thread is past it.
std::optional<TasvuError> memory_spent() {
  auto spent = gemsu::check_memory_budget();
  if (spent) return std::nullopt;
  return TasvuError::gemsu(std::move(spent.error()));
}

}  // namespace road

namespace {

using road::memory_spent;

std::expected<GemsuDocument, TasvuError> import_by_row(std::string_view text, std::string_view word, bool xml_only) {
  for (const TasvuImportRow& row : kTasvuImporters) {
    if (row.word != word || (xml_only && !row.xml)) continue;
    return import_within_memory_budget([&] { return row.import(text); }, text.size());
  }
  return std::unexpected(TasvuError::unknown_format(std::string(word)));
}

struct CorpusReaderRow {
  std::string_view word;
  gemsu::CorpusReader read;
};

// The token corpora, whose imports are a reading and a writing: the text goes
// between the two, so it is never held beside the tree.
constexpr CorpusReaderRow kCorpusReaders[] = {
    {"rnc", gemsu::read_rnc_corpus},
    {"opencorpora", gemsu::read_opencorpora_corpus},
    {"proiel", gemsu::read_proiel_corpus},
};

std::expected<GemsuDocument, TasvuError> import_owned_text(std::string& text, std::string_view word, bool xml_only) {
  for (const CorpusReaderRow& row : kCorpusReaders) {
    if (row.word != word) continue;
    return import_within_memory_budget([&] { return gemsu::import_corpus_owned(std::move(text), row.read); });
  }
  auto document = import_by_row(text, word, xml_only);
  std::string().swap(text);
  return document;
}

// The sim a paragraph holds as its only content.
const GemsuInline::Simmere* sole_inline_sim(const GemsuBlock::Paragraph& paragraph) {
  if (paragraph.inlines.size() != 1) return nullptr;
  return std::get_if<GemsuInline::Simmere>(&paragraph.inlines.front().node);
}

void set_metadata_slot(TextMetadata& metadata, std::string_view key, std::optional<std::string>& slot,
                       const std::string& value) {
  push_metadata_value(metadata.entries, key, value);
  if (!slot) slot = normalize_text_run(value);
}

void push_languages(TextMetadata& metadata, std::string_view value) {
  for (std::string_view word : white_space_words(value)) {
    while (!word.empty()) {
      const std::size_t comma = word.find(',');
      const std::string_view piece = word.substr(0, comma);
      if (!piece.empty()) push_metadata_value(metadata.entries, "languages", piece);
      if (comma == std::string_view::npos) break;
      word.remove_prefix(comma + 1);
    }
  }
}

// The place and date a letter's sender wrote from ("?." and "?-" of the
// unseen pack beside the name) are their own entries, never the author's text.
void push_author_facts(TextMetadata& metadata, const gemsu::InlineList& content) {
  for (const GemsuInline& node : content) {
    const auto* mono = std::get_if<GemsuInline::Monosim>(&node.node);
    if (mono == nullptr) continue;
    if (mono->symbol == "?.") push_metadata_value(metadata.entries, "place", mono->param);
    if (mono->symbol == "?-") push_metadata_value(metadata.entries, "date", mono->param);
  }
}

// Every node of the tree, to the depth the conversion goes: a bound on the
// blocks the model makes of it, most of the time.
std::size_t tree_nodes(const gemsu::InlineList& inlines, std::size_t depth);

std::size_t tree_nodes(const gemsu::BlockList& blocks, std::size_t depth) {
  if (depth > tasvu::max_conversion_depth) return 0;
  std::size_t count = blocks.size();
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      count += tree_nodes(p->inlines, depth + 1);
    } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      count += tree_nodes(sim->lemma, depth + 1) + tree_nodes(sim->grammata, depth + 1) +
               tree_nodes(sim->hypograph, depth + 1);
    } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      count += tree_nodes(verse->lemma, depth + 1) + tree_nodes(verse->hypograph, depth + 1);
      for (const gemsu::Strophe& strophe : verse->strophes)
        for (const gemsu::StichosLine& line : strophe) count += 1 + tree_nodes(line, depth + 1);
    } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      count += tree_nodes(diaphane->blocks, depth + 1);
    } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      count += tree_nodes(englossis->blocks, depth + 1);
    } else if (const auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
      count += tree_nodes(axioma->blocks, depth + 1);
    }
  }
  return count;
}

std::size_t tree_nodes(const gemsu::InlineList& inlines, std::size_t depth) {
  if (depth > tasvu::max_conversion_depth) return 0;
  std::size_t count = inlines.size();
  for (const GemsuInline& node : inlines) {
    if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      count += tree_nodes(sim->grammata, depth + 1);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      count += tree_nodes(diaphane->inlines, depth + 1);
    } else if (const auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
      count += tree_nodes(axioma->inlines, depth + 1);
    }
  }
  return count;
}

}  // namespace

namespace road {

// What the model keeps of the events, measured on the heap: each block with
// its place in its parent's children (an index, and as much again while the
// lists are made), its parts where it sets any (`TextBlockParts`), its own
// text (one piece, its characters after their size), each other text it keeps
// behind its own pointer (a string object in a heap piece, its characters in
// another once past the inline room), a list's strings inside its items.
// `texts` sums the characters, which the full-text buffer and the sealed store
// hold again when the model is finished.
struct ModelCharge {
  // Beside its own size, a block costs the heap about 80 bytes more than the
  // pieces counted here (their headers and the room freed tree nodes leave
  // between them) where the whole tree was made first; none where each block
  // of the tree is freed as the model grows, which takes its room, and the
  // fields stay where they were made.
  static constexpr std::uint64_t per_block_after_tree = sizeof(TextBlock) + 2 * sizeof(std::uint64_t) + 80;
  static constexpr std::uint64_t per_block_as_imported = sizeof(TextBlock) + 2 * sizeof(std::uint64_t);
  std::uint64_t per_block = per_block_after_tree;
  // A block with a title, a name, a number or a list holds its parts out of
  // the record: one heap piece, its header beside it.
  static constexpr std::uint64_t per_parts = sizeof(TextBlockParts) + 8;
  // An attribution, a locator, a genus, a language or a list's start sits one pointer further.
  static constexpr std::uint64_t per_extras = sizeof(TextBlockExtras) + 16;
  static constexpr std::uint64_t per_text = sizeof(std::string) + 16;
  static constexpr std::uint64_t per_list = sizeof(std::vector<std::string>) + 16;

  std::uint64_t bytes = 0;
  std::uint64_t texts = 0;
  std::uint64_t blocks = 0;
  // Internal refs and citations: each adds to its target's list at the end.
  std::uint64_t links = 0;
  // Whether the model's texts are copied into its store at the end.
  bool sealed = true;
  // The element names charged once: the model keeps one string a name, as
  // its store does (`BlockStore::keep_word`, and its bounds).
  std::unordered_set<std::string> words;
  std::unordered_set<std::string> lists;
  bool title_host = false;

  void block(std::uint64_t count = 1) {
    blocks += count;
    bytes += count * per_block;
  }
  void parts(std::uint64_t count = 1) { bytes += count * per_parts; }
  void extras() { bytes += per_extras; }
  void text(std::size_t size) {
    if (size == 0) return;
    texts += size;
    bytes += per_text + (size >= sizeof(std::string) / 2 ? (size + 16 + 15) / 16 * 16 : 0);
  }
  void text(const std::string& held) { text(held.size()); }
  // A block's own text: its size and room, then its characters, in one piece.
  void own_text(std::size_t size) {
    if (size == 0) return;
    texts += size;
    bytes += std::max<std::uint64_t>(32, (size + 8 + 8 + 15) / 16 * 16);
  }
  // A string inside a list's items: its object is the item's, its characters
  // past the inline room a piece of their own.
  void inline_text(const std::string& held) {
    texts += held.size();
    bytes += sizeof(std::string) + (held.size() >= sizeof(std::string) / 2 ? (held.size() + 16 + 15) / 16 * 16 : 0);
  }
  void text(const std::optional<std::string>& held) {
    if (held) text(*held);
  }
  // A list's vector in a piece, its items in another.
  void texts_of(const std::vector<std::string>& list) {
    if (list.empty()) return;
    bytes += per_list + 16;
    for (const std::string& held : list) inline_text(held);
  }
  void pairs(const TextPairs& list) {
    if (list.empty()) return;
    bytes += per_list + 16;
    for (const auto& [name, value] : list) {
      inline_text(name);
      inline_text(value);
    }
  }
  void event(const ReaderEvent& event) {
    // A closing, attributes or classes go to a block made before: no block
    // of their own (a dictionary's entries and senses each close).
    if (!std::holds_alternative<reader::CloseContainer>(event) && !std::holds_alternative<reader::Attributes>(event) &&
        !std::holds_alternative<reader::Classes>(event))
      block();
    // Only a plain paragraph, a run of text or a bare container keeps to its record.
    if (const auto* open = std::get_if<reader::OpenContainer>(&event)) {
      const ContainerKind kind = open->container.kind;
      if (open->title || kind == ContainerKind::entry || kind == ContainerKind::note || kind == ContainerKind::list_item ||
          kind == ContainerKind::ordered_list)
        parts();
      // A note's body lists its call-outs one pointer further.
      if (kind == ContainerKind::note) extras();
    } else if (const auto* close = std::get_if<reader::CloseContainer>(&event)) {
      // The container's parts were counted as it opened; a closing makes
      // them only where it sets an attribution.
      if (close->attribution && !close->attribution->empty()) {
        parts();
        extras();
      }
    } else if (const auto* attributes = std::get_if<reader::Attributes>(&event)) {
      if (!attributes->attributes.empty()) parts();
    } else if (const auto* classes = std::get_if<reader::Classes>(&event)) {
      if (!classes->classes.empty()) parts();
    } else if (!std::holds_alternative<reader::Paragraph>(event) && !std::holds_alternative<reader::Text>(event) &&
               !std::holds_alternative<reader::InlineSpan>(event)) {
      parts();
    }
    std::visit([this](const auto& e) { fields(e); }, event);
    // A span's host: a container's title while no text came after it opened.
    if (const auto* open = std::get_if<reader::OpenContainer>(&event))
      title_host = open->container.kind == ContainerKind::entry || open->container.kind == ContainerKind::sense;
    else if (std::holds_alternative<reader::Paragraph>(event) || std::holds_alternative<reader::Text>(event) ||
             std::holds_alternative<reader::Heading>(event) || std::holds_alternative<reader::Speech>(event) ||
             std::holds_alternative<reader::DialogueLine>(event) || std::holds_alternative<reader::Verbatim>(event) ||
             std::holds_alternative<reader::Verse>(event) || std::holds_alternative<reader::Table>(event) ||
             std::holds_alternative<reader::CloseContainer>(event))
      title_host = false;
  }
  // What finishing adds: the full-text buffer and the store's copies of the
  // texts, each child's place and each parent's count in the sealed lists
  // (and the two tables of places they are made from), and for each link to
  // a block its entry in that block's list of those citing it (in its parts).
  std::uint64_t finish_bytes() const {
    return (sealed ? 2 : 1) * texts + blocks * (2 * sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t)) +
           links * (per_list + sizeof(std::uint64_t));
  }

 private:
  void fields(const reader::Heading& e) { own_text(e.text.size()); }
  void fields(const reader::Paragraph& e) { own_text(e.text.size()); }
  void fields(const reader::Text& e) { own_text(e.text.size()); }
  void fields(const reader::IndexMark& e) { text(e.text); }
  void fields(const reader::Verbatim& e) {
    text(e.text);
    if (e.lang && !e.lang->empty()) extras();
    text(e.lang);
  }
  void fields(const reader::Speech& e) {
    text(e.text);
    text(e.speaker);
  }
  void fields(const reader::DialogueLine& e) {
    text(e.text);
    texts_of(e.classes);
    pairs(e.attributes);
  }
  // Whether the name is the store's (kept once) or the field's own.
  bool word(const std::string& name) {
    if (name.size() <= BlockStore::max_word_bytes && words.size() < BlockStore::max_words) {
      if (words.insert(name).second) text(name);
      return true;
    }
    if (words.contains(name)) return true;
    text(name);
    return false;
  }
  // Lists and span parts kept once in the store for every span holding the
  // same, under the store's bounds (`BlockStore::keep_list`): whether this
  // key is kept there.
  template <class Charge>
  bool kept(std::string key, const Charge& charge) {
    if (key.size() <= BlockStore::max_list_bytes && lists.size() < BlockStore::max_lists) {
      if (lists.insert(std::move(key)).second) charge();
      return true;
    }
    if (lists.contains(key)) return true;
    charge();
    return false;
  }
  template <class T, class Charge>
  bool shared(const std::vector<T>& list, const Charge& charge) {
    return list.empty() || kept(SparseList<T>::share_key(list), charge);
  }
  // A span over its host's text reads it there, its parts one record a kind
  // where its name and lists are kept (`TextBlockParts::share_key`); over
  // an entry's or a sense's title it copies its slice and has parts of its own.
  void fields(const reader::InlineSpan& e) {
    const bool name_kept = word(e.element);
    const bool classes_kept = shared(e.classes, [&] { texts_of(e.classes); });
    const bool attributes_kept = shared(e.attributes, [&] { pairs(e.attributes); });
    if (title_host) {
      if (e.end > e.start) own_text(std::size_t{e.end - e.start});
      parts();
    } else if (!name_kept || !classes_kept || !attributes_kept) {
      parts();
    } else {
      kept(TextBlockParts::share_key(e.element, e.classes, e.attributes), [&] { parts(); });
    }
  }
  void fields(const reader::HiddenInline& e) {
    word(e.element);
    own_text(e.text.size());
    texts_of(e.classes);
    pairs(e.attributes);
  }
  void fields(const reader::Milestone& e) {
    bytes += per_list + 2 * sizeof(std::string);
    text(e.scheme);
    text(e.value);
  }
  void fields(const reader::Attributes& e) { pairs(e.attributes); }
  void fields(const reader::Character& e) {
    text(e.id);
    text(e.name);
    text(e.description);
    texts_of(e.classes);
  }
  void fields(const reader::Classes& e) { texts_of(e.classes); }
  void fields(const reader::OpenContainer& e) {
    const std::optional<std::string>& headword = e.container.headword;
    if (e.container.kind == ContainerKind::entry && e.title && headword && *headword == *e.title) {
      // Title and name one string, kept in the model's store.
      inline_text(*e.title);
    } else {
      text(e.title);
      if (e.container.kind == ContainerKind::entry) text(headword);
    }
    if (e.container.kind == ContainerKind::ordered_list && e.container.first_number != 1) extras();
  }
  void fields(const reader::CloseContainer& e) { text(e.attribution); }
  void fields(const reader::Callout& e) { text(e.label); }
  void fields(const reader::Ref& e) {
    if (e.internal) ++links;
    text(e.target);
    text(e.text);
  }
  void fields(const reader::Anchor& e) { text(e.id); }
  void fields(const reader::AnchorName& e) { text(e.id); }
  void fields(const reader::Cit& e) {
    ++links;
    text(e.target);
    if (e.locator) extras();
    text(e.locator);
  }
  void fields(const reader::Bib& e) {
    text(e.key);
    text(e.text);
    pairs(e.attributes);
    if (e.genus) extras();
    text(e.genus);
  }
  void fields(const reader::Verse& e) {
    text(e.title);
    if (e.attribution) extras();
    text(e.attribution);
    for (const auto& strophe : e.strophes) {
      block(1 + strophe.size());
      parts(1 + strophe.size());
      for (const std::string& line : strophe) text(line);
    }
  }
  void fields(const reader::Table& e) {
    text(e.caption);
    if (e.header) {
      block(1 + e.header->size());
      parts(1 + e.header->size());
      for (const std::string& cell : *e.header) text(cell);
    }
    for (const auto& row : e.rows) {
      block(1 + row.size());
      parts(1 + row.size());
      for (const TextCell& cell : row) {
        text(cell.text);
        text(cell.column);
      }
    }
  }
  template <class Other>
  void fields(const Other&) {}
};

// What the events make: the model's builder, each run of events charged to
// the reading's budget before it is added. Past the budget the events go no
// further (the conversion runs out freeing the tree as it goes) and the
// reading is refused.
class ModelSink {
 public:
  ModelSink(std::size_t expected_blocks, std::uint64_t per_block) : builder_(expected_blocks) {
    charge_.per_block = per_block;
  }

  void operator()(ReaderDocument& events) {
    if (spent_) return;
    const std::uint64_t before = charge_.bytes;
    for (const ReaderEvent& event : events) charge_.event(event);
    gemsu::charge_memory(static_cast<std::int64_t>(charge_.bytes - before));
    if ((spent_ = memory_spent())) return;
    if (!has_bibliography_)
      for (const ReaderEvent& event : events)
        if (std::holds_alternative<reader::Bib>(event)) {
          has_bibliography_ = true;
          break;
        }
    builder_.add(events);
  }
  const std::optional<TasvuError>& spent() const noexcept { return spent_; }
  // Blocks converted as they are imported are made among the pieces each one
  // freed: sealing would only add its store beside them.
  void made_as_imported() noexcept {
    builder_.keep_fields_in_place();
    charge_.sealed = false;
  }
  std::size_t blocks() const noexcept { return builder_.block_count(); }
  void reserve_blocks(std::size_t total) { builder_.reserve_blocks(total); }

  std::expected<TextModel, TasvuError> finish(TextMetadata metadata) && {
    if (spent_) return std::unexpected(std::move(*spent_));
    if (auto more = gemsu::check_memory_budget(charge_.finish_bytes()); !more)
      return std::unexpected(TasvuError::gemsu(std::move(more.error())));
    TextModel model = std::move(builder_).finish();
    if (has_bibliography_) attach_bibliography_terms(model);
    replace_text_metadata(model, std::move(metadata));
    return model;
  }

 private:
  TextModelBuilder builder_;
  bool has_bibliography_ = false;
  std::optional<TasvuError> spent_;
  ModelCharge charge_;
};

}  // namespace road

namespace {

using road::ModelSink;


// The head's title, author and languages are the model's metadata, not
// paragraphs of its text as well (nor tokens of it twice on corpus:): the
// fields the walk takes go out of the blocks, in one pass however many a head
// holds (a page may name a great many authors).
void take_fields(MetadataWalk& walk, gemsu::BlockList& blocks) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!walk.stopped() && walk.take(blocks[k])) continue;
    if (kept != k) blocks[kept] = std::move(blocks[k]);
    ++kept;
  }
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(kept), blocks.end());
}

TextMetadata take_document_metadata(gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos) {
  MetadataWalk walk(&dialektos.sims);
  take_fields(walk, blocks);
  return std::move(walk).metadata();
}

// Steps 3 to 7 of the common road. The events go to the model's builder a
// top-level block at a time and each block of the tree is freed once
// converted, so a big reading holds the tree, or the model, and never all the
// events beside them.
std::expected<TextModel, TasvuError> build_from_canonical(GemsuDocument document, const gemsu::Dialektos& dialektos,
                                                          bool literary) {
  TextMetadata metadata = take_document_metadata(document.blocks, dialektos);
  // The tree is made: its lists will not regrow while it is converted.
  gemsu::settle_lists();
  ModelSink model(tree_nodes(document.blocks, 0), road::ModelCharge::per_block_after_tree);
  auto sink = [&](ReaderDocument& events) { model(events); };
  if (auto done = tasvu::convert_gemsu_blocks_piecewise(std::move(document), dialektos, literary, sink); !done)
    return std::unexpected(std::move(done.error()));
  return std::move(model).finish(std::move(metadata));
}

}  // namespace

bool MetadataWalk::take(const GemsuBlock& block) {
  if (stopped_) return false;
  TextMetadata& metadata = metadata_;
  if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
    const GemsuInline::Simmere* sim = sole_inline_sim(*paragraph);
    if (sim == nullptr) return false;
    const std::string name = sim_label(sims_, sim->symbol);
    const std::string value = inline_text(sim->grammata);
    if (name == "title") {
      set_metadata_slot(metadata, "title", metadata.title, value);
    } else if (name == "author") {
      set_metadata_slot(metadata, "author", metadata.author, value);
      push_author_facts(metadata, sim->grammata);
    } else if (name == "abstract") {
      set_metadata_slot(metadata, "description", metadata.description, value);
    } else if (name == "languages") {
      push_languages(metadata, value);
    } else if (name == "subtitle" || name == "editor") {
      push_metadata_value(metadata.entries, name, value);
    } else if (name == "date") {
      push_metadata_date(metadata, value);
    } else if (name == "addressee") {
      // A letter's addressee: who it was written to, no words of it.
      push_metadata_value(metadata.entries, "recipient", value);
    }
    return gemsu::one_of(name, {"title", "author", "date", "languages", "subtitle", "editor", "addressee"});
  }
  if (const auto* endo = std::get_if<GemsuBlock::Simmere>(&block.node)) {
    if (sim_label(sims_, endo->symbol) != "abstract") {
      stopped_ = true;
      return false;
    }
    std::string text;
    bool first = true;
    for (const GemsuBlock& child : endo->grammata) {
      const auto* inner = std::get_if<GemsuBlock::Paragraph>(&child.node);
      if (inner == nullptr) continue;
      if (!first) text += ' ';
      first = false;
      text += inline_text(inner->inlines);
    }
    push_metadata_value(metadata.entries, "description", text);
    if (!metadata.description && !trim_white_space(text).empty()) metadata.description = normalize_text_run(text);
    return false;
  }
  if (std::holds_alternative<GemsuBlock::Stichoi>(block.node)) stopped_ = true;
  return false;
}

TextMetadata collect_document_metadata(const gemsu::BlockList& blocks, const GemsuSims* sims,
                                       std::vector<std::size_t>* fields) {
  MetadataWalk walk(sims);
  for (std::size_t k = 0; k < blocks.size() && !walk.stopped(); ++k)
    if (walk.take(blocks[k]) && fields != nullptr) fields->push_back(k);
  return std::move(walk).metadata();
}

std::expected<TextModel, TasvuError> read_gemsu_document(GemsuDocument document, bool literary) {
  // An empty resolver: imported texts read under the built-in definitions
  // only, whatever lies in the working directory.
  const gemsu::MemoryResolver builtin_only;
  // The road goes on from the tree: its blocks are held already, its lists
  // made.
  const gemsu::MemoryBudget budget(gemsu::document_memory_bound(), gemsu::tree_bytes(document.blocks));
  gemsu::settle_lists();
  if (auto spent = memory_spent()) return std::unexpected(std::move(*spent));
  auto dialektos = gemsu::dialektos_by_name_with(builtin_only, document.name);
  if (!dialektos) return std::unexpected(TasvuError::gemsu(std::move(dialektos.error())));
  if (auto done = gemsu::canonicalize_with(document, *dialektos, builtin_only); !done)
    return std::unexpected(TasvuError::gemsu(std::move(done.error())));
  if (auto spent = memory_spent()) return std::unexpected(std::move(*spent));
  // The import's events and the text it read are freed by now: their pages go
  // back before the model grows, which would otherwise take fresh ones beside them.
  release_free_heap(after_import_heap_floor);
  return build_from_canonical(std::move(document), *dialektos, literary);
}

struct StreamedGemsuReading::State {
  explicit State(std::size_t expected_blocks) : model(expected_blocks, road::ModelCharge::per_block_as_imported) {
    model.made_as_imported();
  }
  // Imported texts read under the built-in definitions only.
  gemsu::MemoryResolver builtin_only;
  std::optional<gemsu::Dialektos> dialektos;
  std::optional<gemsu::BlockCanonicalizer> canonical;
  ModelSink model;
  std::optional<tasvu::PiecewiseConversion> conversion;
  std::optional<MetadataWalk> walk;
  // A run of list items or numbered siblings, read as one list once it ends.
  gemsu::BlockList run;
  // The notes the document defines, those read so far, and those called
  // before their bodies came: while any is awaited, the blocks are held in
  // the run, so a call finds its body in the list it is read with.
  std::unordered_set<std::string> defined;
  std::unordered_set<std::string> read_bodies;
  std::unordered_set<std::string> awaited;
  std::optional<TasvuError> failed;
  // The document's top-level blocks where the import knows them, and those
  // read so far: a sixteenth of the way in, the model's blocks are reserved
  // for all by what those made, so they are not moved near the end, when a
  // second copy would stand beside the whole table.
  std::size_t top_expected = 0;
  std::size_t top_read = 0;

  void reserve_by_share() {
    if (top_expected == 0 || top_read * 16 < top_expected || top_read < 64) return;
    const std::size_t made = model.blocks();
    const double each = static_cast<double>(made) / static_cast<double>(top_read);
    // A fifth more than the share says, so a later entry somewhat larger
    // than the first ones still fits; room never touched stays unresident.
    model.reserve_blocks(static_cast<std::size_t>(each * static_cast<double>(top_expected) * 1.2) + 64);
    top_expected = 0;
  }

  // Whether the block stands in a run held for a note's body; the run goes on
  // to the block that brings the last awaited one.
  bool held_for_notes(const GemsuBlock& block) {
    if (defined.empty()) return false;
    const bool waiting = !awaited.empty();
    tasvu::NoteLabels labels = tasvu::note_labels(block, *dialektos);
    for (std::string& body : labels.bodies) {
      awaited.erase(body);
      read_bodies.insert(std::move(body));
    }
    for (std::string& call : labels.calls)
      if (defined.contains(call) && !read_bodies.contains(call)) awaited.insert(std::move(call));
    return waiting || !awaited.empty();
  }

  std::expected<void, TasvuError> fail(TasvuError error) {
    failed = std::move(error);
    return std::unexpected(*failed);
  }
  // Whether the block may stand in a run: an implicit list's item, or a
  // sibling the canonical numbering counts on from the one before.
  bool joins_run(const GemsuBlock& block) const {
    return tasvu::is_list_item(block, *dialektos) || canonical->counts_on(block);
  }
  // Canonical, the head's fields taken out by the walk, converted and freed.
  std::expected<void, TasvuError> read(gemsu::BlockList& blocks) {
    if (blocks.empty()) return {};
    if (auto done = canonical->blocks(blocks); !done) return fail(TasvuError::gemsu(std::move(done.error())));
    take_fields(*walk, blocks);
    if (auto done = conversion->add(blocks); !done) return fail(std::move(done.error()));
    top_read += blocks.size();
    gemsu::BlockList().swap(blocks);
    reserve_by_share();
    if (model.spent()) return fail(*model.spent());
    return {};
  }
};

StreamedGemsuReading::StreamedGemsuReading(std::string_view dialektos_name, std::size_t expected_blocks,
                                           bool literary)
    : state_(std::make_unique<State>(expected_blocks)) {
  State& state = *state_;
  auto dialektos = gemsu::dialektos_by_name_with(state.builtin_only, dialektos_name);
  if (!dialektos) {
    state.failed = TasvuError::gemsu(std::move(dialektos.error()));
    return;
  }
  state.dialektos = std::move(*dialektos);
  state.canonical.emplace(*state.dialektos, state.builtin_only);
  state.walk.emplace(&state.dialektos->sims);
  state.conversion.emplace(*state.dialektos, literary, dialektos_name == "brudenswak",
                           [&model = state.model](ReaderDocument& events) { model(events); });
}
StreamedGemsuReading::~StreamedGemsuReading() = default;

std::expected<void, TasvuError> StreamedGemsuReading::add(gemsu::GemsuBlock block) {
  State& state = *state_;
  if (state.failed) return std::unexpected(*state.failed);
  if (state.held_for_notes(block)) {
    const bool ends = state.awaited.empty() && !state.joins_run(block);
    state.run.push_back(std::move(block));
    return ends ? state.read(state.run) : std::expected<void, TasvuError>();
  }
  if (state.joins_run(block)) {
    state.run.push_back(std::move(block));
    return {};
  }
  if (auto done = state.read(state.run); !done) return done;
  gemsu::BlockList one;
  one.push_back(std::move(block));
  return state.read(one);
}

gemsu::Result<void> StreamedGemsuReading::take(gemsu::GemsuBlock block) {
  if (add(std::move(block))) return {};
  return std::unexpected(gemsu::GemsuError(gemsu::GemsuErrorKind::other("the reading failed")));
}

const std::optional<TasvuError>& StreamedGemsuReading::failure() const noexcept { return state_->failed; }

void StreamedGemsuReading::expect_top_blocks(std::size_t count) noexcept { state_->top_expected = count; }

void StreamedGemsuReading::await_notes(std::unordered_set<std::string> defined) {
  state_->defined = std::move(defined);
}

std::expected<TextModel, TasvuError> StreamedGemsuReading::finish() && {
  State& state = *state_;
  if (!state.failed) (void)state.read(state.run);
  if (state.failed) return std::unexpected(std::move(*state.failed));
  state.conversion->finish();
  return std::move(state.model).finish(std::move(*state.walk).metadata());
}

namespace {

// A gvx file under the definitions of its own directory; with a scheme (the
// lit: route) its reference markers become milestones of that scheme and the
// model records it.
std::expected<TextModel, TasvuError> read_gemsu_file_with(std::string_view path, bool literary,
                                                          const std::optional<std::string_view>& scheme) {
  const gemsu::MemoryBudget budget;
  auto parsed = gemsu::read_gemsu_file(path);
  if (!parsed) return std::unexpected(TasvuError::gemsu(std::move(parsed.error())));
  if (parsed->is_definition()) return std::unexpected(TasvuError::not_a_document());
  GemsuDocument document = std::get<GemsuDocument>(std::move(parsed->value));
  // A gvx file may use a definition lying beside it, never one of the working
  // directory: the one the reader parsed it under.
  const std::string base = gemsu::base_directory_of(path);
  const std::optional<gemsu::Dialektos>& dialektos = parsed->document_dialektos;
  if (scheme) gemsu::usfm_books_vocabulary(document, *scheme);
  if (auto done = gemsu::canonicalize(document, *dialektos, base); !done)
    return std::unexpected(TasvuError::gemsu(std::move(done.error())));
  if (auto spent = memory_spent()) return std::unexpected(std::move(*spent));
  auto model = build_from_canonical(std::move(document), *dialektos, literary);
  if (model && scheme) set_cite_scheme(*model, *scheme);
  return model;
}

}  // namespace

std::expected<TextModel, TasvuError> read_gemsu_file_text(std::string_view path) {
  return read_gemsu_file_with(path, false, std::nullopt);
}

std::expected<TextModel, TasvuError> read_gemsu_file_lit(std::string_view path,
                                                         std::optional<std::string_view> scheme) {
  return read_gemsu_file_with(path, true, scheme);
}

std::expected<GemsuDocument, TasvuError> import_xml_document_lit(std::string_view text, std::string_view word,
                                                                 std::optional<std::string_view> scheme) {
  if (word == "jats" || word == "docbook") return std::unexpected(TasvuError::unknown_format(std::string(word)));
  if (word != "tei") return import_xml_document(text, word);
  return import_within_memory_budget([&] { return gemsu::import_tei_body(text, scheme); });
}

std::expected<GemsuDocument, TasvuError> import_xml_text_lit(std::string text, std::string_view word,
                                                             std::optional<std::string_view> scheme) {
  if (word == "tei" || word == "jats" || word == "docbook") {
    auto document = import_xml_document_lit(text, word, scheme);
    std::string().swap(text);
    return document;
  }
  return import_owned_text(text, word, true);
}

std::expected<TextModel, TasvuError> read_literary_document(std::expected<GemsuDocument, TasvuError> imported,
                                                            std::optional<std::string_view> scheme) {
  if (!imported) return std::unexpected(std::move(imported.error()));
  if (scheme) gemsu::usfm_books_vocabulary(*imported, *scheme);
  auto model = read_gemsu_document(std::move(*imported), true);
  if (model && scheme) set_cite_scheme(*model, *scheme);
  return model;
}

std::expected<TextModel, TasvuError> import_xml_format_lit(std::string_view text, std::string_view word,
                                                           std::optional<std::string_view> scheme) {
  return read_literary_document(import_xml_document_lit(text, word, scheme), scheme);
}

std::expected<GemsuDocument, TasvuError> import_gemsu_format(std::string_view text, std::string_view word) {
  return import_by_row(text, word, false);
}

std::expected<GemsuDocument, TasvuError> import_xml_document(std::string_view text, std::string_view word) {
  return import_by_row(text, word, true);
}

std::expected<GemsuDocument, TasvuError> import_gemsu_text(std::string text, std::string_view word) {
  return import_owned_text(text, word, false);
}

std::expected<TextModel, TasvuError> import_then_build(std::expected<GemsuDocument, TasvuError> imported) {
  if (!imported) return std::unexpected(std::move(imported.error()));
  return read_gemsu_document(std::move(*imported), false);
}

std::expected<TextModel, TasvuError> import_xml_format(std::string_view text, std::string_view word) {
  return import_then_build(import_xml_document(text, word));
}

namespace {

// Every label a line may define a note of: "[^label]: " anywhere in it (so
// within a list item or a quote too), then each one opening the text after
// the one before, as a note's first line may define another note. More than
// the import finds, never fewer: the first "[^" of a line is the only one
// after nothing but the markers of a quote or an item, and each next
// definition starts after the last one's "]: ".
std::unordered_set<std::string> markdown_note_labels(std::string_view text) {
  std::unordered_set<std::string> labels;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t line_end = std::min(text.find('\n', from), text.size());
    const std::string_view line = text.substr(from, line_end - from);
    for (std::size_t at = line.find("[^"); at != std::string_view::npos; at = line.find("[^", at)) {
      const std::size_t mark = line.find("]: ", at + 2);
      if (mark == std::string_view::npos) break;
      labels.emplace(line.substr(at + 2, mark - at - 2));
      at = mark + 3;
    }
    from = line_end + 1;
  }
  return labels;
}

// A text of lines read as it is imported, a top-level block at a time, its
// text let go before the model is finished; a block calling a note whose
// label is in `labels` and whose body is not yet read waits with those after
// it until the body is. `lead` is what stands before the body's blocks (a
// front matter's); `each` imports `body`, a view of `text`, into the sink.
template <class Each>
std::expected<TextModel, TasvuError> read_lines_as_imported(std::string& text, std::string_view body,
                                                           std::string_view dialektos,
                                                           std::unordered_set<std::string> labels,
                                                           gemsu::BlockList lead, Each&& each) {
  const gemsu::MemoryBudget budget(gemsu::document_memory_bound());
  std::optional<gemsu::MemoryCharge> input(std::in_place, text.size());
  // A block or two a line, most of the time.
  StreamedGemsuReading reading(dialektos, 2 * static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 8,
                               false);
  reading.await_notes(std::move(labels));
  const gemsu::BlockSink sink = [&](GemsuBlock block) { return reading.take(std::move(block)); };
  for (GemsuBlock& block : lead)
    if (!sink(std::move(block))) return std::unexpected(*reading.failure());
  auto done = import_within_memory_budget([&]() -> gemsu::Result<GemsuDocument> {
    if (auto imported = each(body, sink); !imported) return std::unexpected(std::move(imported.error()));
    return GemsuDocument{};
  });
  if (reading.failure()) return std::unexpected(*reading.failure());
  if (!done) return std::unexpected(std::move(done.error()));
  std::string().swap(text);
  input.reset();
  return std::move(reading).finish();
}

std::expected<TextModel, TasvuError> read_markdown_as_imported(std::string text) {
  const std::optional<MarkdownFrontMatter> front = markdown_front_matter(text);
  gemsu::BlockList lead = front ? front_matter_blocks(*front) : gemsu::BlockList{};
  if (front && front->abstract) {
    // The abstract leads the body: the text is read as that joined one.
    text = front_matter_lead_body(*front, std::string_view(text).substr(front->body));
    std::unordered_set<std::string> labels = markdown_note_labels(text);
    return read_lines_as_imported(text, text, "gv-markdown", std::move(labels), std::move(lead),
                                  gemsu::import_markdown_each);
  }
  const std::string_view body = front ? std::string_view(text).substr(front->body) : std::string_view(text);
  std::unordered_set<std::string> labels = markdown_note_labels(body);
  return read_lines_as_imported(text, body, "gv-markdown", std::move(labels), std::move(lead),
                                gemsu::import_markdown_each);
}

// Every label an Org line defines a note of ("[fn:label]" at a line's start):
// more than the import finds, never fewer.
std::unordered_set<std::string> org_note_labels(std::string_view text) {
  std::unordered_set<std::string> labels;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("[fn:", from)) != std::string_view::npos;) {
    from = at + 4;
    if (at != 0 && text[at - 1] != '\n') continue;
    const std::size_t close = text.find(']', at + 4);
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    if (close == std::string_view::npos || close >= line_end || close == at + 4) continue;
    labels.emplace(text.substr(at + 4, close - at - 4));
  }
  return labels;
}

std::expected<TextModel, TasvuError> read_org_as_imported(std::string text) {
  std::unordered_set<std::string> labels = org_note_labels(text);
  return read_lines_as_imported(text, text, "gv-org", std::move(labels), {}, gemsu::import_org_each);
}

// USFM read as it is imported, a book at a time: its notes stand where they
// are called.
std::expected<TextModel, TasvuError> read_usfm_as_imported(std::string text) {
  return read_lines_as_imported(text, text, "gv-usfm", {}, {}, gemsu::import_usfm_each);
}

// A page read as it is imported, a top-level block at a time, its text let
// go once its events are made and the pages the parser freed given back; a
// block calling a note whose body comes later waits with those after it. A
// page whose notes are named by their places gathers its blocks into the whole
// tree first and takes the common road.
std::expected<TextModel, TasvuError> read_html_as_imported(std::string text) {
  std::optional<StreamedGemsuReading> reading;
  gemsu::BlockList whole;
  {
    const gemsu::MemoryBudget budget(gemsu::document_memory_bound());
    std::optional<gemsu::MemoryCharge> input(std::in_place, text.size());
    const auto plan = [&](gemsu::HtmlImportPlan& page) {
      input.reset();
      release_free_heap(after_import_heap_floor);
      if (!page.named_notes) return;
      // About two events a block, most of the time.
      reading.emplace("gv-html", page.events / 2 + 8, false);
      reading->await_notes(std::move(page.note_bodies));
    };
    const auto sink = [&](GemsuBlock block) -> gemsu::Result<void> {
      if (reading) return reading->take(std::move(block));
      whole.push_back(std::move(block));
      return {};
    };
    auto done = import_within_memory_budget([&]() -> gemsu::Result<GemsuDocument> {
      if (auto each = gemsu::import_html_each(std::move(text), plan, sink); !each)
        return std::unexpected(std::move(each.error()));
      return GemsuDocument{};
    });
    if (reading && reading->failure()) return std::unexpected(*reading->failure());
    if (!done) return std::unexpected(std::move(done.error()));
    if (reading) return std::move(*reading).finish();
  }
  return read_gemsu_document(GemsuDocument{"gv-html", std::move(whole), std::nullopt}, false);
}

}  // namespace

std::expected<TextModel, TasvuError> import_xml_text(std::string text, std::string_view word) {
  if (word == "usfm") return read_usfm_as_imported(std::move(text));
  auto document = import_by_row(text, word, true);
  std::string().swap(text);
  return import_then_build(std::move(document));
}

std::expected<TextModel, TasvuError> read_gemsu_text(std::string text, std::string_view word) {
  if (word == "md") return read_markdown_as_imported(std::move(text));
  if (word == "html") return read_html_as_imported(std::move(text));
  if (word == "org") return read_org_as_imported(std::move(text));
  if (word == "usfm") return read_usfm_as_imported(std::move(text));
  return import_then_build(import_gemsu_text(std::move(text), word));
}

std::expected<TextModel, TasvuError> import_markdown_text(std::string_view text) {
  return import_then_build(import_gemsu_format(text, "md"));
}
std::expected<TextModel, TasvuError> import_djot_text(std::string_view text) {
  return import_then_build(import_gemsu_format(text, "djot"));
}
std::expected<TextModel, TasvuError> import_html_text(std::string_view text) {
  return import_then_build(import_gemsu_format(text, "html"));
}
std::expected<TextModel, TasvuError> import_rst_text(std::string_view text) {
  return import_then_build(import_gemsu_format(text, "rst"));
}
std::expected<TextModel, TasvuError> import_org_text(std::string_view text) {
  return import_then_build(import_gemsu_format(text, "org"));
}
std::expected<TextModel, TasvuError> import_docx_bytes(std::string_view bytes) {
  return import_then_build(import_within_memory_budget([&] { return gemsu::import_docx(bytes); }));
}

}  // namespace nilvo

// The block level of the conversion: list grouping, the dispatch on a sim's
// name, headings by nesting, containers, verse, verbatim and embedded
// bibliographies.

#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace nilvo::tasvu {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;

namespace {

enum class ListKind : std::uint8_t { none, ordered, unordered };

ListKind list_kind_of(const GemsuBlock& block, const gemsu::Dialektos& dialektos) {
  const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node);
  if (sim == nullptr) return ListKind::none;
  const std::string name = sim_label(&dialektos.sims, sim->symbol);
  if (name == "ordered-item") return ListKind::ordered;
  if (name == "unordered-item") return ListKind::unordered;
  return ListKind::none;
}

// The number an ordered list starts at: its first item's, as the source wrote it.
std::int64_t first_item_number(const GemsuBlock* first) {
  const auto* sim = first ? std::get_if<GemsuBlock::Simmere>(&first->node) : nullptr;
  if (sim == nullptr || sim->taxis.state() != gemsu::Taxis::State::Numbered) return 1;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(sim->taxis.number(), INT64_MAX));
}

// Whether an ordered item's number leaves the count of its list (an HTML
// item's value): the model numbers a list's items from its start, so the
// list goes on as a new one from that number.
bool breaks_count(const GemsuBlock& item, std::int64_t expected) {
  const auto* sim = std::get_if<GemsuBlock::Simmere>(&item.node);
  return sim != nullptr && sim->taxis.state() == gemsu::Taxis::State::Numbered && first_item_number(&item) != expected;
}

void open_list(ConversionState& state, bool ordered, const GemsuBlock* first = nullptr) {
  ReaderContainer container;
  container.kind = ordered ? ContainerKind::ordered_list : ContainerKind::unordered_list;
  container.first_number = ordered ? first_item_number(first) : 1;
  push_event(state, reader::OpenContainer{std::nullopt, std::move(container)});
}

void close_container(ConversionState& state, std::optional<std::string> text = std::nullopt) {
  push_event(state, reader::CloseContainer{std::move(text)});
}

// "heading-N" with N from 1 to 6 (a "+" and leading zeros allowed).
std::optional<std::uint8_t> heading_level(std::string_view name) {
  if (!name.starts_with("heading-")) return std::nullopt;
  const auto level = parse_level_number(name.substr(8));
  if (!level || *level < 1 || *level > 6) return std::nullopt;
  return level;
}

ConversionResult push_heading(ConversionState& state, std::uint8_t level, const gemsu::InlineList& text,
                              const std::optional<std::string>& onym, const gemsu::Dialektos& dialektos) {
  auto title = inline_text_trimmed(state, text, dialektos);
  if (!title) return std::unexpected(std::move(title.error()));
  push_event(state, reader::Heading{level, std::move(*title)});
  if (onym) push_event(state, reader::AnchorName{*onym});
  flush_pending(state);
  return {};
}

// A paragraph of the text when it is not empty, with the marks it made.
ConversionResult push_text_paragraph(ConversionState& state, const gemsu::InlineList& inlines,
                                     const gemsu::Dialektos& dialektos) {
  auto text = inline_text_trimmed(state, inlines, dialektos);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->empty()) return {};
  push_event(state, reader::Paragraph{std::move(*text)});
  flush_pending(state);
  return {};
}

ConversionResult convert_paragraph(ConversionState& state, const GemsuBlock::Paragraph& paragraph,
                                   const gemsu::Dialektos& dialektos) {
  if (paragraph.inlines.size() == 1)
    if (const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph.inlines.front().node))
      if (const auto level = heading_level(sim_label(&dialektos.sims, sim->symbol)))
        return push_heading(state, *level, sim->grammata, sim->episim.onym, dialektos);
  if (auto done = convert_literary_paragraph(state, paragraph, dialektos)) return *done;
  auto text = inline_text_trimmed(state, paragraph.inlines, dialektos);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->empty()) {
    for (PendingMark& mark : state.pending_marks)
      if (mark.kind == PendingMark::Kind::milestone) {
        mark.position = 0;
        state.carried_milestones.push_back(std::move(mark));
      }
    std::erase_if(state.pending_marks, [](const PendingMark& mark) { return mark.kind == PendingMark::Kind::milestone; });
  }
  push_event(state, reader::Paragraph{std::move(*text)});
  if (state.literary && !state.pending_attributes.empty())
    push_event(state, reader::Attributes{std::exchange(state.pending_attributes, {})});
  flush_pending(state);
  return {};
}

ConversionResult convert_verse(ConversionState& state, const GemsuBlock::Stichoi& stichoi,
                               const gemsu::Dialektos& dialektos) {
  if (sim_label(&dialektos.sims, stichoi.symbol.value_or("stichoi")) == "table")
    return convert_line_table(state, stichoi, dialektos);
  reader::Verse verse;
  auto lemma = inline_text_trimmed(state, stichoi.lemma, dialektos);
  if (!lemma) return std::unexpected(std::move(lemma.error()));
  if (!lemma->empty()) verse.title = std::move(*lemma);
  auto hypograph = inline_text_trimmed(state, stichoi.hypograph, dialektos);
  if (!hypograph) return std::unexpected(std::move(hypograph.error()));
  if (!hypograph->empty()) verse.attribution = std::move(*hypograph);
  verse.strophes.reserve(stichoi.strophes.size());
  std::uint32_t line_index = 0;
  for (const gemsu::Strophe& strophe : stichoi.strophes) {
    std::vector<std::string> lines;
    lines.reserve(strophe.size());
    for (const gemsu::StichosLine& line : strophe) {
      const std::size_t first_mark = state.pending_marks.size();
      auto text = inline_text_trimmed(state, line, dialektos);
      if (!text) return std::unexpected(std::move(text.error()));
      // A line's milestones and notes stand in it, at their offset into its text.
      for (std::size_t k = first_mark; k < state.pending_marks.size(); ++k) {
        PendingMark& mark = state.pending_marks[k];
        if (mark.kind != PendingMark::Kind::milestone && mark.kind != PendingMark::Kind::note_callout) continue;
        mark.line = line_index;
        if (mark.position) mark.position = std::min<std::uint32_t>(*mark.position, static_cast<std::uint32_t>(text->size()));
      }
      if (line_index < std::numeric_limits<std::uint32_t>::max()) ++line_index;
      // Kept to its size: the line becomes the stichos's text as it is.
      text->shrink_to_fit();
      lines.push_back(std::move(*text));
      // The tree is the reading's own (`frees_lines`): the walk only lends it as const.
      if (state.frees_lines) gemsu::StichosLine().swap(const_cast<gemsu::StichosLine&>(line));
    }
    verse.strophes.push_back(std::move(lines));
  }
  push_event(state, std::move(verse));
  flush_pending(state);
  return {};
}

void convert_verbatim(ConversionState& state, const GemsuBlock::Verbatim& verbatim) {
  std::string_view text = verbatim.text;
  while (text.starts_with('\n')) text.remove_prefix(1);
  while (text.ends_with('\n')) text.remove_suffix(1);
  std::optional<std::string> language;
  if (!verbatim.episim.genoses.empty()) language = verbatim.episim.genoses.front();
  push_event(state, reader::Verbatim{std::move(language), std::string(text)});
}

// The built-in fendoquestil, loaded at the first embedded bibliography.
const gemsu::Dialektos* fendoquestil_of(ConversionState& state) {
  if (!state.fendoquestil) {
    auto loaded = load_fendoquestil();
    state.fendoquestil.emplace(loaded ? std::optional<gemsu::Dialektos>(std::move(*loaded)) : std::nullopt);
  }
  return *state.fendoquestil ? &**state.fendoquestil : nullptr;
}

void convert_englossis(ConversionState& state, const GemsuBlock::Englossis& englossis) {
  if (englossis.dialektos == "fendoquestil")
    if (const gemsu::Dialektos* fendoquestil = fendoquestil_of(state)) {
      for (const GemsuBlock& child : englossis.blocks)
        if (auto event = bibliography_entry_event(child, &fendoquestil->vocabularies))
          push_event(state, std::move(*event));
      return;
    }
  std::string text;
  for (std::size_t k = 0; k < englossis.blocks.size(); ++k) {
    if (k > 0) text += "\n\n";
    text += block_text(englossis.blocks[k]);
  }
  push_event(state, reader::Verbatim{englossis.dialektos, std::move(text)});
}

ConversionResult convert_note_body(ConversionState& state, const GemsuBlock::Simmere& sim, ReaderContainer container,
                                   const gemsu::Dialektos& dialektos) {
  push_event(state, reader::OpenContainer{std::nullopt, std::move(container)});
  if (auto done = convert_blocks(state, sim.grammata, dialektos); !done) return done;
  close_container(state);
  return {};
}

// The note blocks the last text called, each standing where it was called.
ConversionResult place_called_notes(ConversionState& state, const gemsu::Dialektos& dialektos) {
  // Taken whole: a note's body places only the notes it calls itself, inside it.
  const auto called = std::exchange(state.notes_to_place, {});
  for (const auto& [sim, at, line] : called) {
    const std::string name = sim_label(&dialektos.sims, sim->symbol);
    ReaderContainer container;
    container.kind = ContainerKind::note;
    container.note_kind = gemsu::one_of(name, {"footnote", "manuscript-note"}) ? NoteKind::footnote
                          : name == "aside"                                  ? NoteKind::aside
                                                                             : NoteKind::endnote;
    container.label = sim->episim.onym.value_or("");
    container.in_place = at;
    container.in_line = line;
    if (auto done = convert_note_body(state, *sim, std::move(container), dialektos); !done) return done;
  }
  return {};
}

ConversionResult convert_sim(ConversionState& state, const GemsuBlock::Simmere& sim, const gemsu::Dialektos& dialektos) {
  const std::string name = sim_label(&dialektos.sims, sim.symbol);
  if (gemsu::one_of(name, {"toc", "ordinal", "index-marker", "section-break"})) return {};
  if (gemsu::one_of(name, {"part", "chapter", "section", "subsection", "subsubsection", "subsubsubsection", "act", "scene",
                     "title"})) {
    const std::uint8_t saved = state.heading_depth;
    if (state.heading_depth < std::numeric_limits<std::uint8_t>::max()) ++state.heading_depth;
    auto done = push_heading(state, state.heading_depth, sim.lemma, sim.episim.onym, dialektos);
    // A note its heading calls stands in the heading, not in the first paragraph under it.
    if (done) done = place_called_notes(state, dialektos);
    if (done) done = convert_blocks(state, sim.grammata, dialektos);
    state.heading_depth = saved;
    return done;
  }
  // A scripture book's lemma is its code ("mat"), not words of the text.
  if (name == "book") return convert_blocks(state, sim.grammata, dialektos);
  if (auto done = convert_dictionary_sim(state, sim, name, dialektos)) return *done;
  if (name == "table") return convert_table(state, sim, dialektos);
  // A manuscript note (a TEI note standing as a block) is a note with its text.
  if (gemsu::one_of(name, {"footnote", "endnote", "chapter-endnote", "aside", "manuscript-note"})) {
    // A note already placed where it was called is not read again here; one
    // met before any call is read here, and its call-outs point to it.
    if (state.placed_notes.contains(&sim)) return {};
    if (sim.episim.onym)
      if (const auto it = state.note_blocks.find(*sim.episim.onym); it != state.note_blocks.end() && it->second == &sim)
        state.note_blocks.erase(it);
    ReaderContainer container;
    container.kind = ContainerKind::note;
    container.note_kind = gemsu::one_of(name, {"footnote", "manuscript-note"}) ? NoteKind::footnote
                          : name == "aside"                                  ? NoteKind::aside
                                                                             : NoteKind::endnote;
    container.label = sim.episim.onym.value_or("");
    return convert_note_body(state, sim, std::move(container), dialektos);
  }
  if (gemsu::one_of(name, {"blockquote", "epigraph"})) {
    ReaderContainer container;
    container.kind = ContainerKind::blockquote;
    push_event(state, reader::OpenContainer{std::nullopt, std::move(container)});
    if (auto done = convert_blocks(state, sim.grammata, dialektos); !done) return done;
    auto attribution = inline_text_trimmed(state, sim.hypograph, dialektos);
    if (!attribution) return std::unexpected(std::move(attribution.error()));
    close_container(state, attribution->empty() ? std::nullopt : std::optional<std::string>(std::move(*attribution)));
    return {};
  }
  if (name == "definition") return convert_blocks(state, sim.grammata, dialektos);
  if (gemsu::one_of(name, {"ordered-list", "unordered-list", "definition-list"})) {
    const bool ordered = name == "ordered-list";
    open_list(state, ordered, sim.grammata.empty() ? nullptr : &sim.grammata.front());
    if (name == "definition-list" && definition_list_is_abbreviations(state)) push_definition_list_kind(state);
    std::int64_t next = sim.grammata.empty() ? 1 : first_item_number(&sim.grammata.front());
    for (const GemsuBlock& child : sim.grammata) {
      if (ordered && &child != &sim.grammata.front() && breaks_count(child, next)) {
        close_container(state);
        open_list(state, true, &child);
        next = first_item_number(&child);
      }
      if (auto done = convert_block(state, child, dialektos); !done) return done;
      if (next < INT64_MAX) ++next;
    }
    close_container(state);
    return {};
  }
  if (gemsu::one_of(name, {"ordered-item", "unordered-item", "definition-item"})) {
    auto label = inline_text_trimmed(state, sim.lemma, dialektos);
    if (!label) return std::unexpected(std::move(label.error()));
    ReaderContainer container;
    container.kind = ContainerKind::list_item;
    push_event(state, reader::OpenContainer{label->empty() ? std::nullopt : std::optional<std::string>(std::move(*label)),
                                            std::move(container)});
    if (auto done = convert_blocks(state, sim.grammata, dialektos); !done) return done;
    close_container(state);
    return {};
  }
  if (name == "dialogue" || name == ":") return convert_speech(state, sim, dialektos);
  if (name == "character" && state.literary) return convert_character(state, sim, dialektos);
  // Anything else is a generic block: its head, its children, its tail.
  const std::size_t first_event = state.events.size();
  if (auto done = push_text_paragraph(state, sim.lemma, dialektos); !done) return done;
  if (auto done = place_called_notes(state, dialektos); !done) return done;
  // An aside, nav or figure with a heading (as the HTML import writes it) is a
  // container: the heading's section ends with it.
  const bool scopes = name == "division" && !sim.episim.genoses.empty() &&
                      gemsu::one_of(sim.episim.genoses.front(), {"aside", "nav", "figure"});
  if (scopes) push_event(state, reader::OpenContainer{std::nullopt, ReaderContainer{}});
  auto converted = convert_blocks(state, sim.grammata, dialektos);
  if (!converted) return converted;
  if (scopes) close_container(state);
  if (auto done = push_text_paragraph(state, sim.hypograph, dialektos); !done) return done;
  apply_block_classes(state, sim, dialektos, first_event);
  return {};
}

}  // namespace

ConversionResult convert_block(ConversionState& state, const GemsuBlock& block, const gemsu::Dialektos& dialektos) {
  if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node))
    return convert_paragraph(state, *paragraph, dialektos);
  // Every sim, diaphane and verse around content is one level of nesting.
  auto level = ConversionDepth::enter(state);
  if (!level) return std::unexpected(std::move(level.error()));
  if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) return convert_sim(state, *sim, dialektos);
  if (const auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&block.node)) return convert_verse(state, *stichoi, dialektos);
  if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node))
    return convert_blocks(state, diaphane->blocks, dialektos);
  if (const auto* verbatim = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
    convert_verbatim(state, *verbatim);
  } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
    convert_englossis(state, *englossis);
  }
  return {};
}

namespace {

bool is_note_name(std::string_view name) { return gemsu::one_of(name, {"footnote", "endnote", "chapter-endnote", "aside"}); }

// The note blocks with an onym at every depth, in one walk: a call-out brings
// each to its place, wherever the importer left its body (beside its
// paragraph inside a division, a speech or a list item, or in back matter).
// Each is told with the index of the top-level block it stands in.
void index_note_blocks(ConversionState& state, const gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos) {
  std::vector<std::pair<const gemsu::BlockList*, std::size_t>> stack;  // a list, the next block of it
  for (std::size_t top = 0; top < blocks.size(); ++top) {
    stack.assign(1, {nullptr, 0});
    const GemsuBlock* block = &blocks[top];
    while (block != nullptr) {
      const gemsu::BlockList* children = nullptr;
      if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block->node)) {
        const std::string name = sim_label(&dialektos.sims, sim->symbol);
        // The first body of a name is its note, however many runs the blocks come in.
        if (sim->episim.onym && is_note_name(name) && state.note_names.insert(*sim->episim.onym).second) {
          state.note_blocks.emplace(*sim->episim.onym, sim);
          state.indexed_notes.push_back({top, sim});
        }
        // What is dropped is never read; a table's cells bring their own notes.
        if (!gemsu::one_of(name, {"toc", "ordinal", "index-marker", "section-break", "table"})) children = &sim->grammata;
      } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block->node)) {
        children = &diaphane->blocks;
      }
      if (children != nullptr && !children->empty()) stack.emplace_back(children, 0);
      block = nullptr;
      while (block == nullptr && stack.back().first != nullptr) {
        auto& [list, next] = stack.back();
        if (next < list->size()) {
          block = &(*list)[next++];
        } else {
          stack.pop_back();
        }
      }
    }
  }
}

// A top-level block is freed: the notes indexed in it that no call has
// placed yet are forgotten with it.
void forget_notes_of(ConversionState& state, std::size_t top) {
  auto& indexed = state.indexed_notes;
  std::size_t k = state.indexed_notes_done;
  for (; k < indexed.size() && indexed[k].first <= top; ++k) {
    const auto* sim = indexed[k].second;
    if (const auto it = state.note_blocks.find(*sim->episim.onym); it != state.note_blocks.end() && it->second == sim)
      state.note_blocks.erase(it);
    state.placed_notes.erase(sim);
  }
  state.indexed_notes_done = k;
}

// Items standing in a sequence share one implicit list; `after` is told the
// index of each block once its events are made.
template <class AfterBlock>
ConversionResult convert_block_run(ConversionState& state, const gemsu::BlockList& blocks,
                                   const gemsu::Dialektos& dialektos, AfterBlock after) {
  ListKind open = ListKind::none;
  std::int64_t next = 1;  // the number the open ordered list counts to next
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const GemsuBlock& block = blocks[k];
    const ListKind kind = list_kind_of(block, dialektos);
    if (kind != open || (kind == ListKind::ordered && breaks_count(block, next))) {
      if (open != ListKind::none) close_container(state);
      if (kind != ListKind::none) open_list(state, kind == ListKind::ordered, &block);
      open = kind;
      next = first_item_number(&block);
    }
    if (kind == ListKind::ordered && next < INT64_MAX) ++next;
    if (auto done = convert_block(state, block, dialektos); !done) return done;
    if (auto done = place_called_notes(state, dialektos); !done) return done;
    after(k);
  }
  if (open != ListKind::none) close_container(state);
  return {};
}

}  // namespace

namespace {

void note_labels_in(const gemsu::InlineList& inlines, const gemsu::Dialektos& dialektos, NoteLabels& labels,
                    std::size_t depth) {
  if (depth > max_conversion_depth) return;
  for (const GemsuInline& node : inlines) {
    if (const auto* deixis = std::get_if<GemsuInline::Deixis>(&node.node)) {
      if (is_note_name(sim_label(&dialektos.sims, deixis->symbol))) labels.calls.push_back(deixis->target);
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      note_labels_in(sim->grammata, dialektos, labels, depth + 1);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      note_labels_in(diaphane->inlines, dialektos, labels, depth + 1);
    } else if (const auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
      note_labels_in(axioma->inlines, dialektos, labels, depth + 1);
    }
  }
}

void note_labels_in(const GemsuBlock& block, const gemsu::Dialektos& dialektos, NoteLabels& labels,
                    std::size_t depth);

void note_labels_in(const gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos, NoteLabels& labels,
                    std::size_t depth) {
  for (const GemsuBlock& block : blocks) note_labels_in(block, dialektos, labels, depth);
}

void note_labels_in(const GemsuBlock& block, const gemsu::Dialektos& dialektos, NoteLabels& labels,
                    std::size_t depth) {
  if (depth > max_conversion_depth) return;
  if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
    note_labels_in(p->inlines, dialektos, labels, depth + 1);
  } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
    if (sim->episim.onym && is_note_name(sim_label(&dialektos.sims, sim->symbol))) labels.bodies.push_back(*sim->episim.onym);
    note_labels_in(sim->lemma, dialektos, labels, depth + 1);
    note_labels_in(sim->hypograph, dialektos, labels, depth + 1);
    note_labels_in(sim->grammata, dialektos, labels, depth + 1);
  } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
    note_labels_in(verse->lemma, dialektos, labels, depth + 1);
    note_labels_in(verse->hypograph, dialektos, labels, depth + 1);
    for (const gemsu::Strophe& strophe : verse->strophes)
      for (const gemsu::StichosLine& line : strophe) note_labels_in(line, dialektos, labels, depth + 1);
  } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
    note_labels_in(diaphane->blocks, dialektos, labels, depth + 1);
  } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
    note_labels_in(englossis->blocks, dialektos, labels, depth + 1);
  } else if (const auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
    note_labels_in(axioma->blocks, dialektos, labels, depth + 1);
  }
}

}  // namespace

NoteLabels note_labels(const GemsuBlock& block, const gemsu::Dialektos& dialektos) {
  NoteLabels labels;
  note_labels_in(block, dialektos, labels, 0);
  return labels;
}

bool is_list_item(const GemsuBlock& block, const gemsu::Dialektos& dialektos) {
  return list_kind_of(block, dialektos) != ListKind::none;
}

ConversionResult convert_blocks(ConversionState& state, const gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos) {
  return convert_block_run(state, blocks, dialektos, [](std::size_t) {});
}

ConversionResult convert_blocks_each(ConversionState& state, const gemsu::BlockList& blocks,
                                     const gemsu::Dialektos& dialektos, const std::function<void(std::size_t)>& after) {
  return convert_block_run(state, blocks, dialektos, after);
}

std::expected<ReaderDocument, TasvuError> convert_gemsu_blocks(const gemsu::GemsuDocument& document,
                                                               const gemsu::Dialektos& dialektos, bool literary) {
  ConversionState state;
  state.literary = literary;
  state.dictionary = document.name == "brudenswak";
  index_note_blocks(state, document.blocks, dialektos);
  if (auto done = convert_blocks(state, document.blocks, dialektos); !done) return std::unexpected(std::move(done.error()));
  flush_carried(state);
  return std::move(state.events);
}

namespace {

// How much of the tree is freed between two releases of the heap's free pages.
constexpr std::uint64_t tree_release_bytes = std::uint64_t{256} << 20;

}  // namespace

struct PiecewiseConversion::Run {
  ConversionState state;
  const gemsu::Dialektos& dialektos;
  std::function<void(ReaderDocument&)> sink;
  // What the tree gave up since the heap's free pages last went back: freed
  // nodes stay resident beside the model that takes their place otherwise.
  std::uint64_t freed_bytes = 0;
};

PiecewiseConversion::PiecewiseConversion(const gemsu::Dialektos& dialektos, bool literary, bool dictionary,
                                         std::function<void(ReaderDocument&)> sink)
    : run_(std::make_unique<Run>(Run{ConversionState{}, dialektos, std::move(sink)})) {
  run_->state.literary = literary;
  run_->state.dictionary = dictionary;
  run_->state.frees_lines = true;
}
PiecewiseConversion::~PiecewiseConversion() = default;

ConversionResult PiecewiseConversion::add(gemsu::BlockList& blocks) {
  Run& run = *run_;
  ConversionState& state = run.state;
  index_note_blocks(state, blocks, run.dialektos);
  auto after = [&](std::size_t k) {
    // Nothing later reads a converted top-level block.
    forget_notes_of(state, k);
    {
      GemsuBlock freed = std::move(blocks[k]);
      run.freed_bytes += gemsu::block_bytes(freed);
    }
    if (run.freed_bytes >= tree_release_bytes) {
      release_free_heap();
      run.freed_bytes = 0;
    }
    // The last event stays: the marks of the next block may be checked
    // against its text.
    if (state.events.size() < 2) return;
    ReaderEvent last = std::move(state.events.back());
    state.events.pop_back();
    run.sink(state.events);
    state.events.clear();
    state.events.push_back(std::move(last));
  };
  auto done = convert_block_run(state, blocks, run.dialektos, after);
  // The run's indexed notes went with its blocks; the next run counts its own from 0.
  state.indexed_notes.clear();
  state.indexed_notes_done = 0;
  return done;
}

void PiecewiseConversion::finish() {
  ConversionState& state = run_->state;
  flush_carried(state);
  run_->sink(state.events);
  state.events.clear();
}

ConversionResult convert_gemsu_blocks_piecewise(gemsu::GemsuDocument document, const gemsu::Dialektos& dialektos,
                                                bool literary, const std::function<void(ReaderDocument&)>& sink) {
  PiecewiseConversion conversion(dialektos, literary, document.name == "brudenswak", sink);
  if (auto done = conversion.add(document.blocks); !done) return done;
  conversion.finish();
  return {};
}

}  // namespace nilvo::tasvu

#pragma once

// A canonicalised gemsu document as the text model builder's events: one
// depth-first pass in document order. Blocks become headings (by sim name or
// by nesting), paragraphs, lists (items standing in a sequence get an
// implicit list), quotations, notes, verse, verbatim blocks and embedded
// bibliographies; inline content becomes the text of its paragraph plus side
// records (note callouts, links, index terms, anchors, citations, spans,
// milestones, tokens, sentences) that wait in the state and are emitted
// right after the event of the text they belong to, followed by the bodies
// of the notes called there, each standing where it is called (one node, no
// call-out beside it). A verse line's milestones stand in that line; those of
// a paragraph without text stand at the start of the next text. A reference
// monosim right after the words it is glued to writes nothing (the words are
// its text); the leading cite monosims of a citation diaphane are its works.
//
// What it keeps true:
// - Nesting is counted as the parser counts it, one level per block or inline
//   sim, diaphane or verse around content: a tree built in code more than
//   `max_conversion_depth` levels deep fails with the route's bound error instead of
//   exhausting the stack; more notes than the 32-bit counter holds fail too.
// - Span offsets are byte offsets into the text of the event they follow,
//   checked against it before the event is pushed; a span covers its visible
//   text only (no leading space, no trailing white space).
// - The fendoquestil definition of embedded bibliographies is the built-in
//   one, loaded once per conversion.
// - Tables expand their spans into empty cells, one span at most
//   `max_table_span` columns or rows and a table at most `max_table_cells`
//   added cells; a body cell spanning columns is named by every header cell
//   it covers, so no header's words are lost to a span; the literary reading (the lit: route) adds the cast,
//   dialogue lines, annotation spans with their unseen attributes and block
//   classes; a brudenswak document reads as entries, senses and labels.
//   Block classes rebuild a block's tail of events once per block.
//
// Its own namespace: other readers have pending notes of their own.
//
// Example:
//   auto events = tasvu::convert_gemsu_blocks(document, dialektos, /*literary=*/false);
//   TextModel model = build_text_model(std::move(*events));

#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo::tasvu {

inline constexpr std::size_t max_conversion_depth = 256;

// Lemma, part of speech, features, semantic class, head, relation.
using TokenParsing = TokenAnalysis;

struct PendingMark {
  enum class Kind : std::uint8_t { note_callout, index_term, link, anchor, citation, span, milestone, hidden_form, token, sentence };
  Kind kind = Kind::span;
  std::string text;                      // label, term, target, name, key, kind word, unit or id
  std::optional<std::string> second;     // citation or reference text, milestone value, hidden form text, token onym
  std::optional<std::uint32_t> position; // note callout, milestone
  std::optional<std::uint32_t> line;     // milestone, note call-out: the verse line it stands in
  NoteKind note_kind = NoteKind::footnote;
  bool internal = false;                 // link
  std::vector<std::string> classes;      // span, hidden form
  TextPairs attributes;                  // span, hidden form
  std::uint32_t start = 0;               // span, token, sentence
  std::uint32_t end = 0;
  std::vector<TokenParsing> parsings;    // token
};

struct PendingNote {
  std::string label;
  NoteKind kind = NoteKind::footnote;
  std::string text;
};

struct ConversionState {
  ReaderDocument events;
  std::vector<PendingMark> pending_marks;
  std::vector<std::size_t> open_spans;
  TextPairs pending_attributes;
  std::vector<PendingNote> pending_notes;
  // Milestones of a paragraph without text: they stand at the start of the
  // next text (a chapter's marker before its first verse).
  std::vector<PendingMark> carried_milestones;
  // A note written as a block of its own (a Markdown footnote's definition,
  // an XML note's body beside its paragraph) stands where it is first
  // called: the note blocks at any depth by onym, not yet converted; the ones
  // a call-out is to place next; the ones placed.
  std::unordered_map<std::string, const gemsu::GemsuBlock::Simmere*> note_blocks;
  // Every name a note body was indexed under, kept when its block is freed.
  std::unordered_set<std::string> note_names;
  // Every indexed note with its top-level block, in order, and how many of
  // them a piecewise reading has already forgotten with their block.
  std::vector<std::pair<std::size_t, const gemsu::GemsuBlock::Simmere*>> indexed_notes;
  std::size_t indexed_notes_done = 0;
  // A note block to place where it was called: the offset into the calling
  // text and, in a verse, the line that calls it.
  struct NoteToPlace {
    const gemsu::GemsuBlock::Simmere* sim = nullptr;
    std::optional<std::uint32_t> at;
    std::optional<std::uint32_t> line;
  };
  std::vector<NoteToPlace> notes_to_place;
  std::unordered_set<const gemsu::GemsuBlock::Simmere*> placed_notes;
  std::uint32_t note_counter = 0;
  bool literary = false;
  bool dictionary = false;
  // The reading owns the tree and reads no converted part of it again (a
  // piecewise one): a verse frees each line's inlines once its text is made,
  // so a poem of a great many lines is not held twice.
  bool frees_lines = false;
  bool entry_seen = false;
  std::uint8_t heading_depth = 0;
  // Not the Part's: the nesting counter and the memoised definition.
  std::size_t depth = 0;
  std::optional<std::optional<gemsu::Dialektos>> fendoquestil;
};

using ConversionResult = std::expected<void, TasvuError>;

// The events of the document's top-level blocks; `literary` on the lit: route.
std::expected<ReaderDocument, TasvuError> convert_gemsu_blocks(const gemsu::GemsuDocument& document,
                                                               const gemsu::Dialektos& dialektos, bool literary);

// The same events handed to `sink` a run at a time, in order, each top-level
// block freed once converted (a verse's lines each as it is converted): a big
// reading never holds the whole tree beside all its events, and each 256 MiB
// of the tree freed gives the heap's free pages back (`release_free_heap`) so
// the model does not grow beside them.
// `sink` may empty the run it is given.
ConversionResult convert_gemsu_blocks_piecewise(gemsu::GemsuDocument document, const gemsu::Dialektos& dialektos,
                                                bool literary, const std::function<void(ReaderDocument&)>& sink);

// The same conversion handed its top-level blocks a run at a time, one state
// over them all (a dictionary's entries as they are imported), each run's
// blocks freed once converted. A run ends the implicit lists open in it, and
// a call finds the notes of its own run and of no later one: runs suit a
// document whose blocks call no notes across them and stand in no list.
class PiecewiseConversion {
 public:
  PiecewiseConversion(const gemsu::Dialektos& dialektos, bool literary, bool dictionary,
                      std::function<void(ReaderDocument&)> sink);
  ~PiecewiseConversion();
  PiecewiseConversion(const PiecewiseConversion&) = delete;
  PiecewiseConversion& operator=(const PiecewiseConversion&) = delete;
  ConversionResult add(gemsu::BlockList& blocks);
  // The last events to the sink.
  void finish();

 private:
  struct Run;
  std::unique_ptr<Run> run_;
};

// The notes a block calls and the note bodies it holds with a name, at
// every depth the conversion reads, in order.
struct NoteLabels {
  std::vector<std::string> calls;
  std::vector<std::string> bodies;
};
NoteLabels note_labels(const gemsu::GemsuBlock& block, const gemsu::Dialektos& dialektos);

// An ordered or unordered item: items standing in a sequence share one implicit list.
bool is_list_item(const gemsu::GemsuBlock& block, const gemsu::Dialektos& dialektos);

// The block level, for the readings that complete it.
ConversionResult convert_blocks(ConversionState& state, const gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos);
ConversionResult convert_block(ConversionState& state, const gemsu::GemsuBlock& block, const gemsu::Dialektos& dialektos);
// `convert_blocks`, telling `after` the index of each block once its events are made.
ConversionResult convert_blocks_each(ConversionState& state, const gemsu::BlockList& blocks,
                                     const gemsu::Dialektos& dialektos, const std::function<void(std::size_t)>& after);

// The inline level.
ConversionResult render_inlines(ConversionState& state, const gemsu::InlineList& inlines,
                                const gemsu::Dialektos& dialektos, std::string& buffer);
// Rendered into a fresh buffer, trailing white space dropped.
std::expected<std::string, TasvuError> inline_text_trimmed(ConversionState& state, const gemsu::InlineList& inlines,
                                                           const gemsu::Dialektos& dialektos);
// Records a span of the kind around the content (start and end fitted to its visible text).
ConversionResult record_span(ConversionState& state, std::string kind, std::vector<std::string> classes,
                             const gemsu::InlineList& content, const gemsu::Dialektos& dialektos, std::string& buffer,
                             TextPairs attributes = {});
// Pending marks, then pending notes, as events; both lists emptied. The text
// of the event just pushed (when it has one) bounds the span offsets.
void flush_pending(ConversionState& state);
// The carried milestones at the end of the last text, when no text came after them.
void flush_carried(ConversionState& state);
void push_event(ConversionState& state, ReaderEvent event);

// The special readings the dispatch hands on (a none answer: not this rule).
ConversionResult convert_table(ConversionState& state, const gemsu::GemsuBlock::Simmere& table,
                               const gemsu::Dialektos& dialektos);
// A line table's lines are cut at their bars; a note call in a line (an Org
// "[fn:6]") is a call-out of the cell it stands in. Header names hold no
// call-outs: a header cell's note (of either kind of table) stands at the start
// of its column's first cell, and the header stays the header.
ConversionResult convert_line_table(ConversionState& state, const gemsu::GemsuBlock::Stichoi& table,
                                    const gemsu::Dialektos& dialektos);
std::optional<ConversionResult> convert_literary_paragraph(ConversionState& state,
                                                           const gemsu::GemsuBlock::Paragraph& paragraph,
                                                           const gemsu::Dialektos& dialektos);
ConversionResult convert_character(ConversionState& state, const gemsu::GemsuBlock::Simmere& character,
                                   const gemsu::Dialektos& dialektos);
ConversionResult convert_speech(ConversionState& state, const gemsu::GemsuBlock::Simmere& speech,
                                const gemsu::Dialektos& dialektos);
void record_unseen_annotation(ConversionState& state, std::string name, std::string value);
void apply_block_classes(ConversionState& state, const gemsu::GemsuBlock::Simmere& block,
                         const gemsu::Dialektos& dialektos, std::size_t first_event);
std::optional<ConversionResult> convert_dictionary_sim(ConversionState& state, const gemsu::GemsuBlock::Simmere& sim,
                                                       std::string_view name, const gemsu::Dialektos& dialektos);
bool definition_list_is_abbreviations(const ConversionState& state);
void push_definition_list_kind(ConversionState& state);
std::optional<ConversionResult> render_dictionary_sim(ConversionState& state, const gemsu::GemsuInline::Simmere& sim,
                                                      std::string_view name, const gemsu::Dialektos& dialektos,
                                                      std::string& buffer);
std::optional<ConversionResult> render_secondary(ConversionState& state, const gemsu::GemsuInline::Diaphane& diaphane,
                                                 const gemsu::Dialektos& dialektos, std::string& buffer);
ConversionResult render_choice(ConversionState& state, const gemsu::GemsuInline::Diaphane& diaphane,
                               const gemsu::GemsuInline::Monosim& first, const gemsu::Dialektos& dialektos,
                               std::string& buffer);

// One level deeper in the conversion, or the bound error.
class ConversionDepth {
 public:
  static std::expected<ConversionDepth, TasvuError> enter(ConversionState& state);
  ConversionDepth(ConversionDepth&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  ConversionDepth(const ConversionDepth&) = delete;
  ConversionDepth& operator=(const ConversionDepth&) = delete;
  ConversionDepth& operator=(ConversionDepth&&) = delete;
  ~ConversionDepth() {
    if (state_ != nullptr) --state_->depth;
  }

 private:
  explicit ConversionDepth(ConversionState& state) : state_(&state) {}
  ConversionState* state_;
};

}  // namespace nilvo::tasvu

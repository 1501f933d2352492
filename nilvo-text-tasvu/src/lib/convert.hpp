#pragma once

// A canonicalised gemsu document as the text model builder's events: one
// depth-first pass in document order. Blocks become headings (by sim name or
// by nesting), paragraphs, lists (items standing in a sequence get an
// implicit list), quotations, notes, verse, verbatim blocks and embedded
// bibliographies; inline content becomes the text of its paragraph plus side
// records (note callouts, links, index terms, anchors, citations, spans,
// milestones, tokens, sentences) that wait in the state and are emitted
// right after the event of the text they belong to, followed by the bodies
// of the notes called there.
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
// - Tables, the literary readings of drama and dictionary entries are not
//   read here yet: such sims take the generic-block rule.
//
// Example:
//   auto events = convert_gemsu_blocks(document, dialektos, /*literary=*/false);
//   TextModel model = build_text_model(std::move(*events));

#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

inline constexpr std::size_t max_conversion_depth = 256;

// Lemma, part of speech, features, semantic class, head, relation.
using TokenParsing = TokenAnalysis;

struct PendingMark {
  enum class Kind : std::uint8_t { note_callout, index_term, link, anchor, citation, span, milestone, hidden_form, token, sentence };
  Kind kind = Kind::span;
  std::string text;                      // label, term, target, name, key, kind word, unit or id
  std::optional<std::string> second;     // citation text, milestone value, hidden form text, token onym
  std::optional<std::uint32_t> position; // note callout, milestone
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
  std::uint32_t note_counter = 0;
  bool literary = false;
  bool dictionary = false;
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

// The block level, for the readings that complete it.
ConversionResult convert_blocks(ConversionState& state, const gemsu::BlockList& blocks, const gemsu::Dialektos& dialektos);
ConversionResult convert_block(ConversionState& state, const gemsu::GemsuBlock& block, const gemsu::Dialektos& dialektos);

// The inline level.
ConversionResult render_inlines(ConversionState& state, const gemsu::InlineList& inlines,
                                const gemsu::Dialektos& dialektos, std::string& buffer);
// Rendered into a fresh buffer, trailing white space dropped.
std::expected<std::string, TasvuError> inline_text_trimmed(ConversionState& state, const gemsu::InlineList& inlines,
                                                           const gemsu::Dialektos& dialektos);
// Records a span of the kind around the content (start and end fitted to its visible text).
ConversionResult record_span(ConversionState& state, std::string kind, std::vector<std::string> classes,
                             const gemsu::InlineList& content, const gemsu::Dialektos& dialektos, std::string& buffer);
// Pending marks, then pending notes, as events; both lists emptied. The text
// of the event just pushed (when it has one) bounds the span offsets.
void flush_pending(ConversionState& state);
void push_event(ConversionState& state, ReaderEvent event);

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

}  // namespace nilvo

// Inline content: the text of the paragraph being written, and the side
// records that wait in the state until the flush after that paragraph.

#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <cctype>
#include <limits>
#include <unordered_map>
#include <utility>

namespace nilvo::tasvu {

using gemsu::GemsuInline;
using gemsu::InlineList;

namespace {

// Offsets throughout are byte counts into the buffer, not characters. A size past 32 bits stops at
// the largest value, where a bare cast would wrap round to a small offset that looks valid.
std::uint32_t offset_of(const std::string& buffer) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), std::numeric_limits<std::uint32_t>::max()));
}

// The buffer's length without its trailing white space.
std::uint32_t trimmed_end(std::string_view buffer) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(trim_white_space_end(buffer).size(), std::numeric_limits<std::uint32_t>::max()));
}

std::size_t trimmed_length(std::string_view text) { return trim_white_space_end(text).size(); }

bool has_genos(const gemsu::Episim& episim, std::string_view genos) {
  for (const std::string& g : episim.genoses)
    if (g == genos) return true;
  return false;
}

// Writes nothing to the buffer: the body is flattened by inline_text and waits in pending_notes,
// while a call-out mark keeps the place. The shared label is what lets flush_pending join the two
// again.
ConversionResult record_note(ConversionState& state, const GemsuInline::Simmere& sim, std::string& buffer) {
  // Tested before the increment, so the counter cannot wrap to zero and hand out a label twice. A
  // refused note leaves the state as it was.
  if (state.note_counter == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(TasvuError::bound("more than 4294967295 notes"));
  const NoteKind kind = has_genos(sim.episim, "fe") ? NoteKind::endnote : NoteKind::footnote;
  ++state.note_counter;
  std::string label = "note-" + std::to_string(state.note_counter);
  PendingMark mark;
  mark.kind = PendingMark::Kind::note_callout;
  mark.text = label;
  // The end of what is written so far: after "word" the call stands at 4.
  mark.position = offset_of(buffer);
  mark.note_kind = kind;
  state.pending_marks.push_back(std::move(mark));
  // The label is moved only here, after the mark took its copy. The two strings must stay equal.
  state.pending_notes.push_back({std::move(label), kind, inline_text(sim.grammata)});
  return {};
}

// For marks that need no place in the text: start, end and position keep their defaults.
void record_mark(ConversionState& state, PendingMark::Kind kind, std::string text) {
  PendingMark mark;
  mark.kind = kind;
  mark.text = std::move(text);
  state.pending_marks.push_back(std::move(mark));
}

void record_link(ConversionState& state, std::string target) {
  PendingMark mark;
  mark.kind = PendingMark::Kind::link;
  // Read before the move on the next line takes the string. The '#' stays part of the recorded
  // text.
  mark.internal = target.starts_with('#');
  mark.text = std::move(target);
  state.pending_marks.push_back(std::move(mark));
}

void record_citation(ConversionState& state, std::string key, std::optional<std::string> text) {
  PendingMark mark;
  mark.kind = PendingMark::Kind::citation;
  mark.text = std::move(key);
  mark.second = std::move(text);
  state.pending_marks.push_back(std::move(mark));
}

// The parsings the leading analysis monosims of a token diaphane give.
std::vector<TokenParsing> token_parsings(const InlineList& children) {
  // One parsing fills up until a "!=" arrives while its first field is already set; that opens the
  // next. So "!=" a, "!/" b, "!=" c gives two parsings, a with b, then c. "!/" b followed by "!="
  // a stays one, and a repeat of another symbol overwrites its field.
  std::vector<TokenParsing> parsings;
  for (const GemsuInline& child : children) {
    const auto* mono = std::get_if<GemsuInline::Monosim>(&child.node);
    // The first child that is not such a monosim ends the list, so later ones among the words do
    // not count.
    if (mono == nullptr || !is_mark_sigil(mono->symbol)) break;
    // The place of a symbol here is its field index in TokenParsing. The search below stops only
    // on a match, so every symbol is_mark_sigil accepts must have an entry.
    static constexpr std::string_view order[] = {"!=", "!/", "!%", "!&", "!>", "!-"};
    std::size_t field = 0;
    while (order[field] != mono->symbol) ++field;
    if (parsings.empty() || (field == 0 && parsings.back()[0])) parsings.emplace_back();
    parsings.back()[field] = mono->param;
  }
  return parsings;
}

// The first inline decides the meaning: a leading monosim selects one of the cases below, and
// without one the content is plain text. render_secondary is asked before that, and an empty
// result from it means the diaphane was not its own.
ConversionResult render_diaphane(ConversionState& state, const GemsuInline::Diaphane& diaphane,
                                 const gemsu::Dialektos& dialektos, std::string& buffer) {
  if (auto done = render_secondary(state, diaphane, dialektos, buffer)) return *done;
  const auto* first = diaphane.inlines.empty() ? nullptr : std::get_if<GemsuInline::Monosim>(&diaphane.inlines.front().node);
  if (first == nullptr) return render_inlines(state, diaphane.inlines, dialektos, buffer);
  if (first->symbol == "!.") {
    // Taken before the content is rendered, so the range covers just what this diaphane adds. The
    // "!." monosim itself writes nothing.
    const std::uint32_t start = offset_of(buffer);
    if (auto done = render_inlines(state, diaphane.inlines, dialektos, buffer); !done) return done;
    PendingMark mark;
    mark.kind = PendingMark::Kind::sentence;
    mark.text = first->param;
    mark.start = start;
    // White space at the end stays outside the range: "One. " followed by "Two. " gives 5 to 9. If
    // nothing but white space was added, the trimmed end falls before start, and the max makes the
    // range empty, not reversed.
    mark.end = std::max(start, trimmed_end(buffer));
    state.pending_marks.push_back(std::move(mark));
    return {};
  }
  if (sim_label(&dialektos.sims, first->symbol) == "cite") {
    // The leading cite monosims are the works cited, in source order (a
    // reference manager's field cites several); what follows is the text.
    std::vector<std::string> keys;
    std::size_t lead = 0;
    for (; lead < diaphane.inlines.size(); ++lead) {
      const auto* mono = std::get_if<GemsuInline::Monosim>(&diaphane.inlines[lead].node);
      if (mono == nullptr || sim_label(&dialektos.sims, mono->symbol) != "cite") break;
      keys.push_back(mono->param);
    }
    std::string fresh;
    // The leading monosims are cut off because render_monosim would write each key and record its
    // citation a second time.
    const InlineList rest(diaphane.inlines.begin() + static_cast<std::ptrdiff_t>(lead), diaphane.inlines.end());
    if (auto done = render_inlines(state, rest, dialektos, fresh); !done) return done;
    buffer += fresh;
    std::string text(trim_white_space(fresh));
    // One work's text is its locator; several share theirs, so none takes it.
    std::optional<std::string> locator;
    // White space alone counts as no locator, so the citation then carries its key only.
    if (keys.size() == 1 && !text.empty()) locator = std::move(text);
    // One key with the text "p. 5" gives one citation holding both. Two keys with the same text
    // give two citations without a locator, and the words stand in the buffer only.
    for (std::string& key : keys) record_citation(state, std::move(key), std::exchange(locator, std::nullopt));
    return {};
  }
  // A reference with words of its own: the words are its text, the leading
  // ref monosims its targets (a pointer to two places has two); a
  // diaphane of targets alone writes no words.
  if (sim_label(&dialektos.sims, first->symbol) == "ref") {
    std::size_t lead = 0;
    // Ends with lead at 1 or more, since the first inline was already found to be a ref. These
    // targets are read again by index below.
    while (lead < diaphane.inlines.size()) {
      const auto* mono = std::get_if<GemsuInline::Monosim>(&diaphane.inlines[lead].node);
      if (mono == nullptr || sim_label(&dialektos.sims, mono->symbol) != "ref") break;
      ++lead;
    }
    // As with citations, the targets are left out so that render_monosim neither writes them nor
    // records their links again.
    const InlineList rest(diaphane.inlines.begin() + static_cast<std::ptrdiff_t>(lead), diaphane.inlines.end());
    std::string fresh;
    if (auto done = render_inlines(state, rest, dialektos, fresh); !done) return done;
    buffer += fresh;
    std::string text(trim_white_space(fresh));
    for (std::size_t k = 0; k < lead; ++k) {
      PendingMark mark;
      mark.kind = PendingMark::Kind::link;
      mark.internal = true;
      mark.text = std::get<GemsuInline::Monosim>(diaphane.inlines[k].node).param;
      // Copied, not moved, because each target needs the same words: two targets with "see above"
      // give two links that both carry it.
      if (!text.empty()) mark.second = text;
      state.pending_marks.push_back(std::move(mark));
    }
    return {};
  }
  // When the state is not literary, a '?' lead gets no choice: the inlines are rendered in order
  // and render_monosim passes over the '?' monosim itself.
  if (first->symbol.starts_with('?') && state.literary) return render_choice(state, diaphane, *first, dialektos, buffer);
  if (is_mark_sigil(first->symbol)) {
    const std::uint32_t start = offset_of(buffer);
    // The parsings are read from the children directly, as rendering skips these monosims without
    // leaving a trace of them.
    std::vector<TokenParsing> parsings = token_parsings(diaphane.inlines);
    if (auto done = render_inlines(state, diaphane.inlines, dialektos, buffer); !done) return done;
    PendingMark mark;
    mark.kind = PendingMark::Kind::token;
    mark.parsings = std::move(parsings);
    mark.second = diaphane.episim.onym;
    mark.start = start;
    mark.end = std::max(start, trimmed_end(buffer));
    state.pending_marks.push_back(std::move(mark));
    return {};
  }
  return render_inlines(state, diaphane.inlines, dialektos, buffer);
}

// The order of the tests matters: notes, links and index terms are settled here first, then
// render_dictionary_sim may claim the name, and what is left becomes a span. Without the literary
// setting that last case keeps its words and loses the span.
ConversionResult render_sim(ConversionState& state, const GemsuInline::Simmere& sim, const gemsu::Dialektos& dialektos,
                            std::string& buffer) {
  const std::string name = sim_label(&dialektos.sims, sim.symbol);
  if (name == "note") return record_note(state, sim, buffer);
  if (name == "link" || sim.symbol == "><") {
    // The target is the flattened text, while the buffer gets the rendered content with any marks
    // inside it. A blank target records no link, but whatever was rendered stays.
    std::string target = inline_text(sim.grammata);
    if (auto done = render_inlines(state, sim.grammata, dialektos, buffer); !done) return done;
    target = std::string(trim_white_space(target));
    if (!target.empty()) record_link(state, std::move(target));
    return {};
  }
  if (name == "index" || name == "index-hidden") {
    std::string term = inline_text(sim.grammata);
    if (name == "index") {
      // The part after the last '>' is what the reader sees, while the mark keeps the full term:
      // "Rome>Forum" writes "Forum" and records "Rome>Forum". With no '>' the whole term is
      // written.
      const std::size_t cut = term.rfind('>');
      buffer += trim_white_space(cut == std::string::npos ? std::string_view(term) : std::string_view(term).substr(cut + 1));
    }
    // Must follow the writing above, which still looks into term. For index-hidden this mark is
    // the only result.
    record_mark(state, PendingMark::Kind::index_term, std::move(term));
    return {};
  }
  if (auto done = render_dictionary_sim(state, sim, name, dialektos, buffer)) return *done;
  if (!state.literary) return render_inlines(state, sim.grammata, dialektos, buffer);
  return record_span(state, name, sim.episim.genoses, sim.grammata, dialektos, buffer);
}

// `after_words`: the sibling just before wrote words this reference is glued
// to (an importer's "words, then their target"): the target is not written.
void render_monosim(ConversionState& state, const GemsuInline::Monosim& mono, const gemsu::Dialektos& dialektos,
                    std::string& buffer, bool after_words) {
  // These describe the diaphane they lead, and render_diaphane has read them from there. Writing
  // them would put analysis into the text.
  if (mono.symbol == "!." || is_mark_sigil(mono.symbol)) return;
  if (mono.symbol.starts_with('?')) {
    if (state.literary) record_unseen_annotation(state, sim_label(&dialektos.sims, mono.symbol), mono.param);
    return;
  }
  // A name that matches none of the cases below writes nothing and records nothing.
  const std::string name = sim_label(&dialektos.sims, mono.symbol);
  if (name == "ref" || name == "page-ref" || name == "line-ref" || name == "heading-ref") {
    // After "chapter two" the target "ch2" is not written, only linked. After "see " it is
    // written, since the space means the words are not glued to it.
    if (!after_words) push_collapsed(buffer, mono.param);
    PendingMark mark;
    mark.kind = PendingMark::Kind::link;
    mark.internal = true;
    mark.text = mono.param;
    state.pending_marks.push_back(std::move(mark));
  } else if (name == "cite") {
    push_collapsed(buffer, mono.param);
    // A cite outside a leading group has no words of its own, so its key serves as the text and
    // there is no locator.
    record_citation(state, mono.param, std::nullopt);
  }
}

// Only reads the buffer. The target is kept as the mark's text, which flush_pending looks up among
// the pending notes and then the note blocks.
void render_deixis(ConversionState& state, const GemsuInline::Deixis& deixis, const gemsu::Dialektos& dialektos,
                   const std::string& buffer) {
  const std::string name = sim_label(&dialektos.sims, deixis.symbol);
  NoteKind kind = NoteKind::footnote;
  if (name == "endnote" || name == "chapter-endnote") {
    kind = NoteKind::endnote;
  } else if (name == "aside") {
    kind = NoteKind::aside;
  } else if (name != "footnote") {
    // Any other deixis leaves no mark at all.
    return;
  }
  PendingMark mark;
  mark.kind = PendingMark::Kind::note_callout;
  mark.text = deixis.target;
  mark.note_kind = kind;
  // Where the call stands: the note reads after the sentence that calls it.
  mark.position = offset_of(buffer);
  state.pending_marks.push_back(std::move(mark));
}

}  // namespace

std::expected<ConversionDepth, TasvuError> ConversionDepth::enter(ConversionState& state) {
  // Tested before counting, so a refused entry leaves the depth unchanged.
  if (state.depth >= max_conversion_depth)
    return std::unexpected(TasvuError::bound("document nested deeper than " + std::to_string(max_conversion_depth) + " levels"));
  ++state.depth;
  return ConversionDepth(state);
}

// Appends to the buffer and recurses through render_sim and render_diaphane. The first failure
// stops the walk; text and marks added before it stay, so a caller must not take the buffer as
// complete after an error.
ConversionResult render_inlines(ConversionState& state, const InlineList& inlines, const gemsu::Dialektos& dialektos,
                                std::string& buffer) {
  bool after_words = false;
  for (const GemsuInline& node : inlines) {
    ConversionResult done;
    // Shows whether this node wrote anything. One that did not, such as an anchor, resets
    // after_words, so "two", an anchor and a ref do write the ref's target.
    const std::size_t before = buffer.size();
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      push_collapsed(buffer, text->text);
    } else if (const auto* verbatim = std::get_if<GemsuInline::Verbatim>(&node.node)) {
      push_collapsed(buffer, verbatim->text);
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      // Only the kinds that hold further inlines take a level, which bounds the recursion. The
      // level is a named local so that it lives through the render call.
      auto level = ConversionDepth::enter(state);
      if (!level) return std::unexpected(std::move(level.error()));
      done = render_sim(state, *sim, dialektos, buffer);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      auto level = ConversionDepth::enter(state);
      if (!level) return std::unexpected(std::move(level.error()));
      done = render_diaphane(state, *diaphane, dialektos, buffer);
    } else if (const auto* mono = std::get_if<GemsuInline::Monosim>(&node.node)) {
      render_monosim(state, *mono, dialektos, buffer, after_words);
    } else if (const auto* anchor = std::get_if<GemsuInline::Anchor>(&node.node)) {
      record_mark(state, PendingMark::Kind::anchor, anchor->onym);
    } else if (const auto* milestone = std::get_if<GemsuInline::Milestone>(&node.node)) {
      // Outside literary conversion the milestone is dropped without an error.
      if (state.literary) {
        PendingMark mark;
        mark.kind = PendingMark::Kind::milestone;
        mark.text = milestone->scheme;
        mark.second = milestone->value;
        mark.position = offset_of(buffer);
        state.pending_marks.push_back(std::move(mark));
      }
    } else if (const auto* deixis = std::get_if<GemsuInline::Deixis>(&node.node)) {
      render_deixis(state, *deixis, dialektos, buffer);
    }
    if (!done) return done;
    // Glued to words: the sibling wrote text that ends in a letter or digit
    // (any byte past ASCII counts as one), not in a space or punctuation.
    after_words = buffer.size() > before &&
                  (static_cast<unsigned char>(buffer.back()) >= 0x80 || std::isalnum(static_cast<unsigned char>(buffer.back())));
  }
  return {};
}

// The buffer starts empty, so offsets of marks recorded here count from the start of the returned
// string. The marks wait in the state; push the event holding this text before calling
// flush_pending.
std::expected<std::string, TasvuError> inline_text_trimmed(ConversionState& state, const InlineList& inlines,
                                                           const gemsu::Dialektos& dialektos) {
  std::string buffer;
  if (auto done = render_inlines(state, inlines, dialektos, buffer); !done) return std::unexpected(std::move(done.error()));
  // Only the end is cut. Removing leading white space as well would shift every offset already
  // recorded.
  buffer.resize(trimmed_length(buffer));
  return buffer;
}

ConversionResult record_span(ConversionState& state, std::string kind, std::vector<std::string> classes,
                             const InlineList& content, const gemsu::Dialektos& dialektos, std::string& buffer,
                             TextPairs attributes) {
  std::uint32_t start = offset_of(buffer);
  PendingMark mark;
  mark.kind = PendingMark::Kind::span;
  mark.text = std::move(kind);
  mark.classes = std::move(classes);
  mark.attributes = std::move(attributes);
  // The slot is taken before the content is rendered, so an outer span comes before the spans
  // inside it. An index is kept, not a reference, because nested marks may make the vector
  // reallocate.
  const std::size_t index = state.pending_marks.size();
  state.pending_marks.push_back(std::move(mark));
  state.open_spans.push_back(index);
  auto done = render_inlines(state, content, dialektos, buffer);
  // Popped before the error test, so that open_spans is balanced on failure too.
  state.open_spans.pop_back();
  if (!done) return done;
  // Spaces at both ends fall outside the span: "a" followed by " b " gives start 2 and end 3.
  const std::uint32_t end = trimmed_end(buffer);
  while (start < end && buffer[start] == ' ') ++start;
  state.pending_marks[index].start = start;
  // Content of white space only can put end before start; the span is then empty at start.
  state.pending_marks[index].end = std::max(end, start);
  return {};
}

void push_event(ConversionState& state, ReaderEvent event) { state.events.push_back(std::move(event)); }

// Writes out milestones that found no paragraph with text. The largest offset stands for "no
// position", the same value flush_pending uses for a milestone without one.
void flush_carried(ConversionState& state) {
  for (PendingMark& mark : state.carried_milestones)
    push_event(state, reader::Milestone{std::numeric_limits<std::uint32_t>::max(), std::move(mark.text),
                                        mark.second.value_or(""), std::nullopt});
  state.carried_milestones.clear();
}

// Call this straight after pushing the event the marks belong to, since it reads the last event to
// learn the text length. Marks become events in the order they were recorded, then the note bodies
// follow.
void flush_pending(ConversionState& state) {
  // Offsets are checked against the text of the event they follow.
  std::optional<std::size_t> limit;
  // A heading's anchor name (a section's xml:id) stands after it: the marks are the heading's.
  auto last = state.events.rbegin();
  while (last != state.events.rend() && std::holds_alternative<reader::AnchorName>(*last)) ++last;
  // After any other event, or with none yet, limit stays empty: ranges are then checked only for
  // start not passing end.
  if (last != state.events.rend()) {
    if (const auto* paragraph = std::get_if<reader::Paragraph>(&*last)) limit = paragraph->text.size();
    if (const auto* heading = std::get_if<reader::Heading>(&*last)) limit = heading->text.size();
    // A verse's marks carry their line; offsets were clamped to it.
    if (const auto* verse = std::get_if<reader::Verse>(&*last)) {
      // The limit is that of the longest line, so lines of 12 and 30 bytes give 30. It does not
      // check a mark against its own line.
      std::size_t longest = 0;
      for (const auto& strophe : verse->strophes)
        for (const std::string& line : strophe) longest = std::max(longest, line.size());
      limit = longest;
    }
  }
  // Spans, tokens and sentences that fail this test are left out silently; the other kinds do not
  // use it.
  auto fits = [&](std::uint32_t start, std::uint32_t end) { return start <= end && (!limit || end <= *limit); };
  // Milestones carried from a paragraph without text stand at this one's start.
  if (limit && *limit > 0 && !state.carried_milestones.empty()) {
    // Put in front so they come out before this text's own marks. An empty text has limit 0 and
    // leaves them carried for a later flush.
    state.pending_marks.insert(state.pending_marks.begin(), std::make_move_iterator(state.carried_milestones.begin()),
                               std::make_move_iterator(state.carried_milestones.end()));
    state.carried_milestones.clear();
  }
  // A note whose body is here stands where it is called: one node, no call-out.
  std::unordered_map<std::string_view, std::pair<std::uint32_t, std::optional<std::uint32_t>>> places;
  // The keys are views into the labels in pending_notes, so those strings must not be moved or
  // freed while places is in use. Without a limit the map stays empty and the notes get no place.
  if (limit)
    for (const PendingNote& note : state.pending_notes) places.emplace(note.label, std::pair{0u, std::nullopt});
  for (PendingMark& mark : state.pending_marks) {
    switch (mark.kind) {
      case PendingMark::Kind::note_callout:
        if (const auto it = places.find(mark.text); it != places.end()) {
          // The text may have lost trailing white space after the call was recorded: a call at 5
          // after "word " moves to 4 when the text is "word".
          it->second.first = std::min<std::uint32_t>(mark.position.value_or(0),
                                                     static_cast<std::uint32_t>(std::min<std::size_t>(*limit, std::numeric_limits<std::uint32_t>::max())));
          it->second.second = mark.line;
          break;
        }
        // A note block called here for the first time comes here, once; one
        // called beside a table (its caption's) follows the table.
        if (const auto it = state.note_blocks.find(mark.text);
            it != state.note_blocks.end() && (limit || (!state.events.empty() && std::holds_alternative<reader::Table>(state.events.back())))) {
          // Stays empty when the note follows a table, as there is no text to count in.
          std::optional<std::uint32_t> at;
          // A call-out without a place (a deixis) stands at the text's end.
          if (limit) {
            const auto end = static_cast<std::uint32_t>(std::min<std::size_t>(*limit, std::numeric_limits<std::uint32_t>::max()));
            at = std::min(mark.position.value_or(end), end);
          }
          // The entry is read here and on the next line, so the erase has to come last. Once
          // erased, a later call to the same label becomes an ordinary Callout.
          state.notes_to_place.push_back({it->second, at, mark.line});
          state.placed_notes.insert(it->second);
          state.note_blocks.erase(it);
          break;
        }
        push_event(state, reader::Callout{mark.note_kind, false, mark.position, std::move(mark.text)});
        break;
      case PendingMark::Kind::index_term:
        push_event(state, reader::IndexMark{std::move(mark.text)});
        break;
      case PendingMark::Kind::link:
        push_event(state, reader::Ref{mark.internal, std::move(mark.text), std::move(mark.second)});
        break;
      case PendingMark::Kind::anchor:
        push_event(state, reader::Anchor{std::move(mark.text)});
        break;
      case PendingMark::Kind::citation:
        push_event(state, reader::Cit{std::move(mark.text), std::move(mark.second)});
        break;
      case PendingMark::Kind::span:
        if (fits(mark.start, mark.end))
          push_event(state, reader::InlineSpan{mark.start, mark.end, std::move(mark.text), std::move(mark.classes),
                                               std::move(mark.attributes)});
        break;
      case PendingMark::Kind::milestone:
        // A missing position becomes the largest offset, and a missing value an empty string.
        push_event(state, reader::Milestone{mark.position.value_or(std::numeric_limits<std::uint32_t>::max()),
                                            std::move(mark.text), mark.second.value_or(""), mark.line});
        break;
      case PendingMark::Kind::hidden_form:
        push_event(state, reader::HiddenInline{std::move(mark.text), mark.second.value_or(""), std::move(mark.classes),
                                               std::move(mark.attributes)});
        break;
      case PendingMark::Kind::token:
        if (fits(mark.start, mark.end))
          push_event(state, reader::GivenTokenEvent{mark.start, mark.end, std::move(mark.second), std::move(mark.parsings)});
        break;
      case PendingMark::Kind::sentence:
        if (fits(mark.start, mark.end))
          push_event(state, reader::GivenSentence{mark.start, mark.end, std::move(mark.text)});
        break;
    }
  }
  // The strings have been moved out by now; the next paragraph must start with no marks.
  state.pending_marks.clear();
  // Runs after the loop over the marks because only that loop fills in the places. Each note
  // becomes a container around a single paragraph.
  for (PendingNote& note : state.pending_notes) {
    ReaderContainer container;
    container.kind = ContainerKind::note;
    container.note_kind = note.kind;
    // Copied, since the lookup below and the keys of places still need the label.
    container.label = note.label;
    if (const auto it = places.find(note.label); it != places.end()) {
      container.in_place = it->second.first;
      container.in_line = it->second.second;
    }
    push_event(state, reader::OpenContainer{std::nullopt, std::move(container)});
    push_event(state, reader::Paragraph{std::move(note.text)});
    push_event(state, reader::CloseContainer{std::nullopt});
  }
  // Cleared first, as its keys point into the notes destroyed on the next line.
  places.clear();
  state.pending_notes.clear();
}

}  // namespace nilvo::tasvu

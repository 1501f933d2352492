#pragma once

// What the TEI units (tei.cpp, tei_phrases.cpp, tei_rich.cpp) share beside
// the readers that endo.hpp declares: the message helpers, the nesting guard
// at the TEI bound, the event skips, the per-thread sentence counter, the
// footnotes that verse readers make, and the element rows of the run loop
// that live outside tei.cpp. Each row takes the index of its start tag,
// appends to the run and answers the index after the element.

#include "gemsu/src/endo/endo.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace nilvo::gemsu {

std::unexpected<GemsuError> tei_fail(std::string_view detail);
// "tei import: unterminated <name>" as a failed result.
std::unexpected<GemsuError> tei_unterminated(std::string_view name);
// `from` after the blocks of `to`, in `to`. A long list appended to a short
// one (a division's speeches, the body after the header) takes the short
// one's blocks in front, in the room its growth left, instead of being copied
// whole into a second list beside itself.
void tei_append_blocks(BlockList& to, BlockList&& from);
// One level of the TEI nesting guard (`max_tei_nesting`).
Result<ImportDepthGuard> tei_depth();
// The index after the element whose start tag is at `i` (after the tag alone
// when it is self-closing).
Result<std::size_t> tei_skip_element(const XmlEventList& events, std::size_t i);
// After a start tag, and after its own end tag too when that follows at once.
std::size_t tei_past_empty_pair(const XmlEventList& events, std::size_t end, std::size_t i);
// The index of the first event at or after `i` that is not blank text.
std::size_t tei_past_blank(const XmlEventList& events, std::size_t end, std::size_t i);
// The milestone of a `milestone` start tag: its first `n` trimmed to fewer
// than 25 characters and a valid value; none otherwise.
std::optional<GemsuInline> tei_milestone_of(const XmlEvent& e);

// Numbers the sentences without an identifier; reset by each TEI import.
std::uint64_t& tei_sentence_counter() noexcept;

GemsuBlock tei_paragraph(InlineList inlines);
GemsuBlock tei_sim_block(std::string symbol, BlockList children);

// A note read as a footnote: the counter raised, its "^" callout labelled
// "n{counter}", and the "^" block of its body with that label as onym.
struct TeiFootnote {
  GemsuInline callout;
  GemsuBlock footnote;
  std::size_t next = 0;
};
// `i` is the index of a `note` start tag that is not self-closing.
Result<TeiFootnote> tei_footnote(const XmlEventList& events, std::size_t end, std::size_t i,
                                 TeiImportContext& context);
// A verse note's callout: on the last line of the current strophe, else of the
// last closed one, else on a line of its own.
void tei_place_callout(Strophe& current, NodeList<Strophe>& closed, GemsuInline callout);

// ---------------------------------------------------------------- run-loop rows

// `emph`, `hi`, `foreign`, `title`, `term`.
Result<std::size_t> tei_highlight_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                         TeiInlineRun& run, TeiImportContext& context);
// `q`, `said`, `soCalled`, `quote`, `stage`.
Result<std::size_t> tei_speech_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                      TeiImportContext& context);
// `rs`, `seg`, `name`, `date`, `dateRange`, `persName`, `placeName`, `orgName`.
Result<std::size_t> tei_name_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                    TeiImportContext& context);
// `del`, `sic`, `corr`, `gloss`, `label`, `unclear`, `supplied`.
Result<std::size_t> tei_editorial_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                         TeiInlineRun& run, TeiImportContext& context);
Result<std::size_t> tei_choice_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                      TeiImportContext& context);
Result<std::size_t> tei_app_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                   TeiImportContext& context);
// `ref`, `ptr`.
Result<std::size_t> tei_pointer_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                       TeiInlineRun& run, TeiImportContext& context);
Result<std::size_t> tei_note_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                    TeiImportContext& context);
// `w` and `pc` with an analysis, `s`.
Result<std::size_t> tei_token_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                     TeiImportContext& context);

}  // namespace nilvo::gemsu

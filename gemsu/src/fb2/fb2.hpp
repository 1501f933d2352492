#pragma once

// FictionBook 2 books into vendasorik documents.
//
// `import_fb2` (the book: `import_fb2_book`) reads the whole file through the
// frame's XML reader and walks its flat event list once: a pre-pass collects
// the ids that links may point at (main-body sections, notes-body sections),
// then the walk reads the title-info (book title, authors, date, annotation),
// the main bodies and the notes bodies, and steps over binaries. What comes
// out, in order: the "=" title paragraph, one "=:" paragraph per author, the
// "=-" date paragraph (its "value", else its words), the "=" abstract block,
// the main bodies' blocks, then one "^" footnote block per note.
//
// The content readers below turn the inside of a body into blocks and inlines:
// `read_fb2_blocks` (bodies, sections as "#"…"####" with their titles as
// lemmas or "_" when untitled, epigraphs, citations, tables as "+" verse
// blocks of one strophe, images as media paths), `read_fb2_title`,
// `read_fb2_poem` (one "~" verse block; stanza titles and subtitles are
// lines of their own) and `read_fb2_inlines` (strong, emphasis,
// sub/sup/strikethrough, code, links: a note call-out becomes a "^" deixis,
// a link to a main section a diaphane of the ">" monosim and the link's
// words, an outside link the "text ( link )" form). A body's title is the
// book's title when it has none, else a "#_" heading at the body's head. Each reader starts at an index in the event list and
// returns the index after what it consumed.
//
// What it keeps true:
// - Names are compared as written: no namespaces, no case folding.
// - The block and inline readers count their nesting in the import's
//   `Fb2Context` (`enter_fb2_level`): a 65th level fails with "fb2 import:
//   elements nested deeper than 64 levels"; the counter drops on every
//   return, error paths included, so the stack depth is bounded too.
// - Binaries are stepped over without decoding or copying; nothing of them
//   enters the document, and they never fail.
// - An image becomes "media/{name}" only when its reference is "#{name}"
//   with "/" and "\" in the name turned to "-" and the name not empty, "."
//   or "..": no reference names a path outside the media folder.
// - A missing end tag of a body, section or other element the readers read
//   ends that reading at the list's end without error; an element skipped
//   whole (stylesheet, the document-info, unread title-info children, an
//   annotation inside a body) must be closed (`find_matching_end`'s error).
//
// Also known as: the notes body's footnotes `note_blocks`, the readers'
// `endo_sim_paragraph` (the frame's `paragraph_with_inline_sim`) and
// `inline_plain_text` (`inline_plain_text_with_verbatim`).
//
// Example:
//   auto doc = import_fb2("<FictionBook><body><section><title><p>One</p></title>"
//                         "<p>Text</p></section></body></FictionBook>");
//   // doc->blocks: "#" lemma "One" around the paragraph "Text".

#include "gemsu/src/endo/endo.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace nilvo::gemsu {

inline constexpr std::size_t max_fb2_nesting = 64;

struct Fb2NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using Fb2NameSet = std::unordered_set<std::string, Fb2NameHash, std::equal_to<>>;

// One import's state, handed to every reader.
struct Fb2Context {
  BlockList note_blocks;   // the footnotes of the notes bodies, in order
  Fb2NameSet note_onyms;     // onyms of the notes bodies' sections
  Fb2NameSet section_onyms;  // ids of main-body sections that are sim names
  std::size_t depth = 0;   // open block and inline readings
};

// One open reading; the context's depth drops when it goes.
class Fb2Level {
 public:
  Fb2Level(Fb2Level&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
  Fb2Level& operator=(Fb2Level&&) = delete;
  ~Fb2Level() {
    if (context_ != nullptr) --context_->depth;
  }

 private:
  friend Result<Fb2Level> enter_fb2_level(Fb2Context& context);
  explicit Fb2Level(Fb2Context& context) noexcept : context_(&context) {}
  Fb2Context* context_;
};
// "fb2 import: elements nested deeper than 64 levels" past the bound.
Result<Fb2Level> enter_fb2_level(Fb2Context& context);

// What a block reading gives: the blocks, the title and text-author met at
// its own level, and the index after its end tag (or the list's length).
struct Fb2BlocksRead {
  BlockList blocks;
  InlineList title;
  InlineList text_author;
  std::size_t next = 0;
};

Result<Fb2BlocksRead> read_fb2_blocks(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                      std::string_view end_name, std::size_t level);
Result<InlinesRead> read_fb2_inlines(Fb2Context& context, const XmlEventList& events, std::size_t start,
                                     std::string_view end_name);
// The paragraphs of a title joined by one space.
Result<InlinesRead> read_fb2_title(Fb2Context& context, const XmlEventList& events, std::size_t start);
// Epigraphs, one "~" verse block, then the date paragraphs.
Result<BlocksRead> read_fb2_poem(Fb2Context& context, const XmlEventList& events, std::size_t start);

// A block sim around blocks: brackets matched, no genoses, no taxis.
GemsuBlock para_sim_block(std::string_view sigil, InlineList lemma, BlockList content, InlineList hypograph,
                          std::optional<std::string> onym);
// The first "href", "xlink:href", "l:href" or "{prefix}:href" attribute.
std::optional<std::string_view> link_target(std::span<const XmlAttribute> attrs);
// A note's id as an onym: itself when a sim name, else "fb2-" and its letter
// and digit runs joined by "-"; none without letters or digits.
std::optional<std::string> fb2_note_onym(std::string_view id);
// The onym when a notes-body section has it.
std::optional<std::string> known_note_onym(std::optional<std::string> onym, const Fb2Context& context);

struct CollectedText {
  std::string text;
  std::size_t next = 0;  // after the end tag, or the list's length
};
// Every decoded text up to the end tag of `element`, nested ones too,
// whitespace as written.
CollectedText collect_text_until(const XmlEventList& events, std::size_t start, std::string_view element);
// Where `collect_text_until` ends, nothing decoded (binaries).
std::size_t fb2_skip_until(const XmlEventList& events, std::size_t start, std::string_view element);
// "/" and "\" as "-".
std::string media_name(std::string_view text);
// Whether a block is a section, part, chapter, act, scene or container sim.
bool has_sectioning_block(const BlockList& blocks);

Result<GemsuDocument> import_fb2_book(std::string_view text);
inline Result<GemsuDocument> import_fb2(std::string_view text) { return import_fb2_book(text); }

}  // namespace nilvo::gemsu
